// Test programs of the host that hold a run at a known moment: the one
// being held makes a note file and waits until the test removes it.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::test {

// Makes the file at note and waits until it is removed (IN_ATTRIB: its link
// count fell), at most longest_ms at a time without an event. errno is kept.
inline void WaitWhileNoted(const char* note, int longest_ms) {
    const int saved = errno;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    const int fd = ::open(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    if (watch >= 0 && fd >= 0 && ::inotify_add_watch(watch, note, IN_ATTRIB | IN_DELETE_SELF) >= 0) {
        struct stat st;
        while (::stat(note, &st) == 0) {
            pollfd pfd{watch, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, longest_ms);
            if (ready == 0 || (ready < 0 && errno != EINTR)) break;
            char events[4096];
            if (ready > 0 && ::read(watch, events, sizeof events) <= 0) break;
        }
    }
    if (watch >= 0) ::close(watch);
    errno = saved;
}

} // namespace qvx::test
