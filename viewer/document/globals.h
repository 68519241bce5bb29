// Shared routines of the viewer: number and date parsing, masks, file names,
// reading files, starting the external converter.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <string_view>

class QFile;

namespace qvx {

// Text to number with the user locale's decimal separator, then with a point.
// Surrounding blanks are allowed; group separators are not. False when both fail.
bool ParseFloatTolerant(const QString& text, double& value);
// The same with the user locale only (value filters, chart bars); false when
// text is not a number.
bool ParseFloatLocale(const QString& text, double& value);

// ParseFloatTolerant for many texts in UTF-8: the user locale's decimal
// separator is taken once, when the reader is made. Same results as
// ParseFloatTolerant(QString::fromUtf8(text)).
class TNumberReader {
public:
    TNumberReader();
    bool Read(std::string_view utf8, double& value) const;

private:
    QString sep_;
};

// The date-time 30.12.1899 00:00:00, which stands for "no date".
QDateTime ZeroDateTime();
bool IsZeroDateTime(const QDateTime& value);

// Reads text at the character positions the format gives ("yyyy" or "yy",
// "MM", "dd", "HH" or "hh", "mm", "ss"; codes searched with case). Returns
// ZeroDateTime() when the text gives no valid date, an impossible calendar
// date such as 31.02 included. Times are plain wall-clock values (UTC spec,
// no time zone or daylight-saving shift).
QDateTime ParseDateByFormat(const QString& format, const QString& text);
// ParseDateByFormat for many texts of one format: the fields' positions
// are found once. Reads windows-1251 bytes and gives milliseconds since
// 1970 of the wall-clock time; the same instant as
// ParseDateByFormat(format, FromCp1251(text)).toMSecsSinceEpoch().
class TDateFormatReader {
public:
    explicit TDateFormatReader(const QString& format = QString());
    const QString& Format() const { return format_; }
    qint64 ReadMsecs(std::string_view text) const;

private:
    QString format_;
    qsizetype year4_ = -1, year2_ = -1, month_ = -1, day_ = -1, hour_ = -1, minute_ = -1, second_ = -1;
};
// Milliseconds since 1970 of ZeroDateTime().
qint64 ZeroDateMsecs();

// A date-time as "dd.MM.yyyy hh:mm:ss" (the zero date prints 30.12.1899 00:00:00).
QString FormatDateTime(const QDateTime& value);

// Same length, every pattern character "X" or equal to the text's (with case).
bool MatchesXMask(const QString& text, const QString& pattern);
// File-mask match: "*" any run, "?" one character, "[abc]", "[a-z]", "[!a-z]";
// case ignored.
bool MatchesFileMask(const QString& name, const QString& mask);

// The part before the last "."; empty when the name holds no ".".
QString StripExtension(const QString& name);
// The extension a file mask gives ("*.qvd" -> ".qvd"); empty when none.
QString MaskExtension(const QString& mask);
// A plain file name (no folder part, not "." or ".."), safe to append to a folder.
bool IsPlainFileName(const QString& name);
// A name from a log as one line of a box that names one a line: its control
// characters (C0, DEL, C1), which would break the line, and the direction
// marks, embeddings, overrides and isolates, which would turn the text after
// them around, shown as "_".
QString NameInLine(const QString& name);

// Every file of a log, parameter description, report form, report and the
// settings file is read through these two, over the reader of regular files
// the viewer shares with the converter host (regular_file.h): what is no
// regular file is not opened when that shows beforehand, the file is opened
// without waiting (a FIFO would block the open until a writer comes) and
// taken only when it is a regular file once it is open; anything else (a
// FIFO, a device, a socket, a folder, a link to nothing) is a file that
// cannot be read.
enum class TFileRead {
    Ok,
    NotOpened,   // missing, no rights, a link to nothing
    NotRegular,  // a FIFO, a device, a socket, a folder
    TooLarge,    // more bytes than the limit
    ReadFailed,  // an error while reading
};
// Opens path for reading, as said above; the file is then read as any
// other (its reads wait for data again). On a failure file stays closed
// and reason says why.
TFileRead OpenRegularFile(QFile& file, const QString& path, QString* reason = nullptr);
// The whole of a regular file of at most limit bytes. The limit holds for
// the bytes read, whatever size the file states (the files of /proc state
// 0): the reads end at the first whole 4 KiB past the limit.
TFileRead ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString* reason = nullptr);

// Writes bytes as the whole content of path: into a new file beside it
// that takes the name only once every byte is written, unbuffered, so a
// full disk or a file size limit fails the write itself (a buffered write
// cut short at the end would pass as whole). On any failure the file of
// that name stays as it was and error says why, in the system's words.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Starts program with argument as its one argument (not split, not cut), in
// the program's own folder, without waiting for its end. False when it could
// not be started; error then says why.
bool RunDetached(const QString& program, const QString& argument, QString* error = nullptr);

} // namespace qvx
