// The wait for the browser while a report is printed: it ends when the
// browser answers, however late, when the user cancels, when the browser's
// process ends, or when the program quits. The clock is the test's own, so a print of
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

// The program quits while a print waits (its main window closed): its event
// loops return at once from then on, so the wait ends, and every later one.
TEST(BrowserWait, TheProgramQuittingEndsEveryWait) {
    App();
    TBrowserWait wait;
    TBrowserWait::TEnd first = TBrowserWait::TEnd::Answered, later = TBrowserWait::TEnd::Answered;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
        wait.Expect();
        first = wait.Wait();
        wait.Expect();
        later = wait.Wait();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(first, TBrowserWait::TEnd::Quit);
    EXPECT_EQ(later, TBrowserWait::TEnd::Quit);
    EXPECT_TRUE(wait.Quit());
    EXPECT_TRUE(wait.Stopped());
    EXPECT_FALSE(wait.Cancelled());
}

} // namespace

namespace {

struct TQuitWayCase {
    const char* name;
    // Ends the program's run while the wait goes on.
    std::function<void(TBrowserWait&)> quit;
    bool underWay;
};

void PrintTo(const TQuitWayCase& c, std::ostream* os) { *os << c.name; }

class BrowserWaitQuitTest : public ::testing::TestWithParam<TQuitWayCase> {};

// Told that the program quits (its last window closed), the wait ends
// before the quit reaches the event loop; the quit asked of the program
// ends it as the quit's own event comes, with the quit under way.
TEST_P(BrowserWaitQuitTest, TheQuitEndsTheWaitAndSaysWhetherItIsUnderWay) {
    App();
    const TQuitWayCase& c = GetParam();
    TBrowserWait wait;
    TBrowserWait::TEnd end = TBrowserWait::TEnd::Answered;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(20, [&] { c.quit(wait); });
        wait.Expect();
        end = wait.Wait();
        // The told quit reaches the program's loop afterwards.
        if (!c.underWay) QCoreApplication::exit(0);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(end, TBrowserWait::TEnd::Quit) << c.name;
    EXPECT_TRUE(wait.Quit()) << c.name;
    EXPECT_EQ(wait.QuitUnderWay(), c.underWay) << c.name;
    EXPECT_FALSE(wait.Cancelled()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, BrowserWaitQuitTest,
                         ::testing::Values(TQuitWayCase{"told", [](TBrowserWait& w) { w.Quitting(); }, false},
                                           TQuitWayCase{"asked", [](TBrowserWait&) { QCoreApplication::quit(); },
                                                        true}),
                         [](const ::testing::TestParamInfo<TQuitWayCase>& i) { return std::string(i.param.name); });

} // namespace
