// Loaded ahead of a program (LD_PRELOAD): holds the program at one of its
// calls, so that a test acts while the program is exactly there.
//
//   QVX_PAUSE_CALL  "unlinkat": held before the removal is made;
//                   "mkdirat": held once the folder is made (after the call)
//   QVX_PAUSE_NAME  the name the call is given (the last part of its path);
//                   with a trailing '*', the start of that name
//   QVX_PAUSE_NOTE  a file this library makes when the call is held
//
// Only the first such call of the process is held, and only the thread that
// makes it: until the test removes the note, or for a minute at most (a
// program that is never let go of ends the test's wait for it), or until a
// signal ends the program meanwhile.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "note_wait.h"

namespace {

constexpr int kLongestHoldMs = 60000;

std::atomic<bool> g_held{false};

bool Wanted(const char* call, const char* path) {
    const char* want_call = std::getenv("QVX_PAUSE_CALL");
    const char* want = std::getenv("QVX_PAUSE_NAME");
    if (!want_call || !want || !path || std::strcmp(want_call, call) != 0) return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const std::size_t n = std::strlen(want);
    const bool prefix = n > 0 && want[n - 1] == '*';
    if (prefix ? std::strncmp(name, want, n - 1) != 0 : std::strcmp(name, want) != 0) return false;
    return !g_held.exchange(true);
}

// Makes the note and waits until it is removed (IN_ATTRIB: its link count
// fell) or the longest hold has gone by.
void Hold() {
    const char* note = std::getenv("QVX_PAUSE_NOTE");
    if (!note) return;
    qvx::test::WaitWhileNoted(note, kLongestHoldMs);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int unlinkat(int dirfd, const char* path, int flags) {
    if (Wanted("unlinkat", path)) Hold();
    return int(::syscall(SYS_unlinkat, dirfd, path, flags));
}

extern "C" __attribute__((visibility("default"))) int mkdirat(int dirfd, const char* path, mode_t mode) {
    const int rc = int(::syscall(SYS_mkdirat, dirfd, path, mode));
    if (rc == 0 && Wanted("mkdirat", path)) Hold();
    return rc;
}
