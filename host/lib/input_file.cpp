/*
 * Opens an input file with OpenRegular and maps its result onto InputFile's own status, keeping
 * the descriptor and size, or the errno.
 */
#include "input_file.h"

#include "regular_file.h"

namespace qvx::host {

InputFile::InputFile(const std::string& path) {
    std::uint64_t size = 0;
    int fd = -1;
    const TRegularFileResult opened = OpenRegular(path.c_str(), fd, size);
    // The descriptor is owned before the status is examined, so whatever OpenRegular left in fd is
    // closed with the object.
    fd_.reset(fd);
    switch (opened.status) {
    case TRegularFileStatus::Ok:
        status_ = Status::kOk;
        size_ = size;
        break;
    case TRegularFileStatus::NotOpened:
        status_ = Status::kCannotOpen;
        error_ = opened.error;
        break;
    case TRegularFileStatus::NotRegular:
        status_ = Status::kNotRegular;
        break;
    // Both become kCannotRead and size_ stays 0.
    case TRegularFileStatus::TooLarge:
    case TRegularFileStatus::ReadFailed:
        status_ = Status::kCannotRead;
        error_ = opened.error;
        break;
    }
}

} // namespace qvx::host
