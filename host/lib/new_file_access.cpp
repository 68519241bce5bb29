#include "new_file_access.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "access_list.h"
#include "file_util.h"
#include "host_error.h"

namespace qvx::host {

NewFileAccess InheritedAccess(const std::string& default_list, mode_t requested, mode_t umask) {
    NewFileAccess access;
    AccessList list;
    if (!DecodeAccessList(default_list, list) || list.entries.empty()) {
        access.mode = requested & ~umask & 0777;
        return access;
    }
    // As the system makes a new file's list of its folder's default one:
    // the owner's and the others' entries, and the mask's (or, without
    // one, the owning group's), cut down to the mode requested; the
    // mode's bits are what they then grant.
    mode_t mode = requested & 0777;
    bool extended = false;
    AccessEntry* group_obj = nullptr;
    AccessEntry* mask = nullptr;
    for (auto& e : list.entries) {
        switch (e.tag) {
        case kAccessUserObj:
            e.perm = std::uint16_t(e.perm & ((mode >> 6) & 7));
            mode = (mode & ~mode_t(0700)) | mode_t(e.perm << 6);
            break;
        case kAccessUser:
        case kAccessGroup: extended = true; break;
        case kAccessGroupObj: group_obj = &e; break;
        case kAccessMask:
            mask = &e;
            extended = true;
            break;
        case kAccessOther:
            e.perm = std::uint16_t(e.perm & (mode & 7));
            mode = (mode & ~mode_t(07)) | mode_t(e.perm);
            break;
        default: break;
        }
    }
    if (AccessEntry* group = mask ? mask : group_obj) {
        group->perm = std::uint16_t(group->perm & ((mode >> 3) & 7));
        mode = (mode & ~mode_t(070)) | mode_t(group->perm << 3);
    }
    access.mode = mode;
    if (extended) access.access_list = EncodeAccessList(list);
    return access;
}

NewFileAccess NewFileAccessIn(int folder, const std::string& shown) {
    // The folder's default list: where it has none, the umask applies (also
    // where the system would not have applied it to the unnamed file, as
    // older kernels did not on file systems without access lists).
    std::string defaults;
    const bool defaults_known = ReadStoredList(folder, kDefaultListAttribute, defaults);
    const int err = errno;
    const UniqueFd probe(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    struct stat st;
    NewFileAccess access;
    if (probe && ::fstat(probe.get(), &st) == 0 && ReadStoredList(probe.get(), kAccessListAttribute, access.access_list)) {
        access.mode = st.st_mode & 07777;
        if (defaults_known && defaults.empty()) access.mode &= ~mode_t(ProcessUmask());
        return access;
    }
    if (!defaults_known) throw FileError(SystemMessage("cannot read the default access list of " + shown, err));
    return InheritedAccess(defaults, 0666, mode_t(ProcessUmask()));
}

void GiveAccess(int fd, const NewFileAccess& access, const std::string& shown) {
    if (!access.access_list.empty()) {
        if (::fsetxattr(fd, kAccessListAttribute, access.access_list.data(), access.access_list.size(), 0) != 0)
            throw FileError(SystemMessage("cannot set the access list of " + shown, errno));
    } else if (::fremovexattr(fd, kAccessListAttribute) != 0 && !NoAccessList(errno)) {
        throw FileError(SystemMessage("cannot set the access list of " + shown, errno));
    }
    if (::fchmod(fd, access.mode) != 0) throw FileError(SystemMessage("cannot set the mode of " + shown, errno));
}

} // namespace qvx::host
