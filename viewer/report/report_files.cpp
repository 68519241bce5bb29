/*
 * Turns produced report text into the bytes of a report file and writes them, lists and sorts the
 * reports of a folder, and looks after the picture folder of a report being built and the
 * signature note kept in it. ReportFileBytes gives the bytes WriteReportFile writes, and can map
 * places of the text to byte offsets by converting the text in pieces cut at those places.
 * TReportFilesFolder holds descriptors of the folder it made and of its parent from Make until
 * Keep or RemoveMade, so removal goes through those descriptors rather than through the path. The
 * note's path comes from ReportFilesDirOf, the same folder DeleteReport empties.
 */
#include "report_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codepage_qt.h"
#include "globals.h"
#include "messages.h"
#include "report_layout.h"
#include "report_naming.h"

namespace qvx {

bool WriteReportFile(const QString& path, const QString& text, QString* error) {
    return WriteReportBytes(path, ReportFileBytes(text), error);
}

QByteArray ReportFileBytes(const QString& text, const QList<qsizetype>& places, QList<qint64>* bytePlaces) {
    if (bytePlaces) bytePlaces->clear();
    if (places.isEmpty()) return ToCp1251(JoinLinesCrLf(SplitLines(text)));
    // Line by line between the places: a character may take other than one
    // byte, and a line its ending of other than two.
    QList<qsizetype> sorted = places;
    // Pieces are cut only at line starts, so each piece's conversion ends its own lines and the
    // joined pieces equal the whole-text conversion; the byte count after each piece is the offset
    // of that place.
    std::sort(sorted.begin(), sorted.end());
    QByteArray out;
    QHash<qsizetype, qint64> at;
    qsizetype from = 0;
    // A place starts a line when it is 0, follows LF, or follows a CR that is not the first half
    // of CR LF: in "a\r\nb", place 2 (between CR and LF) is not a line start, while place 3 is.
    auto lineStart = [&text](qsizetype p) {
        return p == 0 || (p > 0 && p <= text.size() && (text[p - 1] == u'\n' || (text[p - 1] == u'\r' &&
                                                                              (p == text.size() || text[p] != u'\n'))));
    };
    for (const qsizetype p : sorted) {
        // A duplicate place gives an empty piece and the same offset; places that do not start a
        // line, or lie at or past the end, never enter at and so map to -1.
        if (p < from || !lineStart(p) || p >= text.size()) continue;
        out += ToCp1251(JoinLinesCrLf(SplitLines(text.mid(from, p - from))));
        at.insert(p, out.size());
        from = p;
    }
    out += ToCp1251(JoinLinesCrLf(SplitLines(text.mid(from))));
    if (bytePlaces)
        for (const qsizetype p : places) *bytePlaces << at.value(p, -1);
    return out;
}

bool WriteReportBytes(const QString& path, const QByteArray& bytes, QString* error) {
    return WriteWholeFile(path, bytes, error);
}

QList<TReportEntry> ListReports(const QString& reportsDir) {
    QList<TReportEntry> list;
    QDir dir(reportsDir);
    // A missing folder is created, so the list is then empty rather than an error.
    if (!dir.exists()) QDir().mkpath(reportsDir);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : files) {
        if (!MatchesFileMask(fi.fileName(), QStringLiteral("*.htm"))) continue;
        TReportEntry e;
        const qsizetype dot = fi.fileName().lastIndexOf(u'.');
        e.Caption = fi.fileName().left(dot);
        e.Modified = fi.lastModified();
        e.Path = fi.absoluteFilePath();
        // Fixed-width digits make the string order the chronological order.
        e.SortKey = e.Modified.toString(QStringLiteral("yyyyMMddHHmmss"));
        list << e;
    }
    return list;
}

int CompareReports(const TReportEntry& a, const TReportEntry& b, int column) {
    // Any column other than 1 sorts by caption.
    return column == 1 ? a.SortKey.compare(b.SortKey, Qt::CaseInsensitive)
                       : a.Caption.compare(b.Caption, Qt::CaseInsensitive);
}

void SortReports(QList<TReportEntry>& list, int column, bool descending) {
    // The stable sort with a flipped comparison keeps equal keys in their previous order in both
    // directions.
    std::stable_sort(list.begin(), list.end(), [&](const TReportEntry& a, const TReportEntry& b) {
        const int c = CompareReports(a, b, column);
        return descending ? c > 0 : c < 0;
    });
}

// After Keep, dirFd_ is -1, so RemoveMade only closes what is still open.
TReportFilesFolder::~TReportFilesFolder() { RemoveMade(); }

void TReportFilesFolder::close() {
    if (dirFd_ >= 0) ::close(dirFd_);
    if (parentFd_ >= 0) ::close(parentFd_);
    dirFd_ = parentFd_ = -1;
}

bool TReportFilesFolder::Make(const QString& dir, QString* error) {
    close();
    // Closing on every failure leaves Made() false, so nothing is taken away later.
    auto fail = [&](int err) {
        if (error)
            *error = QStringLiteral("Не удалось создать папку ") + dir + QStringLiteral("\n\r") +
                     QString::fromLocal8Bit(std::strerror(err));
        close();
        return false;
    };
    // An existing folder is not held, so Made() stays false and RemoveMade leaves it alone; any
    // earlier hold was already dropped without removal.
    if (QFileInfo(dir).isDir()) return true;  // there before: kept
    const QFileInfo info(dir);
    const QString parent = info.absolutePath();
    // mkpath need not set errno, hence the ENOENT fallback.
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) return fail(errno != 0 ? errno : ENOENT);
    parentFd_ = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd_ < 0) return fail(errno);
    name_ = QFile::encodeName(info.fileName());
    // mkdirat fails when the name appeared after the check above, and then nothing is held.
    if (::mkdirat(parentFd_, name_.constData(), 0777) != 0) return fail(errno);
    // O_NOFOLLOW makes sure the entry opened is a folder and not a link put under the name; its
    // device and inode identify it later.
    dirFd_ = ::openat(parentFd_, name_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (dirFd_ < 0 || ::fstat(dirFd_, &st) != 0) {
        const int err = errno;
        if (dirFd_ >= 0) ::close(dirFd_);
        dirFd_ = -1;
        return fail(err);  // what took the name at once is left
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return true;
}

void TReportFilesFolder::Keep() { close(); }

void TReportFilesFolder::RemoveMade() {
    if (dirFd_ < 0) {
        close();
        return;
    }
    // Its entries, through the folder held: the user's own, folders aside.
    if (const int listFd = ::dup(dirFd_); listFd >= 0) {
        if (DIR* d = ::fdopendir(listFd)) {
            ::rewinddir(d);
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                struct stat st {};
                if (::fstatat(dirFd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                // Entries are judged without following links, and those that cannot be examined
                // are skipped.
                if (S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
                ::unlinkat(dirFd_, e->d_name, 0);
            }
            ::closedir(d);
        } else {
            ::close(listFd);
        }
    }
    // The folder, while its name still stands for the one made (and empty).
    struct stat st {};
    // A folder that now stands under the name but has another device or inode is left;
    // AT_REMOVEDIR also fails on a folder that still has entries.
    if (::fstatat(parentFd_, name_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        st.st_dev == dev_ && st.st_ino == ino_)
        ::unlinkat(parentFd_, name_.constData(), AT_REMOVEDIR);
    close();
}

QString SignatureNotePath(const QString& reportPath) {
    return ReportFilesDirOf(reportPath) + u'/' + QString::fromLatin1(kSignatureNoteFile);
}

bool ReportHasSignatureNote(const QString& reportPath) {
    // An empty report path gives false without touching the file system.
    return !reportPath.isEmpty() && QFileInfo(SignatureNotePath(reportPath)).isFile();
}

bool WriteSignatureNote(const QString& reportPath, QString* error) {
    const QString path = SignatureNotePath(reportPath);
    QString reason;
    if (WriteWholeFile(path, QByteArray(msg::kReportPagesNotSigned) + "\n", &reason)) return true;
    if (error) *error = QStringLiteral("Ошибка записи файла ") + path + QStringLiteral("\n\r") + reason;
    return false;
}

bool RemoveSignatureNote(const QString& reportPath, QString* error) {
    QFile f(SignatureNotePath(reportPath));
    // QFileInfo::exists follows links, so a dangling link counts as present and is removed;
    // nothing there counts as success.
    if (!QFileInfo::exists(f.fileName()) && !QFileInfo(f.fileName()).isSymLink()) return true;
    if (f.remove()) return true;
    if (error) *error = QStringLiteral("Не удалось удалить файл ") + f.fileName() + QStringLiteral("\n\r") + f.errorString();
    return false;
}

void DeleteReport(const QString& path) {
    const QString files = ReportFilesDirOf(path);
    QDir dir(files);
    // Only plain files (hidden and system ones included) are removed, so rmdir fails while
    // subfolders remain; the report is deleted either way.
    if (QFileInfo(files).isDir()) {
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(fi.absoluteFilePath());
        QDir().rmdir(files);
    }
    QFile::remove(path);
}

} // namespace qvx
