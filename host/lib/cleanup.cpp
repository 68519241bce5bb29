#include "cleanup.h"

#include <algorithm>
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
#include <new>
#include <thread>
#include <utility>
#include <unistd.h>

#include "cp1251_text.h"
#include "file_util.h"

namespace qvx::host {

CleanupRegistry& CleanupRegistry::instance() {
    static CleanupRegistry registry;
    return registry;
}

namespace {

using Kind = CleanupRegistry::Kind;
using Outcome = CleanupRegistry::Outcome;

// A line of text in a fixed buffer, allocating nothing: what does not fit
// is cut.
class Line {
public:
    void add(const char* text, std::size_t n) {
        n = std::min(n, sizeof text_ - 1 - size_);
        std::memcpy(text_ + size_, text, n);
        size_ += n;
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    // Control characters (of a path read from the system) as _.
    void add_printable(const char* text, std::size_t n) {
        const std::size_t from = size_;
        add(text, n);
        for (std::size_t i = from; i < size_; ++i)
            if ((unsigned char)text_[i] < 0x20 || text_[i] == 0x7F) text_[i] = '_';
    }
    const char* data() const { return text_; }
    std::size_t size() const { return size_; }

private:
    char text_[2 * PATH_MAX + 512];
    std::size_t size_ = 0;
};

// Removes what e stands for, through what the run holds, allocating
// nothing: a folder's content through its own descriptor, then the name,
// while it is still the one the run made.
Outcome RemoveNamed(int at, const char* name, unsigned long long dev, unsigned long long ino, bool folder) {
    switch (RemoveIfStill(at, name, dev, ino, folder)) {
    case Removal::kRemoved: return Outcome::kRemoved;
    case Removal::kGone: return Outcome::kGone;
    case Removal::kOther: return Outcome::kOther;
    case Removal::kFailed: break;
    }
    return Outcome::kKept;
}

Outcome RemoveEntry(const CleanupRegistry::Entry& e) {
    const int at = e.folder->fd();
    if (e.kind == Kind::kDir) RemoveContent(e.own->fd());
    // A lock file is removed by the run that holds it (taking it when it is
    // free; where no lock can be had at all, by the run that has it open),
    // when that costs nobody anything.
    if (e.kind == Kind::kLockFile) {
        if (::flock(e.fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK) return Outcome::kKept;
        struct stat held;
        if (::fstat(e.fd, &held) != 0 || held.st_size != 0 || held.st_nlink != 1 ||
            (!e.made && held.st_uid != ::geteuid()))
            return Outcome::kKept;
    }
    const Outcome outcome = RemoveNamed(at, e.name.c_str(), e.dev, e.ino, e.kind == Kind::kDir);
    // The holder of a folder goes after it; it stays while the folder could
    // not be removed, so that a later run may.
    if (e.kind == Kind::kDir && !e.holder.empty() && outcome != Outcome::kKept)
        RemoveNamed(at, e.holder.c_str(), e.holder_dev, e.holder_ino, false);
    return outcome;
}

// What the removal of e left, as a line (without a line end); false when
// there is nothing to say. Allocates nothing.
bool LeftLine(const CleanupRegistry::Entry& e, Line& line) {
    if (e.kind == Kind::kLockFile || (e.outcome != Outcome::kOther && e.outcome != Outcome::kGone)) return false;
    const char* what = e.kind == Kind::kDir ? "folder" : "file";
    line.add(e.shown.data(), e.shown.size());
    if (e.outcome == Outcome::kOther) {
        line.add(" is not the ");
        line.add(what);
        line.add(" this run made any more: left as it is");
    } else {
        line.add(" is gone: this run's ");
        line.add(what);
        line.add(" was moved away");
    }
    if (e.kind == Kind::kDir) {
        // Where the run's own folder went, as the system names it now.
        char proc[64], where[PATH_MAX];
        std::memcpy(proc, "/proc/self/fd/", 14);
        int n = e.own->fd(), digits = 0;
        char rev[16];
        do rev[digits++] = char('0' + n % 10); while ((n /= 10) > 0);
        for (int i = 0; i < digits; ++i) proc[14 + i] = rev[digits - 1 - i];
        proc[14 + digits] = '\0';
        const ssize_t got = ::readlink(proc, where, sizeof where);
        static constexpr char kDeleted[] = " (deleted)";
        const bool deleted = got >= ssize_t(sizeof kDeleted - 1) &&
                             std::memcmp(where + got - (sizeof kDeleted - 1), kDeleted, sizeof kDeleted - 1) == 0;
        if (got > 0 && got < ssize_t(sizeof where) && where[0] == '/' && !deleted) {
            line.add(e.outcome == Outcome::kOther ? " (this run's folder, emptied, is now " : ", emptied, and is now ");
            line.add_printable(where, std::size_t(got));
            if (e.outcome == Outcome::kOther) line.add(")");
        }
    }
    return true;
}

// The one line for the files of this run that are gone (count of them,
// first the first one): allocates nothing.
void GoneLine(const char* first, std::size_t size, std::size_t count, Line& line) {
    line.add(first, size);
    if (count == 1) {
        line.add(" is gone: this run's file was moved away");
        return;
    }
    char digits[24];
    int n = 0;
    std::size_t others = count - 1;
    do digits[n++] = char('0' + others % 10); while ((others /= 10) > 0);
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    line.add(" and ");
    line.add(text, std::size_t(n));
    line.add(count == 2 ? " other file of this run are gone: they were moved away"
                        : " other files of this run are gone: they were moved away");
}

} // namespace

int CleanupRegistry::add_locked(Entry entry) {
    entry.id = next_id_++;
    entries_.push_back(std::move(entry));
    return entries_.back().id;
}

int CleanupRegistry::add_folder_locked(const std::shared_ptr<const HeldFolder>& folder, const std::string& name,
                                       const std::shared_ptr<const HeldFolder>& own) {
    Entry e;
    e.kind = Kind::kDir;
    e.folder = folder;
    e.name = name;
    e.own = own;
    struct stat st {};
    ::fstat(own->fd(), &st);
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    e.shown = Printable(folder->shown(name));
    return add_locked(std::move(e));
}

int CleanupRegistry::add_file_locked(const std::shared_ptr<const HeldFolder>& folder, const std::string& name,
                                     const struct stat& st) {
    Entry e;
    e.kind = Kind::kFile;
    e.folder = folder;
    e.name = name;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    e.shown = Printable(folder->shown(name));
    return add_locked(std::move(e));
}

void CleanupRegistry::set_holder_locked(int id, const std::string& holder, const struct stat& st) {
    for (auto& e : entries_) {
        if (e.id != id) continue;
        e.holder = holder;
        e.holder_dev = st.st_dev;
        e.holder_ino = st.st_ino;
    }
}

void CleanupRegistry::set_lock_fd_locked(int id, int fd) {
    for (auto& e : entries_)
        if (e.id == id) e.fd = fd;
}

void CleanupRegistry::set_identity_locked(int id, const struct stat& st) {
    for (auto& e : entries_)
        if (e.id == id) e.dev = st.st_dev, e.ino = st.st_ino;
}

int CleanupRegistry::add_lock_file_locked(const std::shared_ptr<const HeldFolder>& folder, const std::string& name,
                                          int fd, bool made) {
    Entry e;
    e.kind = Kind::kLockFile;
    e.made = made;
    e.folder = folder;
    e.name = name;
    e.fd = fd;
    struct stat st {};
    ::fstat(fd, &st);
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    return add_locked(std::move(e));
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

void CleanupRegistry::dispose(int id) {
    std::lock_guard lock(mutex_);
    dispose_locked(id);
}

void CleanupRegistry::dispose_locked(int id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->id != id) continue;
        it->outcome = RemoveEntry(*it);
        Line line;
        if (it->kind == Kind::kFile && it->outcome == Outcome::kGone) {
            // Said once for the run: how many, and one of them.
            try {
                if (gone_files_ == 0) gone_first_ = it->shown;
                ++gone_files_;
                GoneLine(gone_first_.data(), gone_first_.size(), gone_files_, line);
                if (gone_note_ < notes_.size()) notes_[gone_note_].assign(line.data(), line.size());
                else gone_note_ = notes_.size(), notes_.emplace_back(line.data(), line.size());
            } catch (const std::bad_alloc&) {
            }
        } else if (LeftLine(*it, line)) {
            try {
                notes_.emplace_back(line.data(), line.size());
            } catch (const std::bad_alloc&) {
                // Not said: memory ran out (the run ends for it).
            }
        }
        entries_.erase(it);
        return;
    }
}

void CleanupRegistry::set_worker(int pid) { worker_ = pid; }

void CleanupRegistry::remove_all_paths() {
    // The last made first: the files in a temporary folder before it.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->outcome == Outcome::kPending) it->outcome = RemoveEntry(*it);
}

void CleanupRegistry::write_notes(int fd) const {
    auto say = [fd](const char* text, std::size_t n) {
        Line line;
        line.add("qvbconv: ");
        line.add(text, n);
        line.add("\n");
        (void)!::write(fd, line.data(), line.size());
    };
    // The files of this run that are gone, said once with those said before.
    std::size_t gone = gone_files_;
    const std::string* first = gone_files_ > 0 ? &gone_first_ : nullptr;
    for (const auto& e : entries_) {
        if (e.kind != Kind::kFile || e.outcome != Outcome::kGone) continue;
        if (gone++ == 0) first = &e.shown;
    }
    for (std::size_t i = 0; i < notes_.size(); ++i)
        if (i != gone_note_ || gone_files_ == 0) say(notes_[i].data(), notes_[i].size());
    if (first) {
        Line line;
        GoneLine(first->data(), first->size(), gone, line);
        say(line.data(), line.size());
    }
    for (const auto& e : entries_) {
        if (e.kind == Kind::kFile && e.outcome == Outcome::kGone) continue;
        Line line;
        if (LeftLine(e, line)) say(line.data(), line.size());
    }
}

std::vector<std::string> CleanupRegistry::take_notes() {
    std::lock_guard lock(mutex_);
    noted_keys_.clear();
    gone_files_ = 0;
    gone_note_ = std::size_t(-1);
    return std::exchange(notes_, {});
}

void CleanupRegistry::note_once(const std::string& key, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (std::find(noted_keys_.begin(), noted_keys_.end(), key) != noted_keys_.end()) return;
    noted_keys_.push_back(key);
    note_locked(text);
}

void CleanupRegistry::note(const std::string& text) {
    std::lock_guard lock(mutex_);
    note_locked(text);
}

void CleanupRegistry::note_locked(const std::string& text) {
    if (std::find(notes_.begin(), notes_.end(), text) == notes_.end()) notes_.push_back(text);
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
void RemoveContents(int fd, char* buf, std::size_t size, int depth, uid_t owner) {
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
                if (owner != kAnyOwner) {
                    struct stat st;
                    if (::fstatat(fd, e->name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != owner) continue;
                }
                if (::unlinkat(fd, e->name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR && errno != EPERM) continue;
                // An empty folder goes without a descriptor of its own (a
                // run that ran out of them has none left).
                if (::unlinkat(fd, e->name, AT_REMOVEDIR) == 0) {
                    removed = true;
                    continue;
                }
                if (depth == 0) continue;
                // A folder: emptied with the same buffer, then this listing
                // goes on after it.
                char name[NAME_MAX + 1];
                const std::size_t length = ::strnlen(e->name, NAME_MAX);
                std::memcpy(name, e->name, length);
                name[length] = '\0';
                const off_t next = off_t(e->off);
                const UniqueFd sub(::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (sub) {
                    RemoveContents(sub.get(), buf, size, depth - 1, owner);
                    if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
                }
                if (::lseek(fd, next, SEEK_SET) < 0) return;
                break;
            }
        }
    }
}

} // namespace

void RemoveContent(int fd, uid_t owner) {
    alignas(DirEntry64) char buf[4096];
    RemoveContents(fd, buf, sizeof buf, kRemoveDepth, owner);
}

void RemoveTreeAt(int dirfd, const char* name) {
    // A symbolic link is removed itself, never followed.
    if (::unlinkat(dirfd, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
    if (::unlinkat(dirfd, name, AT_REMOVEDIR) == 0) return;  // an empty folder, without a descriptor
    const UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return;
    RemoveContent(fd.get());
    ::unlinkat(dirfd, name, AT_REMOVEDIR);
}

void RemoveTree(const std::string& path) { RemoveTreeAt(AT_FDCWD, path.c_str()); }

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

namespace {

sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // A CPU time limit (ulimit -t) ends the run as they do.
    sigaddset(&set, SIGXCPU);
    return set;
}

} // namespace

void BlockTerminationSignals() {
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void InstallSignalCleanup() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // Beyond the file size limit a write fails with EFBIG like any failed write.
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    const sigset_t set = TerminationSignals();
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
        // What was left first: the run's last word is its last line.
        static const char msg[] = "qvbconv: interrupted, nothing written\n";
        (void)!::write(2, "\n", 1);
        registry.write_notes(2);
        (void)!::write(2, msg, sizeof msg - 1);
        ::_exit(128 + sig);
    }).detach();
    // A signal that came before (they are blocked from the program's first
    // moment on) ends the run here, however little is left of it: the
    // watcher takes it at once and ends the program.
    sigset_t pending;
    if (sigpending(&pending) != 0) return;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXCPU})
        if (sigismember(&set, sig) == 1 && sigismember(&pending, sig) == 1)
            for (;;) ::pause();
}

} // namespace qvx::host
