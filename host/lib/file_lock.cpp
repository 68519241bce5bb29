#include "file_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qvx::host {
namespace {

int Flock(int fd, int op) {
    for (;;) {
        if (::flock(fd, op) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

} // namespace

LockResult TakeLock(UniqueFd& fd, int dirfd, const char* name, int op) {
    int err = Flock(fd.get(), op);
    if (err == EBADF && (op & LOCK_EX)) {
        // An exclusive lock through a descriptor open for writing (NFS),
        // of the same file.
        UniqueFd writable(::openat(dirfd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat held, opened;
        if (writable && ::fstat(fd.get(), &held) == 0 && ::fstat(writable.get(), &opened) == 0 &&
            SameInode(held, opened)) {
            err = Flock(writable.get(), op);
            if (err == 0) fd = std::move(writable);
        } else {
            err = EBADF;
        }
    }
    if (err == 0) return LockResult::kTaken;
    if (err == EWOULDBLOCK) return LockResult::kBusy;
    errno = err;
    return LockResult::kNone;
}

bool LocksSeenInFull(int dirfd) {
    struct statfs fs;
    if (::fstatfs(dirfd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
    case 0x65735546:  // FUSE
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x01021997:  // 9P
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
        return false;
    default:
        return true;
    }
}

bool LockSeenFree(int dirfd, const struct stat& st) {
    if (!LocksSeenInFull(dirfd)) return false;
    std::FILE* f = std::fopen("/proc/locks", "re");
    if (!f) return false;
    char line[256];
    bool held = false;
    const unsigned major_id = major(st.st_dev), minor_id = minor(st.st_dev);
    while (!held && std::fgets(line, sizeof line, f)) {
        // "N: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE START END"; "N: -> ..." waits.
        char kind[16], mode[16], access[16];
        unsigned long pid = 0, inode = 0;
        unsigned maj = 0, min = 0;
        const char* p = std::strchr(line, ':');
        if (!p || std::strncmp(p, ": ->", 4) == 0) continue;
        if (std::sscanf(p + 1, "%15s %15s %15s %lu %x:%x:%lu", kind, mode, access, &pid, &maj, &min, &inode) != 7)
            continue;
        held = maj == major_id && min == minor_id && inode == st.st_ino;
    }
    const bool read_all = !std::ferror(f);
    std::fclose(f);
    return read_all && !held;
}

} // namespace qvx::host
