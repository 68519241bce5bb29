#include "input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::host {

InputFile::InputFile(const std::string& path) {
    // Something that is no regular file is not even opened when that shows
    // beforehand; the check after the open holds when it changed between.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        status_ = Status::kNotRegular;
        return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        status_ = Status::kCannotOpen;
        error_ = errno;
        return;
    }
    int flags = 0;
    if (::fstat(fd_, &st) != 0 || (flags = ::fcntl(fd_, F_GETFL)) < 0) {
        status_ = Status::kCannotRead;
        error_ = errno;
    } else if (!S_ISREG(st.st_mode)) {
        status_ = Status::kNotRegular;
    } else if (::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        status_ = Status::kCannotRead;
        error_ = errno;
    } else {
        status_ = Status::kOk;
        size_ = std::uint64_t(st.st_size);
        return;
    }
    ::close(fd_);
    fd_ = -1;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace qvx::host
