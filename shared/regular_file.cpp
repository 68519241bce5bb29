#include "regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx {
namespace {

TRegularFileResult Result(TRegularFileStatus status, int error = 0) { return {status, error}; }

TRegularFileResult NotRegular(const struct stat& st) {
    return Result(TRegularFileStatus::NotRegular, S_ISDIR(st.st_mode) ? EISDIR : 0);
}

} // namespace

TRegularFileResult OpenRegular(const char* path, int& fd, std::uint64_t& size) {
    fd = -1;
    size = 0;
    struct stat st {};
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return NotRegular(st);
    int opened;
    do {
        opened = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return Result(TRegularFileStatus::NotOpened, errno);
    TRegularFileResult result = Result(TRegularFileStatus::Ok);
    int flags = 0;
    if (::fstat(opened, &st) != 0 || (flags = ::fcntl(opened, F_GETFL)) < 0) {
        result = Result(TRegularFileStatus::ReadFailed, errno);
    } else if (!S_ISREG(st.st_mode)) {
        result = NotRegular(st);
    } else if (::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        result = Result(TRegularFileStatus::ReadFailed, errno);
    }
    if (result.status != TRegularFileStatus::Ok) {
        ::close(opened);
        return result;
    }
    fd = opened;
    size = std::uint64_t(st.st_size);
    return result;
}

TRegularFileResult ReadRegular(const char* path, std::uint64_t limit, TByteSink& sink) {
    int fd = -1;
    std::uint64_t stated = 0;
    TRegularFileResult result = OpenRegular(path, fd, stated);
    if (result.status != TRegularFileStatus::Ok) return result;
    if (stated > limit) {
        ::close(fd);
        return Result(TRegularFileStatus::TooLarge);
    }
    // Room for what the file states and one byte more: the last read then
    // finds the end, or tells a file that holds more than it states. A file
    // that states no size (those of /proc) is read in growing blocks of
    // whole 4 KiB (some of them read only in whole entries), and the reads
    // end with the block that passes the limit.
    constexpr std::uint64_t kPage = 4096, kFirstBlock = std::uint64_t(64) << 10;
    const std::uint64_t most = limit / kPage * kPage + kPage;
    std::uint64_t room = std::min(stated > 0 ? stated + 1 : kFirstBlock, most);
    char* buffer = sink.Resize(std::size_t(room));
    std::uint64_t got = 0;
    while (buffer && got <= limit) {
        if (got == room) {
            room = std::min(most, std::max(got * 2, kFirstBlock));
            if (!(buffer = sink.Resize(std::size_t(room)))) break;
        }
        const ssize_t n = ::read(fd, buffer + got, std::size_t(room - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            result = Result(TRegularFileStatus::ReadFailed, errno);
            break;
        }
        if (n == 0) break;
        got += std::uint64_t(n);
    }
    ::close(fd);
    if (!buffer) return Result(TRegularFileStatus::ReadFailed, ENOMEM);
    if (result.status != TRegularFileStatus::Ok) return result;
    if (got > limit) return Result(TRegularFileStatus::TooLarge);
    if (!sink.Resize(std::size_t(got))) return Result(TRegularFileStatus::ReadFailed, ENOMEM);
    return result;
}

} // namespace qvx
