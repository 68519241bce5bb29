/*
 * Works out the zoom that fits a report onto the paper's printable width, and decides which local
 * files a shown report may load; it also builds plain-text failure messages and window captions.
 * TReportFileRules::ForReport gathers the report, its picture folder and the style sheets its head
 * links from its own folder or below. Every path is stored through CleanPath, and Allows cleans
 * the asked path the same way before comparing it.
 */
#include "report_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

#include "globals.h"
#include "report_naming.h"

namespace qvx {

namespace {

// The style sheet links of a report stand in its head: its first mebibyte
// is read for them.
constexpr qint64 kMaxLinkScan = 1 << 20;

// Report files are windows-1251: every byte stays one character.
QString Bytes(const QByteArray& b) { return QString::fromLatin1(b); }

// Path without "." and ".." and with the links of existing parts resolved.
QString CleanPath(const QString& path) {
    // The canonical path is empty when the file does not exist; the absolute path is then only
    // cleaned of "." and "..", and no links are resolved.
    const QFileInfo fi(path);
    const QString real = fi.canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : real;
}

bool Inside(const QString& path, const QString& folder) {
    // The added slash keeps a sibling such as "/r/a.files2" from counting as inside "/r/a.files";
    // the folder itself is not inside itself.
    return path.startsWith(folder + u'/');
}

QString AttributeValue(const QString& tag, const QString& name) {
    // Matches name=value with the value in double quotes, in single quotes, or bare up to a blank
    // or '>', each form in its own group; only the first occurrence in the tag counts.
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch()) return {};
    // Checking where a group starts, rather than whether it is empty, finds the form that matched
    // even when its quoted value is empty.
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0) return m.captured(i);
    return {};
}

} // namespace

double PrintableWidthPx(double printableWidthPt) { return printableWidthPt * 96.0 / 72.0; }

double PrintZoom(double contentWidthPx, double printableWidthPx) {
    if (!std::isfinite(contentWidthPx) || !std::isfinite(printableWidthPx) || printableWidthPx <= 0 ||
        contentWidthPx <= printableWidthPx)
        return 1.0;
    // A pixel to spare for the browser's rounding of the page width; the
    // zoom goes into the style in four decimals, rounded down.
    const double zoom = std::floor((printableWidthPx - 1.0) / contentWidthPx * 10000.0) / 10000.0;
    return std::max(zoom, kMinPrintZoom);
}

QString PrintFailureText(const QString& reportPath, TPrintFailure failure, int part, int parts) {
    // A part outside 1..parts, or a single part, falls back to the wording for the whole report.
    const bool inParts = parts > 1 && part >= 1 && part <= parts;
    const QString of = QStringLiteral("%1 из %2").arg(part).arg(parts);
    QString why;
    switch (failure) {
    case TPrintFailure::Load:
        why = inParts ? QString::fromUtf8("часть %1 не загружена").arg(of) : QString::fromUtf8("отчет не загружен");
        break;
    case TPrintFailure::Print:
        why = inParts ? QString::fromUtf8("часть %1 не напечатана").arg(of) : QString::fromUtf8("отчет не напечатан");
        break;
    case TPrintFailure::ProcessEnded:
        why = inParts ? QString::fromUtf8("процесс браузера части %1 завершился").arg(of)
                      : QString::fromUtf8("процесс браузера завершился");
        break;
    }
    return QString::fromUtf8("Ошибка печати отчета ") + reportPath + QStringLiteral(": ") + why;
}

QString ReportTitleText(const QString& title) {
    QString out = title.simplified();
    out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return out;
}

QStringList LinkedStyleSheets(const QByteArray& html) {
    QStringList out;
    static const QRegularExpression link(QStringLiteral("<link\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QString text = Bytes(html);
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QString tag = it.next().captured();
        if (AttributeValue(tag, QStringLiteral("rel")).compare(QStringLiteral("stylesheet"), Qt::CaseInsensitive) != 0)
            continue;
        const QString href = AttributeValue(tag, QStringLiteral("href"));
        if (!href.isEmpty()) out << href;
    }
    return out;
}

TReportFileRules TReportFileRules::ForReport(const QString& reportPath) {
    TReportFileRules r;
    if (reportPath.isEmpty()) return r;
    const QString report = CleanPath(reportPath);
    // The report and its picture folder are allowed even when the file cannot be opened below; in
    // that case no style sheet is added.
    r.AllowFile(report);
    r.AllowFolder(ReportFilesDirOf(report));
    const QString folder = QFileInfo(report).absolutePath();
    QFile f;
    if (OpenRegularFile(f, report) != TFileRead::Ok) return r;
    // The trailing slash makes relative hrefs resolve inside the report's folder rather than
    // beside it.
    const QUrl base = QUrl::fromLocalFile(folder + u'/');
    for (const QString& href : LinkedStyleSheets(f.read(kMaxLinkScan))) {
        const QUrl url = base.resolved(QUrl(href));
        if (!url.isLocalFile()) continue;
        // Cleaning resolves links and "..", so an href such as "../x.css" is judged by where it
        // really lands.
        const QString path = CleanPath(url.toLocalFile());
        // Only what lies beside the report (or below it).
        if (Inside(path, CleanPath(folder))) r.AllowFile(path);
    }
    return r;
}

void TReportFileRules::AllowFile(const QString& path) {
    if (!path.isEmpty()) files_ << CleanPath(path);
}

void TReportFileRules::AllowFolder(const QString& path) {
    if (!path.isEmpty()) folders_ << CleanPath(path);
}

bool TReportFileRules::Allows(const QString& localPath) const {
    if (localPath.isEmpty()) return false;
    const QString path = CleanPath(localPath);
    if (files_.contains(path)) return true;
    for (const QString& folder : folders_)
        if (Inside(path, folder)) return true;
    return false;
}

bool TReportFileRules::Allows(const QUrl& url) const {
    // A file: address that names a host, such as a network share, is refused whatever its path.
    return url.isLocalFile() && url.host().isEmpty() && Allows(url.toLocalFile());
}

} // namespace qvx
