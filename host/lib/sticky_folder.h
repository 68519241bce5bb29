// The system's rules for sticky folders (the bit S_ISVTX on a folder, as
// /tmp has it), written once: who may remove or replace an entry there, and
// the rules of fs.protected_symlinks and fs.protected_regular for such
// folders that all may write to, which the host applies itself.
#pragma once

#include <sys/stat.h>

namespace qvx::host {

// Whether the system's rule for links in shared folders lets a process of
// the user caller follow the link described by link, which lies in the
// folder described by folder.
bool MayFollowLink(const struct stat& link, const struct stat& folder, unsigned caller);

// Whether a process of the user caller may replace (or remove) the file
// described by file in the folder described by folder: in a sticky folder
// only the file's owner, the folder's owner or a privileged process
// (CAP_FOWNER) may.
bool MayReplaceIn(const struct stat& file, const struct stat& folder, unsigned caller);

// Whether the file described by file, in the folder described by folder,
// may become the output of a process of the user caller, as the system's
// rule for files in shared folders (fs.protected_regular) lets a process
// open it to write: in a sticky folder that all may write to, only a file
// of the caller's or of the folder's owner, whoever the caller is (root
// too). Another user's file there would stay that user's (a file that root
// replaces keeps its owner), and the user could go on writing to it.
bool MayTakeOverIn(const struct stat& file, const struct stat& folder, unsigned caller);

} // namespace qvx::host
