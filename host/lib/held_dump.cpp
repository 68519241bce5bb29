#include "held_dump.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "host_error.h"
#include "input_file.h"

namespace qvx::host {
namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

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
}

HeldDump::~HeldDump() { ::close(fd_); }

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
