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
#include "rename_claim.h"
#include "temporaries.h"

namespace qvx::host {
namespace {

// Longer folder names are replaced by their digest in the lock file's name.
constexpr std::size_t kMaxNamePart = 200;
// Another run's cleaner shares a folder for a moment; it is waited for
// without a word.
constexpr int kQuietTries = 20;
constexpr auto kQuietPause = std::chrono::milliseconds(10);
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
    {
        std::lock_guard lock(registry.mutex());
        UniqueFd fd(::openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        const bool made = bool(fd);
        if (fd) {
            // Readable and writable exactly by those who may write the
            // folder, as its access list has it: any of them can take over a
            // lock file that a killed run of another user left, and no one
            // else can open it to hold it.
            try {
                give_access(fd.get(), at, folder_st, shown);
            } catch (const FileError&) {
                // Removed while its name is still the file made here.
                struct stat made_st;
                if (::fstat(fd.get(), &made_st) == 0) RemoveIfStill(at, name.c_str(), made_st);
                throw;
            }
        } else if (errno == EEXIST) {
            switch (open_found(fd, *folder, name, folder_st)) {
            case Found::kLockFile: break;
            case Found::kChanged: return false;
            }
        } else {
            throw FileError(SystemMessage("cannot create " + shown, errno));
        }
        lock_fd_ = std::move(fd);
        lock_folder_ = folder;
        lock_name_ = name;
        cleanup_id_ = registry.add_lock_file_locked(lock_folder_, lock_name_, lock_fd_.get(), made);
    }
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

OutputFolderLock::Found OutputFolderLock::open_found(UniqueFd& fd, const HeldFolder& folder, const std::string& name,
                                                     const struct stat& folder_st) {
    const int at = folder.fd();
    const std::string shown = folder.shown(name);
    struct stat found;
    if (::fstatat(at, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Found::kChanged;  // gone meanwhile
        throw FileError(SystemMessage("cannot open " + shown, errno));
    }
    // What it is, whose, and who may remove it.
    auto refused = [&](const std::string& what) {
        // In a sticky folder only the entry's owner and the folder's may;
        // elsewhere whoever may write the folder.
        if (!(folder_st.st_mode & S_ISVTX))
            return FileError(shown + " is " + what + ": left as it is; anyone who may write " + folder.shown() +
                             " may remove it");
        return FileError(shown + " is " + what + ": left as it is; its owner (" + UserName(found.st_uid) +
                         ") or the owner of " + folder.shown() + " (" + UserName(folder_st.st_uid) + ") may remove it");
    };
    const std::string whose = " of " + UserName(found.st_uid);
    if (!S_ISREG(found.st_mode)) throw refused(FileKindText(found.st_mode) + whose + ", not a lock file");
    // A lock file is empty: anything else is some file given its name.
    if (found.st_size != 0) throw refused("a file" + whose + " that is not empty, not a lock file");
    fd.reset(::openat(at, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd && errno == EACCES) fd.reset(::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return Found::kChanged;
        // Whether a run holds it cannot be known without it.
        if (errno == EACCES) throw refused("a lock file" + whose + " that this user may not open");
        throw FileError(SystemMessage("cannot open " + shown, errno));
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) throw FileError(SystemMessage("cannot open " + shown, errno));
    if (!SameInode(st, found)) return Found::kChanged;
    if (st.st_size != 0) throw refused("a file" + whose + " that is not empty, not a lock file");
    AccessList actual, wanted;
    if (ReadAccessList(fd.get(), st, actual) && !(wanted = LockFileAccessIn(at, folder_st, st)).entries.empty() &&
        ReadableBeyond(actual, st.st_gid, wanted, st.st_gid)) {
        // Readable by some who may not write here, so that they could hold
        // it: no lock of a run. Made anew where its removal costs nothing
        // (the caller's own, empty, without another link).
        if (st.st_uid == ::geteuid() && st.st_nlink == 1 && RemoveIfStill(at, name.c_str(), st) == Removal::kRemoved)
            return Found::kChanged;
        throw refused("a lock file" + whose + " that others than those who may write " + folder.shown() +
                      " may open too");
    }
    return Found::kLockFile;
}

OutputFolderLock::OutputFolderLock(const FolderRef& parent, const std::string& name, const std::string& prefix,
                                   const std::function<void(const std::string&)>& waiting)
    : prefix_(prefix) {
    const std::string shown = parent->shown(name);
    bool told = false;
    // Whether name stands for a claim a killed run left (IsLeftClaim): an
    // empty private folder of the caller's of the temporaries' mode, which
    // is taken for a free name.
    auto left_claim = [&](struct stat& st) {
        return ::fstatat(parent->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsLeftClaim(st);
    };
    for (;;) {
        struct stat claim;
        UniqueFd fd;
        if (!left_claim(claim))
            fd.reset(::openat(parent->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        else errno = ENOENT;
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
        // A left claim goes now that no run making the folder can hold it
        // (that run holds this lock file until its folder is in place).
        if (left_claim(claim) && SameInode(claim, made)) {
            const Removal removal = RemoveIfStill(parent->fd(), name.c_str(), claim);
            if (removal == Removal::kRemoved || removal == Removal::kGone) return;
            if (removal == Removal::kFailed) {
                const int err = errno;
                release_lock_file();
                throw FileError(SystemMessage("cannot remove " + shown, err));
            }
        }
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
