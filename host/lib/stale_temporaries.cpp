#include "stale_temporaries.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "access_list.h"
#include "cleanup.h"
#include "file_lock.h"
#include "temporaries.h"

namespace qvx::host {
namespace {

// The file or folder st describes, name in the folder open at dirfd, opened
// (without following a link, without waiting) and locked here without
// waiting (op: LOCK_SH or LOCK_EX), into fd: kTaken when the lock was
// free, kBusy when another holds it, kNone when no lock can be had here
// (or the entry cannot be opened, or is not the one judged any more).
LockResult OpenAndLock(int dirfd, const std::string& name, const struct stat& st, int op, UniqueFd& fd) {
    fd.reset(::openat(dirfd, name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0)));
    struct stat opened;
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !SameInode(opened, st)) {
        fd.reset();
        return LockResult::kNone;
    }
    return TakeLock(fd, dirfd, name.c_str(), op | LOCK_NB);
}

// Whether the file open at fd (described by st) may be written by its
// owner alone: by its mode bits and by every entry of its access list.
bool WrittenByOwnerOnly(int fd, const struct stat& st) {
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
    AccessList list;
    if (!ReadAccessList(fd, st, list)) return false;
    for (const auto& e : list.entries)
        if (e.tag != kAccessUserObj && (list.effective(e) & kAccessWrite)) return false;
    return true;
}

// One pass over a folder: its entries of the temporaries' names are judged
// and what is proven an ended run's own is removed, step by step.
class Sweep {
public:
    Sweep(const HeldFolder& dir, int at, const std::string& prefix)
        : dir_(dir), at_(at), prefix_(prefix), lock_prefix_(prefix + std::string(kLockFileInfix)),
          caller_(::geteuid()) {}

    // Whether no run writes a set into the folder: such a run holds the
    // folder's lock file exclusively; the sweeps of other runs share it,
    // for a moment (the lock is kept in folder_lock_). A lock file that
    // cannot be opened and locked here proves nothing free.
    bool folder_free() {
        const std::string name = prefix_ + "lock";
        if (::fstatat(at_, name.c_str(), &folder_lock_st_, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
        return S_ISREG(folder_lock_st_.st_mode) &&
               OpenAndLock(at_, name, folder_lock_st_, LOCK_SH, folder_lock_) == LockResult::kTaken;
    }

    // The temporaries, and the lock files and holders, by their names;
    // false when the folder cannot be listed.
    bool list() {
        std::vector<std::string> names;
        if (!ListNames(at_, names)) return false;
        for (auto& name : names) {
            if (IsTemporaryName(name, prefix_)) temporaries_.push_back(std::move(name));
            else if (name.compare(0, lock_prefix_.size(), lock_prefix_) == 0) lock_files_.push_back(std::move(name));
        }
        return true;
    }

    // The caller's lock files of folders being made and holders of
    // temporary folders. A free empty one is a killed run's lock file (or a
    // holder not yet written, which its run makes anew): removed. A holder
    // is judged for its folder, its lock kept while it is free.
    void judge_lock_files() {
        for (const auto& name : lock_files_) {
            struct stat st;
            if (::fstatat(at_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != caller_)
                continue;
            Holder h;
            h.st = st;
            const LockResult lock = OpenAndLock(at_, name, st, LOCK_EX, h.fd);
            if (lock == LockResult::kBusy) {
                h.state = Holder::kLive;
            } else if (lock == LockResult::kNone) {
                h.state = Holder::kUnproven;
                h.why = "no lock can be had on its holder here";
            } else if (st.st_nlink != 1) {
                h.state = Holder::kUnproven;
                h.why = "its holder has other links";
            } else if (st.st_size == 0) {
                remove(name, st);
                continue;
            } else if (!WrittenByOwnerOnly(h.fd.get(), st)) {
                h.state = Holder::kUnproven;
                h.why = "others may write its holder";
            } else if (!ReadHolderRecord(h.fd.get(), h.dev, h.ino)) {
                h.state = Holder::kUnproven;
                h.why = "its holder records no folder";
            } else {
                h.state = Holder::kFree;
            }
            holders_.emplace(name.substr(lock_prefix_.size()), std::move(h));
        }
    }

    // The caller's temporaries: a file when it is free; a folder when its
    // holder proves it free (see above).
    void remove_temporaries() {
        for (const auto& name : temporaries_) {
            struct stat st;
            if (::fstatat(at_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != caller_) continue;
            if (S_ISREG(st.st_mode)) remove_file(name, st);
            else if (S_ISDIR(st.st_mode)) remove_folder(name, st);
        }
    }

    // Free holders whose folder is gone, or whose name another took.
    void remove_orphan_holders() {
        for (const auto& [target, h] : holders_) {
            if (h.state != Holder::kFree || h.used) continue;
            struct stat st;
            const bool found = ::fstatat(at_, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if ((!found && errno == ENOENT) || (found && (st.st_dev != h.dev || st.st_ino != h.ino)))
                remove(lock_prefix_ + target, h.st);
        }
    }

    // The folder's own lock file, when it is the caller's, empty, without
    // another link, and its lock, shared here, free for this one alone.
    void remove_folder_lock() {
        const std::string name = prefix_ + "lock";
        if (folder_lock_ && folder_lock_st_.st_uid == caller_ && folder_lock_st_.st_size == 0 &&
            folder_lock_st_.st_nlink == 1 &&
            TakeLock(folder_lock_, at_, name.c_str(), LOCK_EX | LOCK_NB) == LockResult::kTaken)
            remove(name, folder_lock_st_);
    }

    // What was left of the caller's, said once for the folder and the run
    // in one line: the leftover and why, or how many, and one of them.
    void say_left() {
        if (left_ == 0) return;
        struct stat st {};
        ::fstat(at_, &st);
        const std::string key = "leftovers " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        if (left_ == 1) {
            CleanupRegistry::instance().note_once(key, first_left_ +
                                                           " has the name of a leftover of an ended run but cannot be "
                                                           "proven one: left as it is (" +
                                                           first_why_ + ")");
            return;
        }
        CleanupRegistry::instance().note_once(
            key, std::to_string(left_) + " entries in " + dir_.shown() +
                     " have the names of leftovers of ended runs but cannot be proven ones: left as they are (such as " +
                     first_left_ + ": " + first_why_ + ")");
    }

private:
    struct Holder {
        enum State { kLive, kUnproven, kFree } state = kUnproven;
        struct stat st {};
        UniqueFd fd;  // its lock, held while free
        unsigned long long dev = 0, ino = 0;
        std::string why;    // kUnproven
        bool used = false;  // its folder judged
    };

    void remove_file(const std::string& name, const struct stat& st) {
        if (!IsTemporaryFileMode(st.st_mode)) return left(name, "it is not of the mode this program gives its temporaries");
        if (st.st_nlink != 1) return left(name, "it has other links");
        UniqueFd fd;
        switch (OpenAndLock(at_, name, st, LOCK_EX, fd)) {
        case LockResult::kTaken: remove(name, st); break;
        case LockResult::kBusy: break;  // a live run's
        case LockResult::kNone: left(name, "no lock can be had on it here"); break;
        }
    }

    void remove_folder(const std::string& name, const struct stat& st) {
        const auto found = holders_.find(name);
        Holder* h = found != holders_.end() ? &found->second : nullptr;
        if (h) h->used = true;
        if (h && h->state == Holder::kLive) return;
        if (!IsTemporaryFolderMode(st.st_mode)) return left(name, "it is not of the mode this program gives its temporaries");
        if (!h) return remove_empty_folder(name, st);
        if (h->state == Holder::kUnproven) return left(name, h->why);
        if (h->dev != st.st_dev || h->ino != st.st_ino) return left(name, "its holder records another folder");
        UniqueFd fd(::openat(at_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) return left(name, std::strerror(errno));
        struct stat opened;
        if (::fstat(fd.get(), &opened) != 0 || !SameInode(opened, st)) return;
        // Its own lock too, where the file system gives one on a folder.
        if (TakeLock(fd, at_, name.c_str(), LOCK_EX | LOCK_NB) == LockResult::kBusy) return;  // a live run's
        // Only what the run made: the caller's (what another user moved in
        // since stays, and the leftover with it).
        RemoveContent(fd.get(), caller_);
        if (!remove(name, st)) return;
        remove(lock_prefix_ + name, h->st);
    }

    // A temporary folder without a holder: its run was killed before it
    // made one, so it is empty. Removed when it is, and free: removing an
    // empty folder of the caller's costs nothing.
    void remove_empty_folder(const std::string& name, const struct stat& st) {
        UniqueFd fd;
        switch (OpenAndLock(at_, name, st, LOCK_EX, fd)) {
        case LockResult::kTaken: break;
        case LockResult::kBusy: return;  // a live run's, making its holder
        case LockResult::kNone: return left(name, "no holder of this user records it");
        }
        if (RemoveIfStill(at_, name.c_str(), st) != Removal::kFailed) return;
        left(name, errno == ENOTEMPTY || errno == EEXIST ? "no holder of this user records it" : std::strerror(errno));
    }

    // Removes name while it is still what st describes; what could not be
    // removed is said. true when it is gone.
    bool remove(const std::string& name, const struct stat& st) {
        switch (RemoveIfStill(at_, name.c_str(), st)) {
        case Removal::kRemoved:
        case Removal::kGone: return true;
        case Removal::kOther: return false;
        case Removal::kFailed: break;
        }
        left(name, std::strerror(errno));
        return false;
    }

    // A leftover of the caller's that is left as it is (said by say_left()).
    void left(const std::string& name, const std::string& why) {
        if (left_++ == 0) first_left_ = dir_.shown(name), first_why_ = why;
    }

    const HeldFolder& dir_;
    const int at_;
    const std::string prefix_, lock_prefix_;
    const uid_t caller_;
    UniqueFd folder_lock_;
    struct stat folder_lock_st_ {};
    std::vector<std::string> temporaries_;
    std::vector<std::string> lock_files_;
    std::map<std::string, Holder> holders_;  // by the name of their folder
    std::size_t left_ = 0;  // the caller's leftovers left as they are, the first of them and why
    std::string first_left_, first_why_;
};

} // namespace

void RemoveStaleTemporaries(const HeldFolder& dir, const std::string& prefix, bool folder_held) {
    const UniqueFd folder(ReopenFolder(dir.fd()));
    // Only who may write the folder removes anything in it.
    if (!folder || ::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return;
    Sweep sweep(dir, folder.get(), prefix);
    if ((!folder_held && !sweep.folder_free()) || !sweep.list()) return;
    sweep.judge_lock_files();
    sweep.remove_temporaries();
    sweep.remove_orphan_holders();
    sweep.remove_folder_lock();
    sweep.say_left();
}

} // namespace qvx::host
