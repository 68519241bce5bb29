// Progress of a running conversion: a thread that polls the kit while
// _dll_generate_files runs on the calling thread, and the terminal bar.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qvx::host {

class ProgressPoller {
public:
    // poll is called from the poller's thread every interval; report gets
    // each value that differs from the one before (also from that thread,
    // and once more from stop() with the final value).
    ProgressPoller(std::function<int()> poll, std::function<void(int)> report,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~ProgressPoller();
    ProgressPoller(const ProgressPoller&) = delete;
    ProgressPoller& operator=(const ProgressPoller&) = delete;

    // Ends the thread and reports the final value.
    void stop();

private:
    void tick();

    std::function<int()> poll_;
    std::function<void(int)> report_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int last_ = -1;
    std::thread thread_;
};

// "[##########..........]  50%" with width bar characters.
std::string RenderProgressBar(int percent, int width);

// Draws the bar on stderr, redrawn in place; only used when stderr is a terminal.
class TerminalProgress {
public:
    void update(int percent);
    // Ends the bar's line (when one was drawn).
    void finish();

private:
    std::mutex mutex_;
    bool drawn_ = false;
};

} // namespace qvx::host
