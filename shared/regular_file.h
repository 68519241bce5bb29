// Reading files the program did not make: regular files only, opened without
// ever waiting. A plain open() of a FIFO waits for a writer, for ever when
// there is none; opening a device may wait or act on the device, and one
// like /dev/zero reads on for ever. Plain C++ and POSIX: shared by the viewer
// and the converter host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvx {

enum class TRegularFileStatus {
    Ok,
    NotOpened,   // missing, no rights, a link to nothing
    NotRegular,  // a FIFO, a device, a socket, a folder
    TooLarge,    // more bytes than the limit
    ReadFailed,  // an error while looking at the open file or reading it
};

struct TRegularFileResult {
    TRegularFileStatus status = TRegularFileStatus::NotOpened;
    // errno of a failed open, fstat or read; EISDIR for a folder, else 0.
    int error = 0;
};

// Opens path (links followed) for reading when it is a regular file. What is
// no regular file is not even opened when that shows beforehand; the check
// on the open descriptor holds when it changed between. On Ok, fd is the
// descriptor (close-on-exec; its reads wait for data as usual), the caller's
// to close, and size the size the file states; otherwise fd is -1.
TRegularFileResult OpenRegular(const char* path, int& fd, std::uint64_t& size);

// Where ReadRegular puts the bytes: resized as the reads go on (the bytes
// already read kept), and to the number read at the end.
class TByteSink {
public:
    virtual ~TByteSink() = default;
    // The buffer resized to size bytes; nullptr when it cannot grow.
    virtual char* Resize(std::size_t size) = 0;
};

// A sink into a std::string.
class TStringSink : public TByteSink {
public:
    explicit TStringSink(std::string& text) : text_(text) {}
    char* Resize(std::size_t size) override {
        text_.resize(size);
        return text_.data();
    }

private:
    std::string& text_;
};

// The whole of a regular file of at most limit bytes into sink. The limit
// holds for the bytes read, whatever size the file states (the files of
// /proc state 0): the reads end at the first whole 4 KiB past the limit.
// On a failure the sink's content is unspecified.
TRegularFileResult ReadRegular(const char* path, std::uint64_t limit, TByteSink& sink);

} // namespace qvx
