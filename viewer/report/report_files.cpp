#include "report_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#include "codepage_qt.h"
#include "globals.h"
#include "messages.h"
#include "report_layout.h"
#include "report_naming.h"

namespace qvx {

bool WriteReportFile(const QString& path, const QString& text, QString* error) {
    QSaveFile f(path);
    // Unbuffered: a full disk or a file size limit fails the write itself
    // (a buffered write cut short at the commit would pass as whole).
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray bytes = ToCp1251(JoinLinesCrLf(SplitLines(text)));
    errno = 0;
    if (f.write(bytes) != bytes.size()) {
        // A write cut short sets no error of the file: the system's reason.
        const int reason = errno;
        if (error) *error = f.error() != QFileDevice::NoError || reason == 0 ? f.errorString() : qt_error_string(reason);
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

QList<TReportEntry> ListReports(const QString& reportsDir) {
    QList<TReportEntry> list;
    QDir dir(reportsDir);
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
        e.SortKey = e.Modified.toString(QStringLiteral("yyyyMMddHHmmss"));
        list << e;
    }
    return list;
}

int CompareReports(const TReportEntry& a, const TReportEntry& b, int column) {
    return column == 1 ? a.SortKey.compare(b.SortKey, Qt::CaseInsensitive)
                       : a.Caption.compare(b.Caption, Qt::CaseInsensitive);
}

void SortReports(QList<TReportEntry>& list, int column, bool descending) {
    std::stable_sort(list.begin(), list.end(), [&](const TReportEntry& a, const TReportEntry& b) {
        const int c = CompareReports(a, b, column);
        return descending ? c > 0 : c < 0;
    });
}

QString SignatureNotePath(const QString& reportPath) {
    return ReportFilesDirOf(reportPath) + u'/' + QString::fromLatin1(kSignatureNoteFile);
}

bool ReportHasSignatureNote(const QString& reportPath) {
    return !reportPath.isEmpty() && QFileInfo(SignatureNotePath(reportPath)).isFile();
}

bool WriteSignatureNote(const QString& reportPath, QString* error) {
    QSaveFile f(SignatureNotePath(reportPath));
    const QByteArray text = QByteArray(msg::kReportPagesNotSigned) + "\n";
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(text) != text.size() || !f.commit()) {
        if (error) *error = QStringLiteral("Ошибка записи файла ") + f.fileName() + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

bool RemoveSignatureNote(const QString& reportPath, QString* error) {
    QFile f(SignatureNotePath(reportPath));
    if (!QFileInfo::exists(f.fileName()) && !QFileInfo(f.fileName()).isSymLink()) return true;
    if (f.remove()) return true;
    if (error) *error = QStringLiteral("Не удалось удалить файл ") + f.fileName() + QStringLiteral(": ") + f.errorString();
    return false;
}

void DeleteReport(const QString& path) {
    const QString files = ReportFilesDirOf(path);
    QDir dir(files);
    if (QFileInfo(files).isDir()) {
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(fi.absoluteFilePath());
        QDir().rmdir(files);
    }
    QFile::remove(path);
}

} // namespace qvx
