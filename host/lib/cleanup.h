// Temporary paths that must not outlive a failed or interrupted run.
//
// Every temporary folder and file the host makes registers here, made and
// registered under the registry's lock, so that no signal falls between
// the two steps. When the
// program is stopped by SIGINT, SIGTERM or SIGHUP, a watcher thread ends the
// converting child process (if one runs), removes whatever is still
// registered and ends the program with 128 + signal. A
// final rename runs under the registry lock, so a signal sees either the
// temporary or the finished file, never a half-moved state.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qvx::host {

class CleanupRegistry {
public:
    static CleanupRegistry& instance();

    int add(const std::string& path, bool is_dir);
    // The same with mutex() held by the caller: a temporary is made and
    // registered under the lock, so that a signal finds it registered or
    // not made at all.
    int add_locked(const std::string& path, bool is_dir);
    void remove(int id);
    // Removes every registered path; the caller holds mutex().
    void remove_all_paths();
    // The process that converts (it writes into a registered folder): the
    // signal watcher ends it before removing anything. 0: none.
    void set_worker(int pid);
    int worker() const { return worker_; }
    std::mutex& mutex() { return mutex_; }

private:
    std::mutex mutex_;
    struct Entry { int id; std::string path; bool is_dir; };
    std::vector<Entry> entries_;
    int next_id_ = 1;
    std::atomic<int> worker_{0};
};

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null, so
// that no file the program opens takes the place of the standard input,
// output or error (a warning would end up in the archive). First thing in
// main.
void OpenStandardDescriptors();

// Blocks the termination signals in the calling thread (and so in every
// thread started later) and starts the watcher. Ignores SIGPIPE: a standard
// error on a pipe that nobody reads any more must not end the run (writes
// to it just fail). Call once, first thing in main.
void InstallSignalCleanup();

} // namespace qvx::host
