// Loading a large archive and inflating every member with TZipFile, against
// plain zlib inflating the same members from memory.
//
//   bench_viewer_zip [FRAMES] [ARCHIVE]
// An archive of the frame files of FRAMES frames (default 1000000) is
// written first (deflated, as the host packs) to a temporary file, or to
// ARCHIVE when that does not exist yet; an existing ARCHIVE is used as it is.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_text.h"
#include "zip_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// Appends the low byte first, the little-endian order ZIP fields use: 0x0014 becomes the bytes 14
// 00.
void put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// Writes the low half first, so the signature 0x04034B50 lands on disk as the bytes 50 4B 03 04.
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Negative window bits make zlib write raw deflate with no zlib header or trailer, the form a ZIP
// member holds. The output is sized by deflateBound, so one deflate call with Z_FINISH can finish
// the stream, and the string is then cut to total_out.
std::string rawDeflate(const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, uLong(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Each member gets a local header and its packed data, while its central record is gathered in
// memory. The central records and the end record follow all members. The central records carry
// only the signature, the local header's offset and the name; their other fields and those of the
// end record are zero.
bool writeArchive(const QString& path, long frames) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // One name per 500 frames, rounded up, so the default 1000000 frames give 2000 members.
    const auto names = qvx::bench::FrameFileNames(frames);
    std::string central;
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string text = qvx::bench::FrameFile(int(i));
        const std::string packed = rawDeflate(text);
        // The CRC is taken over the uncompressed text, as the local header stores it.
        const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
        std::string h;
        // Version 20, flags 0, method 8 (deflate), a zero time and date, then the CRC, the packed
        // size, the plain size, the name length and no extra field.
        put32(h, 0x04034B50);
        put16(h, 20);
        put16(h, 0);
        put16(h, 8);
        put32(h, 0);
        put32(h, crc);
        put32(h, std::uint32_t(packed.size()));
        put32(h, std::uint32_t(text.size()));
        put16(h, std::uint32_t(names[i].size()));
        put16(h, 0);
        h += names[i];
        f.write(h.data(), qint64(h.size()));
        f.write(packed.data(), qint64(packed.size()));
        put32(central, 0x02014B50);
        central += std::string(38, '\0');
        put32(central, offset);
        central += names[i];
        // The next member starts after the fixed 30 bytes, the name and the packed data.
        offset += std::uint32_t(h.size() + packed.size());
    }
    std::string end;
    put32(end, 0x06054B50);
    end += std::string(18, '\0');
    f.write(central.data(), qint64(central.size()));
    f.write(end.data(), qint64(end.size()));
    return true;
}

// A view into the buffer given to rawMembers: it is valid only while that QByteArray lives. packed
// is the deflated length and size the inflated length.
struct Raw {
    const char* data;
    std::size_t packed;
    std::size_t size;
};

// The members' raw deflate data, found by walking the local headers.
std::vector<Raw> rawMembers(const QByteArray& file) {
    std::vector<Raw> out;
    const char* d = file.constData();
    std::size_t pos = 0, n = std::size_t(file.size());
    // Reads little-endian fields byte by byte, through uint8_t so no char sign-extends.
    auto u16 = [&](std::size_t p) { return std::uint32_t(std::uint8_t(d[p]) | std::uint8_t(d[p + 1]) << 8); };
    auto u32 = [&](std::size_t p) { return u16(p) | u16(p + 2) << 16; };
    // Stops at the first signature that is not a local header, which is where the central
    // directory begins, or when fewer than 30 bytes remain.
    while (pos + 30 <= n && u32(pos) == 0x04034B50) {
        // The data starts after the 30-byte header, the name (length at +26) and the extra field
        // (length at +28). The packed size is at +18 and the plain size at +22.
        const std::size_t at = pos + 30 + u16(pos + 26) + u16(pos + 28);
        out.push_back({d + at, u32(pos + 18), u32(pos + 22)});
        pos = at + u32(pos + 18);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 1000000;
    QTemporaryDir tmp;
    QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path() + "/big.qvd";
    // An existing file is used as it is; only a missing one is written.
    if (!QFile::exists(path) && !writeArchive(path, frames)) return 1;

    // Warm the page cache so both sides read from memory.
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        (void)f.readAll();
    }
    // Each figure keeps the least time of five rounds. total and members come from TZipFile.
    double ours = 0, plain = 0, plainCrc = 0, total = 0;
    int members = 0;
    for (int round = 0; round < 5; ++round) {
        {
            const auto t0 = Clock::now();
            qvx::TZipFile zip;
            zip.LoadArchive(path);
            qint64 sum = 0;
            for (int i = 0; i < zip.MemberCount(); ++i) sum += zip.MemberText(i).size();
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            if (round == 0 || t < ours) ours = t;
            total = double(sum);
            members = zip.MemberCount();
        }
        // The two plain passes differ only in crc32, so the printed ratios separate inflating from
        // checking.
        for (bool withCrc : {false, true}) {
            const auto t0 = Clock::now();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray file = f.readAll();
            for (const Raw& m : rawMembers(file)) {
                // The buffer is exactly the stored size, so one inflate with Z_FINISH must reach
                // Z_STREAM_END and fill it. Any other outcome ends the bench with status 1.
                std::vector<char> out(m.size);
                z_stream zs{};
                inflateInit2(&zs, -MAX_WBITS);
                zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.data));
                zs.avail_in = uInt(m.packed);
                zs.next_out = reinterpret_cast<Bytef*>(out.data());
                zs.avail_out = uInt(out.size());
                if (inflate(&zs, Z_FINISH) != Z_STREAM_END || zs.total_out != m.size) {
                    std::fprintf(stderr, "plain inflate failed\n");
                    return 1;
                }
                inflateEnd(&zs);
                if (withCrc) (void)crc32(0, reinterpret_cast<const Bytef*>(out.data()), uInt(out.size()));
            }
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            // Picks the figure this pass updates, keeping its least time.
            double& slot = withCrc ? plainCrc : plain;
            if (round == 0 || t < slot) slot = t;
        }
    }
    std::printf("archive: %d members, %.1f MB inflated, %.1f MB on disk\n", members, total / 1e6,
                double(QFile(path).size()) / 1e6);
    std::printf("TZipFile load + every member: %.3f s (%.1f MB/s)\n", ours, total / 1e6 / ours);
    std::printf("plain zlib inflate:           %.3f s\n", plain);
    std::printf("plain zlib inflate + crc32:   %.3f s\n", plainCrc);
    std::printf("ratio ours/plain inflate: %.2fx (target <= 1.2x); ours/inflate+crc: %.2fx\n", ours / plain,
                ours / plainCrc);
    return 0;
}
