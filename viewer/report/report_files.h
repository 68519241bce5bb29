// The files of reports: writing a produced report, the list of reports in
// the reports folder with its sort order, and deleting a report together
// with its picture folder.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace qvx {

// Writes the text as lines each ended by CR LF, in windows-1251 (characters
// the code page lacks become '?'), replacing an existing file; through a
// temporary file, so a failed write leaves the old report. False and error
// set on failure.
bool WriteReportFile(const QString& path, const QString& text, QString* error = nullptr);
// The bytes WriteReportFile writes for the text; bytePlaces (when given)
// gets, for each of the places of the text (each at the start of a line),
// its place among the bytes (-1 for a place not at the start of a line).
QByteArray ReportFileBytes(const QString& text, const QList<qsizetype>& places = {},
                           QList<qint64>* bytePlaces = nullptr);
// Writes the bytes, replacing an existing file, through a temporary file.
bool WriteReportBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// One report of the list.
struct TReportEntry {
    QString Caption;   // file name without extension
    QDateTime Modified;
    QString Path;      // full path
    QString SortKey;   // "yyyyMMddHHmmss" of Modified
};

// Every "*.htm" file of the folder (created when missing), unsorted.
QList<TReportEntry> ListReports(const QString& reportsDir);
// Sort column 0 (caption) or 1 (date key), both without case; descending
// negates the order.
void SortReports(QList<TReportEntry>& list, int column, bool descending);
int CompareReports(const TReportEntry& a, const TReportEntry& b, int column);

// Deletes the picture folder (its plain files, then the folder) and the
// report. Failures are ignored.
void DeleteReport(const QString& path);

// The picture folder of a report being built. Made by the build where it
// is not there (mkdir 0777: what the folder's default ACL or the umask
// gives), and then held open with the folder it stands in, so that a build
// that fails takes away what it made through what it holds: the entries of
// the folder that are the user's (not folders), and the folder itself while
// its name still stands for the one made. A folder that was there before
// (an older report of the name) is kept. Unless Keep() was called, what was
// made is taken away when the object ends.
class TReportFilesFolder {
public:
    TReportFilesFolder() = default;
    ~TReportFilesFolder();
    TReportFilesFolder(const TReportFilesFolder&) = delete;
    TReportFilesFolder& operator=(const TReportFilesFolder&) = delete;

    // The folder at dir, made when missing (and the folder it stands in
    // with it, by path). False with "Не удалось создать папку ", the folder
    // and the system's reason on its own line.
    bool Make(const QString& dir, QString* error = nullptr);
    // Whether this build made the folder.
    bool Made() const { return dirFd_ >= 0; }
    // The build succeeded: what it made stays.
    void Keep();
    // Takes away what the build made (see above); nothing when it made nothing.
    void RemoveMade();

private:
    void close();
    int parentFd_ = -1;
    int dirFd_ = -1;
    QByteArray name_;
    unsigned long long dev_ = 0, ino_ = 0;
};

// The note of a report built from pages or style sheets that the log's
// sign.txt does not list. It is kept with the report, as a file of its
// picture folder: shown whenever the report is shown or printed, and
// deleted with the report. Its content is the note's text; what shows is
// the program's own text whatever the file holds.
inline constexpr char kSignatureNoteFile[] = "signature-note.txt";
QString SignatureNotePath(const QString& reportPath);
bool ReportHasSignatureNote(const QString& reportPath);
// Puts the note into the picture folder (which exists), or takes it away.
// False and error set when that could not be done.
bool WriteSignatureNote(const QString& reportPath, QString* error = nullptr);
bool RemoveSignatureNote(const QString& reportPath, QString* error = nullptr);

} // namespace qvx
