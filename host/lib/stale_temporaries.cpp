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
        if (const pid_t owner = TemporaryOwner(name, prefix); owner > 0 && owner != ::getpid())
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
        const auto holder = std::find_if(holders.begin(), holders.end(),
                                         [&](const Holder& h) { return h.name == HolderName(prefix, name); });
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
            // Another user's in a sticky folder, which only they may remove.
            if (!MayReplaceIn(st, folder_st, ::geteuid())) continue;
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
} // namespace qvx::host
