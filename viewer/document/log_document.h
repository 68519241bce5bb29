// TLogDocument: one open log without any widget. Opens an archive (.qvd) or
// a folder through its root file, deciphers sign.txt, checks the root
// document, and reads the information rows, the parameter description (the
// columns of both frame tables) and the long-term document (its tables and
// the frame file lists). The windows show what it holds.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "sign_list.h"
#include "xml_document.h"
#include "zip_file.h"

namespace qvx {

class TSettingsFile;
class TAppPaths;

// One line of a name-and-value grid.
struct TInfoRow {
    QString Caption;
    QString Value;
};

// Column kinds of TPrmLimit::Kind.
enum : quint8 { kColumnAnalog = 0, kColumnDigital = 1, kColumnNone = 2 };

// One record per column of the frame tables, index = column.
struct TPrmLimit {
    bool IsCalc = false;
    double MinValue = 0, MaxValue = 0, WorkMin = 0, WorkMax = 0;
    bool NoMin = false, NoMax = false, NoWorkMin = false, NoWorkMax = false;
    quint8 Kind = kColumnNone;
    qint32 ParamId = 0;
    qint32 NodeIndex = 0;   // position of the Param among the children of Parameters
    qint32 ComboIndex = 0;  // entry in AnalogEntries (analog) or DigitalEntries (digital)
};
using TPrmLimits = QList<TPrmLimit>;

struct TParamColumn {
    QString Header;
    int Width = 0;                 // pixels; see WidthFromHeader
    bool WidthFromHeader = false;  // digital: text width of Header on the grid + 8
    QString Hint;                  // analog: title + ", " + unit; digital: its bits, last first
};

// What the parameter description gives the tables and their filter frames.
struct TParamTable {
    QString DeviceTitle;            // text of Pribor/Title (also the INTERFACE key stem)
    QString Mdf;                    // Pribor/@Mdf
    QString Description;            // text of Pribor/Description
    QList<TInfoRow> DeviceRows;     // "Наименование", "Тип РП"
    QList<TParamColumn> Columns;    // Param children + 2; 0 "№" (40), 1 "Дата / время" (120)
    TPrmLimits Limits;              // one per column; empty when no description was read
    QStringList AnalogEntries;      // cmbPrms: "%s %s, %s" of title, short name, unit
    QStringList DigitalEntries;     // cmbFlags: the digital headers
    QStringList SelectEntries;      // cmbSelectPrm: "Авто", then one entry per column from 1
    int SkippedParams = 0;          // Param elements whose ID addresses no column

    bool IsEmpty() const { return Limits.isEmpty(); }
    int ColumnCount() const { return int(Columns.size()); }
};

enum class TTableView { Chart, Grid, TwoColumn };

struct TChartBar {
    QString Label;
    double Value = 0;
    bool HasColor = false;
    quint32 Color = 0;  // 0x00BBGGRR from BGRcolor
};

// A further table of the long-term document (one tab).
struct TLongTermTable {
    QString Name;          // element name (TableName)
    QString Title;         // Title attribute
    TTableView View = TTableView::TwoColumn;
    QString Xlabel, Ylabel;
    // Chart:
    QList<TChartBar> Bars;
    bool FlatBars = false;        // some bar carries a BGRcolor
    // Grid and two-column table: header texts and rows of cell texts.
    int Columns = 2;
    QStringList Header;           // grid: the TitleRow cells; two-column: Ylabel/"Параметр", Xlabel/"Значение"
    QList<QStringList> Rows;
    QString Error;                // a table that could not be built (bad Columns); empty when fine

    QString Caption() const { return Title + QStringLiteral("   "); }
};

struct TMonthDays {
    int Year = 0;      // Year attribute, 0 when not a number
    int Number = 0;    // month 1..12 (Number attribute), 0 when not a number
    QList<int> Days;   // the Days attribute, numbers separated by blanks or commas
};

// One File of DataFileList or RstFileList.
struct TFileEntry {
    QString FileName;       // fname
    QString DTformat;
    QString BeginText, EndText;
    QDateTime Begin, End;   // ParseDateByFormat; the zero date when they do not parse
    QList<TMonthDays> Months;
};

struct TFileList {
    bool Present = false;        // the list element exists
    QList<TFileEntry> Files;
    QDateTime RangeBegin, RangeEnd;  // as SetupTimeRange hands them to the filter frame
};

struct TLongTermData {
    QString LLITitle;
    QList<TInfoRow> LLIRows;
    QList<TLongTermTable> Tables;
    TFileList DataFiles;   // table 0
    TFileList RstFiles;    // table 1
};

enum class TLoadLogResult {
    Ok,            // root document read and checked (the others may still have failed)
    NoFile,        // "Ошибка чтения файла " + path; the main window closes
    NoSignature,   // "Ошибка чтения цифровой подписи sign.txt"; the main window closes
    BadRoot,       // "Ошибка чтения файла\n\r" + path; the main window closes
    ArchiveError,  // the archive or its sign.txt could not be read (exception text)
    RawDump,       // an archive's place holds a raw dump (to be converted); the main window closes
};

struct TLoadLogOutcome {
    TLoadLogResult Result = TLoadLogResult::Ok;
    QString Message;          // the message box text for Result; empty for Ok
    QString ParamMessage;     // non-empty: the parameter description failed (shown, load goes on)
    QString LongTermMessage;  // non-empty: the long-term document failed (shown, load goes on)
    // non-empty: the parameter description is not covered by sign.txt and is
    // not the installed one of its kit (shown, load goes on)
    QString ParamNotice;
    // non-empty: sign.txt lists members the log does not hold (shown, load goes on)
    QString MissingMessage;

    bool IsOk() const { return Result == TLoadLogResult::Ok; }
    // The failures after which the main window is asked to close.
    bool ClosesWindow() const {
        return Result == TLoadLogResult::NoFile || Result == TLoadLogResult::NoSignature ||
               Result == TLoadLogResult::BadRoot || Result == TLoadLogResult::RawDump;
    }
};

// How sign.txt covers a member that the viewer uses beside root.xml,
// data.xml and the frame files (parameter description, report layout and
// pages, style sheets), digested byte for byte like a frame file.
enum class TMemberSign {
    Signed,    // listed, and the digest matches
    Unlisted,  // sign.txt does not name it (a log of another producer)
    Changed,   // listed, and the digest differs, or added after signing: refused
};

// What of a parameter description decides what the log shows, as one text:
// the root's name; for every Parameters, every element of it, in order, its
// name, its ID, Type, Kind, Length, min, max, wmin and wmax, the text,
// ShortName and EI of every Title, and each Bit of every BitList (Position
// and text), in order. Names are expanded (namespace and local name), as a
// style sheet selects by them; attributes are those in no namespace; a text
// or a value both as the viewer shows it (Text, Attr) and whole (WholeText,
// WholeAttr), as a report's style sheet reads it. Not the description's
// Title, Description and Mdf, which a kit takes from the dump, nor how the
// file is written (comments, white space between elements, the order of
// attributes, namespaces declared and not used).
QString ShownParameterDescription(const TXmlElement& pribor);

// A frame file read for the tables.
struct TFrameFileRead {
    bool Ok = false;
    QByteArray Bytes;       // the file's bytes (archive: checked against sign.txt)
    QString DisplayName;    // member name in an archive, full path in a folder
    QString Message;        // when not Ok: "Файл данных не считан : \n\r" + name
};

class TLogDocument {
public:
    // Reads the three file masks from the settings (as at program start).
    TLogDocument(const TSettingsFile& settings, const TAppPaths& paths);

    const QString& ArchiveMask() const { return archiveMask_; }
    const QString& DumpMask() const { return dumpMask_; }
    const QString& RootMask() const { return rootMask_; }
    bool IsArchivePath(const QString& path) const;
    bool IsDumpPath(const QString& path) const;
    bool IsRootPath(const QString& path) const;

    // The root file of a folder log: the one file of the folder dir that
    // matches the root mask. Empty when dir is no folder, or holds no such
    // file or more than one.
    QString FolderRootFile(const QString& dir) const;

    // Reads the log at path (archive or root file of a folder).
    TLoadLogOutcome LoadLog(const QString& path);
    // Forgets the log: documents, lists and models.
    void Clear();

    bool ArchiveMode() const { return archiveMode_; }
    const QString& LogPath() const { return logPath_; }
    const QString& ArchivePath() const { return archivePath_; }
    const TZipFile& Archive() const { return archive_; }
    const TSignList& SignList() const { return signList_; }
    const TSignKeys& SignKeys() const { return keys_; }

    const TXmlDocument& RootXml() const { return rootXml_; }
    const TXmlDocument& PribXml() const { return pribXml_; }
    const TXmlDocument& DataXml() const { return dataXml_; }

    // Root document.
    QString ParamDescrName() const;   // fname of flDevParamDescr
    QString DataName() const;         // fname of flDevData
    QString ReportLayoutName() const; // fname of flDevReport
    // Information rows: each child with a non-empty val, then "Начальное
    // время" and "Конечное время".
    const QList<TInfoRow>& InfoRows() const { return infoRows_; }
    const QDateTime& OpBegin() const { return opBegin_; }
    const QDateTime& OpEnd() const { return opEnd_; }

    const TParamTable& Params() const { return params_; }
    const TLongTermData& LongTerm() const { return longTerm_; }
    // Table 0: data files, table 1: overload files.
    const TFileList& FileList(int table) const { return table == 1 ? longTerm_.RstFiles : longTerm_.DataFiles; }

    // Steps of LoadLog, public for tests and for a reload; each returns the
    // message of its failure (empty when it succeeded).
    QString LoadParamDescription();
    QString LoadLongTermData();

    // Frame load: reads the archive again from disk (archive mode). Throws
    // EFileOpenError when it cannot be read.
    void ReloadArchive();
    // The bytes of one listed frame file: in an archive the first member of
    // that name (case ignored), in a folder the file beside the root file
    // (a regular file only, ReadRegularFile); either only when its digest
    // matches sign.txt. Throws EZipFileCRCError for a member that fails its
    // CRC.
    TFrameFileRead ReadFrameFile(const TFileEntry& entry) const;
    // Report pages and style sheets: in archive mode the first member whose
    // name equals name exactly; empty otherwise, and empty for a member that
    // sign.txt lists with another digest. sign (when given) says how sign.txt
    // covers the member read; Unlisted when there is none. error (when
    // given) gets the reader's message for a member that is there but
    // cannot be read (its CRC fails, it is too large); empty otherwise.
    QByteArray ReadReportPage(const QString& name, TMemberSign* sign = nullptr, QString* error = nullptr) const;
    // How sign.txt covers a member of the archive with these bytes. Where
    // sign.txt lists every member (SignListsEveryMember), one it does not
    // list was added after signing: Changed.
    TMemberSign CheckMember(const QString& memberName, const QByteArray& bytes) const;
    // sign.txt lists more than the root document, the long-term document and
    // the frame files (the form the converter host writes, every member).
    // Without a long-term document to name the frame files: it lists the
    // parameter description or the report layout.
    bool SignListsEveryMember() const { return signsEveryMember_; }
    // The names sign.txt lists that no member of the archive carries by its
    // whole name (case ignored for the root document, the long-term document
    // and the frame files, which are looked for so; no file of the folder),
    // in the list's order, then the parameter description and the report
    // layout when they are missing (IsMissingMember); said at the open.
    const QStringList& MissingMembers() const { return missingMembers_; }
    // A member the log names (a page, style file, sheet, the parameter
    // description or the layout) that sign.txt lists and the archive holds
    // under no member of exactly that name.
    bool IsMissingMember(const QString& memberName) const;
    // The parameter description is an archive member that sign.txt does not
    // list and that is not the installed one of its kit: what the open says
    // (empty otherwise).
    const QString& ParamNotice() const { return paramNotice_; }

    // Folders of parameter descriptions (FILESYSTEM/SystemsSubDir), in lookup order.
    QStringList SystemsDirs() const;

    // In archive mode the first member whose name equals name (with case),
    // of at most limit bytes; otherwise, or when there is none, the file name
    // in the first of folders that holds it. name must be a plain file name
    // for the folder lookup. triedName: the member or path read (for messages).
    bool LoadXmlByName(TXmlDocument& doc, const QString& name, const QStringList& folders, qint64 limit,
                       QString* triedName = nullptr) const;

private:
    void readInfoRows();
    QString compareWithInstalled(const QString& name) const;
    // The names (lower case) of the root document, the long-term document
    // and the frame files, as sign.txt lists them.
    QSet<QString> coreNames() const;
    bool listsEveryMember() const;
    QStringList missingMembers() const;

    const TSettingsFile& settings_;
    const TAppPaths& paths_;
    QString archiveMask_, dumpMask_, rootMask_;

    TZipFile archive_;
    bool archiveMode_ = false;
    QString archivePath_;
    QString logPath_;
    TSignKeys keys_;
    TSignList signList_;
    TXmlDocument rootXml_, pribXml_, dataXml_;
    QList<TInfoRow> infoRows_;
    QDateTime opBegin_, opEnd_;
    TParamTable params_;
    QString paramNotice_;
    bool signsEveryMember_ = false;
    QStringList missingMembers_;
    TLongTermData longTerm_;
};

} // namespace qvx
