// The printed width of a report, and which local files a shown report may
// load.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace qvx {

// The browser lays a printed page out at the printable width of the paper
// in CSS pixels (96 to the inch); wider content it shrinks onto the paper
// only down to 2/3 and cuts the rest at that width. The printable width in
// CSS pixels for one in points:
double PrintableWidthPx(double printableWidthPt);

// The zoom that brings a report onto the paper's width: 1 when its content
// (its width in CSS pixels, laid out as narrow as it goes) fits the
// printable width, else the zoom under which it does (the scale the
// browser's own shrinking gives where it reaches), but not below
// kMinPrintZoom (wider content stays cut).
double PrintZoom(double contentWidthPx, double printableWidthPx);
inline constexpr double kMinPrintZoom = 0.1;

// Why a print failed, in the user's words: the report's load, its print,
// or its browser process; naming the part (from 1, of parts) when it was
// printed in parts (parts above 1).
enum class TPrintFailure { Load, Print, ProcessEnded };
QString PrintFailureText(const QString& reportPath, TPrintFailure failure, int part = 0, int parts = 1);

// A report's title as the caption of a window shows it: plain text on one
// line (the "[*]" a window caption would take as its mark stays text).
QString ReportTitleText(const QString& title);

// Relative addresses of the style sheets a report links
// (<link rel="stylesheet" href="...">), as written.
QStringList LinkedStyleSheets(const QByteArray& html);

// The local files a shown report may load: the report itself, everything
// in its picture folder (".files" beside it), the style sheets it links
// from its own folder or below, and extra files (a print copy) the window
// adds. Addresses other than file: are not its business.
class TReportFileRules {
public:
    TReportFileRules() = default;
    // Rules for one report file (reads its links).
    static TReportFileRules ForReport(const QString& reportPath);

    void AllowFile(const QString& path);
    void AllowFolder(const QString& path);
    // Whether a file: address may be loaded.
    bool Allows(const QUrl& url) const;
    bool Allows(const QString& localPath) const;

private:
    QStringList files_, folders_;
};

} // namespace qvx
