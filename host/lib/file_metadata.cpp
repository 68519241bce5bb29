#include "file_metadata.h"

#include <cerrno>
#include <sys/xattr.h>
#include <vector>

#include "file_util.h"
#include "host_error.h"

namespace qvx::host {
namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// No access list there, or none the file system keeps.
bool NoList(int err) { return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP; }

} // namespace

bool HasAccessList(const std::string& path) {
    return ::lgetxattr(path.c_str(), kAccessList, nullptr, 0) > 0;
}

void TakeAccessList(const std::string& old_path, int fd, const std::string& shown) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::lgetxattr(old_path.c_str(), kAccessList, nullptr, 0);
        if (size < 0 && NoList(errno)) break;
        if (size < 0) throw FileError(SystemMessage("cannot read the access list of " + old_path, errno));
        list.resize(std::size_t(size));
        const ssize_t got = ::lgetxattr(old_path.c_str(), kAccessList, list.data(), list.size());
        if (got >= 0) {
            list.resize(std::size_t(got));
            break;
        }
        // ERANGE: the list grew between the two calls.
        if (errno != ERANGE) throw FileError(SystemMessage("cannot read the access list of " + old_path, errno));
    }
    if (list.empty()) {
        // A list the new file took from its folder's default goes: the old
        // file's mode alone says who may use it.
        if (::fremovexattr(fd, kAccessList) != 0 && !NoList(errno))
            throw FileError(SystemMessage("cannot set the access list of " + shown, errno));
        return;
    }
    if (::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) != 0)
        throw FileError(SystemMessage("cannot set the access list of " + shown, errno));
}

mode_t ReplacementMode(const struct stat& old, const struct stat& now) {
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) mode &= ~mode_t(S_ISUID | S_ISGID);
    return mode;
}

} // namespace qvx::host
