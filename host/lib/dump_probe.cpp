#include "dump_probe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "cp1251_text.h"
#include "held_dump.h"
#include "host_error.h"
#include "kit/zero_run.h"

namespace qvx::host {
namespace {

constexpr std::uint64_t kHeaderSize = 7;
constexpr std::uint32_t kFormatSize = 36;
// A section head is at most 1 + 255 + 4 bytes; heads are read in pieces of
// kChainPiece, runs of zeros in pieces of the whole buffer.
constexpr std::size_t kChainPiece = 64 << 10;
constexpr std::size_t kBufferSize = 1 << 20;
// Runs of empty sections at least this long are left out of the copy
// (shorter ones are copied with the sections around them, their zeros as
// holes).
constexpr std::uint64_t kSkippedRun = 1 << 20;

bool AllZero(const unsigned char* p, std::size_t n) {
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

std::uint32_t U32(const unsigned char* b) {
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

// The dump's bytes through one buffer, read forward in large pieces.
class ChainReader {
public:
    ChainReader(int fd, std::uint64_t size)
        : fd_(fd), size_(size), buf_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)) {}

    // The n bytes at pos (pos + n within the file), or null when they cannot be read.
    const unsigned char* at(std::uint64_t pos, std::size_t n) {
        if (pos >= start_ && pos + n <= start_ + length_) return buf_.get() + (pos - start_);
        const std::size_t want = std::size_t(std::min<std::uint64_t>(std::max(n, kChainPiece), size_ - pos));
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd_, buf_.get() + got, want - got, off_t(pos + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                length_ = 0;
                if (r == 0) errno = EIO;  // the file became shorter
                return nullptr;
            }
            got += std::size_t(r);
        }
        start_ = pos;
        length_ = got;
        return buf_.get();
    }

    // The first offset at or after pos that holds a non-zero byte (the size
    // when there is none); holes are not read. As the kits' lookup finds it
    // (kit/zero_run.h), a buffer of zeros tested in one go.
    std::uint64_t zero_run_end(std::uint64_t pos) {
        length_ = 0;
        std::uint64_t at = pos;
        bool holes = true;
        while (at < size_) {
            std::uint64_t data_end = size_;
            if (holes) {
                const off_t data = ::lseek(fd_, off_t(at), SEEK_DATA);
                if (data < 0 && errno == ENXIO) return size_;  // nothing but a hole from here on
                if (data < 0) {
                    holes = false;  // not known here: read everything
                } else if (std::uint64_t(data) > at) {
                    at = std::min<std::uint64_t>(std::uint64_t(data), size_);
                    continue;
                } else if (const off_t hole = ::lseek(fd_, off_t(at), SEEK_HOLE); hole > off_t(at) && std::uint64_t(hole) < size_) {
                    data_end = std::uint64_t(hole);
                }
            }
            while (at < data_end) {
                const std::size_t want = std::size_t(std::min<std::uint64_t>(data_end - at, kBufferSize));
                const ssize_t got = ::pread(fd_, buf_.get(), want, off_t(at));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return at;
                const std::size_t n = std::size_t(got);
                if (AllZero(buf_.get(), n)) {
                    at += n;
                    continue;
                }
                return at + ::zero_prefix_length(buf_.get(), std::uint32_t(n));
            }
        }
        return size_;
    }

private:
    int fd_;
    std::uint64_t size_;
    std::unique_ptr<unsigned char[]> buf_;
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
};

// A log archive (ZIP: a local file head, or the end record of an empty
// one) given in the dump's place.
bool StartsAsAnArchive(ChainReader& in, std::uint64_t size) {
    if (size < 4) return false;
    const unsigned char* p = in.at(0, 4);
    return p && p[0] == 'P' && p[1] == 'K' && ((p[2] == 3 && p[3] == 4) || (p[2] == 5 && p[3] == 6));
}

// The ranges a copy needs: the sections, with the runs of empty sections
// between them left out where they are long.
class CopyRanges {
public:
    explicit CopyRanges(DumpChain& chain) : chain_(chain) {}
    void sections(std::uint64_t from, std::uint64_t to) {
        if (open_ && from - end_ < kSkippedRun) {
            end_ = to;
            return;
        }
        close();
        start_ = from;
        end_ = to;
        open_ = true;
    }
    void close() {
        if (!open_) return;
        chain_.copy.emplace_back(off_t(start_), off_t(end_));
        chain_.copy_bytes += end_ - start_;
        open_ = false;
    }

private:
    DumpChain& chain_;
    std::uint64_t start_ = 0, end_ = 0;
    bool open_ = false;
};

} // namespace

DumpChain ReadDumpChain(int fd, std::uint64_t size, const std::string& path) {
    const std::string where = "dump " + path;
    ChainReader in(fd, size);
    auto no_dump = [&](const std::string& why) {
        if (StartsAsAnArchive(in, size))
            return HostError(kExitDump, where + ": not a dump: it is an archive (ZIP), such as a converted log (.qvd)");
        return HostError(kExitDump, where + ": not a dump (" + why);
    };
    if (size < kHeaderSize)
        throw no_dump(std::to_string(size) + (size == 1 ? " byte" : " bytes") + ", shorter than the 7-byte header)");

    DumpChain chain;
    DumpFormat& out = chain.format;
    CopyRanges copy(chain);
    copy.sections(0, kHeaderSize);
    out.section_bytes = kHeaderSize;
    bool have_format = false;
    std::uint64_t format_off = 0;
    std::uint32_t format_len = 0;
    std::uint64_t pos = kHeaderSize;
    // Sections that break off before any "format" section are no dump's
    // that was cut short: the file is something else (a text, a PDF, an
    // archive given in the dump's place); or a dump of which no more than
    // that has been written yet.
    auto broken = [&](bool of_format, const std::string& detail) {
        if (!have_format && !of_format) {
            if (StartsAsAnArchive(in, size)) throw no_dump("");
            throw DumpCutShort(kExitDump, where + ": not a dump (no \"format\" section before its sections break off): " + detail);
        }
        throw DumpCutShort(kExitDump, where + ": truncated: " + detail);
    };
    while (pos < size) {
        const unsigned char* p = in.at(pos, 1);
        if (!p) throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
        const unsigned name_len = p[0];
        const std::uint64_t head_end = pos + 1 + name_len + 4;
        if (head_end > size) {
            // Zeros to the end (padding of a copied dump, shorter than an
            // empty section): the chain ends here, as the kits' lookup ends
            // at a head cut short; anything else is a dump cut short.
            const unsigned char* rest = in.at(pos, std::size_t(size - pos));
            if (!rest) throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
            if (AllZero(rest, std::size_t(size - pos))) break;
            broken(false, "the section head at offset " + std::to_string(pos) + " runs past the end of the file");
        }
        const unsigned char* head = in.at(pos + 1, name_len + 4u);
        if (!head) throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
        const std::uint32_t data_len = U32(head + name_len);
        if (name_len == 0 && data_len == 0) {
            // An empty section: the first of a run of them, one for every
            // five zero bytes from here.
            const std::uint64_t sections = (in.zero_run_end(head_end) - pos) / 5;
            out.section_count += sections;
            pos += sections * 5;
            continue;
        }
        const std::string name(reinterpret_cast<const char*>(head), name_len);
        if (head_end + data_len > size)
            broken(name == "format", "section \"" + Printable(Cp1251ToUtf8(name)) + "\" at offset " +
                                               std::to_string(pos) + " declares " + std::to_string(data_len) +
                                               " bytes, only " + std::to_string(size - head_end) + " follow");
        if (!have_format && name == "format") {
            have_format = true;
            format_off = head_end;
            format_len = data_len;
        }
        ++out.section_count;
        out.section_bytes += head_end + data_len - pos;
        copy.sections(pos, head_end + data_len);
        pos = head_end + data_len;
    }
    copy.close();
    if (!have_format) {
        if (StartsAsAnArchive(in, size)) throw no_dump("");
        throw HostError(kExitDump, where + ": no \"format\" section");
    }
    if (format_len < kFormatSize)
        throw HostError(kExitDump, where + ": the \"format\" section holds " + std::to_string(format_len) +
                                       " bytes, 36 expected");
    if (out.section_bytes > kLargestDump)
        throw HostError(kExitDump, where + ": too large: its sections hold " + std::to_string(out.section_bytes) +
                                       " bytes, more than any kit reads (" + std::to_string(kLargestDump) + ")");
    const unsigned char* fmt = in.at(format_off, kFormatSize);
    if (!fmt) throw HostError(kExitDump, SystemMessage("cannot read " + where, errno));
    std::size_t n = 0;
    while (n < 32 && fmt[n] != 0) ++n;
    out.system_name.assign(reinterpret_cast<const char*>(fmt), n);
    out.format_id = std::uint16_t(fmt[32] | (fmt[33] << 8));
    out.format_ver = std::uint16_t(fmt[34] | (fmt[35] << 8));
    return chain;
}

DumpFormat ProbeDump(const std::string& path) { return ProbeDump(HeldDump(path)); }

DumpFormat ProbeDump(const HeldDump& file) { return ReadDumpChain(file.fd(), file.size(), file.path()).format; }

} // namespace qvx::host
