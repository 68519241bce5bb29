// flock and fchmod of the host's unit tests (interpose.cpp): as the C
// library's, but that a test can make a file system refuse what some do.
#pragma once

#include <atomic>
#include <functional>

// A try without waiting on a new temporary can be made to find the lock
// taken, as when another run's check for stale temporaries holds it at that
// moment: so many tries find it taken.
extern std::atomic<int> g_flock_busy_tries;
// Locks as a file system gives them: this machine's own, NFS's (an
// exclusive lock only through a descriptor open for writing, so none on a
// folder: EBADF), or none at all (a network file system without its lock
// service: ENOLCK).
enum class Locks { kLocal, kNfs, kNone };
extern std::atomic<Locks> g_locks;
// Called once at the next exclusive lock, before it is taken.
extern std::function<void()> g_before_next_lock;
// A file system that refuses the sticky bit on a file (as some network
// file systems do): fchmod fails with EPERM then.
extern std::atomic<bool> g_refuse_sticky_files;
