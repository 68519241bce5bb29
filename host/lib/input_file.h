// The files qvbconv reads itself, the dump and the settings file: regular
// files only, opened without ever waiting (OpenRegular of the library the
// host shares with the viewer).
#pragma once

#include <cstdint>
#include <string>

#include "file_util.h"

namespace qvx::host {

class InputFile {
public:
    enum class Status { kOk, kCannotOpen, kCannotRead, kNotRegular };

    // Opens path (links followed) for reading when it is a regular file.
    explicit InputFile(const std::string& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    Status status() const { return status_; }
    // errno of a failed open or fstat.
    int error() const { return error_; }
    // The descriptor (close-on-exec, blocking reads); -1 unless kOk.
    int fd() const { return fd_.get(); }
    std::uint64_t size() const { return size_; }

private:
    Status status_ = Status::kCannotOpen;
    int error_ = 0;
    UniqueFd fd_;
    std::uint64_t size_ = 0;
};

} // namespace qvx::host
