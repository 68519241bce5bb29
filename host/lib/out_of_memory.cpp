#include "out_of_memory.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

void ThreadStartFailure(int err, char* out, std::size_t n) {
    if (n == 0) return;
    rlimit as {}, nproc {};
    const bool as_limited = ::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY;
    if ((err == EAGAIN || err == ENOMEM) && as_limited) {
        // The stack a new thread gets, mapped as the thread library maps
        // it (nothing of it used): where even that room is not left, the
        // limit is why.
        std::size_t stack = 8u << 20, guard = std::size_t(::sysconf(_SC_PAGESIZE));
        pthread_attr_t attr;
        if (::pthread_getattr_default_np(&attr) == 0) {
            ::pthread_attr_getstacksize(&attr, &stack);
            ::pthread_attr_getguardsize(&attr, &guard);
            ::pthread_attr_destroy(&attr);
        }
        void* room = ::mmap(nullptr, stack + guard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (room == MAP_FAILED) {
            std::snprintf(out, n,
                          "%s: the stack of a thread (%zu KiB) is more than the address space limit leaves (ulimit -v "
                          "%llu)",
                          kOutOfMemory, stack / 1024, static_cast<unsigned long long>(as.rlim_cur / 1024));
            return;
        }
        ::munmap(room, stack + guard);
    }
    if (err == EAGAIN && ::getrlimit(RLIMIT_NPROC, &nproc) == 0 && nproc.rlim_cur != RLIM_INFINITY) {
        std::snprintf(out, n, "%s (ulimit -u %llu)", std::strerror(err), static_cast<unsigned long long>(nproc.rlim_cur));
        return;
    }
    std::snprintf(out, n, "%s", std::strerror(err));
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
