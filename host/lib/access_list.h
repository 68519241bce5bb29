// POSIX access lists as the file system keeps them (the extended
// attributes system.posix_acl_access and system.posix_acl_default, version
// 2, no library needed): read, judged and made, so that a lock file lets in
// exactly the users its folder lets write, whatever the folder's access
// list says beyond its mode bits. Every access list the host reads or
// writes goes through here.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace qvx::host {

enum AccessTag : std::uint16_t {
    kAccessUserObj = 0x01,
    kAccessUser = 0x02,
    kAccessGroupObj = 0x04,
    kAccessGroup = 0x08,
    kAccessMask = 0x10,
    kAccessOther = 0x20,
};
inline constexpr std::uint16_t kAccessRead = 4, kAccessWrite = 2, kAccessSearch = 1;

struct AccessEntry {
    std::uint16_t tag = 0;
    std::uint16_t perm = 0;
    std::uint32_t id = 0xFFFFFFFFu;  // a user or group id for kAccessUser and kAccessGroup
};

// An access list, in the order the file system keeps it (by tag, then id).
// A file without one has the list of its mode bits (user::, group::,
// other).
struct AccessList {
    std::vector<AccessEntry> entries;
    const AccessEntry* find(std::uint16_t tag) const;
    // The permissions entry e grants as they take effect: a named entry's
    // and group::'s under the mask, when there is one.
    std::uint16_t effective(const AccessEntry& e) const;
    // Only user::, group:: and other: the mode bits say it all.
    bool minimal() const;
};

// The names of the two lists as extended attributes.
inline constexpr const char* kAccessListAttribute = "system.posix_acl_access";
inline constexpr const char* kDefaultListAttribute = "system.posix_acl_default";

// Whether err, of reading, setting or removing a list, means that there is
// none, or none the file system keeps.
bool NoAccessList(int err);

// The stored form of the list attribute (kAccessListAttribute or
// kDefaultListAttribute) of the file or folder open at fd (an O_PATH
// descriptor too), into stored; empty when it has none. false with errno
// when it cannot be read.
bool ReadStoredList(int fd, const char* attribute, std::string& stored);

// The stored form, as the file system keeps it: a 4-byte version, then an
// 8-byte entry each (tag, permissions, id), little-endian, in the list's
// order. false when stored is no list of this version.
bool DecodeAccessList(const std::string& stored, AccessList& list);
std::string EncodeAccessList(const AccessList& list);

// The list of the file or folder open at fd (an O_PATH descriptor too), of
// which st was taken: its access list, or its mode bits when it has none.
// false with errno when the list cannot be read.
bool ReadAccessList(int fd, const struct stat& st, AccessList& list);

// The list of a lock file of the folder described by folder_st (whose list
// is folder), owned by owner and of group group: every entry of the folder
// that lets its users write and search the folder gives them perm on the
// lock file, every other entry nothing (a named user who may not write the
// folder is kept, denied, so that no group lets them in); the owner gets
// owner_perm.
AccessList LockFileAccess(const AccessList& folder, const struct stat& folder_st, uid_t owner, gid_t group,
                          std::uint16_t perm, std::uint16_t owner_perm);

// Gives the file open at fd the list: as its mode bits when the list is
// minimal (and no access list), else as its access list (the mode's group
// bits are the mask then). Where the file system keeps no access lists, the
// file gets what the mode bits can say without the named entries, granting
// less. false with errno.
bool SetAccessList(int fd, const AccessList& list);

// Whether actual (the list of a lock file of group actual_group) lets read
// someone whom wanted (the list it should have, of group wanted_group) does
// not: a reader that wanted has not, or a user wanted denies by name whom
// actual lets in by a group or as another.
bool ReadableBeyond(const AccessList& actual, gid_t actual_group, const AccessList& wanted, gid_t wanted_group);

} // namespace qvx::host
