// How a report is handed to the browser for printing and which local files
// a shown report may load.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace qvx {

// The report as the browser prints it: the file's bytes with a <base>
// pointing at the report's folder (the copy is loaded from elsewhere) and a
// block that forces a new sheet after every line break of class
// "pagebreak" (the browser does not break pages on a line break). The
// report file itself is not changed.
QByteArray PrintableReportHtml(const QByteArray& html, const QString& reportPath);

// A print copy (as PrintableReportHtml makes it) cut into documents of
// whole sheets, to be printed each on its own and their pages joined. A cut
// falls only where a sheet break of the copy stands in the body itself,
// outside every other element, so each document holds whole tables and
// blocks: its head and body tag are the copy's, then its sheets. The root
// and the body have their top edge (margin, padding, border) only in the
// first document and their bottom edge only in the last, and a later
// document keeps the top margin of its first sheet, as after a sheet break.
// The cuts make documents of about equal size, at most maxParts and no more
// than the body holds minPartBytes, each with something of the body.
// Only a copy of the kind the report pages make is cut: a head of meta,
// title, style and base that names its code page (or a byte order mark),
// no larger than 256 KiB, with a plain body tag; style of elements by name,
// class and id whose declarations shape one sheet (text, borders, spacing,
// sizes, display, breaks after); a body of tables, paragraphs, blocks, text
// formatting and pictures, nested as the browser reads it. Other markup
// ends the cuts where it stands; other style, or style, links or code pages
// in the body, leave the copy whole: one document, the copy itself.
QList<QByteArray> SplitPrintableReport(const QByteArray& printableHtml, int maxParts, qint64 minPartBytes);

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
