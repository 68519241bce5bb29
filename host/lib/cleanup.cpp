#include "cleanup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    entries_.push_back({id, path, is_dir ? Kind::kDir : Kind::kFile, -1});
    return id;
}

int CleanupRegistry::add_lock_file_locked(const std::string& path, int fd) {
    const int id = next_id_++;
    entries_.push_back({id, path, Kind::kLockFile, fd});
    return id;
}

void CleanupRegistry::remove(int id) {
    std::lock_guard lock(mutex_);
    remove_locked(id);
}

void CleanupRegistry::remove_locked(int id) {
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
        switch (e.kind) {
        case Kind::kDir: RemoveTree(e.path); break;
        case Kind::kFile: ::unlink(e.path.c_str()); break;
        case Kind::kLockFile: RemoveHeldLockFile(e.path, e.fd); break;
        }
    }
    entries_.clear();
}

void CleanupRegistry::begin_commit() {
    std::lock_guard lock(mutex_);
    phase_ = Phase::kCommitting;
}

void CleanupRegistry::end_commit() {
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::kFinal;
    }
    phase_changed_.notify_all();
}

bool CleanupRegistry::interruptible(std::unique_lock<std::mutex>& lock) {
    phase_changed_.wait(lock, [this] { return phase_ != Phase::kCommitting; });
    return phase_ == Phase::kWorking;
}

void RemoveHeldLockFile(const std::string& path, int fd) {
    struct stat held, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlink(path.c_str());
}

void WriteUnlessInterrupted(const std::function<void()>& write) {
    // The watcher holds the lock from the signal to the end of the program.
    std::lock_guard lock(CleanupRegistry::instance().mutex());
    write();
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
    // Beyond the file size limit a write fails with EFBIG like any failed write.
    ::sigaction(SIGXFSZ, &ignore, nullptr);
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
        // Taking the lock waits for a temporary being made or renamed;
        // it is not released again (the process ends here), unless the
        // output has begun to take its place: then the run ends on its own.
        std::unique_lock lock(registry.mutex());
        if (!registry.interruptible(lock)) return;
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
