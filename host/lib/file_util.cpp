/*
 * Implements the host's file helpers: errno messages, an owning descriptor, removal checked by
 * identity, held folders and their shown names, path strings, folder listings, bounded whole-file
 * reads and syncs. HeldFolder and the *At functions work through an open folder descriptor.
 * Listings reopen that descriptor so each one reads from its own position. Failures become a
 * FileError through Fail, which joins the action, the path and SystemMessage's reason.
 */
#include "file_util.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <mutex>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host_error.h"
#include "regular_file.h"

namespace qvx::host {

// Appends strerror's text. Only EMFILE under a finite soft limit adds that limit, as in "cannot
// open x: Too many open files (ulimit -n 1024)".
std::string SystemMessage(const std::string& what, int err) {
    // Out of descriptors: the limit says why (a batch system's ulimit -n).
    struct rlimit files {};
    const bool limited = err == EMFILE && ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY;
    return what + ": " + std::strerror(err) +
           (limited ? " (ulimit -n " + std::to_string(files.rlim_cur) + ")" : std::string());
}

namespace {

// The message reads what, a space, the path, then the reason, and the errno is kept in the
// FileError as well.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw FileError(SystemMessage(what + " " + path, err), err);
}

} // namespace

// Any negative value means nothing is held, so reset() with no argument just closes.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Removal RemoveIfStill(int dirfd, const char* name, unsigned long long dev, unsigned long long ino, bool folder) {
    struct stat now;
    // A failed lookup counts as kGone only for ENOENT. Any other errno gives kFailed and stays in
    // errno for the caller.
    if (::fstatat(dirfd, name, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Removal::kGone : Removal::kFailed;
    // A name that now stands for another file, judged by device and inode, is left alone.
    if (now.st_dev != dev || now.st_ino != ino) return Removal::kOther;
    // With AT_REMOVEDIR the unlink only succeeds on an empty folder.
    if (::unlinkat(dirfd, name, folder ? AT_REMOVEDIR : 0) == 0) return Removal::kRemoved;
    return errno == ENOENT ? Removal::kGone : Removal::kFailed;
}

HeldFolder::HeldFolder(UniqueFd fd, std::string shown) : fd_(std::move(fd)), shown_(std::move(shown)) {
    // Only a folder given as "." has its path looked up. If getcwd fails, shown_ stays ".".
    if (shown_ != ".") return;
    current_ = true;
    std::string path(PATH_MAX, '\0');
    // c_str() cuts the string at getcwd's terminator, which drops the PATH_MAX padding.
    if (::getcwd(path.data(), path.size())) shown_ = path.c_str();
}

std::string HeldFolder::shown(const std::string& name) const {
    // In the current folder the bare name is shown. Otherwise the path is joined, so shown_
    // "/data" and "x" give "/data/x".
    return current_ ? name : JoinPath(shown_, name);
}

FolderRef OpenFolder(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) Fail("cannot open", path, errno);
    return std::make_shared<const HeldFolder>(std::move(fd), path);
}

// Each call gets a new open file description, so reading it does not move the position of another
// listing.
int ReopenFolder(int fd) { return ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string FileKindText(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return "a regular file";
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFLNK: return "a symbolic link";
    default: return "not a regular file";
    }
}

std::string UserName(uid_t uid) {
    std::vector<char> buf(4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // Doubles the buffer while getpwuid_r reports ERANGE, up to 1 MiB. An unknown uid or an empty
    // name gives "user 1001" for uid 1001.
    while (::getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    return found && found->pw_name && *found->pw_name ? std::string(found->pw_name) : "user " + std::to_string(uid);
}

unsigned ProcessUmask() {
    static std::once_flag once;
    static unsigned mask = 022;
    // umask can only be read by setting it, so 022 is set and the old mask put back at once.
    // call_once caches the result, so later changes to the mask are not seen.
    std::call_once(once, [] {
        mask = ::umask(022);
        ::umask(mode_t(mask));
    });
    return mask;
}

bool HasCapability(int cap) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // If capget fails, an effective uid of 0 is taken to hold every capability.
    if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
    // Each 32-bit word holds 32 capabilities: capability 33 is bit 1 of data[1].
    return (data[cap / 32].effective >> (cap % 32)) & 1u;
}

// "a/b" gives "a", "/b" gives "/", and "b" gives ".".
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
    // The dot must come after the start of the last part. So "a/b.txt" with ".bin" gives
    // "a/b.bin", while "d.v/f" and ".hidden" get ext appended.
    if (dot != std::string::npos && dot > start) return path.substr(0, dot) + ext;
    return path + ext;
}

std::string ProgramPath() {
    std::string buf(4096, '\0');
    // readlink writes no terminator, so one byte is kept spare. When the link cannot be read, the
    // /proc path itself is returned, and ProgramDir turns that into ".".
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
    // A TMPDIR that is empty, or that names no folder, falls back to /tmp.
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
    // own may be -1 from a failed ReopenFolder, and its errno then passes through untouched.
    if (own < 0) return false;
    const std::unique_ptr<DIR, DirCloser> d(::fdopendir(own));
    if (!d) {
        const int err = errno;
        // When fdopendir fails it does not take own, so own is closed here with errno kept across
        // the close.
        UniqueFd closer(own);
        errno = err;
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared first and only a
        // set errno counts as an error.
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (!e) return errno == 0;
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
}

} // namespace

bool ListNames(int fd, std::vector<std::string>& names) { return ListOwnNames(ReopenFolder(fd), names); }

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
        // Each entry is checked through the listing's own descriptor. Entries that vanish or fail
        // fstatat are skipped without a word.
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
    // Each status maps to its own FileError. ReadFailed breaks out to the final Fail, which
    // carries the read's errno.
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
    // The buffer starts at the size fstat gives, and the loop reads until read returns 0.
    std::string out(std::size_t(st.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            // Grown since: read on, within the bound.
            if (out.size() > max_bytes) throw FileError("file too large: " + shown);
            // Grows by 4096 bytes but never past max_bytes + 1, so one byte beyond the bound shows
            // the file is too large. With max 10000 and a start of 8192 bytes, the buffer grows to
            // 10001, and filling it trips the check at the next turn.
            out.resize(std::min<std::uint64_t>(max_bytes + 1, std::uint64_t(out.size()) + 4096));
        }
        const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
        // A read cut short by a signal is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("cannot read", shown, errno);
        if (n == 0) break;
        got += std::size_t(n);
    }
    if (got > max_bytes) throw FileError("file too large: " + shown);
    out.resize(got);
    return out;
}

void SyncFileSystemOf(const HeldFolder& dir) {
    const UniqueFd fd(ReopenFolder(dir.fd()));
    if (!fd) Fail("cannot open", dir.shown(), errno);
    // A failing syncfs is reported as "cannot write" for the folder.
    if (::syncfs(fd.get()) != 0) Fail("cannot write", dir.shown(), errno);
}

void FsyncFolder(const HeldFolder& dir) {
    const UniqueFd fd(ReopenFolder(dir.fd()));
    // Both a failed reopen and a failed fsync are ignored.
    if (fd) ::fsync(fd.get());
}

} // namespace qvx::host
