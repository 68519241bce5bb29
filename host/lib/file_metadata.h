// What a file that replaces another takes over from it beyond the mode and
// the owner: its POSIX access list, and the rule for the set-id bits.
//
// The access list is the extended attribute system.posix_acl_access as the
// file system stores it (no library needed); it is copied whole, so the
// new file lets in exactly whom the old one did. A file system without
// access lists has none to copy.
#pragma once

#include <string>
#include <sys/stat.h>

namespace qvx::host {

class HeldFolder;

// Whether the file name in dir (a symbolic link not followed) carries an
// access list.
bool HasAccessList(const HeldFolder& dir, const std::string& name);

// Gives the file open at fd the access list of the file old_name in dir
// (or none, when that one has none). Throws FileError naming shown when
// the list cannot be read or set: a file without it could grant what the
// old one denied.
void TakeAccessList(const HeldFolder& dir, const std::string& old_name, int fd, const std::string& shown);

// The mode a file that replaces old may take, now that it has the owner and
// group of now: old's bits, without the set-user-id and set-group-id bits
// when the owner or the group could not be kept (as cp -p does), and without
// the sticky bit, which means nothing on a file but the host's mark of its
// temporaries (one that a killed run's file kept at its final name goes).
mode_t ReplacementMode(const struct stat& old, const struct stat& now);

} // namespace qvx::host
