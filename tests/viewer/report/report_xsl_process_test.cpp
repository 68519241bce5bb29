// The style sheets of a report in a process of their own: a sheet that
// overflows the stack, is refused memory, runs one long XPath call or sort,
// or together with the others would take more time or output than a report
// may, ends (or is ended with) that process only; the viewer names it,
// leaves it out, and goes on with the rest in a fresh process within what is
// left of the report's limits. A cancel ends the process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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

struct TXslFault {
    const char* Name;
    std::string Sheet;  // the member hostile.xsl
    const char* Source;
    int References;     // tags of the page that name it
    int Kept;           // of them, how many keep their output (within the report's output)
    bool AfterRuns;     // the sheet after them still runs (the report's limits are not spent)
    int SortNodes = 0;  // nodes of the long-term document for the sort
    TXslLimits Limits = SmallLimits();
};

void PrintTo(const TXslFault& f, std::ostream* os) { *os << f.Name; }

const std::vector<TXslFault> kFaults = {
    {"DeepTreeCopiedOverflowsTheStack", DeepTreeCopied(), "root", 1, 0, true},
    {"ContainsWithA16KiBNeedle", ContainsOnALongString(16), "root", 1, 0, true},
    {"ContainsWithA64KiBNeedle", ContainsOnALongString(64), "root", 1, 0, true},
    {"SortOf131072NodesInTheWorstOrder", SortOfManyNodes(), "data", 1, 0, true, 131072},
    // The report's CPU time is spent by the first few: the rest, and the
    // sheet after them, are left out at once.
    {"FortyReferencesToASlowSheet", ContainsOnALongString(64), "root", 40, 0, false},
    // The first 32 MiB fit in the report's 40; the other eleven do not (each
    // takes its time to write them: here the time is not what is spent).
    {"TwelveReferencesToASheetWriting32MiB", WritesMiB(32), "root", 12, 1, true, 0, RoomyTime(SmallLimits())},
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
    QStringList named{U("Обработка таблицы стилей прервана: она не завершилась за допустимое число шагов\n\r"
                        "hostile.xsl")};
    if (!f.AfterRuns)
        named << U("Обработка таблицы стилей прервана: она не завершилась за допустимое число шагов\n\r"
                   "after.xsl");
    EXPECT_EQ(r.Warnings, named);
    EXPECT_TRUE(StyleSheetProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, XslFaultReport, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<TXslFault>& i) { return std::string(i.param.Name); });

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

} // namespace
