// A browser page of a report's print, ended in the middle of its print:
// its browser process ends (the only way to cut a print short), the
// program goes on, and the page goes once the browser is done with it.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "report_print.h"
#include "report_print_page.h"
#include "report_printing.h"
#include "viewer_test_support.h"

using namespace qvx;
using namespace qvx::test;

namespace {

class ReportPrintPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureBrowserApp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("report.htm"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray html = "<html><body><table>";
        for (int i = 0; i < 400; ++i) html += "<tr><td>" + QByteArray::number(i) + "</td><td>row text</td></tr>";
        ASSERT_GT(f.write(html + "</table></body></html>"), 0);
        f.close();
        filter = std::make_shared<TReportUrlFilter>();
        filter->SetRules(TReportFileRules::ForReport(path));
        profile = std::make_unique<QWebEngineProfile>();
    }
    void TearDown() override { profile.reset(); }

    QTemporaryDir dir;
    QString path;
    std::shared_ptr<TReportUrlFilter> filter;
    std::unique_ptr<QWebEngineProfile> profile;

    // A shown page and a print page, the print begun and ended; exits 0
    // when the shown page's process lived on.
    [[noreturn]] void PrintBesideAShownPage() {
        profile = std::make_unique<QWebEngineProfile>();
        TReportPage view(profile.get());
        bool viewLoaded = false, viewEnded = false, loaded = false;
        QObject::connect(&view, &QWebEnginePage::loadFinished, [&](bool ok) { viewLoaded = ok; });
        QObject::connect(&view, &QWebEnginePage::renderProcessTerminated, [&] { viewEnded = true; });
        view.SetOwnFile(path);
        view.load(QUrl::fromLocalFile(path));
        RunEventsUntil([&] { return viewLoaded; }, 60000);
        TReportPrintPage::TEvents events;
        events.Loaded = [&](bool ok) { loaded = ok; };
        auto page = std::make_unique<TReportPrintPage>(profile.get(), filter, path, events);
        RunEventsUntil([&] { return loaded; }, 60000);
        if (!viewLoaded || !loaded) std::_Exit(2);
        if (BrowserPageProcesses().size() != 1) std::_Exit(3);  // not one process for both
        page->Print(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10)));
        page->End();
        page.reset();
        RunEventsUntil([&] { return viewEnded; }, 1000);
        std::_Exit(viewEnded ? 4 : 0);
    }
};

struct TEndCase {
    const char* Name;
    // A script of the viewer's run just before the print, that keeps the
    // page's process busy so long (ms): the browser takes the print up
    // only after it.
    int BusyMs;
};

void PrintTo(const TEndCase& c, std::ostream* os) { *os << c.Name; }

class ReportPrintPageEndTest : public ReportPrintPageTest, public ::testing::WithParamInterface<TEndCase> {};

// Ended at once as its print begins, before the browser has taken the
// print up with the page's process (ending that process then stopped the
// program): the process ends once it may, the print is not heard of, and
// the page goes. Several pages side by side, since the moment is the
// browser's.
TEST_P(ReportPrintPageEndTest, APageEndedAsItsPrintBeginsEndsItsProcessAndGoes) {
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
    constexpr int kPages = 4;
    int loaded = 0, told = 0;
    TReportPrintPage::TEvents events;
    events.Loaded = [&](bool ok) { loaded += ok ? 1 : 0; };
    events.Answered = [&](const QJsonObject&) { ++told; };
    events.Printed = [&](const QByteArray&) { ++told; };
    events.ProcessEnded = [&] { ++told; };
    std::vector<std::unique_ptr<TReportPrintPage>> pages;
    for (int i = 0; i < kPages; ++i)
        pages.push_back(std::make_unique<TReportPrintPage>(profile.get(), filter, path, events));
    RunEventsUntil([&] { return loaded == kPages; }, 60000);
    ASSERT_EQ(loaded, kPages);
    ASSERT_FALSE(BrowserPageProcesses().isEmpty());
    for (const std::unique_ptr<TReportPrintPage>& page : pages) {
        if (GetParam().BusyMs > 0) {
            page->RunScript(QStringLiteral("(function(){var t=Date.now();while(Date.now()-t<%1){}return {};})()")
                                .arg(GetParam().BusyMs));
        }
        page->Print(layout);
        page->End();
    }
    // The processes end, and the pages may go a while after.
    RunEventsUntil([&] { return BrowserPageProcesses().isEmpty(); }, 60000);
    EXPECT_TRUE(BrowserPageProcesses().isEmpty());
    auto allGone = [&] {
        return std::all_of(pages.begin(), pages.end(), [](const auto& page) { return page->Gone(); });
    };
    RunEventsUntil(allGone, 60000);
    EXPECT_TRUE(allGone());
    pages.clear();
    EXPECT_EQ(told, 0) << "an ended page tells nothing";
}

INSTANTIATE_TEST_SUITE_P(Moments, ReportPrintPageEndTest,
                         ::testing::Values(TEndCase{"WhileItsProcessIsIdle", 0},
                                           TEndCase{"WhileItsProcessIsBusy", 800}),
                         [](const ::testing::TestParamInfo<TEndCase>& info) { return std::string(info.param.Name); });

// A page ended while it is not printing leaves its process to the browser
// and goes at once, telling nothing more.
TEST_F(ReportPrintPageTest, APageEndedWhileNotPrintingGoesAtOnce) {
    bool loaded = false, told = false;
    TReportPrintPage::TEvents events;
    events.Loaded = [&](bool ok) { loaded = ok; };
    events.Printed = [&](const QByteArray&) { told = true; };
    events.ProcessEnded = [&] { told = true; };
    auto page = std::make_unique<TReportPrintPage>(profile.get(), filter, path, events);
    RunEventsUntil([&] { return loaded; }, 60000);
    ASSERT_TRUE(loaded);
    page->End();
    EXPECT_TRUE(page->Gone());
    QElapsedTimer t;
    t.start();
    page.reset();
    EXPECT_LT(t.elapsed(), TReportPrintPage::kPrintTidyMs);
    EXPECT_FALSE(told);
}

// A page whose browser process stops as its print begins (swapped out,
// frozen) and is ended then waits, beyond its usual wait, until the
// process runs again and takes the print up: going before, it stopped the
// program.
TEST_F(ReportPrintPageTest, APageWhoseProcessStopsAsItsPrintBeginsWaitsForItToRunAgain) {
    bool loaded = false;
    TReportPrintPage::TEvents events;
    events.Loaded = [&](bool ok) { loaded = ok; };
    auto page = std::make_unique<TReportPrintPage>(profile.get(), filter, path, events);
    RunEventsUntil([&] { return loaded; }, 60000);
    ASSERT_TRUE(loaded);
    const QList<qint64> processes = BrowserPageProcesses();
    ASSERT_EQ(processes.size(), 1);
    page->Print(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10)));
    ::kill(pid_t(processes.front()), SIGSTOP);
    page->End();
    // It runs again a while after the page's usual wait.
    QTimer::singleShot(TReportPrintPage::kEndWaitMs + 2000, [pid = processes.front()] { ::kill(pid_t(pid), SIGCONT); });
    page.reset();
    EXPECT_TRUE(BrowserPageProcesses().isEmpty());
}

// A browser process that serves another page (the shown report's, where
// the browser puts pages side by side in few processes) is not ended with
// a print page's end: that page goes once its print has answered. Run in
// a program of its own whose browser has one process for all pages.
TEST_F(ReportPrintPageTest, AProcessThatServesAnotherPageIsNotEndedWithAPrint) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    profile.reset();
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --renderer-process-limit=1");
    EXPECT_EXIT(PrintBesideAShownPage(), ::testing::ExitedWithCode(0), "");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace
