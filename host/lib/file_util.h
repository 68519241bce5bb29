// File-system helpers of the host: path strings, whole-file reads with a
// bound, folder listings, and folders held open. The temporaries live in
// temporaries.h, the removal of ended runs' leftovers in
// stale_temporaries.h.
//
// Once a folder is checked the host holds it open (HeldFolder) and works in
// it through its descriptor and a name, with the *at calls: whatever takes
// the folder's name meanwhile, what is made, renamed or removed stays in
// the folder that was checked. Messages name such a file by the folder's
// path as it was checked and the name in it (HeldFolder::shown).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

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

// What RemoveIfStill found at the name.
enum class Removal {
    kRemoved,  // what the caller holds: removed
    kGone,     // nothing
    kOther,    // something else: left as it is
    kFailed,   // what the caller holds, which could not be removed (errno)
};
// Removes name (a file, or with folder an empty folder) from the folder
// open at dirfd only while the name still stands for what the caller holds,
// the file or folder of device dev and inode ino, as the system shows it at
// that moment. Allocates nothing: the removals at a signal use it too.
Removal RemoveIfStill(int dirfd, const char* name, unsigned long long dev, unsigned long long ino, bool folder);
inline Removal RemoveIfStill(int dirfd, const char* name, const struct stat& held) {
    return RemoveIfStill(dirfd, name, held.st_dev, held.st_ino, S_ISDIR(held.st_mode));
}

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

// "a FIFO", "a folder", "a symbolic link", ... for a st_mode.
std::string FileKindText(unsigned mode);

// The name of the user uid, or "user UID" when it has none.
std::string UserName(uid_t uid);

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

// The names in the folder open at fd ("." and ".." left out), in the order
// of the listing, read through an open file description of its own (a
// listing's place is not shared), added to names; false with errno when the
// folder cannot be read.
bool ListNames(int fd, std::vector<std::string>& names);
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

// Writes the folder's entries to the disk; silent on errors.
void FsyncFolder(const HeldFolder& dir);
// Writes everything of the file system that holds dir to the disk (syncfs):
// one wait for many new files instead of one for each. Throws FileError.
void SyncFileSystemOf(const HeldFolder& dir);

} // namespace qvx::host
