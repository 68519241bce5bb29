// One run at a time writes into an output folder (--dir).
//
// A run holds the lock of its output folder for its whole life, and a run
// that wants the same folder waits for it (the stall timeout bounds how long
// a run's kit may hang). The lock is always a lock file, never the folder
// itself (any user who may read a folder could hold an flock on it and stop
// every run into it for ever): an existing folder is locked through the
// file prefix + "lock" in it; a folder still to be made is claimed through
// the file prefix + "lock-" + its name beside it, which the run holds until
// the folder is in place (or given up); the runs that waited for it find
// the folder made and lock it in turn, so runs creating one folder at once
// all succeed, one after the other. A run removes its lock file when done,
// when that costs nobody anything: the file is empty, has no other link,
// and the run made it or it is the caller's own.
//
// A lock file may be opened (and so locked) exactly by those who may write
// the folder it lies in, as the folder's access list has it (its mode bits
// when it has none): each entry of the folder's list that lets its users
// write and search the folder lets them read and write the lock file, every
// other entry nothing; the file is given the folder's group when that group
// may write it, and when root makes it in another user's folder it is that
// user's. So a lock file left by a killed run is taken over by the next run
// of any user who may write there, and no one who may not write there can
// open it and block a run. Only such a file is taken over: an empty regular
// file that the caller may open and that no one but the folder's writers
// may open. One that others may open too (made before the folder's list
// changed) is removed and made anew when it is the caller's own, empty and
// without another link. Anything else at a lock file's name (a file that
// is not empty, one the caller may not open, whose lock it could never see
// free, another user's that others may open, a FIFO, a socket, a folder, a
// link) is no lock file the run may take: it is left as it is, and the run
// fails, naming it, its owner, and who may remove it. Lock files are locked
// through a descriptor open for writing where the file system wants one
// (NFS); where no lock can be had at all, the run goes on without it and
// says so (file_lock.h).
//
// The cleaners of other runs share an existing folder's lock for a moment
// (RemoveStaleTemporaries), so a live run's files in it are never judged
// stale.
#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>

#include "access_list.h"
#include "file_util.h"

namespace qvx::host {

// The name of the lock file in an existing output folder.
std::string FolderLockFileName(const std::string& prefix);

// The access list a lock file described by lock_st should have in the
// folder open at folder_fd (described by folder_st): read and write for
// those, and only those, whom the folder's access list (or its mode bits)
// lets write and search it. Empty when the folder's list cannot be read.
AccessList LockFileAccessIn(int folder_fd, const struct stat& folder_st, const struct stat& lock_st);

class OutputFolderLock {
public:
    // Locks the folder name in parent (not through a symbolic link);
    // waiting(held) is called once before waiting for another run, with
    // the lock file that run holds. prefix: of the lock file's name (that
    // of the temporary files). Throws FileError when the folder or its lock
    // file cannot be opened.
    OutputFolderLock(const FolderRef& parent, const std::string& name, const std::string& prefix,
                     const std::function<void(const std::string& held)>& waiting);
    ~OutputFolderLock();
    OutputFolderLock(const OutputFolderLock&) = delete;
    OutputFolderLock& operator=(const OutputFolderLock&) = delete;

    // false: the folder did not exist; this run makes it (and holds its
    // lock file until then).
    bool folder_exists() const { return bool(folder_); }
    // The folder as it was locked, held under the path it was named by
    // (when it exists).
    const FolderRef& folder() const { return folder_; }
    // The lock file that could not be locked (the file system keeps no
    // locks there, see file_lock.h), and why; empty when the lock is held.
    const std::string& unlocked() const { return unlocked_; }
    int unlocked_error() const { return unlocked_error_; }

private:
    // Opens (or makes) the lock file name in folder, and waits for its
    // lock; false when it is no lock file any more (its holder removed it
    // meanwhile).
    bool lock_file_in(const FolderRef& folder, const std::string& name,
                      const std::function<void(const std::string&)>& waiting, bool& told);
    // What open_found() found at a lock file's name.
    enum class Found {
        kLockFile,  // a lock file the folder's writers share, open at fd
        kChanged,   // nothing, or something else by now (or removed here): look again
    };
    // Opens what stands at name in folder (described by folder_st) into
    // fd, when it is a lock file this run may use: a regular file, empty,
    // that the caller may open, and that no one but the folder's writers
    // may open (else, when it is the caller's own without another link, it
    // is removed: kChanged). Throws FileError for anything else, which is
    // left as it is, naming its owner and who may remove it.
    static Found open_found(UniqueFd& fd, const HeldFolder& folder, const std::string& name,
                            const struct stat& folder_st);
    // Gives the new lock file open at fd its owner, group and access list.
    static void give_access(int fd, int folder_fd, const struct stat& folder_st, const std::string& shown);
    void release_lock_file();
    std::string prefix_;
    std::string unlocked_;
    int unlocked_error_ = 0;
    FolderRef folder_;       // the existing folder, locked; its lock file is in it
    FolderRef lock_folder_;  // the folder that holds the lock file
    UniqueFd lock_fd_;
    std::string lock_name_;
    int cleanup_id_ = 0;
};

} // namespace qvx::host
