#include "cleanup.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "file_util.h"

namespace qvx::host {

CleanupRegistry& CleanupRegistry::instance() {
    static CleanupRegistry registry;
    return registry;
}

int CleanupRegistry::add_locked(const std::shared_ptr<const HeldFolder>& folder, const std::string& name, bool is_dir) {
    const int id = next_id_++;
    entries_.push_back({id, folder, name, is_dir ? Kind::kDir : Kind::kFile, -1});
    return id;
}

int CleanupRegistry::add_lock_file_locked(const std::shared_ptr<const HeldFolder>& folder, const std::string& name,
                                          int fd) {
    const int id = next_id_++;
    entries_.push_back({id, folder, name, Kind::kLockFile, fd});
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
        const int at = e.folder->fd();
        switch (e.kind) {
        case Kind::kDir: RemoveTreeAt(at, e.name.c_str()); break;
        case Kind::kFile: ::unlinkat(at, e.name.c_str(), 0); break;
        case Kind::kLockFile: RemoveHeldLockFile(at, e.name.c_str(), e.fd); break;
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

namespace {

// How deep RemoveTree goes: far deeper than any folder the host makes.
constexpr int kRemoveDepth = 64;

// An entry as getdents64 gives it.
struct DirEntry64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Removes what the folder at fd holds, allocating nothing (a run that ends
// for want of memory cleans up with it): buf is the listing buffer of the
// whole descent. Passes are repeated while they remove something, as
// removals may move a listing's place.
void RemoveContents(int fd, char* buf, std::size_t size, int depth) {
    for (bool removed = true; removed;) {
        removed = false;
        if (::lseek(fd, 0, SEEK_SET) != 0) return;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buf, size);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* e = reinterpret_cast<const DirEntry64*>(buf + at);
                at += e->reclen;
                if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
                if (::unlinkat(fd, e->name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if ((errno != EISDIR && errno != EPERM) || depth == 0) continue;
                // A folder: emptied with the same buffer, then this listing
                // goes on after it.
                char name[NAME_MAX + 1];
                const std::size_t length = ::strnlen(e->name, NAME_MAX);
                std::memcpy(name, e->name, length);
                name[length] = '\0';
                const off_t next = off_t(e->off);
                const UniqueFd sub(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (sub) {
                    RemoveContents(sub.get(), buf, size, depth - 1);
                    if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
                }
                if (::lseek(fd, next, SEEK_SET) < 0) return;
                break;
            }
        }
    }
}

} // namespace

void RemoveContent(int fd) {
    alignas(DirEntry64) char buf[4096];
    RemoveContents(fd, buf, sizeof buf, kRemoveDepth);
}

void RemoveTreeAt(int dirfd, const char* name) {
    // A symbolic link is removed itself, never followed.
    if (::unlinkat(dirfd, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
    const UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return;
    RemoveContent(fd.get());
    ::unlinkat(dirfd, name, AT_REMOVEDIR);
}

void RemoveTree(const std::string& path) { RemoveTreeAt(AT_FDCWD, path.c_str()); }

void RemoveHeldLockFile(int dirfd, const char* name, int fd) {
    struct stat held, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::fstatat(dirfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(held, named))
        ::unlinkat(dirfd, name, 0);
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
        UniqueFd opened(::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
        if (opened.get() == fd) opened.release();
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
    // A CPU time limit (ulimit -t) ends the run as they do.
    sigaddset(&set, SIGXCPU);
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
