// The printed form of reports without a window: header and footer codes,
// the zoom onto the paper, the local files a report may load, pages of one
// PDF file drawn over those of another, pages chosen from a PDF file and
// the scale a PDF's page is drawn at.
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

// Turns a UTF-8 literal into a QString, so the Cyrillic expectations written in this source
// compare as text and not as bytes.
QString U(const char* s) { return QString::fromUtf8(s); }

// Parent folders are made first because some paths point into a report's ".files" folder.
// ASSERT_TRUE here only returns from this helper; the calling test keeps running with the file
// unwritten.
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

// One context is shared by every case: page 3 of 9, a Cyrillic title and a fixed moment, so each
// code has a single known expansion.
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
    // "&b" splits the text into parts. With one "&b" the two sides become Left and Right. With
    // more, the first part is Left, the last is Right, and the middle parts are joined into Center
    // ("a&bb&bc&bd" gives a / bc / d). "&&" is a literal ampersand, a trailing "&" stays as
    // written, unknown codes such as "&q" vanish, and "&T" is a 24-hour time with seconds.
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
    // The source text is streamed after each expectation so a failure names the case it came from.
    for (const PageTextCase& c : cases) {
        const TPageTextParts p = ExpandPageText(U(c.text), cx);
        EXPECT_EQ(p.Left, U(c.left)) << c.text;
        EXPECT_EQ(p.Center, U(c.center)) << c.text;
        EXPECT_EQ(p.Right, U(c.right)) << c.text;
    }
    // "&d" and "&t" take the context locale's short formats, "&D" its long date format. The
    // expected values come from the same QLocale calls.
    EXPECT_EQ(ExpandPageText(QStringLiteral("&d &t"), cx).Left, shortDate + u' ' + shortTime);
    EXPECT_EQ(ExpandPageText(QStringLiteral("&D"), cx).Left, cx.Locale.toString(cx.Now.date(), QLocale::LongFormat));
    // A null text gives parts that report IsEmpty, not three empty strings the caller would still
    // lay out.
    EXPECT_TRUE(ExpandPageText(QString(), cx).IsEmpty());
}

// The dates of headers and footers are written the viewer's way, in its
// own language, whatever the locale of the system or of the program.
TEST(PageText, DatesInTheViewersLanguageUnderAnySystemLocale) {
    // QLocale::setDefault is process-wide, so the starting default is saved here and put back
    // after the loop. Later tests would otherwise run under the last locale tried.
    const QLocale before;
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDateTime now(QDate(2010, 5, 31), QTime(9, 30, 5));
    for (const QLocale& system : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(system.name().toStdString());
        QLocale::setDefault(system);
        // Locale is left unset in this context, yet the output is expected in Russian form under
        // every default tried. The expansion must therefore not fall back to QLocale's default.
        TPageTextContext cx;
        cx.Now = now;
        // dd.MM.yyyy with leading zeros: 31 May 2010 gives "31.05.2010" under the C, US and German
        // defaults alike.
        EXPECT_EQ(ExpandPageText(QStringLiteral("&d"), cx).Left, QStringLiteral("31.05.2010"));
        EXPECT_EQ(ExpandPageText(QStringLiteral("&D"), cx).Left, ru.toString(now.date(), QLocale::LongFormat));
        // The long form must carry the Russian month word, so an English or German month name
        // would fail even if the layout matched.
        EXPECT_TRUE(ExpandPageText(QStringLiteral("&D"), cx).Left.contains(U("мая")));
        // "&t" drops the seconds that "&T" keeps: 9:30:05 gives "09:30".
        EXPECT_EQ(ExpandPageText(QStringLiteral("&t"), cx).Left, QStringLiteral("09:30"));
    }
    QLocale::setDefault(before);
}

// ---------------------------------------------------------------- print copy

// A report wider than the paper is zoomed out to its printable width, with
// a pixel to spare; one that fits, or a width that is no width, prints as it is.
TEST(PrintCopy, ZoomOntoThePapersWidth) {
    // Points become CSS pixels at 96/72, so 72 pt, one inch, is 96 px.
    EXPECT_DOUBLE_EQ(PrintableWidthPx(72.0), 96.0);
    // A4 width 595.28 pt less two 28.8 pt margins leaves 537.68 pt, which is about 716.91 px.
    const double a4 = PrintableWidthPx(595.28 - 2 * 28.8);
    struct Case {
        double content, printable, zoom;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Zooms below 1 are the largest four-decimal step that leaves a pixel spare. For 1491 px,
    // (716.91 − 1) / 1491 = 0.48015, which gives 0.4801. For 2000 into 1001 px it is exactly 0.5.
    // Content equal to the printable width still prints at 1.0. Very wide content stops at
    // kMinPrintZoom. NaN, infinite or negative content, and a zero or NaN printable width, all
    // leave 1.0.
    const Case cases[] = {
        {441, a4, 1.0},           {a4, a4, 1.0},   {1491, a4, 0.4801},    {1227, a4, 0.5834},
        {1e9, a4, kMinPrintZoom}, {nan, a4, 1.0},  {inf, a4, 1.0},        {-5, a4, 1.0},
        {1000, 0, 1.0},           {1000, nan, 1.0}, {2000, 1001, 0.5},
    };
    for (const Case& c : cases) {
        const double zoom = PrintZoom(c.content, c.printable);
        EXPECT_NEAR(zoom, c.zoom, 1e-9) << c.content << " " << c.printable;
        // Only zooms actually chosen by the formula are checked. At that zoom the content must fit
        // with a pixel spare, and one step of 0.0001 more must not fit. The result is therefore
        // the widest such step, not just any fitting one.
        if (zoom < 1.0 && zoom > kMinPrintZoom) {
            EXPECT_LE(c.content * zoom, c.printable - 1.0) << c.content;
            EXPECT_GT(c.content * (zoom + 0.0001), c.printable - 1.0) << c.content;
        }
    }
}

// A failed print says which part failed and whether its load, its print or
// its browser process did; a report in one go is named as the report.
TEST(PrintFailure, NamesThePartAndWhatFailed) {
    const QString path = U("/r/REPORTS/Отчет.htm");
    const struct {
        TPrintFailure failure;
        int part, parts;
        const char* text;
    } cases[] = {
        {TPrintFailure::Load, 3, 8, "часть 3 из 8 не загружена"},
        {TPrintFailure::Print, 8, 8, "часть 8 из 8 не напечатана"},
        {TPrintFailure::ProcessEnded, 1, 12, "процесс браузера части 1 из 12 завершился"},
        {TPrintFailure::Load, 0, 1, "отчет не загружен"},
        {TPrintFailure::Print, 1, 1, "отчет не напечатан"},
        {TPrintFailure::ProcessEnded, 0, 5, "процесс браузера завершился"},
    };
    // The expected message is always the same prefix, the path, ": " and then the case's words.
    // Part 0, or a report of one part, drops "part N of M". A process end with part 0 names no
    // part even when there are five.
    for (const auto& c : cases)
        EXPECT_EQ(PrintFailureText(path, c.failure, c.part, c.parts), U("Ошибка печати отчета ") + path + U(": ") + U(c.text));
}

TEST(PrintCopy, LinkedStyleSheets) {
    // Matching must ignore the case of tag, attribute and rel value. It must accept double, single
    // or no quotes and rel before or after href, skip rel="icon", and return hrefs as written, in
    // document order, "../up.css" included.
    const QByteArray html = "<link rel=\"stylesheet\" type=\"text/css\" href=\"std_styles.css\">"
                            "<LINK REL=stylesheet HREF='sub/b.css'><link rel=icon href=\"i.png\">"
                            "<link href=\"../up.css\" rel=\"StyleSheet\">";
    EXPECT_EQ(LinkedStyleSheets(html),
              (QStringList{QStringLiteral("std_styles.css"), QStringLiteral("sub/b.css"), QStringLiteral("../up.css")}));
}

// The report sits in REPORTS with its pictures in "<name>.files" beside it. Its markup links one
// style sheet inside REPORTS and two outside it, and frames a system file.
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
    // The rules are built after every file is written, from the report's path alone.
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
    // A file URL naming a host and any non-file scheme are refused even for loopback addresses.
    EXPECT_FALSE(rules.Allows(QUrl(QStringLiteral("file://host/etc/passwd"))));
    EXPECT_FALSE(rules.Allows(QUrl(QStringLiteral("http://127.0.0.1/x"))));
    // Default-built rules allow nothing, not even a report path.
    EXPECT_FALSE(TReportFileRules().Allows(QUrl::fromLocalFile(report)));
    // A copy is widened by one named file outside REPORTS, and it must then allow that file.
    TReportFileRules extra = rules;
    extra.AllowFile(tmp.path() + "/print.htm");
    EXPECT_TRUE(extra.Allows(QUrl::fromLocalFile(tmp.path() + "/print.htm")));
}

// ---------------------------------------------------------------- PDF pages

// A small PDF file with one content stream per page.
QByteArray MakePdf(const QList<QByteArray>& contents, bool withResources) {
    // Objects are numbered from 1: catalog 1, page tree 2, shared Helvetica font 3, then page i at
    // 4+2i with its content stream at 5+2i. The kids list below relies on that numbering. The
    // 200×100 MediaBox sits on the page tree and is inherited by every page.
    QByteArray out = "%PDF-1.4\n";
    QList<qint64> at;
    // The offset is taken before the object is appended, and the object number is the count of
    // offsets so far. Both the xref table and the "N 0 R" references depend on this pairing.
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
        // Without resources a page has no /Resources key at all, so its content names a font it
        // cannot resolve.
        obj("<</Type /Page /Parent 2 0 R" +
            QByteArray(withResources ? " /Resources <</Font <</F1 3 0 R>>>>" : "") + " /Contents " +
            QByteArray::number(5 + 2 * i) + " 0 R>>");
        // /Length counts only the content bytes. The newline before "endstream" is the stream's
        // end-of-line marker, not data.
        obj("<</Length " + QByteArray::number(contents[i].size()) + ">>\nstream\n" + contents[i] + "\nendstream");
    }
    const qint64 xref = out.size();
    // The table starts with the free entry for object 0, so /Size is the object count plus one.
    // Each entry is a 10-digit offset, a 5-digit generation and "n" plus a space, giving the fixed
    // 20-byte lines a reader expects.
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

// A null buffer gives an empty string, so a form without data reads as drawing nothing instead of
// failing.
std::string Text(const std::shared_ptr<Buffer>& b) {
    return b ? std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()) : std::string();
}

// Gives the object id of the /F1 font. A missing dictionary or key gives a default id, which is
// not indirect, so the font tests below fail instead of crashing.
QPDFObjGen FontF1(QPDFObjectHandle resources) {
    if (!resources.isDictionary()) return {};
    QPDFObjectHandle fonts = resources.getKey("/Font");
    return fonts.isDictionary() ? fonts.getKey("/F1").getObjGen() : QPDFObjGen();
}

// Warnings are silenced so recovered defects don't clutter the test log. pipeContents joins all of
// a page's content streams, so a drawing wrapped in extra streams still reads as one text.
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
        // getFormXObjects returns a map ordered by name, so FormFont is taken from the form whose
        // name sorts first.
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

// The base has three pages and the overlay two, so the third base page must come through with no
// form. This shows overlay pages pair with base pages by index and are not repeated.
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
        // The page's own content is expected to open with "q", so whatever graphics state it
        // leaves behind is restored before the form draws.
        EXPECT_EQ(pages[i].Content.find("q"), 0u) << pages[i].Content;
        // The overlay's font is a copy of its own; the base page keeps its font.
        EXPECT_TRUE(pages[i].FormFont.isIndirect());
        EXPECT_TRUE(pages[i].PageFont.isIndirect());
        // Different ids mean the overlay's font is its own copy and does not replace the base
        // page's font.
        EXPECT_NE(pages[i].FormFont, pages[i].PageFont);
    }
    // Both stamped pages point at one font object, so the overlay's shared font is copied into the
    // output once, not once per page.
    EXPECT_EQ(pages[0].FormFont, pages[1].FormFont) << "copied once for every page";
    // The result can be read again and stamped once more.
    QByteArray twice;
    // Stamping the result again must parse the writer's own output and add a second form beside
    // the first.
    ASSERT_TRUE(OverlayPdfPages(out, over, twice, &error)) << qPrintable(error);
    EXPECT_EQ(PdfPageCount(twice), 3);
    pages = Draws(twice);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].Forms.size(), 2u);
    EXPECT_EQ(pages[1].Forms.size(), 2u);
}

TEST(PdfOverlay, PagesWithoutResourcesAndUnreadableFiles) {
    // This base page has no /Resources, so the overlay must create the dictionary to hold its
    // form.
    const QByteArray base = MakePdf({"0 0 m 10 10 l S"}, false);
    const QByteArray over = MakePdf({"BT /F1 8 Tf 1 1 Td (1) Tj ET"}, true);
    // "untouched" stands in for the caller's buffer. On success it must be replaced, and on
    // failure it must be left as it was.
    QByteArray out = "untouched";
    QString error;
    ASSERT_TRUE(OverlayPdfPages(base, over, out, &error)) << qPrintable(error);
    const std::vector<TPageDraw> pages = Draws(out);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].Forms.size(), 1u);
    EXPECT_TRUE(Has(pages[0].Forms.begin()->second, "(1) Tj"));
    EXPECT_TRUE(Has(pages[0].Content, "0 0 m 10 10 l S"));

    // Empty input, a lone XRef object with a startxref that points nowhere, a file cut in half,
    // and a classic table claiming 9999999999 entries. Each must be rejected with an error, not a
    // crash or a huge allocation.
    const QByteArray broken[] = {
        QByteArray(),
        "%PDF-1.5\n1 0 obj <</Type /XRef>> endobj\nstartxref\n9\n%%EOF",
        base.left(base.size() / 2),
        base.left(base.indexOf("xref")) + "xref\n0 9999999999\ntrailer<<>>\nstartxref\n" +
            QByteArray::number(base.indexOf("xref")) + "\n%%EOF",
    };
    for (const QByteArray& b : broken) {
        // Each broken file is tried both as the base and as the overlay.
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
        // -1 is the page count reported for an unreadable file.
        EXPECT_EQ(PdfPageCount(b), -1);
    }
    EXPECT_EQ(PdfPageCount("not a pdf"), -1);
}

TEST(PdfOverlay, FilesWithObjectAndCrossReferenceStreams) {
    const QByteArray base = WithObjectStreams(MakePdf(
        {"BT /F1 12 Tf 10 50 Td (Crane) Tj ET", "BT /F1 12 Tf 10 50 Td (Two) Tj ET"}, true));
    const QByteArray over =
        WithObjectStreams(MakePdf({"BT /F1 8 Tf 180 5 Td (1) Tj ET", "BT /F1 8 Tf 180 5 Td (2) Tj ET"}, true));
    // These checks prove the rewrite really produced object and cross-reference streams; otherwise
    // the test would only repeat the plain-file case.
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
    // Choosing a page from an overlaid file must carry that page's form along with it.
    ASSERT_TRUE(SelectPdfPages(out, {2}, second, &error)) << qPrintable(error);
    const std::vector<TPageDraw> one = Draws(second);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(Has(one[0].Content, "(Two) Tj"));
    ASSERT_EQ(one[0].Forms.size(), 1u);
    EXPECT_TRUE(Has(one[0].Forms.begin()->second, "(2) Tj"));
}

// Page numbers are 1-based and taken in the order given, so a reversed list reverses the file.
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
    // The inputs mix a classic file with resources, an object-stream file without them, and a
    // classic file without them.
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

namespace {

// The scale of a page's drawing: the transforms set before the first thing
// painted, multiplied; a page that paints before any, or a file that cannot
// be read, gives none.
TEST(PdfPages, TheScaleAPageIsDrawnAt) {
    const struct {
        const char* content;
        bool found;
        double scale;
    } cases[] = {
        {"q .24 0 0 -.24 0 841.92 cm q 10 10 100 100 re W* n q 3.125 0 0 3.125 10 10 cm 0 0 5 5 re f Q Q Q", true,
         0.75},
        {"q 2 0 0 2 0 0 cm BT /F1 12 Tf 10 50 Td (One) Tj ET 4 0 0 4 0 0 cm 0 0 5 5 re f Q", true, 2.0},
        {"BT /F1 12 Tf 10 50 Td (One) Tj ET 2 0 0 2 0 0 cm", false, 0},
        {"q 2 0 0 2 0 0 cm Q", false, 0},
    };
    for (const auto& c : cases) {
        double scale = 0;
        QString error;
        EXPECT_EQ(PdfDrawingScale(MakePdf({c.content}, true), scale, &error), c.found) << c.content;
        if (c.found) {
            EXPECT_NEAR(scale, c.scale, 1e-9) << c.content;
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.content;
        }
    }
    double scale = 0;
    // The error argument is optional; an unreadable file still returns false without one.
    EXPECT_FALSE(PdfDrawingScale("%PDF-1.4 broken", scale));
}

} // namespace
