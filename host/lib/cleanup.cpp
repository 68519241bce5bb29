#include "cleanup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "file_util.h"
#include "host_error.h"

namespace qvx::host {

CleanupRegistry& CleanupRegistry::instance() {
    static CleanupRegistry registry;
    return registry;
}

int CleanupRegistry::add(const std::string& path, bool is_dir) {
    std::lock_guard lock(mutex_);
    return add_locked(path, is_dir);
}

int CleanupRegistry::add_locked(const std::string& path, bool is_dir) {
    const int id = next_id_++;
    entries_.push_back({id, path, is_dir});
    return id;
}

void CleanupRegistry::remove(int id) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->id == id) {
            entries_.erase(it);
            return;
        }
    }
}

void CleanupRegistry::set_worker(int pid) { worker_ = pid; }

void CleanupRegistry::remove_all_paths() {
    for (const auto& e : entries_) {
        if (e.is_dir) RemoveTree(e.path);
        else ::unlink(e.path.c_str());
    }
    entries_.clear();
}

void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as the lower ones are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

void InstallSignalCleanup() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) return;
        auto& registry = CleanupRegistry::instance();
        // Taking the lock waits for a rename in progress; nothing is released
        // afterwards because the process ends here.
        registry.mutex().lock();
        if (const int worker = registry.worker(); worker > 0) {
            ::kill(worker, SIGKILL);
            ::waitpid(worker, nullptr, 0);
        }
        registry.remove_all_paths();
        static const char msg[] = "\nqvbconv: interrupted, nothing written\n";
        (void)!::write(2, msg, sizeof msg - 1);
        ::_exit(128 + sig);
    }).detach();
}

} // namespace qvx::host
