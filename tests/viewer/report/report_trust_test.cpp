// What a report takes from an archive and from the log's texts: style sheets
// that would never end are stopped, report pages and style sheets are used
// only as sign.txt lists them (and a report of unlisted ones says so), and
// the log's values go into the report's HTML as text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codepage_qt.h"
#include "frame_table.h"
#include "log_document.h"
#include "report_builder.h"
#include "report_engine.h"
#include "report_layout.h"
#include "report_naming.h"
#include "settings_file.h"
#include "program_folder.h"
#include "test_archives.h"
#include "xml_document.h"
#include "xsl_producer.h"

using namespace qvx;
using namespace qvx::test;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

const std::string kSheetHead =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"html\" encoding=\"windows-1251\"/>";

// A template that calls itself twice, 40 levels deep: 2^40 calls.
std::string TwiceFortyDeep() {
    return kSheetHead +
           "<xsl:template match=\"/\"><xsl:call-template name=\"r\"><xsl:with-param name=\"d\" select=\"0\"/>"
           "</xsl:call-template></xsl:template>"
           "<xsl:template name=\"r\"><xsl:param name=\"d\"/><xsl:if test=\"$d &lt; 40\">"
           "<xsl:call-template name=\"r\"><xsl:with-param name=\"d\" select=\"$d + 1\"/></xsl:call-template>"
           "<xsl:call-template name=\"r\"><xsl:with-param name=\"d\" select=\"$d + 1\"/></xsl:call-template>"
           "</xsl:if></xsl:template></xsl:stylesheet>";
}

// The same fan-out without one XPath expression: 40 named templates, each
// calling the next one twice.
std::string ChainOfForty() {
    std::string s = kSheetHead + "<xsl:template match=\"/\"><xsl:call-template name=\"t0\"/></xsl:template>";
    for (int i = 0; i < 40; ++i) {
        const std::string next = "<xsl:call-template name=\"t" + std::to_string(i + 1) + "\"/>";
        s += "<xsl:template name=\"t" + std::to_string(i) + "\"><b>" + next + next + "</b></xsl:template>";
    }
    return s + "<xsl:template name=\"t40\">x</xsl:template></xsl:stylesheet>";
}

// A template that calls itself without end.
std::string Endless() {
    return kSheetHead +
           "<xsl:template match=\"/\"><xsl:call-template name=\"r\"/></xsl:template>"
           "<xsl:template name=\"r\"><xsl:call-template name=\"r\"/></xsl:template></xsl:stylesheet>";
}

// One XPath expression whose work grows with the fourth power of the document.
std::string NestedCounts() {
    return kSheetHead +
           "<xsl:template match=\"/\"><xsl:value-of select=\"count(//*[count(//*[count(//*[count(//*) &gt; 0])"
           " &gt; 0]) &gt; 0])\"/></xsl:template></xsl:stylesheet>";
}

QByteArray WideDocument(int children) {
    QByteArray s = "<Device>";
    for (int i = 0; i < children; ++i) s += "<P/>";
    return s + "</Device>";
}

// A string made `times` times longer at each of `depth` calls of a template
// that calls itself: far beyond any memory in some forty instructions.
std::string GrownString(int times, int depth) {
    std::string args = "$s";
    for (int i = 1; i < times; ++i) args += ",$s";
    return kSheetHead +
           "<xsl:template match=\"/\"><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" "
           "select=\"'0123456789abcdef'\"/><xsl:with-param name=\"n\" select=\"" + std::to_string(depth) +
           "\"/></xsl:call-template></xsl:template><xsl:template name=\"d\"><xsl:param name=\"s\"/>"
           "<xsl:param name=\"n\"/><xsl:choose><xsl:when test=\"$n = 0\"><xsl:value-of "
           "select=\"string-length($s)\"/></xsl:when><xsl:otherwise><xsl:call-template name=\"d\">"
           "<xsl:with-param name=\"s\" select=\"concat(" + args + ")\"/>"
           "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:otherwise></xsl:choose>"
           "</xsl:template></xsl:stylesheet>";
}

// The whole document copied into the output inside three nested loops over
// every node and attribute.
std::string CopiesInThreeLoops() {
    const std::string each = "<xsl:for-each select=\"//node()|//@*\">";
    return kSheetHead + "<xsl:template match=\"/\">" + each + each + each +
           "<xsl:copy-of select=\"/\"/></xsl:for-each></xsl:for-each></xsl:for-each></xsl:template>"
           "</xsl:stylesheet>";
}

// A string of 16 MiB made once (within any bound of memory), then measured
// again and again: few instructions and XPath operations, each of them long.
std::string LongStringWith(const std::string& body) {
    return kSheetHead +
           "<xsl:template name=\"d\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/><xsl:choose>"
           "<xsl:when test=\"$n = 0\"><xsl:value-of select=\"$s\"/></xsl:when><xsl:otherwise>"
           "<xsl:call-template name=\"d\"><xsl:with-param name=\"s\" select=\"concat($s,$s)\"/>"
           "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:otherwise></xsl:choose>"
           "</xsl:template>"
           "<xsl:variable name=\"big\"><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" "
           "select=\"'0123456789abcdef'\"/><xsl:with-param name=\"n\" select=\"20\"/></xsl:call-template>"
           "</xsl:variable><xsl:variable name=\"s\" select=\"string($big)\"/>"
           "<xsl:template match=\"/\">" + body + "</xsl:template></xsl:stylesheet>";
}

// The sanitizer's allocator keeps freed blocks and maps its own shadow: no
// bound of address space or figure of resident memory means anything there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainMalloc = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPlainMalloc = false;
#else
constexpr bool kPlainMalloc = true;
#endif
#else
constexpr bool kPlainMalloc = true;
#endif

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"), -1 when missing.
long StatusKb(const char* field) {
    long kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::strtol(line + n + 1, nullptr, 10);
        std::fclose(f);
    }
    return kb;
}

// A sheet run in a child process whose address space may grow by 2 GiB at
// most (a sheet not held within its bound fails there instead of taking the
// machine's memory) and that a watchdog ends after a minute.
struct TChildRun {
    std::string Outcome;  // "stopped", "ok", the error, or how the child ended
    long GrownMiB = 0;    // how far the child's resident memory grew above where it stood
};

TChildRun ApplyInChild(const TXmlDocument& doc, const std::string& sheet) {
    int fds[2];
    if (::pipe(fds) != 0) return {"pipe failed"};
    const pid_t pid = ::fork();
    if (pid < 0) return {"fork failed"};
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(60);
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(2) << 30);
        const rlimit lim{limit, limit};
        if (kPlainMalloc && (pages <= 0 || ::setrlimit(RLIMIT_AS, &lim) != 0)) ::_exit(3);
        const long before = StatusKb("VmRSS");
        const TXslResult r = ApplyXsl(doc.Handle(), QByteArray::fromStdString(sheet));
        const long grown = (StatusKb("VmHWM") - before) / 1024;
        const std::string answer =
            (r.Stopped ? std::string("stopped") : r.Ok ? std::string("ok") : r.Error.toStdString()) + "\n" +
            std::to_string(grown);
        const bool written = ::write(fds[1], answer.data(), answer.size()) == ssize_t(answer.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        answer.append(buf, std::size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status)) return {"child ended by signal " + std::to_string(WTERMSIG(status))};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"child ended with " + std::to_string(status)};
    const std::size_t nl = answer.find('\n');
    if (nl == std::string::npos) return {answer};
    return {answer.substr(0, nl), std::strtol(answer.c_str() + nl + 1, nullptr, 10)};
}

const std::vector<std::string> kCoreNames{"root.xml", "data.xml", "tpchr_001.xml", "tpchr_002.xml", "tp_001.xml"};

} // namespace

// ---------------------------------------------------------------- style sheets that never end

TEST(ReportXslBound, SheetsThatWouldNotEndAreStopped) {
    struct Case {
        const char* label;
        std::string sheet;
    };
    const std::vector<Case> cases = {{"twice, 40 deep", TwiceFortyDeep()},
                                     {"a chain of 40 named templates", ChainOfForty()},
                                     {"endless recursion", Endless()},
                                     {"nested counts over a wide document", NestedCounts()}};
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(WideDocument(400)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TXslResult r = ApplyXsl(doc.Handle(), QByteArray::fromStdString(c.sheet));
        EXPECT_FALSE(r.Ok);
    }
    // A sheet of the usual size still runs to its end after a stopped one.
    const TXslResult ok = ApplyXsl(doc.Handle(), QByteArray::fromStdString(
                                                     kSheetHead + "<xsl:template match=\"/\"><xsl:for-each "
                                                                  "select=\"//P\">p</xsl:for-each></xsl:template>"
                                                                  "</xsl:stylesheet>"));
    ASSERT_TRUE(ok.Ok) << ok.Error.toStdString();
    EXPECT_EQ(ok.Output.count(U("p")), 400);
}

// Sheets whose steps are few but whose memory or time is not: each is
// stopped within the bounds of a transformation, as one of too many steps is.
TEST(ReportXslBound, SheetsThatWouldGrowOrRunOnWithFewStepsAreStopped) {
    struct Case {
        const char* label;
        std::string sheet;
    };
    const std::vector<Case> cases = {
        {"a string doubled 34 times", GrownString(2, 34)},
        {"a string made eight times longer 12 times", GrownString(8, 12)},
        {"the document copied in three nested loops", CopiesInThreeLoops()},
        {"a long string measured in nested loops",
         LongStringWith("<xsl:for-each select=\"//P\"><xsl:for-each select=\"//P\">"
                        "<xsl:value-of select=\"string-length($s)\"/></xsl:for-each></xsl:for-each>")},
        {"a long string measured in one expression",
         LongStringWith("<xsl:value-of select=\"count(//P[count(//P[string-length($s) &gt; 0]) &gt; 0])\"/>")},
    };
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromText(WideDocument(400)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TChildRun run = ApplyInChild(doc, c.sheet);
        EXPECT_EQ(run.Outcome, "stopped");
        // The bound of memory holds within one instruction: a string made
        // eight times longer at one stroke does not take much beyond it.
        if (kPlainMalloc) {
            EXPECT_LT(run.GrownMiB, 512);
        }
    }
}

class ReportArchive : public ProgramFolderTest {
protected:
    TLogDocument doc{settings, paths};

    void SetUp() override { QDir().mkpath(program + "/REPORTS"); }

    // The sample log with a layout of one page that applies a style sheet
    // and takes a CSS file, all as members.
    static FileSet WithReport(const std::string& sheet) {
        FileSet f = SampleLog();
        f["std_report.xml"] =
            Cp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><report><template>"
                   "<frame fname=\"page.htm\" selected=\"true\">Титульный лист</frame></template>"
                   "<head fname=\"head.htm\"/><tail fname=\"tail.htm\"/><pagebreak fname=\"break.htm\"/></report>");
        f["head.htm"] = "<html><head><#use_css src=\"std.css\"></head><body>";
        f["page.htm"] = Cp1251("<h1>Отчет</h1><table><#apply_xsl src=\"root\" template=\"std.xsl\"></table>");
        f["tail.htm"] = "</body></html>";
        f["break.htm"] = "<hr>";
        f["std.css"] = "h1 { color: red; }";
        f["std.xsl"] = sheet;
        Resign(f);
        return f;
    }
    static std::string PlainSheet() {
        return kSheetHead + "<xsl:template match=\"/\"><tr><td><xsl:value-of select=\"Device/KranName/@val\"/>"
                            "</td></tr></xsl:template></xsl:stylesheet>";
    }
    TReportBuildResult build(const FileSet& files, QString* html = nullptr) {
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        EXPECT_TRUE(out.IsOk()) << out.Message.toStdString();
        const auto layout = ReadReportLayout(doc);
        EXPECT_TRUE(layout);
        TReportTagHandler h(doc, paths);
        TReportRequest req;
        req.ReportPath = ReportPathOf(program + "/REPORTS", U("r"));
        req.Layout = layout.get();
        req.ChosenPages = {0};
        const TReportBuildResult r = BuildReportFile(h, req);
        if (html && r.Ok) *html = FromCp1251(QByteArray::fromStdString(ReadFile(req.ReportPath)));
        return r;
    }
};

TEST_F(ReportArchive, AStoppedSheetIsNamedAndLeftOutOfTheReport) {
    for (const std::string& sheet : {TwiceFortyDeep(), ChainOfForty()}) {
        QString html;
        const TReportBuildResult r = build(WithReport(sheet), &html);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_TRUE(html.contains(U("ошибка обработки std.xsl"))) << html.toStdString();
        EXPECT_TRUE(html.contains(U("<h1>Отчет</h1>")));
        EXPECT_EQ(r.Warnings, QStringList{U("Обработка таблиц стилей прервана, их результат не вошел в отчет:\n\r"
                                            "std.xsl: не завершилась за допустимое число шагов")});
    }
}

// ---------------------------------------------------------------- report pages and sign.txt

TEST_F(ReportArchive, ListedPagesAndSheetsThatMatchGiveTheReportWithoutANote) {
    QString html;
    const TReportBuildResult r = build(WithReport(PlainSheet()), &html);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(r.PagesUnsigned);
    EXPECT_TRUE(r.Warnings.isEmpty());
    EXPECT_TRUE(html.contains(U("<style type=\"text/css\">h1 { color: red; }</style>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(U("<td>КС-55713-1К</td>"))) << html.toStdString();
}

// A listed page, style sheet or layout changed after signing: no report,
// and the message names the member.
TEST_F(ReportArchive, AChangedListedPageOrSheetIsRefused) {
    struct Case {
        const char* member;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"page.htm", Cp1251("<h1>Отчет</h1><p>Максимальная грузоподъемность, т: 50.0</p>")},
        {"head.htm", "<html><head></head><body><p>x</p>"},
        {"std.xsl", kSheetHead + "<xsl:template match=\"/\">50.0</xsl:template></xsl:stylesheet>"},
        {"std.css", "h1 { display: none; }"},
        {"std_report.xml",
         "<report><template><frame fname=\"page.htm\" selected=\"true\">x</frame></template>"
         "<head fname=\"head.htm\"/><tail fname=\"tail.htm\"/><pagebreak fname=\"break.htm\"/></report>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        FileSet files = WithReport(PlainSheet());
        files[c.member] = c.content;
        const TReportBuildResult r = build(files);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error, U("Файл отчета не прошел проверку цифровой подписи : \n\r") + U(c.member));
        EXPECT_FALSE(QFile::exists(ReportPathOf(program + "/REPORTS", U("r"))));
    }
}

// sign.txt of another producer lists none of them: the report is built and
// says that its pages are not covered by the signature.
TEST_F(ReportArchive, UnlistedPagesGiveTheReportWithANote) {
    FileSet files = WithReport(PlainSheet());
    files["sign.txt"] = SignLetters(files, kCoreNames);
    const TReportBuildResult r = build(files);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.PagesUnsigned);
}

// ---------------------------------------------------------------- values as text

TEST_F(ReportArchive, ValuesOfTheLogGoIntoTheReportAsText) {
    FileSet files = SampleLog();
    auto replace = [&](const char* member, const std::string& from, const std::string& to) {
        std::string& s = files[member];
        const auto at = s.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
    };
    replace("root.xml", Cp1251("val=\"КС-55713-1К\">Наименование крана"), "val=\"&lt;b&gt;A&amp;B\">Name &lt;i&gt;");
    replace("root.xml", "BeginDT=\"2014/01/10 00:00:00\"", "BeginDT=\"&lt;1&gt;\"");
    replace("004-01.xml", Cp1251("<Title>ОНК-160С</Title>"), "<Title>T&lt;1&gt;&amp;</Title>");
    replace("004-01.xml", Cp1251("Прибор безопасности крана ОНК-160С"), "&lt;img src=x&gt;");
    replace("004-01.xml", Cp1251("ShortName=\"UgStr\""), "ShortName=\"U&lt;g&gt;\"");
    replace("004-01.xml", Cp1251("вых. 1</Bit>"), "&lt;s&gt;1&amp;2</Bit>");
    replace("data.xml", Cp1251("<Mch val=\"1234.5\">Моточасы</Mch>"), "<Mch val=\"1&lt;2\">M&amp;h</Mch>");
    Resign(files);
    ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
    TReportTagHandler h(doc, paths);
    auto tag = [&h](const char* name, std::vector<std::pair<const char*, const char*>> params = {}) {
        TTagParams p;
        for (const auto& [n, v] : params) p.Add(U(n), U(v));
        return h.HandleTag(U(name), p);
    };
    EXPECT_EQ(tag("root_param", {{"name", "KranName"}}),
              U("<TR><TD>Name &lt;i&gt;</TD><TD>&lt;b&gt;A&amp;B</TD></TR>"));
    EXPECT_EQ(tag("root_begin_time"), U("&lt;1&gt;"));
    EXPECT_EQ(tag("prib_name"), U("T&lt;1&gt;&amp;"));
    EXPECT_EQ(tag("prib_descr"), U("&lt;img src=x&gt;"));
    const QString lli = tag("lli_table", {{"name", "LLItable"}});
    EXPECT_TRUE(lli.contains(U("<TD>M&amp;h</TD>\r\n<TD>1&lt;2</TD>"))) << lli.toStdString();
    const QString analogs = tag("prib_param", {{"id", "analogs"}});
    EXPECT_TRUE(analogs.contains(U("<TD>U&lt;g&gt;</TD>"))) << analogs.toStdString();
    const QString digitals = tag("prib_param", {{"id", "digitals"}});
    EXPECT_TRUE(digitals.contains(U("[0] : &lt;s&gt;1&amp;2<BR>"))) << digitals.toStdString();

    // Table cells and headers.
    TFrameTable table(kDataTable);
    table.SetColumns(doc.Params());
    table.BeginLoad(QDateTime(), QDateTime());
    table.AddFrame(QDateTime(QDate(2024, 3, 10), QTime(8, 0), Qt::UTC), {QString(), U("1"), U("2"), U("<b>&1")});
    table.FinishLoad();
    h.SetTables({&table, {}}, {});
    const QString t = h.BuildFrameTable(0, U("all"), U("<i>Таблица</i>"), 0);
    EXPECT_TRUE(t.contains(U("<TD>&lt;b&gt;&amp;1</TD>"))) << t.toStdString();
    EXPECT_TRUE(t.contains(U("<TH>U&lt;g&gt;</TH>"))) << t.toStdString();
    // The caption is the page's own text, markup and all.
    EXPECT_TRUE(t.contains(U("<caption><i>Таблица</i></caption>"))) << t.toStdString();
}

// What the tags put in on purpose stays markup: the output of a style
// sheet, an inline style sheet.
TEST_F(ReportArchive, SheetOutputAndStylesStayMarkup) {
    ASSERT_TRUE(doc.LoadLog(archive(WithReport(PlainSheet()))).IsOk());
    TReportTagHandler h(doc, paths);
    TTagParams xsl;
    xsl.Add(U("src"), U("root"));
    xsl.Add(U("template"), U("std.xsl"));
    EXPECT_EQ(h.HandleTag(U("apply_xsl"), xsl).trimmed(), U("<tr><td>КС-55713-1К</td></tr>"));
    TTagParams css;
    css.Add(U("src"), U("std.css"));
    EXPECT_EQ(h.HandleTag(U("use_css"), css), U("<style type=\"text/css\">h1 { color: red; }</style>"));
}

// A style sheet's name comes from the page as a file name: where the sheet
// cannot be applied, the report names it as text, whatever it holds (the
// sheet is missing, or there and failing).
struct HostileSheetName {
    const char* name;
    const char* shown;  // as the report's HTML has it
};

class ReportSheetName : public ReportArchive, public ::testing::WithParamInterface<HostileSheetName> {};

TEST_P(ReportSheetName, AFailingSheetIsNamedAsText) {
    const HostileSheetName& c = GetParam();
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "a member that is no style sheet" : "no sheet of that name");
        FileSet files = WithReport(PlainSheet());
        if (present) files[c.name] = "not a style sheet";
        files["sign.txt"] = SignLetters(files, kCoreNames);
        ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
        TReportTagHandler h(doc, paths);
        TTagParams xsl;
        xsl.Add(U("src"), U("root"));
        xsl.Add(U("template"), U(c.name));
        EXPECT_EQ(h.HandleTag(U("apply_xsl"), xsl).toStdString(), "ошибка обработки " + std::string(c.shown));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReportSheetName,
    ::testing::Values(HostileSheetName{"<b>std</b>.xsl", "&lt;b&gt;std&lt;/b&gt;.xsl"},
                      HostileSheetName{"[*]<img src=x>.xsl", "[*]&lt;img src=x&gt;.xsl"},
                      HostileSheetName{"a&amp;b.xsl", "a&amp;amp;b.xsl"},
                      HostileSheetName{"<!--.xsl", "&lt;!--.xsl"},
                      HostileSheetName{"x\">.xsl", "x&quot;&gt;.xsl"}));

// The box that names the stopped sheets names one a line: a line break in a
// sheet's name (a member of that name) does not make it two.
TEST_F(ReportArchive, AStoppedSheetIsNamedOnOneLine) {
    FileSet files = WithReport(TwiceFortyDeep());
    files["x\r\nstd.xsl"] = files.at("std.xsl");
    files["page.htm"] = "<table><#apply_xsl src=\"root\" template=\"x\r\nstd.xsl\"></table>";
    files["sign.txt"] = SignLetters(files, kCoreNames);
    const TReportBuildResult r = build(files);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Warnings, QStringList{U("Обработка таблиц стилей прервана, их результат не вошел в отчет:\n\r"
                                        "x__std.xsl: не завершилась за допустимое число шагов")});
}

// ---------------------------------------------------------------- an unlisted description and the kit's sheets

namespace {

std::string ReplacedAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string ReplacedFirst(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

} // namespace

// A kit's own description changed as another producer might write it, read
// by the kit's own parameter sheets: the comparison with the installed
// description finds a difference exactly where the sheets read one (a
// renamed root, an element or attribute put into a namespace), and none
// where they read the same (a namespace declared and not used, comments).
TEST(ReportKitSheets, TheComparisonFindsADifferenceWhereTheKitsSheetsReadOne) {
    const QString host = HostProgram();
    if (host.isEmpty() || !QFile::exists(host)) GTEST_SKIP() << "qvbconv not built";
    QTemporaryDir tmp;
    const QString dump = tmp.filePath("crane.qvb"), dir = tmp.filePath("log");
    QProcess p;
    p.start(QFileInfo(host).dir().filePath("qvbsample"), {"004-01", dump, "30", "3"});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
    p.start(host, {dump, "--dir", dir, "--kits", KitsDir()});
    ASSERT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    const std::string genuine = ReadFile(dir + "/004-01.xml");
    ASSERT_NE(genuine.find("<BitList>"), std::string::npos);
    TXslBatch batch;
    for (const char* name : {"std_param_analog.xsl", "std_param_digital.xsl"})
        batch.Sheets << QByteArray::fromStdString(ReadFile(dir + "/" + name));

    // The sheets' outputs over a description, and what the comparison takes of it.
    const auto read = [&batch](const std::string& text, QStringList& outputs, QString& shown) {
        TXmlDocument d;
        ASSERT_TRUE(d.LoadFromText(QByteArray::fromStdString(text))) << d.Error().toStdString();
        TXslBatch b = batch;
        b.Sources << XslSourceText(d.Handle());
        b.Jobs << TXslJob{0, 0} << TXslJob{0, 1};
        const TXslRun run = RunXslBatch(b, TXslLimits());
        for (const TXslResult& r : run.Results) {
            ASSERT_TRUE(r.Ok) << r.Error.toStdString();
            outputs << r.Output;
        }
        shown = ShownParameterDescription(d.Root());
    };
    QStringList installedOutputs;
    QString installedShown;
    read(genuine, installedOutputs, installedShown);
    ASSERT_TRUE(installedOutputs[0].contains(U("UgStr")));

    const std::string declared = "<Pribor xmlns:q=\"urn:other\" ";
    struct Case {
        const char* label;
        std::string text;
        bool same;
    };
    const std::vector<Case> cases = {
        {"as the kit wrote it", genuine, true},
        {"a default namespace on the root", ReplacedFirst(genuine, "<Pribor ", "<Pribor xmlns=\"urn:other\" "),
         false},
        {"the root renamed", ReplacedFirst(ReplacedFirst(genuine, "<Pribor ", "<Device "), "</Pribor>", "</Device>"),
         false},
        {"a default namespace on the list of parameters",
         ReplacedFirst(genuine, "<Parameters>", "<Parameters xmlns=\"urn:other\">"), false},
        {"a default namespace on a title",
         ReplacedFirst(genuine, "<Title ShortName=", "<Title xmlns=\"urn:other\" ShortName="), false},
        {"a default namespace on a list of bits", ReplacedFirst(genuine, "<BitList>", "<BitList xmlns=\"urn:other\">"),
         false},
        {"prefixed column titles",
         ReplacedAll(ReplacedFirst(genuine, "<Pribor ", declared), " ShortName=", " q:ShortName="), false},
        {"prefixed units", ReplacedAll(ReplacedFirst(genuine, "<Pribor ", declared), " EI=", " q:EI="), false},
        {"prefixed positions", ReplacedAll(ReplacedFirst(genuine, "<Pribor ", declared), " Position=", " q:Position="),
         false},
        {"a namespace declared and not used", ReplacedFirst(genuine, "<Pribor ", declared), true},
        {"comments after every parameter", ReplacedAll(genuine, "</Param>", "</Param><!-- x -->"), true},
        {"prefixed attributes beside the genuine ones",
         ReplacedAll(ReplacedFirst(genuine, "<Pribor ", declared), " ShortName=\"", " q:ShortName=\"x\" ShortName=\""),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList outputs;
        QString shown;
        read(c.text, outputs, shown);
        EXPECT_EQ(outputs == installedOutputs, c.same);
        EXPECT_EQ(shown == installedShown, c.same);
    }
}
