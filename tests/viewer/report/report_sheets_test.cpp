// The sheets of a report as the report engine writes them: the record kept
// beside the report (of that very file only), where its places fall among
// the file's bytes, the short form the browser reads the report's shape
// from, and the parts a report is printed in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "codepage_qt.h"
#include "report_files.h"
#include "report_naming.h"
#include "report_sheets.h"

using namespace qvx;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A report of sheets "S1".."Sn" after a head of its own, each later sheet
// begun where the record says; ends with a tail.
struct TSheetsReport {
    QByteArray Bytes;
    TReportSheets Sheets;
};

TSheetsReport MakeSheets(const QList<int>& runs, const QByteArray& between = "<p>between</p>\r\n") {
    TSheetsReport r;
    r.Bytes = "<html><head><title>t</title></head><body>\r\n";
    r.Sheets.BodyStart = r.Bytes.size();
    r.Bytes += "<p>title page</p>\r\n";
    int sheet = 0;
    for (const int sheets : runs) {
        QList<qint64> starts;
        for (int s = 0; s < sheets; ++s) {
            if (s > 0) starts << r.Bytes.size();
            r.Bytes += "<table><caption>[S" + QByteArray::number(++sheet) + "]</caption><tr><td>x</td></tr></table>";
            if (s + 1 < sheets) r.Bytes += "<br>\r\n<hr class=\"pagebreak\"> <br class=\"pagebreak\">\r\n";
        }
        r.Bytes += "\r\n" + between;
        r.Sheets.Runs << starts;
    }
    r.Bytes += "</body></html>\r\n";
    return r;
}

// The labels of the sheets a text holds, in order.
QByteArray Labels(const QByteArray& html) {
    QByteArray out;
    for (qsizetype at = html.indexOf("[S"); at >= 0; at = html.indexOf("[S", at + 1)) {
        if (!out.isEmpty()) out += ' ';
        out += html.mid(at + 1, html.indexOf(']', at) - at - 1);
    }
    return out;
}

TEST(ReportSheets, TheRecordIsOfItsOwnReportOnly) {
    const TSheetsReport r = MakeSheets({4, 3});
    const QByteArray record = ReportSheetsRecord(r.Sheets, r.Bytes);
    TReportSheets read;
    ASSERT_TRUE(ReadReportSheetsRecord(record, r.Bytes, read));
    EXPECT_EQ(read.BodyStart, r.Sheets.BodyStart);
    EXPECT_EQ(read.Runs, r.Sheets.Runs);
    EXPECT_EQ(read.Starts().size(), 5);

    QByteArray changed = r.Bytes;
    changed[changed.size() / 2] = 'X';
    auto withLine = [&](int line, const QByteArray& text) {
        QList<QByteArray> lines = record.split('\n');
        lines[line] = text + '\r';
        return lines.join('\n');
    };
    const struct {
        const char* name;
        QByteArray record, report;
    } refused[] = {
        {"another file's size", record, r.Bytes + "x"},
        {"a changed file", record, changed},
        {"another kind of record", withLine(0, "Quarvex3 report sheets 2"), r.Bytes},
        {"a body outside the file", withLine(3, "body 99999999"), r.Bytes},
        {"a place before the body", withLine(4, "run 3"), r.Bytes},
        {"places out of order", withLine(4, "run " + QByteArray::number(r.Sheets.Runs[0][1]) + ' ' +
                                                 QByteArray::number(r.Sheets.Runs[0][0])),
         r.Bytes},
        {"a place past the end", withLine(5, "run " + QByteArray::number(r.Bytes.size())), r.Bytes},
        {"a word that is no number", withLine(4, "run 12x"), r.Bytes},
        {"an empty run", withLine(4, "run"), r.Bytes},
        {"a line of something else", withLine(4, "cut 120"), r.Bytes},
        {"nothing", QByteArray(), r.Bytes},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        TReportSheets none;
        none.BodyStart = 7;
        EXPECT_FALSE(ReadReportSheetsRecord(c.record, c.report, none));
        EXPECT_TRUE(none.IsEmpty());
    }

    // Kept in the report's picture folder, taken only for that report.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(U("Отчет.htm"));
    QDir().mkpath(ReportFilesDirOf(path));
    ASSERT_TRUE(WriteReportSheets(path, r.Sheets, r.Bytes));
    EXPECT_TRUE(QFile::exists(ReportFilesDirOf(path) + "/sheets.txt"));
    EXPECT_EQ(LoadReportSheets(path, r.Bytes).Runs, r.Sheets.Runs);
    EXPECT_TRUE(LoadReportSheets(path, changed).IsEmpty());
    EXPECT_TRUE(LoadReportSheets(tmp.filePath("other.htm"), r.Bytes).IsEmpty());
}

// The short form keeps the first three sheets and the last of a longer
// table, everything between the tables, and marks where the body begins
// and where each kept later sheet begins, in the order of the file.
TEST(ReportSheets, TheShortFormKeepsThreeSheetsAndTheLastOfEachTable) {
    const TSheetsReport r = MakeSheets({9, 2, 4});
    const TReportSkeleton s = MakeReportSkeleton(r.Bytes, r.Sheets, "N:");
    EXPECT_EQ(Labels(s.Html), "S1 S2 S3 S9 S10 S11 S12 S13 S14 S15");
    EXPECT_EQ(s.Cuts, 3 + 1 + 3);
    EXPECT_TRUE(s.Html.startsWith(r.Bytes.left(r.Sheets.BodyStart) + "<!--N:b--><p>title page</p>"));
    qsizetype at = 0;
    for (int i = 1; i <= s.Cuts; ++i) {
        const qsizetype next = s.Html.indexOf("<!--N:c" + QByteArray::number(i) + "-->", at);
        ASSERT_GT(next, at) << i;
        EXPECT_TRUE(s.Html.mid(s.Html.indexOf("-->", next) + 3).startsWith("<table><caption>[S")) << i;
        EXPECT_TRUE(s.Html.left(next).endsWith("<br class=\"pagebreak\">\r\n")) << i;
        at = next;
    }
    EXPECT_EQ(s.Html.count("<p>between</p>"), 3);
    EXPECT_TRUE(s.Html.endsWith("</body></html>\r\n"));
    // Without a known body nothing is marked.
    TReportSheets unknown = r.Sheets;
    unknown.BodyStart = -1;
    EXPECT_EQ(MakeReportSkeleton(r.Bytes, unknown, "N:").Html, r.Bytes);
}

TEST(ReportSheets, PartsOfWholeSheetsOfAboutTheSizeAsked) {
    const TSheetsReport r = MakeSheets({20});
    const qint64 size = r.Bytes.size(), sheet = r.Sheets.Runs[0][1] - r.Sheets.Runs[0][0];
    // Too small, nothing to cut at, or asked not to cut: one part.
    for (const TReportSheets& sheets : {r.Sheets, TReportSheets()}) {
        for (const qint64 partBytes : {qint64(0), size, size / 2 + 1}) {
            const QList<TReportPart> one = PlanReportParts(size, sheets, partBytes);
            ASSERT_EQ(one.size(), 1);
            EXPECT_EQ(one[0].From, 0);
            EXPECT_EQ(one[0].To, size);
        }
    }
    const QList<TReportPart> parts = PlanReportParts(size, r.Sheets, 4 * sheet);
    ASSERT_GE(parts.size(), 4);
    QByteArray all;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        const QByteArray html = ReportPartHtml(r.Bytes, r.Sheets, parts[i]);
        // Each a document of the report's head and whole sheets; the last
        // holds no less than half a part.
        if (i > 0) {
            EXPECT_EQ(parts[i].From, parts[i - 1].To);
            EXPECT_TRUE(r.Sheets.Runs[0].contains(parts[i].From));
            EXPECT_EQ(html, r.Bytes.left(r.Sheets.BodyStart) + r.Bytes.mid(parts[i].From, parts[i].To - parts[i].From));
        } else {
            EXPECT_EQ(html, r.Bytes.left(parts[0].To));
        }
        EXPECT_GE(parts[i].To - std::max(parts[i].From, r.Sheets.BodyStart), 2 * sheet);
        all += Labels(html) + ' ';
    }
    EXPECT_EQ(parts.last().To, size);
    EXPECT_EQ(all.simplified(), Labels(r.Bytes));
}

TEST(ReportSheets, PartsAsManyAsThePagesAtOnceOfNoLessThanTheLeastSize) {
    const TSheetsReport r = MakeSheets({20});
    const qint64 size = r.Bytes.size(), body = size - r.Sheets.BodyStart;
    struct TCase {
        qint64 PartBytes, Least;
        int Pages;
        qint64 Expected;
    };
    const TCase cases[] = {
        {0, 100, 4, 0},                            // always in one go
        {body, body / 2, 4, body / 2},             // a few parts: the least
        {body, 2 * body / 5, 4, body / 2},         // or as many of one size
        {body, body / 8, 4, body / 4},             // as many as the pages
        {body / 8, body / 16, 4, body / 8},        // many parts: their usual size
        {body / 8, body / 8, 4, body / 8},         // no smaller size asked
        {body / 8, body, 4, body / 8},             // the usual size taken as it is
        {body, body / 8, 0, body},                 // no pages
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.PartBytes << ' ' << c.Least << ' ' << c.Pages);
        EXPECT_EQ(PrintPartBytes(size, r.Sheets, c.PartBytes, c.Least, c.Pages), c.Expected);
    }
    // Nothing to cut at: the usual size.
    EXPECT_EQ(PrintPartBytes(size, TReportSheets(), body, body / 8, 4), body);
}

TEST(ReportSheets, TheBeginningOfALargeReportIsOfWholeSheets) {
    const TSheetsReport r = MakeSheets({40});
    const qint64 size = r.Bytes.size();
    EXPECT_EQ(ReportBeginning(r.Bytes, r.Sheets, size), size);
    const qint64 end = ReportBeginning(r.Bytes, r.Sheets, size / 4);
    EXPECT_LE(end, size / 4);
    EXPECT_GT(end, size / 8);
    EXPECT_TRUE(r.Sheets.Runs[0].contains(end));
}

// A report whose sheets do not fill the beginning (one long output of a
// style sheet, or no sheets at all) is cut before a row of a table, else
// before a tag, else after a line, in the beginning's second half, whatever
// case the markup is written in.
TEST(ReportSheets, TheBeginningOfALargeReportWithoutSheetsToCutAtEndsWithWholeRowsOrElements) {
    QByteArray rows = "<html><head><title>t</title></head><body><table>";
    for (int i = 0; i < 4000; ++i) rows += (i % 2 ? "<TR class=r><TD>" : "<tr>\r\n<td>") + QByteArray::number(i) + "</td></tr>";
    rows += "</table></body></html>";
    QByteArray paragraphs = "<html><body>";
    for (int i = 0; i < 4000; ++i) paragraphs += "<p>" + QByteArray::number(i) + "</p><trace>";
    QByteArray lines;
    for (int i = 0; i < 4000; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
    const QByteArray words(100000, 'w');
    // A table of a few sheets, then one long output of a style sheet.
    TSheetsReport sheetsThenRows = MakeSheets({3}, rows);

    const struct {
        const char* name;
        QByteArray report;
        TReportSheets sheets;
        const char* before;  // what the rest begins with
    } cases[] = {
        {"rows", rows, {}, "<tr"},
        {"rows after sheets", sheetsThenRows.Bytes, sheetsThenRows.Sheets, "<tr"},
        {"paragraphs", paragraphs, {}, "<"},
        {"lines", lines, {}, "line "},
        {"one word", words, {}, "w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 size = c.report.size(), max = size / 3;
        EXPECT_EQ(ReportBeginning(c.report, c.sheets, size), size);
        const qint64 end = ReportBeginning(c.report, c.sheets, max);
        EXPECT_LE(end, max);
        EXPECT_GE(end, max / 2);
        EXPECT_TRUE(c.report.mid(end).toLower().startsWith(c.before)) << c.report.mid(end, 40).constData();
    }
    EXPECT_EQ(ReportBeginning(rows, {}, 0), 0);
}

// The places of a produced text among the bytes of its file: a character
// the code page lacks, or one of two halves, is one byte; a line's end is
// CR LF whatever it was.
TEST(ReportFileBytes, PlacesOfTheTextAmongItsBytes) {
    const QString text = U("<html>\n<body>\r\nЖ 😀 x\r<b>\r\nlast\nend");
    const QList<qsizetype> places{text.indexOf(U("<body")), text.indexOf(U("<b>")), text.indexOf(U("last")),
                                  text.indexOf(U("end")), text.indexOf(U("x\r")), 0};
    QList<qint64> bytePlaces;
    const QByteArray bytes = ReportFileBytes(text, places, &bytePlaces);
    EXPECT_EQ(bytes, ReportFileBytes(text));
    EXPECT_EQ(bytes, ToCp1251(U("<html>\r\n<body>\r\nЖ ? x\r\n<b>\r\nlast\r\nend\r\n")));
    ASSERT_EQ(bytePlaces.size(), places.size());
    EXPECT_EQ(bytes.mid(bytePlaces[0], 5), "<body");
    EXPECT_EQ(bytes.mid(bytePlaces[1], 3), "<b>");
    EXPECT_EQ(bytes.mid(bytePlaces[2], 4), "last");
    EXPECT_EQ(bytes.mid(bytePlaces[3], 3), "end");
    EXPECT_EQ(bytePlaces[4], -1) << "not at the start of a line";
    EXPECT_EQ(bytePlaces[5], 0);
}

} // namespace
