#include "folder_lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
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
constexpr mode_t kLockFileMode = 0444;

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

OutputFolderLock::OutputFolderLock(const std::string& dir, const std::string& prefix,
                                   const std::function<void(const std::string&)>& waiting) {
    bool told = false;
    auto& registry = CleanupRegistry::instance();
    for (;;) {
        UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd) {
            LockWaiting(fd.get(), dir, waiting, told);
            // Still the folder of that name (not one removed or moved meanwhile)?
            struct stat held, now;
            if (::fstat(fd.get(), &held) == 0 && ::lstat(dir.c_str(), &now) == 0 && SameInode(held, now)) {
                folder_fd_ = std::move(fd);
                return;
            }
            continue;
        }
        if (errno != ENOENT) throw FileError(SystemMessage("cannot open " + dir, errno));

        // The folder is to be made: its lock file, registered as it is made.
        lock_path_ = JoinPath(DirName(dir), LockFileName(prefix, BaseName(dir)));
        {
            std::lock_guard lock(registry.mutex());
            // Read-only, so that any user who may write the folder can take
            // over a lock file that a killed run of another user left.
            lock_fd_ = ::open(lock_path_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
            if (lock_fd_ >= 0) (void)::fchmod(lock_fd_, kLockFileMode);  // whatever the umask
            else if (errno == EEXIST) lock_fd_ = ::open(lock_path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (lock_fd_ < 0) throw FileError(SystemMessage("cannot create " + lock_path_, errno));
            cleanup_id_ = registry.add_lock_file_locked(lock_path_, lock_fd_);
        }
        try {
            LockWaiting(lock_fd_, lock_path_, waiting, told);
        } catch (...) {
            release_lock_file();
            throw;
        }
        // The holder before removed it when done: then it is no lock any more.
        struct stat held, now;
        const bool current = ::fstat(lock_fd_, &held) == 0 && ::lstat(lock_path_.c_str(), &now) == 0 && SameInode(held, now);
        struct stat made;
        if (current && ::lstat(dir.c_str(), &made) != 0 && errno == ENOENT) return;
        // Gone, or the folder was made meanwhile: once more from the start.
        release_lock_file();
    }
}

OutputFolderLock::~OutputFolderLock() { release_lock_file(); }

void OutputFolderLock::release_lock_file() {
    if (lock_fd_ < 0) return;
    auto& registry = CleanupRegistry::instance();
    {
        std::lock_guard lock(registry.mutex());
        RemoveHeldLockFile(lock_path_, lock_fd_);
        registry.remove_locked(cleanup_id_);
    }
    ::close(lock_fd_);
    lock_fd_ = -1;
}

} // namespace qvx::host
