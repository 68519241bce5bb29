// The removal of what runs that were killed left: their temporaries
// (temporaries.h), the holders of their temporary folders and the lock
// files of their output folders.
//
// A run that was killed cannot remove its own temporaries;
// RemoveStaleTemporaries removes the ones in dir of runs that have ended, whoever's they are and
// whatever their mode: none while a run holds dir (unless folder_held: the
// caller holds it), and of the others those whose lock is free (also seen
// in the system's list of locks, for those the caller may not open) and
// whose owner is gone (or that have not changed for stale_age_s, as the
// owner's process id may be another process's by now). A file of such a
// name is removed (whoever could give that name to a file may remove it as
// well); a folder only when its free holder records it, of the same owner
// (another user could give one of the caller's folders such a name), or,
// left by an older run without a holder, when it is the caller's own
// private folder in a folder where no other user may rename entries. Also
// removes the free lock files of output folders and the free holders whose
// folder is gone. Nothing is removed unless the caller may write dir;
// everything through dir as held, each name only while it is still what
// was judged. What cannot be removed safely is said once (the cleanup
// registry's notes), but another user's leftover in a sticky folder, which
// only they may remove.
#pragma once

#include <string>
#include <sys/stat.h>

#include "file_util.h"

namespace qvx::host {

inline constexpr long kStaleTemporaryAge = 60;  // seconds
// Whether RemoveStaleTemporaries may remove anything in the folder folder
// describes.
bool MaySweep(const struct stat& folder);
void RemoveStaleTemporaries(const HeldFolder& dir, const std::string& prefix, bool folder_held = false,
                            long stale_age_s = kStaleTemporaryAge);

} // namespace qvx::host
