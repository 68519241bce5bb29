// The report engine without windows: tag parsing, names and paths, layouts,
// the frame tables of a report, XSL confinement, report files and a whole
// report built from an archive of the converter host.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include "codepage_qt.h"
#include "frame_table.h"
#include "globals.h"
#include "log_document.h"
#include "output_limits.h"
#include "page_producer.h"
#include "page_setup.h"
#include "report_builder.h"
#include "report_engine.h"
#include "report_files.h"
#include "report_layout.h"
#include "report_naming.h"
#include "report_sheets.h"
#include "report_wizard_logic.h"
#include "settings_file.h"
#include "test_archives.h"
#include "xml_document.h"
#include "xsl_producer.h"

using namespace qvx;
using namespace qvx::test;

namespace {

// Turns a UTF-8 literal into a QString. Every Cyrillic literal in the file passes through here, so
// comparisons are made on text rather than on source bytes.
QString U(const char* s) { return QString::fromUtf8(s); }

// Gives the Windows-1251 bytes of a UTF-8 literal. It is used wherever the code under test reads
// bytes in that code page: report forms, layout XML and XSL sheets.
QByteArray Win(const char* utf8) { return ToCp1251(QString::fromUtf8(utf8)); }

// Sets a file's modification time, which ListReports turns into the date sort key. A failing
// ASSERT here ends only this helper, not the calling test.
void SetMtime(const QString& path, const QDateTime& t) {
    QFile f(path);
    // QFile::setFileTime needs an open file, so the file is opened read-write without changing its
    // contents.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// ---------------------------------------------------------------- tags

struct TagCase {
    const char* text;
    bool ok;
    const char* name;
    // A parameter written without '=' or with an empty value, like flag and other=, is expected
    // with an empty value.
    std::vector<std::pair<const char*, const char*>> params;
};

// The cases show the accepted forms. Quoted values may hold spaces and even '>', and the case of
// the name is kept. Loose spaces before '>' are allowed. A missing name, an unclosed quote or a
// missing closing '>' makes ParseTag fail.
TEST(ReportTags, ParsesNamesParametersAndQuotes) {
    const std::vector<TagCase> cases = {
        {"<#root_begin_time>", true, "root_begin_time", {}},
        {"<#apply_xsl src=root template=std_report_header.xsl>", true, "apply_xsl",
         {{"src", "root"}, {"template", "std_report_header.xsl"}}},
        {"<#data_table rowcount=55 caption=\"Таблица оперативных данных\">", true, "data_table",
         {{"rowcount", "55"}, {"caption", "Таблица оперативных данных"}}},
        {"<#data_chart fname=\"a>b.png\" height=400>", true, "data_chart", {{"fname", "a>b.png"}, {"height", "400"}}},
        {"<#use_css   src=\"std styles.css\"   >", true, "use_css", {{"src", "std styles.css"}}},
        {"<#tag flag other=>", true, "tag", {{"flag", ""}, {"other", ""}}},
        {"<#Root_param name=KranName>", true, "Root_param", {{"name", "KranName"}}},
        {"<# name=x>", false, "", {}},
        {"<#open src=\"never closed>", false, "", {}},
        {"<#unterminated", false, "", {}},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.text);
        TParsedTag tag;
        const QString text = U(c.text);
        // ParseTag reads from offset 0 and fills tag only on success; on failure only the returned
        // bool is checked.
        ASSERT_EQ(ParseTag(text, 0, tag), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(tag.Name, U(c.name));
        // Length must span the whole text. For the fname="a>b.png" case this proves that a '>'
        // inside quotes does not end the tag.
        EXPECT_EQ(tag.Length, text.size());
        ASSERT_EQ(tag.Params.Count(), int(c.params.size()));
        for (const auto& [n, v] : c.params) EXPECT_EQ(tag.Params.Value(U(n)), U(v)) << n;
    }
}

// Parameter lookup ignores case, so RowCount is found as rowcount and ROWCOUNT. IntValue returns
// the given default when the text is no integer ("abc" gives 0) but parses signs, so "-5" gives
// -5. A missing name gives a null QString.
TEST(ReportTags, ParameterNamesIgnoreCaseAndNumbersFallBack) {
    TParsedTag tag;
    ASSERT_TRUE(ParseTag(U("<#x RowCount=12 width=abc height=-5>"), 0, tag));
    EXPECT_EQ(tag.Params.Value(U("rowcount")), U("12"));
    EXPECT_EQ(tag.Params.IntValue(U("ROWCOUNT"), -1), 12);
    EXPECT_EQ(tag.Params.IntValue(U("width"), 0), 0);
    EXPECT_EQ(tag.Params.IntValue(U("height"), 0), -5);
    EXPECT_EQ(tag.Params.Value(U("missing")), QString());
}

TEST(ReportTags, ProducerReplacesEveryTagAndKeepsTheRest) {
    // The text mixes a tag nested in an HTML attribute, an unknown tag, a malformed "<# 6" that is
    // not a tag, and a quoted value with a space.
    const QString text = U("<img src=<#data_chart fname=\"chart.png\">> <#unknown> 5 <# 6 <#a x=\"1 2\">");
    QStringList seen;
    // ProduceContent calls the handler once per well-formed tag, in order, and splices its return
    // value in place of the whole tag. An empty return simply deletes the tag, which is why two
    // spaces remain around where <#unknown> was.
    const QString out = ProduceContent(text, [&](const QString& n, const TTagParams& p) {
        seen << n;
        // Wraps the picture path in quotes itself, so the surrounding "<img src=" and ">" of the
        // page become a complete attribute: the tag becomes "r.files/chart.png" in quotes.
        if (n == U("data_chart")) return U("\"r.files/") + p.Value(U("fname")) + U("\"");
        if (n == U("a")) return p.Value(U("x"));
        return QString();
    });
    EXPECT_EQ(out, U("<img src=\"r.files/chart.png\">  5 <# 6 1 2"));
    // "<# 6" never reaches the handler, so only the three parsed tags are seen.
    EXPECT_EQ(seen, (QStringList{U("data_chart"), U("unknown"), U("a")}));
}

// Where things went: the place of each replacement in the result, and of
// places of the text outside tags (none for one inside a tag).
TEST(ReportTags, TheProducerTellsWhereThingsWent) {
    // Offsets in the input: tag t spans 2 to 9, "cd" is at 10, tag u spans 12 to 15, "ef" is at
    // 16, and g is at 21 inside the unparsed "<# g".
    const QString text = U("ab<#t x=1>cd<#u>ef<# g");
    TProduceTrace trace;
    QList<qsizetype> replaced;
    // Called with the output offset of each replacement, including an empty one: u is replaced by
    // nothing at offset 7, where "ef" now begins.
    trace.Replaced = [&](qsizetype at) { replaced << at; };
    // Place 5 lies inside tag t. The others map as traced: 0 to 0, the tag start 2 to 2, 10 to 5,
    // 16 to 7, and 21 to 12, since "<# g" is copied through as plain text.
    trace.TextPlaces = {0, 2, 5, text.indexOf(U("cd")), text.indexOf(U("ef")), text.indexOf(U("<# g")) + 3};
    const QString out =
        ProduceContent(text, [](const QString& n, const TTagParams&) { return n == U("t") ? U("TTT") : QString(); },
                       &trace);
    EXPECT_EQ(out, U("abTTTcdef<# g"));
    EXPECT_EQ(replaced, (QList<qsizetype>{2, 7}));
    EXPECT_EQ(trace.ResultPlaces, (QList<qsizetype>{0, 2, -1, 5, 7, 12}));
}

// ---------------------------------------------------------------- names

class ReportFolder : public ::testing::Test {
protected:
    // Each test gets its own temporary tree, with the program folder under it.
    QTemporaryDir tmp;
    QString program = tmp.path() + "/program";
    // The program folder given here is the one the reports and forms folders are taken from in the
    // tests below.
    TAppPaths paths{program, "Quarvex3", tmp.path() + "/config"};
    // QTemporaryDir makes only its own root, so the program folder must be created before any test
    // writes beneath it.
    void SetUp() override { QDir().mkpath(program); }
    QString reports() const { return program + "/REPORTS"; }
    // Creates the parent folders first, then writes bytes, "x" by default. The file is closed when
    // QFile leaves scope, before the caller goes on.
    void touch(const QString& path, const QByteArray& bytes = "x") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(ReportFolder, ProposedNamesFollowCraneNameAndNumber) {
    struct Case {
        const char* name;
        const char* number;
        const char* expected;
    };
    // Traced rules: characters not allowed in file names, such as : * < > | " and backslash,
    // become '-'. A '.' in the name becomes '_'. In the number, '/' and '?' become '-'. An empty
    // crane name falls back to the device title.
    const std::vector<Case> cases = {
        {"Кран А", "12/3", "Кран А №12-3"},
        {"Кран 1.5", "7", "Кран 1_5 №7"},
        {"Кран", "12?", "Кран №12-"},
        {"", "4", "ТЕСТ-ПРИБОР №4"},
        {"A:B*C<D>|\"E\\", "1", "A-B-C-D---E- №1"},
    };
    // The device description whose Title is used when the root document gives no crane name.
    TXmlDocument prib;
    ASSERT_TRUE(prib.LoadFromText("<Pribor><Title>ТЕСТ-ПРИБОР</Title></Pribor>"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TXmlDocument root;
        // The name is HTML-escaped so the quote, '<' and '>' of the last case still form valid
        // XML. The numbers hold no markup characters and go in as they are.
        ASSERT_TRUE(root.LoadFromText(QStringLiteral("<Device><KranName val=\"%1\"/><KranNumber val=\"%2\"/></Device>")
                                          .arg(U(c.name).toHtmlEscaped(), U(c.number))
                                          .toUtf8()));
        // The reports folder does not exist yet, so no proposed name is taken.
        EXPECT_EQ(MakeReportName(root, prib, reports()), U(c.expected));
    }
    // Taken names get the next free suffix; all taken gives no proposal.
    TXmlDocument root;
    ASSERT_TRUE(root.LoadFromText(U("<Device><KranName val=\"Кран А\"/><KranNumber val=\"12/3\"/></Device>").toUtf8()));
    // A file "<name>.htm" already in the folder makes that name taken; the next proposal appends a
    // two-digit suffix in brackets.
    touch(reports() + U("/Кран А №12-3.htm"));
    EXPECT_EQ(MakeReportName(root, prib, reports()), U("Кран А №12-3 [01]"));
    touch(reports() + U("/Кран А №12-3 [01].htm"));
    EXPECT_EQ(MakeReportName(root, prib, reports()), U("Кран А №12-3 [02]"));
    int calls = 0;
    // The optional predicate replaces the folder check. Since it always answers taken,
    // MakeReportName gives up with an empty name after asking exactly 1000 times.
    EXPECT_EQ(MakeReportName(root, prib, reports(), [&](const QString&) { return ++calls > 0; }), QString());
    EXPECT_EQ(calls, 1000);
}

TEST_F(ReportFolder, ReportPathsStayInsideTheReportsFolder) {
    // Traced example: "../../etc/cron.d/x" first has its separators replaced, giving
    // "..-..-etc-cron.d-x". Its last dot then starts the extension, which is replaced by ".htm".
    // Likewise "..\\..\\x" becomes "..-..-x" and then "..-..htm".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"  Отчет 1  ", "Отчет 1.htm"},
        {"report.html", "report.htm"},
        {"../../etc/cron.d/x", "..-..-etc-cron.htm"},
        {"..\\..\\x", "..-..htm"},
        {"/abs/path", "-abs-path.htm"},
        {"a:b", "a-b.htm"},
        {"..", ""},
        {"   ", ""},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        const QString path = ReportPathOf(reports(), U(name));
        // An empty expected file name marks a name that must be refused with an empty path, here
        // ".." and blanks only.
        if (*file == 0) {
            EXPECT_TRUE(path.isEmpty()) << path.toStdString();
            continue;
        }
        EXPECT_EQ(path, reports() + u'/' + U(file));
        // The absolute folder of the result equals the reports folder, so no name can place the
        // file in any other folder.
        EXPECT_EQ(QFileInfo(path).absolutePath(), reports());
    }
    // The picture folder swaps ".htm" for ".files". The prefix is the same folder relative to the
    // report, as used in img src attributes.
    EXPECT_EQ(ReportFilesDirOf(reports() + U("/a b.htm")), reports() + U("/a b.files"));
    EXPECT_EQ(ReportFilesPrefixOf(reports() + U("/a b.htm")), U("a b.files/"));
}

TEST_F(ReportFolder, FolderSettingsCannotLeaveTheProgramFolder) {
    TSettingsFile ini(program + "/Quarvex3.ini");
    // With no REPORT section in the ini, both folders are the default subfolders of the
    // application paths.
    EXPECT_EQ(ReportsDir(ini, paths), paths.SubDir(U("REPORTS")));
    EXPECT_EQ(ReportFormsDir(ini, paths), paths.SubDir(U("RPFORMS")));
    // Values are trimmed, so "  MyReports " names the subfolder MyReports.
    ini.WriteString(U("REPORT"), U("ReportSubDir"), U("  MyReports "));
    // A forms folder setting that climbs out with ".." is refused, and the default RPFORMS is kept
    // instead.
    ini.WriteString(U("REPORT"), U("ReportFormsSubDir"), U("../outside"));
    EXPECT_EQ(ReportsDir(ini, paths), paths.SubDir(U("MyReports")));
    EXPECT_EQ(ReportFormsDir(ini, paths), paths.SubDir(U("RPFORMS")));
}

// An installed program reads the report forms the package ships until the
// user has a forms folder of their own; the reports always go to the user's.
TEST_F(ReportFolder, InstalledProgramReadsTheShippedFormsUntilTheUserHasOwn) {
    // Lays out an installed tree: the program sits in prefix/bin and the shipped data in
    // prefix/share/quarvex.
    const QString prefix = tmp.path() + "/usr", shared = prefix + "/share/quarvex";
    QDir().mkpath(prefix + "/bin");
    touch(shared + "/RPFORMS/shipped.htm");
    // The fourth argument is the user's data folder, which is where REPORTS goes in this installed
    // layout.
    const TAppPaths installed(prefix + "/bin", "Quarvex3", tmp.path() + "/config", tmp.path() + "/data");
    TSettingsFile ini(tmp.path() + "/config/Quarvex3.ini");
    EXPECT_EQ(ReportsDir(ini, installed), tmp.path() + "/data/REPORTS");
    EXPECT_EQ(ReportFormsDir(ini, installed), shared + "/RPFORMS");
    // Creating the empty user forms folder is enough to switch ReportFormsDir over to it.
    QDir().mkpath(tmp.path() + "/data/RPFORMS");
    EXPECT_EQ(ReportFormsDir(ini, installed), tmp.path() + "/data/RPFORMS");
}

TEST_F(ReportFolder, ReportFormsComeOnlyFromTheFormsFolder) {
    const QString forms = program + "/RPFORMS";
    // The form is stored in Windows-1251; ReadReportForm must return it decoded, tag text
    // included.
    touch(forms + "/form.htm", Win("<p>Форма <#prib_name></p>"));
    touch(tmp.path() + "/secret.htm", "secret");
    // A symbolic link inside the forms folder that points outside it; reading it must be refused
    // like a path with "..".
    ASSERT_TRUE(QFile::link(tmp.path() + "/secret.htm", forms + "/link.htm"));
    QString text, error;
    ASSERT_TRUE(ReadReportForm(forms, U("form.htm"), text, &error)) << error.toStdString();
    EXPECT_EQ(text, U("<p>Форма <#prib_name></p>"));
    // Each name must fail: a climb out, a link leaving the folder, an empty name, a missing file,
    // and an absolute path.
    for (const char* bad : {"../secret.htm", "link.htm", "", "missing.htm", "/etc/passwd"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ReadReportForm(forms, U(bad), text, &error));
    }
}

// ---------------------------------------------------------------- layouts

TEST(ReportLayout, ReadsPagesAndAssemblesInOrder) {
    TXmlDocument xml;
    // selected is accepted in any letter case of "true". "yes" or a missing attribute leave a page
    // unselected, and the XML comment node is skipped rather than read as a page.
    ASSERT_TRUE(xml.LoadFromText(Win(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<report><template>"
        "<frame fname=\"p1.htm\" selected=\"True\">Титульный лист</frame>"
        "<frame fname=\"p2.htm\" selected=\"TRUE\">Таблица оперативных данных</frame>"
        "<!-- comment --><frame fname=\"p3.htm\">Таблица перегрузок</frame>"
        "<frame fname=\"p4.htm\" selected=\"yes\">График оперативных данных</frame>"
        "<frame fname=\"p5.htm\" selected=\"true\">Приложение. Список параметров прибора</frame>"
        "</template><head fname=\"h.htm\"/><tail fname=\"t.htm\"/><pagebreak fname=\"b.htm\"/></report>")));
    const TCustomReportLayout l = ReadReportLayoutDocument(xml);
    ASSERT_EQ(l.Pages.size(), 5);
    EXPECT_EQ(l.Pages[0].PageTitle, U("Титульный лист"));
    EXPECT_EQ(l.Pages[4].PageFile, U("p5.htm"));
    QList<int> selected;
    for (int i = 0; i < l.Pages.size(); ++i)
        if (l.Pages[i].Selected) selected << i;
    EXPECT_EQ(selected, (QList<int>{0, 1, 4}));
    EXPECT_EQ(l.HeadFile, U("h.htm"));
    EXPECT_EQ(l.TailFile, U("t.htm"));
    EXPECT_EQ(l.BreakFile, U("b.htm"));

    // The reader callback gets each file name. Returning an empty string for p2 stands for a page
    // that yields no text.
    const QString text = AssembleReportText(l, selected, [](const QString& name) {
        return name == U("p2.htm") ? QString() : name.left(2) + U("\nline2\r\n");
    });
    // Traced: head, p1, break, (p2 empty), break, p5, tail. An empty page adds no text but still
    // gets the break before it, so the break appears twice. Every bare "\n" also comes out as
    // "\r\n".
    EXPECT_EQ(text, U("h.\r\nline2\r\np1\r\nline2\r\nb.\r\nline2\r\nb.\r\nline2\r\np5\r\nline2\r\nt.\r\nline2\r\n"));
}

// Traced steps: on step 0, Next depends only on HasLayout. On step 1 it needs a checked page with
// a layout, or else a selected file. On step 2 it needs a non-empty Name.
TEST(ReportWizardSteps, NextButtonAndFinish) {
    TReportWizardSteps s;
    s.HasLayout = true;
    EXPECT_TRUE(s.NextEnabled());
    EXPECT_FALSE(s.PrevEnabled());
    // Moving back from the first step reports Shown and leaves the step at 0.
    EXPECT_EQ(s.Move(-1), TReportWizardSteps::TMove::Shown);
    EXPECT_EQ(s.Step(), 0);
    s.Move(+1);
    EXPECT_EQ(TReportWizardSteps::StepCaption(s.Step()), U("Шаг 2. Выбор формы отчета"));
    EXPECT_FALSE(s.NextEnabled());
    s.AnyChecked = true;
    EXPECT_TRUE(s.NextEnabled());
    s.HasLayout = false;
    EXPECT_FALSE(s.NextEnabled());
    s.FileSelected = true;
    EXPECT_TRUE(s.NextEnabled());
    // The Next caption changes only on the last step. From there Move(+1) reports Finish and keeps
    // the step at 2 instead of going past the end.
    EXPECT_EQ(s.NextCaption(), U("&Далее >"));
    s.Move(+1);
    EXPECT_EQ(s.NextCaption(), U("Завершить"));
    EXPECT_FALSE(s.NextEnabled());
    s.Name = U("x");
    EXPECT_TRUE(s.NextEnabled());
    EXPECT_EQ(s.Move(+1), TReportWizardSteps::TMove::Finish);
    EXPECT_EQ(s.Step(), 2);
    s.Move(-1);
    s.Move(-1);
    EXPECT_EQ(s.Step(), 0);
}

// Before a report is built: the tables of a report are taken as shown and
// its chart as on screen, so the user is told when a table it prints was
// never loaded or holds less than the period asked for, or when the chart
// shows another period, and may go on or go back.
struct TCoverageCase {
    // Used as the gtest parameter name, so it must stay a valid identifier.
    const char* name;
    const char* pages;        // the report's page text
    // Which rows the report is to take: all, an interval or the flagged selection.
    TRowChoice choice;
    const char* from;         // the interval asked for (Interval)
    const char* to;
    bool dataLoaded;          // the data table's load (and the chart drawn from it)
    const char* dataBegin;
    const char* dataEnd;
    // Whether the overload table was loaded, and the period it holds.
    bool rstLoaded;
    const char* rstBegin;
    const char* rstEnd;
    std::vector<const char*> said;  // what the warning names; none: no warning
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const TCoverageCase& c, std::ostream* os) { *os << c.name; }

class ReportCoverage : public ::testing::TestWithParam<TCoverageCase> {};

// All times fall on one fixed day, so the dates the warning writes can be matched as text.
QDateTime At(const char* hhmm) {
    return QDateTime(QDate(2010, 5, 31), QTime::fromString(QString::fromLatin1(hhmm), QStringLiteral("hh:mm")));
}

TEST_P(ReportCoverage, SaysWhatTheReportLacksBeforeItIsBuilt) {
    const TCoverageCase& c = GetParam();
    TReportRows rows;
    rows.Choice = c.choice;
    if (c.from) rows.Begin = At(c.from);
    if (c.to) rows.End = At(c.to);
    TShownPeriod data, rst;
    if (c.dataLoaded) data = {true, At(c.dataBegin), At(c.dataEnd)};
    if (c.rstLoaded) rst = {true, At(c.rstBegin), At(c.rstEnd)};
    // ReportSourcesOf scans the page text for the tags that use the data table, the overload table
    // and the chart. Only these are checked, which is why a title page alone draws no warning.
    const TReportSources sources = ReportSourcesOf(U(c.pages));
    // The log holds 06:00 to 09:29.
    const QString warning = ReportCoverageWarning(sources, rows, data, rst, data, At("06:00"), At("09:29"));
    if (c.said.empty()) {
        EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
        return;
    }
    // Every expected phrase must appear in the warning.
    for (const char* s : c.said) EXPECT_TRUE(warning.contains(U(s))) << s << "\nin: " << warning.toStdString();
    const QStringList all{U("Таблица оперативных данных"), U("Таблица перегрузок"), U("График оперативных данных")};
    for (const QString& name : all) {
        bool wanted = false;
        // A phrase counts as naming a table or chart when it begins with that name. Names not
        // wanted this way must be absent, so no extra source is warned about.
        for (const char* s : c.said) wanted = wanted || U(s).startsWith(name);
        if (!wanted) {
            EXPECT_FALSE(warning.contains(name)) << name.toStdString() << "\nin: " << warning.toStdString();
        }
    }
}

// One page using all three sources: the data table, the overload table and the chart.
constexpr char kAllThree[] = "<p><#data_table cols=\"\" caption=\"x\"></p><#rst_table caption=\"y\"><#data_chart fname=\"c\">";

// Traced rules from the cases: an asked interval is first clipped to the log, so 05:00 to 10:00
// becomes 06:00 to 09:29 and matches the tables. Tables only need to cover the interval, but the
// chart must show exactly it: 07:30 to 08:00 inside 07:29 to 09:29 warns only about the chart.
const TCoverageCase kCoverageCases[] = {
    {"NothingLoadedBeforeRefresh", kAllThree, TRowChoice::All, nullptr, nullptr, false, "", "", false, "", "",
     {"Таблица оперативных данных не загружена", "Таблица перегрузок не загружена",
      "График оперативных данных не построен"}},
    {"NothingLoadedButOnlyTitlePage", "<p><#root_param name=\"KranName\"></p>", TRowChoice::All, nullptr, nullptr,
     false, "", "", false, "", "", {}},
    {"WholeTablesAsShown", kAllThree, TRowChoice::All, nullptr, nullptr, true, "07:29", "09:29", true, "06:00",
     "09:29", {}},
    {"IntervalOutsideTheLastTwoHours", kAllThree, TRowChoice::Interval, "06:30", "08:29", true, "07:29", "09:29",
     true, "06:00", "09:29",
     {"Таблица оперативных данных загружена за период с 31.05.2010 07:29:00 по 31.05.2010 09:29:00",
      "График оперативных данных показывает период с 31.05.2010 07:29:00 по 31.05.2010 09:29:00",
      "с 31.05.2010 06:30:00 по 31.05.2010 08:29:00"}},
    {"IntervalInsideTheLoadedPeriodChartShowsMore", kAllThree, TRowChoice::Interval, "07:30", "08:00", true,
     "07:29", "09:29", true, "06:00", "09:29",
     {"График оперативных данных показывает период с 31.05.2010 07:29:00 по 31.05.2010 09:29:00"}},
    {"IntervalEqualsTheLoadedPeriod", kAllThree, TRowChoice::Interval, "07:29", "09:29", true, "07:29", "09:29",
     true, "07:29", "09:29", {}},
    {"IntervalBeyondTheLogIsTheLog", kAllThree, TRowChoice::Interval, "05:00", "10:00", true, "06:00", "09:29",
     true, "06:00", "09:29", {}},
    {"OverloadTableShorterOnlyItIsUsed", "<#rst_table caption=\"y\">", TRowChoice::Interval, "06:30", "08:29", false,
     "", "", true, "07:29", "09:29", {"Таблица перегрузок загружена за период с 31.05.2010 07:29:00"}},
    {"SelectionFromATableNeverLoaded", "<#data_table caption=\"x\">", TRowChoice::Selection, nullptr, nullptr, false,
     "", "", true, "06:00", "09:29", {"Таблица оперативных данных не загружена"}},
    {"ChartAloneNotBuilt", "<#data_chart fname=\"c\">", TRowChoice::All, nullptr, nullptr, false, "", "", false, "",
     "", {"График оперативных данных не построен"}},
};

// The lambda names each instance after its case name, which gtest requires to be alphanumeric or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReportCoverage, ::testing::ValuesIn(kCoverageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- XSL

constexpr char kSheetHead[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"html\" encoding=\"windows-1251\"/>";

// ApplyXsl takes a document handle and the sheet's bytes, and returns Ok, the decoded Output and
// an Error text.
TEST(ReportXsl, AppliesSheetsAndKeepsTheirTexts) {
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(Win("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                                     "<Device><KranName val=\"КС-45717\"/></Device>")));
    // The whole sheet is converted so its bytes match the windows-1251 encoding it declares,
    // Cyrillic literal included.
    const TXslResult r = ApplyXsl(doc.Handle(), Win((std::string(kSheetHead) +
                                                     "<xsl:template match=\"/\"><tr><th>Модель крана</th><td>"
                                                     "<xsl:value-of select=\"Device/KranName/@val\"/></td></tr>"
                                                     "</xsl:template></xsl:stylesheet>")
                                                        .c_str()));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.Output.contains(U("<th>Модель крана</th>"))) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(U("<td>КС-45717</td>"))) << r.Output.toStdString();
    // The transform reads the document without changing it.
    EXPECT_EQ(doc.Root().Child("KranName").Attr("val"), U("КС-45717"));
    EXPECT_FALSE(ApplyXsl(doc.Handle(), "<not a sheet").Ok);
    // A sheet that is not XML, or a null document, must each give Ok false rather than output.
    EXPECT_FALSE(ApplyXsl(nullptr, Win(kSheetHead)).Ok);
}

TEST(ReportXsl, SheetsReadNoFilesAndWriteNone) {
    QTemporaryDir tmp;
    const QString secret = tmp.path() + "/secret.xml";
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<s>TOPSECRET</s>");
    }
    const QString out = tmp.path() + "/written.txt";
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText("<Device/>"));
    // Each body tries one way out of the sheet: document() on a local file or a URL, xsl:include,
    // xsl:import, and exsl:document writing a file.
    const std::vector<std::string> bodies = {
        "<xsl:template match=\"/\">[<xsl:copy-of select=\"document('file:///etc/passwd')\"/>]"
        "[<xsl:copy-of select=\"document('" + secret.toStdString() + "')\"/>]</xsl:template>",
        "<xsl:include href=\"" + secret.toStdString() + "\"/><xsl:template match=\"/\">x</xsl:template>",
        "<xsl:import href=\"file:///etc/passwd\"/><xsl:template match=\"/\">x</xsl:template>",
        "<xsl:template match=\"/\"><xsl:copy-of select=\"document('http://127.0.0.1:9/x.xml')\"/></xsl:template>",
        "<xsl:template match=\"/\" xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
        "<exsl:document href=\"" + out.toStdString() + "\">data</exsl:document>ok</xsl:template>",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        const TXslResult r = ApplyXsl(doc.Handle(), QByteArray::fromStdString(kSheetHead + body + "</xsl:stylesheet>"));
        // "root:" would appear if the passwd file were copied in, and TOPSECRET if the secret file
        // were. Ok itself is not checked: refusing the sheet or emitting nothing both pass.
        EXPECT_FALSE(r.Output.contains(U("root:")));
        EXPECT_FALSE(r.Output.contains(U("TOPSECRET")));
    }
    // Checked once after all bodies, since only the exsl:document sheet could have made this file.
    EXPECT_FALSE(QFile::exists(out));
}

// ---------------------------------------------------------------- frame tables

class FrameTableTags : public ::testing::Test {
protected:
    // Fixture members are built in declaration order, so settings and paths exist before doc is
    // constructed from them.
    QTemporaryDir tmp;
    TAppPaths paths{tmp.path(), "Quarvex3", tmp.path() + "/config"};
    TSettingsFile settings{tmp.path() + "/Quarvex3.ini"};
    TLogDocument doc{settings, paths};
    TFrameTable table{kDataTable};
    TPrmLimits limits;
    // Five columns: running number, date/time, two analog values and one digital value.
    QStringList headers{U("№"), U("Дата / время"), U("P1"), U("P2"), U("F3")};

    // Column 2 is analog with a maximum of 125 and no lower bound. Column 3 is a computed analog,
    // also with maximum 125, and column 4 is digital. The expected rows show 130 in column 2
    // printed as ### while 130 in column 3 prints as is.
    void SetUp() override {
        limits.resize(5);
        limits[2].Kind = kColumnAnalog;
        limits[2].MaxValue = 125;
        limits[2].NoMin = true;
        limits[3].Kind = kColumnAnalog;
        limits[3].IsCalc = true;
        limits[3].MaxValue = 125;
        limits[4].Kind = kColumnDigital;
    }
    // Loads days of frames one minute apart from 08:00 UTC, with a day separator only in a data
    // table. n runs across days, so every third frame overall (0, 3, 6, ...) has 130 in column 2
    // and the rest have 100.
    void fill(TFrameTable& t, int perDay, int days) {
        t.SetColumns(headers, limits);
        t.BeginLoad(QDateTime(), QDateTime());
        int n = 0;
        for (int d = 0; d < days; ++d) {
            const QDateTime day(QDate(2024, 3, 10 + d), QTime(8, 0), Qt::UTC);
            if (t.IsDataTable()) t.AddDaySeparator(day);
            for (int i = 0; i < perDay; ++i, ++n)
                t.AddFrame(day.addSecs(60 * i), {QString(), QString::number(n % 3 == 0 ? 130 : 100),
                                                 U("130"), U("0101")});
        }
        t.FinishLoad();
    }
};

TEST_F(FrameTableTags, DataTablePagesDayHeadingsAndLimits) {
    // 2 days of 60 frames give 120 rows.
    fill(table, 60, 2);
    TReportTagHandler h(doc, paths);
    h.SetTables({&table, {}}, {});
    // Table 0 is the data table. With 55 rows per sheet, 120 rows make sheets of 55, 55 and 10,
    // hence three closing tags and two continuation captions.
    const QString html = h.BuildFrameTable(0, U("all"), U("Таблица оперативных данных"), 55);
    const QStringList lines = html.split(U("\r\n"));
    EXPECT_EQ(lines.first(), U("<table class=\"rp_data\"; cellspacing= 0; align=\"center\";>"));
    EXPECT_EQ(lines.last(), U("</TABLE>"));
    EXPECT_EQ(html.count(U("</TABLE>")), 3);
    EXPECT_EQ(html.count(U("<caption>Таблица оперативных данных (продолжение)</caption>")), 2);
    // Day headings: both days, and again after each page break.
    EXPECT_EQ(html.count(U("<TH COLSPAN=3></TH>")), 4);
    const qsizetype firstBreak = html.indexOf(U("<!-- Начало новой страницы -->"));
    EXPECT_EQ(html.left(firstBreak).count(U("<TR>\r\n<TD>")), 55);
    // Running numbers and times in the data table: last 8 characters.
    EXPECT_TRUE(html.contains(U("<TR>\r\n<TD>1</TD>\r\n<TD>08:00:00</TD>\r\n<TD>###</TD>\r\n<TD>130</TD>\r\n<TD>0101</TD>")))
        << html.left(800).toStdString();
    EXPECT_TRUE(html.contains(U("<TH>P1</TH>\r\n<TH>P2</TH>\r\n<TH>F3</TH>")));
    // In the COLGROUP, after a centred column, the two analog columns align right and the digital
    // one is centred.
    EXPECT_TRUE(html.contains(U("<COLGROUP>\r\n<COL align=\"center\">\r\n<COL align=\"right\">\r\n<COL align=\"right\">\r\n<COL align=\"center\">")));
}

// A table written in sheets tells where each later sheet begins: just
// after the sheet break the table writes, at its next table; through the
// producer, where that is in the report.
TEST_F(FrameTableTags, LaterSheetsBeginJustAfterTheirBreaks) {
    fill(table, 60, 2);
    TReportTagHandler h(doc, paths);
    h.SetTables({&table, {}}, {});
    QList<qsizetype> starts;
    // The optional list receives the offset in html of each later sheet's table. Passing it must
    // not change the text, as the next check shows.
    const QString html = h.BuildFrameTable(0, U("all"), U("Таблица"), 55, &starts);
    EXPECT_EQ(html, h.BuildFrameTable(0, U("all"), U("Таблица"), 55));
    ASSERT_EQ(starts.size(), 2);
    for (const qsizetype at : starts) {
        EXPECT_TRUE(html.mid(at).startsWith(U("<table class=\"rp_data\"; cellspacing= 0; align=\"center\";>\r\n"
                                              "<caption>Таблица (продолжение)</caption>")));
        EXPECT_TRUE(html.left(at).endsWith(U("<hr class=\"pagebreak\"> <br class=\"pagebreak\">\r\n")));
    }
    // A row count of -1 gives one unpaged table, and the list is cleared rather than left holding
    // the previous starts.
    EXPECT_TRUE(h.BuildFrameTable(0, U("all"), U("x"), -1, &starts).size() > 0);
    EXPECT_TRUE(starts.isEmpty());

    // Traced: 120 rows at 55 give two later sheets. The overload table is not loaded and adds no
    // run. At 40, 120 divides exactly, and the table still writes a break and one more table after
    // the last row, so there are three later sheets.
    const QString page = U("<html><body>\r\n<p>Title</p>\r\n<#data_table rowcount=55 caption=\"Таблица\">\r\n"
                           "<#rst_table rowcount=5>\r\n<#data_table rowcount=40 caption=\"Еще\">\r\n</body></html>");
    qsizetype bodyStart = -1;
    // The second argument is an offset in the input; bodyStart receives where it landed in the
    // output after the tags before it were replaced.
    const QString out = h.Produce(page, page.indexOf(U("<p>")), &bodyStart);
    EXPECT_EQ(out.mid(bodyStart, 3), U("<p>"));
    ASSERT_EQ(h.SheetRuns().size(), 2) << "the overload table was not loaded: no sheets of its own";
    EXPECT_EQ(h.SheetRuns()[0].size(), 2);
    EXPECT_EQ(h.SheetRuns()[1].size(), 3);
    for (const QList<qsizetype>& run : h.SheetRuns())
        for (const qsizetype at : run) EXPECT_TRUE(out.mid(at).startsWith(U("<table class=\"rp_data\""))) << at;
    EXPECT_TRUE(out.mid(h.SheetRuns()[1][0]).contains(U("<caption>Еще (продолжение)</caption>")));
    // Every Produce starts a fresh record, so a page without tables leaves no runs.
    h.Produce(U("<p>none</p>"));
    EXPECT_TRUE(h.SheetRuns().isEmpty());
}

// A report written with its sheets: the record beside it names the places
// of its file where the body and each later sheet begin.
TEST_F(FrameTableTags, AProducedReportKeepsTheRecordOfItsSheets) {
    fill(table, 60, 2);
    TReportTagHandler h(doc, paths);
    h.SetTables({&table, {}}, {});
    // The head holds a character outside Windows-1251, which takes two UTF-16 units, and bare "\n"
    // line ends that the writer turns into "\r\n". BodyStart must still land on "<p>" in the
    // file's bytes, so the offsets are carried through both changes.
    const QString head = U("<html><head><title>Отчет 😀</title></head>\n<body>\n");
    const QString text = head + U("<p>Титул</p>\r\n<#data_table rowcount=30 caption=\"Данные\">\r\n</body></html>");
    const QString path = tmp.filePath(U("REPORTS/Отчет.htm"));
    QDir().mkpath(tmp.filePath("REPORTS"));
    // head.size() tells where the body begins in text; the writer keeps the body start and the
    // sheet starts in a record beside the report.
    const TReportBuildResult r = WriteProducedReport(h, path, text, head.size());
    ASSERT_TRUE(r.Ok) << qPrintable(r.Error);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const TReportSheets sheets = LoadReportSheets(path, bytes);
    EXPECT_EQ(bytes.mid(sheets.BodyStart).left(4), ToCp1251(U("<p>Т")));
    ASSERT_EQ(sheets.Runs.size(), 1);
    // 120 rows at 30 per sheet divide exactly, so four later sheets are recorded, not three.
    ASSERT_EQ(sheets.Runs[0].size(), 4) << "the last after the last row, as the table writes it";
    for (const qint64 at : sheets.Runs[0]) {
        EXPECT_TRUE(bytes.mid(at).startsWith("<table class=\"rp_data\"")) << at;
        EXPECT_TRUE(bytes.mid(at).contains(ToCp1251(U("<caption>Данные (продолжение)</caption>")))) << at;
    }
    // A report of another form (no head page known): nothing to print it
    // in parts by.
    ASSERT_TRUE(WriteProducedReport(h, path, text, -1).Ok);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(LoadReportSheets(path, again.readAll()).IsEmpty());
}

// A day heading of the data table writes its date the viewer's way (day,
// month, year in full), whatever the locale of the system or the program.
TEST_F(FrameTableTags, DayHeadingsWriteTheDateTheViewersWay) {
    // The default locale is saved so it can be put back after the loop; only EXPECTs run in
    // between, so the restore is always reached.
    const QLocale before;
    fill(table, 2, 2);
    TReportTagHandler h(doc, paths);
    h.SetTables({&table, {}}, {});
    for (const QLocale& system : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(system.name().toStdString());
        QLocale::setDefault(system);
        // The date must read dd.MM.yyyy under the C, US English and German defaults alike.
        const QString html = h.BuildFrameTable(0, U("all"), U("x"), -1);
        for (const char* day : {"10.03.2024", "11.03.2024"})
            EXPECT_TRUE(html.contains(U("<TH align=\"center\">%1</TH>").arg(U(day)))) << day << '\n'
                                                                                     << html.left(600).toStdString();
    }
    QLocale::setDefault(before);
}

TEST_F(FrameTableTags, OverloadTableColumnsAndChoices) {
    TFrameTable rst(kRstTable);
    // The overload table gets no day separators from fill, so it has no COLSPAN day headings and
    // writes the full date with the time in each row.
    fill(rst, 3, 2);
    fill(table, 3, 2);
    TReportTagHandler h(doc, paths);
    // The second member of each pair says whether a column is visible; here column 3 is hidden in
    // the data table.
    h.SetTables({&table, [](int c) { return c != 3; }}, {&rst, {}});
    const QString r = h.BuildFrameTable(1, QString(), U("Таблица перегрузок"), -1);
    EXPECT_FALSE(r.contains(U("COLSPAN")));
    EXPECT_TRUE(r.contains(U("<TD>10.03.2024 08:00:00</TD>")));
    EXPECT_EQ(r.count(U("</TABLE>")), 1);
    // Only columns 2 and 3: the heading keeps "№" and "Дата/время", the rows do not.
    const QString c = h.BuildFrameTable(0, U("2, 3"), U("x"), 0);
    EXPECT_TRUE(c.contains(U("<TH>№</TH>\r\n<TH>Дата/время</TH>\r\n<TH>P1</TH>\r\n<TH>P2</TH>\r\n</TR>")));
    EXPECT_TRUE(c.contains(U("<TR>\r\n<TD>###</TD>\r\n<TD>130</TD>\r\n</TR>")));
    // Hidden column 3 is left out when no list is given.
    EXPECT_FALSE(h.BuildFrameTable(0, QString(), U("x"), 0).contains(U("<TH>P2</TH>")));
    // A time range keeps the rows inside it; a selection only flagged rows.
    TReportRows rows;
    rows.Choice = TRowChoice::Interval;
    // Traced: day 2 has frames at 08:00, 08:01 and 08:02, and an end of 08:01 keeps the first two,
    // so the end is inclusive.
    rows.Begin = QDateTime(QDate(2024, 3, 11), QTime(0, 0), Qt::UTC);
    rows.End = QDateTime(QDate(2024, 3, 11), QTime(8, 1), Qt::UTC);
    h.SetRows(rows);
    EXPECT_EQ(h.BuildFrameTable(0, U("all"), U("x"), 0).count(U("<TR>\r\n<TD>")), 2);
    // Begin and End stay set, but under Selection only the flagged rows print.
    rows.Choice = TRowChoice::Selection;
    h.SetRows(rows);
    // The flags set by this call leave exactly two rows to print.
    table.SetFlagged(2, 3, true);
    EXPECT_EQ(h.BuildFrameTable(0, U("all"), U("x"), 0).count(U("<TR>\r\n<TD>")), 2);
    // A value that is no number prints as question marks.
    TFrameTable odd(kDataTable);
    odd.SetColumns(headers, limits);
    odd.BeginLoad(QDateTime(), QDateTime());
    odd.AddFrame(QDateTime(QDate(2024, 3, 10), QTime(8, 0), Qt::UTC), {QString(), U("--"), U(""), U("1")});
    odd.FinishLoad();
    h.SetTables({&odd, {}}, {});
    h.SetRows({});
    // "?\?" keeps the two question marks from being read as the start of a trigraph.
    EXPECT_TRUE(h.BuildFrameTable(0, U("all"), U("x"), 0).contains(U("<TD>?\?</TD>\r\n<TD></TD>")));
    // No table: no text.
    h.SetTables({}, {});
    EXPECT_EQ(h.BuildFrameTable(0, U("all"), U("x"), 0), QString());
}

// A table that holds only its one empty row (never loaded, or a load that
// took no frame) prints its heading alone: no day heading of the zero date,
// no data row.
TEST_F(FrameTableTags, TheEmptyRowOfATableNeverLoadedPrintsNothing) {
    struct Case {
        const char* label;
        int tag;
        bool loaded;
    };
    const Case cases[] = {{"data table never loaded", kDataTable, false},
                          {"data table of a load that took nothing", kDataTable, true},
                          {"overload table never loaded", kRstTable, false}};
    for (const Case& c : cases) {
        for (TRowChoice choice : {TRowChoice::All, TRowChoice::Selection}) {
            SCOPED_TRACE(std::string(c.label) + (choice == TRowChoice::All ? ", all rows" : ", flagged rows"));
            TFrameTable t(c.tag);
            t.SetColumns(headers, limits);
            if (c.loaded) {
                // A load over a whole day that adds no frame, the second case of the table.
                t.BeginLoad(QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::UTC),
                            QDateTime(QDate(2024, 3, 11), QTime(0, 0), Qt::UTC));
                t.FinishLoad();
            }
            // All three cases hold the same two rows, so only the handling of the empty one is
            // under check.
            ASSERT_EQ(t.RowCount(), 2);
            TReportTagHandler h(doc, paths);
            // Both slots hold the same table, so the tag number picks it whichever kind it is.
            h.SetTables({&t, {}}, {&t, {}});
            TReportRows rows;
            rows.Choice = choice;
            h.SetRows(rows);
            const QString html = h.BuildFrameTable(c.tag, U("all"), U("Таблица оперативных данных"), 55);
            EXPECT_EQ(html.count(U("<TR>")), 1) << html.toStdString();
            EXPECT_FALSE(html.contains(U("COLSPAN"))) << html.toStdString();
            // A day heading built from the empty row would show a date in 1899.
            EXPECT_FALSE(html.contains(U("1899"))) << html.toStdString();
            EXPECT_TRUE(html.startsWith(U("<table class=\"rp_data\"; cellspacing= 0; align=\"center\";>\r\n"
                                          "<caption>Таблица оперативных данных</caption>\r\n<TR>\r\n<TH>№</TH>")));
            EXPECT_TRUE(html.endsWith(U("<COL align=\"center\">\r\n</TABLE>"))) << html.toStdString();
        }
    }
}

// ---------------------------------------------------------------- report files

TEST_F(ReportFolder, ListSortAndDelete) {
    // The .html file, the .files folder and its pictures are all present so the listing can be
    // seen to skip them.
    touch(reports() + "/b.htm");
    touch(reports() + "/A.htm");
    touch(reports() + "/c.html");
    touch(reports() + "/b.files/chart.png");
    touch(reports() + "/b.files/lli.png");
    SetMtime(reports() + "/b.htm", QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    SetMtime(reports() + "/A.htm", QDateTime(QDate(2024, 1, 1), QTime(10, 1)));
    // Only the two .htm files are listed.
    QList<TReportEntry> list = ListReports(reports());
    ASSERT_EQ(list.size(), 2);
    // Sort column 1 is the modification date: with true the later file, A at 10:01, comes first.
    // SortKey is the local time as yyyyMMddhhmmss.
    SortReports(list, 1, true);
    EXPECT_EQ(list[0].Caption, U("A"));
    EXPECT_EQ(list[0].SortKey, U("20240101100100"));
    SortReports(list, 1, false);
    EXPECT_EQ(list[0].Caption, U("b"));
    // Column 0 sorts by name; with false "A" comes before "b".
    SortReports(list, 0, false);
    EXPECT_EQ(list[0].Caption, U("A"));
    // Deleting a report also removes its .files folder with what it holds, and leaves other
    // reports alone.
    DeleteReport(reports() + "/b.htm");
    EXPECT_FALSE(QFile::exists(reports() + "/b.htm"));
    EXPECT_FALSE(QFileInfo::exists(reports() + "/b.files"));
    EXPECT_TRUE(QFile::exists(reports() + "/A.htm"));
    // A missing folder is made when listed.
    EXPECT_TRUE(ListReports(tmp.path() + "/new/REPORTS").isEmpty());
    EXPECT_TRUE(QFileInfo(tmp.path() + "/new/REPORTS").isDir());
}

TEST_F(ReportFolder, ReportFileIsWindows1251WithCrLf) {
    const QString path = reports() + "/r.htm";
    QDir().mkpath(reports());
    // Traced: "\n" and "\r\n" both become "\r\n", a final "\r\n" is added, and the text is written
    // in Windows-1251.
    ASSERT_TRUE(WriteReportFile(path, U("<p>Отчет</p>\n<br>\r\nend")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Win("<p>Отчет</p>\r\n<br>\r\nend\r\n"));
}

// A report that cannot be written whole (here no file may grow beyond 64
// bytes) is no report: false with the reason, and the report of that name
// before it stays as it was.
TEST_F(ReportFolder, AReportFileThatCannotBeWrittenWholeLeavesTheOldOne) {
    const QString path = reports() + "/r.htm";
    touch(path, "old");
    // Runs the lambda in a child process under the size limit and brings back its string. "child
    // ended abnormally" is what comes back when the child dies.
    const std::string answer = run_with_file_size_limit(64, [&] {
        QString error;
        // 4000 characters can never fit within 64 bytes, so the write must fail and give a reason.
        if (WriteReportFile(path, QString(4000, u'x'), &error)) return std::string("written");
        return error.isEmpty() ? std::string("no reason") : error.toStdString();
    });
    EXPECT_NE(answer, "written");
    EXPECT_NE(answer, "no reason");
    EXPECT_NE(answer, "child ended abnormally");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // The listing includes hidden files, so any leftover temporary file from the failed write
    // would show here.
    EXPECT_EQ(QDir(reports()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.htm"});
}

TEST_F(ReportFolder, PageSetupIsReplacedAndRestored) {
    TSettingsFile ini(program + "/Quarvex3.ini");
    {
        // With no PageSetup section in the ini, the guard writes nothing, either on entry or on
        // exit.
        TPageSetupGuard g(ini);  // no section: nothing written
    }
    EXPECT_FALSE(ini.SectionExists(U("PageSetup")));
    // ReadPageSetup falls back to its own defaults, footer "&b&p", when the section is missing.
    EXPECT_EQ(ReadPageSetup(ini).Footer, U("&b&p"));
    ini.WriteString(U("PageSetup"), U("footer"), U("mine"));
    ini.WriteString(U("PageSetup"), U("margin_left"), U("1.5"));
    {
        // While the guard lives, the user's values are replaced with its own: footer "&b&p", left
        // margin 0.4 and top 0.2 inches.
        TPageSetupGuard g(ini);
        EXPECT_EQ(ini.ReadString(U("PageSetup"), U("footer")), U("&b&p"));
        const TPageSetupValues v = ReadPageSetup(ini);
        EXPECT_DOUBLE_EQ(v.MarginsInch.left(), 0.4);
        EXPECT_DOUBLE_EQ(v.MarginsInch.top(), 0.2);
    }
    // The file is read again to show the restore reached the disk. Keys the user had come back as
    // they were, but margin_top, which the user never had, keeps the guard's value.
    TSettingsFile again(program + "/Quarvex3.ini");
    EXPECT_EQ(again.ReadString(U("PageSetup"), U("footer")), U("mine"));
    EXPECT_EQ(again.ReadString(U("PageSetup"), U("margin_left")), U("1.5"));
    EXPECT_EQ(again.ReadString(U("PageSetup"), U("margin_top")), U("0.2"));  // did not exist before
    // With page 3 of 9, "&b&p" leaves the left part empty and puts the page number 3 on the right.
    const TPageTextParts p = ExpandPageText(U("&b&p"), 3, 9);
    EXPECT_EQ(p.Right, U("3"));
    EXPECT_TRUE(p.Left.isEmpty());
}

// ---------------------------------------------------------------- a whole report

class PicturesStub : public IReportPictures {
public:
    QStringList Saved;
    // Records each chart as "file WxH" and writes a three-byte file. It succeeds only when all
    // three bytes are written.
    bool SaveDataChart(const QString& path, int width, int height, QString*) override {
        Saved << QStringLiteral("%1 %2x%3").arg(QFileInfo(path).fileName()).arg(width).arg(height);
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("PNG") == 3;
    }
    // Writes no long-term charts and reports a count of 0.
    int SaveLongTermCharts(const QString&, const QString&, int, int, QString*) override { return 0; }
    // Two entries, the second unchecked. The legend check later expects one row from these two.
    QList<TLegendEntry> Legend() const override {
        TLegendEntry a;
        a.Column = 2;
        TLegendEntry b;
        b.Column = 3;
        b.Checked = false;
        return {a, b};
    }
};

// ---------------------------------------------------------------- a report that cannot be written

// A report that cannot be written (a full disk, a file size limit, a file
// in its picture folder's place) names the file or folder and the system's
// reason, and leaves nothing the build made: no report, no picture folder
// (with what it holds), no temporary file. A picture folder that was there
// before (an older report of the name) stays.
class FailedReport : public ReportFolder {
protected:
    // Declared after the base members, so the program folder and paths exist before these are
    // built.
    TSettingsFile settings{program + "/Quarvex3.ini"};
    TLogDocument doc{settings, paths};

    // Pictures written whole, as the program's own are, or named with the
    // reason.
    class WholePictures : public PicturesStub {
    public:
        // Writes the picture whole through WriteWholeFile. On failure it builds the same message
        // form the report uses for its own file: prefix, path, "\n\r", and the system reason.
        bool SaveDataChart(const QString& path, int, int, QString* error) override {
            QString reason;
            if (WriteWholeFile(path, "PNG", &reason)) return true;
            *error = U("Ошибка записи файла ") + path + U("\n\r") + reason;
            return false;
        }
    };

    // A report of about 200 KB, with a chart picture when asked.
    TReportBuildResult write(const QString& path, bool picture) {
        TReportTagHandler h(doc, paths);
        WholePictures pictures;
        h.SetPictures(&pictures);
        const QString text = U("<html><body>\r\n") +
                             (picture ? U("<img src=<#data_chart fname=\"chart.png\">>\r\n") : QString()) +
                             QString(200000, u'x') + U("\r\n</body></html>");
        // -1 as head size: no sheet record is written beside the report.
        return WriteProducedReport(h, path, text, -1);
    }
    // The entries of dir, by name, joined with '|'.
    static std::string entries(const QString& dir) {
        return QDir(dir)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .join(u'|')
            .toStdString();
    }
    // The system's text for an errno, decoded like local file names, matching the reason the code
    // under test reports.
    static QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
};

TEST_F(FailedReport, OnAFullDiskItNamesTheFileAndLeavesNothing) {
    // A 64k file system of its own; when it cannot be mounted the test is skipped with the reason.
    test::Small_tmpfs disk("64k");
    if (!disk.mounted()) GTEST_SKIP() << "no small file system: " << disk.reason();
    const QString folder = QString::fromStdString(disk.path()) + U("/REPORTS");
    ASSERT_TRUE(QDir().mkpath(folder));
    // An older report with its pictures, then the disk filled up.
    touch(folder + U("/старый.files/chart.png"), "old picture");
    {
        QFile filler(folder + U("/filler"));
        // Unbuffered, so each 4096-byte block goes straight to the disk and the loop stops at the
        // first short write, once the disk is full.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    struct Case {
        const char* name;
        bool picture;
    };
    // The two "старый" cases come after the others and reuse the name whose picture folder already
    // exists, so that folder must survive whether or not a new picture is asked.
    for (const Case c : {Case{"Отчет", false}, Case{"С графиком", true}, Case{"старый", true}, Case{"старый", false}}) {
        SCOPED_TRACE(std::string(c.name) + (c.picture ? " with a picture" : ""));
        const QString path = folder + u'/' + U(c.name) + U(".htm");
        const TReportBuildResult r = write(path, c.picture);
        ASSERT_FALSE(r.Ok);
        // With a picture the failure is in the picture folder. startsWith on the folder also
        // covers a message naming the chart file inside it.
        EXPECT_TRUE(r.Error.startsWith(U("Ошибка записи файла ") + (c.picture ? ReportFilesDirOf(path) : path)))
            << r.Error.toStdString();
        EXPECT_TRUE(r.Error.endsWith(U("\n\r") + reason(ENOSPC))) << r.Error.toStdString();
        // After each case only the filler and the older picture folder remain.
        EXPECT_EQ(entries(folder), "filler|старый.files");
    }
    EXPECT_EQ(entries(folder + U("/старый.files")), "chart.png");
}

TEST_F(FailedReport, UnderAFileSizeLimitItLeavesNoPictureFolder) {
    QDir().mkpath(reports());
    const QString path = reports() + U("/Отчет.htm");
    const std::string answer = run_with_file_size_limit(64, [&] {
        // Under a 64-byte limit, the 3-byte chart fits but the 200 KB report does not.
        const TReportBuildResult r = write(path, true);
        return r.Ok ? std::string("written") : r.Error.toStdString();
    });
    // The report file is named with EFBIG, and the picture folder made for this build is gone too,
    // leaving the folder empty.
    EXPECT_EQ(answer, (U("Ошибка записи файла ") + path + U("\n\r") + reason(EFBIG)).toStdString());
    EXPECT_EQ(entries(reports()), "");
}

TEST_F(FailedReport, AFileInThePictureFoldersPlaceIsNamed) {
    const QString path = reports() + U("/Отчет.htm");
    // A plain file sits where the picture folder would go.
    touch(ReportFilesDirOf(path), "a file");
    const TReportBuildResult r = write(path, true);
    ASSERT_FALSE(r.Ok);
    // The folder cannot be made, so the error names the folder with EEXIST. No report is written,
    // and the file is left as a file.
    EXPECT_EQ(r.Error, U("Не удалось создать папку ") + ReportFilesDirOf(path) + U("\n\r") + reason(EEXIST));
    EXPECT_EQ(entries(reports()), "Отчет.files");
    EXPECT_TRUE(QFileInfo(ReportFilesDirOf(path)).isFile());
}

class HostArchiveReport : public ReportFolder {
protected:
    TSettingsFile settings{program + "/Quarvex3.ini"};
    TLogDocument doc{settings, paths};

    // The base SetUp runs first so the program folder exists. A skip or fatal failure here keeps
    // the test body from running.
    void SetUp() override {
        ReportFolder::SetUp();
        const QString host = HostProgram();
        if (host.isEmpty()) GTEST_SKIP() << "qvbconv not built";
        const QString dump = tmp.path() + "/crane.qvb", qvd = tmp.path() + "/crane.qvd";
        QProcess sample;
        // Makes a sample dump with qvbsample from the QVX_BIN_DIR folder. The first argument
        // reappears later as the prib_mdf tag value.
        sample.start(qEnvironmentVariable("QVX_BIN_DIR") + "/qvbsample", QStringList{"004-02", dump, "70", "5"});
        ASSERT_TRUE(sample.waitForFinished(60000));
        ASSERT_EQ(sample.exitCode(), 0);
        QProcess conv;
        // Converts the dump into the log the document loads, reading the kits folder, and waits up
        // to 120 s.
        conv.start(host, QStringList{dump, "-o", qvd, "--kits", KitsDir()});
        ASSERT_TRUE(conv.waitForFinished(120000));
        ASSERT_EQ(conv.exitCode(), 0) << conv.readAllStandardError().toStdString();
        ASSERT_TRUE(doc.LoadLog(qvd).IsOk());
    }
};

TEST_F(HostArchiveReport, StandardLayoutGivesTheWholeReport) {
    const auto layout = ReadReportLayout(doc);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->Pages.size(), 5);
    QList<int> chosen;
    for (int i = 0; i < layout->Pages.size(); ++i)
        if (layout->Pages[i].Selected) chosen << i;
    EXPECT_EQ(chosen, (QList<int>{0, 1, 4}));
    // Inserting 3 at position 2 gives {0, 1, 3, 4}, keeping the chosen pages in layout order.
    chosen.insert(2, 3);  // the chart page as well

    TFrameTable data(kDataTable);
    data.SetColumns(doc.Params());
    data.BeginLoad(QDateTime(), QDateTime());
    // One day separator and one frame, with "1" in every value column from 2 on, so the data table
    // has exactly one row to print.
    data.AddDaySeparator(QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC));
    QStringList vals{QString()};
    for (int c = 2; c < data.ColumnCount(); ++c) vals << U("1");
    data.AddFrame(QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC), vals);
    data.FinishLoad();

    TReportTagHandler h(doc, paths);
    h.SetTables({&data, {}}, {});
    PicturesStub pictures;
    h.SetPictures(&pictures);
    TReportRequest req;
    // The report file is named from "Кран №1", so pictures go to "Кран №1.files".
    req.ReportPath = ReportPathOf(reports(), U("Кран №1"));
    req.Layout = layout.get();
    req.ChosenPages = chosen;
    QDir().mkpath(reports());
    const TReportBuildResult r = BuildReportFile(h, req);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();

    QFile f(req.ReportPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // No blank line survives, and every "\n" in the file is part of a "\r\n".
    EXPECT_FALSE(bytes.contains("\n\n"));
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    const QString html = FromCp1251(bytes);
    // Every tag of every form was replaced, and no XSL step reported a processing error.
    EXPECT_FALSE(html.contains(U("<#")));
    EXPECT_FALSE(html.contains(U("ошибка обработки"))) << html.toStdString();
    // head, front page (root and data sheets), break, table, break, chart, break, parameter list, tail
    const QStringList order = {U("<title>Отчет</title>"), U("<style type=\"text/css\">"),
                               U("Модель крана; заводской номер:"), U("Статистика поднятых грузов"),
                               U("<!-- Начало новой страницы -->"), U("<caption>Таблица оперативных данных</caption>"),
                               U("<!-- Начало новой страницы -->"), U("<img src=\"Кран №1.files/chart.png\">"),
                               U("<!-- Начало новой страницы -->"), U("Таблица аналоговых параметров"),
                               U("Таблица дискретных параметров"), U("</body>")};
    // Each piece is searched for after the end of the one before, so the checks prove order as
    // well as presence.
    qsizetype at = 0;
    for (const QString& s : order) {
        const qsizetype next = html.indexOf(s, at);
        ASSERT_GE(next, 0) << s.toStdString() << "\n" << html.toStdString();
        at = next + s.size();
    }
    // Parameter rows of the description's analog parameters came from the sheet.
    const QString firstShort = doc.PribXml().Root().Child("Parameters").ChildAt(0).Child("Title").Attr("ShortName");
    EXPECT_TRUE(html.contains(firstShort));
    // The picture folder beside the report, with the chart of the asked size.
    EXPECT_EQ(pictures.Saved, (QStringList{U("chart.png 650x400")}));
    EXPECT_TRUE(QFile::exists(reports() + U("/Кран №1.files/chart.png")));

    // Tags of the report forms over the same log.
    EXPECT_EQ(h.HandleTag(U("root_filename"), {}), U("crane.qvd"));
    EXPECT_EQ(h.HandleTag(U("root_data_filename"), {}), U("data.xml"));
    EXPECT_EQ(h.HandleTag(U("prib_mdf"), {}), U("004-02"));
    EXPECT_EQ(h.HandleTag(U("prib_typeid"), {}), QString());
    EXPECT_EQ(h.HandleTag(U("root_begin_time"), {}), doc.RootXml().Root().Child("devOpTime").Attr("BeginDT"));
    TTagParams p;
    // Parameter names ignore case, so NAME is found as name. Tag names do not: Root_param is
    // unknown and gives an empty string.
    p.Add(U("NAME"), U("KranNumber"));
    EXPECT_TRUE(h.HandleTag(U("root_param"), p).startsWith(U("<TR><TD>")));
    EXPECT_EQ(h.HandleTag(U("Root_param"), p), QString());
    TTagParams src;
    src.Add(U("src"), U("log"));
    src.Add(U("template"), U("std_cycles13.xsl"));
    // "log" is not a data source the handler accepts, so it returns its error text instead of
    // output.
    EXPECT_EQ(h.HandleTag(U("apply_xsl"), src), U("указан неверный источник данных"));
    TTagParams data2;
    data2.Add(U("src"), U("Data"));
    data2.Add(U("template"), U("std_cycles13.xsl"));
    EXPECT_TRUE(h.HandleTag(U("apply_xsl"), data2).contains(U("Статистика поднятых грузов")));
    TTagParams missing;
    missing.Add(U("src"), U("root"));
    missing.Add(U("template"), U("../../etc/passwd"));
    // A template path that climbs out is not read; the handler returns the error text naming the
    // template.
    EXPECT_EQ(h.HandleTag(U("apply_xsl"), missing), U("ошибка обработки ../../etc/passwd"));
    TTagParams css;
    css.Add(U("src"), U("none.css"));
    // The source is copied into the link as given, without checking that the file exists.
    EXPECT_EQ(h.HandleTag(U("use_css"), css), U("<link rel=\"stylesheet\" type=\"text/css\" href=\"none.css\">"));
    TTagParams analogs;
    analogs.Add(U("id"), U("analogs"));
    const QString rows = h.HandleTag(U("prib_param"), analogs);
    EXPECT_TRUE(rows.startsWith(U("<TR>\r\n<TD>"))) << rows.toStdString();
    // Without an id, prib_param gives no rows.
    EXPECT_EQ(h.HandleTag(U("prib_param"), TTagParams()), QString());
    const QString legend = h.BuildLegendRows();
    // Only the checked legend entry prints, with FF0000 as the first colour.
    EXPECT_TRUE(legend.startsWith(U("<TR>\r\n<TD><HR COLOR=FF0000></TD>"))) << legend.toStdString();
    EXPECT_EQ(legend.count(U("<TR>")), 1);
    // A picture name cannot lead out of the picture folder.
    TTagParams evil;
    evil.Add(U("fname"), U("../../evil.png"));
    // Only the file name is kept, so the picture lands in the picture folder of the report last
    // built.
    EXPECT_EQ(h.HandleTag(U("data_chart"), evil), U("\"Кран №1.files/evil.png\""));
    EXPECT_FALSE(QFile::exists(tmp.path() + "/evil.png"));
    EXPECT_TRUE(QFile::exists(reports() + U("/Кран №1.files/evil.png")));
}

TEST_F(HostArchiveReport, LongTermRows) {
    TReportTagHandler h(doc, paths);
    const TXmlElement tl = doc.DataXml().Root().Child("TableList");
    ASSERT_TRUE(tl);
    // Uses LDtable when the table list has it, otherwise its second child.
    const QString name = tl.Child("LDtable") ? U("LDtable") : tl.ChildAt(1).Name();
    const QString all = h.BuildLongTermRows(name, QString());
    EXPECT_TRUE(all.startsWith(U("<TR>\r\n<TD>"))) << all.toStdString();
    // Child takes a char pointer, hence the UTF-8 conversion. The name of the first entry is then
    // used to select rows.
    const QString first = tl.Child(name.toUtf8().constData()).ChildAt(0).Name();
    const QString one = h.BuildLongTermRows(name, first);
    EXPECT_EQ(one.count(U("<TR>")), 2);
    // An unknown table gives an empty string.
    EXPECT_EQ(h.BuildLongTermRows(U("NoSuchTable"), QString()), QString());
}

} // namespace
