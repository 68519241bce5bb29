// File-system helpers of the host: whole-file reads with a bound, folder
// listings, folders held open, and temporary folders and files that vanish
// unless committed.
//
// Once a folder is checked the host holds it open (HeldFolder) and works in
// it through its descriptor and a name, with the *at calls: whatever takes
// the folder's name meanwhile, what is made, renamed or removed stays in
// the folder that was checked. Messages name such a file by the folder's
// path as it was checked and the name in it (HeldFolder::shown).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "new_file_access.h"

namespace qvx::host {

// A failed file operation; what() reads "<what> <path>: <reason>", error()
// the errno of the failed call (0 where there was none).
class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string& what, int error = 0) : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_ = 0;
};

std::string DirName(const std::string& path);   // "." for a bare name
std::string BaseName(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);
// The path with its extension (from the last '.' of the last component,
// unless that '.' starts the component) replaced by ext, or ext appended.
std::string ReplaceExtension(const std::string& path, const std::string& ext);

// An open descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (allocating nothing) and holds fd.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Whether a and b describe the same file.
inline bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A folder held open under the path it was checked by: every later step in
// it goes through fd() and a name, and messages show a name in it as
// shown(name).
class HeldFolder {
public:
    HeldFolder(UniqueFd fd, std::string shown);
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    int fd() const { return fd_.get(); }
    // The folder's path, as messages show it (the current folder's path
    // for ".", which names no folder a user could look for).
    const std::string& shown() const { return shown_; }
    // The entry name in it, as messages show it ("name" in ".", "/name" in "/").
    std::string shown(const std::string& name) const;

private:
    UniqueFd fd_;
    std::string shown_;
    bool current_ = false;  // held as "."
};
using FolderRef = std::shared_ptr<const HeldFolder>;

// Opens the folder at path for reading (links followed as the system
// follows them), held under that path. Throws FileError.
FolderRef OpenFolder(const std::string& path);
// Opens the folder held at fd anew for reading, with an open file
// description of its own (a listing's place is not shared); fd may be an
// O_PATH descriptor. -1 with errno when it cannot.
int ReopenFolder(int fd);

// The path that leads to what is open at fd: only for the calls that take
// no descriptor (inotify_add_watch, reading an extended attribute without
// opening the file for reading).
std::string DescriptorPath(int fd);

// The process's file mode creation mask.
unsigned ProcessUmask();

// Whether the process has the capability cap (CAP_CHOWN, CAP_FOWNER, ...
// of <linux/capability.h>) in its effective set: root has them all.
bool HasCapability(int cap);

// The running program and its folder (from /proc/self/exe).
std::string ProgramPath();
std::string ProgramDir();
// $TMPDIR when it names a folder, else /tmp.
std::string TempRoot();

bool IsRegularFile(const std::string& path);   // follows symbolic links
bool IsDirectory(const std::string& path);     // follows symbolic links

// A name that stays inside a folder: not empty, not "." or "..", no '/', no NUL.
bool IsPlainFileName(const std::string& name);

// The names in dir ("." and ".." left out), in the order of the listing.
// Throws FileError.
std::vector<std::string> ListFolder(const HeldFolder& dir);
// Names of the regular files directly in dir, sorted by byte order.
// Symbolic links count by their target when follow_links, else not at all.
std::vector<std::string> ListRegularFiles(const std::string& dir, bool follow_links = false);

// Reads a whole file; throws FileError when it cannot, or when it is larger
// than max_bytes.
std::string ReadWholeFile(const std::string& path, std::uint64_t max_bytes);
// The same for the file name in dir, never through a symbolic link.
std::string ReadWholeFileAt(const HeldFolder& dir, const std::string& name, std::uint64_t max_bytes);

// A file without a name in dir (removed by the system once closed), open
// for reading and writing; throws FileError.
UniqueFd OpenUnnamedTempFile(const HeldFolder& dir);

// Writes the folder's entries to the disk; silent on errors.
void FsyncFolder(const HeldFolder& dir);
// Writes everything of the file system that holds dir to the disk (syncfs):
// one wait for many new files instead of one for each. Throws FileError.
void SyncFileSystemOf(const HeldFolder& dir);

// Temporary folders and files are named prefix + owner's process id + "-"
// + six random characters, with the modes kTemporaryFolderMode and
// kTemporaryFileMode. Their owner holds an exclusive lock (flock) on each
// as long as it is open (a folder also through its holder, HolderName); the
// copies of the members that wait for their rename in an output folder are
// closed, but their run holds the folder's lock file (OutputFolderLock) as
// long as it lives. A run that was killed cannot remove its own; this
// removes the ones in dir of runs that have ended, whoever's they are and
// whatever their mode: none while a run holds dir (unless folder_held: the
// caller holds it), and of the others those whose lock is free (also seen
// in the system's list of locks, for those the caller may not open) and
// whose owner is gone (or that have not changed for stale_age_s, as the
// owner's process id may be another process's by now). A file of such a
// name is removed (whoever could give that name to a file may remove it as
// well); a folder only when its free holder records it, of the same owner
// (another user could give one of the caller's folders such a name), or,
// left by an older run without a holder, when it is the caller's own
// private folder in a folder where no other user may rename entries. Also
// removes the free lock files of output folders and the free holders whose
// folder is gone. Nothing is removed unless the caller may write dir;
// everything through dir as held, each name only while it is still what
// was judged. What cannot be removed safely is said once (the cleanup
// registry's notes), but another user's leftover in a sticky folder, which
// only they may remove.
inline constexpr long kStaleTemporaryAge = 60;  // seconds
inline constexpr std::string_view kLockFileInfix = "lock-";
// Private, with the sticky bit besides: a folder no user keeps, so that a
// folder of this mode, empty and not locked, is the one a run has just made
// (older runs made theirs without the bit).
inline constexpr mode_t kTemporaryFolderMode = 01700;
bool IsTemporaryFolderMode(mode_t mode);
inline constexpr mode_t kTemporaryFileMode = 0600;
// Whether RemoveStaleTemporaries may remove anything in the folder folder
// describes.
bool MaySweep(const struct stat& folder);
void RemoveStaleTemporaries(const HeldFolder& dir, const std::string& prefix, bool folder_held = false,
                            long stale_age_s = kStaleTemporaryAge);

// The file that holds the temporary folder folder_name: beside it, locked
// by its run as long as the run lives, and recording the folder's device
// and inode ("DEV INO\n"), so that once the lock is free another run can
// prove the folder a leftover of that run and remove it. Only its run writes
// it; those who may write the folder may read it (to see its lock).
std::string HolderName(const std::string& prefix, const std::string& folder_name);
// The device and inode a holder open at fd records; false when it records
// none.
bool ReadHolderRecord(int fd, unsigned long long& dev, unsigned long long& ino);

// A private folder (kTemporaryFolderMode), made in parent with its holder
// (HolderName), and removed with everything in it on destruction. Where
// others may rename entries in parent, another may take its name between
// its making and its opening: what they put there is left as it is (and
// said, see CleanupRegistry::notes()), and the folder made anew.
class TempDir {
public:
    TempDir(FolderRef parent, const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder itself, held open (whatever takes its name meanwhile).
    const FolderRef& folder() const { return held_; }
    // Its name in its parent.
    const std::string& name() const { return name_; }
    // Its path, for messages.
    const std::string& shown() const { return held_->shown(); }

private:
    // The holder of the folder (see HolderName), locked from now on.
    void make_holder(const std::string& prefix, const struct stat& folder_st);

    FolderRef parent_;
    std::string name_;
    FolderRef held_;  // locked, where the file system allows
    std::string holder_name_;
    UniqueFd holder_;  // locked
    struct stat holder_st_ {};
    int cleanup_id_ = 0;
};

// A new folder that is to take the name final_name in parent, made with
// what mkdir(0777) gives a folder there (its mode, the setgid bit and group
// of a setgid parent, and the parent's default access list as its own
// default and, cut to the mode, as its access list: the system gives them
// all), and kept where no other user can reach it while it is filled: it is
// made by mkdir in a private temporary folder (TempDir) in parent, which
// takes over from parent everything mkdir passes on, and is moved to
// final_name by commit(). Removed with everything in it on destruction
// unless committed.
class NewFolder {
public:
    NewFolder(FolderRef parent, const std::string& final_name, const std::string& prefix);
    NewFolder(const NewFolder&) = delete;
    NewFolder& operator=(const NewFolder&) = delete;
    // The folder itself, held open.
    const FolderRef& folder() const { return held_; }
    // Its path, for messages.
    const std::string& shown() const { return held_->shown(); }
    // Moves the folder to its final name in parent, where nothing may have
    // that name, and stops removing it. Throws FileError.
    void commit();

private:
    FolderRef parent_;
    std::string final_name_;
    TempDir private_;
    FolderRef held_;
};

// A new file in dir named as a temporary of this run (prefix + process id +
// "-" + six random characters, into name), private (kTemporaryFileMode),
// open for reading and writing; throws FileError. The caller holds the
// cleanup registry's lock and registers it.
UniqueFd MakeTemporaryFile(const HeldFolder& dir, const std::string& prefix, std::string& name);

// A new file in the folder of its final place; unlinked on destruction
// unless committed. commit() closes it (see close()) unless that was done,
// renames it and fsyncs the folder. Until commit() it is private (0600,
// whatever the folder's default access list grants), so that a copy
// waiting in a shared folder is never readable by more users than the file
// it replaces, nor than a new file there will be; then a file that replaces
// another takes that file's mode and access list, and its owner and group
// as far as the process may give them (all of them when root), as an
// editor saving in place does; a new file what open(O_CREAT, 0666) gives a
// file in that folder (NewFileAccessIn: the folder's default access list,
// or the mode the umask leaves).
class TempFile {
public:
    TempFile(FolderRef dir, const std::string& prefix);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Its name in its folder.
    const std::string& name() const { return name_; }
    // Its path, for messages.
    std::string shown() const { return dir_->shown(name_); }
    const HeldFolder& folder() const { return *dir_; }
    std::FILE* stream() { return file_; }
    // Finishes the content (flushed, synced unless sync is false) and
    // closes the stream; the file stays temporary (and private) until
    // commit().
    void close(bool sync = true);
    // Renames the file to final_name in its folder. sync_folder false: the
    // caller syncs the folder once it has committed a batch of files. The
    // file of that name, when it is a regular one, passes on its attributes
    // (take_attributes_of()); where there is none, the file takes fresh, or,
    // when that is not given, NewFileAccessIn its folder (a caller that
    // commits many files into one folder asks once). check_place, when
    // given, is shown whatever stands at final_name (st of it, links not
    // followed) before anything of it is taken or it is replaced, and
    // throws to refuse it; a name found free is taken only while it still
    // is free, so that what another user put there meanwhile is shown to
    // check_place in turn and never lends this file its owner or mode.
    void commit(const std::string& final_name, bool sync_folder = true, const NewFileAccess* fresh = nullptr,
                const std::function<void(const struct stat&)>& check_place = {});
    // Gives this file the mode of the file old describes (old_name in its
    // folder), its owner and group as far as the process may give them
    // (failing quietly where it may not; the set-id bits stay off then) and
    // its access list. Throws FileError when the mode or the access list
    // cannot be set.
    void take_attributes_of(const struct stat& old, const std::string& old_name);
    // Closes this file (see close(), unsynced) and renames source_name (in
    // its folder) over it: the temporary holds source's file from then on,
    // removed on destruction unless committed (put back). false when there
    // is no source; throws FileError.
    bool take(const std::string& source_name);

private:
    // The file, open (the stream's descriptor, or opened into opened), and
    // st of it; throws FileError when it is not this one's.
    int open_own(UniqueFd& opened, struct stat& st) const;
    // What a new file gets in its folder: fresh, or NewFileAccessIn it.
    void take_new_file_access(const NewFileAccess* fresh);

    FolderRef dir_;
    std::string name_;
    std::FILE* file_ = nullptr;
    // The file this one is (the one it was made as, or the one take() put
    // in its place): attributes are given to no other.
    unsigned long dev_ = 0, ino_ = 0;
    int cleanup_id_ = 0;
    bool committed_ = false;
    // Its mode is given (take_attributes_of(), or a file take() put in its
    // place keeps its own): commit() leaves it.
    bool mode_given_ = false;
};

} // namespace qvx::host
