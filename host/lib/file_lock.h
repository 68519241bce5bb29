// flock(2) as the host takes it, on every file system it may meet.
//
// On NFS an exclusive flock needs a descriptor open for writing (one open
// for reading gets EBADF): such a lock is taken through a descriptor of the
// same file opened for reading and writing. Where no lock can be had at all
// (ENOLCK: a network file system without its lock service, or a folder on
// NFS, which cannot be opened for writing), the lock is "none": a run goes
// on without it, and a check for a free lock never takes "none" for free.
//
// Whether a lock is free is known only by taking it, through a descriptor
// the run opened itself: the system's list of locks (/proc/locks) shows
// only the locks of the reader's own pid namespace, and none of other
// machines.
#pragma once

#include <sys/stat.h>

#include "file_util.h"

namespace qvx::host {

enum class LockResult {
    kTaken,  // held through fd from now on
    kBusy,   // another holds it (only with LOCK_NB)
    kNone,   // no lock can be had on this file here; errno says why
};

// Takes the lock op (LOCK_EX or LOCK_SH, with or without LOCK_NB) on the
// file open at fd, which is name in the folder open at dirfd. An exclusive
// lock the file system takes only through a descriptor open for writing is
// taken through one of the same file (checked), which then takes fd's place.
// Waits through EINTR.
LockResult TakeLock(UniqueFd& fd, int dirfd, const char* name, int op);

} // namespace qvx::host
