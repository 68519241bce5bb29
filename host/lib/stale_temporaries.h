// The removal of what runs that were killed left: their temporaries
// (temporaries.h), the holders of their temporary folders and the lock
// files of their output folders.
//
// A run that was killed cannot remove its own temporaries; the next run of
// the same user removes them, on evidence that no other user can forge.
// Another user who may rename entries in a shared folder (one without the
// sticky bit that a group or an access list lets others write) can give any
// file or folder of the caller's a temporary's name, and rewrite any file of
// the caller's that they may write; process ids repeat and are another
// namespace's in a container, and the system's list of locks shows only the
// locks of its own namespace. So an entry is removed only when:
//
// - it is the caller's (root's only for root): another user's entries are
//   never touched, whatever a record says (that user's next run removes
//   them);
// - it has the mode the host gives its temporaries (IsTemporaryFileMode,
//   IsTemporaryFolderMode: the mark only its owner can set), a file with no
//   other link;
// - its run has ended, as a lock this run takes itself on a descriptor it
//   opened shows (flock, without waiting): the file's own lock; for a folder
//   the lock of its holder (HolderName), which must be the caller's, may be
//   written by the caller alone (its mode and access list), have no other
//   link, and record that very folder (and the folder's own lock, where the
//   file system gives one);
// - no run holds dir: a run writing a set into it holds its lock file
//   exclusively (unless folder_held: the caller holds it itself).
//
// A temporary folder is emptied only of the caller's entries, through its
// own descriptor. The lock files of folders being made and the holders
// whose folder is gone are removed only when that cannot cost anyone
// anything: the caller's own, empty (a lock file) or its holder's record
// (a holder), with no other link, and their lock taken here. Nothing is
// removed unless the caller may write dir; everything through dir as held,
// each name only while it is still what was judged (RemoveIfStill). What is
// the caller's and cannot be proven (or removed) is left as it is and said
// once (the cleanup registry's notes); a live run's is left without a word.
#pragma once

#include <string>

#include "file_util.h"

namespace qvx::host {

void RemoveStaleTemporaries(const HeldFolder& dir, const std::string& prefix, bool folder_held = false);

} // namespace qvx::host
