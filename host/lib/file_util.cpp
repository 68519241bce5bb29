#include "file_util.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "access_list.h"
#include "cleanup.h"
#include "file_lock.h"
#include "file_metadata.h"
#include "host_error.h"
#include "regular_file.h"
#include "rename_claim.h"

namespace qvx::host {

std::string SystemMessage(const std::string& what, int err) {
    // Out of descriptors: the limit says why (a batch system's ulimit -n).
    struct rlimit files {};
    const bool limited = err == EMFILE && ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY;
    return what + ": " + std::strerror(err) +
           (limited ? " (ulimit -n " + std::to_string(files.rlim_cur) + ")" : std::string());
}

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw FileError(SystemMessage(what + " " + path, err), err);
}

} // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

HeldFolder::HeldFolder(UniqueFd fd, std::string shown) : fd_(std::move(fd)), shown_(std::move(shown)) {
    if (shown_ != ".") return;
    current_ = true;
    std::string path(PATH_MAX, '\0');
    if (::getcwd(path.data(), path.size())) shown_ = path.c_str();
}

std::string HeldFolder::shown(const std::string& name) const {
    return current_ ? name : JoinPath(shown_, name);
}

FolderRef OpenFolder(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) Fail("cannot open", path, errno);
    return std::make_shared<const HeldFolder>(std::move(fd), path);
}

int ReopenFolder(int fd) { return ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

unsigned ProcessUmask() {
    static std::once_flag once;
    static unsigned mask = 022;
    std::call_once(once, [] {
        mask = ::umask(022);
        ::umask(mode_t(mask));
    });
    return mask;
}

bool HasCapability(int cap) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
    return (data[cap / 32].effective >> (cap % 32)) & 1u;
}

std::string DirName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
    const auto slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    if (dot != std::string::npos && dot > start) return path.substr(0, dot) + ext;
    return path + ext;
}

std::string ProgramPath() {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "/proc/self/exe";
    buf.resize(std::size_t(n));
    return buf;
}

std::string ProgramDir() {
    const std::string path = ProgramPath();
    return path.rfind("/proc/", 0) == 0 ? "." : DirName(path);
}

std::string TempRoot() {
    const char* env = std::getenv("TMPDIR");
    if (env && *env && IsDirectory(env)) return env;
    return "/tmp";
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The names in the folder open at own ("." and ".." left out), in the order
// of the listing; own is closed. false with errno when the folder cannot
// be read.
bool ListOwnNames(int own, std::vector<std::string>& names) {
    if (own < 0) return false;
    const std::unique_ptr<DIR, DirCloser> d(::fdopendir(own));
    if (!d) {
        const int err = errno;
        UniqueFd closer(own);
        errno = err;
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (!e) return errno == 0;
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
}

// The same for the folder open at fd, read through an open file
// description of its own.
bool ListNames(int fd, std::vector<std::string>& names) { return ListOwnNames(ReopenFolder(fd), names); }

} // namespace

std::vector<std::string> ListFolder(const HeldFolder& dir) {
    std::vector<std::string> names;
    if (!ListNames(dir.fd(), names)) Fail("cannot list", dir.shown(), errno);
    return names;
}

std::vector<std::string> ListRegularFiles(const std::string& dir, bool follow_links) {
    const std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
    if (!d) Fail("cannot list", dir, errno);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(::dirfd(d.get()), e->d_name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const std::string& path, std::uint64_t max_bytes) {
    // Never waiting in open(); what is no regular file is refused.
    std::string out;
    TStringSink sink(out);
    const TRegularFileResult read = ReadRegular(path.c_str(), max_bytes, sink);
    switch (read.status) {
    case TRegularFileStatus::Ok:
        return out;
    case TRegularFileStatus::NotOpened:
        Fail("cannot open", path, read.error);
    case TRegularFileStatus::NotRegular:
        throw FileError("not a regular file: " + path);
    case TRegularFileStatus::TooLarge:
        throw FileError("file too large: " + path);
    case TRegularFileStatus::ReadFailed:
        break;
    }
    Fail("cannot read", path, read.error);
}

std::string ReadWholeFileAt(const HeldFolder& dir, const std::string& name, std::uint64_t max_bytes) {
    const std::string shown = dir.shown(name);
    // Never waiting in open(); what is no regular file is refused.
    const UniqueFd fd(::openat(dir.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) Fail("cannot open", shown, errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) Fail("cannot read", shown, errno);
    if (!S_ISREG(st.st_mode)) throw FileError("not a regular file: " + shown);
    if (std::uint64_t(st.st_size) > max_bytes) throw FileError("file too large: " + shown);
    std::string out(std::size_t(st.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            // Grown since: read on, within the bound.
            if (out.size() > max_bytes) throw FileError("file too large: " + shown);
            out.resize(std::min<std::uint64_t>(max_bytes + 1, std::uint64_t(out.size()) + 4096));
        }
        const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("cannot read", shown, errno);
        if (n == 0) break;
        got += std::size_t(n);
    }
    if (got > max_bytes) throw FileError("file too large: " + shown);
    out.resize(got);
    return out;
}

namespace {

constexpr std::size_t kRandomPart = 6;  // as the XXXXXX of mkstemp

// A name of the owner's: prefix + process id + "-" + six random letters
// and digits, that make() (an openat or mkdirat of that name in a folder,
// failing when it exists) takes; returns make()'s last result, with errno.
template <typename Make>
int MakeUniqueName(const std::string& prefix, std::string& name, Make&& make) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string stem = prefix + std::to_string(::getpid()) + "-";
    for (int tries = 0;; ++tries) {
        unsigned char random[kRandomPart];
        if (::getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
            // No entropy yet (early boot): the clock and the count differ enough.
            timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::uint64_t mix = std::uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15ull + std::uint64_t(tries);
            for (auto& r : random) r = (unsigned char)(mix >>= 7);
        }
        name = stem;
        for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        const int rc = make(name.c_str());
        if (rc >= 0 || errno != EEXIST || tries == 100) return rc;
    }
}

// The owner's process id of a name made by MakeUniqueName, or 0.
pid_t OwnerOf(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 9 || rest.size() != dash + 1 + kRandomPart) return 0;
    if (rest.find_first_not_of("0123456789") != dash) return 0;
    for (std::size_t i = dash + 1; i < rest.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return 0;
    return pid_t(std::stol(rest.substr(0, dash)));
}

bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

UniqueFd OpenUnnamedTempFile(const HeldFolder& dir) {
    UniqueFd fd(::openat(dir.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) {
        // Named for a moment: not while a signal's cleanup removes the folder.
        std::lock_guard lock(CleanupRegistry::instance().mutex());
        std::string name;
        fd.reset(MakeUniqueName("qvbconv-", name, [&](const char* n) {
            return ::openat(dir.fd(), n, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        struct stat made, named;
        if (fd && ::fstat(fd.get(), &made) == 0 &&
            ::fstatat(dir.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(made, named))
            ::unlinkat(dir.fd(), name.c_str(), 0);
    }
    if (!fd) Fail("cannot create a temporary file in", dir.shown(), errno);
    return fd;
}

void SyncFileSystemOf(const HeldFolder& dir) {
    const UniqueFd fd(ReopenFolder(dir.fd()));
    if (!fd) Fail("cannot open", dir.shown(), errno);
    if (::syncfs(fd.get()) != 0) Fail("cannot write", dir.shown(), errno);
}

void FsyncFolder(const HeldFolder& dir) {
    const UniqueFd fd(ReopenFolder(dir.fd()));
    if (fd) ::fsync(fd.get());
}

bool IsTemporaryFolderMode(mode_t mode) {
    mode &= 07777;
    return mode == kTemporaryFolderMode || mode == (kTemporaryFolderMode & ~mode_t(S_ISVTX));
}

namespace {

// What mkdir gives a folder made with kTemporaryFolderMode: the sticky
// bit, and nothing for others (whatever the umask or a default access
// list left of the owner's part).
bool MadeAsTemporaryFolder(mode_t mode) { return (mode & S_ISVTX) && (mode & 077) == 0; }

} // namespace

bool MaySweep(const struct stat& folder) {
    const bool trusted_owner = folder.st_uid == ::geteuid() || folder.st_uid == 0;
    const bool others_may_rename = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(folder.st_mode & S_ISVTX);
    return S_ISDIR(folder.st_mode) && trusted_owner && !others_may_rename;
}

namespace {

// A leftover that cannot be removed safely is said, once.
void NoteLeftover(const std::string& path, const std::string& why) {
    CleanupRegistry::instance().note(path + " is a leftover of an ended run that cannot be removed safely: left as it is (" +
                                     why + ")");
}

// Whether the lock on the file st describes, name in the folder open at
// dirfd, is free; taken (shared or exclusive, op) and held in held while
// it is. A file the caller may not open is judged by the system's list of
// locks.
bool LockFree(int dirfd, const std::string& name, const struct stat& st, int op, UniqueFd& held) {
    held.reset(::openat(dirfd, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0)));
    if (!held) return errno == EACCES && LockSeenFree(dirfd, st);
    struct stat opened;
    if (::fstat(held.get(), &opened) != 0 || !SameInode(opened, st)) return false;
    switch (TakeLock(held, dirfd, name.c_str(), op | LOCK_NB)) {
    case LockResult::kTaken: return true;
    case LockResult::kBusy: return false;
    case LockResult::kNone: return false;  // never free where no lock can be had
    }
    return false;
}

// Removes name (a file, or an empty folder) from the folder open at dirfd
// while it is still the one st describes; says what it could not remove,
// unless the system forbids this caller to (another user's, in a sticky
// folder).
void RemoveLeftover(const HeldFolder& dir, int dirfd, const std::string& name, const struct stat& st,
                    const struct stat& folder_st) {
    struct stat now;
    if (::fstatat(dirfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(now, st)) return;
    if (::unlinkat(dirfd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT) return;
    const int err = errno;
    const bool forbidden = (folder_st.st_mode & S_ISVTX) && st.st_uid != ::geteuid() &&
                           folder_st.st_uid != ::geteuid() && !HasCapability(CAP_FOWNER);
    if (!forbidden) NoteLeftover(dir.shown(name), std::strerror(err));
}

} // namespace

void RemoveStaleTemporaries(const HeldFolder& dir, const std::string& prefix, bool folder_held, long stale_age_s) {
    const UniqueFd folder(ReopenFolder(dir.fd()));
    struct stat folder_st;
    // Only who may write the folder removes anything in it.
    if (!folder || ::fstat(folder.get(), &folder_st) != 0 ||
        ::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return;
    const int at = folder.get();
    // A run writing its set into dir holds the folder's lock file
    // exclusively; the cleaners of other runs share it, for a moment.
    const std::string folder_lock = prefix + "lock";
    UniqueFd shared;
    struct stat folder_lock_st {};
    if (!folder_held && ::fstatat(at, folder_lock.c_str(), &folder_lock_st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(folder_lock_st.st_mode) || !LockFree(at, folder_lock, folder_lock_st, LOCK_SH, shared)) return;
    } else if (!folder_held && errno != ENOENT) {
        return;
    }
    std::vector<std::string> names;
    if (!ListNames(at, names)) return;
    std::vector<std::pair<std::string, pid_t>> candidates;
    std::vector<std::string> lock_files;
    const std::string lock_prefix = prefix + std::string(kLockFileInfix);
    for (auto& name : names) {
        if (const pid_t owner = OwnerOf(name, prefix); owner > 0 && owner != ::getpid())
            candidates.emplace_back(std::move(name), owner);
        else if (std::string_view(name).substr(0, lock_prefix.size()) == lock_prefix)
            lock_files.push_back(std::move(name));
    }
    // The lock files of folders being made and the holders of temporary
    // folders: held ones tell live runs; a free empty one is a killed run's
    // lock file, removed; a free holder proves the folder it records (of
    // its owner) a leftover.
    struct Holder {
        std::string name;
        struct stat st;
        unsigned long long dev, ino;
    };
    std::vector<std::string> live;
    std::vector<Holder> holders;
    for (const auto& name : lock_files) {
        struct stat st;
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string target = name.substr(lock_prefix.size());
        UniqueFd fd;
        if (!LockFree(at, name, st, LOCK_SH, fd)) {
            live.push_back(target);
            continue;
        }
        unsigned long long dev = 0, ino = 0;
        if (st.st_size == 0) RemoveLeftover(dir, at, name, st, folder_st);
        else if (fd && ReadHolderRecord(fd.get(), dev, ino)) holders.push_back({name, st, dev, ino});
    }
    for (const auto& [name, owner] : candidates) {
        if (std::find(live.begin(), live.end(), name) != live.end()) continue;
        struct stat st;
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A live owner's, made a moment ago and not locked yet, is its own.
        if (ProcessAlive(owner) && std::time(nullptr) - st.st_ctime < stale_age_s) continue;
        const auto holder = std::find_if(holders.begin(), holders.end(), [&, &name = name](const Holder& h) {
            return h.name == HolderName(prefix, name);
        });
        if (S_ISREG(st.st_mode)) {
            // A file, whatever its mode or owner: whoever could give such a
            // name to another file may remove that file as well.
            UniqueFd fd;
            if (LockFree(at, name, st, LOCK_EX, fd)) RemoveLeftover(dir, at, name, st, folder_st);
        } else if (S_ISDIR(st.st_mode)) {
            // A folder only when its free holder records it (and is its
            // owner's): another user could have given one of the caller's
            // folders such a name. Its content through its own descriptor.
            const bool recorded = holder != holders.end() && holder->dev == st.st_dev && holder->ino == st.st_ino &&
                                  holder->st.st_uid == st.st_uid;
            // A leftover of an older run, without a holder: the caller's own
            // private folder, where no other user may rename entries.
            const bool own = st.st_uid == ::geteuid() && IsTemporaryFolderMode(st.st_mode) && MaySweep(folder_st);
            const bool forbidden = (folder_st.st_mode & S_ISVTX) && st.st_uid != ::geteuid() &&
                                   folder_st.st_uid != ::geteuid() && !HasCapability(CAP_FOWNER);
            if (forbidden) continue;  // another user's, which only they may remove
            UniqueFd fd;
            if (recorded) {
                fd.reset(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                struct stat opened;
                if (!fd) {
                    NoteLeftover(dir.shown(name), std::strerror(errno));
                    continue;
                }
                if (::fstat(fd.get(), &opened) != 0 || !SameInode(opened, st)) continue;
            } else if (!LockFree(at, name, st, LOCK_EX, fd)) {
                continue;  // a live run's, or no lock to judge by
            } else if (!own) {
                NoteLeftover(dir.shown(name), "nothing shows it is that run's own folder");
                continue;
            }
            // Only what the run made: its owner's (what another user moved
            // in since stays, and the leftover with it).
            RemoveContent(fd.get(), st.st_uid);
            RemoveLeftover(dir, at, name, st, folder_st);
            struct stat gone;
            if (recorded && ::fstatat(at, name.c_str(), &gone, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
                RemoveLeftover(dir, at, holder->name, holder->st, folder_st);
        }
    }
    // Free holders whose folder is gone (or whose name another took).
    for (const auto& h : holders) {
        const std::string target = h.name.substr(lock_prefix.size());
        struct stat st;
        const bool found = ::fstatat(at, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if ((!found && errno == ENOENT) || (found && (st.st_dev != h.dev || st.st_ino != h.ino)))
            RemoveLeftover(dir, at, h.name, h.st, folder_st);
    }
    // The folder's own lock file, when it is the one shared here and free.
    if (shared && folder_lock_st.st_size == 0 && TakeLock(shared, at, folder_lock.c_str(), LOCK_EX | LOCK_NB) == LockResult::kTaken)
        RemoveLeftover(dir, at, folder_lock, folder_lock_st, folder_st);
}

namespace {

// An exclusive lock on the temporary open at fd (name in the folder open at
// dirfd), from the moment it exists: another run's check for stale
// temporaries may hold it for a moment (and leaves a live run's temporary
// alone), so the lock is waited for. Where the file system has no lock to
// give (see file_lock.h), the temporary goes without one: no check takes it
// for free then.
void LockTemporary(UniqueFd& fd, int dirfd, const std::string& name, const std::string& shown) {
    if (TakeLock(fd, dirfd, name.c_str(), LOCK_EX) == LockResult::kNone && errno != ENOLCK && errno != EBADF)
        Fail("cannot lock", shown, errno);
}

// The record a holder keeps of the temporary folder st describes.
std::string HolderRecord(const struct stat& st) {
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n";
}

} // namespace

std::string HolderName(const std::string& prefix, const std::string& folder_name) {
    return prefix + std::string(kLockFileInfix) + folder_name;
}

bool ReadHolderRecord(int fd, unsigned long long& dev, unsigned long long& ino) {
    char text[64];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return false;
    text[n] = '\0';
    char* end = nullptr;
    errno = 0;
    dev = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != ' ') return false;
    const char* from = end + 1;
    ino = std::strtoull(from, &end, 10);
    return errno == 0 && end != from && *end == '\n' && end[1] == '\0';
}

namespace {

// How often a temporary folder is made anew when another took the name of
// the one just made.
constexpr int kFolderAttempts = 100;

// Opens the folder just made (kTemporaryFolderMode) as name in parent and
// locks it, when it is still that folder: the caller's, of that mode (as
// no user's folder is), empty and not locked (as another run's is from the
// moment it has opened its own); fills st. What stands at name when it is
// another folder, something else or nothing is left as it is and noted,
// and an empty descriptor returned. Throws FileError when it cannot tell,
// having removed the folder when it is still the one just made. The
// cleanup registry's lock held.
UniqueFd OpenFolderJustMade(const HeldFolder& parent, const std::string& name, struct stat& st) {
    const std::string shown = parent.shown(name);
    auto& registry = CleanupRegistry::instance();
    auto not_made = [&](const char* why) {
        registry.note_locked(shown + why);
        return UniqueFd();
    };
    static constexpr char kReplaced[] = " is not the folder this run made any more: left as it is";
    st = {};
    // The folder as its name shows it the moment after its making, known
    // without a descriptor (a run that ran out of them has none left).
    struct stat made {};
    const bool known = ::fstatat(parent.fd(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0;
    // Whether its name still shows the folder the run made (the one it
    // opened, or else the one it saw just made), of the caller and of the
    // temporary folders' mode.
    auto still_made = [&] {
        const struct stat& mine = st.st_ino != 0 ? st : made;
        struct stat now;
        return (st.st_ino != 0 || known) && ::fstatat(parent.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               SameInode(now, mine) && S_ISDIR(now.st_mode) && now.st_uid == ::geteuid() &&
               MadeAsTemporaryFolder(now.st_mode);
    };
    // A failure: the folder goes while it is still that folder (rmdir takes
    // only an empty one).
    auto fail = [&](const char* what, int err) {
        if (still_made()) ::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR);
        Fail(what, shown, err);
    };
    UniqueFd fd(::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int err = errno;
        if (err == ENOENT) return not_made(" is gone: this run's folder was moved away");
        // Something else at its name (a link, a file, another's folder);
        // the run's own folder that it may not open is a failure.
        if ((err == ENOTDIR || err == ELOOP || err == EACCES) && !still_made()) return not_made(kReplaced);
        fail("cannot open", err);
    }
    if (::fstat(fd.get(), &st) != 0) fail("cannot open", errno);
    if (st.st_uid != ::geteuid() || !MadeAsTemporaryFolder(st.st_mode)) return not_made(kReplaced);
    std::vector<std::string> inside;
    if (!ListNames(fd.get(), inside)) fail("cannot open", errno);
    if (!inside.empty()) return not_made(kReplaced);
    // Locked from here on where the file system allows; another run's, held
    // by it, is not this one's.
    int locked;
    while ((locked = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) return not_made(kReplaced);
    if (locked != 0 && errno != EBADF && errno != ENOLCK) fail("cannot lock", errno);
    return fd;
}

} // namespace

TempDir::TempDir(FolderRef parent, const std::string& prefix) : parent_(std::move(parent)) {
    auto& registry = CleanupRegistry::instance();
    const int at = parent_->fd();
    struct stat st;
    {
        std::lock_guard lock(registry.mutex());
        // Held from its opening on: whatever takes its name later, the
        // run's files go into this folder. Another may take its name
        // between its making and its opening (where they may rename
        // entries): what they put there is left, and the folder made anew.
        UniqueFd fd;
        for (int attempt = 0; !fd; ++attempt) {
            if (attempt == kFolderAttempts)
                throw FileError("not the folder this run made: " + parent_->shown(name_));
            if (MakeUniqueName(prefix, name_, [at](const char* n) { return ::mkdirat(at, n, kTemporaryFolderMode); }) != 0)
                Fail("cannot create a temporary folder in", parent_->shown(), errno);
            fd = OpenFolderJustMade(*parent_, name_, st);
        }
        held_ = std::make_shared<const HeldFolder>(std::move(fd), parent_->shown(name_));
        cleanup_id_ = registry.add_folder_locked(parent_, name_, held_);
    }
    try {
        // The folder is locked; its holder beside it always.
        make_holder(prefix, st);
    } catch (...) {
        registry.dispose(cleanup_id_);
        throw;
    }
}

void TempDir::make_holder(const std::string& prefix, const struct stat& folder_st) {
    auto& registry = CleanupRegistry::instance();
    const int at = parent_->fd();
    holder_name_ = HolderName(prefix, name_);
    const std::string shown = parent_->shown(holder_name_);
    for (;;) {
        {
            std::lock_guard lock(registry.mutex());
            holder_.reset(::openat(at, holder_name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   kTemporaryFileMode));
            if (!holder_) Fail("cannot create", shown, errno);
            if (::fstat(holder_.get(), &holder_st_) != 0) Fail("cannot create", shown, errno);
            registry.set_holder_locked(cleanup_id_, holder_name_, holder_st_);
        }
        LockTemporary(holder_, at, holder_name_, shown);
        // Another run's check may have taken the empty file for a free lock
        // file before it was locked here: then once more.
        struct stat now;
        if (::fstatat(at, holder_name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, holder_st_)) break;
    }
    const std::string record = HolderRecord(folder_st);
    if (::pwrite(holder_.get(), record.data(), record.size(), 0) != ssize_t(record.size()))
        Fail("cannot write", shown, errno);
    // Readable by those who may write the folder, so that their checks can
    // see whether it is held.
    struct stat parent_st;
    AccessList parent_list;
    if (::fstat(at, &parent_st) == 0 && ReadAccessList(at, parent_st, parent_list))
        SetAccessList(holder_.get(), LockFileAccess(parent_list, parent_st, holder_st_.st_uid, holder_st_.st_gid,
                                                    kAccessRead, kAccessRead | kAccessWrite));
}

TempDir::~TempDir() {
    // Its content through its descriptor, then its name while it is still
    // this folder's.
    CleanupRegistry::instance().dispose(cleanup_id_);
}

NewFolder::NewFolder(FolderRef parent, const std::string& final_name, const std::string& prefix)
    : parent_(std::move(parent)), final_name_(final_name), private_(parent_, prefix) {
    // Under its final name in the private folder, no other user's.
    const int at = private_.folder()->fd();
    const std::string shown = private_.folder()->shown(final_name_);
    if (::mkdirat(at, final_name_.c_str(), 0777) != 0) Fail("cannot create", shown, errno);
    UniqueFd fd(::openat(at, final_name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) Fail("cannot open", shown, errno);
    held_ = std::make_shared<const HeldFolder>(std::move(fd), shown);
}

void NewFolder::commit() {
    auto& registry = CleanupRegistry::instance();
    {
        std::lock_guard lock(registry.mutex());
        // The private folder must still have its name: one that another
        // user has moved away (where others may rename entries) leaves the
        // set out of place, as any temporary that is no longer the run's own.
        struct stat held, now;
        if (::fstat(private_.folder()->fd(), &held) != 0 ||
            ::fstatat(parent_->fd(), private_.name().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(held, now))
            throw FileError("not the folder this run made: " + private_.shown());
        if (const int err = RenameFolderNoReplace(private_.folder()->fd(), final_name_, parent_->fd(), final_name_);
            err != 0) {
            if (err == EEXIST) throw FileError("already exists: " + parent_->shown(final_name_));
            Fail("cannot rename to", parent_->shown(final_name_), err);
        }
    }
    // The private folder, empty now, goes with this object.
    FsyncFolder(*parent_);
}

UniqueFd MakeTemporaryFile(const HeldFolder& dir, const std::string& prefix, std::string& name) {
    const int at = dir.fd();
    UniqueFd fd(MakeUniqueName(prefix, name, [at](const char* n) {
        return ::openat(at, n, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kTemporaryFileMode);
    }));
    if (!fd) Fail("cannot create a file in", dir.shown(), errno);
    return fd;
}

TempFile::TempFile(FolderRef dir, const std::string& prefix) : dir_(std::move(dir)) {
    auto& registry = CleanupRegistry::instance();
    const int at = dir_->fd();
    UniqueFd fd;
    {
        std::lock_guard lock(registry.mutex());
        fd = MakeTemporaryFile(*dir_, prefix, name_);
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) Fail("cannot open", shown(), errno);
        dev_ = st.st_dev, ino_ = st.st_ino;
        cleanup_id_ = registry.add_file_locked(dir_, name_, st);
    }
    int err = 0;
    try {
        LockTemporary(fd, at, name_, shown());
    } catch (const FileError&) {
        err = errno;
    }
    if (err == 0) {
        file_ = ::fdopen(fd.get(), "w+b");
        if (file_) fd.release();
    }
    if (!file_) {
        if (err == 0) err = errno;
        fd.reset();
        registry.dispose(cleanup_id_);
        Fail("cannot open", shown(), err);
    }
}

TempFile::~TempFile() {
    if (file_) std::fclose(file_);
    if (!committed_) CleanupRegistry::instance().dispose(cleanup_id_);
}

void TempFile::close(bool sync) {
    if (!file_) return;
    if (std::fflush(file_) != 0) Fail("cannot write", shown(), errno);
    const int fd = ::fileno(file_);
    if (sync && ::fsync(fd) != 0) Fail("cannot write", shown(), errno);
    const int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) Fail("cannot write", shown(), errno);
}

bool TempFile::take(const std::string& source_name) {
    close(false);
    const int at = dir_->fd();
    auto& registry = CleanupRegistry::instance();
    std::lock_guard lock(registry.mutex());
    struct stat st {};
    const bool found = ::fstatat(at, source_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (::renameat(at, source_name.c_str(), at, name_.c_str()) == 0) {
        // The file seen before the rename is this one's; when none was
        // seen, no file is (nothing is removed by its name).
        if (!found) st.st_dev = 0, st.st_ino = 0;
        dev_ = st.st_dev, ino_ = st.st_ino;
        registry.set_identity_locked(cleanup_id_, st);
        mode_given_ = true;
        return true;
    }
    if (errno == ENOENT) return false;
    Fail("cannot rename", dir_->shown(source_name), errno);
}

int TempFile::open_own(UniqueFd& opened, struct stat& st) const {
    int fd = file_ ? ::fileno(file_) : -1;
    if (fd < 0) {
        opened.reset(::openat(dir_->fd(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        fd = opened.get();
    }
    if (fd < 0) Fail("cannot open", shown(), errno);
    if (::fstat(fd, &st) != 0) Fail("cannot open", shown(), errno);
    if (st.st_dev != dev_ || st.st_ino != ino_) throw FileError("not the file this run made: " + shown());
    return fd;
}

void TempFile::take_new_file_access(const NewFileAccess* fresh) {
    UniqueFd opened;
    struct stat st;
    const int fd = open_own(opened, st);
    GiveAccess(fd, fresh ? *fresh : NewFileAccessIn(dir_->fd(), dir_->shown()), shown());
}

void TempFile::take_attributes_of(const struct stat& old, const std::string& old_name) {
    UniqueFd opened;
    struct stat st;
    const int fd = open_own(opened, st);
    // The owner first: a change of owner takes the setuid and setgid bits away.
    if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
        if (HasCapability(CAP_CHOWN)) (void)!::fchown(fd, old.st_uid, old.st_gid);
        else if (st.st_gid != old.st_gid) (void)!::fchown(fd, uid_t(-1), old.st_gid);  // a group of the caller's
        if (::fstat(fd, &st) != 0) Fail("cannot open", shown(), errno);
    }
    if (::fchmod(fd, ReplacementMode(old, st)) != 0) Fail("cannot set the mode of", shown(), errno);
    TakeAccessList(*dir_, old_name, fd, shown());
    mode_given_ = true;
}

void TempFile::commit(const std::string& final_name, bool sync_folder, const NewFileAccess* fresh,
                      const std::function<void(const struct stat&)>& check_place) {
    close();
    const int at = dir_->fd();
    auto& registry = CleanupRegistry::instance();
    for (;;) {
        // The file it replaces passes on its attributes (often they are this
        // one's already: a set replacing one of the same user's).
        // A new file takes what a new file gets there only now: until then it
        // is private (0600, as it was made), never more open than what it
        // replaces or than it will be.
        struct stat old, now;
        const bool found = ::fstatat(at, final_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (found && check_place) check_place(old);
        const bool replaces = found && S_ISREG(old.st_mode);
        if (!replaces) {
            if (!mode_given_) take_new_file_access(fresh);
        } else if (::fstatat(at, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                   (now.st_mode & 07777) != (old.st_mode & 07777) || now.st_uid != old.st_uid ||
                   now.st_gid != old.st_gid || HasAccessList(*dir_, final_name) || HasAccessList(*dir_, name_)) {
            take_attributes_of(old, final_name);
        }
        std::lock_guard lock(registry.mutex());
        // Only while its name is still this file's.
        if (::fstatat(at, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != dev_ || now.st_ino != ino_)
            throw FileError("not the file this run made: " + shown());
        // A name found free only while it still is: what was put there since
        // is looked at (and checked) first.
        int old_name_left = 0;
        const int err = found ? (::renameat(at, name_.c_str(), at, final_name.c_str()) == 0 ? 0 : errno)
                              : RenameFileNoReplace(at, name_, final_name, &old_name_left);
        if (err == EEXIST && !found) continue;
        if (err != 0) Fail("cannot rename to", dir_->shown(final_name), err);
        if (old_name_left != 0)
            registry.note_locked(SystemMessage("cannot remove " + shown() + ", a second name of " + dir_->shown(final_name),
                                               old_name_left));
        committed_ = true;
        break;
    }
    registry.remove(cleanup_id_);
    if (sync_folder) FsyncFolder(*dir_);
}

} // namespace qvx::host
