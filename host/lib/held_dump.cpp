#include "held_dump.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "dump_probe.h"
#include "file_util.h"
#include "host_error.h"
#include "input_file.h"

namespace qvx::host {
namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

constexpr std::size_t kCopyPiece = 1 << 20, kZeroBlock = 64 << 10;

bool AllZero(const unsigned char* p, std::size_t n) {
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// Copies [from, to) of in to the same place of out (which is that long
// already), through buf of kCopyPiece bytes; blocks of zeros are left as
// holes, so a tail of zeros costs no memory and is not read again. Returns
// 0, ESPIPE when in ended early, or the errno of the failed read
// (*read_failed set) or write.
int CopyRange(int in, int out, off_t from, off_t to, unsigned char* buf, bool* read_failed) {
    while (from < to) {
        const ssize_t n = ::pread(in, buf, std::size_t(std::min<off_t>(to - from, off_t(kCopyPiece))), from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *read_failed = true;
            return errno;
        }
        if (n == 0) return ESPIPE;
        for (std::size_t at = 0; at < std::size_t(n);) {
            const std::size_t block = std::min(kZeroBlock, std::size_t(n) - at);
            if (AllZero(buf + at, block)) {
                at += block;
                continue;
            }
            const ssize_t w = ::pwrite(out, buf + at, block, from + off_t(at));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : EIO;
            at += std::size_t(w);
        }
        from += n;
    }
    return 0;
}

// The file size limit (ulimit -f) counts for the snapshot as for any file:
// its soft limit is raised to the hard one while the copy is made, and put
// back after it (the kit's process gets the limit the run was given).
class FileSizeLimitRaised {
public:
    FileSizeLimitRaised() {
        if (::getrlimit(RLIMIT_FSIZE, &given_) != 0) return;
        rlimit raised = given_;
        raised.rlim_cur = given_.rlim_max;
        raised_ = given_.rlim_cur != given_.rlim_max && ::setrlimit(RLIMIT_FSIZE, &raised) == 0;
        limit_ = raised_ ? given_.rlim_max : given_.rlim_cur;
    }
    ~FileSizeLimitRaised() {
        if (raised_) ::setrlimit(RLIMIT_FSIZE, &given_);
    }
    FileSizeLimitRaised(const FileSizeLimitRaised&) = delete;
    FileSizeLimitRaised& operator=(const FileSizeLimitRaised&) = delete;
    // The limit in force now, in bytes.
    rlim_t limit() const { return limit_; }

private:
    rlimit given_ {RLIM_INFINITY, RLIM_INFINITY};
    rlim_t limit_ = RLIM_INFINITY;
    bool raised_ = false;
};

// A read lease on the dump while it is copied. The system grants it only
// while no one has the dump open for writing, and breaks it as soon as
// anyone opens it for writing or cuts it (that open then waits until the
// lease is given back, after the copy): a lease still whole after the copy
// proves that the copy is of one dump, whatever the file system's clock.
// Only the dump's owner or a privileged process (CAP_LEASE, root) gets one,
// on local file systems, and none while a writer holds the dump open (a
// copying tool, an editor, `cat >>dump`, even one that writes nothing);
// without one the dump is read a second time instead. The break's signal
// (SIGIO) is ignored meanwhile.
class ReadLease {
public:
    explicit ReadLease(int fd) : fd_(fd) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ignoring_ = ::sigaction(SIGIO, &ignore, &before_) == 0;
        held_ = ::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0;
        writer_ = !held_ && errno == EAGAIN;
    }
    ~ReadLease() {
        if (held_) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        if (ignoring_) ::sigaction(SIGIO, &before_, nullptr);
    }
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;
    bool held() const { return held_; }
    // Refused because someone has the dump open for writing now.
    bool refused_for_a_writer() const { return writer_; }
    // Held, and nobody opened the dump for writing since it was taken.
    bool whole() const { return held_ && ::fcntl(fd_, F_GETLEASE) == F_RDLCK; }

private:
    int fd_;
    bool held_ = false, writer_ = false;
    struct sigaction before_ {};
    bool ignoring_ = false;
};

// How long a run waits before it copies again a dump whose copy differed
// from it (a writer at work, which may finish meanwhile), and how long a
// dump that a writer holds open must be left alone before it is copied.
constexpr auto kCopyPause = std::chrono::milliseconds(100);

} // namespace

// The writes to the dump from before its copy on, seen as they happen
// (inotify), whatever the file system's clock: a copy made while anything
// was written is no copy of one dump, even where it equals the dump read
// once more (a writer that stopped in the middle of its work), and a dump
// written in place while it is converted changed, even where its size and
// times stay as they were (a clock of whole seconds). Where no watch can be
// had (no inotify instance left), the comparison and the identity alone
// tell; writes made by another machine to a network file system are not
// seen.
class WriteWatch {
public:
    explicit WriteWatch(int fd) : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const std::string held = "/proc/self/fd/" + std::to_string(fd);
        if (inotify_ && ::inotify_add_watch(inotify_.get(), held.c_str(), IN_MODIFY) < 0) inotify_.reset();
    }
    // Waits until the dump has been left alone for quiet, or is written.
    void wait_quiet(std::chrono::milliseconds quiet) {
        if (!inotify_) return;
        pollfd pfd{inotify_.get(), POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + quiet;
        for (auto left = quiet; left.count() > 0 && !written();) {
            ::poll(&pfd, 1, int(left.count()));
            left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        }
    }
    // Whether the dump was written since the watch began: an event waiting
    // (IN_MODIFY is all the watch asks for), looked at without reading
    // anything.
    bool written() {
        if (inotify_ && !written_) {
            pollfd pfd{inotify_.get(), POLLIN, 0};
            int ready;
            while ((ready = ::poll(&pfd, 1, 0)) < 0 && errno == EINTR) {
            }
            written_ = ready > 0 && (pfd.revents & POLLIN);
        }
        return written_;
    }

private:
    UniqueFd inotify_;
    bool written_ = false;
};

namespace {

// How many times the copy is made again when the dump, read once more,
// differs from it.
constexpr int kCopyTries = 3;

// Copies the ranges of the dump at in that a copy needs (see DumpChain)
// into snapshot (as long as the dump, all holes): holes and blocks of zeros
// stay holes. Returns 0, or the errno of the failed read (*read_failed set)
// or write.
int CopyDump(int in, int snapshot, const std::vector<std::pair<off_t, off_t>>& ranges, unsigned char* buf,
             bool* read_failed) {
    for (const auto& [from, to] : ranges) {
        for (off_t at = from; at < to;) {
            off_t data = ::lseek(in, at, SEEK_DATA);
            if (data < 0 && errno == ENXIO) return 0;  // only a hole from here
            if (data < 0) data = at;                   // no holes known here: all data
            if (data >= to) break;
            off_t hole = ::lseek(in, data, SEEK_HOLE);
            if (hole < 0 || hole > to) hole = to;
            const int err = CopyRange(in, snapshot, data, hole, buf, read_failed);
            if (err == ESPIPE) return 0;  // cut short meanwhile: the identity check names it
            if (err != 0) return err;
            at = hole;
        }
    }
    return 0;
}

// Whether the snapshot has no data in [from, to) (all holes there).
bool NoDataIn(int snapshot, off_t from, off_t to) {
    const off_t data = ::lseek(snapshot, from, SEEK_DATA);
    return (data < 0 && errno == ENXIO) || data >= to;
}

// Whether [from, to) of the dump at in, read once more, holds what the
// snapshot holds there: a block of zeros is a hole in the snapshot, any
// other block the same bytes. 0, or the errno of a failed read
// (*read_failed set when it was the dump's).
int SameRange(int in, int snapshot, off_t from, off_t to, unsigned char* buf, unsigned char* other, bool* same,
              bool* read_failed) {
    // From the end back to the start: against a pass in the order of the
    // copy, a rewrite in place that runs along with both would leave the
    // same mixture of two dumps in each.
    for (off_t end = to; end > from;) {
        const off_t start = std::max(from, end - off_t(kCopyPiece));
        const std::size_t n = std::size_t(end - start);
        for (std::size_t got = 0; got < n;) {
            const ssize_t r = ::pread(in, buf + got, n - got, start + off_t(got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                *read_failed = true;
                return errno;
            }
            if (r == 0) return 0;  // cut short
            got += std::size_t(r);
        }
        for (std::size_t at = 0; at < n;) {
            const std::size_t block = std::min(kZeroBlock, n - at);
            const off_t place = start + off_t(at);
            // Zeros where the snapshot has a hole need no reading there.
            if (!AllZero(buf + at, block) || !NoDataIn(snapshot, place, place + off_t(block))) {
                for (std::size_t got = 0; got < block;) {
                    const ssize_t r = ::pread(snapshot, other + got, block - got, place + off_t(got));
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) return r < 0 ? errno : EIO;
                    got += std::size_t(r);
                }
                if (std::memcmp(buf + at, other, block) != 0) return 0;
            }
            at += block;
        }
        end = start;
    }
    *same = true;
    return 0;
}

// Whether the dump at in, read once more, holds what snapshot holds: its
// holes are holes of the snapshot, its data the snapshot's (SameRange).
int SameContent(int in, int snapshot, off_t size, unsigned char* buf, unsigned char* other, bool* same,
                bool* read_failed) {
    *same = false;
    std::vector<std::pair<off_t, off_t>> data;  // as the dump has it now
    for (off_t at = 0; at < size;) {
        off_t from = ::lseek(in, at, SEEK_DATA);
        if (from < 0 && errno == ENXIO) break;
        if (from < 0) from = at;
        off_t to = ::lseek(in, from, SEEK_HOLE);
        if (to < 0 || to > size) to = size;
        if (from >= size) break;
        data.emplace_back(from, to);
        at = to;
    }
    off_t hole_end = size;
    for (auto it = data.rbegin(); it != data.rend(); ++it) {
        if (!NoDataIn(snapshot, it->second, hole_end)) return 0;
        bool range_same = false;
        if (const int err = SameRange(in, snapshot, it->first, it->second, buf, other, &range_same, read_failed); err != 0)
            return err;
        if (!range_same) return 0;
        hole_end = it->first;
    }
    if (!NoDataIn(snapshot, 0, hole_end)) return 0;
    *same = true;
    return 0;
}

// The snapshot's share of the address space: room as large as the copy may
// grow, taken from the address space limit (ulimit -v) as if the copy were
// mapped, and held while it lives, so that the snapshot is bounded by that
// limit as every other allocation of the run is. Nothing is mapped in it.
AddressSpaceRoom ShareOfAddressSpace(std::size_t bytes, const std::string& where) {
    AddressSpaceRoom room(bytes);
    if (room || bytes == 0) return room;
    const int err = errno;
    std::string limit;
    rlimit as {};
    if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
        limit = ", more than the address space limit leaves (ulimit -v " + std::to_string(as.rlim_cur / 1024) + ")";
    if (err != ENOMEM) throw HostError(kExitConversion, SystemMessage("cannot take a private copy of " + where, err));
    throw HostError(kExitConversion, "cannot take a private copy of " + where + ": out of memory: the copy takes up to " +
                                         std::to_string(bytes) + " bytes" + limit);
}

// What a failed write into the snapshot says: memory that ran out by its name.
std::string CannotCopy(const std::string& where, int err) {
    if (err == ENOMEM || err == ENOSPC)
        return "cannot take a private copy of " + where + ": out of memory (" + std::strerror(err) + ")";
    return SystemMessage("cannot take a private copy of " + where, err);
}

} // namespace

// The snapshot of the dump: its section chain read first (a file that is
// no dump, or larger than any kit reads, is refused before anything is
// copied), then the ranges of its sections copied (holes, blocks of zeros
// and long runs of empty sections stay holes) and proved to be of one dump:
// under a read lease no open for writing broke, or, where the lease is
// refused (a writer holds the dump open, another user's dump, a network
// file system), by the dump read once more and compared with the copy, so
// that it is provably of one dump even where a rewrite in place leaves the
// size and times as they were; the dump's times given, sealed. Throws
// HostError.
UniqueFd HeldDump::take_snapshot() {
    const std::string where = "dump " + path_;
    const FileSizeLimitRaised raised;
    const off_t size = identity_.st_size;
    UniqueFd held(::memfd_create("qvbconv-dump", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!held) throw HostError(kExitConversion, SystemMessage("cannot take a private copy of " + where, errno));
    const int snapshot = held.get();
    auto cannot_copy = [&](int err) { return HostError(kExitConversion, CannotCopy(where, err)); };
    std::unique_ptr<unsigned char[]> buf, other;
    for (int tries = 1;; ++tries) {
        bool same = false;
        // From before the copy on; the one of the copy taken watches the
        // dump to the end of the run.
        auto watch = std::make_unique<WriteWatch>(fd_.get());
        {
            const ReadLease lease(fd_.get());
            // A writer holds the dump open: it is copied once the writer
            // has left it alone a while.
            if (lease.refused_for_a_writer()) watch->wait_quiet(kCopyPause);
            // Under the lease, when there is one: the chain read here is the
            // one copied.
            DumpChain chain;
            try {
                chain = ReadDumpChain(fd_.get(), std::uint64_t(size), path_);
            } catch (const DumpCutShort& e) {
                if (tries > 1) check_unchanged();  // a dump that became another file
                // One that a writer holds open may not be whole yet.
                if (lease.refused_for_a_writer())
                    throw HostError(e.code(), std::string(e.what()) + " (a writer holds the dump open: it may still be being written)");
                throw;
            } catch (const HostError&) {
                if (tries > 1) check_unchanged();
                throw;
            }
            if (raised.limit() != RLIM_INFINITY && std::uint64_t(size) > std::uint64_t(raised.limit()))
                throw HostError(kExitConversion, "cannot take a private copy of " + where + ": " + std::strerror(EFBIG) +
                                                     " (ulimit -f " + std::to_string(raised.limit() / 1024) + ")");
            if (chain.copy_bytes > share_.size()) {
                share_ = AddressSpaceRoom();
                share_ = ShareOfAddressSpace(std::size_t(chain.copy_bytes), where);
            }
            if (!buf) {
                buf = std::make_unique_for_overwrite<unsigned char[]>(kCopyPiece);
                other = std::make_unique_for_overwrite<unsigned char[]>(kCopyPiece);
            }
            // Empty and as long as the dump: all holes.
            if (::ftruncate(snapshot, 0) != 0 || ::ftruncate(snapshot, size) != 0) throw cannot_copy(errno);
            bool read_failed = false;
            int err = CopyDump(fd_.get(), snapshot, chain.copy, buf.get(), &read_failed);
            // Without a lease, the dump read once more must be the copy, and
            // nothing may have been written meanwhile.
            if (err == 0 && lease.held()) same = lease.whole();
            else if (err == 0)
                err = SameContent(fd_.get(), snapshot, size, buf.get(), other.get(), &same, &read_failed);
            if (watch->written()) same = false;
            if (err != 0 && read_failed) throw HostError(kExitDump, SystemMessage("cannot read " + where, err));
            if (err != 0) throw cannot_copy(err);
            // The copy is of one dump only when the dump is the same after it.
            check_unchanged();
        }
        if (same) {
            watch_ = std::move(watch);
            break;
        }
        if (tries == kCopyTries)
            throw HostError(kExitDump, where + ": the dump changed while it was converted (it was written while it "
                                               "was copied); nothing written");
        std::this_thread::sleep_for(kCopyPause);
    }
    // The kit may date its log by the dump's time, as the file system gave it.
    const timespec times[2] = {identity_.st_atim, identity_.st_mtim};
    if (::futimens(snapshot, times) != 0) throw cannot_copy(errno);
    if (::fcntl(snapshot, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 ||
        ::lseek(snapshot, 0, SEEK_SET) != 0)
        throw cannot_copy(errno);
    return held;
}

HeldDump::HeldDump(const std::string& path) : path_(path) {
    const std::string where = "dump " + path;
    InputFile file(path);
    switch (file.status()) {
    case InputFile::Status::kOk:
        break;
    case InputFile::Status::kCannotOpen:
        throw HostError(kExitDump, SystemMessage("cannot open " + where, file.error()));
    case InputFile::Status::kCannotRead:
        throw HostError(kExitDump, SystemMessage("cannot read " + where, file.error()));
    case InputFile::Status::kNotRegular:
        throw HostError(kExitDump, where + ": not a regular file");
    }
    // The descriptor outlives the InputFile.
    fd_.reset(::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0));
    if (!fd_) throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
    if (::fstat(fd_.get(), &identity_) != 0) throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
    snapshot_fd_ = take_snapshot();
}

HeldDump::~HeldDump() = default;

AddressSpaceRoom::AddressSpaceRoom(std::size_t bytes) {
    if (bytes == 0) return;
    void* room = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return;
    room_ = room;
    size_ = bytes;
}

AddressSpaceRoom::~AddressSpaceRoom() {
    if (room_) ::munmap(room_, size_);
}

AddressSpaceRoom& AddressSpaceRoom::operator=(AddressSpaceRoom&& other) noexcept {
    if (this != &other) {
        if (room_) ::munmap(room_, size_);
        room_ = std::exchange(other.room_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void HeldDump::check_unchanged() const {
    // By the path first: a file that lost its name has a new change time too.
    std::string what;
    struct stat named {}, now {};
    if (::stat(path_.c_str(), &named) != 0) {
        what = errno == ENOENT ? std::string("it was removed") : SystemMessage("it cannot be looked at", errno);
    } else if (named.st_dev != identity_.st_dev || named.st_ino != identity_.st_ino) {
        what = "another file took its name";
    } else if (::fstat(fd_.get(), &now) != 0) {
        what = SystemMessage("it cannot be looked at", errno);
    } else if (now.st_size != identity_.st_size) {
        what = "its size went from " + std::to_string(identity_.st_size) + " to " + std::to_string(now.st_size) +
               " bytes";
    } else if (!SameTime(now.st_mtim, identity_.st_mtim) || !SameTime(now.st_ctim, identity_.st_ctim)) {
        what = "it was modified";
    } else if (watch_ && watch_->written()) {
        // Within one tick of the file system's clock.
        what = "it was written in place";
    } else {
        return;
    }
    throw HostError(kExitDump, "dump " + path_ + ": the dump changed while it was converted (" + what +
                                   "); nothing written");
}

} // namespace qvx::host
