/*
 * Takes flock locks and keeps retrying when a signal interrupts the call. When an exclusive lock
 * fails with EBADF, it opens the same name read-write and tries once more through that descriptor,
 * which then replaces the caller's.
 */
#include "file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
        // Comparing device and inode keeps the lock from landing on another file that has taken
        // the name since fd was opened.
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

} // namespace qvx::host
