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
// all succeed, one after the other. A run removes its lock file when done.
//
// A lock file may be read (and so locked, through a descriptor open for
// reading) exactly by those who may write the folder it lies in: its owner,
// the folder's group when the folder is group-writable (the file is given
// that group), and others when others may write the folder; when root makes
// it in another user's folder, the file is that user's. So a lock file left
// by a killed run is taken over by the next run of any user who may write
// there, and no one who may not write there can block a run. A lock file
// that others may read beyond that (not one this host makes) is removed and
// made anew.
//
// The cleaners of other runs share an existing folder's lock for a moment
// (RemoveStaleTemporaries), so a live run's files in it are never judged
// stale.
#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>

#include "file_util.h"

namespace qvx::host {

// The name of the lock file in an existing output folder.
std::string FolderLockFileName(const std::string& prefix);

// The mode a lock file owned by owner (group group) in the folder described
// by folder may have: read for the owner, for the group when the folder's
// group may write it and the file has that group, for others when others
// may write it.
mode_t LockFileMode(const struct stat& folder, unsigned group);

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

private:
    // Opens (or makes) the lock file name in folder, and waits for its
    // lock; false when it is no lock file any more (its holder removed it
    // meanwhile).
    bool lock_file_in(const FolderRef& folder, const std::string& name,
                      const std::function<void(const std::string&)>& waiting, bool& told);
    void release_lock_file();
    FolderRef folder_;       // the existing folder, locked; its lock file is in it
    FolderRef lock_folder_;  // the folder that holds the lock file
    UniqueFd lock_fd_;
    std::string lock_name_;
    int cleanup_id_ = 0;
};

} // namespace qvx::host
