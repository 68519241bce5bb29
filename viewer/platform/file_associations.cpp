/*
 * Manages the per-user association of the archive extension under an XDG data home: a
 * shared-mime-info package file, a hidden desktop entry and hicolor icons, written from text that
 * is built here and removed again. CheckAndRepair compares what is on disk with the expected text
 * and rewrites only what differs. It leaves the user's folder alone when a system folder already
 * has an association that runs this program. Remove deletes only files whose content shows they
 * came from here. Every write and removal is recorded in changed_, and any change ends in
 * runTools, which refreshes the desktop's caches and then tidies folders left empty.
 */
#include "file_associations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "globals.h"

namespace qvx {

namespace {

// The description of the archive type (the prog id's).
const char kProgIdDescription[] = "Файл данных Quarvex2";
const char kProgramComment[] = "Просмотр журналов приборов безопасности кранов и подъемников";
const char kOpenVerb[] = "открыть";
const char kProgIdKey[] = "X-Quarvex-ProgId=";

// Creates the whole parent folder chain first, so a fresh data home works; false if either step
// fails.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    return QDir().mkpath(QFileInfo(path).absolutePath()) && WriteWholeFile(path, bytes);
}

// *ok becomes true only for a file that opened and is at most 1 MiB, so a missing, unreadable or
// larger file reads as not ok; callers always check ok besides comparing the bytes.
QByteArray ReadSmallFile(const QString& path, bool* ok) {
    QFile f(path);
    *ok = false;
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() > (1 << 20)) return {};
    *ok = true;
    return f.readAll();
}

// The files update-mime-database writes into a MIME folder from its
// packages (besides a folder of the types' own files per media type).
constexpr const char* kMimeDatabaseFiles[] = {"globs",  "globs2",  "magic", "treemagic",     "XMLnamespaces", "subclasses",
                                              "aliases", "types",  "icons", "generic-icons", "mime.cache",    "version"};

// The user's own entry of a folder held open (not a link: what it is).
bool OwnEntry(int dir, const char* name, struct stat& st) {
    // AT_SYMLINK_NOFOLLOW makes a link report itself rather than its target; only entries owned by
    // the effective user pass, so callers never unlink another owner's files.
    return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid();
}

// Whether the folder held open has an entry.
bool HasEntries(int dir) {
    // Lists through a dup because fdopendir takes over the descriptor and closedir closes it,
    // leaving the caller's dir open; any failure answers true, so a folder that cannot be listed
    // counts as not empty and is kept.
    const int listFd = ::dup(dir);
    if (listFd < 0) return true;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return true;
    }
    ::rewinddir(d);
    bool any = false;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    ::closedir(d);
    return any;
}

// The names of the folder's entries (only folders, when asked).
QList<QByteArray> EntryNames(int dir, bool foldersOnly = false) {
    // Same dup and rewind pattern as HasEntries; a failure gives an empty list, so callers then
    // remove nothing. With foldersOnly each entry is examined without following links, so a link
    // to a folder is not listed.
    QList<QByteArray> out;
    const int listFd = ::dup(dir);
    if (listFd < 0) return out;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return out;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        if (!foldersOnly || (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)))
            out << QByteArray(e->d_name);
    }
    ::closedir(d);
    return out;
}

QList<QByteArray> SubFolders(int dir) { return EntryNames(dir, true); }

// A folder of the given parent, held open: itself, not a link.
int OpenFolder(int parent, const char* name) {
    // O_NOFOLLOW fails on a link and O_DIRECTORY on anything but a folder; gives -1 on failure,
    // otherwise a descriptor the caller must close.
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// '&' goes first, or the '&' of the entities added after it would be escaped again; "a<b" becomes
// "a&lt;b".
QString XmlEscape(const QString& s) {
    QString out = s;
    out.replace('&', QStringLiteral("&amp;"));
    out.replace('<', QStringLiteral("&lt;"));
    out.replace('>', QStringLiteral("&gt;"));
    out.replace('"', QStringLiteral("&quot;"));
    return out;
}

} // namespace

// An empty data home selects DefaultDataHome.
TFileAssociations::TFileAssociations(const QString& programPath, const QString& dataHome)
    : programPath_(programPath), dataHome_(dataHome.isEmpty() ? DefaultDataHome() : dataHome) {}

// An empty or relative XDG_DATA_HOME is ignored and ~/.local/share is used.
QString TFileAssociations::DefaultDataHome() {
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env)) return QDir::cleanPath(env);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// The extension keeps its dot: ".abc" gives "Quarvex2.abc".
QString TFileAssociations::ProgId(const QString& extension) {
    return QStringLiteral("Quarvex2") + extension;
}

// Takes the text from the last dot on, dot included, and allows 1 to 32 letters, digits, '_', '-'
// or '+' after it. "*.abc" gives ".abc"; "*.*" and a mask without a dot give empty, which callers
// treat as "nothing to associate".
QString TFileAssociations::AssociableExtension(const QString& mask) {
    const QString m = mask.trimmed();
    const int dot = m.lastIndexOf('.');
    if (dot < 0) return {};
    const QString ext = m.mid(dot);
    if (ext.size() < 2 || ext.size() > 33) return {};
    for (int i = 1; i < ext.size(); ++i) {
        const QChar c = ext[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '+';
        if (!ok) return {};
    }
    return ext;
}

// Drops the dot and lowercases: ".ABC" gives "quarvex2-abc", so extensions differing only in case
// share one set of files.
QString TFileAssociations::EntryName(const QString& extension) {
    return QStringLiteral("quarvex2-") + extension.mid(1).toLower();
}

// ".abc" gives "application/x-quarvex2-abc"; MimeIconName turns it into
// "application-x-quarvex2-abc".
QString TFileAssociations::MimeType(const QString& extension) {
    return QStringLiteral("application/x-") + EntryName(extension);
}

QString TFileAssociations::ProgramIconName() { return QStringLiteral("quarvex3"); }

QString TFileAssociations::MimeIconName(const QString& extension) {
    return MimeType(extension).replace(u'/', u'-');
}

// Size 0 stands for the scalable icon, written as SVG by IconFilePath.
QList<int> TFileAssociations::IconSizes() { return {16, 22, 24, 32, 48, 64, 128, 256, 0}; }

// Archive, ".abc", 48 gives DATA/icons/hicolor/48x48/mimetypes/application-x-quarvex2-abc.png;
// Program, any extension, 0 gives DATA/icons/hicolor/scalable/apps/quarvex3.svg.
QString TFileAssociations::IconFilePath(TIconRole role, const QString& extension, int size) const {
    const QString dir = size == 0 ? QStringLiteral("scalable") : QStringLiteral("%1x%1").arg(size);
    const bool program = role == TIconRole::Program;
    return dataHome_ + QStringLiteral("/icons/hicolor/") + dir +
           (program ? QStringLiteral("/apps/") : QStringLiteral("/mimetypes/")) +
           (program ? ProgramIconName() : MimeIconName(extension)) +
           (size == 0 ? QStringLiteral(".svg") : QStringLiteral(".png"));
}

// Empty for any control character, which callers take as failure. Inside the double quotes '"',
// '`', '$' and '\' get a backslash and '%' is doubled; then every backslash is doubled again for
// the string value. Trace: /a$b becomes /a\$b, quoted "/a\$b", stored "/a\\$b".
QString TFileAssociations::QuoteExecArgument(const QString& path) {
    QString inner;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return {};
        if (c == '"' || c == '`' || c == '$' || c == '\\') inner += '\\';
        if (c == '%') {
            inner += QStringLiteral("%%");
            continue;
        }
        inner += c;
    }
    QString quoted = '"' + inner + '"';
    // The general escape rule of string values comes on top of the quoting.
    quoted.replace('\\', QStringLiteral("\\\\"));
    return quoted;
}

// %f passes one local file path; empty when the path cannot be quoted.
QString TFileAssociations::ExecLine(const QString& programPath) {
    const QString arg = QuoteExecArgument(programPath);
    if (arg.isEmpty()) return {};
    return arg + QStringLiteral(" %f");
}

QString TFileAssociations::MimeFilePath(const QString& extension) const {
    return dataHome_ + QStringLiteral("/mime/packages/") + EntryName(extension) + QStringLiteral(".xml");
}

QString TFileAssociations::DesktopFilePath(const QString& extension) const {
    return dataHome_ + QStringLiteral("/applications/") + EntryName(extension) + QStringLiteral(".desktop");
}

// The text depends only on the extension, so the same bytes come out at every start and
// isOwnMimeFile and CheckAndRepair can recognise the file by equality.
QByteArray TFileAssociations::MimeText(const QString& ext) {
    QString s;
    s += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    s += QStringLiteral("<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    s += QStringLiteral("  <mime-type type=\"%1\">\n").arg(XmlEscape(TFileAssociations::MimeType(ext)));
    s += QStringLiteral("    <comment>%1</comment>\n").arg(XmlEscape(QString::fromUtf8(kProgIdDescription)));
    s += QStringLiteral("    <icon name=\"%1\"/>\n").arg(XmlEscape(MimeIconName(ext)));
    s += QStringLiteral("    <glob pattern=\"*%1\"/>\n").arg(XmlEscape(ext));
    s += QStringLiteral("  </mime-type>\n</mime-info>\n");
    return s.toUtf8();
}

QString TFileAssociations::ProgramComment() { return QString::fromUtf8(kProgramComment); }

// Unlike expectedDesktopText this entry has Categories and neither NoDisplay nor the prog id line,
// so isOwnDesktopFile does not take it for one of its own.
QByteArray TFileAssociations::InstalledDesktopText(const QString& ext, const QString& programPath) {
    const QString exec = ExecLine(programPath);
    if (exec.isEmpty()) return {};
    QString s;
    s += QStringLiteral("[Desktop Entry]\n");
    s += QStringLiteral("Type=Application\n");
    s += QStringLiteral("Name=Quarvex 3\n");
    s += QStringLiteral("Comment=%1\n").arg(ProgramComment());
    s += QStringLiteral("Exec=") + exec + '\n';
    s += QStringLiteral("Icon=") + ProgramIconName() + '\n';
    s += QStringLiteral("Terminal=false\n");
    s += QStringLiteral("Categories=Office;Viewer;\n");
    s += QStringLiteral("MimeType=") + MimeType(ext) + QStringLiteral(";\n");
    return s.toUtf8();
}

// The exact text CheckAndRepair compares with the file on disk; its closing prog id line is what
// isOwnDesktopFile looks for. Empty when the program path cannot be quoted.
QString TFileAssociations::expectedDesktopText(const QString& ext) const {
    const QString exec = ExecLine(programPath_);
    if (exec.isEmpty()) return {};
    QString s;
    s += QStringLiteral("[Desktop Entry]\n");
    s += QStringLiteral("Type=Application\n");
    s += QStringLiteral("Name=Quarvex 3\n");
    s += QStringLiteral("Comment=%1\n").arg(ProgramComment());
    s += QStringLiteral("GenericName=%1\n").arg(QString::fromUtf8(kOpenVerb));
    s += QStringLiteral("Exec=") + exec + '\n';
    s += QStringLiteral("Icon=") + ProgramIconName() + '\n';
    s += QStringLiteral("Terminal=false\n");
    s += QStringLiteral("NoDisplay=true\n");
    s += QStringLiteral("MimeType=") + MimeType(ext) + QStringLiteral(";\n");
    s += QString::fromLatin1(kProgIdKey) + ProgId(ext) + '\n';
    return s;
}

// The path enters changed_ only after a successful write.
bool TFileAssociations::writeMimeFile(const QString& ext) {
    if (!WriteFileAtomically(MimeFilePath(ext), MimeText(ext))) return false;
    changed_ << MimeFilePath(ext);
    return true;
}

bool TFileAssociations::writeDesktopFile(const QString& ext) {
    const QString text = expectedDesktopText(ext);
    if (text.isEmpty() || !WriteFileAtomically(DesktopFilePath(ext), text.toUtf8())) return false;
    changed_ << DesktopFilePath(ext);
    return true;
}

// QFile::remove fails on a missing file, so absent files are neither counted as removed nor listed
// in changed_.
bool TFileAssociations::removeFile(const QString& path) {
    if (!QFile::remove(path)) return false;
    changed_ << path;
    return true;
}

// Must equal today's MimeText byte for byte; a file the user edited counts as theirs and is left
// alone.
bool TFileAssociations::isOwnMimeFile(const QString& ext) const {
    bool ok = false;
    return ReadSmallFile(MimeFilePath(ext), &ok) == MimeText(ext) && ok;
}

// Matching by the prog id line alone keeps an entry with an old Exec (a moved program) recognised
// as its own.
bool TFileAssociations::isOwnDesktopFile(const QString& ext) const {
    // The desktop entry this program writes names its prog id.
    bool ok = false;
    const QByteArray desktop = ReadSmallFile(DesktopFilePath(ext), &ok);
    return ok && QString::fromUtf8(desktop).split(u'\n').contains(QString::fromLatin1(kProgIdKey) + ProgId(ext));
}

// The rmdir order is size/apps, size/mimetypes, then the size folder, then hicolor and icons; each
// succeeds only on an empty folder, so other programs' icons keep their folders. True when any
// icon file went.
bool TFileAssociations::removeIcons(const QString& ext) {
    // By their names, which are the program's and its archive type's (drawn
    // at another start, their bytes need not be the same); then the folders
    // of them that this leaves empty.
    bool removed = false;
    for (const TIconRole role : {TIconRole::Program, TIconRole::Archive})
        for (const int size : IconSizes()) removed |= removeFile(IconFilePath(role, ext, size));
    // (rmdir takes a folder only when it is empty).
    const auto rmdir = [](const QString& folder) { ::rmdir(QFile::encodeName(folder).constData()); };
    for (const int size : IconSizes()) {
        const QString folder = QFileInfo(IconFilePath(TIconRole::Program, ext, size)).absolutePath();
        rmdir(folder);
        rmdir(QFileInfo(IconFilePath(TIconRole::Archive, ext, size)).absolutePath());
        rmdir(QFileInfo(folder).absolutePath());
    }
    rmdir(dataHome_ + QStringLiteral("/icons/hicolor"));
    rmdir(dataHome_ + QStringLiteral("/icons"));
    return removed;
}

// Relative entries are dropped; when none remain, /usr/local/share and /usr/share are used.
QStringList TFileAssociations::DefaultSystemDataDirs() {
    QStringList dirs;
    for (const QString& d : qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d)) dirs << QDir::cleanPath(d);
    if (dirs.isEmpty()) dirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return dirs;
}

// The inverse of QuoteExecArgument: first the string escapes (\s, \n, \t, \r; any other escaped
// character stands for itself), then the first argument, quoted with backslashes inside or up to
// the first space, then %% to %. Trace: "/a\\$b" %f gives "/a\$b" %f, then /a$b. An unclosed quote
// gives empty.
QString TFileAssociations::ExecProgram(const QString& execValue) {
    // The string value's own escapes first, then the quoting of arguments.
    QString value;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        const QChar c = execValue[i];
        if (c != u'\\' || i + 1 == execValue.size()) {
            value += c;
            continue;
        }
        const QChar e = execValue[++i];
        value += e == u's' ? QChar(u' ') : e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e == u'r' ? QChar(u'\r') : e;
    }
    value = value.trimmed();
    QString program;
    if (value.startsWith(u'"')) {
        qsizetype i = 1;
        for (; i < value.size() && value[i] != u'"'; ++i) {
            if (value[i] == u'\\' && i + 1 < value.size()) ++i;
            program += value[i];
        }
        if (i == value.size()) return {};  // no closing quote
    } else {
        program = value.section(u' ', 0, 0);
    }
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return program;
}

// Reads only the [Desktop Entry] group and the first Exec and MimeType there; the type must be
// listed, a bare program name is looked up on PATH, and canonical paths compare so links resolve.
// A program that does not exist gives an empty path and false.
bool TFileAssociations::entryRunsThisProgram(const QString& desktopFile, const QString& mimeType) const {
    bool ok = false;
    const QByteArray bytes = ReadSmallFile(desktopFile, &ok);
    if (!ok) return false;
    QString exec, types;
    bool inEntry = false;
    for (const QString& raw : QString::fromUtf8(bytes).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        if (line.startsWith(QLatin1String("Exec=")) && exec.isNull()) exec = line.mid(5);
        if (line.startsWith(QLatin1String("MimeType=")) && types.isNull()) types = line.mid(9);
    }
    if (!types.split(u';', Qt::SkipEmptyParts).contains(mimeType)) return false;
    QString program = ExecProgram(exec);
    if (program.isEmpty()) return false;
    if (!QDir::isAbsolutePath(program)) program = QStandardPaths::findExecutable(program);
    const QString runs = QFileInfo(program).canonicalFilePath(), self = QFileInfo(programPath_).canonicalFilePath();
    return !runs.isEmpty() && runs == self;
}

// Needs both a package file for the type and a quarvex*.desktop entry running this program, each
// in any of systemDirs_, not necessarily the same folder.
bool TFileAssociations::SystemHasAssociation(const QString& ext) const {
    bool typed = false, entry = false;
    const QString mime = MimeType(ext);
    for (const QString& dir : systemDirs_) {
        typed = typed || QFileInfo(dir + QStringLiteral("/mime/packages/") + EntryName(ext) + QStringLiteral(".xml")).isFile();
        const QDir apps(dir + QStringLiteral("/applications"));
        for (const QString& name : apps.entryList({QStringLiteral("quarvex*.desktop")}, QDir::Files | QDir::Readable))
            entry = entry || entryRunsThisProgram(apps.filePath(name), mime);
    }
    return typed && entry;
}

// Desktop entry and type file only when they are recognisably own; icons by name regardless.
bool TFileAssociations::removeOwnFiles(const QString& ext) {
    bool removed = false;
    if (isOwnDesktopFile(ext)) removed |= removeFile(DesktopFilePath(ext));
    if (isOwnMimeFile(ext)) removed |= removeFile(MimeFilePath(ext));
    removed |= removeIcons(ext);
    return removed;
}

// Starts a fresh changed_ list. Failed before touching anything when the mask gives no extension,
// the program path is empty or it cannot be quoted.
TFileAssociations::TResult TFileAssociations::CheckAndRepair(const QString& archiveMask) {
    changed_.clear();
    const QString ext = AssociableExtension(archiveMask);
    if (ext.isEmpty() || programPath_.isEmpty()) return TResult::Failed;
    if (expectedDesktopText(ext).isEmpty()) return TResult::Failed;
    // The package's own association: nothing of the user's beside it, and
    // nothing left that would outlive the package.
    if (SystemHasAssociation(ext)) {
        if (removeOwnFiles(ext)) runTools();
        return TResult::System;
    }

    // Icons are restored before the type check, so every branch below also repairs missing icons;
    // a failed icon makes the result Failed even when the files were written.
    bool iconsWritten = false;
    const bool iconsOk = writeMissingIcons(ext, &iconsWritten);
    bool ok = false;
    const QByteArray mime = ReadSmallFile(MimeFilePath(ext), &ok);
    // A missing or differing type file rewrites both files; a failed type write skips the desktop
    // entry.
    if (!ok || mime != MimeText(ext)) {
        // The extension is not ours (yet): the type and the entry anew.
        const bool written = writeMimeFile(ext) && writeDesktopFile(ext);
        if (written || iconsWritten) runTools();
        return written && iconsOk ? TResult::Written : TResult::Failed;
    }
    const QByteArray desktop = ReadSmallFile(DesktopFilePath(ext), &ok);
    // Desktop entry as expected: Unchanged, or Repaired when only icons were added.
    if (ok && QString::fromUtf8(desktop) == expectedDesktopText(ext)) {
        if (iconsWritten) runTools();
        return !iconsOk ? TResult::Failed : iconsWritten ? TResult::Repaired : TResult::Unchanged;
    }
    // The program was moved (or the entry lost): the entry anew.
    const bool written = writeDesktopFile(ext);
    if (written || iconsWritten) runTools();
    return written && iconsOk ? TResult::Repaired : TResult::Failed;
}

// Without an icon source there is nothing to write, which counts as success. Existing files are
// kept whatever their bytes; an empty or failed icon marks failure but the remaining sizes are
// still tried.
bool TFileAssociations::writeMissingIcons(const QString& ext, bool* wrote) {
    *wrote = false;
    if (!iconSource_) return true;
    bool ok = true;
    for (const TIconRole role : {TIconRole::Program, TIconRole::Archive}) {
        for (const int size : IconSizes()) {
            const QString path = IconFilePath(role, ext, size);
            if (QFileInfo::exists(path)) continue;
            const QByteArray bytes = iconSource_(role, size);
            if (bytes.isEmpty() || !WriteFileAtomically(path, bytes)) {
                ok = false;
                continue;
            }
            changed_ << path;
            *wrote = true;
        }
    }
    return ok;
}

// Both masks lose their own type and desktop files, but icons exist only for the archive
// extension; tools run only when something was removed.
void TFileAssociations::Remove(const QString& archiveMask, const QString& dumpMask) {
    changed_.clear();
    bool removed = false;
    // Only what the association wrote: a file of those names the user wrote is the user's.
    for (const QString& mask : {archiveMask, dumpMask}) {
        const QString ext = AssociableExtension(mask);
        if (ext.isEmpty()) continue;
        if (isOwnMimeFile(ext)) removed |= removeFile(MimeFilePath(ext));
        if (isOwnDesktopFile(ext)) removed |= removeFile(DesktopFilePath(ext));
    }
    // The icons the association wrote.
    const QString ext = AssociableExtension(archiveMask);
    if (!ext.isEmpty()) removed |= removeIcons(ext);
    if (removed) runTools();
}

// True only when it did the MIME tool's work itself, so runTools skips that tool. False, leaving
// the rebuild to the tool, when there is no mime folder, it is not the user's, or packages still
// has entries. All steps go through descriptors and refuse links, so a name swapped for a link
// does not redirect the removals.
bool TFileAssociations::tidyMimeFolder() const {
    const QByteArray home = QFile::encodeName(dataHome_);
    const int homeFd = ::open(home.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (homeFd < 0) return false;
    const int mime = OpenFolder(homeFd, "mime");
    struct stat mimeSt {};
    if (mime < 0 || ::fstat(mime, &mimeSt) != 0 || mimeSt.st_uid != ::geteuid()) {
        if (mime >= 0) ::close(mime);
        ::close(homeFd);
        return false;
    }
    // A package left (the user's own): its database is rebuilt instead.
    const int packages = OpenFolder(mime, "packages");
    // HasEntries answers true on error, so an unlistable packages folder also leaves the work to
    // the tool.
    const bool packaged = packages >= 0 && HasEntries(packages);
    if (packages >= 0) ::close(packages);
    if (packaged) {
        ::close(mime);
        ::close(homeFd);
        return false;
    }
    struct stat st {};
    // Only regular files owned by the user are unlinked.
    for (const char* name : kMimeDatabaseFiles)
        if (OwnEntry(mime, name, st) && S_ISREG(st.st_mode)) ::unlinkat(mime, name, 0);
    // The folders of the types' files (a file per type of the packages that
    // were, which the tool writes) and of the packages, when empty then.
    for (const QByteArray& name : SubFolders(mime)) {
        if (!OwnEntry(mime, name.constData(), st)) continue;
        if (const int types = OpenFolder(mime, name.constData()); types >= 0) {
            for (const QByteArray& file : EntryNames(types)) {
                struct stat f {};
                if (file.endsWith(".xml") && OwnEntry(types, file.constData(), f) && S_ISREG(f.st_mode))
                    ::unlinkat(types, file.constData(), 0);
            }
            ::close(types);
        }
        ::unlinkat(mime, name.constData(), AT_REMOVEDIR);
    }
    // The MIME folder itself when nothing is left in it, while its name is still it.
    if (!HasEntries(mime) && ::fstatat(homeFd, "mime", &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == mimeSt.st_dev &&
        st.st_ino == mimeSt.st_ino)
        ::unlinkat(homeFd, "mime", AT_REMOVEDIR);
    ::close(mime);
    ::close(homeFd);
    return true;
}

// Does nothing while runTools_ is false. A tool missing from PATH, or whose folder is absent, is
// skipped; each run gets 5 s to start and 30 s to finish before it is killed, with its output
// discarded and its exit status not checked.
void TFileAssociations::runTools() const {
    if (!runTools_) return;
    // No MIME package of the user's left: what the tool generated from them
    // goes, rather than a database of nothing.
    const bool mimeTidied = tidyMimeFolder();
    const struct {
        const char* tool;
        const char* sub;
    } tools[] = {{"update-mime-database", "/mime"}, {"update-desktop-database", "/applications"}};
    for (const auto& t : tools) {
        if (mimeTidied && std::strcmp(t.sub, "/mime") == 0) continue;
        const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(t.tool));
        if (exe.isEmpty()) continue;
        const QString dir = dataHome_ + QString::fromLatin1(t.sub);
        if (!QFileInfo(dir).isDir()) continue;
        QProcess p;
        p.setProgram(exe);
        p.setArguments({dir});
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start();
        if (p.waitForStarted(5000)) p.waitForFinished(30000);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(1000);
        }
    }
    // Runs after the tools in every case, whether they ran or not.
    tidyAfterTools();
}

// The AT_REMOVEDIR unlink removes only empty type folders; packages is kept, and only the user's
// own folders are tried.
void TFileAssociations::tidyAfterTools() const {
    const int homeFd = ::open(QFile::encodeName(dataHome_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (homeFd < 0) return;
    struct stat st {};
    // The type folders the MIME tool leaves empty (of the types that are no more).
    if (const int mime = OpenFolder(homeFd, "mime"); mime >= 0) {
        for (const QByteArray& name : SubFolders(mime))
            if (name != "packages" && OwnEntry(mime, name.constData(), st)) ::unlinkat(mime, name.constData(), AT_REMOVEDIR);
        ::close(mime);
    }
    // The desktop tool's cache when it lists nothing.
    if (const int apps = OpenFolder(homeFd, "applications"); apps >= 0) {
        // A cache under 64 bytes is read whole and removed only when its trimmed content is just
        // the header line, meaning it lists no type.
        if (OwnEntry(apps, "mimeinfo.cache", st) && S_ISREG(st.st_mode) && st.st_size < 64) {
            if (const int fd = ::openat(apps, "mimeinfo.cache", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                char buf[64] = {};
                const ssize_t n = ::read(fd, buf, sizeof buf - 1);
                ::close(fd);
                if (n >= 0 && QByteArray(buf, int(n)).trimmed() == "[MIME Cache]") ::unlinkat(apps, "mimeinfo.cache", 0);
            }
        }
        ::close(apps);
    }
    ::close(homeFd);
}

} // namespace qvx
