/*
 * Loads a log, from an archive when the path matches the archive mask and otherwise from the
 * folder of an opened root file, and keeps every part as a member of TLogDocument. LoadLog runs
 * the steps in a fixed order: the sign.txt list, then the root document, taken only when its
 * digest matches that list, then the info rows, the long-term document and its frame-file lists,
 * then whether sign.txt lists every member, which members are lacking, and last the parameter
 * description. Members read later (frame files, report pages) are judged against the same list and
 * keys through CheckMember. Clear resets all of this state before each load.
 */
#include "log_document.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "globals.h"
#include "messages.h"
#include "raw_dump.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "sign_digest.h"

namespace qvx {
namespace {

// The message constants are UTF-8 text.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Reads a whole regular file of at most limit bytes; false when it cannot be read.
bool readFile(const QString& path, QByteArray& bytes, qint64 limit) {
    return ReadRegularFile(path, limit, bytes) == TFileRead::Ok;
}

// The first line of a regular file (sign.txt in a folder log), at most as
// long as a sign.txt member may be; false when it cannot be read or the
// line goes on past that.
bool readFirstLine(const QString& path, QByteArray& line) {
    // readLine(max) returns at most max - 1 bytes, here kMemberLimitSignText + 1: a line longer
    // than the limit shows as a full read without "\n". Example: a line of exactly the limit plus
    // its "\n" passes; one byte more without a newline fails.
    QFile file;
    if (OpenRegularFile(file, path) != TFileRead::Ok) return false;
    // readLine gives at most its maximum less one byte.
    line = file.readLine(kMemberLimitSignText + 2);
    if (line.size() > kMemberLimitSignText && !line.endsWith('\n')) return false;
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    const qsizetype cr = line.indexOf('\r');
    // A file whose lines end in "\r" alone comes back as one read; only its first line is kept.
    if (cr >= 0) line.truncate(cr);
    return true;
}

// A file of the folder whose name equals name, with case, or else without.
QString findInFolder(const QString& dir, const QString& name) {
    // The exact name wins; otherwise the first file (hidden ones included) in the listing's order
    // whose name differs only in case.
    const QString exact = dir + u'/' + name;
    if (QFileInfo(exact).isFile()) return exact;
    const QStringList entries = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return dir + u'/' + e;
    return QString();
}

int toIntOr(const QString& s, int def) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;
}

// Present tells whether the list element exists, even with no File in it. Begin and End use each
// file's own DTformat, and give the zero date when they cannot be read. Days are split on blanks
// and commas, and parts that are not numbers are dropped.
TFileList readFileList(const TXmlElement& list) {
    TFileList out;
    out.Present = !list.IsNull();
    for (const TXmlElement& f : list.Children()) {
        if (f.Name() != u"File") continue;
        TFileEntry e;
        e.FileName = f.Attr("fname");
        e.DTformat = f.Attr("DTformat");
        e.BeginText = f.Attr("BeginDT");
        e.EndText = f.Attr("EndDT");
        e.Begin = ParseDateByFormat(e.DTformat, e.BeginText);
        e.End = ParseDateByFormat(e.DTformat, e.EndText);
        for (const TXmlElement& m : f.Children()) {
            if (m.Name() != u"Month") continue;
            TMonthDays md;
            md.Year = toIntOr(m.Attr("Year"), 0);
            md.Number = toIntOr(m.Attr("Number"), 0);
            const QStringList parts = m.Attr("Days").split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
            for (const QString& p : parts) {
                bool ok = false;
                const int d = p.toInt(&ok);
                if (ok) md.Days << d;
            }
            e.Months << md;
        }
        out.Files << e;
    }
    return out;
}

// The earliest Begin and the latest End of the files. With no files the range is left as the
// caller set it; with files it is set from them alone. A zero-date Begin takes part, and pulls
// RangeBegin back to 1899.
void setRange(TFileList& list) {
    if (list.Files.isEmpty()) return;
    list.RangeBegin = list.Files.first().Begin;
    list.RangeEnd = list.Files.first().End;
    for (const TFileEntry& f : list.Files) {
        if (f.Begin < list.RangeBegin) list.RangeBegin = f.Begin;
        if (f.End > list.RangeEnd) list.RangeEnd = f.End;
    }
}

// Three forms: a chart when View is "chart", a grid when a Columns attribute is given, and
// otherwise two columns of text and "val". In a chart any non-empty BGRcolor makes every bar of
// the table flat, even when it is no hexadecimal number; a bar's own colour is set only when it is
// one. A val that is no number gives 0.
TLongTermTable buildTable(const TXmlElement& el) {
    TLongTermTable t;
    t.Name = el.Name();
    t.Title = el.Attr("Title");
    t.Xlabel = el.Attr("Xlabel");
    t.Ylabel = el.Attr("Ylabel");
    const QString columns = el.Attr("Columns");
    if (el.Attr("View") == u"chart") {
        t.View = TTableView::Chart;
        for (const TXmlElement& c : el.Children()) {
            TChartBar bar;
            bar.Label = c.Text();
            if (!ParseFloatTolerant(c.Attr("val"), bar.Value)) bar.Value = 0;
            const QString color = c.Attr("BGRcolor");
            if (!color.isEmpty()) {
                t.FlatBars = true;
                bool ok = false;
                const uint v = color.trimmed().toUInt(&ok, 16);
                if (ok) {
                    bar.HasColor = true;
                    bar.Color = v;
                }
            }
            t.Bars << bar;
        }
    } else if (!columns.isEmpty()) {
        t.View = TTableView::Grid;
        bool ok = false;
        const int n = columns.trimmed().toInt(&ok);
        const TXmlElement title = el.Child("TitleRow");
        constexpr int kMaxColumns = 1024;
        // A grid is refused when its column count is not a number from 1 to 1024, or TitleRow has
        // fewer cells than that; the table then holds only its Error.
        if (!ok || n <= 0 || n > kMaxColumns || title.ChildCount() < n) {
            t.Columns = 0;
            t.Error = QStringLiteral("Неверное описание таблицы ") + t.Name;
            return t;
        }
        t.Columns = n;
        for (int i = 0; i < n; ++i) t.Header << title.ChildAt(i).Text();
        // Every row is cut or padded to n cells: with n = 3, a row of 5 keeps its first 3, a row
        // of 1 gains 2 empty cells.
        for (const TXmlElement& r : el.Children()) {
            if (r.Name() != u"Row") continue;
            QStringList cells;
            for (const TXmlElement& c : r.Children()) {
                if (cells.size() == n) break;
                cells << c.Text();
            }
            while (cells.size() < n) cells << QString();
            t.Rows << cells;
        }
    } else {
        t.View = TTableView::TwoColumn;
        t.Columns = 2;
        t.Header << (t.Ylabel.isEmpty() ? text(msg::kDefaultParameter) : t.Ylabel)
                 << (t.Xlabel.isEmpty() ? text(msg::kDefaultValue) : t.Xlabel);
        for (const TXmlElement& c : el.Children()) t.Rows << QStringList{c.Text(), c.Attr("val")};
    }
    return t;
}

} // namespace

TLogDocument::TLogDocument(const TSettingsFile& settings, const TAppPaths& paths)
    : settings_(settings), paths_(paths) {
    // The masks are read once here; the signing keys here and again at every LoadLog.
    archiveMask_ = settings.ReadString(ini::kFileSystem, ini::kCompressedFileMask, ini::kDefCompressedFileMask);
    dumpMask_ = settings.ReadString(ini::kFileSystem, ini::kBinFileMask, ini::kDefBinFileMask);
    rootMask_ = settings.ReadString(ini::kFileSystem, ini::kRootFileMask, ini::kDefRootFileMask);
    keys_ = TSignKeys::FromSettings(settings);
}

// Each mask is matched against the whole string it is given, folder part included.
bool TLogDocument::IsArchivePath(const QString& path) const { return MatchesFileMask(path, archiveMask_); }
bool TLogDocument::IsDumpPath(const QString& path) const { return MatchesFileMask(path, dumpMask_); }
bool TLogDocument::IsRootPath(const QString& path) const { return MatchesFileMask(path, rootMask_); }

void TLogDocument::Clear() {
    archive_.Clear();
    archiveMode_ = false;
    archivePath_.clear();
    logPath_.clear();
    signList_.Clear();
    rootXml_.Clear();
    pribXml_.Clear();
    dataXml_.Clear();
    infoRows_.clear();
    opBegin_ = opEnd_ = QDateTime();
    params_ = TParamTable();
    paramNotice_.clear();
    signsEveryMember_ = false;
    missingMembers_.clear();
    longTerm_ = TLongTermData();
}

QString TLogDocument::FolderRootFile(const QString& dir) const {
    // Only one file matching the root mask counts as the root file; none, or a second match, gives
    // an empty result.
    if (!QFileInfo(dir).isDir()) return QString();
    QString found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        if (!IsRootPath(it.fileName())) continue;
        if (!found.isEmpty()) return QString();  // more than one: no root file
        found = QDir(dir).filePath(it.fileName());
    }
    return found;
}

QStringList TLogDocument::SystemsDirs() const {
    // The setting is trimmed first, so blanks around the sub-folder name do not reach the lookup.
    return paths_.LookupDirs(
        settings_.ReadString(ini::kFileSystem, ini::kSystemsSubDir, ini::kDefSystemsSubDir).trimmed());
}

QString TLogDocument::ParamDescrName() const { return rootXml_.Root().Child("flDevParamDescr").Attr("fname"); }
QString TLogDocument::DataName() const { return rootXml_.Root().Child("flDevData").Attr("fname"); }
QString TLogDocument::ReportLayoutName() const { return rootXml_.Root().Child("flDevReport").Attr("fname"); }

// Order matters: the sign list must come before the root document, which is taken only when its
// digest is listed; the long-term document before signsEveryMember_, which reads its frame-file
// list; and signsEveryMember_ before the parameter description, whose member CheckMember judges by
// it.
TLoadLogOutcome TLogDocument::LoadLog(const QString& path) {
    Clear();
    // The keys are read again so that a changed setting applies to this log.
    keys_ = TSignKeys::FromSettings(settings_);
    archiveMode_ = IsArchivePath(path);
    logPath_ = path;
    TLoadLogOutcome out;

    if (!QFileInfo(path).isFile()) {
        out.Result = TLoadLogResult::NoFile;
        out.Message = text(msg::kNoFile) + path;
        return out;
    }

    try {
        if (archiveMode_) {
            archive_.LoadArchive(path);
            archivePath_ = path;
            // The last sign.txt gives the list; the earlier ones would only be
            // replaced, so they are not inflated at all.
            const QList<int> signs = archive_.FindAllNoCase(QStringLiteral("sign.txt"));
            // The name is looked for without case, and the member read up to kMemberLimitSignText.
            if (!signs.isEmpty()) signList_.SetFromLetters(archive_.MemberText(signs.last(), kMemberLimitSignText), keys_);
        } else {
            // In a folder log sign.txt lies beside the root file, found with case or else without,
            // and only its first line is used.
            const QString sign = findInFolder(QFileInfo(path).absolutePath(), QStringLiteral("sign.txt"));
            QByteArray line;
            if (!sign.isEmpty() && readFirstLine(sign, line)) signList_.SetFromLetters(line, keys_);
        }
    } catch (const QvxError& e) {
        out.Result = TLoadLogResult::ArchiveError;
        out.Message = e.Message();
        return out;
    }
    // A raw dump renamed to the archive's extension holds no sign.txt: it is
    // said to be what it is.
    if (signList_.IsEmpty() && archiveMode_ &&
        IsRawDump(archive_.Bytes().constData(), std::size_t(archive_.Bytes().size()))) {
        out.Result = TLoadLogResult::RawDump;
        out.Message = text(msg::kRawDumpNotArchive).arg(dumpMask_) + path;
        return out;
    }
    if (signList_.IsEmpty()) {
        out.Result = TLoadLogResult::NoSignature;
        out.Message = text(msg::kNoSignature);
        return out;
    }

    // Root document: parsed only when its digest matches sign.txt.
    try {
        QByteArray content;
        QString fileName;
        bool found = false;
        if (archiveMode_) {
            const int idx = archive_.FindByMask(rootMask_);
            if (idx >= 0) {
                content = archive_.MemberText(idx, kMemberLimitRootDocument);
                // The name compared is the one sign.txt uses for the member (SignFileName), not
                // the member's path in the archive.
                fileName = SignFileName(archive_.MemberName(idx));
                found = true;
            }
        } else {
            // In a folder log the root document is the opened file itself.
            found = readFile(path, content, kMemberLimitRootDocument);
            fileName = QFileInfo(path).fileName();
        }
        // A root document whose digest does not match stays unloaded, and the check below reports
        // it as a bad root.
        if (found && signList_.Matches(fileName, TextDigest(content, keys_))) rootXml_.LoadFromText(content);
    } catch (const QvxError& e) {
        out.Result = TLoadLogResult::ArchiveError;
        out.Message = e.Message();
        return out;
    }
    if (!rootXml_.Active()) {
        out.Result = TLoadLogResult::BadRoot;
        out.Message = text(msg::kBadRoot) + path;
        return out;
    }

    readInfoRows();
    // The long-term document names the frame files, and so tells the form
    // of sign.txt, by which the members beside them are judged.
    out.LongTermMessage = LoadLongTermData();
    signsEveryMember_ = listsEveryMember();
    missingMembers_ = missingMembers();
    if (!missingMembers_.isEmpty()) {
        // At most ten names are shown, then a count of the rest: 13 missing give 10 names and the
        // count 3.
        constexpr qsizetype kNamesSaid = 10;
        QStringList lines{text(msg::kListedMembersMissing)};
        for (const QString& name : missingMembers_.mid(0, kNamesSaid)) lines << NameInLine(name);
        if (missingMembers_.size() > kNamesSaid) lines << text(msg::kAndMore).arg(missingMembers_.size() - kNamesSaid);
        // The names are joined with "\n\r", one to a line.
        out.MissingMessage = lines.join(QStringLiteral("\n\r"));
    }
    out.ParamMessage = LoadParamDescription();
    out.ParamNotice = paramNotice_;
    return out;
}

QSet<QString> TLogDocument::coreNames() const {
    // Lowercased names, as sign.txt writes them, of the root document, the long-term document and
    // every frame file of both lists. In a folder log the root is the opened file.
    QSet<QString> core;
    if (archiveMode_) {
        const int root = archive_.FindByMask(rootMask_);
        if (root >= 0) core.insert(SignFileName(archive_.MemberName(root)).toLower());
    } else {
        core.insert(QFileInfo(logPath_).fileName().toLower());
    }
    core.insert(SignFileName(DataName()).toLower());
    for (const TFileList* list : {&longTerm_.DataFiles, &longTerm_.RstFiles})
        for (const TFileEntry& f : list->Files) core.insert(SignFileName(f.FileName).toLower());
    return core;
}

// True when sign.txt lists any member beyond the core ones, that is, also pages, style files and
// descriptions.
bool TLogDocument::listsEveryMember() const {
    if (!dataXml_.Active()) {
        // No list of the frame files: the members that only the host lists.
        const QString descr = ParamDescrName(), layout = ReportLayoutName();
        // Without the long-term document, only the parameter description and the report layout
        // show it.
        return (!descr.isEmpty() && signList_.Contains(SignFileName(descr))) ||
               (!layout.isEmpty() && signList_.Contains(SignFileName(layout)));
    }
    const QSet<QString> core = coreNames();
    for (const QString& line : signList_.Lines()) {
        const qsizetype eq = line.indexOf(u'=');
        // A line counts only with a name before "=": one starting with "=" or holding none is
        // skipped.
        if (eq > 0 && !core.contains(line.left(eq).toLower())) return true;
    }
    return false;
}

// Lists the names sign.txt lists that are not there, each once, in the list's order. Example:
// sign.txt lists "Page.htm" while the archive holds "page.htm": it is no core member, so it needs
// its exact name and is said to be lacking.
QStringList TLogDocument::missingMembers() const {
    QSet<QString> held, exact;
    QSet<QString> core;
    if (archiveMode_) {
        // A member counts by its whole name: one moved into a folder of the
        // archive is not there. data.xml and the frame files are looked for
        // without case, root.xml by the root mask; every other member (a
        // page, style file, sheet, the parameter description, the layout)
        // with case, as the log names it.
        for (int i = 0; i < archive_.MemberCount(); ++i) {
            held.insert(archive_.MemberName(i).toLower());
            exact.insert(archive_.MemberName(i));
        }
        const int root = archive_.FindByMask(rootMask_);
        // The root member is taken under the name sign.txt gives it, as it was checked.
        if (root >= 0) held.insert(SignFileName(archive_.MemberName(root)).toLower());
        core = coreNames();
    } else {
        // Anything of that name counts (a file that cannot be read is said
        // as such when it is read).
        const QStringList names = QDir(QFileInfo(logPath_).absolutePath())
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& n : names) held.insert(n.toLower());
    }
    QStringList missing;
    QSet<QString> said;
    for (const QString& line : signList_.Lines()) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString name = line.left(eq), key = name.toLower();
        const bool there = archiveMode_ && !core.contains(key) ? exact.contains(name) : held.contains(key);
        // Duplicates that differ only in case are said once.
        if (there || said.contains(key)) continue;
        said.insert(key);
        missing << name;
    }
    // The parameter description and the report layout are looked for by
    // their names with case.
    for (const QString& name : {ParamDescrName(), ReportLayoutName()}) {
        // These two are added only in an archive (IsMissingMember), and not again when the loop
        // above has named them.
        if (!IsMissingMember(name) || said.contains(SignFileName(name).toLower())) continue;
        said.insert(SignFileName(name).toLower());
        missing << name;
    }
    return missing;
}

bool TLogDocument::IsMissingMember(const QString& memberName) const {
    // Looked for by its whole name, with case: a listed member moved into a
    // folder of the archive, or renamed, is lacking as well.
    if (!archiveMode_ || memberName.isEmpty() || archive_.FindExact(memberName) >= 0) return false;
    return signList_.Contains(SignFileName(memberName));
}

void TLogDocument::readInfoRows() {
    infoRows_.clear();
    const TXmlElement root = rootXml_.Root();
    // Every child of the root with a non-empty val becomes a row, in document order.
    for (const TXmlElement& c : root.Children()) {
        const QString val = c.Attr("val");
        if (!val.isEmpty()) infoRows_ << TInfoRow{c.Text(), val};
    }
    const TXmlElement op = root.Child("devOpTime");
    const QString format = op.Attr("DTformat");
    // Times that cannot be read show as the zero date.
    opBegin_ = ParseDateByFormat(format, op.Attr("BeginDT"));
    opEnd_ = ParseDateByFormat(format, op.Attr("EndDT"));
    infoRows_ << TInfoRow{text(msg::kBeginTime), FormatDateTime(opBegin_)};
    infoRows_ << TInfoRow{text(msg::kEndTime), FormatDateTime(opEnd_)};
}

bool TLogDocument::LoadXmlByName(TXmlDocument& doc, const QString& name, const QStringList& folders,
                                 qint64 limit, QString* triedName) const {
    doc.Clear();
    // A member of the exact name settles the matter: when it cannot be read or parsed the result
    // is false, and the folders are not tried.
    if (archiveMode_) {
        const int idx = archive_.FindExact(name);
        if (idx >= 0) {
            if (triedName) *triedName = name;
            try {
                doc.LoadFromText(archive_.MemberText(idx, limit));
            } catch (const QvxError&) {
                doc.Clear();
            }
            return doc.Active();
        }
    }
    // Only a plain file name, looked up inside the given folders.
    if (triedName) *triedName = (folders.isEmpty() ? QString() : folders.first() + u'/') + name;
    if (!IsPlainFileName(name)) return false;
    // Only the first folder holding a file of that name is tried; a later folder is not reached
    // when that file fails to load.
    for (const QString& dir : folders) {
        const QString path = dir + u'/' + name;
        if (QFileInfo(path).isFile()) {
            if (triedName) *triedName = path;
            doc.LoadFromFile(path);
            return doc.Active();
        }
    }
    return false;
}

QString TLogDocument::LoadParamDescription() {
    params_ = TParamTable();
    paramNotice_.clear();
    pribXml_.Clear();
    if (!rootXml_.Active()) return QString();
    const QString name = ParamDescrName();
    // Looked for in the archive by its exact name; a folder log, or an archive without it, takes
    // the installed description from the SYSTEMS folders, which no signature covers.
    const int member = archiveMode_ ? archive_.FindExact(name) : -1;
    if (member >= 0) {
        // The archive's own description: used only as sign.txt covers it.
        QByteArray bytes;
        try {
            bytes = archive_.MemberText(member, kMemberLimitParamDescription);
        } catch (const QvxError&) {
            return text(msg::kBadParamDescription) + name;
        }
        const TMemberSign sign = CheckMember(name, bytes);
        // A member sign.txt lists with another digest, or that does not parse, is refused; an
        // unlisted one is used but compared with the installed one.
        if (sign == TMemberSign::Changed || !pribXml_.LoadFromText(bytes)) {
            pribXml_.Clear();
            return text(msg::kBadParamDescription) + name;
        }
        if (sign == TMemberSign::Unlisted) paramNotice_ = compareWithInstalled(name);
    } else {
        QString tried;
        if (!LoadXmlByName(pribXml_, name, SystemsDirs(), kMemberLimitParamDescription, &tried))
            return text(msg::kBadParamDescription) + tried;
    }

    TParamTable& t = params_;
    const TXmlElement root = pribXml_.Root();
    t.DeviceTitle = root.Child("Title").Text();
    t.Mdf = root.Attr("Mdf");
    t.Description = root.Child("Description").Text();
    t.DeviceRows << TInfoRow{text(msg::kDeviceName), t.DeviceTitle} << TInfoRow{text(msg::kDeviceType), t.Mdf};

    const QList<TXmlElement> params = root.Child("Parameters").Children();
    // Columns 0 and 1 are reserved, so a parameter of ID k takes column k + 1. Example: 3
    // parameters give count 5 and columns 2 to 4 for IDs 1 to 3; IDs 0 and 4 are skipped and
    // counted.
    const int count = int(params.size()) + 2;
    t.Columns.resize(count);
    t.Limits.resize(count);
    for (int i = 0; i < int(params.size()); ++i) {
        const TXmlElement& p = params[i];
        const QString type = p.Attr("Type").trimmed().toUpper();
        // Other types are left out without being counted as skipped.
        if (type != u"ANALOG" && type != u"DIGITAL") continue;
        const int id = toIntOr(p.Attr("ID"), 0);
        // The sum is taken in 64 bits, so an ID at the top of the int range does not overflow.
        const qint64 column = qint64(id) + 1;
        // Columns 0 and 1 are the number and the time; a parameter never takes them.
        if (column < 2 || column >= count) {
            ++t.SkippedParams;
            continue;
        }
        const TXmlElement title = p.Child("Title");
        TParamColumn& col = t.Columns[column];
        TPrmLimit& lim = t.Limits[column];
        // A later parameter of the same ID replaces the column and its limits.
        col = TParamColumn();
        lim = TPrmLimit();
        lim.ParamId = id;
        lim.NodeIndex = i;
        if (type == u"ANALOG") {
            col.Header = title.Attr("ShortName");
            col.Width = 60;
            col.Hint = title.Text() + QStringLiteral(", ") + title.Attr("EI");
            lim.Kind = kColumnAnalog;
            lim.ComboIndex = int(t.AnalogEntries.size());
            t.AnalogEntries << QStringLiteral("%1 %2, %3").arg(title.Text(), title.Attr("ShortName"), title.Attr("EI"));
            // A limit that is not a number is marked absent and stored as 0.
            lim.NoMin = !ParseFloatTolerant(p.Attr("min"), lim.MinValue);
            lim.NoMax = !ParseFloatTolerant(p.Attr("max"), lim.MaxValue);
            lim.NoWorkMin = !ParseFloatTolerant(p.Attr("wmin"), lim.WorkMin);
            lim.NoWorkMax = !ParseFloatTolerant(p.Attr("wmax"), lim.WorkMax);
            if (lim.NoMin) lim.MinValue = 0;
            if (lim.NoMax) lim.MaxValue = 0;
            if (lim.NoWorkMin) lim.WorkMin = 0;
            if (lim.NoWorkMax) lim.WorkMax = 0;
            // Kind counts as calculated when it starts with "CALC", in any case and after
            // trimming.
            lim.IsCalc = p.Attr("Kind").trimmed().toUpper().left(4) == u"CALC";
        } else {
            col.Header = title.Text();
            col.WidthFromHeader = true;
            lim.Kind = kColumnDigital;
            lim.ComboIndex = int(t.DigitalEntries.size());
            t.DigitalEntries << col.Header;
            for (const TXmlElement& bit : p.Child("BitList").Children()) {
                const int pos = toIntOr(bit.Attr("Position"), -1);
                // Each bit is put in front, so the hint lists the bits in reverse of their order
                // in the document; a bit without a readable Position shows [-1].
                col.Hint = QStringLiteral("[%1]%2\r\n").arg(pos).arg(bit.Text()) + col.Hint;
            }
        }
    }
    t.Columns[0].Header = text(msg::kColumnNumber);
    t.Columns[0].Width = 40;
    t.Columns[1].Header = text(msg::kColumnDateTime);
    t.Columns[1].Width = 120;

    // After the first entry, entry c stands for column c: the time, an empty entry for a column no
    // parameter took, or the parameter's title and short name.
    t.SelectEntries << text(msg::kSelectAuto);
    for (int c = 1; c < count; ++c) {
        const TPrmLimit& lim = t.Limits[c];
        if (c == 1) {
            t.SelectEntries << text(msg::kColumnDateTime);
        } else if (lim.Kind == kColumnNone) {
            t.SelectEntries << QString();
        } else {
            const TXmlElement title = params[lim.NodeIndex].Child("Title");
            t.SelectEntries << title.Text() + u' ' + title.Attr("ShortName");
        }
    }
    return QString();
}

QString TLogDocument::LoadLongTermData() {
    longTerm_ = TLongTermData();
    dataXml_.Clear();
    if (!rootXml_.Active()) return QString();
    const QString name = DataName();
    QString folderPath;
    try {
        if (archiveMode_) {
            // In an archive the member is found without case, and its digest is checked under the
            // name the member really has.
            const int idx = archive_.FindNoCase(name);
            if (idx >= 0) {
                const QByteArray content = archive_.MemberText(idx, kMemberLimitLongTermDocument);
                if (signList_.Matches(SignFileName(archive_.MemberName(idx)), TextDigest(content, keys_)))
                    dataXml_.LoadFromText(content);
            }
        } else {
            folderPath = QFileInfo(logPath_).absolutePath() + u'/' + name;
            QByteArray content;
            // In a folder log only a plain name beside the root file is read, and read once, so
            // the digest covers the bytes parsed.
            if (IsPlainFileName(name) && readFile(folderPath, content, kMemberLimitLongTermDocument) &&
                signList_.Matches(QFileInfo(folderPath).fileName(), TextDigest(content, keys_)))
                dataXml_.LoadFromText(content);
        }
    } catch (const QvxError&) {
        dataXml_.Clear();
    }
    // The message names the path only for a folder log.
    if (!dataXml_.Active()) return text(msg::kBadLongTerm) + (archiveMode_ ? QString() : folderPath);

    const TXmlElement root = dataXml_.Root();
    for (const TXmlElement& table : root.Child("TableList").Children()) {
        // A later LLItable replaces the rows of an earlier one; every other table goes through
        // buildTable.
        if (table.Name() == u"LLItable") {
            longTerm_.LLITitle = table.Attr("Title");
            longTerm_.LLIRows.clear();
            for (const TXmlElement& c : table.Children()) longTerm_.LLIRows << TInfoRow{c.Text(), c.Attr("val")};
        } else {
            longTerm_.Tables << buildTable(table);
        }
    }
    longTerm_.DataFiles = readFileList(root.Child("DataFileList"));
    longTerm_.RstFiles = readFileList(root.Child("RstFileList"));
    TFileList& data = longTerm_.DataFiles;
    TFileList& rst = longTerm_.RstFiles;
    // With no data files the range is the zero date. The reset files take the data range only when
    // they list no files; setRange replaces it otherwise.
    data.RangeBegin = data.RangeEnd = ZeroDateTime();
    setRange(data);
    rst.RangeBegin = data.RangeBegin;
    rst.RangeEnd = data.RangeEnd;
    setRange(rst);
    return QString();
}

void TLogDocument::ReloadArchive() {
    // Only the archive is read again; the sign list and the loaded documents stay as they were.
    if (archiveMode_) archive_.LoadArchive(archivePath_);
}

TFrameFileRead TLogDocument::ReadFrameFile(const TFileEntry& entry) const {
    TFrameFileRead r;
    if (archiveMode_) {
        // Found without case; the member's real name is shown and used for the digest. A read
        // error of the member is not caught here.
        const int idx = archive_.FindNoCase(entry.FileName);
        r.DisplayName = idx >= 0 ? archive_.MemberName(idx) : entry.FileName;
        if (idx >= 0) {
            const QByteArray bytes = archive_.MemberText(idx, kMemberLimitFrameFile);
            // An empty frame file is never taken, even when its digest is listed.
            if (!bytes.isEmpty() && signList_.Matches(SignFileName(r.DisplayName), BytesDigest(bytes, keys_))) {
                r.Ok = true;
                r.Bytes = bytes;
            }
        }
    } else {
        // Read once; the bytes digested are the bytes parsed.
        const QString path = QFileInfo(logPath_).absolutePath() + u'/' + entry.FileName;
        r.DisplayName = path;
        QByteArray bytes;
        if (IsPlainFileName(entry.FileName) && readFile(path, bytes, kMemberLimitFrameFile) && !bytes.isEmpty() &&
            signList_.Matches(QFileInfo(path).fileName(), BytesDigest(bytes, keys_))) {
            r.Ok = true;
            r.Bytes = bytes;
        }
    }
    if (!r.Ok) r.Message = text(msg::kFrameFileNotRead) + r.DisplayName;
    return r;
}

// Returns the page's bytes, or empty when there is none or it was changed; sign tells which.
// Outside an archive, or without a member of that exact name, the result is empty and Unlisted.
QByteArray TLogDocument::ReadReportPage(const QString& name, TMemberSign* sign, QString* error) const {
    if (sign) *sign = TMemberSign::Unlisted;
    if (error) error->clear();
    if (!archiveMode_) return QByteArray();
    const int idx = archive_.FindExact(name);
    if (idx < 0) return QByteArray();
    QByteArray bytes;
    try {
        bytes = archive_.MemberText(idx, kMemberLimitReportPage);
    } catch (const QvxError& e) {
        if (error) *error = e.Message();
        return QByteArray();
    }
    const TMemberSign s = CheckMember(archive_.MemberName(idx), bytes);
    if (sign) *sign = s;
    // A changed page yields no bytes, though sign still tells why.
    return s == TMemberSign::Changed ? QByteArray() : bytes;
}

// Example: with signsEveryMember_ set, a page sign.txt does not list is Changed; without it,
// Unlisted. A listed one is Signed only when its digest matches.
TMemberSign TLogDocument::CheckMember(const QString& memberName, const QByteArray& bytes) const {
    const QString fileName = SignFileName(memberName);
    // Where sign.txt lists every member, one it does not list came later.
    if (!signList_.Contains(fileName)) return signsEveryMember_ ? TMemberSign::Changed : TMemberSign::Unlisted;
    return signList_.Matches(fileName, BytesDigest(bytes, keys_)) ? TMemberSign::Signed : TMemberSign::Changed;
}

QString TLogDocument::compareWithInstalled(const QString& name) const {
    // The installed description of the kit: the file of that name in the
    // SYSTEMS folders. Only what decides what the log shows is compared:
    // the device's title and description come from the dump.
    if (IsPlainFileName(name)) {
        // The first SYSTEMS folder holding a file of that name decides: equal shown descriptions
        // give no notice, a difference or an unreadable file gives one naming that path.
        for (const QString& dir : SystemsDirs()) {
            const QString path = dir + u'/' + name;
            if (!QFileInfo(path).isFile()) continue;
            QByteArray bytes;
            TXmlDocument installed;
            if (readFile(path, bytes, kMemberLimitParamDescription) && installed.LoadFromText(bytes) &&
                ShownParameterDescription(installed.Root()) == ShownParameterDescription(pribXml_.Root()))
                return QString();
            return text(msg::kParamsNotSignedDiffer).arg(name, path);
        }
    }
    // Also reached when the name is no plain file name.
    return text(msg::kParamsNotSignedNoInstalled).arg(name);
}

// Builds a key of what the viewer and the report style sheets read from a parameter description;
// two descriptions that show alike give equal keys. Values end in 0x1F, a bit list in 0x1D, a
// parameter in 0x1E and a parameter list in 0x1C, so a value moved across a boundary changes the
// key.
QString ShownParameterDescription(const TXmlElement& pribor) {
    QString out;
    const auto field = [&out](const QString& s) {
        out += s;
        out += QChar(0x1F);
    };
    // A text as the viewer shows it and as a report's style sheet reads it
    // (with its elements and entities; white space runs as the page shows them).
    const auto text = [&field](const TXmlElement& e) {
        field(e.Text());
        field(e.WholeText().simplified());
    };
    // An attribute (in no namespace) as the viewer shows it and as a style
    // sheet reads it.
    const auto attr = [&field](const TXmlElement& e, const char* name) {
        field(e.Attr(name));
        field(e.WholeAttr(name));
    };
    // Every element of that local name, whatever its namespace, with its
    // namespace: the viewer takes it by its local name, a style sheet by
    // namespace and name, so another namespace is another description.
    const auto each = [&field](const TXmlElement& parent, const char* name, const auto& take) {
        for (const TXmlElement& c : parent.Children()) {
            if (c.Name() != QLatin1String(name)) continue;
            field(c.ExpandedName());
            take(c);
        }
    };
    // The sheets select from the root by its name.
    field(pribor.ExpandedName());
    each(pribor, "Parameters", [&](const TXmlElement& list) {
        // Every element of the list is a parameter to a sheet (Parameters/*).
        for (const TXmlElement& p : list.Children()) {
            // Every element of the list enters the key, whatever its name, since a sheet selects
            // all of them.
            field(p.ExpandedName());
            for (const char* a : {"ID", "Type", "Kind", "Length", "min", "max", "wmin", "wmax"}) attr(p, a);
            each(p, "Title", [&](const TXmlElement& title) {
                text(title);
                attr(title, "ShortName");
                attr(title, "EI");
            });
            each(p, "BitList", [&](const TXmlElement& bits) {
                for (const TXmlElement& bit : bits.Children()) {
                    field(bit.ExpandedName());
                    attr(bit, "Position");
                    text(bit);
                }
                out += QChar(0x1D);
            });
            out += QChar(0x1E);
        }
        out += QChar(0x1C);
    });
    return out;
}

} // namespace qvx
