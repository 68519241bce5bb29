/*
 * Reads, decodes, encodes and writes POSIX access lists kept as extended attributes, and derives a
 * lock file's list from its folder's. ReadStoredList fetches the raw attribute bytes,
 * DecodeAccessList turns them into entries, and ReadAccessList falls back to the mode bits when no
 * list is stored. LockFileAccess builds a list from a folder's, SetAccessList writes it as mode
 * bits or as the attribute, and ReadableBeyond checks an actual list against a wanted one. No
 * state is shared between the functions.
 */
#include "access_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sys/xattr.h>
#include <utility>

#include "file_util.h"

namespace qvx::host {
namespace {

// The stored form is a 4-byte header holding this version, then 8 bytes per entry: a 16-bit tag,
// 16-bit permissions and a 32-bit id.
constexpr std::uint32_t kAccessVersion = 2;
constexpr std::size_t kHeader = 4, kEntry = 8;
// The id of entries that name no user or group (user::, group::, mask, other).
constexpr std::uint32_t kNoId = 0xFFFFFFFFu;

// Little-endian: the bytes 02 00 00 00 give 2.
std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Get16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

void Put16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}

// As getxattr(2) on what is open at fd: an O_PATH descriptor through its
// path in /proc (fgetxattr refuses it).
ssize_t GetAttribute(int fd, const char* attribute, void* value, std::size_t size) {
    // fgetxattr is tried first; only EBADF leads to the /proc path, and any other failure is
    // returned as it is.
    const ssize_t n = ::fgetxattr(fd, attribute, value, size);
    if (n >= 0 || errno != EBADF) return n;
    return ::getxattr(DescriptorPath(fd).c_str(), attribute, value, size);
}

// Mode 0640 gives user:: 6, group:: 4 and other 0.
AccessList FromMode(mode_t mode) {
    AccessList list;
    list.entries = {{kAccessUserObj, std::uint16_t((mode >> 6) & 7), kNoId},
                    {kAccessGroupObj, std::uint16_t((mode >> 3) & 7), kNoId},
                    {kAccessOther, std::uint16_t(mode & 7), kNoId}};
    return list;
}

} // namespace

const AccessEntry* AccessList::find(std::uint16_t tag) const {
    for (const auto& e : entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

// The mask limits named users, named groups and group::, but never user:: or other. For example,
// group:: 7 under a mask of 5 takes effect as 5.
std::uint16_t AccessList::effective(const AccessEntry& e) const {
    if (e.tag == kAccessUser || e.tag == kAccessGroup || e.tag == kAccessGroupObj)
        if (const AccessEntry* mask = find(kAccessMask)) return std::uint16_t(e.perm & mask->perm);
    return e.perm;
}

bool AccessList::minimal() const {
    return std::all_of(entries.begin(), entries.end(), [](const AccessEntry& e) {
        return e.tag == kAccessUserObj || e.tag == kAccessGroupObj || e.tag == kAccessOther;
    });
}

// On Linux ENOTSUP and EOPNOTSUPP may be the same value; listing both covers systems where they
// differ.
bool NoAccessList(int err) { return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP; }

// First asks for the size with no buffer, then reads. A missing attribute (ENODATA) returns true
// with stored empty; other errors return false with errno kept.
bool ReadStoredList(int fd, const char* attribute, std::string& stored) {
    for (;;) {
        const ssize_t size = GetAttribute(fd, attribute, nullptr, 0);
        if (size < 0) {
            stored.clear();
            return NoAccessList(errno);
        }
        // A size of 0 leaves stored empty and still reads successfully.
        stored.resize(std::size_t(size));
        const ssize_t got = GetAttribute(fd, attribute, stored.data(), stored.size());
        if (got >= 0) {
            stored.resize(std::size_t(got));
            return true;
        }
        // ERANGE: the list grew between the two calls.
        if (errno != ERANGE) {
            stored.clear();
            return NoAccessList(errno);
        }
    }
}

bool DecodeAccessList(const std::string& stored, AccessList& list) {
    const auto* raw = reinterpret_cast<const unsigned char*>(stored.data());
    // Rejects input shorter than the header, any other version, or a trailing partial entry: 28
    // bytes (4 + 3*8) decode, 30 do not.
    if (stored.size() < kHeader || Get32(raw) != kAccessVersion || (stored.size() - kHeader) % kEntry != 0) return false;
    list.entries.clear();
    for (std::size_t at = kHeader; at < stored.size(); at += kEntry)
        list.entries.push_back({Get16(raw + at), Get16(raw + at + 2), Get32(raw + at + 4)});
    return true;
}

// The inverse of DecodeAccessList, written in the list's own order.
std::string EncodeAccessList(const AccessList& list) {
    std::string stored;
    Put32(stored, kAccessVersion);
    for (const auto& e : list.entries) {
        Put16(stored, e.tag);
        Put16(stored, e.perm);
        Put32(stored, e.id);
    }
    return stored;
}

bool ReadAccessList(int fd, const struct stat& st, AccessList& list) {
    std::string stored;
    if (!ReadStoredList(fd, kAccessListAttribute, stored)) return false;
    if (stored.empty()) {
        list = FromMode(st.st_mode);
        return true;
    }
    if (!DecodeAccessList(stored, list)) {
        // Decoding sets no errno of its own, so a malformed list reports EINVAL.
        errno = EINVAL;
        return false;
    }
    // A header with no entries (exactly 4 bytes) is treated like no list at all.
    if (list.entries.empty()) list = FromMode(st.st_mode);
    return true;
}

AccessList LockFileAccess(const AccessList& folder, const struct stat& folder_st, uid_t owner, gid_t group,
                          std::uint16_t perm, std::uint16_t owner_perm) {
    // An entry grants perm only when its effective permission on the folder includes both write
    // and search (3). An effective r-x (5) grants 0.
    auto grant = [&](const AccessEntry* e) -> std::uint16_t {
        const std::uint16_t wanted = kAccessWrite | kAccessSearch;
        return e && (folder.effective(*e) & wanted) == wanted ? perm : 0;
    };
    std::map<std::uint32_t, std::uint16_t> users, groups;
    // The folder's owner by name, unless the lock file is theirs.
    if (owner != folder_st.st_uid) users[folder_st.st_uid] = grant(folder.find(kAccessUserObj));
    for (const auto& e : folder.entries)
        if (e.tag == kAccessUser && e.id != folder_st.st_uid && e.id != owner) users[e.id] = grant(&e);
    // The lock file's group as the folder judges its members: by the
    // folder's group entry, or one naming it, or else as others.
    std::uint16_t group_obj = 0;
    // If the lock file has the folder's group, group:: follows the folder's group::. Otherwise the
    // folder's group becomes a named group, and group:: is judged as other.
    if (group == folder_st.st_gid) {
        group_obj = grant(folder.find(kAccessGroupObj));
    } else {
        groups[folder_st.st_gid] = grant(folder.find(kAccessGroupObj));
        group_obj = grant(folder.find(kAccessOther));
    }
    for (const auto& e : folder.entries) {
        if (e.tag != kAccessGroup) continue;
        // A named entry for the lock file's own group sets group::. Entries for any other id are
        // ORed together, so duplicate ids merge.
        if (e.id == group && group != folder_st.st_gid) group_obj = grant(&e);
        else groups[e.id] = std::uint16_t(groups[e.id] | grant(&e));
    }
    AccessList list;
    // Entries are pushed in stored order: user::, named users, group::, named groups, mask, other.
    // std::map yields the ids in ascending order.
    list.entries.push_back({kAccessUserObj, owner_perm, kNoId});
    // The mask is the union of group:: and every named entry, so the mask cuts nothing from any of
    // them.
    std::uint16_t mask = group_obj;
    for (const auto& [id, p] : users) {
        list.entries.push_back({kAccessUser, p, id});
        mask |= p;
    }
    list.entries.push_back({kAccessGroupObj, group_obj, kNoId});
    for (const auto& [id, p] : groups) {
        list.entries.push_back({kAccessGroup, p, id});
        mask |= p;
    }
    // A mask is added only when named entries exist; otherwise the list stays minimal.
    if (!users.empty() || !groups.empty()) list.entries.push_back({kAccessMask, mask, kNoId});
    list.entries.push_back({kAccessOther, grant(folder.find(kAccessOther)), kNoId});
    return list;
}

bool SetAccessList(int fd, const AccessList& list) {
    // The group bits come from the mask when there is one, else from group::. For example, user::
    // 6, mask 4 and other 0 give mode 0640.
    auto mode_of = [](const AccessList& l) {
        const AccessEntry* user = l.find(kAccessUserObj);
        const AccessEntry* group = l.find(kAccessMask) ? l.find(kAccessMask) : l.find(kAccessGroupObj);
        const AccessEntry* other = l.find(kAccessOther);
        return mode_t((user ? user->perm : 0) << 6 | (group ? group->perm : 0) << 3 | (other ? other->perm : 0));
    };
    // A non-minimal list is written as the attribute. If the file system keeps no lists, the code
    // falls back to mode bits; any other failure returns false.
    if (!list.minimal()) {
        const std::string stored = EncodeAccessList(list);
        if (::fsetxattr(fd, kAccessListAttribute, stored.data(), stored.size(), 0) == 0) return true;
        if (!NoAccessList(errno)) return false;
        // No access lists here: what the mode bits say without the named
        // entries (the group:: entry unmasked), which grants less.
        AccessList plain;
        // Only the three base entries are kept, so mode_of takes the group bits from group::
        // rather than from the mask.
        for (const auto& e : list.entries)
            if (e.tag == kAccessUserObj || e.tag == kAccessGroupObj || e.tag == kAccessOther) plain.entries.push_back(e);
        return ::fchmod(fd, mode_of(plain)) == 0;
    }
    // A minimal list is set as the mode, then any stored attribute is removed. A missing attribute
    // counts as success.
    if (::fchmod(fd, mode_of(list)) != 0) return false;
    // A list the file took from its folder's default goes.
    return ::fremovexattr(fd, kAccessListAttribute) == 0 || NoAccessList(errno);
}

bool ReadableBeyond(const AccessList& actual, gid_t actual_group, const AccessList& wanted, gid_t wanted_group) {
    // Who may read, by entry (the owner aside: it is the lock file's maker).
    auto readers = [](const AccessList& l, gid_t group) {
        // Keys are (tag, id). group:: is keyed as a named group of the file's group, so it matches
        // a named entry for that same id.
        std::set<std::pair<std::uint16_t, std::uint32_t>> keys;
        for (const auto& e : l.entries) {
            if (!(l.effective(e) & kAccessRead)) continue;
            if (e.tag == kAccessUser || e.tag == kAccessGroup) keys.insert({e.tag, e.id});
            else if (e.tag == kAccessGroupObj) keys.insert({kAccessGroup, group});
            else if (e.tag == kAccessOther) keys.insert({kAccessOther, kNoId});
        }
        return keys;
    };
    const auto have = readers(actual, actual_group), want = readers(wanted, wanted_group);
    // Both sets are sorted, so std::includes tells whether every actual reader is also a wanted
    // reader; if not, actual lets in more.
    if (!std::includes(want.begin(), want.end(), have.begin(), have.end())) return true;
    // A user wanted denies by name must be denied by name, if groups or
    // others may read at all.
    const bool by_groups = std::any_of(have.begin(), have.end(), [](const auto& k) { return k.first != kAccessUser; });
    // When only named users may read, the subset check above already settles it.
    if (!by_groups) return false;
    for (const auto& e : wanted.entries) {
        // Each user whom wanted denies read must also be denied by a named entry in actual;
        // otherwise a group or other entry could let them read.
        if (e.tag != kAccessUser || (wanted.effective(e) & kAccessRead)) continue;
        const bool denied = std::any_of(actual.entries.begin(), actual.entries.end(), [&](const AccessEntry& a) {
            return a.tag == kAccessUser && a.id == e.id && !(actual.effective(a) & kAccessRead);
        });
        if (!denied) return true;
    }
    return false;
}

} // namespace qvx::host
