#include "folder_lock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "access_list.h"
#include "cleanup.h"
#include "file_lock.h"
#include "file_util.h"
#include "host_error.h"
#include "md5.h"
#include "temporaries.h"

namespace qvx::host {
namespace {

// Longer folder names are replaced by their digest in the lock file's name.
constexpr std::size_t kMaxNamePart = 200;
// Another run's cleaner shares a folder for a moment; it is waited for
// without a word.
constexpr int kQuietTries = 20;
constexpr auto kQuietPause = std::chrono::milliseconds(10);
// How often a lock file this run may not open is looked at while another
// run holds it.
constexpr auto kTakeOverPause = std::chrono::milliseconds(100);

// Read and write: an exclusive lock on NFS needs a descriptor open for
// writing.
constexpr std::uint16_t kLockAccess = kAccessRead | kAccessWrite;

std::string LockFileName(const std::string& prefix, const std::string& folder_name) {
    const std::string lock_prefix = prefix + std::string(kLockFileInfix);
    if (folder_name.size() <= kMaxNamePart) return lock_prefix + folder_name;
    MD5Context md5;
    md5.update(folder_name);
    return lock_prefix + MD5ToHex(md5.finish());
}

// An exclusive lock on the lock file open at fd (name in the folder open at
// dirfd, shown), waiting as long as it takes; kNone where no lock can be
// had (see file_lock.h).
LockResult LockWaiting(UniqueFd& fd, int dirfd, const std::string& name, const std::string& shown,
                       const std::function<void(const std::string&)>& waiting, bool& told) {
    auto taken = [&](LockResult r) {
        if (r == LockResult::kNone && errno != ENOLCK && errno != EBADF)
            throw FileError(SystemMessage("cannot lock " + shown, errno));
        return r != LockResult::kBusy;
    };
    for (int i = 0;; ++i) {
        const LockResult r = TakeLock(fd, dirfd, name.c_str(), LOCK_EX | LOCK_NB);
        if (taken(r)) return r;
        if (i == kQuietTries) break;
        std::this_thread::sleep_for(kQuietPause);
    }
    if (!told && waiting) waiting(shown);
    told = true;
    const LockResult r = TakeLock(fd, dirfd, name.c_str(), LOCK_EX);
    taken(r);
    return r;
}

} // namespace

std::string FolderLockFileName(const std::string& prefix) { return prefix + "lock"; }

AccessList LockFileAccessIn(int folder_fd, const struct stat& folder_st, const struct stat& lock_st) {
    AccessList folder;
    if (!ReadAccessList(folder_fd, folder_st, folder)) return {};
    return LockFileAccess(folder, folder_st, lock_st.st_uid, lock_st.st_gid, kLockAccess, kLockAccess);
}

void OutputFolderLock::give_access(int fd, int folder_fd, const struct stat& folder_st, const std::string& shown) {
    // Whose: root's in another user's folder is that user's; of the
    // folder's group when that group may write it (a group of the caller's;
    // else that group is named in its access list).
    struct stat st;
    if (::fstat(fd, &st) != 0) throw FileError(SystemMessage("cannot create " + shown, errno));
    AccessList folder;
    if (!ReadAccessList(folder_fd, folder_st, folder))
        throw FileError(SystemMessage("cannot read the access list of " + DirName(shown), errno));
    const AccessEntry* group = folder.find(kAccessGroupObj);
    const bool group_writes =
        group && (folder.effective(*group) & (kAccessWrite | kAccessSearch)) == (kAccessWrite | kAccessSearch);
    const bool give_owner = st.st_uid != folder_st.st_uid && HasCapability(CAP_CHOWN);
    const bool give_group = group_writes && st.st_gid != folder_st.st_gid;
    if (give_owner || give_group) {
        (void)!::fchown(fd, give_owner ? folder_st.st_uid : uid_t(-1), give_group ? folder_st.st_gid : gid_t(-1));
        if (::fstat(fd, &st) != 0) throw FileError(SystemMessage("cannot create " + shown, errno));
    }
    if (!SetAccessList(fd, LockFileAccess(folder, folder_st, st.st_uid, st.st_gid, kLockAccess, kLockAccess)))
        throw FileError(SystemMessage("cannot create " + shown, errno));
}

bool OutputFolderLock::lock_file_in(const FolderRef& folder, const std::string& name,
                                    const std::function<void(const std::string&)>& waiting, bool& told) {
    const int at = folder->fd();
    const std::string shown = folder->shown(name);
    struct stat folder_st;
    if (::fstat(at, &folder_st) != 0) throw FileError(SystemMessage("cannot open " + folder->shown(), errno));
    auto& registry = CleanupRegistry::instance();
    bool take_over = false;
    {
        std::lock_guard lock(registry.mutex());
        UniqueFd fd(::openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (fd) {
            // Readable and writable exactly by those who may write the
            // folder, as its access list has it: any of them can take over a
            // lock file that a killed run of another user left, and no one
            // else can open it to hold it.
            try {
                give_access(fd.get(), at, folder_st, shown);
            } catch (const FileError&) {
                // Removed while its name is still the file made here.
                struct stat made;
                if (::fstat(fd.get(), &made) == 0) RemoveIfStill(at, name.c_str(), made);
                throw;
            }
        } else if (errno == EEXIST) {
            fd.reset(::openat(at, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd && errno == EACCES) fd.reset(::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st;
            AccessList actual, wanted;
            if (fd && ::fstat(fd.get(), &st) == 0 && ReadAccessList(fd.get(), st, actual) &&
                !(wanted = LockFileAccessIn(at, folder_st, st)).entries.empty() &&
                ReadableBeyond(actual, st.st_gid, wanted, st.st_gid) &&
                RemoveIfStill(at, name.c_str(), st) == Removal::kRemoved) {
                // Readable by some who may not write here, so that they
                // could hold it: no lock of a run; made anew.
                return false;
            }
            // One this run may not open (made before the folder let the
            // caller write, or by an older host): taken over once free.
            if (!fd && errno == EACCES) take_over = true;
        }
        if (!fd && !take_over) throw FileError(SystemMessage("cannot create " + shown, errno));
        if (fd) {
            lock_fd_ = std::move(fd);
            lock_folder_ = folder;
            lock_name_ = name;
            cleanup_id_ = registry.add_lock_file_locked(lock_folder_, lock_name_, lock_fd_.get());
        }
    }
    if (take_over) return take_over_in(folder, name, waiting, told);
    LockResult taken;
    try {
        taken = LockWaiting(lock_fd_, at, name, shown, waiting, told);
    } catch (...) {
        release_lock_file();
        throw;
    }
    {
        std::lock_guard lock(registry.mutex());
        registry.set_lock_fd_locked(cleanup_id_, lock_fd_.get());
    }
    // The holder before removed it when done: then it is no lock any more.
    struct stat held, now;
    if (::fstat(lock_fd_.get(), &held) == 0 && ::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameInode(held, now)) {
        if (taken == LockResult::kNone) unlocked_ = shown, unlocked_error_ = errno;
        return true;
    }
    release_lock_file();
    return false;
}

bool OutputFolderLock::take_over_in(const FolderRef& folder, const std::string& name,
                                    const std::function<void(const std::string&)>& waiting, bool& told) {
    const int at = folder->fd();
    const std::string shown = folder->shown(name);
    auto refused = [&] { return FileError(SystemMessage("cannot create " + shown, EACCES)); };
    struct stat stale, now;
    if (::fstatat(at, name.c_str(), &stale, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;  // gone meanwhile
        throw FileError(SystemMessage("cannot create " + shown, errno));
    }
    // Only an empty lock file, whose locks this machine sees in full.
    if (!S_ISREG(stale.st_mode) || stale.st_size != 0 || !LocksSeenInFull(at)) throw refused();
    while (!LockSeenFree(at, stale)) {
        if (!told && waiting) waiting(shown);
        told = true;
        std::this_thread::sleep_for(kTakeOverPause);
        if (::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(now, stale)) return false;
    }
    // A new lock file, locked, put in the stale one's place at once.
    auto& registry = CleanupRegistry::instance();
    std::string made;
    UniqueFd fd;
    int made_id = 0;
    {
        std::lock_guard lock(registry.mutex());
        bool marked = false;
        fd = MakeTemporaryFile(*folder, prefix_, made, marked);
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) throw FileError(SystemMessage("cannot create " + shown, errno));
        made_id = registry.add_file_locked(folder, made, st);
    }
    LockResult taken = LockResult::kBusy;
    try {
        struct stat folder_st;
        if (::fstat(at, &folder_st) != 0) throw FileError(SystemMessage("cannot open " + folder->shown(), errno));
        give_access(fd.get(), at, folder_st, shown);
        taken = TakeLock(fd, at, made.c_str(), LOCK_EX | LOCK_NB);
        if (taken == LockResult::kNone && errno != ENOLCK && errno != EBADF)
            throw FileError(SystemMessage("cannot lock " + shown, errno));
    } catch (...) {
        registry.dispose(made_id);
        throw;
    }
    {
        std::lock_guard lock(registry.mutex());
        const bool still = ::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, stale);
        if (taken == LockResult::kBusy || !still || ::renameat(at, made.c_str(), at, name.c_str()) != 0) {
            const int err = errno;
            registry.dispose_locked(made_id);
            if (taken == LockResult::kBusy || !still) return false;
            throw FileError(SystemMessage("cannot create " + shown, err));
        }
        registry.remove_locked(made_id);
        lock_fd_ = std::move(fd);
        lock_folder_ = folder;
        lock_name_ = name;
        cleanup_id_ = registry.add_lock_file_locked(lock_folder_, lock_name_, lock_fd_.get());
    }
    if (taken == LockResult::kNone) unlocked_ = shown, unlocked_error_ = errno;
    // A run that locked the stale file meanwhile either finds it replaced
    // and waits for this one, or goes on as its holder: then this run waits.
    while (!LockSeenFree(at, stale)) std::this_thread::sleep_for(kTakeOverPause);
    return true;
}

OutputFolderLock::OutputFolderLock(const FolderRef& parent, const std::string& name, const std::string& prefix,
                                   const std::function<void(const std::string&)>& waiting)
    : prefix_(prefix) {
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
    unlocked_.clear();
}

} // namespace qvx::host
