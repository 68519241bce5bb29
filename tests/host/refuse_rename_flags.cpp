// Loaded ahead of a program (LD_PRELOAD): makes the program's file system
// one without RENAME_NOREPLACE, as NFS, many FUSE servers, the CephFS
// client and older ZFS are (EINVAL), or a seccomp filter makes it (ENOSYS,
// EPERM); and, where asked, one without hard links.
//
//   QVX_REFUSE_RENAME_FLAGS  "EINVAL", "ENOSYS" or "EPERM": renameat2 with
//                            flags fails so (without flags it renames)
//   QVX_REFUSE_LINK          "EPERM", "ENOSYS" or "EOPNOTSUPP": linkat fails so
//   QVX_REFUSE_NOTE          a file this library adds a line to for every
//                            call it refuses ("renameat2 NAME", "linkat NAME")
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int ErrnoNamed(const char* variable) {
    const char* name = std::getenv(variable);
    if (!name) return 0;
    if (std::strcmp(name, "EINVAL") == 0) return EINVAL;
    if (std::strcmp(name, "ENOSYS") == 0) return ENOSYS;
    if (std::strcmp(name, "EPERM") == 0) return EPERM;
    if (std::strcmp(name, "EOPNOTSUPP") == 0) return EOPNOTSUPP;
    return 0;
}

// One line for the refused call, written with one write (calls of several
// threads do not mix).
void Note(const char* call, const char* path) {
    const char* note = std::getenv("QVX_REFUSE_NOTE");
    if (!note) return;
    const int fd = int(::syscall(SYS_openat, AT_FDCWD, note, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd < 0) return;
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%s %s\n", call, path);
    if (n > 0) (void)!::write(fd, line, std::size_t(n) < sizeof line ? std::size_t(n) : sizeof line - 1);
    ::close(fd);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int renameat2(int olddirfd, const char* oldpath, int newdirfd,
                                                                const char* newpath, unsigned int flags) {
    if (const int err = ErrnoNamed("QVX_REFUSE_RENAME_FLAGS"); err != 0 && flags != 0) {
        Note("renameat2", newpath);
        errno = err;
        return -1;
    }
    return int(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
}

extern "C" __attribute__((visibility("default"))) int linkat(int olddirfd, const char* oldpath, int newdirfd,
                                                             const char* newpath, int flags) {
    if (const int err = ErrnoNamed("QVX_REFUSE_LINK"); err != 0) {
        Note("linkat", newpath);
        errno = err;
        return -1;
    }
    return int(::syscall(SYS_linkat, olddirfd, oldpath, newdirfd, newpath, flags));
}
