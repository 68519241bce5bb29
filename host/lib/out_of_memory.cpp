#include "out_of_memory.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

#include "cleanup.h"
#include "host_error.h"

namespace qvx::host {
namespace {

// Enough for what removing a folder tree and writing a line need.
constexpr std::size_t kReserveSize = 1 << 20;

std::atomic<void*> reserve{nullptr};
std::mutex spending;  // one WithReserveSpent at a time

void FreeReserve() { std::free(reserve.exchange(nullptr)); }

} // namespace

void ReserveMemory() { std::free(reserve.exchange(std::malloc(kReserveSize))); }

void WithReserveSpent(void (*f)()) {
    void* again;
    {
        std::lock_guard lock(spending);
        FreeReserve();
        f();
        again = std::malloc(kReserveSize);
    }
    if (!again) EndRunOutOfMemory();
    std::free(reserve.exchange(again));
}

void EndRunOutOfMemory() {
    FreeReserve();
    static const char msg[] = "qvbconv: out of memory\n";
    auto& registry = CleanupRegistry::instance();
    // As the signal watcher does; the lock is not released again (the
    // process ends here), so nothing else is made or said meanwhile.
    std::unique_lock lock(registry.mutex());
    if (!registry.interruptible(lock)) {
        // Not reached: nothing ends the run this way once its output takes
        // its place; what is on disk then is left as it is.
        (void)!::write(2, msg, sizeof msg - 1);
        ::_exit(kExitOutput);
    }
    if (const int worker = registry.worker(); worker > 0) {
        ::kill(worker, SIGKILL);
        ::waitpid(worker, nullptr, 0);
    }
    registry.remove_all_paths();
    registry.write_notes(2);
    (void)!::write(2, msg, sizeof msg - 1);
    ::_exit(kExitConversion);
}

} // namespace qvx::host
