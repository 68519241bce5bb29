#include "rename_claim.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_util.h"
#include "temporaries.h"

namespace qvx::host {
namespace {

// Whether link failed with err because the file system makes no links.
bool LinksRefused(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP; }

// Whether the name in the folder open at dirfd still stands for what st
// describes (a link not followed).
bool StillThere(int dirfd, const std::string& name, const struct stat& st) {
    struct stat now;
    return ::fstatat(dirfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, st);
}

// Removes the claim name in the folder open at dirfd while it is still the
// one st describes (rmdir takes only an empty folder).
void DropClaim(int dirfd, const std::string& name, const struct stat& st) {
    if (StillThere(dirfd, name, st)) ::unlinkat(dirfd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
}

int RenameNoReplace(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to) {
    return ::renameat2(from_dirfd, from.c_str(), to_dirfd, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

} // namespace

bool RenameFlagsRefused(int err) { return err == EINVAL || err == ENOSYS || err == EPERM; }

int RenameFileNoReplace(int dirfd, const std::string& from, const std::string& to, int* old_name_left) {
    return RenameFileNoReplace(dirfd, from, dirfd, to, old_name_left);
}

int RenameFileNoReplace(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to,
                        int* old_name_left) {
    if (old_name_left) *old_name_left = 0;
    const int err = RenameNoReplace(from_dirfd, from, to_dirfd, to);
    if (err == 0 || !RenameFlagsRefused(err)) return err;
    const int linked = LinkFileNoReplace(from_dirfd, from, to_dirfd, to, old_name_left);
    if (!LinksRefused(linked)) return linked;
    return ClaimThenRenameFile(from_dirfd, from, to_dirfd, to);
}

int RenameFolderNoReplace(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to) {
    const int err = RenameNoReplace(from_dirfd, from, to_dirfd, to);
    if (err == 0 || !RenameFlagsRefused(err)) return err;
    return ClaimThenRenameFolder(from_dirfd, from, to_dirfd, to);
}

int LinkFileNoReplace(int dirfd, const std::string& from, const std::string& to, int* old_name_left) {
    return LinkFileNoReplace(dirfd, from, dirfd, to, old_name_left);
}

int LinkFileNoReplace(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to,
                      int* old_name_left) {
    if (old_name_left) *old_name_left = 0;
    struct stat own;
    if (::fstatat(from_dirfd, from.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (::linkat(from_dirfd, from.c_str(), to_dirfd, to.c_str(), 0) != 0) {
        const int err = errno;
        // Over NFS a link the server made may be answered as taken when the
        // call was sent again: then the name holds this file.
        if (err != EEXIST || !StillThere(to_dirfd, to, own)) return err;
    }
    // Its old name goes while it is still this file's.
    if (StillThere(from_dirfd, from, own) && ::unlinkat(from_dirfd, from.c_str(), 0) != 0 && errno != ENOENT &&
        old_name_left)
        *old_name_left = errno;
    return 0;
}

int ClaimThenRenameFile(int dirfd, const std::string& from, const std::string& to) {
    return ClaimThenRenameFile(dirfd, from, dirfd, to);
}

int ClaimThenRenameFile(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to) {
    struct stat made;
    {
        // Closed before it is replaced (over NFS an open file that is
        // replaced lives on under another name until it is closed). Marked
        // as the temporaries are (kTemporaryFileMode), a mode no file a
        // user keeps has: a claim a killed run left at the name is known
        // for what it is (IsLeftClaim), and the name taken as a free one.
        const UniqueFd claim(::openat(to_dirfd, to.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!claim) return errno;
        (void)!::fchmod(claim.get(), kTemporaryFileMode);
        if (::fstat(claim.get(), &made) != 0) return errno;
    }
    // Replaced only while it is still the claim made, untouched; another
    // file there took the name.
    struct stat now;
    if (::fstatat(to_dirfd, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(now, made) || now.st_size != 0)
        return EEXIST;
    if (::renameat(from_dirfd, from.c_str(), to_dirfd, to.c_str()) != 0) {
        const int err = errno;
        DropClaim(to_dirfd, to, made);
        return err;
    }
    return 0;
}

int ClaimThenRenameFolder(int from_dirfd, const std::string& from, int to_dirfd, const std::string& to) {
    if (::mkdirat(to_dirfd, to.c_str(), kTemporaryFolderMode) != 0) return errno;  // private, empty
    // The claim as it was made, seen at once (without a descriptor: a run
    // out of them leaves no claim behind); a rename replaces it only while
    // it is an empty folder. Its owner and mode are not looked at: the
    // file systems without RENAME_NOREPLACE may show other owners (FUSE
    // without a map of users) or other modes than the ones asked for.
    struct stat made;
    if (::fstatat(to_dirfd, to.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? EEXIST : errno;
    if (!S_ISDIR(made.st_mode)) return EEXIST;
    // Marked as the temporaries are (kTemporaryFolderMode, whatever the
    // umask took), a mode no folder a user keeps has: a claim a killed run
    // left at the name is known for what it is (IsLeftClaim). Where the
    // file system refuses the mode, the claim goes without.
    if (!IsTemporaryFolderMode(made.st_mode)) {
        const UniqueFd claim(::openat(to_dirfd, to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (claim && ::fstat(claim.get(), &opened) == 0 && SameInode(opened, made))
            (void)!::fchmod(claim.get(), kTemporaryFolderMode | (opened.st_mode & S_ISGID));
    }
    if (::renameat(from_dirfd, from.c_str(), to_dirfd, to.c_str()) != 0) {
        const int err = errno;
        DropClaim(to_dirfd, to, made);
        // A claim another filled meanwhile: the name is taken.
        return err == ENOTEMPTY ? EEXIST : err;
    }
    return 0;
}

} // namespace qvx::host

namespace qvx::host {

bool IsLeftClaim(const struct stat& st) {
    const bool file = S_ISREG(st.st_mode) && (st.st_mode & 07777) == kTemporaryFileMode && st.st_size == 0 &&
                      st.st_nlink == 1;
    const bool folder = IsTemporaryFolderMode(st.st_mode) && st.st_nlink == 2;
    return (file || folder) && st.st_uid == ::geteuid();
}

} // namespace qvx::host
