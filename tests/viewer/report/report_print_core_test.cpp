// The printed form of reports without a window: header and footer codes,
// the copy of a report the browser prints, the local files a report may
// load, pages of one PDF file drawn over those of another, and pages
// chosen from a PDF file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "page_setup.h"
#include "pdf_overlay.h"
#include "report_print.h"

using namespace qvx;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// ---------------------------------------------------------------- codes

struct PageTextCase {
    const char* text;
    const char* left;
    const char* center;
    const char* right;
};

TEST(PageText, CodesOfHeadersAndFooters) {
    TPageTextContext cx;
    cx.Page = 3;
    cx.Pages = 9;
    cx.Title = U("Отчет");
    cx.Url = QStringLiteral("file:///r/a.htm");
    cx.Now = QDateTime(QDate(2024, 2, 5), QTime(7, 8, 9));
    cx.Locale = QLocale(QLocale::Russian, QLocale::Russia);
    const QString shortDate = cx.Locale.toString(cx.Now.date(), QLocale::ShortFormat);
    const QString shortTime = cx.Locale.toString(cx.Now.time(), QLocale::ShortFormat);
    const PageTextCase cases[] = {
        {"&b&p", "", "", "3"},
        {"", "", "", ""},
        {"&p", "3", "", ""},
        {"Стр. &p из &P", "Стр. 3 из 9", "", ""},
        {"&w&b&p", "Отчет", "", "3"},
        {"&u&b&w&b&p/&P", "file:///r/a.htm", "Отчет", "3/9"},
        {"a&bb&bc&bd", "a", "bc", "d"},
        {"&&p", "&p", "", ""},
        {"x&", "x&", "", ""},
        {"&q&z1", "1", "", ""},
        {"&T", "07:08:09", "", ""},
    };
    for (const PageTextCase& c : cases) {
        const TPageTextParts p = ExpandPageText(U(c.text), cx);
        EXPECT_EQ(p.Left, U(c.left)) << c.text;
        EXPECT_EQ(p.Center, U(c.center)) << c.text;
        EXPECT_EQ(p.Right, U(c.right)) << c.text;
    }
    EXPECT_EQ(ExpandPageText(QStringLiteral("&d &t"), cx).Left, shortDate + u' ' + shortTime);
    EXPECT_EQ(ExpandPageText(QStringLiteral("&D"), cx).Left, cx.Locale.toString(cx.Now.date(), QLocale::LongFormat));
    EXPECT_TRUE(ExpandPageText(QString(), cx).IsEmpty());
}

// The dates of headers and footers are written the viewer's way, in its
// own language, whatever the locale of the system or of the program.
TEST(PageText, DatesInTheViewersLanguageUnderAnySystemLocale) {
    const QLocale before;
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDateTime now(QDate(2010, 5, 31), QTime(9, 30, 5));
    for (const QLocale& system : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(system.name().toStdString());
        QLocale::setDefault(system);
        TPageTextContext cx;
        cx.Now = now;
        EXPECT_EQ(ExpandPageText(QStringLiteral("&d"), cx).Left, QStringLiteral("31.05.2010"));
        EXPECT_EQ(ExpandPageText(QStringLiteral("&D"), cx).Left, ru.toString(now.date(), QLocale::LongFormat));
        EXPECT_TRUE(ExpandPageText(QStringLiteral("&D"), cx).Left.contains(U("мая")));
        EXPECT_EQ(ExpandPageText(QStringLiteral("&t"), cx).Left, QStringLiteral("09:30"));
    }
    QLocale::setDefault(before);
}

// ---------------------------------------------------------------- print copy

TEST(PrintCopy, EveryPageBreakLineEndsTheSheet) {
    const QByteArray html = "<html><HEAD><title>t</title></HEAD><body>a<hr class=\"pagebreak\"> "
                            "<br class=\"pagebreak\">b<br>c<BR CLASS=pagebreak>d<br class='x pagebreak'>"
                            "e<br class=\"pagebreaks\"></body></html>";
    const QByteArray out = PrintableReportHtml(html, QStringLiteral("/r/REPORTS/a b.htm"));
    const QByteArray block = "break-after:page";
    EXPECT_EQ(out.count(block), 3);
    EXPECT_TRUE(out.contains("<br class=\"pagebreak\"><div "));
    EXPECT_TRUE(out.contains("<BR CLASS=pagebreak><div "));
    EXPECT_TRUE(out.contains("<br class='x pagebreak'><div "));
    EXPECT_TRUE(out.contains("c<BR")) << "a plain line break stays as it is";
    EXPECT_TRUE(out.startsWith("<html><HEAD><base href=\"file:///r/REPORTS/\"><title>"));
    // Without a head the base goes first; bytes of the code page are kept.
    const QByteArray cyr = "\xCE\xF2\xF7\xE5\xF2<br class=pagebreak>";
    const QByteArray bare = PrintableReportHtml(cyr, QStringLiteral("/r/x.htm"));
    EXPECT_TRUE(bare.startsWith("<base href=\"file:///r/\">\xCE\xF2\xF7\xE5\xF2"));
    EXPECT_EQ(bare.count(block), 1);
}

// A report wider than the paper is zoomed out to its printable width, with
// a pixel to spare; one that fits, or a width that is no width, prints as it is.
TEST(PrintCopy, ZoomOntoThePapersWidth) {
    EXPECT_DOUBLE_EQ(PrintableWidthPx(72.0), 96.0);
    const double a4 = PrintableWidthPx(595.28 - 2 * 28.8);
    struct Case {
        double content, printable, zoom;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {441, a4, 1.0},           {a4, a4, 1.0},   {1491, a4, 0.4801},    {1227, a4, 0.5834},
        {1e9, a4, kMinPrintZoom}, {nan, a4, 1.0},  {inf, a4, 1.0},        {-5, a4, 1.0},
        {1000, 0, 1.0},           {1000, nan, 1.0}, {2000, 1001, 0.5},
    };
    for (const Case& c : cases) {
        const double zoom = PrintZoom(c.content, c.printable);
        EXPECT_NEAR(zoom, c.zoom, 1e-9) << c.content << " " << c.printable;
        if (zoom < 1.0 && zoom > kMinPrintZoom) {
            EXPECT_LE(c.content * zoom, c.printable - 1.0) << c.content;
            EXPECT_GT(c.content * (zoom + 0.0001), c.printable - 1.0) << c.content;
        }
    }
}

// ---------------------------------------------------------------- cut copy

// The labels ("S1", "S2", ...) of the sheets each document holds, in order.
std::vector<std::string> SheetsOf(const QList<QByteArray>& docs) {
    std::vector<std::string> out;
    for (const QByteArray& doc : docs) {
        std::string labels;
        for (qsizetype at = doc.indexOf("[S"); at >= 0; at = doc.indexOf("[S", at + 1)) {
            if (!labels.empty()) labels += ' ';
            labels += doc.mid(at + 1, doc.indexOf(']', at) - at - 1).toStdString();
        }
        out.push_back(labels);
    }
    return out;
}

// A sheet of a data table as the report pages make it: rows, then the
// columns' group, then more rows, and the page break lines.
QByteArray Sheet(int n) {
    return "<table class=\"rp_data\"; cellspacing= 0; align=\"center\";>\r\n<caption>[S" + QByteArray::number(n) +
           "]</caption>\r\n<TR>\r\n<TH>a</TH>\r\n</TR>\r\n<COLGROUP>\r\n<COL align=\"center\">\r\n<COL>\r\n"
           "<TR>\r\n<TD>1</TD><TD class=\"bitlist_values\">[0] : x<br></TD>\r\n</TR><TR><TD>2<TD>3</TABLE>"
           "<hr class=\"pagebreak\"> <br class=\"pagebreak\">\r\n";
}

QByteArray Sheets(int from, int to) {
    QByteArray out;
    for (int i = from; i <= to; ++i) out += Sheet(i);
    return out;
}

constexpr char kCodePage[] = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";

QByteArray CopyOf(const QByteArray& beforeBody, const QByteArray& body, const QByteArray& style = "p{}") {
    return PrintableReportHtml("<html><head>" + QByteArray(kCodePage) + "<title>t</title><style>" + style +
                                   "</style></head>" + beforeBody +
                                   "<body>" + body + "</body></html>",
                               QStringLiteral("/r/REPORTS/a.htm"));
}

// A copy is cut only where a sheet break stands in the body itself, into
// documents of about equal size; everything else stays in one piece.
TEST(PrintCopyCut, CutsOnlyBetweenWholeSheetsOfTheBody) {
    using Labels = std::vector<std::string>;
    const struct Case {
        const char* name;
        QByteArray beforeBody, body;
        int maxParts;
        Labels sheets;
    } cases[] = {
        {"two of four", "", Sheets(1, 4), 2, {"S1 S2", "S3 S4"}},
        {"three of nine", "", Sheets(1, 9), 3, {"S1 S2 S3", "S4 S5 S6", "S7 S8 S9"}},
        {"more parts than sheets", "", Sheets(1, 3), 8, {"S1", "S2", "S3"}},
        {"one part", "", Sheets(1, 4), 1, {"S1 S2 S3 S4"}},
        {"break inside a block", "", "<div>" + Sheets(1, 2) + "</div>" + Sheets(3, 4), 4, {"S1 S2 S3", "S4"}},
        {"break inside a cell", "", "<table><tr><td>" + Sheets(1, 3) + "</table>" + Sheet(4), 4,
         {"S1 S2 S3 S4"}},
        {"block never closed", "", Sheet(1) + "<center>" + Sheets(2, 4), 4, {"S1", "S2 S3 S4"}},
        {"end tag closes what it holds", "", "<div><span><sub>" + Sheet(1) + "</div>" + Sheets(2, 3), 4,
         {"S1 S2", "S3"}},
        {"stray end tag", "", "</div></table>" + Sheets(1, 2), 4, {"S1", "S2"}},
        {"paragraph closed by the break", "", "<p>" + Sheets(1, 2), 4, {"S1", "S2"}},
        {"break in a comment", "", Sheet(1) + "<!-- " + Sheet(2) + " -->" + Sheet(3), 4, {"S1", "S2 S3"}},
        {"comment never closed", "", Sheet(1) + "<!-- " + Sheets(2, 3), 4, {"S1 S2 S3"}},
        {"comments of every ending", "",
         Sheet(1) + "<!-- a -- b --!>" + Sheet(2) + "<!---->" + "<!-->" + "<!--->" + "<!-- -- --->" + Sheet(3), 4,
         {"S1", "S2", "S3"}},
        {"break in script text", "", Sheet(1) + "<script>/*" + Sheet(2) + "*/</SCRIPT>" + Sheet(3), 4,
         {"S1", "S2 S3"}},
        {"break in a text area", "", Sheet(1) + "<textarea>" + Sheet(2) + "</textarea >" + Sheet(3), 4,
         {"S1", "S2 S3"}},
        {"text to the end", "", Sheet(1) + "<plaintext>" + Sheets(2, 3), 4, {"S1", "S2 S3"}},
        {"'>' in a quoted value", "", "<span title='<div>' alt=\"a>b\">x</span>" + Sheets(1, 2), 4, {"S1", "S2"}},
        {"quotes inside an unquoted value", "", "<span title=a\"b>x</span>" + Sheets(1, 2), 4, {"S1", "S2"}},
        {"tag never closed", "", Sheet(1) + "<span title='" + Sheets(2, 3), 4, {"S1 S2 S3"}},
        {"text before the body", "text", Sheets(1, 2), 4, {"S1 S2"}},
        {"markup before the body", "<table>", Sheets(1, 2), 4, {"S1 S2"}},
        {"comment before the body", "<!-- x -->", Sheets(1, 2), 4, {"S1", "S2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray copy = CopyOf(c.beforeBody, c.body);
        const QList<QByteArray> docs = SplitPrintableReport(copy, c.maxParts, 1);
        EXPECT_EQ(SheetsOf(docs), c.sheets);
        if (docs.size() == 1) {
            EXPECT_EQ(docs.first(), copy);
            continue;
        }
        // Each document: the copy's head, then whole sheets; put together
        // they hold the copy's body exactly, in order.
        const qsizetype bodyTag = copy.indexOf("<body>");
        QByteArray joined;
        for (qsizetype k = 0; k < docs.size(); ++k) {
            const QByteArray& doc = docs[k];
            const qsizetype at = doc.indexOf("<body>");
            ASSERT_GE(at, 0);
            EXPECT_TRUE(doc.startsWith(copy.left(bodyTag))) << k;
            // The root's and the body's edges only where they are in the
            // whole; a later document keeps its first sheet's top margin.
            EXPECT_EQ(doc.left(at).contains("margin-top:0"), k > 0) << k;
            EXPECT_EQ(doc.left(at).contains("margin-bottom:0"), k + 1 < docs.size()) << k;
            QByteArray part = doc.mid(at + 6);
            if (k > 0) {
                EXPECT_TRUE(part.startsWith("<div style=\"height:1px;margin:0 0 -1px 0;")) << k;
                part = part.mid(part.indexOf("</div>") + 6);
            }
            if (k + 1 < docs.size()) {
                EXPECT_TRUE(part.endsWith("break-after:page;page-break-after:always\"></div>")) << k;
            }
            joined += part;
        }
        EXPECT_EQ(joined, copy.mid(bodyTag + 6));
    }
    // Styles that tie a sheet to those before it (counters, selectors of
    // siblings and places, a style of the body or one not seen) keep the
    // copy in one piece; the kits' own style sheet lets it be cut.
    const struct {
        const char* name;
        QByteArray style, body;
        size_t documents;
    } styles[] = {
        {"the kits' style", "body { font-family: Arial; } table.rp_data td { border-bottom: 1px dashed black; }"
                            " table.main_report th, table.main_report td {\r\n\tborder: none;\r\n}"
                            " table.param_list td.bitlist_values { font-size: 11pt; } /* sheets */"
                            " @media print { hr.pagebreak { display: none; } br.pagebreak { page-break-after: always; } }",
         Sheets(1, 3), 3},
        {"the body's edges", "body { margin: 20px; padding-top: 10px; border-bottom: 1px solid black; }",
         Sheets(1, 3), 3},
        {"counter", "caption::before { content: counter(sheet); } table { counter-increment: sheet; }", Sheets(1, 3), 1},
        {"next sibling", "table + table { margin-top: 3em; }", Sheets(1, 3), 1},
        {"later sibling", "hr ~ table { color: red; }", Sheets(1, 3), 1},
        {"place among siblings", "table:nth-of-type(2n) { color: red; }", Sheets(1, 3), 1},
        {"first child", "table:FIRST-CHILD { color: red; }", Sheets(1, 3), 1},
        {"imported", "@import url(more.css);", Sheets(1, 3), 1},
        {"style in the body", "", Sheet(1) + "<style>table { color: red; }</style>" + Sheets(2, 3), 1},
        {"linked in the body", "", Sheet(1) + "<link rel=\"stylesheet\" href=\"x.css\">" + Sheets(2, 3), 1},
        {"counter in an attribute", "", Sheet(1) + "<div style=\"COUNTER-reset: a\">x</div>" + Sheets(2, 3), 1},
    };
    for (const auto& c : styles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitPrintableReport(CopyOf("", c.body, c.style), 8, 1).size(), c.documents);
    }
    const QByteArray linked = PrintableReportHtml(
        "<html><head><link rel=\"stylesheet\" href=\"std_styles.css\"></head><body>" + Sheets(1, 3) + "</body></html>",
        QStringLiteral("/r/a.htm"));
    EXPECT_EQ(SplitPrintableReport(linked, 8, 1).size(), 1) << "a linked sheet is not seen";

    // A copy without a body tag, or one with no break, is one document.
    for (const QByteArray& whole : {PrintableReportHtml(Sheets(1, 3), QStringLiteral("/r/a.htm")),
                                    CopyOf("", "<table><tr><td>x</table>")}) {
        const QList<QByteArray> docs = SplitPrintableReport(whole, 4, 1);
        ASSERT_EQ(docs.size(), 1);
        EXPECT_EQ(docs.first(), whole);
    }
}

// Markup the browser reads otherwise than as it is nested (a body or a
// script in the head, a script's escaped text, end tags it ignores or whose
// elements it opens again, attributes it moves onto the whole document) is
// not cut from there on; styles that run over the sheets keep the copy in
// one piece, and so does a head too large to copy into every document.
TEST(PrintCopyCut, WhereTheBrowserReadsOtherwiseNothingIsCut) {
    using Labels = std::vector<std::string>;
    auto page = [](const QByteArray& head, const QByteArray& body) {
        return PrintableReportHtml("<html><head>" + QByteArray(kCodePage) + "<title>t</title>" + head + "</head><body>" +
                                       body + "</body></html>",
                                   QStringLiteral("/r/a.htm"));
    };
    const struct Case {
        const char* name;
        QByteArray head, body;
        Labels sheets;
    } cases[] = {
        {"a body in a template of the head", "<template><body></template>", Sheets(1, 3), {"S1 S2 S3"}},
        {"a body in a script of the head", "<script><!--<script></script><body>--></script>", Sheets(1, 3),
         {"S1 S2 S3"}},
        {"sheets in a script's escaped text", "",
         Sheet(1) + "<script><!--<script></script>" + Sheet(2) + "--></script>" + Sheet(3), {"S1", "S2 S3"}},
        {"an end tag the browser ignores", "", Sheet(1) + "<span style=color:red><div></span>" + Sheets(2, 3),
         {"S1", "S2 S3"}},
        {"a font opened again after its block", "", Sheet(1) + "<div><font color=red></div>" + Sheets(2, 3),
         {"S1", "S2 S3"}},
        {"a bold word closed out of order", "", Sheet(1) + "<b><i>x</b></i>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"a bold cell closed with its cell", "", Sheet(1) + "<table><tr><td><b>x</td></tr></table>" + Sheets(2, 3),
         {"S1", "S2", "S3"}},
        {"a span closed with its block", "", Sheet(1) + "<div><span>x</div>" + Sheets(2, 3), {"S1", "S2", "S3"}},
        {"a second body tag", "", Sheets(1, 2) + "<body bgcolor=yellow>" + Sheet(3), {"S1 S2 S3"}},
        {"an html tag in the body", "", Sheets(1, 2) + "<html style=\"color:blue\">" + Sheet(3), {"S1 S2 S3"}},
        {"generated content", "<style>body::before { content: 'x'; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"generated content, old form", "<style>h1:after { content: 'x'; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"a fixed block", "<style>div.mark { position: FIXED; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"a fixed block by its attribute", "", Sheet(1) + "<div style=\"position:fixed\">x</div>" + Sheets(2, 3),
         {"S1 S2 S3"}},
        {"a head too large to copy", "<style>/*" + QByteArray(300 << 10, 'x') + "*/</style>", Sheets(1, 3),
         {"S1 S2 S3"}},
        // Elements the cut does not follow: nothing is cut from there on.
        {"a template", "", Sheet(1) + "<div><template></div>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"a select", "", Sheet(1) + "<div><select></div>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"a title in a picture", "", Sheet(1) + "<svg><title><div></title></svg>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"a marquee", "", Sheet(1) + "<div><marquee></div>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"a button in a paragraph", "", Sheet(1) + "<p><button></p>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"an object", "", Sheet(1) + "<div><object></div>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"formula markup", "", Sheet(1) + "<div><math><mi></div></math>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"a list item in a list", "", Sheet(1) + "<li><ul></li>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"an item outside a list", "", Sheet(1) + "<li>x</li>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"a table left open in a block", "", Sheet(1) + "<div><table></div>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"a table left open in a cell", "", Sheet(1) + "<table><tr><td><table></td></tr></table>" + Sheets(2, 3),
         {"S1", "S2 S3"}},
        // Style that runs over the sheets, or is not plain: nothing is cut.
        {"a break before", "<style>table { break-before: page; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"a float", "<style>div.f { float: left; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"a placed block", "", Sheet(1) + "<div style=\"position:absolute;top:0\">x</div>" + Sheets(2, 3),
         {"S1 S2 S3"}},
        {"the body's height", "<style>body { min-height: 6000px; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"the body's picture", "<style>body { background: linear-gradient(red, blue); }</style>", Sheets(1, 3),
         {"S1 S2 S3"}},
        {"the body's own style", "", "", {"S1 S2 S3"}},
        {"an escaped selector", "<style>tr:\\6e th-of-type(odd) { color: red; }</style>", Sheets(1, 3),
         {"S1 S2 S3"}},
        {"an escaped attribute", "", Sheet(1) + "<div style=\"position:\\66 ixed\">x</div>" + Sheets(2, 3),
         {"S1 S2 S3"}},
        {"a media query of height", "<style>@media (max-height: 500px) { p { color: red; } }</style>",
         Sheets(1, 3), {"S1 S2 S3"}},
        {"a caption outside a table", "", Sheet(1) + "<caption><div style=\"margin-left:40px\">x</caption>" + Sheets(2, 3),
         {"S1", "S2 S3"}},
        {"a cell outside a table", "", Sheet(1) + "<td><b>x</td>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"formatting in a table outside its cells", "",
         Sheet(1) + "<table><b style=\"font-size:20pt\"></table>" + Sheets(2, 3), {"S1", "S2 S3"}},
        {"style of the head", "<style>head, title { display: block; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"style by class alone", "<style>.b { height: 9000px; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"style by id alone", "<style>#r { border: 20px solid black; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"a margin pulling up", "<style>table { margin-top: -40px; }</style>", Sheets(1, 3), {"S1 S2 S3"}},
        {"a style after a slash", "", Sheet(1) + "<div/style=\"position:fixed\">x</div>" + Sheets(2, 3),
         {"S1 S2 S3"}},
        {"a style after a quote", "", Sheet(1) + "<div class=\"w\"style=\"position:fixed\">x</div>" + Sheets(2, 3),
         {"S1 S2 S3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray copy = std::string_view(c.name) == "the body's own style"
                                    ? PrintableReportHtml("<html><head>" + QByteArray(kCodePage) +
                                                              "</head><body style=\"padding-top:4cm!important\">" +
                                                              Sheets(1, 3) + "</body></html>",
                                                          QStringLiteral("/r/a.htm"))
                                    : page(c.head, c.body);
        EXPECT_EQ(SheetsOf(SplitPrintableReport(copy, 8, 1)), c.sheets);
    }
    // A report that names no code page is read by a guess, document by
    // document: it is not cut.
    const QByteArray guessed = PrintableReportHtml(
        "<html><head><title>t</title></head><body>" + Sheets(1, 3) + "</body></html>", QStringLiteral("/r/a.htm"));
    EXPECT_EQ(SplitPrintableReport(guessed, 8, 1).size(), 1);
    EXPECT_EQ(SplitPrintableReport("\xEF\xBB\xBF" + guessed, 8, 1).size(), 3) << "a byte order mark names it";
}

// A small report is one document; a larger one as many as its body holds
// the least size, of about equal size.
TEST(PrintCopyCut, PiecesOfAboutEqualSize) {
    const QByteArray copy = CopyOf("", Sheets(1, 20));
    const qint64 body = copy.size() - copy.indexOf("<body>") - 6;
    EXPECT_EQ(SplitPrintableReport(copy, 4, body).size(), 1);
    EXPECT_EQ(SplitPrintableReport(copy, 4, body / 2 + 1).size(), 1);
    const QList<QByteArray> three = SplitPrintableReport(copy, 4, body / 3);
    EXPECT_EQ(SheetsOf(three), (std::vector<std::string>{"S1 S2 S3 S4 S5 S6 S7", "S8 S9 S10 S11 S12 S13",
                                                        "S14 S15 S16 S17 S18 S19 S20"}));
    EXPECT_EQ(SplitPrintableReport(copy, 4, 0).size(), 4);
    EXPECT_EQ(SplitPrintableReport(copy, 40, 1).size(), 20);
}

TEST(PrintCopy, LinkedStyleSheets) {
    const QByteArray html = "<link rel=\"stylesheet\" type=\"text/css\" href=\"std_styles.css\">"
                            "<LINK REL=stylesheet HREF='sub/b.css'><link rel=icon href=\"i.png\">"
                            "<link href=\"../up.css\" rel=\"StyleSheet\">";
    EXPECT_EQ(LinkedStyleSheets(html),
              (QStringList{QStringLiteral("std_styles.css"), QStringLiteral("sub/b.css"), QStringLiteral("../up.css")}));
}

TEST(ReportFiles, OnlyTheReportItsPicturesAndItsStyleSheetsMayBeLoaded) {
    QTemporaryDir tmp;
    const QString reports = tmp.path() + "/REPORTS";
    const QString report = reports + U("/Отчет 1.htm");
    Write(report, "<html><head><link rel=\"stylesheet\" href=\"std_styles.css\">"
                  "<link rel=\"stylesheet\" href=\"../outside.css\"><link rel=\"stylesheet\" href=\"file:///etc/x.css\">"
                  "</head><body><iframe src=\"file:///etc/passwd\"></iframe></body></html>");
    Write(reports + U("/Отчет 1.files/chart.png"), "png");
    Write(reports + "/std_styles.css", "body{}");
    Write(reports + "/other.htm", "x");
    Write(tmp.path() + "/outside.css", "x");
    const TReportFileRules rules = TReportFileRules::ForReport(report);
    const struct {
        QString path;
        bool allowed;
    } cases[] = {
        {report, true},
        {reports + U("/Отчет 1.files/chart.png"), true},
        {reports + U("/Отчет 1.files/../Отчет 1.files/chart.png"), true},
        {reports + U("/Отчет 1.files/../other.htm"), false},
        {reports + "/std_styles.css", true},
        {reports + "/other.htm", false},
        {reports + U("/Отчет 2.files/chart.png"), false},
        {reports + U("/Отчет 1.filesX/chart.png"), false},
        {tmp.path() + "/outside.css", false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("/etc/x.css"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(rules.Allows(QUrl::fromLocalFile(c.path)), c.allowed) << qPrintable(c.path);
    EXPECT_FALSE(rules.Allows(QUrl(QStringLiteral("file://host/etc/passwd"))));
    EXPECT_FALSE(rules.Allows(QUrl(QStringLiteral("http://127.0.0.1/x"))));
    EXPECT_FALSE(TReportFileRules().Allows(QUrl::fromLocalFile(report)));
    TReportFileRules extra = rules;
    extra.AllowFile(tmp.path() + "/print.htm");
    EXPECT_TRUE(extra.Allows(QUrl::fromLocalFile(tmp.path() + "/print.htm")));
}

// ---------------------------------------------------------------- PDF pages

// A small PDF file with one content stream per page.
QByteArray MakePdf(const QList<QByteArray>& contents, bool withResources) {
    QByteArray out = "%PDF-1.4\n";
    QList<qint64> at;
    auto obj = [&](const QByteArray& body) {
        at << out.size();
        out += QByteArray::number(at.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int n = int(contents.size());
    obj("<</Type /Catalog /Pages 2 0 R>>");
    QByteArray kids;
    for (int i = 0; i < n; ++i) kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    obj("<</Type /Pages /Count " + QByteArray::number(n) + " /Kids [" + kids + "] /MediaBox [0 0 200 100]>>");
    obj("<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>");
    for (int i = 0; i < n; ++i) {
        obj("<</Type /Page /Parent 2 0 R" +
            QByteArray(withResources ? " /Resources <</Font <</F1 3 0 R>>>>" : "") + " /Contents " +
            QByteArray::number(5 + 2 * i) + " 0 R>>");
        obj("<</Length " + QByteArray::number(contents[i].size()) + ">>\nstream\n" + contents[i] + "\nendstream");
    }
    const qint64 xref = out.size();
    out += "xref\n0 " + QByteArray::number(at.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 a : at) out += QByteArray::number(a).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<</Size " + QByteArray::number(at.size() + 1) + " /Root 1 0 R>>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// What one page of a PDF draws: its own content, and the content of every
// form it names in its resources (by name), all decoded.
struct TPageDraw {
    std::string Content;
    std::map<std::string, std::string> Forms;
    QPDFObjGen FormFont;   // the font /F1 of its first form
    QPDFObjGen PageFont;   // the page's own font /F1
};

std::string Text(const std::shared_ptr<Buffer>& b) {
    return b ? std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()) : std::string();
}

QPDFObjGen FontF1(QPDFObjectHandle resources) {
    if (!resources.isDictionary()) return {};
    QPDFObjectHandle fonts = resources.getKey("/Font");
    return fonts.isDictionary() ? fonts.getKey("/F1").getObjGen() : QPDFObjGen();
}

std::vector<TPageDraw> Draws(const QByteArray& pdf) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("test", pdf.constData(), size_t(pdf.size()));
    std::vector<TPageDraw> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        TPageDraw d;
        Pl_String content("content", nullptr, d.Content);
        page.pipeContents(&content);
        d.PageFont = FontF1(page.getAttribute("/Resources", false));
        for (auto& [name, form] : page.getFormXObjects()) {
            d.Forms[name] = Text(form.getStreamData());
            if (d.Forms.size() == 1) d.FormFont = FontF1(form.getDict().getKey("/Resources"));
        }
        out.push_back(d);
    }
    return out;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The same file written again with object streams and a cross-reference
// stream, as newer writers do.
QByteArray WithObjectStreams(const QByteArray& pdf) {
    QPDF q;
    q.processMemoryFile("plain", pdf.constData(), size_t(pdf.size()));
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setObjectStreamMode(qpdf_o_generate);
    w.write();
    const std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}

TEST(PdfOverlay, OverlayPagesBecomeFormsOfTheBasePages) {
    const QByteArray base = MakePdf({"BT /F1 12 Tf 10 50 Td (Crane) Tj ET", "BT /F1 12 Tf 10 50 Td (Two) Tj ET",
                                     "BT /F1 12 Tf 10 50 Td (Three) Tj ET"},
                                    true);
    const QByteArray over = MakePdf({"BT /F1 8 Tf 180 5 Td (1) Tj ET", "BT /F1 8 Tf 180 5 Td (2) Tj ET"}, true);
    ASSERT_EQ(PdfPageCount(base), 3);
    QByteArray out;
    QString error;
    ASSERT_TRUE(OverlayPdfPages(base, over, out, &error)) << qPrintable(error);
    EXPECT_EQ(PdfPageCount(out), 3);
    std::vector<TPageDraw> pages = Draws(out);
    ASSERT_EQ(pages.size(), 3u);
    const char* own[] = {"(Crane) Tj", "(Two) Tj", "(Three) Tj"};
    const char* stamp[] = {"(1) Tj", "(2) Tj"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Has(pages[i].Content, own[i])) << i;
        if (i == 2) {
            EXPECT_TRUE(pages[i].Forms.empty()) << "the overlay has two pages only";
            continue;
        }
        ASSERT_EQ(pages[i].Forms.size(), 1u) << i;
        const auto& [name, form] = *pages[i].Forms.begin();
        EXPECT_TRUE(Has(form, stamp[i])) << form;
        // The page's own drawing kept apart, the form drawn after it.
        EXPECT_EQ(pages[i].Content.rfind(name + " Do"), pages[i].Content.find(name + " Do"));
        EXPECT_GT(pages[i].Content.find(name + " Do"), pages[i].Content.find(own[i]));
        EXPECT_EQ(pages[i].Content.find("q"), 0u) << pages[i].Content;
        // The overlay's font is a copy of its own; the base page keeps its font.
        EXPECT_TRUE(pages[i].FormFont.isIndirect());
        EXPECT_TRUE(pages[i].PageFont.isIndirect());
        EXPECT_NE(pages[i].FormFont, pages[i].PageFont);
    }
    EXPECT_EQ(pages[0].FormFont, pages[1].FormFont) << "copied once for every page";
    // The result can be read again and stamped once more.
    QByteArray twice;
    ASSERT_TRUE(OverlayPdfPages(out, over, twice, &error)) << qPrintable(error);
    EXPECT_EQ(PdfPageCount(twice), 3);
    pages = Draws(twice);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].Forms.size(), 2u);
    EXPECT_EQ(pages[1].Forms.size(), 2u);
}

TEST(PdfOverlay, PagesWithoutResourcesAndUnreadableFiles) {
    const QByteArray base = MakePdf({"0 0 m 10 10 l S"}, false);
    const QByteArray over = MakePdf({"BT /F1 8 Tf 1 1 Td (1) Tj ET"}, true);
    QByteArray out = "untouched";
    QString error;
    ASSERT_TRUE(OverlayPdfPages(base, over, out, &error)) << qPrintable(error);
    const std::vector<TPageDraw> pages = Draws(out);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].Forms.size(), 1u);
    EXPECT_TRUE(Has(pages[0].Forms.begin()->second, "(1) Tj"));
    EXPECT_TRUE(Has(pages[0].Content, "0 0 m 10 10 l S"));

    const QByteArray broken[] = {
        QByteArray(),
        "%PDF-1.5\n1 0 obj <</Type /XRef>> endobj\nstartxref\n9\n%%EOF",
        base.left(base.size() / 2),
        base.left(base.indexOf("xref")) + "xref\n0 9999999999\ntrailer<<>>\nstartxref\n" +
            QByteArray::number(base.indexOf("xref")) + "\n%%EOF",
    };
    for (const QByteArray& b : broken) {
        for (const auto& [first, second] : {std::pair(b, over), std::pair(base, b)}) {
            out = "untouched";
            error.clear();
            EXPECT_FALSE(OverlayPdfPages(first, second, out, &error));
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(out, QByteArray("untouched"));
        }
        error.clear();
        EXPECT_FALSE(SelectPdfPages(b, {1}, out, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(out, QByteArray("untouched"));
        EXPECT_EQ(PdfPageCount(b), -1);
    }
    EXPECT_EQ(PdfPageCount("not a pdf"), -1);
}

TEST(PdfOverlay, FilesWithObjectAndCrossReferenceStreams) {
    const QByteArray base = WithObjectStreams(MakePdf(
        {"BT /F1 12 Tf 10 50 Td (Crane) Tj ET", "BT /F1 12 Tf 10 50 Td (Two) Tj ET"}, true));
    const QByteArray over =
        WithObjectStreams(MakePdf({"BT /F1 8 Tf 180 5 Td (1) Tj ET", "BT /F1 8 Tf 180 5 Td (2) Tj ET"}, true));
    ASSERT_TRUE(base.contains("/ObjStm"));
    ASSERT_TRUE(base.contains("/XRef"));
    ASSERT_FALSE(base.contains("\nxref\n")) << "no classic cross-reference table";
    ASSERT_TRUE(over.contains("/ObjStm"));
    QString error;
    EXPECT_EQ(PdfPageCount(base, &error), 2) << qPrintable(error);
    QByteArray out;
    ASSERT_TRUE(OverlayPdfPages(base, over, out, &error)) << qPrintable(error);
    const std::vector<TPageDraw> pages = Draws(out);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(Has(pages[0].Content, "(Crane) Tj"));
    EXPECT_TRUE(Has(pages[1].Content, "(Two) Tj"));
    ASSERT_EQ(pages[0].Forms.size(), 1u);
    ASSERT_EQ(pages[1].Forms.size(), 1u);
    EXPECT_TRUE(Has(pages[0].Forms.begin()->second, "(1) Tj"));
    EXPECT_TRUE(Has(pages[1].Forms.begin()->second, "(2) Tj"));

    QByteArray second;
    ASSERT_TRUE(SelectPdfPages(out, {2}, second, &error)) << qPrintable(error);
    const std::vector<TPageDraw> one = Draws(second);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(Has(one[0].Content, "(Two) Tj"));
    ASSERT_EQ(one[0].Forms.size(), 1u);
    EXPECT_TRUE(Has(one[0].Forms.begin()->second, "(2) Tj"));
}

TEST(PdfPages, ChosenPagesInTheChosenOrder) {
    const QByteArray pdf = MakePdf({"BT /F1 12 Tf 10 50 Td (One) Tj ET", "BT /F1 12 Tf 10 50 Td (Two) Tj ET",
                                    "BT /F1 12 Tf 10 50 Td (Three) Tj ET", "BT /F1 12 Tf 10 50 Td (Four) Tj ET"},
                                   true);
    const struct {
        QList<int> pages;
        std::vector<const char*> texts;
    } cases[] = {
        {{2, 3}, {"(Two)", "(Three)"}},
        {{4}, {"(Four)"}},
        {{4, 3, 2, 1}, {"(Four)", "(Three)", "(Two)", "(One)"}},
        {{1, 2, 3, 4}, {"(One)", "(Two)", "(Three)", "(Four)"}},
    };
    for (const auto& c : cases) {
        QByteArray out;
        QString error;
        ASSERT_TRUE(SelectPdfPages(pdf, c.pages, out, &error)) << qPrintable(error);
        EXPECT_EQ(PdfPageCount(out), int(c.texts.size()));
        const std::vector<TPageDraw> pages = Draws(out);
        ASSERT_EQ(pages.size(), c.texts.size());
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(Has(pages[i].Content, c.texts[i])) << i;
    }
    // Pages the file does not have, or none at all: an error, nothing written.
    for (const QList<int>& wrong : {QList<int>{}, QList<int>{0}, QList<int>{2, 5}, QList<int>{2, 2}}) {
        QByteArray out = "untouched";
        QString error;
        EXPECT_FALSE(SelectPdfPages(pdf, wrong, out, &error)) << wrong.size();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(out, QByteArray("untouched"));
    }
}

TEST(PdfPages, FilesJoinedPageByPageInTheirOrder) {
    const QByteArray one = MakePdf({"BT /F1 12 Tf 10 50 Td (One) Tj ET", "BT /F1 12 Tf 10 50 Td (Two) Tj ET"}, true);
    const QByteArray two = WithObjectStreams(MakePdf({"BT /F1 12 Tf 10 50 Td (Three) Tj ET"}, false));
    const QByteArray three =
        MakePdf({"BT /F1 12 Tf 10 50 Td (Four) Tj ET", "BT /F1 12 Tf 10 50 Td (Five) Tj ET"}, false);
    const struct {
        QList<QByteArray> files;
        std::vector<const char*> texts;
    } cases[] = {
        {{one}, {"(One)", "(Two)"}},
        {{one, two, three}, {"(One)", "(Two)", "(Three)", "(Four)", "(Five)"}},
        {{three, one}, {"(Four)", "(Five)", "(One)", "(Two)"}},
    };
    for (const auto& c : cases) {
        QByteArray out;
        QString error;
        ASSERT_TRUE(JoinPdfFiles(c.files, out, &error)) << qPrintable(error);
        const std::vector<TPageDraw> pages = Draws(out);
        ASSERT_EQ(pages.size(), c.texts.size());
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(Has(pages[i].Content, c.texts[i])) << i;
    }
    // No file, or one that cannot be read: an error, nothing written.
    for (const QList<QByteArray>& wrong : {QList<QByteArray>{}, QList<QByteArray>{one, "%PDF-1.4 broken"}}) {
        QByteArray out = "untouched";
        QString error;
        EXPECT_FALSE(JoinPdfFiles(wrong, out, &error)) << wrong.size();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(out, QByteArray("untouched"));
    }
}

} // namespace
