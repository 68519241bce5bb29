#include "temporaries.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "access_list.h"
#include "cleanup.h"
#include "file_lock.h"
#include "file_metadata.h"
#include "host_error.h"
#include "rename_claim.h"

namespace qvx::host {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw FileError(SystemMessage(what + " " + path, err), err);
}

} // namespace

namespace {

constexpr std::size_t kRandomPart = 6;  // as the XXXXXX of mkstemp

// A name of the owner's: prefix + process id + "-" + six random letters
// and digits, that make() (an openat or mkdirat of that name in a folder,
// failing when it exists) takes; returns make()'s last result, with errno.
template <typename Make>
int MakeUniqueName(const std::string& prefix, std::string& name, Make&& make) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string stem = prefix + std::to_string(::getpid()) + "-";
    for (int tries = 0;; ++tries) {
        unsigned char random[kRandomPart];
        if (::getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
            // No entropy yet (early boot): the clock and the count differ enough.
            timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::uint64_t mix = std::uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15ull + std::uint64_t(tries);
            for (auto& r : random) r = (unsigned char)(mix >>= 7);
        }
        name = stem;
        for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        const int rc = make(name.c_str());
        if (rc >= 0 || errno != EEXIST || tries == 100) return rc;
    }
}

} // namespace

bool IsTemporaryName(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 9 || rest.size() != dash + 1 + kRandomPart) return false;
    if (rest.find_first_not_of("0123456789") != dash) return false;
    for (std::size_t i = dash + 1; i < rest.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return false;
    return true;
}

UniqueFd OpenUnnamedTempFile(const HeldFolder& dir) {
    UniqueFd fd(::openat(dir.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) {
        // Named for a moment: not while a signal's cleanup removes the folder.
        std::lock_guard lock(CleanupRegistry::instance().mutex());
        std::string name;
        fd.reset(MakeUniqueName("qvbconv-", name, [&](const char* n) {
            return ::openat(dir.fd(), n, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        struct stat made;
        if (fd && ::fstat(fd.get(), &made) == 0) RemoveIfStill(dir.fd(), name.c_str(), made);
    }
    if (!fd) Fail("cannot create a temporary file in", dir.shown(), errno);
    return fd;
}

bool IsTemporaryFolderMode(mode_t mode) {
    return S_ISDIR(mode) && (mode & 07777 & ~mode_t(S_ISGID)) == kTemporaryFolderMode;
}

bool IsTemporaryFileMode(mode_t mode) { return S_ISREG(mode) && (mode & kTemporaryMark); }

namespace {

// What mkdir gives a folder made with kTemporaryFolderMode: the sticky
// bit, and nothing for others (whatever the umask or a default access
// list left of the owner's part).
bool MadeAsTemporaryFolder(mode_t mode) { return (mode & S_ISVTX) && (mode & 077) == 0; }

} // namespace

namespace {

// An exclusive lock on the temporary open at fd (name in the folder open at
// dirfd), from the moment it exists: another run's check for stale
// temporaries may hold it for a moment (and leaves a live run's temporary
// alone), so the lock is waited for. Where the file system has no lock to
// give (see file_lock.h), the temporary goes without one: no check takes it
// for free then.
void LockTemporary(UniqueFd& fd, int dirfd, const std::string& name, const std::string& shown) {
    if (TakeLock(fd, dirfd, name.c_str(), LOCK_EX) == LockResult::kNone && errno != ENOLCK && errno != EBADF)
        Fail("cannot lock", shown, errno);
}

// Gives the file open at fd the mode, with the temporaries' mark when
// marked; where the file system refuses the mark on a file, the mode
// without it (marked turns false: such a file is never proven a leftover).
// false with errno when not even that can be given.
bool SetModeMarked(int fd, mode_t mode, bool& marked) {
    if (marked && ::fchmod(fd, mode | kTemporaryMark) == 0) return true;
    marked = false;
    return ::fchmod(fd, mode) == 0;
}

// The record a holder keeps of the temporary folder st describes.
std::string HolderRecord(const struct stat& st) {
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n";
}

} // namespace

std::string HolderName(const std::string& prefix, const std::string& folder_name) {
    return prefix + std::string(kLockFileInfix) + folder_name;
}

bool ReadHolderRecord(int fd, unsigned long long& dev, unsigned long long& ino) {
    char text[64];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return false;
    text[n] = '\0';
    char* end = nullptr;
    errno = 0;
    dev = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != ' ') return false;
    const char* from = end + 1;
    ino = std::strtoull(from, &end, 10);
    return errno == 0 && end != from && *end == '\n' && end[1] == '\0';
}

namespace {

// How often a temporary folder is made anew when another took the name of
// the one just made.
constexpr int kFolderAttempts = 100;

// Opens the folder just made (kTemporaryFolderMode) as name in parent and
// locks it, when it is still that folder: the caller's, of that mode (as
// no user's folder is), empty and not locked (as another run's is from the
// moment it has opened its own); fills st. What stands at name when it is
// another folder, something else or nothing is left as it is and noted,
// and an empty descriptor returned. Throws FileError when it cannot tell,
// having removed the folder when it is still the one just made. The
// cleanup registry's lock held.
UniqueFd OpenFolderJustMade(const HeldFolder& parent, const std::string& name, struct stat& st) {
    const std::string shown = parent.shown(name);
    auto& registry = CleanupRegistry::instance();
    auto not_made = [&](const char* why) {
        registry.note_locked(shown + why);
        return UniqueFd();
    };
    static constexpr char kReplaced[] = " is not the folder this run made any more: left as it is";
    st = {};
    // The folder as its name shows it the moment after its making, known
    // without a descriptor (a run that ran out of them has none left).
    struct stat made {};
    const bool known = ::fstatat(parent.fd(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0;
    // Whether its name still shows the folder the run made (the one it
    // opened, or else the one it saw just made), of the caller and of the
    // temporary folders' mode.
    auto still_made = [&] {
        const struct stat& mine = st.st_ino != 0 ? st : made;
        struct stat now;
        return (st.st_ino != 0 || known) && ::fstatat(parent.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               SameInode(now, mine) && S_ISDIR(now.st_mode) && now.st_uid == ::geteuid() &&
               MadeAsTemporaryFolder(now.st_mode);
    };
    // A failure: the folder goes while it is still that folder (rmdir takes
    // only an empty one).
    auto fail = [&](const char* what, int err) {
        if (still_made()) RemoveIfStill(parent.fd(), name.c_str(), st.st_ino != 0 ? st : made);
        Fail(what, shown, err);
    };
    UniqueFd fd(::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int err = errno;
        if (err == ENOENT) return not_made(" is gone: this run's folder was moved away");
        // Something else at its name (a link, a file, another's folder);
        // the run's own folder that it may not open is a failure.
        if ((err == ENOTDIR || err == ELOOP || err == EACCES) && !still_made()) return not_made(kReplaced);
        fail("cannot open", err);
    }
    if (::fstat(fd.get(), &st) != 0) fail("cannot open", errno);
    if (st.st_uid != ::geteuid() || !MadeAsTemporaryFolder(st.st_mode)) return not_made(kReplaced);
    std::vector<std::string> inside;
    if (!ListNames(fd.get(), inside)) fail("cannot open", errno);
    if (!inside.empty()) return not_made(kReplaced);
    // Locked from here on where the file system allows; another run's, held
    // by it, is not this one's.
    int locked;
    while ((locked = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) return not_made(kReplaced);
    if (locked != 0 && errno != EBADF && errno != ENOLCK) fail("cannot lock", errno);
    // Another run of the caller's may have taken it, empty and not locked
    // yet, for the leftover of a run killed before it had its holder, and
    // removed it, before it was locked here.
    struct stat now;
    if (::fstatat(parent.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return not_made(" is gone: this run's folder was moved away");
        fail("cannot open", errno);
    }
    if (!SameInode(now, st)) return not_made(kReplaced);
    return fd;
}

} // namespace

TempDir::TempDir(FolderRef parent, const std::string& prefix) : parent_(std::move(parent)) {
    auto& registry = CleanupRegistry::instance();
    const int at = parent_->fd();
    struct stat st;
    {
        std::lock_guard lock(registry.mutex());
        // Held from its opening on: whatever takes its name later, the
        // run's files go into this folder. Another may take its name
        // between its making and its opening (where they may rename
        // entries): what they put there is left, and the folder made anew.
        UniqueFd fd;
        for (int attempt = 0; !fd; ++attempt) {
            if (attempt == kFolderAttempts)
                throw FileError("not the folder this run made: " + parent_->shown(name_));
            if (MakeUniqueName(prefix, name_, [at](const char* n) { return ::mkdirat(at, n, kTemporaryFolderMode); }) != 0)
                Fail("cannot create a temporary folder in", parent_->shown(), errno);
            fd = OpenFolderJustMade(*parent_, name_, st);
        }

        held_ = std::make_shared<const HeldFolder>(std::move(fd), parent_->shown(name_));
        cleanup_id_ = registry.add_folder_locked(parent_, name_, held_);
    }
    try {
        // The folder is locked; its holder beside it always.
        make_holder(prefix, st);
    } catch (...) {
        registry.dispose(cleanup_id_);
        throw;
    }
}

void TempDir::make_holder(const std::string& prefix, const struct stat& folder_st) {
    auto& registry = CleanupRegistry::instance();
    const int at = parent_->fd();
    holder_name_ = HolderName(prefix, name_);
    const std::string shown = parent_->shown(holder_name_);
    for (;;) {
        {
            std::lock_guard lock(registry.mutex());
            holder_.reset(::openat(at, holder_name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   S_IRUSR | S_IWUSR));
            if (!holder_) Fail("cannot create", shown, errno);
            if (::fstat(holder_.get(), &holder_st_) != 0) Fail("cannot create", shown, errno);
            registry.set_holder_locked(cleanup_id_, holder_name_, holder_st_);
        }
        LockTemporary(holder_, at, holder_name_, shown);
        // Another run's check may have taken the empty file for a free lock
        // file before it was locked here: then once more.
        struct stat now;
        if (::fstatat(at, holder_name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, holder_st_)) break;
    }
    // The record once it is locked: a holder proves nothing before.
    const std::string record = HolderRecord(folder_st);
    if (::pwrite(holder_.get(), record.data(), record.size(), 0) != ssize_t(record.size()))
        Fail("cannot write", shown, errno);
    // Readable by those who may write the folder, so that their checks can
    // see whether it is held.
    struct stat parent_st;
    AccessList parent_list;
    if (::fstat(at, &parent_st) == 0 && ReadAccessList(at, parent_st, parent_list))
        SetAccessList(holder_.get(), LockFileAccess(parent_list, parent_st, holder_st_.st_uid, holder_st_.st_gid,
                                                    kAccessRead, kAccessRead | kAccessWrite));
}

TempDir::~TempDir() {
    // Its content through its descriptor, then its name while it is still
    // this folder's.
    CleanupRegistry::instance().dispose(cleanup_id_);
}

NewFolder::NewFolder(FolderRef parent, const std::string& final_name, const std::string& prefix)
    : parent_(std::move(parent)), final_name_(final_name), private_(parent_, prefix) {
    // Under its final name in the private folder, no other user's.
    const int at = private_.folder()->fd();
    const std::string shown = private_.folder()->shown(final_name_);
    if (::mkdirat(at, final_name_.c_str(), 0777) != 0) Fail("cannot create", shown, errno);
    UniqueFd fd(::openat(at, final_name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) Fail("cannot open", shown, errno);
    held_ = std::make_shared<const HeldFolder>(std::move(fd), shown);
}

void NewFolder::commit() {
    auto& registry = CleanupRegistry::instance();
    {
        std::lock_guard lock(registry.mutex());
        // The private folder must still have its name: one that another
        // user has moved away (where others may rename entries) leaves the
        // set out of place, as any temporary that is no longer the run's own.
        struct stat held, now;
        if (::fstat(private_.folder()->fd(), &held) != 0 ||
            ::fstatat(parent_->fd(), private_.name().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(held, now))
            throw FileError("not the folder this run made: " + private_.shown());
        if (const int err = RenameFolderNoReplace(private_.folder()->fd(), final_name_, parent_->fd(), final_name_);
            err != 0) {
            if (err == EEXIST) throw FileError("already exists");  // the caller names the folder
            Fail("cannot rename to", parent_->shown(final_name_), err);
        }
    }
    // The private folder, empty now, goes with this object.
    FsyncFolder(*parent_);
}

UniqueFd MakeTemporaryFile(const HeldFolder& dir, const std::string& prefix, std::string& name, bool& marked) {
    const int at = dir.fd();
    // Without a name first: locked and marked before anyone can see it.
    marked = false;
    UniqueFd fd(::openat(at, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kTemporaryFileMode & ~kTemporaryMark));
    if (fd) {
        int locked;
        while ((locked = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        const bool lockable = locked == 0 || errno == ENOLCK;  // nobody else can hold a file without a name
        const std::string unnamed = DescriptorPath(fd.get());
        if (lockable && ::fchmod(fd.get(), kTemporaryFileMode) == 0 &&
            MakeUniqueName(prefix, name, [&](const char* n) {
                return ::linkat(AT_FDCWD, unnamed.c_str(), at, n, AT_SYMLINK_FOLLOW);
            }) == 0) {
            marked = true;
            return fd;
        }
        if (errno == EEXIST) Fail("cannot create a file in", dir.shown(), errno);
        fd.reset();
    }
    // Where the file system makes no file without a name (or gives it none
    // through /proc): named at once, without the mark, which the caller
    // gives it once it has locked it.
    fd.reset(MakeUniqueName(prefix, name, [at](const char* n) {
        return ::openat(at, n, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kTemporaryFileMode & ~kTemporaryMark);
    }));
    if (!fd) Fail("cannot create a file in", dir.shown(), errno);
    return fd;
}

TempFile::TempFile(FolderRef dir, const std::string& prefix, FolderRef place)
    : dir_(std::move(dir)), place_(std::move(place)) {
    auto& registry = CleanupRegistry::instance();
    const int at = dir_->fd();
    UniqueFd fd;
    {
        std::lock_guard lock(registry.mutex());
        fd = MakeTemporaryFile(*dir_, prefix, name_, marked_);
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) Fail("cannot open", shown(), errno);
        dev_ = st.st_dev, ino_ = st.st_ino;
        cleanup_id_ = registry.add_file_locked(dir_, name_, st);
    }
    int err = 0;
    try {
        if (!marked_) {
            LockTemporary(fd, at, name_, shown());
            // Marked only now that it is locked: no other run takes it for
            // a leftover in between. Where the file system refuses the
            // mark, it goes without (and is never proven a leftover).
            marked_ = ::fchmod(fd.get(), kTemporaryFileMode) == 0;
        }
    } catch (const FileError&) {
        err = errno;
    }
    if (err == 0) {
        file_ = ::fdopen(fd.get(), "w+b");
        if (file_) fd.release();
    }
    if (!file_) {
        if (err == 0) err = errno;
        fd.reset();
        registry.dispose(cleanup_id_);
        Fail("cannot open", shown(), err);
    }
}

TempFile::~TempFile() {
    if (file_) std::fclose(file_);
    if (!committed_) CleanupRegistry::instance().dispose(cleanup_id_);
}

void TempFile::close(bool sync, bool keep_lock) {
    if (!file_) return;
    if (std::fflush(file_) != 0) Fail("cannot write", shown(), errno);
    const int fd = ::fileno(file_);
    if (sync && ::fsync(fd) != 0) Fail("cannot write", shown(), errno);
    // The same open file description, so the same lock.
    if (keep_lock) lock_.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    const int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) Fail("cannot write", shown(), errno);
}

bool TempFile::take(const std::string& source_name) {
    close(false);
    const int at = dir_->fd();
    auto& registry = CleanupRegistry::instance();
    std::lock_guard lock(registry.mutex());
    struct stat st {};
    const int from = place().fd();
    const bool found = ::fstatat(from, source_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (::renameat(from, source_name.c_str(), at, name_.c_str()) == 0) {
        // The file seen before the rename is this one's; when none was
        // seen, no file is (nothing is removed by its name).
        if (!found) st.st_dev = 0, st.st_ino = 0;
        dev_ = st.st_dev, ino_ = st.st_ino;
        registry.set_identity_locked(cleanup_id_, st);
        mode_given_ = true;
        own_fd_.reset();  // of the file it was
        // Marked as a temporary while it is one, when it is the caller's
        // (another user's stays as it is).
        marked_ = false;
        const UniqueFd fd(::openat(at, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat now;
        if (fd && ::fstat(fd.get(), &now) == 0 && SameInode(now, st) && now.st_uid == ::geteuid() &&
            !(now.st_mode & kTemporaryMark))
            marked_ = ::fchmod(fd.get(), (now.st_mode & 07777) | kTemporaryMark) == 0;
        return true;
    }
    if (errno == ENOENT) return false;
    Fail("cannot rename", place().shown(source_name), errno);
}

int TempFile::open_own(UniqueFd& opened, struct stat& st) const {
    int fd = file_ ? ::fileno(file_) : -1;
    if (fd < 0) {
        opened.reset(::openat(dir_->fd(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        fd = opened.get();
    }
    if (fd < 0) Fail("cannot open", shown(), errno);
    if (::fstat(fd, &st) != 0) Fail("cannot open", shown(), errno);
    if (st.st_dev != dev_ || st.st_ino != ino_) throw FileError("not the file this run made: " + shown());
    return fd;
}

void TempFile::take_new_file_access(const NewFileAccess* fresh) {
    UniqueFd opened;
    struct stat st;
    const int fd = open_own(opened, st);
    NewFileAccess access = fresh ? *fresh : NewFileAccessIn(place().fd(), place().shown());
    // Still a temporary until it takes its name (where the file system
    // takes the mark with the mode).
    try {
        GiveAccess(fd, marked_ ? NewFileAccess{access.mode | kTemporaryMark, access.access_list} : access, shown());
    } catch (const FileError&) {
        if (!marked_) throw;
        marked_ = false;
        GiveAccess(fd, access, shown());
    }
    keep_open(opened);
}

void TempFile::take_attributes_of(const struct stat& old, const HeldFolder& old_folder, const std::string& old_name) {
    UniqueFd opened;
    struct stat st;
    const int fd = open_own(opened, st);
    // The owner first: a change of owner takes the setuid and setgid bits away.
    if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
        if (HasCapability(CAP_CHOWN)) (void)!::fchown(fd, old.st_uid, old.st_gid);
        else if (st.st_gid != old.st_gid) (void)!::fchown(fd, uid_t(-1), old.st_gid);  // a group of the caller's
        if (::fstat(fd, &st) != 0) Fail("cannot open", shown(), errno);
    }
    // Still a temporary until it takes its name.
    const mode_t mode = ReplacementMode(old, st);
    if (!SetModeMarked(fd, mode, marked_)) Fail("cannot set the mode of", shown(), errno);
    TakeAccessList(old_folder, old_name, fd, shown());
    keep_open(opened);
    mode_given_ = true;
}

void TempFile::commit(const std::string& final_name, bool sync_folder, const NewFileAccess* fresh,
                      const std::function<void(const struct stat&)>& check_place) {
    close();
    const int at = dir_->fd();
    auto& registry = CleanupRegistry::instance();
    for (;;) {
        // The file it replaces passes on its attributes (often they are this
        // one's already: a set replacing one of the same user's).
        // A new file takes what a new file gets there only now: until then it
        // is private (0600, as it was made), never more open than what it
        // replaces or than it will be.
        struct stat old, now;
        const HeldFolder& place = this->place();
        const int to = place.fd();
        bool found = ::fstatat(to, final_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        // A claim a killed run left at the name: the name is free.
        if (found && IsLeftClaim(old)) {
            if (RemoveIfStill(to, final_name.c_str(), old) == Removal::kFailed)
                Fail("cannot remove", place.shown(final_name), errno);
            continue;
        }
        if (found && check_place) check_place(old);
        const bool replaces = found && S_ISREG(old.st_mode);
        if (!replaces) {
            if (!mode_given_) take_new_file_access(fresh);
        } else if (::fstatat(at, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                   (now.st_mode & 07777 & ~mark()) != (old.st_mode & 07777) ||
                   now.st_uid != old.st_uid ||
                   now.st_gid != old.st_gid || HasAccessList(place, final_name) || HasAccessList(*dir_, name_)) {
            take_attributes_of(old, place, final_name);
        }
        std::lock_guard lock(registry.mutex());
        // Only while its name is still this file's.
        if (::fstatat(at, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != dev_ || now.st_ino != ino_)
            throw FileError("not the file this run made: " + shown());
        // A name found free only while it still is: what was put there since
        // is looked at (and checked) first.
        int old_name_left = 0;
        const int err = found ? (::renameat(at, name_.c_str(), to, final_name.c_str()) == 0 ? 0 : errno)
                              : RenameFileNoReplace(at, name_, to, final_name, &old_name_left);
        if (err == EEXIST && !found) continue;
        if (err != 0) Fail("cannot rename to", place.shown(final_name), err);
        if (old_name_left != 0)
            registry.note_locked(SystemMessage("cannot remove " + shown() + ", a second name of " + place.shown(final_name),
                                               old_name_left));
        committed_ = true;
        break;
    }
    registry.remove(cleanup_id_);
    lock_.reset();
    unmark(final_name);
    if (sync_folder) FsyncFolder(place());
}

void TempFile::keep_open(UniqueFd& opened) {
    if (opened && !own_fd_) own_fd_ = std::move(opened);
}

void TempFile::unmark(const std::string& final_name) {
    const UniqueFd own = std::move(own_fd_);
    if (!marked_) return;
    // This file, open from before (checked then), or else by its new name.
    const UniqueFd named(own ? -1 : ::openat(place().fd(), final_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const int fd = own ? own.get() : named.get();
    struct stat st;
    // Another file put at the name since is not this one's to change.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) return;
    if (::fchmod(fd, st.st_mode & 07777 & ~kTemporaryMark) != 0)
        Fail("cannot set the mode of", place().shown(final_name), errno);
    marked_ = false;
}

} // namespace qvx::host
