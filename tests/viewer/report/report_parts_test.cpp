// A report printed in parts prints page for page as in one go: the same
// number of pages, the same text on each, the same page images. Reports
// made by the report engine (tables written in sheets, their places
// recorded) whose markup or style the browser reads otherwise than part by
// part go in one go; those of the kits' kind go in parts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEngineProfile>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "browser_wait.h"
#include "date_time_picker.h"
#include "grid_filter_frame.h"
#include "main_window.h"
#include "message_boxes.h"
#include "modal_runner.h"
#include "page_setup.h"
#include "report_printing.h"
#include "report_sheets.h"
#include "report_support.h"
#include "report_wizard.h"
#include "settings_file.h"
#include "viewer_test_support.h"

using namespace qvx;
using namespace qvx::test;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A report of the kind the report pages make: a head page (code page,
// title, style), a title page, a data table written in sheets of so many
// rows, what follows it, and the tail.
struct TReportSpec {
    const char* Name = "";
    const char* Style = kKitReportStyle;  // the head's style sheet
    const char* Head = "";          // more of the head
    const char* BeforeBody = "";    // between the head and the body tag
    const char* Body = "<body>";    // the body tag
    const char* Before = "";        // after the title page, before the table
    const char* Caption = "Таблица оперативных данных";
    const char* After = "";         // after the table
    int Rows = 240;
    int RowCount = 20;              // rows of a sheet
    int Columns = 4;                // parameter columns
    bool Landscape = false;
    bool HeaderFooter = true;       // the page setup's header and footer
    int HeadPadding = 0;            // bytes of a comment in the head's style
    int EmptyFrom = 0, EmptyTo = 0; // rows with an empty cell now and then
};

class ReportPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureBrowserApp();
        profile = std::make_unique<QWebEngineProfile>();
    }
    void TearDown() override { profile.reset(); }

    // The report written by the report engine, its sheets recorded.
    QString Write(const TReportSpec& spec) {
        TEngineReport r;
        r.Style = U(spec.Style);
        r.Head = U(spec.Head);
        r.BeforeBody = U(spec.BeforeBody);
        r.Body = U(spec.Body);
        r.Before = U(spec.Before);
        r.Caption = U(spec.Caption);
        r.After = U(spec.After);
        r.Rows = spec.Rows;
        r.RowCount = spec.RowCount;
        r.Columns = spec.Columns;
        r.HeadPadding = spec.HeadPadding;
        r.EmptyFrom = spec.EmptyFrom;
        r.EmptyTo = spec.EmptyTo;
        const QString path = prog.File(QStringLiteral("REPORTS/%1.htm").arg(U(spec.Name)));
        EXPECT_TRUE(WriteEngineReport(prog, path, r));
        return path;
    }

    TReportPrintInput Input(const QString& path, const TReportSpec& spec) const {
        TReportPrintInput in;
        in.ReportPath = path;
        in.Title = QStringLiteral("Parts");
        in.Setup = DefaultPageSetup();
        if (!spec.HeaderFooter) in.Setup.Header = in.Setup.Footer = QString();
        in.Paper = QPageLayout(QPageSize(QPageSize::A4), spec.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                               QMarginsF());
        return in;
    }
    TReportPdf InOneGo(TReportPrintInput in) {
        in.PartBytes = 0;
        return MakeReportPdf(profile.get(), in);
    }
    // Parts of a few sheets each, three browser pages at once.
    TReportPdf InParts(TReportPrintInput in, TBrowserWait* wait = nullptr, qint64 partBytes = 2 << 10) {
        in.PartBytes = partBytes;
        in.AtOnce = 3;
        return MakeReportPdf(profile.get(), in, wait);
    }

    TProgramDir prog;
    std::unique_ptr<QWebEngineProfile> profile;
};

// A PDF in memory, opened for reading.
struct TPdf {
    explicit TPdf(const QByteArray& pdf) : Data(pdf), Buffer(&Data) {
        Buffer.open(QIODevice::ReadOnly);
        Doc.load(&Buffer);
    }
    QByteArray Data;
    QBuffer Buffer;
    QPdfDocument Doc;
};

// Text read back with every white space removed: how a reader splits the
// glyphs into words depends on the fonts installed.
QString Glued(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (!c.isSpace()) out += c;
    return out;
}

// Page for page the same: as many pages, the same text on each, the same
// page images at a low resolution (but for the browser's rounding of a
// layout that starts anew, far below a point: a few pixels of a line).
void ExpectSamePages(const QByteArray& parts, const QByteArray& whole) {
    TPdf a(parts), b(whole);
    ASSERT_EQ(a.Doc.pageCount(), b.Doc.pageCount());
    for (int i = 0; i < a.Doc.pageCount(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(Glued(a.Doc.getAllText(i).text()), Glued(b.Doc.getAllText(i).text()));
        ASSERT_EQ(a.Doc.pagePointSize(i), b.Doc.pagePointSize(i));
        const QSize px = (a.Doc.pagePointSize(i) * 30.0 / 72.0).toSize();
        // On paper: what is drawn nowhere is white.
        auto onPaper = [&px](const QImage& drawn) {
            QImage paper(px, QImage::Format_RGB32);
            paper.fill(Qt::white);
            QPainter(&paper).drawImage(0, 0, drawn);
            return paper.convertToFormat(QImage::Format_Grayscale8);
        };
        const QImage x = onPaper(a.Doc.render(i, px)), y = onPaper(b.Doc.render(i, px));
        ASSERT_EQ(x.size(), y.size());
        qint64 differing = 0;
        for (int row = 0; row < x.height(); ++row) {
            const uchar* p = x.constScanLine(row);
            const uchar* q = y.constScanLine(row);
            for (int col = 0; col < x.width(); ++col) differing += std::abs(int(p[col]) - int(q[col])) > 8;
        }
        EXPECT_LE(differing, qint64(x.width()) * x.height() / 200) << "pixels differing";
    }
}

// ---------------------------------------------------------------- cases

// How a case is to print: in parts (of the kits' kind: everything in it is
// known to print alone), in one go (something in it is not), or whichever
// way the browser's reading allows.
enum class TWay { InParts, InOneGo, EitherWay };

struct TPartsCase {
    TReportSpec Spec;
    TWay Way = TWay::EitherWay;
};

TPartsCase Case(const char* name, TWay way, TReportSpec spec) {
    spec.Name = name;
    return TPartsCase{spec, way};
}

TReportSpec Styled(const char* style) {
    TReportSpec s;
    s.Style = style;
    return s;
}
TReportSpec Before(const char* before, const char* after = "") {
    TReportSpec s;
    s.Before = before;
    s.After = after;
    return s;
}
TReportSpec After(const char* after) {
    TReportSpec s;
    s.After = after;
    return s;
}
TReportSpec Captioned(const char* caption) {
    TReportSpec s;
    s.Caption = caption;
    return s;
}
TReportSpec Headed(const char* head, const char* beforeBody = "", const char* body = "<body>") {
    TReportSpec s;
    s.Head = head;
    s.BeforeBody = beforeBody;
    s.Body = body;
    return s;
}
TReportSpec Sized(int rows, int rowCount, int columns, bool landscape, bool headerFooter) {
    TReportSpec s;
    s.Rows = rows;
    s.RowCount = rowCount;
    s.Columns = columns;
    s.Landscape = landscape;
    s.HeaderFooter = headerFooter;
    return s;
}

const TPartsCase kCases[] = {
    // Of the kits' kind: in parts.
    Case("KitsStyle", TWay::InParts, TReportSpec()),
    Case("Landscape", TWay::InParts, Sized(240, 20, 4, true, true)),
    Case("NoHeaderOrFooter", TWay::InParts, Sized(240, 20, 4, false, false)),
    Case("SheetsThatFillTheirPaper", TWay::InParts, Sized(300, 75, 4, false, true)),
    // Sheets wider than the paper (zoomed onto it), the title page not:
    // every part at the scale of the widest, as the whole is.
    Case("WideSheetsAndANarrowTitle", TWay::InParts, Sized(240, 20, 26, false, true)),
    Case("WideSheetsLandscape", TWay::InParts, Sized(240, 20, 40, true, true)),
    // Wider than the paper even at the least zoom: the browser shrinks each
    // document by its own width as far as it goes, and cuts the rest.
    Case("ASheetTooWideForThePaper", TWay::EitherWay, Captioned("Таблица <div style=\"width:60000px\">Широкий</div>")),
    Case("ATitleTooWideForThePaper", TWay::EitherWay, Before("<div style=\"width:60000px\">Широкий</div>")),
    // Letters that reach above the line the font's ascent makes (which the
    // browser rounds to whole pixels), at the top of every sheet: their
    // tops lie on the page before, which in parts is another document's.
    Case("SheetsBeginningWithTallLetters", TWay::InParts, Captioned("ЙЁÅ Таблица оперативных данных")),
    Case("SheetsBeginningWithSmallTallLetters", TWay::InParts, [] {
        TReportSpec s = Captioned("ЙЁÅ Таблица оперативных данных");
        s.Style = "body { font-family: Arial; font-size: 12pt; } table { border-collapse: collapse; }"
                  " table.rp_data { width: 50%; font-size: 7pt; } table.rp_data caption { font-size: 5pt; }"
                  " br.pagebreak { display: block; }"
                  " @media print { hr.pagebreak { display: none; } br.pagebreak { page-break-after: always; } }";
        return s;
    }()),
    Case("NoCodePageNamed", TWay::InParts, Headed("")),
    Case("CommentsOfEveryEnding", TWay::InParts, Before("<!-- a -- b --!><!----><!--><!---><!-- -- --->")),
    Case("StrayEndTags", TWay::InParts, Before("</div></table>")),

    // Wider than the paper at the least zoom by a word of the title or of
    // every sheet's caption.
    Case("AWordOfTheTitleTooWideForThePaper", TWay::InParts, [] {
        static const QByteArray title = "<p class=\"page_header\">" + QString(1500, u'Ш').toUtf8() + "</p>";
        return Before(title.constData());
    }()),
    Case("AWordOfACaptionTooWideForThePaper", TWay::InParts, [] {
        static const QByteArray caption = U("Таблица ").toUtf8() + QString(1500, u'Ш').toUtf8();
        return Captioned(caption.constData());
    }()),
    // Tables side by side, cleared before the sheets (as the kits' crane
    // settings are).
    Case("FloatingTablesCleared", TWay::InParts,
         Before("<table class=\"param_list\" cellspacing=\"0\" style=\"float: left\"><tr><td>x</td></tr></table>"
                "<table class=\"param_list\" cellspacing=\"0\" style=\"float: left\"><tr><td>y</td></tr></table>"
                "<br clear=\"all\"><br clear=\"all\">")),

    // Style and markup on the list, as far as they go: cells shown as
    // blocks, sheets wider than the paper by their style, a row taller than
    // a page; a table beside the next, not cleared before the sheets.
    Case("CellsShownAsBlocks", TWay::InParts, Headed("<style>table.rp_data td { display: block; }</style>")),
    Case("SheetsWiderThanThePaperByTheirStyle", TWay::InParts,
         Headed("<style>table.rp_data { width: 20000px; }</style>")),
    Case("ARowTallerThanAPage", TWay::InParts, [] {
        static const QByteArray before = "<table><tr><td>" + QByteArray("x<br>").repeated(300) + "</td></tr></table>";
        return Before(before.constData());
    }()),
    Case("AFloatingTableNotCleared", TWay::InOneGo,
         Before("<table class=\"param_list\" cellspacing=\"0\" style=\"float: left\"><tr><td>x</td></tr></table>")),

    // Markup and style no kit's report holds: in one go, however harmless.
    Case("BodyEdges", TWay::InOneGo,
         Styled("body { margin: 20px; padding-top: 10px; border-bottom: 1px solid black; border-top: 3px solid red; }"
                " table.rp_data { width: 50%; font-size: 7pt; } br.pagebreak { display: block; }"
                " @media print { hr.pagebreak { display: none; } br.pagebreak { page-break-after: always; } }")),
    Case("TheBodysOwnStyle", TWay::InOneGo, Headed("", "", "<body style=\"padding-top:4cm!important\">")),
    Case("TheBodyWhiteAsThePaper", TWay::InOneGo, Headed("", "", "<body bgcolor=white>")),
    Case("QuotedGreaterThan", TWay::InOneGo, Before("<span title='<div>' alt=\"a>b\">x</span>")),
    Case("QuotesInAnUnquotedValue", TWay::InOneGo, Before("<span title=a\"b>x</span>")),
    Case("ABoldCellClosedWithItsCell", TWay::InOneGo, Before("<table><tr><td><b>x</td></tr></table>")),
    Case("ASpanClosedWithItsBlock", TWay::InOneGo, Before("<div><span>x</div>")),
    Case("GeneratedContentOfASheet", TWay::InOneGo, Styled("caption:after { content: ' *'; }")),
    Case("StyleOfNothingByClassOrId", TWay::InOneGo, Styled(".b { height: 9000px; } #r { border: 20px solid; }")),

    // What reaches from one sheet to another, none of it on the list of
    // what prints alone: in one go. A log's report pages as a producer of
    // hostile logs would write them: a fixed mark after a paragraph, a
    // style picked by a style attribute of any namespace, a radio group
    // outside a form, a picture of a gradient and a symbol of the title
    // page in every sheet's caption.
    Case("AHostileLogsReport", TWay::InOneGo, [] {
        TReportSpec s = Headed("<style>.f::after { content: \"FIXED MARK\"; position: fixed; top: 0; left: 0; }"
                               " body:not([*|style]) caption { color: red; }</style>");
        s.Before = "<p class=\"f\">Титул</p><svg width=\"0\" height=\"0\"><defs><linearGradient id=\"g\">"
                   "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
                   "<symbol id=\"s\"><rect width=\"60\" height=\"20\" fill=\"url(#g)\"/></symbol></defs></svg>";
        s.Caption = "Таблица <input type='radio' name='q' checked> <svg width='60' height='20'><use href='#s'/></svg>";
        return s;
    }()),
    Case("AFixedMarkAfterAParagraph", TWay::InOneGo, [] {
        TReportSpec s = Headed("<style>.f::after { content: 'FIXED MARK'; position: fixed; top: 0; left: 0; }</style>");
        s.Before = "<p class=\"f\">Титул</p>";
        return s;
    }()),
    Case("AStyleOfAnyNamespacesStyleAttribute", TWay::InOneGo,
         Headed("<style>body:not([*|style]) caption { color: red; }</style>")),
    Case("ARadioGroupOutsideAForm", TWay::InOneGo, Captioned("Таблица <input type='radio' name='q' checked>")),
    Case("AGradientOfTheTitleInEverySheet", TWay::InOneGo, [] {
        TReportSpec s = Before("<svg width=\"0\" height=\"0\"><defs><linearGradient id=\"g\">"
                               "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>"
                               "</linearGradient></defs></svg>");
        s.Caption = "Таблица <svg width='60' height='20'><rect width='60' height='20' fill='url(#g)'/></svg>";
        return s;
    }()),
    Case("ASymbolOfTheTitleInEverySheet", TWay::InOneGo, [] {
        TReportSpec s = Before("<svg width=\"0\" height=\"0\"><defs><symbol id=\"s\">"
                               "<rect width=\"60\" height=\"20\"/></symbol></defs></svg>");
        s.Caption = "Таблица <svg width='60' height='20'><use href='#s'/></svg>";
        return s;
    }()),
    // And more of the kind: generated content, boxes placed or kept in
    // place, numbers counted over the sheets, references by name or id,
    // selectors of attributes or of the address, fonts and values of the
    // report's own, a cell over several rows, another base address.
    Case("GeneratedContentOfAParagraph", TWay::InOneGo,
         Headed("<style>p.page_header::before { content: 'Отметка '; }</style>")),
    Case("ContentOfAnAttribute", TWay::InOneGo,
         Headed("<style>p.page_header::after { content: ' ' attr(class); }</style>")),
    Case("AStickyCaption", TWay::InOneGo,
         Headed("<style>table.rp_data caption { position: sticky; top: 0; }</style>")),
    Case("ATableFixedByItsClass", TWay::InOneGo,
         Headed("<style>table.main_report { position: fixed; bottom: 0; }</style>")),
    Case("AParagraphPlacedByItsStyleAttribute", TWay::InOneGo,
         Before("<p style=\"position:absolute;top:3000px\">Внизу</p>")),
    Case("CaptionsNumberedAsListItems", TWay::InOneGo,
         Headed("<style>table.rp_data caption { display: list-item; list-style: decimal inside; }</style>")),
    Case("AMarkerOfEveryCaption", TWay::InOneGo,
         Headed("<style>table.rp_data caption { display: list-item; }"
                " table.rp_data caption::marker { content: counter(list-item) '. '; }</style>")),
    Case("ALabelOfABoxInEverySheet", TWay::InOneGo, [] {
        TReportSpec s = Before("<label for=\"c\">Отметка</label>");
        s.Caption = "Таблица <input type=\"checkbox\" id=\"c\">";
        return s;
    }()),
    Case("AnAnchorToTheLastSheet", TWay::InOneGo,
         Before("<a href=\"#end\">К концу</a>", "<a name=\"end\">Конец</a>")),
    Case("ATargetedCaption", TWay::InOneGo, Headed("<style>table.rp_data caption:target { color: red; }</style>")),
    Case("AnAttributeSelector", TWay::InOneGo, Headed("<style>table[cellspacing] caption { font-size: 20pt; }</style>")),
    Case("AFontOfTheReportsOwn", TWay::InOneGo,
         Headed("<style>@font-face { font-family: Own; src: local('DejaVu Sans'); }"
                " table.rp_data caption { font-family: Own; }</style>")),
    Case("AVariable", TWay::InOneGo,
         Headed("<style>body { --size: 20pt; } table.rp_data caption { font-size: var(--size); }</style>")),
    Case("AnImportantStyle", TWay::InOneGo,
         Headed("<style>table.rp_data caption { font-size: 20pt !important; }</style>")),
    Case("ABreakAfterEveryTable", TWay::InOneGo, Headed("<style>table.rp_data { break-after: page; }</style>")),
    Case("ACellSpanningRows", TWay::InOneGo,
         Before("<table><tr><td rowspan=\"2\">x</td><td>1</td></tr><tr><td>2</td></tr></table>")),
    Case("ABaseAddress", TWay::InOneGo, Headed("<base href=\"http://example.invalid/\">")),
    // A tree of a paragraph's own (a shadow tree, open or closed), which the
    // document's tree does not show.
    Case("AFixedLineInAParagraphsTree", TWay::InOneGo,
         Before("<p><template shadowroot=\"open\"><b style=\"position:fixed;top:0\">Закреплено</b></template></p>")),
    Case("AFixedLineInAParagraphsClosedTree", TWay::InOneGo,
         Before("<p><template shadowroot=\"closed\"><b style=\"position:fixed;top:0\">Закреплено</b></template></p>")),
    Case("AStyleSheetLinkedInTheHead", TWay::InOneGo, Headed("<link rel=\"stylesheet\" href=\"late.css\">")),

    // The cases.
    Case("ASpanThatTheBrowserReadsAsATableCell", TWay::EitherWay,
         Before("<span title/=\"><table border=1><tr><td><font size=7>\">x</span>")),
    Case("ALateStyleHidesEveryCell", TWay::EitherWay, After("<style>td { display: none; }</style>")),
    Case("ALateStyleInAPicture", TWay::EitherWay, After("<svg><style>td { display: none; }</style></svg>")),
    Case("ALateLinkedStyleSheet", TWay::EitherWay, After("<link rel=\"stylesheet\" href=\"late.css\">")),
    Case("ALatePageSize", TWay::EitherWay, After("<style>@page { size: A5 landscape; }</style>")),
    Case("ACounterOverTheSheets", TWay::EitherWay,
         Styled("table.rp_data { counter-increment: sheet; } caption::before { content: counter(sheet) '. '; }")),
    Case("AFloatFromAnAttributeBeforeASheet", TWay::EitherWay, Before("<img align=left height=900 width=20>")),
    Case("AFloatFromAnAttributeInACaption", TWay::EitherWay,
         Captioned("Таблица <img align=left height=900 width=20>")),
    Case("AHiddenLastSheet", TWay::EitherWay,
         TReportSpec{"", "table.rp_data caption, table.rp_data th { display: none; } br.pagebreak { display: block; }"
                         " @media print { hr.pagebreak { display: none; } br.pagebreak { page-break-after: always; } }",
                     "", "", "<body>", "", "Т", "", 240, 20}),
    Case("ABodysBorderRadius", TWay::EitherWay,
         Styled("body { border: 2px solid black; border-radius: 12px; } br.pagebreak { display: block; }")),
    Case("ABodysBorderImage", TWay::EitherWay,
         Styled("body { border: 10px solid; border-image: linear-gradient(red, blue) 10; }")),

    // Markup read otherwise than it is nested, around the table or in
    // every sheet's caption.
    Case("TheTableInABlock", TWay::EitherWay, Before("<div>", "</div>")),
    Case("TheTableInACell", TWay::EitherWay, Before("<table><tr><td>", "</table>")),
    Case("ABlockNeverClosed", TWay::EitherWay, Before("<center>")),
    Case("AnEndTagClosingWhatItHolds", TWay::EitherWay, Before("<div><span><sub>", "</div>")),
    Case("AParagraphBeforeTheTable", TWay::EitherWay, Before("<p>")),
    Case("TheTableInAComment", TWay::EitherWay, Before("<!--", "-->")),
    Case("ACommentNeverClosed", TWay::EitherWay, Before("<!--")),
    Case("TheTableInScriptText", TWay::EitherWay, Before("<script>/*", "*/</SCRIPT>")),
    Case("TheTableInATextArea", TWay::EitherWay, Before("<textarea>", "</textarea >")),
    Case("TextToTheEnd", TWay::EitherWay, Before("<plaintext>")),
    Case("ATagNeverClosed", TWay::EitherWay, Before("<span title='")),
    Case("TextBeforeTheBody", TWay::EitherWay, Headed("", "text")),
    Case("MarkupBeforeTheBody", TWay::EitherWay, Headed("", "<table>")),
    Case("ABodyInATemplateOfTheHead", TWay::EitherWay, Headed("<template><body></template>")),
    Case("ABodyInAScriptOfTheHead", TWay::EitherWay, Headed("<script><!--<script></script><body>--></script>")),
    Case("SheetsInAScriptsEscapedText", TWay::EitherWay, Before("<script><!--<script></script>", "--></script>")),
    Case("AnEndTagTheBrowserIgnores", TWay::EitherWay, Before("<span style=color:red><div></span>")),
    Case("AFontOpenedAgainAfterItsBlock", TWay::EitherWay, Before("<div><font color=red></div>")),
    Case("ABoldWordClosedOutOfOrder", TWay::EitherWay, Before("<b><i>x</b></i>")),
    Case("FormattingLeftOpenInACaption", TWay::EitherWay, Captioned("Таблица <b><i>x</b>")),
    Case("ASecondBodyTagInEveryCaption", TWay::EitherWay, Captioned("Таблица <body bgcolor=yellow>")),
    Case("ASecondBodyTagAfterTheTable", TWay::EitherWay, After("<body bgcolor=yellow>")),
    Case("AnHtmlTagInTheBody", TWay::EitherWay, After("<html style=\"color:blue\">")),
    Case("AFormInEveryCaption", TWay::EitherWay, Captioned("Таблица <form><input value=x>")),
    Case("ATemplate", TWay::EitherWay, Before("<div><template></div>")),
    Case("ASelect", TWay::EitherWay, Before("<div><select></div>")),
    Case("ATitleInAPicture", TWay::EitherWay, Before("<svg><title><div></title></svg>")),
    Case("AMarquee", TWay::EitherWay, Before("<div><marquee></div>")),
    Case("AButtonInAParagraph", TWay::EitherWay, Before("<p><button></p>")),
    Case("AnObject", TWay::EitherWay, Before("<div><object></div>")),
    Case("FormulaMarkup", TWay::EitherWay, Before("<div><math><mi></div></math>")),
    Case("AListItemInAList", TWay::EitherWay, Before("<li><ul></li>")),
    Case("AnItemOutsideAList", TWay::EitherWay, Before("<li>x</li>")),
    Case("ATableLeftOpenInABlock", TWay::EitherWay, Before("<div><table></div>")),
    Case("ATableLeftOpenInACell", TWay::EitherWay, Before("<table><tr><td><table></td></tr></table>")),
    Case("ACaptionOutsideATable", TWay::EitherWay, Before("<caption><div style=\"margin-left:40px\">x</caption>")),
    Case("ACellOutsideATable", TWay::EitherWay, Before("<td><b>x</td>")),
    Case("FormattingInATableOutsideItsCells", TWay::EitherWay, Before("<table><b style=\"font-size:20pt\"></table>")),

    // Style that may run over the sheets.
    Case("NextSibling", TWay::EitherWay, Styled("table + table { margin-top: 3em; }")),
    Case("LaterSibling", TWay::EitherWay, Styled("hr ~ table { color: red; }")),
    Case("PlaceAmongSiblings", TWay::EitherWay, Styled("table:nth-of-type(2n) { color: red; }")),
    Case("FirstChild", TWay::EitherWay, Styled("table:FIRST-CHILD { color: red; }")),
    Case("AnEscapedSelector", TWay::EitherWay, Styled("tr:\\6e th-of-type(odd) { color: red; }")),
    Case("Imported", TWay::EitherWay, Styled("@import url(more.css);")),
    Case("AStyleInTheBody", TWay::EitherWay, After("<style>table { color: red; }</style>")),
    Case("ACounterInAnAttribute", TWay::EitherWay, Before("<div style=\"COUNTER-reset: a\">x</div>")),
    Case("GeneratedContentOfTheBody", TWay::EitherWay, Styled("body::before { content: 'x'; }")),
    Case("AFixedBlock", TWay::EitherWay, Styled("div.mark { position: FIXED; }")),
    Case("AFixedBlockByItsAttribute", TWay::EitherWay, Before("<div style=\"position:fixed\">x</div>")),
    Case("AnEscapedAttribute", TWay::EitherWay, Before("<div style=\"position:\\66 ixed\">x</div>")),
    Case("AStyleAfterASlash", TWay::EitherWay, Before("<div/style=\"position:fixed\">x</div>")),
    Case("AStyleAfterAQuote", TWay::EitherWay, Before("<div class=\"w\"style=\"position:fixed\">x</div>")),
    Case("APlacedBlock", TWay::EitherWay, Before("<div style=\"position:absolute;top:0\">x</div>")),
    Case("ABreakBefore", TWay::EitherWay, Styled("table { break-before: page; }")),
    Case("TheBodysHeight", TWay::EitherWay, Styled("body { min-height: 6000px; }")),
    Case("TheBodysPicture", TWay::EitherWay, Styled("body { background: linear-gradient(red, blue); }")),
    Case("AMediaQueryOfHeight", TWay::EitherWay, Styled("@media (max-height: 500px) { p { color: red; } }")),
    Case("StyleOfTheHead", TWay::EitherWay, Styled("head, title { display: block; }")),
    Case("AMarginPullingUp", TWay::EitherWay, Styled("table { margin-top: -40px; }")),
    // Style picked by what a cell holds: the short form of the report keeps
    // a table's first sheets and its last, and empty cells only in the
    // sheets between them take a box fixed on every page.
    Case("AFixedBoxOfAnEmptyCellInTheMiddleSheets", TWay::EitherWay, [] {
        TReportSpec s = Styled("br.pagebreak { display: block; } @media print { hr.pagebreak { display: none; }"
                               " br.pagebreak { page-break-after: always; } }"
                               " td:empty { position: fixed; top: 0; } td:empty::after { content: 'Mark'; }");
        s.EmptyFrom = 100;
        s.EmptyTo = 180;
        return s;
    }()),
    // Style that tells the parts from the whole by what printing in parts
    // does to them (the edges of the root and the body set apart), or that
    // the body draws over the sheets.
    Case("AStyleOfTheRootsStyleAttribute", TWay::EitherWay, After("<style>html[style] td { background: black; }</style>")),
    Case("AStyleOfTheBodysStyleAttribute", TWay::EitherWay,
         After("<style>:not([STYLE]) > body td { background: black; }</style>")),
    Case("TheBodyClipped", TWay::EitherWay, After("<style>body { clip-path: inset(0 0 50% 0); }</style>")),
    Case("TheBodyMasked", TWay::EitherWay,
         After("<style>body { -webkit-mask-image: linear-gradient(black, transparent); }</style>")),
    // Markup the browser puts in a tree of its own (a shadow tree), which
    // the document's own tree does not show.
    Case("AFixedBlockInAShadowTree", TWay::EitherWay,
         After("<div><template shadowroot=\"open\"><div style=\"position:fixed;top:0\">Закреплено</div>"
               "</template></div>")),
    Case("AFixedBlockInAClosedShadowTree", TWay::EitherWay,
         After("<div><template shadowroot=\"closed\"><div style=\"position:fixed;top:0\">Закреплено</div>"
               "</template></div>")),
    // Style of the box that makes a part as wide as the widest (a part
    // narrower than the paper's width by far).
    Case("AStyleOfTheBoxThatWidensAPart", TWay::EitherWay,
         Before("<div style=\"width:60000px\">Широкий</div>",
                "<style>qvx-width::before { content: 'Inserted'; visibility: visible; font-size: 80px; }</style>")),
    // A colour of the root or the body fills the paper of every page of
    // the whole, but a part's last page only as far as the part goes.
    Case("TheRootsBackground", TWay::EitherWay, [] {
        TReportSpec s = Styled("html { background: #888; } hr.pagebreak { display: none; }");
        s.Rows = 480;
        s.RowCount = 40;
        return s;
    }()),
    Case("TheBodysBackground", TWay::EitherWay, Styled("body { background: #888; } hr.pagebreak { display: none; }")),
    Case("AHeadTooLargeToCopy", TWay::EitherWay, [] {
        TReportSpec s;
        s.HeadPadding = int(kMaxPrintHeadBytes) + 1000;
        return s;
    }()),
};

void PrintTo(const TPartsCase& c, std::ostream* os) { *os << c.Spec.Name; }

class ReportPartsCaseTest : public ReportPartsTest, public ::testing::WithParamInterface<TPartsCase> {};

TEST_P(ReportPartsCaseTest, PrintsPageForPageAsInOneGo) {
    const TPartsCase& c = GetParam();
    // The style sheets a case links or imports, beside the report.
    for (const char* name : {"REPORTS/late.css", "REPORTS/more.css"}) {
        QDir().mkpath(prog.File("REPORTS"));
        QFile css(prog.File(name));
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        css.write("td { display: none; }");
    }
    const QString path = Write(c.Spec);
    const TReportPrintInput in = Input(path, c.Spec);
    const TReportPdf parts = InParts(in);
    ASSERT_TRUE(parts.Ok) << qPrintable(parts.Error);
    if (c.Way == TWay::InParts) {
        EXPECT_GT(parts.Documents, 1) << qPrintable(parts.WhyInOneGo);
    } else if (c.Way == TWay::InOneGo) {
        EXPECT_EQ(parts.Documents, 1);
        EXPECT_FALSE(parts.WhyInOneGo.isEmpty());
    }
    std::printf("printed in %d parts%s\n", parts.Documents,
                parts.WhyInOneGo.isEmpty() ? "" : qPrintable(QStringLiteral(": in one go, ") + parts.WhyInOneGo));
    const TReportPdf whole = InOneGo(in);
    ASSERT_TRUE(whole.Ok) << qPrintable(whole.Error);
    EXPECT_EQ(whole.Documents, 1);
    EXPECT_EQ(parts.Pages, whole.Pages);
    ExpectSamePages(parts.Pdf, whole.Pdf);
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportPartsCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TPartsCase>& info) { return std::string(info.param.Spec.Name); });

// Every kit's own report, as the viewer builds it from a converted log with
// every page of its layout and both tables loaded whole, prints in parts
// (everything in it is known to print alone), page for page as in one go.
class ReportPartsKitTest : public ReportPartsTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        SetModalRunner({});
        ReportPartsTest::TearDown();
    }
};

// The report of a kit's log (a made-up dump of frames frames), or empty.
QString KitReport(const TProgramDir& prog, const QString& format, int frames) {
    const QString bin = BinDir();
    QTemporaryDir logs;
    const QString dump = logs.filePath("kit.qvb"), qvd = logs.filePath("kit.qvd");
    if (!qvx::test::Run(bin + "/qvbsample", {format, dump, QString::number(frames), "30"}) ||
        !qvx::test::Run(bin + "/qvbconv", {dump, "-o", qvd, "--kits", bin + "/kits"}))
        return {};
    // The parameter descriptions of the formats whose archives lack theirs.
    QDir().mkpath(prog.File("SYSTEMS"));
    for (const QString& name : QDir(bin + "/SYSTEMS").entryList(QDir::Files))
        QFile::copy(bin + "/SYSTEMS/" + name, prog.File("SYSTEMS/" + name));
    prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
    TSettingsFile ini(prog.IniPath());
    TAppPaths paths(prog.Path(), QStringLiteral("Quarvex3"), prog.File("cfg"));
    TfrmVadIdidev w(ini, paths);
    w.resize(1200, 800);
    w.OpenLog(qvd);
    if (w.LogPath().isEmpty()) return {};
    // The whole log in both tables.
    for (TfrmGridFilter* table : {w.DataGridFilter(), w.RstGridFilter()}) {
        table->CmbLocalBDate()->SetDateTime(table->RangeBegin());
        table->CmbLocalEDate()->SetDateTime(table->RangeEnd());
        table->RbPeriod()->setChecked(true);
        QApplication::processEvents();
        w.btnGOClick(table);
    }
    SetModalRunner([](QDialog* d) {
        auto* wiz = qobject_cast<TfrmChooseRPform*>(d);
        if (!wiz) return int(QDialog::Rejected);
        for (int i = 0; i < wiz->clbRPtemplates()->count(); ++i)
            wiz->clbRPtemplates()->item(i)->setCheckState(Qt::Checked);
        wiz->edtRepFileName()->setText(QStringLiteral("kit"));
        for (int i = 0; i < 3; ++i) wiz->btnNext()->click();
        return wiz->result();
    });
    const bool built = BuildReport(&w);
    SetModalRunner({});
    return built ? prog.File(QStringLiteral("REPORTS/kit.htm")) : QString();
}

TEST_P(ReportPartsKitTest, TheKitsReportPrintsInPartsAsInOneGo) {
    if (BinDir().isEmpty() || !QFile::exists(BinDir() + "/qvbconv")) GTEST_SKIP() << "qvbconv not built";
    TRecordingBoxes boxes;
    const QString path = KitReport(prog, QString::fromLatin1(GetParam()), 200);
    ASSERT_FALSE(path.isEmpty()) << qPrintable(boxes.Texts().join(u'\n'));
    TReportSpec spec;
    const TReportPrintInput in = Input(path, spec);
    const TReportPdf parts = InParts(in);
    ASSERT_TRUE(parts.Ok) << qPrintable(parts.Error);
    EXPECT_GT(parts.Documents, 1) << qPrintable(parts.WhyInOneGo);
    const TReportPdf whole = InOneGo(in);
    ASSERT_TRUE(whole.Ok) << qPrintable(whole.Error);
    EXPECT_EQ(parts.Pages, whole.Pages);
    ExpectSamePages(parts.Pdf, whole.Pdf);
}

INSTANTIATE_TEST_SUITE_P(
    Kits, ReportPartsKitTest,
    ::testing::Values("001-01", "002-01", "002-02", "002-03", "002-04", "002-05", "002-06", "002-07", "002-41",
                      "003-01", "004-01", "004-02", "005-01", "006-01", "006-02", "007-01", "007-02", "007-03",
                      "007-04", "008-01", "008-02", "008-03", "008-04", "008-05", "009-01", "009-02", "009-03",
                      "010-01", "011-01", "011-02", "011-03", "011-04", "011-05", "011-06", "012-01", "015-01",
                      "016-01", "016-02", "017-01", "018-01", "019-01", "020-01", "020-02", "022-01"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return "qvb" + std::string(info.param).replace(3, 1, "_");
    });

// The short form leaves a table's middle sheets out: the report engine
// writes them as it writes those kept, with other values. A middle sheet
// that holds more (as in a report changed after it was built, its record of
// sheets written anew) is found in its part, and the report prints in one
// go: an element, an attribute or a style attribute not on the list, a tree
// of an element's own, or an element, a comment or a tag left open at the
// end of a sheet (in one go it takes in all that follows).
struct TMiddleCase {
    const char* Name;
    const char* At;     // inserted after the first of these in the sheet
    const char* Extra;
    const char* Why;
    int Sheet = 6;      // the sheet (the first is 0)
    const char* Style = "";  // more of the head's style sheet
    qint64 PartBytes = 2 << 10;  // of about a sheet each
};

class ReportPartsMiddleTest : public ReportPartsTest, public ::testing::WithParamInterface<TMiddleCase> {};

TEST_P(ReportPartsMiddleTest, SomethingOffTheListInASheetTheShortFormLeavesOutPrintsInOneGo) {
    const TMiddleCase& c = GetParam();
    TReportSpec spec;
    spec.Name = "Middle";
    const std::string style = std::string(kKitReportStyle) + c.Style;
    spec.Style = style.c_str();
    const QString path = Write(spec);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    TReportSheets sheets = LoadReportSheets(path, bytes);
    ASSERT_FALSE(sheets.IsEmpty());
    ASSERT_GE(sheets.Runs.front().size(), c.Sheet + 2);
    ASSERT_GE(c.Sheet, 4);  // a sheet the short form leaves out
    const QByteArray at = c.At;
    const QList<qint64>& run = sheets.Runs.front();
    const qint64 place = bytes.indexOf(at, run[c.Sheet - 1]) + at.size();
    ASSERT_GT(place, run[c.Sheet - 1]);
    ASSERT_LT(place, run[c.Sheet]);
    const QByteArray extra = c.Extra;
    bytes.insert(place, extra);
    for (QList<qint64>& run : sheets.Runs)
        for (qint64& start : run)
            if (start > place) start += extra.size();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_TRUE(WriteReportSheets(path, sheets, bytes));
    const TReportPrintInput in = Input(path, spec);
    const TReportPdf parts = InParts(in, nullptr, c.PartBytes);
    ASSERT_TRUE(parts.Ok) << qPrintable(parts.Error);
    EXPECT_EQ(parts.Documents, 1);
    EXPECT_EQ(parts.WhyInOneGo.toStdString(), c.Why);
    const TReportPdf whole = InOneGo(in);
    ASSERT_TRUE(whole.Ok) << qPrintable(whole.Error);
    ExpectSamePages(parts.Pdf, whole.Pdf);
}

const TMiddleCase kMiddleCases[] = {
    {"APictureDrawnByMarkup", "<TD>", "<svg width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>",
     "an element not on the list: <svg>"},
    {"AFixedCell", "<TD", " style=\"position:fixed;top:0\"", "an attribute not on the list: <td> style"},
    {"AFixedTable", "<table", " style=\"position:fixed;top:0\"", "a style not on the list: position: fixed"},
    {"ACellNamed", "<TD", " id=\"end\"", "an attribute not on the list: <td> id"},
    {"AClassOfARow", "<TR", " class=\"rp_data\"", "an attribute not on the list: <tr> class"},
    {"ACellOverRows", "<TD", " rowspan=\"40\"", "an attribute not on the list: <td> rowspan"},
    {"APictureOfAnotherPlace", "<TD>", "<img src=\"file:///etc/x.png\">", "a value not on the list: <img> src"},
    {"AClosedTreeOfItsOwn", "<TD>",
     "<p><template shadowroot=\"closed\"><div style=\"position:fixed;top:0;left:0;font-size:20pt\">FIXED IN "
     "SHADOW</div></template>x</p>",
     "a tree of its own in <p>"},
    {"AClosedTreeOfTheBody", "</TABLE><br>",
     "<template shadowroot=\"closed\"><div style=\"position:fixed;top:0\">FIXED</div></template>",
     "a tree of its own in <body>"},
    {"AHiddenCellLeftOpenAtTheEndOfASheet", "</TABLE><br>", "<table class=\"hid\"><tr><td class=\"hid\">",
     "a sheet break in a part is not in the body itself", 6, "td.hid{display:none}\r\n", 8 << 10},
    {"AHiddenCellLeftOpenAtTheEndOfAPart", "</TABLE><br>", "<table class=\"hid\"><tr><td class=\"hid\">",
     "the end of a part is not in the body itself", 6, "td.hid{display:none}\r\n"},
    {"ACommentLeftOpen", "<TD>", "<!--", "a sheet break in a part is not in the body itself", 6, "", 8 << 10},
    {"ATagLeftOpen", "<TD>", "<p class='", "the end of a part is not in the body itself"},
};

INSTANTIATE_TEST_SUITE_P(Sheets, ReportPartsMiddleTest, ::testing::ValuesIn(kMiddleCases),
                         [](const ::testing::TestParamInfo<TMiddleCase>& info) { return std::string(info.param.Name); });

// A report of fewer parts of the usual size than the browser pages at once
// (but of two of the least size) goes on as many pages side by side, in
// parts smaller than usual, and prints page for page as in one go.
TEST_F(ReportPartsTest, AReportOfAFewPartsIsPrintedSideBySide) {
    TReportSpec spec;
    spec.Name = "Few";
    spec.Rows = 1700;
    spec.Columns = 8;
    const QString path = Write(spec);
    const qint64 size = QFileInfo(path).size();
    ASSERT_GT(size, 2 * kMinPrintPartBytes + 16 * 1024);
    ASSERT_LT(size, 2 * kPrintPartBytes);
    TReportPrintInput in = Input(path, spec);
    in.AtOnce = 4;
    const TReportPdf parts = MakeReportPdf(profile.get(), in);
    ASSERT_TRUE(parts.Ok) << qPrintable(parts.Error);
    EXPECT_GE(parts.Documents, 2) << qPrintable(parts.WhyInOneGo);
    EXPECT_LE(parts.Documents, 4);
    const TReportPdf whole = InOneGo(in);
    ASSERT_TRUE(whole.Ok) << qPrintable(whole.Error);
    EXPECT_EQ(parts.Pages, whole.Pages);
    ExpectSamePages(parts.Pdf, whole.Pdf);
}

// A part's browser process that ends (out of memory, or killed) fails the
// print with a word that names the part: while a part loads, and between
// reading the parts and printing them, where the pages kept loaded for
// printing end (the print waited for ever for their answers).
enum class TProcessEnd { WhileAPartLoads, WhileKeptForPrinting };

class ReportPartsEndTest : public ReportPartsTest, public ::testing::WithParamInterface<TProcessEnd> {};

TEST_P(ReportPartsEndTest, AnEndedBrowserProcessOfAPartIsNamed) {
    TReportSpec spec;
    spec.Name = "Ended";
    spec.Rows = 600;
    const QString path = Write(spec);
    TBrowserWait wait;
    bool killed = false, stoppedByTest = false;
    wait.OnProgress = [&](const TBrowserWaitState& st) {
        // Gone past a minute: the print is cancelled, the test fails.
        if (st.ElapsedMs > 60000 && !wait.Stopped()) {
            stoppedByTest = true;
            wait.Cancel();
        }
        if (killed) return;
        if (GetParam() == TProcessEnd::WhileAPartLoads) {
            // The short form read and a part loaded: every page's process ends.
            if (st.Done < 2) return;
            for (const qint64 pid : BrowserPageProcesses()) ::kill(pid_t(pid), SIGKILL);
            killed = true;
            return;
        }
        // The steps are the short form, each part read, the plain pages,
        // the parts not kept loaded again, each part printed: with three
        // at once and more parts than that, 3 * parts + 2.
        if (st.Steps <= 11 || (st.Steps - 2) % 3 != 0) return;
        const int parts = (st.Steps - 2) / 3;
        // Every part read (told as it is, before the plain pages begin): the
        // processes there are those of the pages kept for printing, idle.
        // They end now, not at a later tick, where one could be taking up
        // its print (the browser stops the program when a process ends
        // then, which no program can prevent).
        if (st.Done != 1 + parts) return;
        const QList<qint64> kept = BrowserPageProcesses();
        for (const qint64 pid : kept) ::kill(pid_t(pid), SIGKILL);
        killed = !kept.isEmpty();
    };
    const TReportPdf pdf = InParts(Input(path, spec), &wait);
    // A page that was printing when the print ended goes once its print
    // answered: before the browser's profile goes.
    QElapsedTimer gone;
    gone.start();
    while (!BrowserPageProcesses().isEmpty() && gone.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(killed);
    EXPECT_FALSE(stoppedByTest) << "the print waited for the ended pages";
    EXPECT_FALSE(pdf.Ok);
    EXPECT_FALSE(pdf.Cancelled);
    EXPECT_TRUE(pdf.Pdf.isEmpty());
    const QRegularExpression said(U("^Ошибка печати отчета .*Ended\\.htm: процесс браузера части [1-9][0-9]* из [1-9][0-9]* завершился$"));
    EXPECT_TRUE(said.match(pdf.Error).hasMatch()) << qPrintable(pdf.Error);
}

INSTANTIATE_TEST_SUITE_P(Moments, ReportPartsEndTest,
                         ::testing::Values(TProcessEnd::WhileAPartLoads, TProcessEnd::WhileKeptForPrinting),
                         [](const ::testing::TestParamInfo<TProcessEnd>& info) {
                             return info.param == TProcessEnd::WhileAPartLoads ? std::string("WhileAPartLoads")
                                                                               : std::string("WhileKeptForPrinting");
                         });

// A part whose copy reads otherwise than the report when it is loaded
// again to be printed sends the report in one go, while the pages before
// it are still printing. Those pages go once their prints answer (the
// browser cannot end a page in the middle of its print); a browser process
// of theirs that ends meanwhile, while the report prints in one go,
// touches nothing of the print: the report prints in one go, as the whole.
// The first part is long (it prints the longest); once another has printed,
// the processes of the pages printing are stopped, so that their prints
// are still under way when the part is refused, and killed as the print in
// one go begins.
TEST_F(ReportPartsTest, APageEndedInItsPrintWhoseProcessEndsLaterTouchesNothing) {
    QByteArray title;
    for (int i = 0; i < 200; ++i) title += "<p>Лист регистратора: строка " + QByteArray::number(i + 1) + "</p>\r\n";
    TReportSpec spec;
    spec.Name = "Refused";
    spec.Rows = 240;
    spec.Before = title.constData();
    const QString path = Write(spec);
    const TReportPdf whole = InOneGo(Input(path, spec));
    ASSERT_TRUE(whole.Ok) << qPrintable(whole.Error);

    // The copies of the print stand in a folder of the test's own.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    auto copyOf = [&](int part) {
        for (const QFileInfo& info : QDir(temp.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir dir(info.filePath());
            if (dir.exists(QStringLiteral("shape"))) return dir.filePath(QStringLiteral("%1/Refused.htm").arg(part));
        }
        return QString();
    };
    TBrowserWait wait;
    bool changed = false, inOneGo = false;
    QList<qint64> stopped;
    int killed = 0;
    wait.OnProgress = [&](const TBrowserWaitState& st) {
        if (st.ElapsedMs > 120000 && !wait.Stopped()) wait.Cancel();
        // The steps are the short form, each part read, the plain pages,
        // the parts not kept loaded again, each part printed: with three
        // at once and more parts than that, 3 * parts + 2.
        if (!inOneGo && st.Steps == 2 && st.Done == 0) {
            inOneGo = true;
            for (const qint64 pid : stopped) killed += ::kill(pid_t(pid), SIGKILL) == 0;
            return;
        }
        if (st.Steps <= 11 || (st.Steps - 2) % 3 != 0) return;
        const int parts = (st.Steps - 2) / 3;
        // Every part read: the fourth part, loaded again to be printed
        // once a page of the first three has printed, is another document.
        if (!changed && st.Done == 1 + parts) {
            QFile f(copyOf(4));
            changed = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      f.write("<!DOCTYPE html><html><head><title>Другой</title></head><body><p>Другой</p></body>"
                              "</html>") > 0;
            return;
        }
        // The plain pages printed and the first page of the three too.
        if (changed && stopped.isEmpty() && st.Done == 1 + parts + 4 + 1) {
            stopped = BrowserPageProcesses();
            for (const qint64 pid : stopped) ::kill(pid_t(pid), SIGSTOP);
        }
    };
    const TReportPdf pdf = InParts(Input(path, spec), &wait);
    for (const qint64 pid : stopped) ::kill(pid_t(pid), SIGKILL);
    if (oldTemp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTemp);
    QElapsedTimer gone;
    gone.start();
    while (!BrowserPageProcesses().isEmpty() && gone.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(changed);
    ASSERT_FALSE(stopped.isEmpty());
    EXPECT_TRUE(inOneGo);
    EXPECT_GT(killed, 0);
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    EXPECT_EQ(pdf.Documents, 1);
    EXPECT_FALSE(pdf.WhyInOneGo.isEmpty());
    EXPECT_EQ(pdf.Pages, whole.Pages);
    ExpectSamePages(pdf.Pdf, whole.Pdf);
}

// A print cancelled while its parts print ends the browser processes of the
// pages in the middle of their print before it returns (the browser cannot
// end such a page, and a print does not stop: their memory stayed taken
// until they had printed their parts). The first part is long; once
// another has printed, the processes of the pages are stopped (their
// prints do not answer) and the print is cancelled.
TEST_F(ReportPartsTest, ACancelEndsTheProcessesOfThePagesInTheirPrint) {
    QByteArray title;
    for (int i = 0; i < 200; ++i) title += "<p>Лист регистратора: строка " + QByteArray::number(i + 1) + "</p>\r\n";
    TReportSpec spec;
    spec.Name = "Cancelled";
    spec.Rows = 240;
    spec.Before = title.constData();
    const QString path = Write(spec);
    TBrowserWait wait;
    QList<qint64> stopped;
    wait.OnProgress = [&](const TBrowserWaitState& st) {
        if (st.ElapsedMs > 120000 && !wait.Stopped()) wait.Cancel();
        if (st.Steps <= 11 || (st.Steps - 2) % 3 != 0 || !stopped.isEmpty()) return;
        const int parts = (st.Steps - 2) / 3;
        // The plain pages printed and the first page of the three too.
        if (st.Done == 1 + parts + 4 + 1) {
            stopped = BrowserPageProcesses();
            for (const qint64 pid : stopped) ::kill(pid_t(pid), SIGSTOP);
            wait.Cancel();
        }
    };
    const TReportPdf pdf = InParts(Input(path, spec), &wait);
    // Ended: gone, or a zombie its parent has not yet reaped.
    auto ended = [](qint64 pid) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) return true;
        const QByteArray stat = f.readAll();
        return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
    };
    int endedAtReturn = 0;
    for (const qint64 pid : stopped) endedAtReturn += ended(pid);
    for (const qint64 pid : stopped) ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer gone;
    gone.start();
    while (!BrowserPageProcesses().isEmpty() && gone.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(stopped.isEmpty());
    EXPECT_TRUE(pdf.Cancelled);
    EXPECT_TRUE(pdf.Error.isEmpty()) << qPrintable(pdf.Error);
    EXPECT_GT(endedAtReturn, 0) << "no page in its print had its process ended";
}

// Every row in its order under its sheet's caption, the page numbers counted
// over the whole, the text in its places, and the progress of each part
// measured, loaded and printed.
TEST_F(ReportPartsTest, RowsInOrderUnderTheirCaptionsAndPagesNumberedOverTheWhole) {
    TReportSpec spec;
    spec.Name = "Rows";
    spec.Rows = 300;
    spec.RowCount = 25;
    const QString path = Write(spec);
    TReportPrintInput in = Input(path, spec);
    in.Setup.Header.clear();
    in.Setup.Footer.clear();
    const TReportPdf whole = InOneGo(in);
    ASSERT_TRUE(whole.Ok) << qPrintable(whole.Error);
    int steps = 0, done = 0;
    TBrowserWait wait;
    wait.OnProgress = [&](const TBrowserWaitState& st) {
        steps = std::max(steps, st.Steps);
        done = std::max(done, st.Done);
    };
    const TReportPdf parts = InParts(in, &wait);
    ASSERT_TRUE(parts.Ok) << qPrintable(parts.Error);
    ASSERT_GT(parts.Documents, 3) << qPrintable(parts.WhyInOneGo);
    // The short form read, each part read, each loaded again (more than
    // the browser pages at once) and printed.
    EXPECT_GE(steps, 1 + 3 * parts.Documents);
    EXPECT_EQ(done, steps);
    ExpectSamePages(parts.Pdf, whole.Pdf);
    TPdf a(parts.Pdf), b(whole.Pdf);
    for (int i = 0; i < a.Doc.pageCount(); ++i) {
        const QRectF x = a.Doc.getAllText(i).boundingRectangle(), y = b.Doc.getAllText(i).boundingRectangle();
        EXPECT_NEAR(x.left(), y.left(), 0.05) << i;
        EXPECT_NEAR(x.top(), y.top(), 0.05) << i;
        EXPECT_NEAR(x.right(), y.right(), 0.05) << i;
        EXPECT_NEAR(x.bottom(), y.bottom(), 0.05) << i;
    }

    in.Setup.Header = U("&w");
    in.Setup.Footer = U("Лист &p из &P");
    const TReportPdf numbered = InParts(in);
    ASSERT_TRUE(numbered.Ok) << qPrintable(numbered.Error);
    TPdf n(numbered.Pdf);
    QString all;
    for (int i = 0; i < n.Doc.pageCount(); ++i) {
        const QString text = Glued(n.Doc.getAllText(i).text());
        EXPECT_TRUE(text.contains(U("Лист%1из%2").arg(i + 1).arg(n.Doc.pageCount()))) << qPrintable(text);
        EXPECT_TRUE(text.contains(U("Parts"))) << qPrintable(text);
        all += text;
    }
    qsizetype at = 0;
    for (int r = 0; r < spec.Rows; ++r) {
        if (r % spec.RowCount == 0) {
            const qsizetype caption = all.indexOf(U("Таблицаоперативныхданных"), at);
            ASSERT_GE(caption, at) << "sheet " << r / spec.RowCount + 1;
            at = caption;
        }
        // The running number of the row.
        const qsizetype next = all.indexOf(QStringLiteral("%1%2").arg(r + 1).arg(QTime(8, 0).addSecs(60 * (r % 100)).toString(QStringLiteral("hh:mm:ss"))), at);
        ASSERT_GE(next, at) << "row " << r + 1;
        at = next;
    }
}

} // namespace

// The page of a report goes to its own file only as the viewer loads it:
// a refresh the report asks for (which would load it anew, without what
// the viewer made of it for its print) is refused, an anchor of the report
// itself is followed.
class TNavigatedPage : public TReportPage {
public:
    using TReportPage::TReportPage;
    bool Goes(const QUrl& url, bool mainFrame = true) {
        return acceptNavigationRequest(url, NavigationTypeRedirect, mainFrame);
    }
};

TEST_F(ReportPartsTest, APageGoesToItsOwnFileOnlyAsTheViewerLoadsIt) {
    TNavigatedPage page(profile.get());
    const QUrl own = QUrl::fromLocalFile(prog.File("REPORTS/own.htm"));
    QUrl anchor = own;
    anchor.setFragment(QStringLiteral("a"));
    EXPECT_FALSE(page.Goes(own)) << "no file set";
    page.SetOwnFile(own.toLocalFile());
    struct TStep {
        const char* What;
        QUrl Url;
        bool Goes;
    };
    const TStep steps[] = {
        {"the viewer's load", own, true},
        {"a refresh of the report", own, false},
        {"another refresh", own, false},
        {"an anchor of the report", anchor, true},
        {"another file", QUrl::fromLocalFile(prog.File("REPORTS/other.htm")), false},
    };
    for (const TStep& step : steps) EXPECT_EQ(page.Goes(step.Url), step.Goes) << step.What;
    // Loaded again by the viewer.
    page.SetOwnFile(own.toLocalFile());
    EXPECT_TRUE(page.Goes(own));
    EXPECT_FALSE(page.Goes(own));
    // A frame of the report loads what the filter lets it.
    EXPECT_TRUE(page.Goes(QUrl::fromLocalFile(prog.File("REPORTS/frame.htm")), false));
}
