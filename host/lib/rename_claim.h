// A name taken in a folder only while it is free, on every file system.
//
// renameat2 with RENAME_NOREPLACE moves a file or folder to a name in one
// step, and only while nothing has that name. Where the flag is refused
// (EINVAL: NFS, many FUSE servers, the CephFS client, older ZFS; ENOSYS or
// EPERM: a seccomp filter), the name is taken with what such file systems
// do give in one step, and the results are the same (the file or folder
// moved keeps its mode, owner and access list; nothing another put at the
// name is replaced):
//  - a file by link(2) of its name to the name wanted, which fails while
//    that name is taken, and then the removal of its own name; where the
//    file system has no links either, by an empty file of the run's own
//    made at the name (O_EXCL: the claim), which the file then replaces by
//    rename while the claim is still the one made, untouched;
//  - a folder by mkdir of the name (the claim: private, empty, the run's
//    own), which the folder then replaces by rename while the claim is
//    still the one made (a rename replaces an empty folder only).
// A claim has the temporaries' mark (temporaries.h), so that one that a
// run killed at that moment left is known for what it is (IsLeftClaim).
// A run stopped by a signal leaves none: the claim and the rename happen
// under the cleanup registry's lock, which the signal's cleanup takes.
// A claim that is not used is removed while it is still the one made.
#pragma once

#include <string>
#include <sys/stat.h>

namespace qvx::host {

// Whether renameat2 failed with err because the file system, or a filter
// of the process's calls, refuses its flags (not for the names given).
bool RenameFlagsRefused(int err);

// Moves the file from, in the folder open at dirfd, to the name to in the
// same folder, only while to is free. Returns 0, or the errno of the
// failure: EEXIST when to is taken (nothing is moved then). When the file
// was moved but its old name (a second name of it then) could not be
// removed, *old_name_left gets the errno of that removal (else 0).
int RenameFileNoReplace(int dirfd, const std::string& from, const std::string& to, int* old_name_left = nullptr);
// The same from the folder open at from_dirfd into the one open at to_dirfd
// (on the same file system).
int RenameFileNoReplace(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to,
                        int* old_name_left = nullptr);

// Moves the folder from, in the folder open at from_dirfd, to the name to
// in the folder open at to_dirfd (on the same file system), only while to
// is free. Returns 0, or the errno of the failure: EEXIST when to is taken.
int RenameFolderNoReplace(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to);

// The ways the two above take a name where RENAME_NOREPLACE is refused,
// each on its own: a file by link, a file by an empty claim, a folder by
// an empty claim. Same results as above.
int LinkFileNoReplace(int dirfd, const std::string& from, const std::string& to, int* old_name_left = nullptr);
int ClaimThenRenameFile(int dirfd, const std::string& from, const std::string& to);
int LinkFileNoReplace(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to,
                      int* old_name_left = nullptr);
int ClaimThenRenameFile(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to);

// Whether st describes a claim that a run killed between its making and
// the rename onto it left at the name it claimed: the caller's, of the
// temporaries' mode (kTemporaryFileMode, kTemporaryFolderMode: no file or
// folder a user keeps has it), empty (a file of no bytes and one link, a
// folder of no entries by its link count). Such a name is free: the next
// run of the same user takes it as a new output, not as one to replace.
bool IsLeftClaim(const struct stat& st);
int ClaimThenRenameFolder(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to);

} // namespace qvx::host
