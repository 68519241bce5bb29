#include "file_util.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "cleanup.h"
#include "host_error.h"

namespace qvx::host {

std::string SystemMessage(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw FileError(SystemMessage(what + " " + path, err));
}

} // namespace

unsigned ProcessUmask() {
    static std::once_flag once;
    static unsigned mask = 022;
    std::call_once(once, [] {
        mask = ::umask(022);
        ::umask(mode_t(mask));
    });
    return mask;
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

std::vector<std::string> ListRegularFiles(const std::string& dir, bool follow_links) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) Fail("cannot list", dir, errno);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const std::string& path, std::uint64_t max_bytes) {
    // Never waiting in open(); what is no regular file is refused once open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) Fail("cannot open", path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        Fail("cannot read", path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError("not a regular file: " + path);
    }
    if (std::uint64_t(st.st_size) > max_bytes) {
        ::close(fd);
        throw FileError("file too large: " + path);
    }
    std::string out;
    out.reserve(std::size_t(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            Fail("cannot read", path, err);
        }
        if (n == 0) break;
        if (out.size() + std::size_t(n) > max_bytes) {
            ::close(fd);
            throw FileError("file too large: " + path);
        }
        out.append(buf, std::size_t(n));
    }
    ::close(fd);
    return out;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot create", path, errno);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int err = errno;
    if (std::fclose(f) != 0 || !ok) Fail("cannot write", path, ok ? errno : err);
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
                const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) {
                    RemoveContents(sub, buf, size, depth - 1);
                    ::close(sub);
                    if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
                }
                if (::lseek(fd, next, SEEK_SET) < 0) return;
                break;
            }
        }
    }
}

} // namespace

int OpenUnnamedTempFile(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Named for a moment: not while a signal's cleanup removes the folder.
        std::lock_guard lock(CleanupRegistry::instance().mutex());
        std::string templ = dir + "/qvbconv-" + std::to_string(::getpid()) + "-XXXXXX";
        fd = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(templ.c_str());
    }
    if (fd < 0) Fail("cannot create a temporary file in", dir, errno);
    return fd;
}

void RemoveTree(const std::string& path) {
    // A symbolic link is removed itself, never followed.
    if (::unlink(path.c_str()) == 0 || (errno != EISDIR && errno != EPERM)) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    alignas(DirEntry64) char buf[4096];
    RemoveContents(fd, buf, sizeof buf, kRemoveDepth);
    ::close(fd);
    ::rmdir(path.c_str());
}

void SyncFileSystemOf(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", dir, errno);
    const int rc = ::syncfs(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) Fail("cannot write", dir, err);
}

void FsyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

namespace {

constexpr std::size_t kRandomPart = 6;  // the XXXXXX of mkdtemp and mkstemp

std::string OwnedTemplate(const std::string& dir, const std::string& prefix) {
    return JoinPath(dir, prefix + std::to_string(::getpid()) + "-" + std::string(kRandomPart, 'X'));
}

// The owner's process id of a name made by OwnedTemplate, or 0.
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

void RemoveStaleTemporaries(const std::string& dir, const std::string& prefix, bool folder_held, long stale_age_s) {
    // A run writing its set into dir holds it exclusively; the cleaners of
    // other runs share it, for a moment.
    int folder = -1;
    if (!folder_held) {
        folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return;
        if (::flock(folder, LOCK_SH | LOCK_NB) != 0) {
            ::close(folder);
            return;
        }
    }
    struct FolderCloser {
        int fd;
        ~FolderCloser() {
            if (fd >= 0) ::close(fd);
        }
    } closer{folder};
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::pair<std::string, pid_t>> candidates;
    std::vector<std::string> lock_files;
    const std::string lock_prefix = prefix + std::string(kLockFileInfix);
    while (const dirent* e = ::readdir(d)) {
        if (const pid_t owner = OwnerOf(e->d_name, prefix); owner > 0 && owner != ::getpid())
            candidates.emplace_back(e->d_name, owner);
        else if (std::string_view(e->d_name).substr(0, lock_prefix.size()) == lock_prefix)
            lock_files.emplace_back(e->d_name);
    }
    ::closedir(d);
    // A lock file is removed by whoever holds it; one left by a killed run
    // is free, and taking it does no harm (see OutputFolderLock).
    for (const auto& name : lock_files) {
        const std::string path = JoinPath(dir, name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && S_ISREG(st.st_mode) && st.st_size == 0)
            RemoveHeldLockFile(path, fd);
        ::close(fd);
    }
    for (const auto& [name, owner] : candidates) {
        const std::string path = JoinPath(dir, name);
        // Never through a symbolic link, never another user's.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
        // The lock is free only when its owner has ended (or, for a moment,
        // while a live owner has made the name but not yet locked it).
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            (!ProcessAlive(owner) || std::time(nullptr) - st.st_ctime >= stale_age_s)) {
            if (S_ISDIR(st.st_mode)) RemoveTree(path);
            else ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

TempDir::TempDir(const std::string& parent, const std::string& prefix) {
    auto& registry = CleanupRegistry::instance();
    std::string templ = OwnedTemplate(parent, prefix);
    {
        std::lock_guard lock(registry.mutex());
        if (!::mkdtemp(templ.data())) Fail("cannot create a temporary folder in", parent, errno);
        path_ = templ;
        cleanup_id_ = registry.add_locked(path_, true);
    }
    lock_fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX | LOCK_NB);
}

TempDir::~TempDir() {
    if (!committed_) {
        {
            std::lock_guard lock(CleanupRegistry::instance().mutex());
            RemoveTree(path_);
        }
        CleanupRegistry::instance().remove(cleanup_id_);
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void TempDir::commit(const std::string& final_path) {
    auto& registry = CleanupRegistry::instance();
    {
        std::lock_guard lock(registry.mutex());
        // rename() replaces an empty folder silently; the caller wants a new one.
        if (::access(final_path.c_str(), F_OK) == 0) throw FileError("already exists: " + final_path);
        if (::rename(path_.c_str(), final_path.c_str()) != 0) Fail("cannot rename to", final_path, errno);
        committed_ = true;
    }
    registry.remove(cleanup_id_);
    FsyncDirectory(DirName(final_path));
}

TempFile::TempFile(const std::string& dir, const std::string& prefix) {
    auto& registry = CleanupRegistry::instance();
    std::string templ = OwnedTemplate(dir, prefix);
    int fd;
    {
        std::lock_guard lock(registry.mutex());
        fd = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd < 0) Fail("cannot create a file in", dir, errno);
        path_ = templ;
        cleanup_id_ = registry.add_locked(path_, false);
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
        const int err = errno;
        ::close(fd);
        ::unlink(path_.c_str());
        CleanupRegistry::instance().remove(cleanup_id_);
        Fail("cannot open", path_, err);
    }
}

TempFile::~TempFile() {
    if (file_) std::fclose(file_);
    if (committed_) return;
    {
        std::lock_guard lock(CleanupRegistry::instance().mutex());
        ::unlink(path_.c_str());
    }
    CleanupRegistry::instance().remove(cleanup_id_);
}

void TempFile::close(bool sync) {
    if (!file_) return;
    if (std::fflush(file_) != 0) Fail("cannot write", path_, errno);
    const int fd = ::fileno(file_);
    if (sync && ::fsync(fd) != 0) Fail("cannot write", path_, errno);
    ::fchmod(fd, 0666 & ~ProcessUmask());
    const int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) Fail("cannot write", path_, errno);
}

bool TempFile::take(const std::string& source) {
    close(false);
    std::lock_guard lock(CleanupRegistry::instance().mutex());
    if (::rename(source.c_str(), path_.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    Fail("cannot rename", source, errno);
}

void TempFile::commit(const std::string& final_path, bool sync_folder) {
    close();
    auto& registry = CleanupRegistry::instance();
    {
        std::lock_guard lock(registry.mutex());
        if (::rename(path_.c_str(), final_path.c_str()) != 0) Fail("cannot rename to", final_path, errno);
        committed_ = true;
    }
    registry.remove(cleanup_id_);
    if (sync_folder) FsyncDirectory(DirName(final_path));
}

} // namespace qvx::host
