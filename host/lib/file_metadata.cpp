#include "file_metadata.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>

#include "access_list.h"
#include "file_util.h"
#include "host_error.h"

namespace qvx::host {
namespace {

// The stored access list of the file name in dir (never through a symbolic
// link): opened for reading where that is allowed, else as a place only.
// false with errno when it cannot be read.
bool ReadStoredListOf(const HeldFolder& dir, const std::string& name, std::string& stored) {
    UniqueFd fd(::openat(dir.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) fd.reset(::openat(dir.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    return ReadStoredList(fd.get(), kAccessListAttribute, stored);
}

} // namespace

bool HasAccessList(const HeldFolder& dir, const std::string& name) {
    std::string stored;
    return ReadStoredListOf(dir, name, stored) && !stored.empty();
}

void TakeAccessList(const HeldFolder& dir, const std::string& old_name, int fd, const std::string& shown) {
    std::string list;
    if (!ReadStoredListOf(dir, old_name, list))
        throw FileError(SystemMessage("cannot read the access list of " + dir.shown(old_name), errno));
    if (list.empty()) {
        // A list the new file took from its folder's default goes: the old
        // file's mode alone says who may use it.
        if (::fremovexattr(fd, kAccessListAttribute) != 0 && !NoAccessList(errno))
            throw FileError(SystemMessage("cannot set the access list of " + shown, errno));
        return;
    }
    if (::fsetxattr(fd, kAccessListAttribute, list.data(), list.size(), 0) != 0)
        throw FileError(SystemMessage("cannot set the access list of " + shown, errno));
}

mode_t ReplacementMode(const struct stat& old, const struct stat& now) {
    mode_t mode = old.st_mode & 07777 & ~mode_t(S_ISVTX);
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) mode &= ~mode_t(S_ISUID | S_ISGID);
    return mode;
}

} // namespace qvx::host
