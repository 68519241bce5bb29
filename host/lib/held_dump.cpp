#include "held_dump.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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

} // namespace

// The snapshot of the dump: its data copied (holes and blocks of zeros stay
// holes), the dump's times given, sealed. Throws HostError.
int HeldDump::take_snapshot() const {
    const std::string where = "dump " + path_;
    const int snapshot = ::memfd_create("qvbconv-dump", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (snapshot < 0) throw HostError(kExitConversion, SystemMessage("cannot take a private copy of " + where, errno));
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{snapshot};
    auto cannot_copy = [&](int err) {
        return HostError(kExitConversion, SystemMessage("cannot take a private copy of " + where, err));
    };
    const off_t size = identity_.st_size;
    if (::ftruncate(snapshot, size) != 0) throw cannot_copy(errno);
    const auto buf = std::make_unique_for_overwrite<unsigned char[]>(kCopyPiece);
    for (off_t at = 0; at < size;) {
        off_t data = ::lseek(fd_, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // only a hole from here
        if (data < 0) data = at;                // no holes known here: all data
        off_t hole = ::lseek(fd_, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        bool read_failed = false;
        const int err = CopyRange(fd_, snapshot, data, hole, buf.get(), &read_failed);
        if (err == ESPIPE) break;  // cut short meanwhile: the check below names it
        if (err != 0 && read_failed) throw HostError(kExitDump, SystemMessage("cannot read " + where, err));
        if (err != 0) throw cannot_copy(err);
        at = hole;
    }
    // The copy is of one dump only when the dump is the same after it.
    check_unchanged();
    // The kit may date its log by the dump's time, as the file system gave it.
    const timespec times[2] = {identity_.st_atim, identity_.st_mtim};
    if (::futimens(snapshot, times) != 0) throw cannot_copy(errno);
    if (::fcntl(snapshot, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 ||
        ::lseek(snapshot, 0, SEEK_SET) != 0)
        throw cannot_copy(errno);
    closer.fd = -1;
    return snapshot;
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
    fd_ = ::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
    if (::fstat(fd_, &identity_) != 0) {
        const int err = errno;
        ::close(fd_);
        throw HostError(kExitDump, SystemMessage("cannot read " + where, err));
    }
    try {
        snapshot_fd_ = take_snapshot();
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

HeldDump::~HeldDump() {
    ::close(snapshot_fd_);
    ::close(fd_);
}

void HeldDump::check_unchanged() const {
    // By the path first: a file that lost its name has a new change time too.
    std::string what;
    struct stat named {}, now {};
    if (::stat(path_.c_str(), &named) != 0) {
        what = errno == ENOENT ? std::string("it was removed") : SystemMessage("it cannot be looked at", errno);
    } else if (named.st_dev != identity_.st_dev || named.st_ino != identity_.st_ino) {
        what = "another file took its name";
    } else if (::fstat(fd_, &now) != 0) {
        what = SystemMessage("it cannot be looked at", errno);
    } else if (now.st_size != identity_.st_size) {
        what = "its size went from " + std::to_string(identity_.st_size) + " to " + std::to_string(now.st_size) +
               " bytes";
    } else if (!SameTime(now.st_mtim, identity_.st_mtim) || !SameTime(now.st_ctim, identity_.st_ctim)) {
        what = "it was modified";
    } else {
        return;
    }
    throw HostError(kExitDump, "dump " + path_ + ": the dump changed while it was converted (" + what +
                                   "); nothing written");
}

} // namespace qvx::host
