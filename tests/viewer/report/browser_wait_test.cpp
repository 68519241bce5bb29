// The wait for the browser while a report is printed: it ends when the
// browser answers, however late, when the user cancels, or when the
// browser's process ends. The clock is the test's own, so a print of
// minutes passes in a few ticks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <ostream>

#include "browser_wait.h"

using namespace qvx;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "browser_wait_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct TWaitCase {
    const char* name;
    // What the browser or the user does at each tick (the wait's state as
    // it is told to its watcher).
    std::function<void(TBrowserWait&, const TBrowserWaitState&)> atTick;
    TBrowserWait::TEnd end;
    qint64 leastElapsedMs;
};

void PrintTo(const TWaitCase& c, std::ostream* os) { *os << c.name; }

class BrowserWaitTest : public ::testing::TestWithParam<TWaitCase> {};

TEST_P(BrowserWaitTest, EndsOnTheAnswerACancelOrTheBrowsersEnd) {
    App();
    const TWaitCase& c = GetParam();
    // Half a minute goes by at every look at the clock.
    qint64 now = 0;
    TBrowserWait wait([&now] { return now += 30000; });
    wait.SetTickMs(5);
    qint64 lastElapsed = 0;
    wait.OnProgress = [&](const TBrowserWaitState& s) {
        lastElapsed = s.ElapsedMs;
        c.atTick(wait, s);
    };
    wait.SetSteps(0, 3);
    wait.Expect();
    EXPECT_EQ(wait.Wait(), c.end) << c.name;
    EXPECT_GE(lastElapsed, c.leastElapsedMs) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserWaitTest,
    ::testing::Values(
        // A slow print answers after two and a half minutes: no limit of
        // time fails it.
        TWaitCase{"slow print",
                  [](TBrowserWait& w, const TBrowserWaitState& s) {
                      if (s.ElapsedMs >= 150000) w.Answer();
                  },
                  TBrowserWait::TEnd::Answered, 150000},
        // «Отмена» pressed while the browser works.
        TWaitCase{"cancel",
                  [](TBrowserWait& w, const TBrowserWaitState& s) {
                      if (s.ElapsedMs >= 90000) w.Cancel();
                  },
                  TBrowserWait::TEnd::Cancelled, 90000},
        // The browser's process ends (out of memory).
        TWaitCase{"browser ended",
                  [](TBrowserWait& w, const TBrowserWaitState& s) {
                      if (s.ElapsedMs >= 60000) w.End();
                  },
                  TBrowserWait::TEnd::Ended, 60000}),
    [](const ::testing::TestParamInfo<TWaitCase>& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(BrowserWait, ACancelOrAnEndHoldsForEveryLaterWait) {
    App();
    for (const bool cancel : {true, false}) {
        TBrowserWait wait;
        wait.Expect();
        // The answer comes from the event loop, after the cancel or the end.
        QTimer::singleShot(0, [&] {
            if (cancel) wait.Cancel();
            else wait.End();
        });
        const TBrowserWait::TEnd expected = cancel ? TBrowserWait::TEnd::Cancelled : TBrowserWait::TEnd::Ended;
        EXPECT_EQ(wait.Wait(), expected);
        wait.Expect();
        wait.Answer();
        EXPECT_EQ(wait.Wait(), expected) << "a later wait";
    }
    // An answer that came before the wait: the wait returns at once.
    TBrowserWait wait;
    wait.Expect();
    wait.Answer();
    EXPECT_EQ(wait.Wait(), TBrowserWait::TEnd::Answered);
}

} // namespace
