// Temporary paths that must not outlive a failed or interrupted run, and the
// moment a run's output is put in place.
//
// Every temporary folder and file the host makes is made and registered here
// under the registry's lock, so that a signal finds it registered or not made
// at all. When the program is stopped by SIGINT, SIGTERM, SIGHUP or SIGXCPU (a
// CPU time limit), a watcher
// thread takes the lock, ends the converting child process (if one runs),
// removes whatever is still registered and ends the program with
// 128 + signal; it keeps the lock to the end, so nothing else is made or
// said meanwhile.
//
// Once the output starts to take its place (CommitSection), a signal no
// longer interrupts the run: the run ends on its own, as a success when the
// output is in place, or with the failure of putting it there; so the exit
// code always tells what is on disk.
//
// The registry stands below the file helpers (file_util.h): they register
// their temporaries here, and it removes them on its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace qvx::host {

class HeldFolder;

class CleanupRegistry {
public:
    static CleanupRegistry& instance();

    // Every temporary is removed through what the run holds: the folder it
    // lies in, held open, and the identity (device, inode) of what the run
    // made, checked at the moment of removal; a temporary folder's content
    // goes through the folder's own descriptor. What its name stands for
    // when it is no longer the run's own is left as it is, and said
    // (notes(), or on the standard error when a signal ends the run).

    // The temporary folder name in folder, open at own (made by this run:
    // own describes it), with mutex() held by the caller, who makes the
    // temporary under that lock too.
    int add_folder_locked(const std::shared_ptr<const HeldFolder>& folder, const std::string& name,
                          const std::shared_ptr<const HeldFolder>& own);
    // The file holder (in the same folder, of the identity st describes)
    // holds the temporary folder id: removed right after the folder, while
    // it is still that file; mutex() held.
    void set_holder_locked(int id, const std::string& holder, const struct stat& st);
    // The temporary file name in folder, of the identity st describes;
    // mutex() held.
    int add_file_locked(const std::shared_ptr<const HeldFolder>& folder, const std::string& name,
                        const struct stat& st);
    // The file of the temporary id is the one st describes from now on
    // (another file was renamed over its name); mutex() held.
    void set_identity_locked(int id, const struct stat& st);
    // A lock file name in folder, open at fd (OutputFolderLock), made by
    // this run or found there (made false), mutex() held: removed only when
    // its lock is free or this process's, while the name is still that
    // file's, and only when that costs nobody anything: empty, without
    // another link, made by this run or the caller's own; never said.
    int add_lock_file_locked(const std::shared_ptr<const HeldFolder>& folder, const std::string& name, int fd,
                             bool made);
    // The lock of the lock file id is held through fd from now on; mutex()
    // held.
    void set_lock_fd_locked(int id, int fd);
    // The temporary was put in place (renamed), or is the caller's to keep:
    // forgotten, nothing removed.
    void remove(int id);
    void remove_locked(int id);
    // Removes the temporary id through what the run holds (see above) and
    // forgets it.
    void dispose(int id);
    void dispose_locked(int id);
    // Removes every registered temporary; the caller holds mutex().
    // Allocates nothing.
    void remove_all_paths();
    // Writes what the removals left (see notes()) to descriptor fd, one
    // line each, allocating nothing; the caller holds mutex().
    void write_notes(int fd) const;
    // What the removals left, where, and why, one text each (taken: said
    // once).
    std::vector<std::string> take_notes();
    // Adds a text to them, unless it is there already.
    void note(const std::string& text);
    // Adds a text to them unless one of the same key was added since they
    // were last taken (one note per folder, however often it is looked at).
    void note_once(const std::string& key, const std::string& text);
    // The same with mutex() held.
    void note_locked(const std::string& text);
    // The process that converts (it writes into a registered folder): the
    // signal watcher ends it before removing anything. 0: none.
    void set_worker(int pid);
    int worker() const { return worker_; }
    std::mutex& mutex() { return mutex_; }

    // See CommitSection.
    void begin_commit();
    void end_commit();
    // With mutex() held through lock: waits while the output is being put
    // in place; false once that has begun (the run is no longer
    // interrupted).
    bool interruptible(std::unique_lock<std::mutex>& lock);

    enum class Kind { kFile, kDir, kLockFile };
    // What the removal of an entry found.
    enum class Outcome { kPending, kRemoved, kKept, kOther, kGone };
    struct Entry {
        int id = 0;
        Kind kind = Kind::kFile;
        std::shared_ptr<const HeldFolder> folder;  // holds it
        std::string name;
        std::shared_ptr<const HeldFolder> own;  // kDir: the folder itself
        std::string holder;                     // kDir: the file that holds it, beside it
        unsigned long long holder_dev = 0, holder_ino = 0;
        int fd = -1;                            // kLockFile: the lock's descriptor
        bool made = false;                      // kLockFile: made by this run
        unsigned long long dev = 0, ino = 0;    // what the run made
        std::string shown;                      // its path, printable
        Outcome outcome = Outcome::kPending;
    };

private:
    std::mutex mutex_;
    std::condition_variable phase_changed_;
    enum class Phase { kWorking, kCommitting, kFinal };
    Phase phase_ = Phase::kWorking;
    int add_locked(Entry entry);
    std::vector<Entry> entries_;
    std::vector<std::string> notes_;
    std::vector<std::string> noted_keys_;  // of note_once(), since take_notes()
    // The files of this run found gone, said in one note (gone_note_ in
    // notes_), since take_notes().
    std::size_t gone_files_ = 0;
    std::size_t gone_note_ = std::size_t(-1);
    std::string gone_first_;
    int next_id_ = 1;
    std::atomic<int> worker_{0};
};

// From its start on, the run's output is being put in place: a termination
// signal that arrives then or later is not acted on, and the run ends as
// what it did says (success, or the failure with what it left).
class CommitSection {
public:
    CommitSection() { CleanupRegistry::instance().begin_commit(); }
    ~CommitSection() { CleanupRegistry::instance().end_commit(); }
    CommitSection(const CommitSection&) = delete;
    CommitSection& operator=(const CommitSection&) = delete;
};

// Removes the folder tree name in the folder open at dirfd (AT_FDCWD: a
// path) without following symbolic links (a link there is removed itself);
// silent on errors. Allocates nothing, so that a run that ends for want of
// memory still cleans up; goes 64 folders deep.
void RemoveTreeAt(int dirfd, const char* name);
void RemoveTree(const std::string& path);
// Removes what the folder open at fd holds, as RemoveTreeAt does; the
// folder stays. With owner given, only what belongs to that user is removed
// or looked into: a leftover of another run is emptied of what that run
// made, never of what someone moved into it since (a folder of another
// user's that its mover could not have emptied).
inline constexpr uid_t kAnyOwner = uid_t(-1);
void RemoveContent(int fd, uid_t owner = kAnyOwner);

// Runs write (a message to the user) unless a signal is ending the run: then
// nothing more is said. Failed writes to the standard error are ignored.
void WriteUnlessInterrupted(const std::function<void()>& write);

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null, so
// that no file the program opens takes the place of the standard input,
// output or error (a warning would end up in the archive). First thing in
// main.
void OpenStandardDescriptors();

// Blocks SIGINT, SIGTERM, SIGHUP and SIGXCPU in the calling thread (and so
// in every thread started later): one that comes meanwhile waits for the
// watcher. The program does so before any other code of its own runs (see
// main.cpp), so that a signal in the first moments of a run is said as any
// other; async-signal-safe.
void BlockTerminationSignals();

// Blocks the termination signals in the calling thread (and so in every
// thread started later) and starts the watcher; a signal that came before
// ends the run at once. Ignores SIGPIPE: a standard
// error on a pipe that nobody reads any more must not end the run (writes
// to it just fail); and SIGXFSZ: a write beyond the file size limit fails
// (EFBIG, "File too large") and is reported as such. Call once, first thing
// in main.
void InstallSignalCleanup();

} // namespace qvx::host
