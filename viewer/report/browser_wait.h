// Waiting for the browser while a report is printed. A wait ends when the
// browser answers, when the user cancels, when the browser's process ends,
// or when the program quits; there is no limit of time, since a report of
// many thousands of frames takes the browser minutes. While it waits, its watcher (the
// progress window) is told every tick how far the print has come and how
// long it has taken by the wait's clock.
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QEventLoop;
class QObject;

namespace qvx {

struct TBrowserWaitState {
    int Done = 0;          // steps of the print done
    int Steps = 0;         // all its steps (0 while not known)
    qint64 ElapsedMs = 0;  // since the wait was made
};

class TBrowserWait {
public:
    enum class TEnd { Answered, Cancelled, Ended, Quit };
    // Milliseconds of some steady clock; the system's when none is given.
    using TClock = std::function<qint64()>;

    explicit TBrowserWait(TClock clock = {});
    ~TBrowserWait();
    TBrowserWait(const TBrowserWait&) = delete;
    TBrowserWait& operator=(const TBrowserWait&) = delete;

    // Told every tick while the wait goes on and whenever a step is done.
    std::function<void(const TBrowserWaitState&)> OnProgress;
    void SetTickMs(int ms) { tickMs_ = ms; }

    void SetSteps(int done, int steps);
    TBrowserWaitState State() const;

    // Waiting for one more answer begins: the last one is forgotten.
    void Expect() { answered_ = false; }
    // The browser's answer; a cancel; the end of the browser's process.
    // A cancel and an end hold for every later wait.
    void Answer();
    void Cancel();
    void End();
    bool Cancelled() const { return cancelled_; }
    bool Ended() const { return ended_; }
    // The program is quitting: its event loops return at once, so no wait
    // can go on. Holds for every later wait. Learnt from a loop that returns
    // unasked, from the quit the program is asked for (before its windows,
    // the watcher's among them, are closed for it), or when told.
    bool Quit() const { return quit_; }
    void Quitting();
    // The quit already under way (the loops return at once, or the program
    // closes its windows for it): what the browser does is cut short, and
    // what it holds cannot be ended until the program's loop has returned.
    bool QuitUnderWay() const { return quitUnderWay_; }
    // Any of the three: the work waited for is over.
    bool Stopped() const { return cancelled_ || ended_ || quit_; }

    // Runs a local event loop until the answer, a cancel, the end or the
    // program's quitting (at once when one of them has come already).
    TEnd Wait();

private:
    void quit();

    TClock clock_;
    qint64 start_ = 0;
    int tickMs_ = 200;
    int done_ = 0, steps_ = 0;
    bool answered_ = false, cancelled_ = false, ended_ = false, quit_ = false, quitUnderWay_ = false;
    QEventLoop* loop_ = nullptr;
    // Sees the program's quit asked for while the wait lives.
    std::unique_ptr<QObject> quitWatch_;
};

} // namespace qvx
