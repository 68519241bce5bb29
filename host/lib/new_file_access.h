// Who may use a new file: the mode and the POSIX access list that the
// system gives a file made in a folder with open(O_CREAT, 0666), as touch
// makes it. Where the folder has a default access list, the file takes
// that list (the umask does not apply then), masked by the mode asked for;
// elsewhere the mode the umask leaves.
//
// The host writes a new file as a private temporary (0600, whatever the
// folder's default list grants) and gives it what NewFileAccessIn found
// only as it takes its place: it is never more open than it will be, and
// ends exactly as open would have made it. A new folder is made by mkdir
// itself, which the system gives its default list, setgid bit and group.
//
// The access lists are the extended attributes system.posix_acl_access and
// system.posix_acl_default as the file system stores them (no library
// needed).
#pragma once

#include <string>
#include <sys/stat.h>

namespace qvx::host {

struct NewFileAccess {
    mode_t mode = 0;          // the permission bits (07777)
    std::string access_list;  // system.posix_acl_access as stored; empty: none
    bool operator==(const NewFileAccess&) const = default;
};

// What open(O_CREAT, 0666) gives a new file in the folder open at folder
// (any descriptor of it, O_PATH too): as the system gives it to a file
// without a name made there for the question (O_TMPFILE), or, where the
// file system makes none, as InheritedAccess works it out from the
// folder's default list. Throws FileError naming shown when neither can be
// known (the folder's default list cannot be read).
NewFileAccess NewFileAccessIn(int folder, const std::string& shown);

// What the system gives a new file or folder made with the mode requested
// (0666 for a file, 0777 for a folder) under umask in a folder whose
// default access list is default_list (as stored; empty: none): that list
// with the owner's, the mask's (or, without a mask, the owning group's) and
// the others' entries cut down to the mode requested, and no list where
// that leaves only those three; without a default list, the mode the umask
// leaves.
NewFileAccess InheritedAccess(const std::string& default_list, mode_t requested, mode_t umask);

// Gives the file open at fd this mode and access list (removing one it has
// beyond that). Throws FileError naming shown.
void GiveAccess(int fd, const NewFileAccess& access, const std::string& shown);

} // namespace qvx::host
