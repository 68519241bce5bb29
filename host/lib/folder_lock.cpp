#include "folder_lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "cleanup.h"
#include "file_util.h"
#include "host_error.h"
#include "md5.h"

namespace qvx::host {
namespace {

// Longer folder names are replaced by their digest in the lock file's name.
constexpr std::size_t kMaxNamePart = 200;
// Another run's cleaner shares a folder for a moment; it is waited for
// without a word.
constexpr int kQuietTries = 20;
constexpr auto kQuietPause = std::chrono::milliseconds(10);

// An exclusive lock on fd (the file at path), waiting as long as it takes.
void LockWaiting(int fd, const std::string& path, const std::function<void(const std::string&)>& waiting, bool& told) {
    for (int i = 0;; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) throw FileError(SystemMessage("cannot lock " + path, errno));
        if (i == kQuietTries) break;
        std::this_thread::sleep_for(kQuietPause);
    }
    if (!told && waiting) waiting(path);
    told = true;
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) throw FileError(SystemMessage("cannot lock " + path, errno));
}

std::string LockFileName(const std::string& prefix, const std::string& folder_name) {
    const std::string lock_prefix = prefix + std::string(kLockFileInfix);
    if (folder_name.size() <= kMaxNamePart) return lock_prefix + folder_name;
    MD5Context md5;
    md5.update(folder_name);
    return lock_prefix + MD5ToHex(md5.finish());
}

} // namespace

std::string FolderLockFileName(const std::string& prefix) { return prefix + "lock"; }

mode_t LockFileMode(const struct stat& folder, unsigned group) {
    mode_t mode = S_IRUSR;
    if ((folder.st_mode & S_IWGRP) && group == folder.st_gid) mode |= S_IRGRP;
    if (folder.st_mode & S_IWOTH) mode |= S_IROTH;
    return mode;
}

bool OutputFolderLock::lock_file_in(const FolderRef& folder, const std::string& name,
                                    const std::function<void(const std::string&)>& waiting, bool& told) {
    const int at = folder->fd();
    const std::string shown = folder->shown(name);
    struct stat folder_st;
    if (::fstat(at, &folder_st) != 0) throw FileError(SystemMessage("cannot open " + folder->shown(), errno));
    auto& registry = CleanupRegistry::instance();
    {
        std::lock_guard lock(registry.mutex());
        // Read-only, so that any user who may write the folder can take
        // over a lock file that a killed run of another user left.
        UniqueFd fd(::openat(at, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR));
        if (fd) {
            // Whose: root's in another user's folder is that user's; the
            // folder's group when that group may write it (a group of the
            // caller's: else the file has no group read).
            struct stat st;
            int err = ::fstat(fd.get(), &st) == 0 ? 0 : errno;
            if (err == 0) {
                const bool give_owner = (folder_st.st_mode & S_IWUSR) && st.st_uid != folder_st.st_uid &&
                                        HasCapability(CAP_CHOWN);
                const bool give_group = (folder_st.st_mode & S_IWGRP) && st.st_gid != folder_st.st_gid;
                if (give_owner || give_group)
                    (void)!::fchown(fd.get(), give_owner ? folder_st.st_uid : uid_t(-1),
                                    give_group ? folder_st.st_gid : gid_t(-1));
                if (::fstat(fd.get(), &st) != 0 || ::fchmod(fd.get(), LockFileMode(folder_st, st.st_gid)) != 0)
                    err = errno;
            }
            if (err != 0) {
                // Removed while its name is still the file made here.
                struct stat now;
                if (::fstat(fd.get(), &st) == 0 && ::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                    SameInode(st, now))
                    ::unlinkat(at, name.c_str(), 0);
                throw FileError(SystemMessage("cannot create " + shown, err));
            }
        } else if (errno == EEXIST) {
            fd.reset(::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st, now;
            if (fd && ::fstat(fd.get(), &st) == 0 && (st.st_mode & 0444 & ~LockFileMode(folder_st, st.st_gid)) != 0 &&
                ::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(st, now) &&
                ::unlinkat(at, name.c_str(), 0) == 0) {
                // Readable by some who may not write here, so that they
                // could hold it: no lock of a run; made anew.
                return false;
            }
        }
        if (!fd) throw FileError(SystemMessage("cannot create " + shown, errno));
        lock_fd_ = std::move(fd);
        lock_folder_ = folder;
        lock_name_ = name;
        cleanup_id_ = registry.add_lock_file_locked(lock_folder_, lock_name_, lock_fd_.get());
    }
    try {
        LockWaiting(lock_fd_.get(), shown, waiting, told);
    } catch (...) {
        release_lock_file();
        throw;
    }
    // The holder before removed it when done: then it is no lock any more.
    struct stat held, now;
    if (::fstat(lock_fd_.get(), &held) == 0 && ::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameInode(held, now))
        return true;
    release_lock_file();
    return false;
}

OutputFolderLock::OutputFolderLock(const FolderRef& parent, const std::string& name, const std::string& prefix,
                                   const std::function<void(const std::string&)>& waiting) {
    const std::string shown = parent->shown(name);
    bool told = false;
    for (;;) {
        UniqueFd fd(::openat(parent->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd) {
            auto folder = std::make_shared<const HeldFolder>(std::move(fd), shown);
            if (!lock_file_in(folder, FolderLockFileName(prefix), waiting, told)) continue;
            // Still the folder of that name (not one removed or moved meanwhile)?
            struct stat held, now;
            if (::fstat(folder->fd(), &held) == 0 &&
                ::fstatat(parent->fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(held, now)) {
                folder_ = std::move(folder);
                return;
            }
            release_lock_file();
            continue;
        }
        if (errno != ENOENT) throw FileError(SystemMessage("cannot open " + shown, errno));

        // The folder is to be made: its lock file beside it.
        if (!lock_file_in(parent, LockFileName(prefix, name), waiting, told)) continue;
        struct stat made;
        if (::fstatat(parent->fd(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return;
        // The folder was made meanwhile: once more from the start.
        release_lock_file();
    }
}

OutputFolderLock::~OutputFolderLock() { release_lock_file(); }

void OutputFolderLock::release_lock_file() {
    if (!lock_fd_) return;
    auto& registry = CleanupRegistry::instance();
    {
        std::lock_guard lock(registry.mutex());
        registry.dispose_locked(cleanup_id_);
    }
    lock_fd_.reset();
    lock_folder_.reset();
}

} // namespace qvx::host
