#include "new_file_access.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "file_util.h"
#include "host_error.h"

namespace qvx::host {
namespace {

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";

// The stored form: a 4-byte version, then 8-byte entries (tag, permissions,
// id), little-endian, sorted by tag.
constexpr std::size_t kHeader = 4, kEntry = 8;
enum Tag : unsigned { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };

// No list there, or none the file system keeps.
bool NoList(int err) { return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP; }

// The list name of the file at fd (fd >= 0) or at path, into list (empty
// when there is none); false with errno set when it cannot be read.
bool ReadList(int fd, const std::string& path, const char* name, std::string& list) {
    for (;;) {
        const ssize_t size = fd >= 0 ? ::fgetxattr(fd, name, nullptr, 0) : ::getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0) {
            list.clear();
            return NoList(errno);
        }
        list.resize(std::size_t(size));
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, name, list.data(), list.size())
                                    : ::getxattr(path.c_str(), name, list.data(), list.size());
        if (got >= 0) {
            list.resize(std::size_t(got));
            return true;
        }
        // ERANGE: the list grew between the two calls.
        if (errno != ERANGE) {
            list.clear();
            return NoList(errno);
        }
    }
}

unsigned Get16(const std::string& s, std::size_t at) {
    return unsigned(std::uint8_t(s[at])) | unsigned(std::uint8_t(s[at + 1])) << 8;
}

void Put16(std::string& s, std::size_t at, unsigned v) {
    s[at] = char(v & 0xff);
    s[at + 1] = char((v >> 8) & 0xff);
}

} // namespace

NewFileAccess InheritedAccess(const std::string& default_list, mode_t requested, mode_t umask) {
    NewFileAccess access;
    if (default_list.size() < kHeader + kEntry || (default_list.size() - kHeader) % kEntry != 0) {
        access.mode = requested & ~umask & 0777;
        return access;
    }
    // As the system makes a new file's list of its folder's default one:
    // the owner's and the others' entries, and the mask's (or, without
    // one, the owning group's), cut down to the mode requested; the
    // mode's bits are what they then grant.
    std::string list = default_list;
    mode_t mode = requested & 0777;
    bool extended = false;
    std::size_t group_obj = 0, mask = 0;
    for (std::size_t at = kHeader; at < list.size(); at += kEntry) {
        const unsigned tag = Get16(list, at), perm = Get16(list, at + 2);
        switch (tag) {
        case kUserObj: {
            const unsigned cut = perm & ((mode >> 6) & 7);
            Put16(list, at + 2, cut);
            mode = (mode & ~mode_t(0700)) | mode_t(cut << 6);
            break;
        }
        case kUser:
        case kGroup: extended = true; break;
        case kGroupObj: group_obj = at; break;
        case kMask:
            mask = at;
            extended = true;
            break;
        case kOther: {
            const unsigned cut = perm & (mode & 7);
            Put16(list, at + 2, cut);
            mode = (mode & ~mode_t(07)) | mode_t(cut);
            break;
        }
        default: break;
        }
    }
    if (const std::size_t group = mask ? mask : group_obj) {
        const unsigned perm = Get16(list, group + 2) & ((mode >> 3) & 7);
        Put16(list, group + 2, perm);
        mode = (mode & ~mode_t(070)) | mode_t(perm << 3);
    }
    access.mode = mode;
    if (extended) access.access_list = list;
    return access;
}

NewFileAccess NewFileAccessIn(int folder, const std::string& shown) {
    // The folder's default list: where it has none, the umask applies (also
    // where the system would not have applied it to the unnamed file, as
    // older kernels did not on file systems without access lists).
    std::string defaults;
    const bool defaults_known = ReadList(-1, DescriptorPath(folder), kDefaultList, defaults);
    const int err = errno;
    const UniqueFd probe(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    struct stat st;
    NewFileAccess access;
    if (probe && ::fstat(probe.get(), &st) == 0 && ReadList(probe.get(), {}, kAccessList, access.access_list)) {
        access.mode = st.st_mode & 07777;
        if (defaults_known && defaults.empty()) access.mode &= ~mode_t(ProcessUmask());
        return access;
    }
    if (!defaults_known) throw FileError(SystemMessage("cannot read the default access list of " + shown, err));
    return InheritedAccess(defaults, 0666, mode_t(ProcessUmask()));
}

void GiveAccess(int fd, const NewFileAccess& access, const std::string& shown) {
    if (!access.access_list.empty()) {
        if (::fsetxattr(fd, kAccessList, access.access_list.data(), access.access_list.size(), 0) != 0)
            throw FileError(SystemMessage("cannot set the access list of " + shown, errno));
    } else if (::fremovexattr(fd, kAccessList) != 0 && !NoList(errno)) {
        throw FileError(SystemMessage("cannot set the access list of " + shown, errno));
    }
    if (::fchmod(fd, access.mode) != 0) throw FileError(SystemMessage("cannot set the mode of " + shown, errno));
}

} // namespace qvx::host
