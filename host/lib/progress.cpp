/*
 * Polls a value on a thread of its own, reports each change, and draws a percent bar on stderr.
 * The constructor starts a thread that ticks and then waits up to the interval. stop sets
 * stopping_ under the mutex, wakes and joins that thread, then ticks once more on the caller's
 * thread, so the last value is reported. last_ keeps report to changed values only.
 */
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace qvx::host {

ProgressPoller::ProgressPoller(std::function<int()> poll, std::function<void(int)> report,
                               std::chrono::milliseconds interval)
    : poll_(std::move(poll)), report_(std::move(report)), interval_(interval) {
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // The lock is released during tick so stop can set stopping_ without waiting for a
            // slow poll.
            lock.unlock();
            tick();
            lock.lock();
            wake_.wait_for(lock, interval_, [this] { return stopping_; });
        }
    });
}

ProgressPoller::~ProgressPoller() { stop(); }

void ProgressPoller::tick() {
    const int value = poll_();
    if (value != last_) {
        last_ = value;
        if (report_) report_(value);
    }
}

void ProgressPoller::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // After join only this thread touches last_.
    tick();
}

std::string RenderProgressBar(int percent, int width) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (width < 1) width = 1;
    // For example, percent 50 and width 40 give 20 '#' and 20 '.'.
    const int filled = percent * width / 100;
    std::string bar = "[";
    bar.append(std::size_t(filled), '#');
    bar.append(std::size_t(width - filled), '.');
    char tail[8];
    // "] 100%" plus its terminator needs 7 of the 8 bytes.
    std::snprintf(tail, sizeof tail, "] %3d%%", percent);
    return bar + tail;
}

void TerminalProgress::update(int percent) {
    std::lock_guard lock(mutex_);
    const std::string line = "\rconverting " + RenderProgressBar(percent, 40);
    (void)!::write(2, line.data(), line.size());
    drawn_ = true;
}

void TerminalProgress::finish() {
    std::lock_guard lock(mutex_);
    // A second finish, or one with no update before it, writes nothing.
    if (drawn_) (void)!::write(2, "\n", 1);
    drawn_ = false;
}

} // namespace qvx::host
