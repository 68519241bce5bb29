#include "zip_writer.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <zlib.h>

#include "cp1251_text.h"

namespace qvx::host {
namespace {

constexpr std::uint32_t kLocalSig = 0x04034B50, kCentralSig = 0x02014B50, kEndSig = 0x06054B50;
constexpr std::uint16_t kVersionNeeded = 20;          // deflate
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | 20; // Unix, 2.0
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
constexpr std::size_t kMaxMembers = 0xFFFE;
constexpr std::size_t kChunk = 64 * 1024;

void Put16(unsigned char* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

struct FileSource {
    std::FILE* f;
    bool failed = false;
    static std::size_t Read(void* ctx, unsigned char* buf, std::size_t room) {
        auto* s = static_cast<FileSource*>(ctx);
        const std::size_t n = std::fread(buf, 1, room, s->f);
        if (n < room && std::ferror(s->f)) s->failed = true;
        return n;
    }
};

struct MemorySource {
    std::string_view data;
    static std::size_t Read(void* ctx, unsigned char* buf, std::size_t room) {
        auto* s = static_cast<MemorySource*>(ctx);
        const std::size_t n = std::min(room, s->data.size());
        std::memcpy(buf, s->data.data(), n);
        s->data.remove_prefix(n);
        return n;
    }
};

} // namespace

void DosDateTime(std::time_t t, std::uint16_t& dos_time, std::uint16_t& dos_date) {
    std::tm tm{};
    if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
        dos_time = 0;
        dos_date = (1 << 5) | 1; // 1980-01-01
        return;
    }
    if (tm.tm_year > 207) tm.tm_year = 207; // the 7-bit year ends in 2107
    dos_time = std::uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    dos_date = std::uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

ZipWriter::ZipWriter(std::FILE* out, int level) : out_(out), level_(level) {}

void ZipWriter::write(const void* data, std::size_t n) {
    if (n && std::fwrite(data, 1, n, out_) != n) throw ZipError(std::string("write failed: ") + std::strerror(errno));
}

std::uint64_t ZipWriter::tell() {
    const off_t pos = ::ftello(out_);
    if (pos < 0) throw ZipError(std::string("cannot tell position: ") + std::strerror(errno));
    return std::uint64_t(pos);
}

void ZipWriter::seek(std::uint64_t pos) {
    if (::fseeko(out_, off_t(pos), SEEK_SET) != 0) throw ZipError(std::string("seek failed: ") + std::strerror(errno));
}

void ZipWriter::add_file(const std::string& name, const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) throw ZipError("cannot open " + path + ": " + std::strerror(errno));
    struct stat st;
    std::time_t mtime = std::time(nullptr);
    if (::fstat(::fileno(f.get()), &st) == 0) mtime = st.st_mtime;
    FileSource src{f.get()};
    add(name, mtime, &FileSource::Read, &src);
    if (src.failed) throw ZipError("cannot read " + path + ": " + std::strerror(errno));
}

void ZipWriter::add_bytes(const std::string& name, std::string_view data, std::time_t mtime) {
    MemorySource src{data};
    add(name, mtime, &MemorySource::Read, &src);
}

void ZipWriter::add(const std::string& name, std::time_t mtime, Reader read, void* ctx) {
    if (finished_) throw ZipError("archive already finished");
    if (entries_.size() >= kMaxMembers) throw ZipError("too many members for a ZIP archive without ZIP64");
    Entry e;
    if (IsAscii(name)) {
        e.name = name;
    } else {
        e.name = IsValidUtf8(name) ? name : Cp1251ToUtf8(name);
        e.flags |= kFlagUtf8;
    }
    if (e.name.empty() || e.name.size() > 0xFFFF) throw ZipError("bad member name: " + name);
    DosDateTime(mtime, e.dos_time, e.dos_date);
    e.offset = tell();
    if (e.offset >= kMax32) throw ZipError("archive larger than 4 GiB (ZIP64 is not written)");

    unsigned char head[30] = {};
    Put32(head + 0, kLocalSig);
    Put16(head + 4, kVersionNeeded);
    Put16(head + 6, e.flags);
    Put16(head + 8, kMethodDeflate);
    Put16(head + 10, e.dos_time);
    Put16(head + 12, e.dos_date);
    // CRC and sizes (14..25) are patched once the data is written.
    Put16(head + 26, std::uint16_t(e.name.size()));
    Put16(head + 28, 0);
    write(head, sizeof head);
    write(e.name.data(), e.name.size());

    z_stream zs{};
    if (deflateInit2(&zs, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ZipError("zlib: deflateInit2 failed");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, &deflateEnd);
    std::unique_ptr<unsigned char[]> in(new unsigned char[kChunk]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[kChunk]);
    uLong crc = crc32(0L, Z_NULL, 0);
    bool eof = false;
    while (!eof) {
        const std::size_t n = read(ctx, in.get(), kChunk);
        eof = n == 0;
        crc = crc32(crc, in.get(), uInt(n));
        e.uncompressed += n;
        if (e.uncompressed >= kMax32) throw ZipError("member " + name + " is 4 GiB or larger (ZIP64 is not written)");
        zs.next_in = in.get();
        zs.avail_in = uInt(n);
        const int flush = eof ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            zs.next_out = out.get();
            zs.avail_out = uInt(kChunk);
            rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR) throw ZipError("zlib: deflate failed");
            const std::size_t produced = kChunk - zs.avail_out;
            write(out.get(), produced);
            e.compressed += produced;
        } while (zs.avail_out == 0 || (eof && rc != Z_STREAM_END));
    }
    if (e.compressed >= kMax32 || e.offset + 30 + e.name.size() + e.compressed >= kMax32)
        throw ZipError("archive larger than 4 GiB (ZIP64 is not written)");
    e.crc = std::uint32_t(crc);

    const std::uint64_t end = tell();
    unsigned char patch[12];
    Put32(patch + 0, e.crc);
    Put32(patch + 4, std::uint32_t(e.compressed));
    Put32(patch + 8, std::uint32_t(e.uncompressed));
    seek(e.offset + 14);
    write(patch, sizeof patch);
    seek(end);
    entries_.push_back(std::move(e));
}

void ZipWriter::finish() {
    if (finished_) return;
    const std::uint64_t cd_start = tell();
    for (const Entry& e : entries_) {
        unsigned char h[46] = {};
        Put32(h + 0, kCentralSig);
        Put16(h + 4, kVersionMadeBy);
        Put16(h + 6, kVersionNeeded);
        Put16(h + 8, e.flags);
        Put16(h + 10, kMethodDeflate);
        Put16(h + 12, e.dos_time);
        Put16(h + 14, e.dos_date);
        Put32(h + 16, e.crc);
        Put32(h + 20, std::uint32_t(e.compressed));
        Put32(h + 24, std::uint32_t(e.uncompressed));
        Put16(h + 28, std::uint16_t(e.name.size()));
        // extra, comment, disk number, internal attributes: 0
        Put32(h + 38, std::uint32_t(0100644u) << 16); // regular file, rw-r--r--
        Put32(h + 42, std::uint32_t(e.offset));
        write(h, sizeof h);
        write(e.name.data(), e.name.size());
    }
    const std::uint64_t cd_end = tell();
    if (cd_end >= kMax32) throw ZipError("archive larger than 4 GiB (ZIP64 is not written)");
    unsigned char end[22] = {};
    Put32(end + 0, kEndSig);
    Put16(end + 8, std::uint16_t(entries_.size()));
    Put16(end + 10, std::uint16_t(entries_.size()));
    Put32(end + 12, std::uint32_t(cd_end - cd_start));
    Put32(end + 16, std::uint32_t(cd_start));
    write(end, sizeof end);
    if (std::fflush(out_) != 0) throw ZipError(std::string("write failed: ") + std::strerror(errno));
    finished_ = true;
}

} // namespace qvx::host
