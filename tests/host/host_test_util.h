// Helpers of the host tests: scratch folders, running qvbconv, the
// independent archive check and the check of a signed output set.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#include <sys/types.h>

#include "dump_builder.h"
#include "host_error.h"

// Defined when this build runs under AddressSanitizer (gcc or clang): its
// allocator and address space take the place of the C library's.
#if defined(__SANITIZE_ADDRESS__)
#define QVX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVX_TEST_ASAN 1
#endif
#endif

namespace qvx::host::test {

// A fresh folder under /tmp, removed with its content.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// An ext4 file system whose times go by whole seconds (128-byte inodes, as
// memory cards and old images have) on a loop device, mounted for the
// object's lifetime. Needs root; skip_reason() says why none could be made.
class CoarseTimesMount {
public:
    explicit CoarseTimesMount(const std::string& size);
    ~CoarseTimesMount();
    CoarseTimesMount(const CoarseTimesMount&) = delete;
    CoarseTimesMount& operator=(const CoarseTimesMount&) = delete;
    const std::string& skip_reason() const { return skip_reason_; }
    const std::string& path() const { return mount_; }

private:
    ScratchDir image_dir_;
    std::string mount_;
    std::string skip_reason_;
    bool mounted_ = false;
};

// Whether this machine gives pseudo-terminals (Stderr::kTerminal needs one).
bool PseudoTerminalsAvailable();

// Whether a process waits for an flock on the file at path (/proc/locks):
// a run blocked on another run's lock.
bool SomeoneWaitsForTheLockOn(const std::string& path);

struct RunResult {
    int code = -1;         // exit status, or 128 + signal
    std::string out, err;
};

// Runs program with args; extra_env entries ("NAME=value") are added to the
// environment. When kill_after_ms > 0 the program gets kill_signal then,
// unless it has ended before.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& extra_env = {}, int kill_after_ms = 0,
                     int kill_signal = 0);

// How the program runs: its environment, its standard error, and a signal
// sent to it after a time or as soon as a condition holds.
struct RunOptions {
    std::vector<std::string> env;  // "NAME=value", added to the environment
    enum class Stderr {
        kCaptured,    // a file, read into RunResult::err
        kClosed,      // started with descriptor 2 closed
        kBrokenPipe,  // a pipe whose reading end is closed
        kTerminal,    // a pseudo-terminal, read into RunResult::err
    } err = Stderr::kCaptured;
    int signal = 0;
    int signal_after_ms = 0;           // > 0: send signal then, unless the program has ended
    std::function<bool()> signal_when; // send signal as soon as this holds (looked at without pause)
    std::function<void(int pid)> signalled;  // called once the signal is sent (SIGSTOP: the program waits meanwhile)
    int uid = -1, gid = -1;  // >= 0: run as this user and group (the tests that need root)
    int umask = -1;          // >= 0: the program's file mode creation mask
    std::string cwd;         // the program's working folder (empty: the caller's)
    std::string out_path;    // the standard output goes to this file (such as /dev/full), not captured
    // Resource limits (setrlimit, soft and hard) the program starts with,
    // e.g. {RLIMIT_FSIZE, 1 << 20} for "ulimit -f 1024".
    std::vector<std::pair<int, unsigned long long>> limits;
    // Soft limits only (the hard ones stay), set after limits.
    std::vector<std::pair<int, unsigned long long>> soft_limits;
    // Runs the program where /proc is not mounted (an empty folder in a
    // mount namespace of its own, as in a chroot). Needs root; when it
    // cannot be done the run ends with kCannotHideProc and says why.
    bool without_proc = false;
};
inline constexpr int kCannotHideProc = 125;
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options);

// Holds the run at the first call (pause_at.cpp: "unlinkat" before it
// removes, "mkdirat" once it has made) given the name (a trailing '*': a
// name that starts so) until the file note is removed; the run makes note
// when it is held there. For the program run with these options.
void PauseAt(RunOptions& options, const std::string& call, const std::string& name, const std::string& note);

// Runs the program on a file system without RENAME_NOREPLACE, renameat2
// with flags failing with rename_error ("EINVAL", "ENOSYS", "EPERM"), and,
// unless link_error is empty, without hard links (linkat failing so);
// every call refused adds a line to the file note (refuse_rename_flags.cpp).
void RefuseRenameFlags(RunOptions& options, const std::string& rename_error, const std::string& link_error,
                       const std::string& note);

// The user the shared-folder tests plant files and links as, and run as.
inline constexpr int kNobody = 65534;
inline constexpr int kNogroup = 65534;
// A third user, with a group of its own, for the tests that need two users
// besides root.
inline constexpr int kDaemonUser = 1;
inline constexpr int kDaemonGroup = 1;

// build/bin/qvbconv (from QVX_BIN_DIR).
std::string QvbconvPath();
std::string BinDir();
// Folder of the fake test kits.
std::string TestKitsDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
bool Exists(const std::string& path);
// Removes a file or a folder tree (not following symbolic links); silent.
void RemoveAll(const std::string& path);
// Names in a folder (all kinds), sorted.
std::vector<std::string> ListDir(const std::string& dir);

// What the system gave the file or folder at path (a link not followed):
// its mode in octal, owner and group, and its access lists as the file
// system keeps them (system.posix_acl_access and, for a folder,
// system.posix_acl_default), read here without a library, e.g.
// "40700 0:0 access u::rwx,g:100:rw-,m::rw-,o::--- default ...".
std::string AccessState(const std::string& path);
// Whether the file system that holds dir keeps access lists (setfacl works
// there) and setfacl is installed.
bool AccessListsWork(const std::string& dir);

// check_zip.py on the archive; extracts into extract_dir when it is given.
// Returns the script's output; ok tells whether it passed.
std::string CheckZip(const std::string& archive, const std::string& extract_dir, bool& ok);
// "unzip -t" on the archive; false with its output in log when it fails.
// Skipped (true) when unzip is not installed.
bool UnzipTest(const std::string& archive, std::string& log);

// The fname attributes under DataFileList and RstFileList of a data.xml
// text, read with a plain pattern (independent of the host's XML reading).
std::vector<std::string> ListedFrameFiles(const std::string& data_xml);

// Deciphers dir/sign.txt under key and checks it against the files in dir:
// its letters are A..P only (no line end), every line is "name=DIGEST" with
// CR LF, it names exactly root.xml, data.xml and every frame file data.xml
// lists, and each digest is right (root.xml and data.xml line-normalised,
// frame files raw). Returns the faults found (empty when all is well).
std::vector<std::string> CheckSignedSet(const std::string& dir, std::string_view key, std::string_view salt);

// Appends to the dump at path sections "pad" whose data are holes, until
// its header and sections hold section_bytes together (at least 8 more than
// the file holds, each section's data at most 4 GiB - 1), then a hole of
// tail bytes (a run of empty sections). Only the heads take room on disk.
void PadWithHoleSections(const std::string& path, std::uint64_t section_bytes, std::uint64_t tail = 0);

// A dump of the fake kit's format (999-01) with a few frames.
qvx::test::DumpBuilder FakeDump(std::string_view mode = {}, std::uint16_t id = 999, std::uint16_t ver = 1);

// Shows act each opening of a file in folder from now on (its path, as
// the system names it), while that opening waits (a fanotify permission
// event), until act returns true: a test puts something in place between
// two steps of the code under test, as another user racing it would, at a
// moment it knows. act must open nothing in folder (mknod, mkfifo, chown
// and chmod do not open). Needs CAP_SYS_ADMIN; ok() is false where no such
// watch can be had.
class WhenOpenedIn {
public:
    WhenOpenedIn(const std::string& folder, std::function<bool(const std::string& opened)> act);
    ~WhenOpenedIn();
    WhenOpenedIn(const WhenOpenedIn&) = delete;
    WhenOpenedIn& operator=(const WhenOpenedIn&) = delete;
    bool ok() const { return fan_ >= 0; }
    // Whether act returned true.
    bool acted() const { return acted_; }

private:
    int fan_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<bool> acted_{false};
    std::thread listener_;
};

// The exit code f fails with (its HostError's), or kExitOk.
template <typename F>
int ExitCodeOf(F&& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e.code();
    }
    return kExitOk;
}

// Bytes and read calls of this process so far.
struct IoCounts {
    std::uint64_t rchar = 0, syscr = 0;
};
IoCounts ProcessIo();

// Whether a process other than this one may take the lock on path now.
bool LockFreeFor(const std::string& path);

// A process id that no live process has (a child that has ended).
pid_t EndedProcess();

// Runs with TMPDIR at tmpdir and gets signal as soon as there() holds
// (looked at every 2 ms), or after a minute, when it never does.
RunOptions SignalledOnceThere(const std::string& tmpdir, int signal, std::function<bool()> there);

} // namespace qvx::host::test
