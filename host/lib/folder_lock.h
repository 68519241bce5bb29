// One run at a time writes into an output folder (--dir).
//
// A run holds the lock of its output folder for its whole life, and a run
// that wants the same folder waits for it (the stall timeout bounds how long
// a run's kit may hang). An existing folder is locked itself (flock on the
// folder). A folder still to be made is claimed through a lock file beside
// it, prefix + "lock-" + its name, which the run holds until the folder is
// in place (or given up) and then removes; the runs that waited for it find
// the folder made and lock it in turn, so runs creating one folder at once
// all succeed, one after the other. A lock file left by a killed run is
// simply taken over by the next run, of any user: lock files are readable
// by all and locked through a descriptor open for reading.
//
// The cleaners of other runs share the folder's lock for a moment
// (RemoveStaleTemporaries), so a live run's files in it are never judged
// stale.
#pragma once

#include <functional>
#include <string>

#include "file_util.h"

namespace qvx::host {

class OutputFolderLock {
public:
    // Locks the folder dir (not through a symbolic link); waiting(held) is
    // called once before waiting for another run, with what that run holds
    // locked: the folder, or the lock file. prefix: of the lock file's name
    // (that of the temporary files). Throws FileError when neither the
    // folder nor its lock file can be opened.
    OutputFolderLock(const std::string& dir, const std::string& prefix,
                     const std::function<void(const std::string& held)>& waiting);
    ~OutputFolderLock();
    OutputFolderLock(const OutputFolderLock&) = delete;
    OutputFolderLock& operator=(const OutputFolderLock&) = delete;

    // false: the folder did not exist; this run makes it (and holds its
    // lock file until then).
    bool folder_exists() const { return bool(folder_fd_); }
    // The folder as it was locked (when it exists).
    int folder_fd() const { return folder_fd_.get(); }

private:
    void release_lock_file();
    UniqueFd folder_fd_;
    int lock_fd_ = -1;
    std::string lock_path_;
    int cleanup_id_ = 0;
};

} // namespace qvx::host
