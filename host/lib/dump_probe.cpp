#include "dump_probe.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cp1251_text.h"
#include "host_error.h"

namespace qvx::host {
namespace {

constexpr std::uint64_t kHeaderSize = 7;
constexpr std::uint32_t kFormatSize = 36;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadAt(int fd, void* buf, std::size_t n, std::uint64_t off) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, off_t(off));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= std::size_t(r);
        off += std::uint64_t(r);
    }
    return true;
}

std::uint32_t U32(const unsigned char* b) {
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

} // namespace

DumpFormat ProbeDump(const std::string& path) {
    const std::string where = "dump " + path;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw HostError(kExitDump, SystemMessage("cannot open " + where, errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
    if (!S_ISREG(st.st_mode)) throw HostError(kExitDump, where + ": not a regular file");
    const std::uint64_t size = std::uint64_t(st.st_size);
    if (size < kHeaderSize)
        throw HostError(kExitDump, where + ": truncated: " + std::to_string(size) + " bytes, shorter than the 7-byte header");

    DumpFormat out;
    bool have_format = false;
    std::uint64_t format_off = 0;
    std::uint32_t format_len = 0;
    std::uint64_t pos = kHeaderSize;
    while (pos < size) {
        unsigned char name_len = 0;
        if (!ReadAt(fd.get(), &name_len, 1, pos)) throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
        const std::uint64_t head_end = pos + 1 + name_len + 4;
        if (head_end > size)
            throw HostError(kExitDump, where + ": truncated: the section head at offset " + std::to_string(pos) +
                                           " runs past the end of the file");
        unsigned char head[255 + 4];
        if (!ReadAt(fd.get(), head, name_len + 4u, pos + 1))
            throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
        const std::string name(reinterpret_cast<const char*>(head), name_len);
        const std::uint32_t data_len = U32(head + name_len);
        if (head_end + data_len > size)
            throw HostError(kExitDump, where + ": truncated: section \"" + Printable(Cp1251ToUtf8(name)) +
                                           "\" at offset " + std::to_string(pos) + " declares " +
                                           std::to_string(data_len) + " bytes, only " +
                                           std::to_string(size - head_end) + " follow");
        if (!have_format && name == "format") {
            have_format = true;
            format_off = head_end;
            format_len = data_len;
        }
        ++out.section_count;
        pos = head_end + data_len;
    }
    if (!have_format) throw HostError(kExitDump, where + ": no \"format\" section");
    if (format_len < kFormatSize)
        throw HostError(kExitDump, where + ": the \"format\" section holds " + std::to_string(format_len) +
                                       " bytes, 36 expected");
    unsigned char fmt[kFormatSize];
    if (!ReadAt(fd.get(), fmt, kFormatSize, format_off))
        throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
    std::size_t n = 0;
    while (n < 32 && fmt[n] != 0) ++n;
    out.system_name.assign(reinterpret_cast<const char*>(fmt), n);
    out.format_id = std::uint16_t(fmt[32] | (fmt[33] << 8));
    out.format_ver = std::uint16_t(fmt[34] | (fmt[35] << 8));
    return out;
}

} // namespace qvx::host
