// The host's temporary folders and files: made private, locked by their run
// from the moment they exist, and removed through what the run holds unless
// committed (see cleanup.h).
//
// Temporary folders and files are named prefix + owner's process id + "-"
// + six random characters (IsTemporaryName; the process id is a part of the
// name only, never proof of anything), with the modes kTemporaryFolderMode
// and kTemporaryFileMode: the sticky bit (kTemporaryMark) marks them, which
// only their owner can set and no file or folder a user keeps has. Their
// owner holds an exclusive lock (flock) on each from the moment it exists
// (a folder also through its holder, HolderName) and gives it the mark only
// then, so that no other run takes it for a leftover in between; the copies
// of the members that wait for their rename into an existing output folder
// are closed, and wait in a private temporary folder of their run there,
// which its holder's lock protects (no lock per file: a set has thousands
// of members). So every temporary is protected by a lock its run holds on
// its own file; a missing or replaced lock file of a folder proves nothing. A file keeps the mark until it has its final name, also once it
// has its final mode. What a killed run leaves is removed by the next run
// of the same user (stale_temporaries.h).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "file_util.h"
#include "new_file_access.h"

namespace qvx::host {

inline constexpr std::string_view kLockFileInfix = "lock-";
inline constexpr mode_t kTemporaryMark = S_ISVTX;
// Private, with the mark: a folder no user keeps, so that a folder of this
// mode, empty and not locked, is the one a run has just made.
inline constexpr mode_t kTemporaryFolderMode = 01700;
inline constexpr mode_t kTemporaryFileMode = 01600;
// Whether st_mode is that of a temporary folder (exactly
// kTemporaryFolderMode, and the setgid bit that a setgid folder passes on),
// or of a temporary file (a regular file with the mark, whatever mode it was
// given for its final place).
bool IsTemporaryFolderMode(mode_t st_mode);
bool IsTemporaryFileMode(mode_t st_mode);

// The file that holds the temporary folder folder_name: beside it, locked
// by its run as long as the run lives, and recording the folder's device
// and inode ("DEV INO\n", written once it is locked), so that once the lock
// is free the next run of its owner can prove the folder a leftover of that
// run and remove it. Only its run writes it (it has no other link and no
// other user may write it); those who may write the folder may read it.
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
// "-" + six random characters, into name), private, open for reading and
// writing; throws FileError. It is made without a name, locked and marked
// (kTemporaryFileMode), and then given its name: marked is true. Where the
// file system makes no file without a name, it is made at its name without
// the mark, which the caller gives it once it has locked it: marked is
// false. The caller holds the cleanup registry's lock and registers it.
UniqueFd MakeTemporaryFile(const HeldFolder& dir, const std::string& prefix, std::string& name, bool& marked);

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
//
// place: the folder of its final place, when that is another than dir (on
// the same file system): a file waits in a private temporary folder of its
// run (TempDir), which protects it, and is moved from there into place.
class TempFile {
public:
    TempFile(FolderRef dir, const std::string& prefix, FolderRef place = {});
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
    // commit(). keep_lock: its lock stays held (through a descriptor of its
    // own) until the file is committed or removed, so that no other run
    // takes it for a leftover meanwhile; else a closed temporary is the
    // caller's to protect (the lock of its folder).
    void close(bool sync = true, bool keep_lock = false);
    // Renames the file to final_name in the folder of its place (its own
    // unless place was given). A claim a killed run left there
    // (IsLeftClaim) is removed first, while it is still that claim: the
    // name is a free one. sync_folder false: the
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
    // Gives this file the mode of the file old describes (old_name in
    // old_folder), its owner and group as far as the process may give them
    // (failing quietly where it may not; the set-id bits stay off then) and
    // its access list. Throws FileError when the mode or the access list
    // cannot be set.
    void take_attributes_of(const struct stat& old, const HeldFolder& old_folder, const std::string& old_name);
    // Closes this file (see close(), unsynced) and renames source_name (in
    // the folder of its place) over it: the temporary holds source's file from then on,
    // removed on destruction unless committed (put back), and marked as a
    // temporary meanwhile when it is the caller's. false when there is no
    // source; throws FileError.
    bool take(const std::string& source_name);
    // The temporaries' mark this run gave the file, which it takes off once
    // the file has its final name: not a part of the file's own mode.
    mode_t mark() const { return marked_ ? kTemporaryMark : 0; }

private:
    // The file, open (the stream's descriptor, or opened into opened), and
    // st of it; throws FileError when it is not this one's.
    int open_own(UniqueFd& opened, struct stat& st) const;
    // What a new file gets in its folder: fresh, or NewFileAccessIn it.
    void take_new_file_access(const NewFileAccess* fresh);
    // Keeps the descriptor of this file that opened holds (if any) for
    // unmark(), which then need not open it again.
    void keep_open(UniqueFd& opened);
    // Takes the mark off the file, now final_name, while it is this one.
    void unmark(const std::string& final_name);
    const HeldFolder& place() const { return place_ ? *place_ : *dir_; }

    FolderRef dir_;
    FolderRef place_;  // see the constructor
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
    // It has the mark this run gave it, to go once it takes its name.
    bool marked_ = false;
    UniqueFd lock_;    // see close()
    UniqueFd own_fd_;  // see keep_open()
};

// Whether name is a temporary's name made with prefix (prefix + process id
// + "-" + six letters and digits).
bool IsTemporaryName(const std::string& name, const std::string& prefix);

// A file without a name in dir (removed by the system once closed), open
// for reading and writing; throws FileError.
UniqueFd OpenUnnamedTempFile(const HeldFolder& dir);

} // namespace qvx::host
