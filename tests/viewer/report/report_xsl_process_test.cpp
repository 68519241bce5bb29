// The style sheets of a report in a process of their own: a sheet that
// overflows the stack, is refused memory, runs one long XPath call or sort,
// or together with the others would take more time or output than a report
// may, ends (or is ended with) that process only; the viewer names it,
// leaves it out, and goes on with the rest in a fresh process within what is
// left of the report's limits. One box names every sheet left out and what
// stopped it. The log's signed sheets run before the others, so that these
// never spend the report's limits before them; the report's CPU time is
// held to the millisecond. A cancel ends the process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "codepage_qt.h"
#include "log_document.h"
#include "messages.h"
#include "page_producer.h"
#include "program_folder.h"
#include "report_builder.h"
#include "report_engine.h"
#include "report_layout.h"
#include "report_naming.h"
#include "test_archives.h"
#include "xml_document.h"
#include "xsl_faults.h"
#include "xsl_producer.h"

using namespace qvx;
using namespace qvx::test;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Small limits, so that each case ends in seconds: a sheet may take 1 s,
// the report's sheets 3 s of CPU time and 40 MiB of output.
TXslLimits SmallLimits() {
    TXslLimits l;
    l.CpuMs = 3000;
    l.WallMs = 30000;
    l.SheetMs = 1000;
    l.OutputBytes = qint64(40) << 20;
    return l;
}

TXslLimits RoomyTime(TXslLimits l) {
    l.CpuMs = l.WallMs = 120'000;
    l.SheetMs = 30'000;
    return l;
}

// What the box says stopped a sheet.
const char* const kSteps = "не завершилась за допустимое число шагов";
const char* const kSheetTime = "не завершилась за допустимое время";
const char* const kOutput = "слишком большой результат";
const char* const kReportCpu = "исчерпано время процессора, отведенное отчету";
const char* const kCrashed = "процесс обработки завершился аварийно (сигнал 11)";

const char* const kStoppedHead = "Обработка таблиц стилей прервана, их результат не вошел в отчет:";

// The lines of the box that names the sheets left out (after its head),
// and the box's other warnings.
QStringList StoppedLines(const QStringList& warnings, QStringList* others = nullptr) {
    QStringList lines;
    for (const QString& w : warnings) {
        if (w.startsWith(U(kStoppedHead) + "\n\r"))
            lines << w.mid(qsizetype(U(kStoppedHead).size()) + 2).split(U("\n\r"));
        else if (others)
            *others << w;
    }
    return lines;
}

struct TXslFault {
    const char* Name;
    std::string Sheet;  // the member hostile.xsl
    const char* Source;
    int References;     // tags of the page that name it
    int Kept;           // of them, how many keep their output (within the report's output)
    bool AfterRuns;     // the sheet after them still runs (the report's limits are not spent)
    std::vector<const char*> Why;  // what may have stopped hostile.xsl, as the box says it (one line each)
    int SortNodes = 0;  // nodes of the long-term document for the sort
    TXslLimits Limits = SmallLimits();
};

void PrintTo(const TXslFault& f, std::ostream* os) { *os << f.Name; }

const std::vector<TXslFault> kFaults = {
    {"DeepTreeCopiedOverflowsTheStack", DeepTreeCopied(), "root", 1, 0, true, {kCrashed}},
    {"ContainsWithA16KiBNeedle", ContainsOnALongString(16), "root", 1, 0, true, {kSheetTime}},
    {"ContainsWithA64KiBNeedle", ContainsOnALongString(64), "root", 1, 0, true, {kSheetTime}},
    {"SortOf131072NodesInTheWorstOrder", SortOfManyNodes(), "data", 1, 0, true, {kSheetTime}, 131072},
    // The report's CPU time is spent by the first few (each stopped at its
    // own share of time, the last maybe by the report's CPU time): the
    // rest, and the sheet after them, are left out at once.
    {"FortyReferencesToASlowSheet", ContainsOnALongString(64), "root", 40, 0, false, {kSheetTime, kReportCpu}},
    // The first 32 MiB fit in the report's 40; the other eleven do not (each
    // takes its time to write them: here the time is not what is spent).
    {"TwelveReferencesToASheetWriting32MiB", WritesMiB(32), "root", 12, 1, true, {kOutput}, 0,
     RoomyTime(SmallLimits())},
};

class XslFaultReport : public ProgramFolderTest, public ::testing::WithParamInterface<TXslFault> {
protected:
    TLogDocument doc{settings, paths};

    void SetUp() override {
        ProgramFolderTest::SetUp();
        QDir().mkpath(program + "/REPORTS");
        SetXslLimits(GetParam().Limits);
    }
    void TearDown() override { ResetXslLimits(); }
};

TEST_P(XslFaultReport, TheSheetIsNamedAndLeftOutAndTheRestOfTheReportIsThere) {
    const TXslFault& f = GetParam();
    FileSet files = SampleLog();
    if (f.SortNodes > 0) AddSortNodes(files, f.SortNodes);
    std::string body = "<h1>Отчет</h1>" + XslTag("root", "before.xsl");
    for (int i = 0; i < f.References; ++i) body += XslTag(f.Source, "hostile.xsl");
    body += XslTag("root", "after.xsl") + "<p>конец</p>";
    files = WithReportPage(
        files, body,
        {{"before.xsl", TextSheet("before")}, {"hostile.xsl", f.Sheet}, {"after.xsl", TextSheet("after")}});
    const TLoadLogOutcome out = doc.LoadLog(archive(files));
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    const auto layout = ReadReportLayout(doc);
    ASSERT_TRUE(layout);
    TReportTagHandler h(doc, paths);
    TReportRequest req;
    req.ReportPath = ReportPathOf(program + "/REPORTS", U("r"));
    req.Layout = layout.get();
    req.ChosenPages = {0};
    const TReportBuildResult r = BuildReportFile(h, req);

    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    const QString html = FromCp1251(QByteArray::fromStdString(ReadFile(req.ReportPath)));
    EXPECT_TRUE(html.contains(U("<h1>Отчет</h1>")));
    EXPECT_TRUE(html.contains(U("<p>конец</p>")));
    EXPECT_TRUE(html.contains(U("<p>before</p>")));
    EXPECT_EQ(html.count(U("ошибка обработки hostile.xsl")), f.References - f.Kept);
    EXPECT_EQ(html.contains(U("<p>after</p>")), f.AfterRuns);
    EXPECT_EQ(html.contains(U("ошибка обработки after.xsl")), !f.AfterRuns);
    // One box, each sheet named on a line with what stopped it, each line once.
    ASSERT_EQ(r.Warnings.size(), 1) << r.Warnings.join(U(" | ")).toStdString();
    const QStringList lines = StoppedLines(r.Warnings);
    ASSERT_FALSE(lines.isEmpty()) << r.Warnings.first().toStdString();
    EXPECT_EQ(lines.size(), QSet<QString>(lines.cbegin(), lines.cend()).size());
    QStringList hostile;
    for (const char* why : f.Why) hostile << U("hostile.xsl: ") + U(why);
    EXPECT_TRUE(hostile.contains(lines.first())) << lines.first().toStdString();
    for (const QString& line : lines) {
        if (line.startsWith(U("after.xsl: "))) {
            EXPECT_FALSE(f.AfterRuns);
            EXPECT_EQ(line, U("after.xsl: ") + U(kReportCpu));
        } else {
            EXPECT_TRUE(hostile.contains(line)) << line.toStdString();
        }
    }
    EXPECT_EQ(lines.last().startsWith(U("after.xsl: ")), !f.AfterRuns);
    EXPECT_TRUE(StyleSheetProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, XslFaultReport, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<TXslFault>& i) { return std::string(i.param.Name); });

// The log's own signed sheets, wherever the page names them, run before
// sheets that sign.txt does not cover (here, sheets of the program's
// folder), so that these never spend the report's limits before them; each
// output stays at the place of its tag.
class XslReport : public ProgramFolderTest {
protected:
    TLogDocument doc{settings, paths};

    void SetUp() override {
        ProgramFolderTest::SetUp();
        QDir().mkpath(program + "/REPORTS");
        SetXslLimits(SmallLimits());
    }
    void TearDown() override { ResetXslLimits(); }

    TReportBuildResult build(const FileSet& files, QString& html) {
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        EXPECT_TRUE(out.IsOk()) << out.Message.toStdString();
        const auto layout = ReadReportLayout(doc);
        EXPECT_TRUE(layout);
        if (!layout) return {};
        TReportTagHandler h(doc, paths);
        TReportRequest req;
        req.ReportPath = ReportPathOf(program + "/REPORTS", U("r"));
        req.Layout = layout.get();
        req.ChosenPages = {0};
        const TReportBuildResult r = BuildReportFile(h, req);
        html = FromCp1251(QByteArray::fromStdString(ReadFile(req.ReportPath)));
        return r;
    }
};

TEST_F(XslReport, TheLogsSignedSheetsNeverWaitBehindOthers) {
    // Eight tags of a slow sheet of the program's folder: three of them
    // spend the report's three seconds of CPU time.
    WriteFile(program + "/slow.xsl", ContainsOnALongString(64));
    std::string body = "<h1>Отчет</h1>" + XslTag("root", "kit_a.xsl");
    for (int i = 0; i < 4; ++i) body += XslTag("root", "slow.xsl");
    body += XslTag("prib", "kit_b.xsl");
    for (int i = 0; i < 4; ++i) body += XslTag("root", "slow.xsl");
    body += XslTag("data", "kit_c.xsl") + "<p>конец</p>";
    const FileSet files = WithReportPage(SampleLog(), body,
                                         {{"kit_a.xsl", TextSheet("kit a")},
                                          {"kit_b.xsl", TextSheet("kit b")},
                                          {"kit_c.xsl", TextSheet("kit c")}});
    QString html;
    const TReportBuildResult r = build(files, html);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    // Every signed sheet's output, at its tag's place among the slow ones'.
    const qsizetype a = html.indexOf(U("<p>kit a</p>")), b = html.indexOf(U("<p>kit b</p>")),
                    c = html.indexOf(U("<p>kit c</p>")), end = html.indexOf(U("<p>конец</p>"));
    ASSERT_GE(a, 0);
    ASSERT_GT(b, a);
    ASSERT_GT(c, b);
    ASSERT_GT(end, c);
    EXPECT_EQ(html.mid(a, b - a).count(U("ошибка обработки slow.xsl")), 4);
    EXPECT_EQ(html.mid(b, c - b).count(U("ошибка обработки slow.xsl")), 4);
    // Only the slow sheet is named, stopped at its share of time, or by the
    // report's CPU time (the first of them that it ended, and the rest).
    const QStringList lines = StoppedLines(r.Warnings);
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        EXPECT_TRUE(line == U("slow.xsl: ") + U(kSheetTime) || line == U("slow.xsl: ") + U(kReportCpu))
            << line.toStdString();
    EXPECT_TRUE(lines.contains(U("slow.xsl: ") + U(kReportCpu)));
    EXPECT_TRUE(StyleSheetProcesses().empty());
}

// The box says what stopped each sheet, one line each, at most ten lines;
// the sheets of the same name and reason once.
TEST_F(XslReport, TheBoxSaysWhatStoppedEachSheet) {
    SetXslLimits(RoomyTime(SmallLimits()));
    std::string body = XslTag("root", "steps.xsl") + XslTag("root", "crash.xsl") + XslTag("root", "steps.xsl");
    std::vector<std::pair<std::string, std::string>> sheets = {
        // A template that calls itself twice, 40 levels deep: 2^40 calls.
        {"steps.xsl",
         kXslHead +
             "<xsl:template match=\"/\"><xsl:call-template name=\"r\"><xsl:with-param name=\"d\" select=\"0\"/>"
             "</xsl:call-template></xsl:template><xsl:template name=\"r\"><xsl:param name=\"d\"/>"
             "<xsl:if test=\"$d &lt; 40\"><xsl:call-template name=\"r\"><xsl:with-param name=\"d\" "
             "select=\"$d + 1\"/></xsl:call-template><xsl:call-template name=\"r\"><xsl:with-param name=\"d\" "
             "select=\"$d + 1\"/></xsl:call-template></xsl:if></xsl:template></xsl:stylesheet>"},
        {"crash.xsl", DeepTreeCopied()}};
    for (int i = 0; i < 11; ++i) {
        const std::string name = "more" + std::to_string(i) + ".xsl";
        body += XslTag("root", name);
        sheets.emplace_back(name, sheets[0].second);
    }
    QString html;
    const TReportBuildResult r = build(WithReportPage(SampleLog(), body, sheets), html);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    ASSERT_EQ(r.Warnings.size(), 1);
    QStringList expected{U(kStoppedHead), U("steps.xsl: ") + U(kSteps), U("crash.xsl: ") + U(kCrashed)};
    for (int i = 0; i < 8; ++i) expected << U("more%1.xsl: ").arg(i) + U(kSteps);
    expected << U("и еще 3");
    EXPECT_EQ(r.Warnings.first().toStdString(), expected.join(U("\n\r")).toStdString());
}

// ---------------------------------------------------------------- the process alone

// «Отмена» while a sheet runs: the run ends at once, its process with it.
TEST(XslProcess, ACancelEndsTheProcess) {
    TXmlDocument root;
    ASSERT_TRUE(root.LoadFromText("<Device/>"));
    TXslBatch batch;
    batch.Sources << XslSourceText(root.Handle());
    batch.Sheets << QByteArray::fromStdString(ContainsOnALongString(64));
    batch.Jobs << TXslJob{0, 0} << TXslJob{0, 0};
    TXslLimits limits;
    limits.SheetMs = limits.WallMs = limits.CpuMs = 600'000;
    TXslCancel cancel;
    std::atomic<bool> begun{false};
    TXslRun run;
    std::thread t([&] { run = RunXslBatch(batch, limits, &cancel, [&](int, int) { begun = true; }); });
    while (!begun) std::this_thread::yield();
    EXPECT_EQ(StyleSheetProcesses().size(), 1u);
    cancel.Cancel();
    t.join();
    EXPECT_TRUE(run.Cancelled);
    ASSERT_EQ(run.Results.size(), 2);
    EXPECT_FALSE(run.Results[0].Ok);
    EXPECT_FALSE(run.Results[1].Ok);
    // Killed and reaped: no process of this program is left, not even a
    // zombie.
    EXPECT_TRUE(StyleSheetProcesses().empty());
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A process started ahead (while the wizard is shown) is the report's, when
// its limits are still the report's; one not taken ends with its holder.
TEST(XslProcess, AProcessStartedAheadIsTheReportsAndNoneIsLeft) {
    TXmlDocument root;
    ASSERT_TRUE(root.LoadFromText("<Device><KranName val=\"K\"/></Device>"));
    TXslBatch batch;
    batch.Sources << XslSourceText(root.Handle());
    batch.Sheets << QByteArray::fromStdString(TextSheet("<xsl:value-of select=\"Device/KranName/@val\"/>"));
    batch.Jobs << TXslJob{0, 0};
    for (const bool sameLimits : {true, false}) {
        SCOPED_TRACE(sameLimits ? "the same limits" : "other limits");
        const TXslLimits ahead;
        TXslLimits limits = ahead;
        if (!sameLimits) limits.AddressSpace /= 2;
        std::size_t running = 0;
        {
            TXslReadyProcess ready(ahead);
            EXPECT_EQ(StyleSheetProcesses().size(), 1u);
            const auto count = [&](int, int) { running = StyleSheetProcesses().size(); };
            const TXslRun run = RunXslBatch(batch, limits, nullptr, count, &ready);
            ASSERT_TRUE(run.Results[0].Ok) << run.Results[0].Error.toStdString();
            EXPECT_EQ(run.Results[0].Output.trimmed(), U("<p>K</p>"));
            EXPECT_EQ(running, sameLimits ? 1u : 2u);
            EXPECT_EQ(StyleSheetProcesses().size(), sameLimits ? 0u : 1u);
        }
        EXPECT_TRUE(StyleSheetProcesses().empty());
    }
}

// The kits' own sheets over a kit's log, their process held to an address
// space too small for them at every step of a range: each sheet either
// gives its whole output or is left out and named; the viewer goes on.
TEST(XslProcess, RefusedAllocationsEndOnlyTheProcess) {
    const QString host = HostProgram();
    if (host.isEmpty() || !QFile::exists(host)) GTEST_SKIP() << "qvbconv not built";
    QTemporaryDir tmp;
    const QString dump = tmp.filePath("crane.qvb"), dir = tmp.filePath("log");
    QProcess p;
    p.start(QFileInfo(host).dir().filePath("qvbsample"), {"004-01", dump, "30", "3"});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
    p.start(host, {dump, "--dir", dir, "--kits", KitsDir()});
    ASSERT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();

    // Every apply_xsl of the kit's pages, as a job of one batch.
    TXmlDocument root, data, prib;
    ASSERT_TRUE(root.LoadFromFile(dir + "/root.xml"));
    ASSERT_TRUE(data.LoadFromFile(dir + "/data.xml"));
    ASSERT_TRUE(prib.LoadFromFile(dir + "/" + root.Root().Child("flDevParamDescr").Attr("fname")));
    TXslBatch batch;
    batch.Sources << XslSourceText(root.Handle()) << XslSourceText(data.Handle()) << XslSourceText(prib.Handle());
    for (const QString& page : QDir(dir).entryList({"*.htm"}, QDir::Files)) {
        QFile f(dir + "/" + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ProduceContent(FromCp1251(f.readAll()), [&](const QString& name, const TTagParams& params) {
            if (name != U("apply_xsl")) return QString();
            QFile sheet(dir + "/" + params.Value(U("template")));
            EXPECT_TRUE(sheet.open(QIODevice::ReadOnly)) << params.Value(U("template")).toStdString();
            const QString src = params.Value(U("src")).toLower();
            batch.Sheets << sheet.readAll();
            batch.Jobs << TXslJob{src == U("root") ? 0 : src == U("data") ? 1 : 2, int(batch.Sheets.size()) - 1};
            return QString();
        });
    }
    ASSERT_GE(batch.Jobs.size(), 6);
    const TXslRun whole = RunXslBatch(batch, TXslLimits());
    for (const TXslResult& r : whole.Results) ASSERT_TRUE(r.Ok) << r.Error.toStdString();

    // The least address space the process starts and answers in, to a MiB.
    TXslBatch first = batch;
    first.Jobs = {batch.Jobs[0]};
    qint64 start = 1 << 20;
    TXslLimits limits;
    for (; start < qint64(256) << 20; start += 1 << 20) {
        limits.AddressSpace = start;
        if (RunXslBatch(first, limits).Results[0].Ok) break;
    }
    ASSERT_LT(start, qint64(256) << 20);
    // From a MiB below it, in steps of 128 KiB, until every sheet has room.
    int refused = 0, whole_runs = 0;
    for (qint64 as = start - (1 << 20); whole_runs < 4; as += 128 << 10) {
        ASSERT_LT(as, start + (qint64(64) << 20)) << "the sheets never had room";
        limits.AddressSpace = as;
        const TXslRun run = RunXslBatch(batch, limits);
        bool all = true;
        for (int i = 0; i < batch.Jobs.size(); ++i) {
            const TXslResult& r = run.Results[i];
            if (r.Ok) {
                EXPECT_EQ(r.Output, whole.Results[i].Output) << "job " << i << " at " << as;
            } else {
                all = false;
                ++refused;
                if (run.StartError.isEmpty()) {
                    EXPECT_TRUE(r.Stopped) << "job " << i << " at " << as << ": " << r.Error.toStdString();
                }
            }
        }
        whole_runs += all ? 1 : 0;
    }
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(StyleSheetProcesses().empty());
}

// The report's CPU time, held to the millisecond (the kernel's limit of a
// process's CPU time counts whole seconds): a sheet that would run on ends
// when the time left to the report is spent, also in the second process of
// a report whose first ended early; the sheets after it are left out as
// the report's CPU time is spent.
TEST(XslProcess, TheReportsCpuTimeIsHeldToTheMillisecond) {
    TXmlDocument root;
    ASSERT_TRUE(root.LoadFromText("<Device/>"));
    const QByteArray slow = QByteArray::fromStdString(ContainsOnALongString(64));
    const QByteArray crash = QByteArray::fromStdString(DeepTreeCopied());
    struct Case {
        const char* label;
        QList<QByteArray> sheets;  // one job each
        int cpuMs;
        QList<TXslStop> stops;
    };
    const Case cases[] = {
        {"one process", {slow, slow, slow}, 1500, {TXslStop::ReportCpu, TXslStop::ReportCpu, TXslStop::ReportCpu}},
        {"a second process after a crash", {crash, slow, slow}, 1700,
         {TXslStop::Crash, TXslStop::ReportCpu, TXslStop::ReportCpu}},
    };
    // What a process may take past the limit: the kernel's tick and its end.
    constexpr qint64 kPastMs = 40;
    const auto childrenMs = [] {
        rusage u{};
        ::getrusage(RUSAGE_CHILDREN, &u);
        return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TXslBatch batch;
        batch.Sources << XslSourceText(root.Handle());
        for (const QByteArray& sheet : c.sheets) {
            batch.Jobs << TXslJob{0, int(batch.Sheets.size())};
            batch.Sheets << sheet;
        }
        TXslLimits limits;
        limits.CpuMs = c.cpuMs;
        limits.SheetMs = limits.WallMs = 120'000;
        const qint64 before = childrenMs();
        const TXslRun run = RunXslBatch(batch, limits);
        const qint64 spent = childrenMs() - before;
        EXPECT_GE(spent, c.cpuMs - kPastMs);
        EXPECT_LE(spent, c.cpuMs + kPastMs);
        ASSERT_EQ(run.Results.size(), c.stops.size());
        for (int i = 0; i < c.stops.size(); ++i) {
            EXPECT_FALSE(run.Results[i].Ok);
            EXPECT_TRUE(run.Results[i].Stopped);
            EXPECT_EQ(int(run.Results[i].Stop), int(c.stops[i])) << i << " " << run.Results[i].Error.toStdString();
        }
        EXPECT_TRUE(StyleSheetProcesses().empty());
    }
}

} // namespace
