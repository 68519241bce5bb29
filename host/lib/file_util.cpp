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
#include <linux/capability.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_metadata.h"
#include "host_error.h"
#include "regular_file.h"

namespace qvx::host {

std::string SystemMessage(const std::string& what, int err) {
    // Out of descriptors: the limit says why (a batch system's ulimit -n).
    struct rlimit files {};
    const bool limited = err == EMFILE && ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY;
    return ShownText(what) + ": " + std::strerror(err) +
           (limited ? " (ulimit -n " + std::to_string(files.rlim_cur) + ")" : std::string());
}

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw FileError(SystemMessage(what + " " + path, err));
}

// The shown names of the held folders, by descriptor.
std::mutex g_held_mutex;
std::map<int, std::string> g_held_names;

constexpr std::string_view kSelfFd = "/proc/self/fd/";

} // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::string DescriptorPath(int fd) { return std::string(kSelfFd) + std::to_string(fd); }

HeldFolder::HeldFolder(UniqueFd fd, std::string shown) : fd_(std::move(fd)), at_(DescriptorPath(fd_.get())), shown_(std::move(shown)) {
    std::lock_guard lock(g_held_mutex);
    g_held_names[fd_.get()] = shown_;
}

HeldFolder::~HeldFolder() {
    std::lock_guard lock(g_held_mutex);
    g_held_names.erase(fd_.get());
}

std::string ShownText(const std::string& text) {
    if (text.find(kSelfFd) == std::string::npos) return text;
    std::lock_guard lock(g_held_mutex);
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const auto at = text.find(kSelfFd, from);
        if (at == std::string::npos) break;
        std::size_t end = at + kSelfFd.size();
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        out.append(text, from, at - from);
        const auto it = end > at + kSelfFd.size() ? g_held_names.find(std::atoi(text.c_str() + at + kSelfFd.size()))
                                                   : g_held_names.end();
        if (it == g_held_names.end()) out.append(text, at, end - at);
        else if (it->second == "." && end < text.size() && text[end] == '/') ++end;  // a name in the current folder
        else {
            out += it->second;
            // A name in "/": one slash between them.
            if (!it->second.empty() && it->second.back() == '/' && end < text.size() && text[end] == '/') ++end;
        }
        from = end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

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

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot create", path, errno);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int err = errno;
    if (std::fclose(f) != 0 || !ok) Fail("cannot write", path, ok ? errno : err);
}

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

bool MaySweep(const struct stat& folder) {
    const bool trusted_owner = folder.st_uid == ::geteuid() || folder.st_uid == 0;
    const bool others_may_rename = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(folder.st_mode & S_ISVTX);
    return S_ISDIR(folder.st_mode) && trusted_owner && !others_may_rename;
}

void RemoveStaleTemporaries(const std::string& dir, const std::string& prefix, bool folder_held, long stale_age_s) {
    const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folder_st;
    if (!folder || ::fstat(folder.get(), &folder_st) != 0 || !MaySweep(folder_st)) return;
    // A run writing its set into dir holds the folder's lock file
    // exclusively; the cleaners of other runs share it, for a moment.
    const std::string folder_lock = prefix + "lock";
    UniqueFd shared;
    if (!folder_held) {
        shared.reset(::openat(folder.get(), folder_lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!shared && errno != ENOENT) return;
        if (shared && ::flock(shared.get(), LOCK_SH | LOCK_NB) != 0) return;
    }
    DIR* d = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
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
    // is free, and taking it does no harm (see OutputFolderLock). The
    // folder's own one only when it is the one shared here, so that no other
    // open of it gets in the way.
    auto remove_free_lock = [&](const std::string& name, int fd) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && S_ISREG(st.st_mode) && st.st_size == 0)
            RemoveHeldLockFile(JoinPath(DescriptorPath(folder.get()), name), fd);
    };
    for (const auto& name : lock_files) {
        const UniqueFd fd(::openat(folder.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (fd) remove_free_lock(name, fd.get());
    }
    if (shared) remove_free_lock(folder_lock, shared.get());
    for (const auto& [name, owner] : candidates) {
        // Never through a symbolic link, never another user's, and only a
        // folder or file with the mode the host makes them with.
        const UniqueFd fd(::openat(folder.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd) continue;
        struct stat st;
        const bool ours = ::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid() &&
                          ((S_ISDIR(st.st_mode) && (st.st_mode & 07777) == kTemporaryFolderMode) ||
                           (S_ISREG(st.st_mode) && (st.st_mode & 07777) == kTemporaryFileMode));
        // The lock is free only when its owner has ended (or, for a moment,
        // while a live owner has made the name but not yet locked it).
        if (ours && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            (!ProcessAlive(owner) || std::time(nullptr) - st.st_ctime >= stale_age_s)) {
            // The content of the folder checked here, through its
            // descriptor; then the name, while it is still that one's.
            if (S_ISDIR(st.st_mode)) RemoveTree(DescriptorPath(fd.get()) + "/.");
            struct stat now;
            if (::fstatat(folder.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(st, now))
                ::unlinkat(folder.get(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
        }
    }
}

namespace {

// An exclusive lock on the temporary open at fd, from the moment it exists:
// another run's check for stale temporaries may hold it for a moment (and
// leaves a live run's temporary alone), so the lock is waited for.
void LockTemporary(int fd, const std::string& path) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) Fail("cannot lock", path, errno);
}

} // namespace

TempDir::TempDir(const std::string& parent, const std::string& prefix) {
    auto& registry = CleanupRegistry::instance();
    std::string templ = OwnedTemplate(parent, prefix);
    {
        std::lock_guard lock(registry.mutex());
        if (!::mkdtemp(templ.data())) Fail("cannot create a temporary folder in", parent, errno);
        name_path_ = templ;
        cleanup_id_ = registry.add_locked(name_path_, true);
    }
    shown_ = ShownText(name_path_);
    try {
        // Held from here on: whatever takes its name later, the run's files go into this folder.
        UniqueFd fd(::open(name_path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) Fail("cannot open", name_path_, errno);
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) Fail("cannot open", name_path_, errno);
        if (st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
            throw FileError("not the folder this run made: " + name_path_);
        LockTemporary(fd.get(), name_path_);
        held_ = std::make_unique<HeldFolder>(std::move(fd), shown_);
        path_ = held_->at();
    } catch (...) {
        {
            std::lock_guard lock(registry.mutex());
            RemoveTree(name_path_);
        }
        registry.remove(cleanup_id_);
        throw;
    }
}

TempDir::~TempDir() {
    if (!committed_) {
        {
            std::lock_guard lock(CleanupRegistry::instance().mutex());
            // Its content through the descriptor, then its name, which is
            // removed only while it is still this folder's.
            RemoveTree(path_ + "/.");
            struct stat held, now;
            if (::fstat(held_->fd(), &held) == 0 && ::lstat(name_path_.c_str(), &now) == 0 && SameInode(held, now))
                ::rmdir(name_path_.c_str());
        }
        CleanupRegistry::instance().remove(cleanup_id_);
    }
}

void TempDir::give_usual_mode() {
    struct stat st;
    if (::fstat(held_->fd(), &st) != 0) Fail("cannot open", path_, errno);
    const mode_t mode = mode_t((0777 & ~ProcessUmask()) | (st.st_mode & S_ISGID));
    if (::fchmod(held_->fd(), mode) != 0) Fail("cannot set the mode of", path_, errno);
}

void TempDir::commit(const std::string& final_path) {
    auto& registry = CleanupRegistry::instance();
    {
        std::lock_guard lock(registry.mutex());
        // Its name must still be this folder's; rename() replaces an empty
        // folder silently, and the caller wants a new one.
        struct stat held, now;
        if (::fstat(held_->fd(), &held) != 0 || ::lstat(name_path_.c_str(), &now) != 0 || !SameInode(held, now))
            throw FileError("not the folder this run made: " + name_path_);
        if (::syscall(SYS_renameat2, AT_FDCWD, name_path_.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) throw FileError("already exists: " + final_path);
            Fail("cannot rename to", final_path, errno);
        }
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
    struct stat st;
    int err = 0;
    try {
        LockTemporary(fd, path_);
    } catch (const FileError&) {
        err = errno;
    }
    if (::fstat(fd, &st) == 0) dev_ = st.st_dev, ino_ = st.st_ino;
    if (err == 0) file_ = ::fdopen(fd, "w+b");
    if (!file_) {
        if (err == 0) err = errno;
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
    const int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) Fail("cannot write", path_, errno);
}

bool TempFile::take(const std::string& source) {
    close(false);
    std::lock_guard lock(CleanupRegistry::instance().mutex());
    struct stat st;
    const bool found = ::lstat(source.c_str(), &st) == 0;
    if (::rename(source.c_str(), path_.c_str()) == 0) {
        if (found) dev_ = st.st_dev, ino_ = st.st_ino;
        mode_given_ = true;
        return true;
    }
    if (errno == ENOENT) return false;
    Fail("cannot rename", source, errno);
}

int TempFile::open_own(UniqueFd& opened, struct stat& st) const {
    int fd = file_ ? ::fileno(file_) : -1;
    if (fd < 0) {
        opened.reset(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        fd = opened.get();
    }
    if (fd < 0) Fail("cannot open", path_, errno);
    if (::fstat(fd, &st) != 0) Fail("cannot open", path_, errno);
    if (st.st_dev != dev_ || st.st_ino != ino_) throw FileError("not the file this run made: " + path_);
    return fd;
}

void TempFile::take_usual_mode() {
    UniqueFd opened;
    struct stat st;
    const int fd = open_own(opened, st);
    if (::fchmod(fd, 0666 & ~ProcessUmask()) != 0) Fail("cannot set the mode of", path_, errno);
}

void TempFile::take_attributes_of(const struct stat& old, const std::string& old_path) {
    UniqueFd opened;
    struct stat st;
    const int fd = open_own(opened, st);
    // The owner first: a change of owner takes the setuid and setgid bits away.
    if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
        if (HasCapability(CAP_CHOWN)) (void)!::fchown(fd, old.st_uid, old.st_gid);
        else if (st.st_gid != old.st_gid) (void)!::fchown(fd, uid_t(-1), old.st_gid);  // a group of the caller's
        if (::fstat(fd, &st) != 0) Fail("cannot open", path_, errno);
    }
    if (::fchmod(fd, ReplacementMode(old, st)) != 0) Fail("cannot set the mode of", path_, errno);
    TakeAccessList(old_path, fd, path_);
    mode_given_ = true;
}

void TempFile::commit(const std::string& final_path, bool sync_folder) {
    close();
    // The file it replaces passes on its attributes (often they are this
    // one's already: a set replacing one of the same user's).
    // A new file takes the usual mode only now: until then it is private
    // (0600, as mkostemp made it), never more open than what it replaces.
    struct stat old, now;
    const bool replaces = ::lstat(final_path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (!replaces) {
        if (!mode_given_) take_usual_mode();
    } else if (::lstat(path_.c_str(), &now) != 0 || (now.st_mode & 07777) != (old.st_mode & 07777) ||
             now.st_uid != old.st_uid || now.st_gid != old.st_gid || HasAccessList(final_path) || HasAccessList(path_))
        take_attributes_of(old, final_path);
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
