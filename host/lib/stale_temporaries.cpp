#include "stale_temporaries.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_lock.h"
#include "sticky_folder.h"
#include "temporaries.h"

namespace qvx::host {
namespace {

bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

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
    if (RemoveIfStill(dirfd, name.c_str(), st) != Removal::kFailed) return;
    const int err = errno;
    if (MayReplaceIn(st, folder_st, ::geteuid())) NoteLeftover(dir.shown(name), std::strerror(err));
}

// One pass over a folder: its entries of the temporaries' names are judged
// and what is proven an ended run's own is removed, step by step.
class Sweep {
public:
    Sweep(const HeldFolder& dir, int at, const struct stat& folder_st, const std::string& prefix)
        : dir_(dir), at_(at), folder_st_(folder_st), prefix_(prefix),
          lock_prefix_(prefix + std::string(kLockFileInfix)) {}

    // Whether no run writes a set into the folder: such a run holds the
    // folder's lock file exclusively; the cleaners of other runs share it,
    // for a moment (the lock is kept in folder_lock_).
    bool folder_free() {
        const std::string name = prefix_ + "lock";
        if (::fstatat(at_, name.c_str(), &folder_lock_st_, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
        return S_ISREG(folder_lock_st_.st_mode) && LockFree(at_, name, folder_lock_st_, LOCK_SH, folder_lock_);
    }

    // The temporaries of other runs, and the lock files and holders, by
    // their names; false when the folder cannot be listed.
    bool list() {
        std::vector<std::string> names;
        if (!ListNames(at_, names)) return false;
        for (auto& name : names) {
            if (const pid_t owner = TemporaryOwner(name, prefix_); owner > 0 && owner != ::getpid())
                temporaries_.emplace_back(std::move(name), owner);
            else if (std::string_view(name).substr(0, lock_prefix_.size()) == lock_prefix_)
                lock_files_.push_back(std::move(name));
        }
        return true;
    }

    // The lock files of folders being made and the holders of temporary
    // folders: held ones tell live runs; a free empty one is a killed run's
    // lock file, removed; a free holder proves the folder it records (of
    // its owner) a leftover.
    void judge_lock_files() {
        for (const auto& name : lock_files_) {
            struct stat st;
            if (::fstatat(at_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
            UniqueFd fd;
            if (!LockFree(at_, name, st, LOCK_SH, fd)) {
                live_.push_back(name.substr(lock_prefix_.size()));
                continue;
            }
            unsigned long long dev = 0, ino = 0;
            if (st.st_size == 0) remove(name, st);
            else if (fd && ReadHolderRecord(fd.get(), dev, ino)) holders_.push_back({name, st, dev, ino});
        }
    }

    void remove_temporaries(long stale_age_s) {
        for (const auto& [name, owner] : temporaries_) {
            if (std::find(live_.begin(), live_.end(), name) != live_.end()) continue;
            struct stat st;
            if (::fstatat(at_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // A live owner's, made a moment ago and not locked yet, is its own.
            if (ProcessAlive(owner) && std::time(nullptr) - st.st_ctime < stale_age_s) continue;
            if (S_ISREG(st.st_mode)) remove_file(name, st);
            else if (S_ISDIR(st.st_mode)) remove_folder(name, st);
        }
    }

    // Free holders whose folder is gone (or whose name another took).
    void remove_orphan_holders() {
        for (const auto& h : holders_) {
            const std::string target = h.name.substr(lock_prefix_.size());
            struct stat st;
            const bool found = ::fstatat(at_, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if ((!found && errno == ENOENT) || (found && (st.st_dev != h.dev || st.st_ino != h.ino))) remove(h.name, h.st);
        }
    }

    // The folder's own lock file, when it is the one shared here and free.
    void remove_folder_lock() {
        const std::string name = prefix_ + "lock";
        if (folder_lock_ && folder_lock_st_.st_size == 0 &&
            TakeLock(folder_lock_, at_, name.c_str(), LOCK_EX | LOCK_NB) == LockResult::kTaken)
            remove(name, folder_lock_st_);
    }

private:
    struct Holder {
        std::string name;
        struct stat st;
        unsigned long long dev, ino;
    };

    // A file, whatever its mode or owner: whoever could give such a name to
    // another file may remove that file as well.
    void remove_file(const std::string& name, const struct stat& st) {
        UniqueFd fd;
        if (LockFree(at_, name, st, LOCK_EX, fd)) remove(name, st);
    }

    // A folder only when its free holder records it (and is its owner's):
    // another user could have given one of the caller's folders such a
    // name. Its content through its own descriptor.
    void remove_folder(const std::string& name, const struct stat& st) {
        const auto holder = std::find_if(holders_.begin(), holders_.end(),
                                         [&](const Holder& h) { return h.name == HolderName(prefix_, name); });
        const bool recorded = holder != holders_.end() && holder->dev == st.st_dev && holder->ino == st.st_ino &&
                              holder->st.st_uid == st.st_uid;
        // A leftover of an older run, without a holder: the caller's own
        // private folder, where no other user may rename entries.
        const bool own = st.st_uid == ::geteuid() && IsTemporaryFolderMode(st.st_mode) && MaySweep(folder_st_);
        // Another user's in a sticky folder, which only they may remove.
        if (!MayReplaceIn(st, folder_st_, ::geteuid())) return;
        UniqueFd fd;
        if (recorded) {
            fd.reset(::openat(at_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat opened;
            if (!fd) {
                NoteLeftover(dir_.shown(name), std::strerror(errno));
                return;
            }
            if (::fstat(fd.get(), &opened) != 0 || !SameInode(opened, st)) return;
        } else if (!LockFree(at_, name, st, LOCK_EX, fd)) {
            return;  // a live run's, or no lock to judge by
        } else if (!own) {
            NoteLeftover(dir_.shown(name), "nothing shows it is that run's own folder");
            return;
        }
        // Only what the run made: its owner's (what another user moved in
        // since stays, and the leftover with it).
        RemoveContent(fd.get(), st.st_uid);
        remove(name, st);
        struct stat gone;
        if (recorded && ::fstatat(at_, name.c_str(), &gone, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            remove(holder->name, holder->st);
    }

    void remove(const std::string& name, const struct stat& st) { RemoveLeftover(dir_, at_, name, st, folder_st_); }

    const HeldFolder& dir_;
    const int at_;
    const struct stat folder_st_;
    const std::string prefix_, lock_prefix_;
    UniqueFd folder_lock_;
    struct stat folder_lock_st_ {};
    std::vector<std::pair<std::string, pid_t>> temporaries_;
    std::vector<std::string> lock_files_;
    std::vector<std::string> live_;  // the names of temporary folders whose holders are held
    std::vector<Holder> holders_;    // free
};

} // namespace

void RemoveStaleTemporaries(const HeldFolder& dir, const std::string& prefix, bool folder_held, long stale_age_s) {
    const UniqueFd folder(ReopenFolder(dir.fd()));
    struct stat folder_st;
    // Only who may write the folder removes anything in it.
    if (!folder || ::fstat(folder.get(), &folder_st) != 0 ||
        ::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return;
    Sweep sweep(dir, folder.get(), folder_st, prefix);
    if ((!folder_held && !sweep.folder_free()) || !sweep.list()) return;
    sweep.judge_lock_files();
    sweep.remove_temporaries(stale_age_s);
    sweep.remove_orphan_holders();
    sweep.remove_folder_lock();
}

} // namespace qvx::host
