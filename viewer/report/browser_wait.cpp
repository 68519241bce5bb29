#include "browser_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace qvx {

namespace {

// The program's quit, as it is asked for: the application's quit event,
// seen before the application closes its windows for it.
class TQuitWatch : public QObject {
public:
    explicit TQuitWatch(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Quit && o == QCoreApplication::instance()) onQuit_();
        return false;
    }

private:
    std::function<void()> onQuit_;
};

} // namespace

TBrowserWait::TBrowserWait(TClock clock) : clock_(std::move(clock)) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        quitWatch_ = std::make_unique<TQuitWatch>([this] {
            quitUnderWay_ = true;
            Quitting();
        });
        app->installEventFilter(quitWatch_.get());
    }
    if (!clock_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock_ = [timer] { return timer->elapsed(); };
    }
    start_ = clock_();
}

TBrowserWait::~TBrowserWait() = default;

void TBrowserWait::SetSteps(int done, int steps) {
    done_ = done;
    steps_ = steps;
    if (OnProgress) OnProgress(State());
}

TBrowserWaitState TBrowserWait::State() const {
    TBrowserWaitState s;
    s.Done = done_;
    s.Steps = steps_;
    s.ElapsedMs = clock_() - start_;
    return s;
}

void TBrowserWait::Answer() {
    answered_ = true;
    quit();
}

void TBrowserWait::Cancel() {
    cancelled_ = true;
    quit();
}

void TBrowserWait::End() {
    ended_ = true;
    quit();
}

void TBrowserWait::Quitting() {
    quit_ = true;
    quit();
}

void TBrowserWait::quit() {
    if (loop_) loop_->quit();
}

TBrowserWait::TEnd TBrowserWait::Wait() {
    auto over = [this] { return ended_ || cancelled_ || quit_ || answered_; };
    if (!over()) {
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [this] {
            if (OnProgress) OnProgress(State());
        });
        tick.start(tickMs_);
        loop_ = &loop;
        // The watcher may cancel, or a late event answer, from inside a
        // tick: the loop runs until one of the ends has come. A loop that
        // returns before any was ended by the program's quitting (its loops
        // return at once from then on).
        loop.exec();
        if (!over()) quit_ = quitUnderWay_ = true;
        loop_ = nullptr;
    }
    if (quit_) return TEnd::Quit;
    if (ended_) return TEnd::Ended;
    if (cancelled_) return TEnd::Cancelled;
    return TEnd::Answered;
}

} // namespace qvx
