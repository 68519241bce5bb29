// The places the output goes to, checked before anything is written there.
//
// An archive (-o, or the default beside the dump) goes where its path leads
// through symbolic links: the temporary file is made beside the final file
// and renamed over it, so the links stay. What stands there and is not a
// regular file (a FIFO, a device, a socket, a folder) is refused and left as
// it is, and so is the dump. An output folder (--dir) too is the folder its
// path leads to.
//
// The host follows the links of the output's path itself, one by one, so
// it applies the system's rule for links in shared folders
// (fs.protected_symlinks) itself: a link in a sticky folder that all may
// write to (/tmp) is followed only when it belongs to the caller or to the
// folder's owner. Another user could plant any other such link to make the
// output replace a file of the caller's choosing.
//
// In an output folder (--dir) the names come from the kit, not from the
// user: nothing is written through a symbolic link there, so a member name
// that stands for a link is refused like one that stands for a FIFO, a
// device, a socket or a folder; and no member replaces the dump.
//
// In a sticky folder a file that the run could not replace (another user's)
// is refused before anything is touched, rather than failing halfway; so is,
// in a sticky folder that all may write to, a file that is neither the
// caller's nor the folder owner's, which the run could replace but would
// not own (MayTakeOverIn).
#pragma once

#include <memory>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "file_util.h"
#include "sticky_folder.h"
#include "temporaries.h"

namespace qvx::host {

// Where path leads through symbolic links.
struct LinkEnd {
    std::string path;        // path itself when it is no link; where a dangling link points
    bool exists = false;     // something stands at path (st describes it, links not followed)
    bool through_link = false;
    bool at_link = false;    // the last part of the path is a link (so a dangling one, when nothing exists)
    struct stat st {};
    // The folder that holds the end, held open as it was checked (none when
    // a folder on the way does not exist), and the end's name in it: every
    // later step goes through them.
    FolderRef folder;
    std::string name;
};

// Follows the links of path, in every folder on the way and at its end,
// each only where MayFollowLink allows. Throws HostError (code, kExitOutput
// unless given) when a link may not be followed, or the links cannot be
// followed; what ("archive", "output folder", "temporary folder") names the
// place.
LinkEnd FollowOutputLinks(const std::string& path, const std::string& what, int code = 9);

// The file that path leads to through symbolic links (path itself when it
// is none; a dangling link gives the path it points to). Throws HostError
// (kExitOutput) when that place is not a regular file, is the dump, is a
// file this process may not replace (MayReplaceIn) or take over
// (MayTakeOverIn), or the links cannot be followed.
LinkEnd ResolveArchiveTarget(const std::string& path, const std::string& dump_path);

// Before the final rename: the place name in dir is still free or a
// regular file that this process may replace and take over (something may
// have been put there while the run went on). Throws HostError
// (kExitOutput).
void CheckArchiveTargetAgain(const HeldFolder& dir, const std::string& name);
// The same for st, found at name in dir as the archive takes that name
// (TempFile::commit's check_place).
void CheckArchiveTargetFound(const HeldFolder& dir, const std::string& name, const struct stat& st);

// Throws HostError (kExitOutput) for the first name of names that stands in
// dir for something other than a regular file, for the dump, or for a file
// this process may not replace (MayReplaceIn) or take over (MayTakeOverIn).
void CheckFolderMembers(const HeldFolder& dir, const std::vector<std::string>& names, const std::string& dump_path);

// Puts a new set into the existing folder dir: names[i] from copies[i], and
// sign_copy as sign.txt, all closed and on the disk, with their temporary
// names in waiting, a private temporary folder of the run's in dir (prefix),
// where the old sign.txt waits too while it is aside. First every name is checked again as
// CheckArchiveTargetAgain checks the archive's (what was put there while the
// members were written), and a refused one leaves the folder as it was
// (HostError, kExitOutput). The folder never holds a sign.txt beside members
// of another set: the old sign.txt is taken away first (kept aside under a
// temporary name), then the members take their places, then the new
// sign.txt. On a failure the folder holds its old set whole (while no
// member was replaced yet, the old sign.txt is put back) or no sign.txt;
// (kept aside in waiting: it goes with that folder)
// the HostError (kExitOutput) says which. A name that no file held yet
// takes fresh (NewFileAccessIn dir).
void CommitFolderSet(const FolderRef& dir, const FolderRef& waiting, const std::vector<std::string>& names,
                     const std::vector<std::unique_ptr<TempFile>>& copies, TempFile& sign_copy,
                     const std::string& prefix, const NewFileAccess& fresh);

} // namespace qvx::host
