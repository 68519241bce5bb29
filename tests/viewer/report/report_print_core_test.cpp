// The printed form of reports without a window: header and footer codes,
// the copy of a report the browser prints, the local files a report may
// load, and pages of one PDF file drawn over those of another.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

TEST(PdfOverlay, OverlayPagesBecomeFormsOfTheBasePages) {
    const QByteArray base = MakePdf({"BT /F1 12 Tf 10 50 Td (Crane) Tj ET", "BT /F1 12 Tf 10 50 Td (Two) Tj ET",
                                     "BT /F1 12 Tf 10 50 Td (Three) Tj ET"},
                                    true);
    const QByteArray over = MakePdf({"BT /F1 8 Tf 180 5 Td (1) Tj ET", "BT /F1 8 Tf 180 5 Td (2) Tj ET"}, true);
    ASSERT_EQ(PdfPageCount(base), 3);
    QByteArray out;
    QString error;
    ASSERT_TRUE(OverlayPdfPages(base, over, out, &error)) << qPrintable(error);
    EXPECT_TRUE(out.startsWith(base)) << "an update appended to the browser's file";
    EXPECT_EQ(PdfPageCount(out), 3);
    const QByteArray added = out.mid(base.size());
    EXPECT_EQ(added.count("/Subtype /Form"), 2);
    EXPECT_TRUE(added.contains("(1) Tj"));
    EXPECT_TRUE(added.contains("(2) Tj"));
    EXPECT_EQ(added.count("/QvxPageText Do"), 2);
    EXPECT_TRUE(added.contains("/Prev "));
    // The overlay's font is copied under a new number; the base pages keep theirs.
    EXPECT_EQ(added.count("/BaseFont /Helvetica"), 1);
    EXPECT_TRUE(added.contains("/F1 3 0 R"));
    // The result can be read again and stamped once more.
    QByteArray twice;
    ASSERT_TRUE(OverlayPdfPages(out, over, twice, &error)) << qPrintable(error);
    EXPECT_EQ(PdfPageCount(twice), 3);
    EXPECT_TRUE(twice.mid(out.size()).contains("/QvxPageText1 Do"));
}

TEST(PdfOverlay, PagesWithoutResourcesAndUnreadableFiles) {
    const QByteArray base = MakePdf({"0 0 m 10 10 l S"}, false);
    const QByteArray over = MakePdf({"BT /F1 8 Tf 1 1 Td (1) Tj ET"}, true);
    QByteArray out = "untouched";
    QString error;
    ASSERT_TRUE(OverlayPdfPages(base, over, out, &error)) << qPrintable(error);
    EXPECT_TRUE(out.contains("/Resources <</XObject <</QvxPageText "));

    out = "untouched";
    const struct {
        QByteArray base, over;
    } bad[] = {
        {QByteArray(), over},
        {"%PDF-1.5\n1 0 obj <</Type /XRef>> endobj\nstartxref\n9\n%%EOF", over},
        {base, base.left(base.size() / 2)},
        {base.left(base.indexOf("xref")) + "xref\n0 9999999999\ntrailer<<>>\nstartxref\n" +
             QByteArray::number(base.indexOf("xref")) + "\n%%EOF",
         over},
    };
    for (const auto& b : bad) {
        error.clear();
        EXPECT_FALSE(OverlayPdfPages(b.base, b.over, out, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(out, QByteArray("untouched"));
    }
    EXPECT_EQ(PdfPageCount("not a pdf"), -1);
}

} // namespace
