#include "file_metadata.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <vector>

#include "file_util.h"
#include "host_error.h"

namespace qvx::host {
namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// No access list there, or none the file system keeps.
bool NoList(int err) { return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP; }

// The file name in dir, open to read its attributes (never through a
// symbolic link): for reading where that is allowed, else as a place only,
// whose attributes are read through the path of the descriptor.
class AttributeReader {
public:
    AttributeReader(const HeldFolder& dir, const std::string& name) {
        fd_.reset(::openat(dir.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd_) {
            fd_.reset(::openat(dir.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            by_path_ = true;
        }
    }
    // As getxattr(2); -1 with errno.
    ssize_t get(void* value, std::size_t size) const {
        if (!fd_) return -1;
        if (by_path_) return ::getxattr(DescriptorPath(fd_.get()).c_str(), kAccessList, value, size);
        return ::fgetxattr(fd_.get(), kAccessList, value, size);
    }

private:
    UniqueFd fd_;
    bool by_path_ = false;
};

} // namespace

bool HasAccessList(const HeldFolder& dir, const std::string& name) {
    return AttributeReader(dir, name).get(nullptr, 0) > 0;
}

void TakeAccessList(const HeldFolder& dir, const std::string& old_name, int fd, const std::string& shown) {
    const AttributeReader old(dir, old_name);
    std::vector<char> list;
    for (;;) {
        const ssize_t size = old.get(nullptr, 0);
        if (size < 0 && NoList(errno)) break;
        if (size < 0) throw FileError(SystemMessage("cannot read the access list of " + dir.shown(old_name), errno));
        list.resize(std::size_t(size));
        const ssize_t got = old.get(list.data(), list.size());
        if (got >= 0) {
            list.resize(std::size_t(got));
            break;
        }
        // ERANGE: the list grew between the two calls.
        if (errno != ERANGE)
            throw FileError(SystemMessage("cannot read the access list of " + dir.shown(old_name), errno));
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
