// flock and fchmod as the C library's, but as a test makes them (see
// interpose.h): linked into the test program, they take the place of the
// library's for the code under test.
#include "interpose.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

std::atomic<int> g_flock_busy_tries{0};
std::atomic<Locks> g_locks{Locks::kLocal};
std::function<void()> g_before_next_lock;
std::atomic<bool> g_refuse_sticky_files{false};

extern "C" int fchmod(int fd, mode_t mode) {
    struct stat st {};
    if (g_refuse_sticky_files && (mode & S_ISVTX) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        errno = EPERM;
        return -1;
    }
    return int(::syscall(SYS_fchmod, fd, mode));
}
extern "C" int flock(int fd, int operation) {
    if ((operation & LOCK_EX) && g_before_next_lock) std::exchange(g_before_next_lock, nullptr)();
    if ((operation & LOCK_NB) && g_flock_busy_tries > 0) {
        --g_flock_busy_tries;
        errno = EWOULDBLOCK;
        return -1;
    }
    if (g_locks == Locks::kNone && !(operation & LOCK_UN)) {
        errno = ENOLCK;
        return -1;
    }
    struct stat st {};
    if (g_locks == Locks::kNfs && (operation & LOCK_EX) &&
        ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY || (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)))) {
        errno = EBADF;
        return -1;
    }
    return int(::syscall(SYS_flock, fd, operation));
}
