/*
 * Builds the byte images of dump files for tests: a header, then sections that each hold a
 * one-byte name length, the name, a four-byte little-endian data length and the data. Free helpers
 * write little-endian integers, floats, fixed-width text and three time layouts into a byte vector
 * that grows with zeros as needed. DumpBuilder appends one framed section per chained call to its
 * body; bytes() joins header and body, and save hands them to write_dump_file. While a
 * Text_field_override lives, every text that put_text writes is replaced by its text.
 * sample_dump_qvb004 assembles a complete dump, and save_large_dump_qvb004_01 streams a big one
 * straight to a file.
 */
#include "dump_builder.h"

#include "kit/cp1251.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace qvx::test {

// Only grows, filling with zeros and never shrinking, so a write past the end zero-pads the gap
// and a write inside the vector leaves its length alone.
static void ensure(Bytes& b, std::size_t size) {
    if (b.size() < size) b.resize(size, 0);
}

void put_u8(Bytes& b, std::size_t off, std::uint8_t v) {
    ensure(b, off + 1);
    b[off] = v;
}

// Little-endian, low byte first: 0x1234 is stored as 34 12.
void put_u16(Bytes& b, std::size_t off, std::uint16_t v) {
    ensure(b, off + 2);
    b[off] = std::uint8_t(v);
    b[off + 1] = std::uint8_t(v >> 8);
}

void put_u32(Bytes& b, std::size_t off, std::uint32_t v) {
    ensure(b, off + 4);
    for (int i = 0; i < 4; ++i) b[off + i] = std::uint8_t(v >> (8 * i));
}

// Copies the float's bit pattern unchanged and stores it as a little-endian 32-bit word.
void put_f32(Bytes& b, std::size_t off, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put_u32(b, off, bits);
}

namespace {
// The text of the live Text_field_override, if any.
std::optional<std::string>& text_override() {
    // A single process-wide slot: an override's destructor clears it whatever set it, so only one
    // override is meant to be live at a time.
    static std::optional<std::string> text;
    return text;
}
} // namespace

Text_field_override::Text_field_override(std::string text) { text_override() = std::move(text); }
Text_field_override::~Text_field_override() { text_override().reset(); }

// Writes exactly width bytes, cutting the text at width and zero-filling the rest: width 4 and
// "ab" give 'a' 'b' 0 0. A text of exactly width bytes gets no zero after it.
void put_text(Bytes& b, std::size_t off, std::size_t width, std::string_view text) {
    if (text_override()) text = *text_override();
    ensure(b, off + width);
    for (std::size_t i = 0; i < width; ++i) b[off + i] = i < text.size() ? std::uint8_t(text[i]) : 0;
}

// Six bytes in the order second, minute, hour, year - 2000, month, day, so 2014 is stored as 14.
void put_time_fields(Bytes& b, std::size_t off, const DumpTime& t) {
    ensure(b, off + 6);
    b[off + 0] = std::uint8_t(t.second);
    b[off + 1] = std::uint8_t(t.minute);
    b[off + 2] = std::uint8_t(t.hour);
    b[off + 3] = std::uint8_t(t.year - 2000);
    b[off + 4] = std::uint8_t(t.month);
    b[off + 5] = std::uint8_t(t.day);
}

// Year, second and minute take six bits and hour five; the month's two high bits go on top of b0
// and its two low bits on top of b1, and the day's bits 3-4 go on top of b2 and its bits 0-2 on
// top of b3. 2014-03-28 04:36:12 gives b0 0x0E, b1 0xCC, b2 0xE4, b3 0x84, returned as 0x84E4CC0E.
std::uint32_t packed_time(const DumpTime& t) {
    const unsigned yy = unsigned(t.year - 2000), mo = unsigned(t.month), d = unsigned(t.day);
    const std::uint8_t b0 = std::uint8_t((yy & 0x3F) | (((mo >> 2) & 3) << 6));
    const std::uint8_t b1 = std::uint8_t((unsigned(t.second) & 0x3F) | ((mo & 3) << 6));
    const std::uint8_t b2 = std::uint8_t((unsigned(t.minute) & 0x3F) | (((d >> 3) & 3) << 6));
    const std::uint8_t b3 = std::uint8_t((unsigned(t.hour) & 0x1F) | ((d & 7) << 5));
    return std::uint32_t(b0) | (std::uint32_t(b1) << 8) | (std::uint32_t(b2) << 16) | (std::uint32_t(b3) << 24);
}

void put_packed_time(Bytes& b, std::size_t off, const DumpTime& t) { put_u32(b, off, packed_time(t)); }

// Days since 1970-01-01 in the Gregorian calendar. January and February count as the end of the
// previous year, so each leap day falls last in its 400-year era. For 1970-01-01 this gives y
// 1969, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
static long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

// Seconds since 1970-01-01 00:00:00 with the fields taken as UTC, cut to 32 bits; 1970-01-02
// 00:00:00 gives 86400.
std::uint32_t seconds_time(const DumpTime& t) {
    const long long days = days_from_civil(t.year, unsigned(t.month), unsigned(t.day));
    return std::uint32_t(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
}

// Goes to minutes since the epoch, adds the offset and turns the count back into a date. The
// seconds field is copied from t unchanged. Example: 2014-01-31 23:30 plus 45 minutes gives
// 2014-02-01 00:15.
DumpTime add_minutes(const DumpTime& t, long long minutes) {
    long long total = days_from_civil(t.year, unsigned(t.month), unsigned(t.day)) * 1440 + t.hour * 60 +
                      t.minute + minutes;
    long long z = total / 1440;
    const long long rem = total % 1440;
    // Moves the day count so that zero is 0000-03-01, the start of a March-based era, which the
    // steps below assume.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    DumpTime out = t;
    // Months 1 and 2 were counted at the end of the March-based year, so they belong to the next
    // calendar year.
    out.year = int(y + (m <= 2));
    out.month = int(m);
    out.day = int(d);
    out.hour = int(rem / 60);
    out.minute = int(rem % 60);
    return out;
}

// The output buffer holds one byte more than the input, and the size utf8_to_cp1251 returns trims
// it to what was written.
std::string cp1251(std::string_view utf8) {
    const std::string in(utf8);
    std::string out(in.size() + 1, '\0');
    out.resize(kit_cp1251::utf8_to_cp1251(in.c_str(), out.data(), out.size()));
    return out;
}

// The default header is 'Q' 'V' 'B' and four zero bytes; header() replaces it whole.
DumpBuilder::DumpBuilder() : header_{'Q', 'V', 'B', 0, 0, 0, 0} {}

DumpBuilder& DumpBuilder::header(Bytes h) {
    header_ = std::move(h);
    return *this;
}

// Names longer than 255 bytes throw because their length is a single byte. section("fram", three
// bytes) appends 04 'f' 'r' 'a' 'm' 03 00 00 00 and then the data.
DumpBuilder& DumpBuilder::section(std::string_view name, Bytes data) {
    if (name.size() > 255) throw std::invalid_argument("section name longer than 255");
    body_.push_back(std::uint8_t(name.size()));
    body_.insert(body_.end(), name.begin(), name.end());
    const std::uint32_t len = std::uint32_t(data.size());
    for (int i = 0; i < 4; ++i) body_.push_back(std::uint8_t(len >> (8 * i)));
    body_.insert(body_.end(), data.begin(), data.end());
    return *this;
}

// Appends bytes with no section framing, for input that the framed helpers can't produce.
DumpBuilder& DumpBuilder::raw(Bytes data) {
    body_.insert(body_.end(), data.begin(), data.end());
    return *this;
}

// A 36-byte section: 32-byte name, id at 32, version at 34.
DumpBuilder& DumpBuilder::format(std::string_view system_name, std::uint16_t id, std::uint16_t ver) {
    Bytes b;
    put_text(b, 0, 32, system_name);
    put_u16(b, 32, id);
    put_u16(b, 34, ver);
    return section("format", b);
}

// 82 bytes: 32 + 16 + 16 bytes of text and three 6-byte times from offset 64.
DumpBuilder& DumpBuilder::basic_info_82(std::string_view kran_name, std::string_view kran_number,
                                        std::string_view device_number, const DumpTime& install,
                                        const DumpTime& setup, const DumpTime& import_dt) {
    Bytes b;
    put_text(b, 0, 32, kran_name);
    put_text(b, 32, 16, kran_number);
    put_text(b, 48, 16, device_number);
    put_time_fields(b, 64, install);
    put_time_fields(b, 70, setup);
    put_time_fields(b, 76, import_dt);
    return section("basic_info", b);
}

// 114 bytes: two 32-byte names, two 16-byte texts, then three 6-byte times from offset 96.
DumpBuilder& DumpBuilder::basic_info_114(std::string_view name1, std::string_view name2,
                                         std::string_view kran_number, std::string_view device_number,
                                         const DumpTime& install, const DumpTime& setup,
                                         const DumpTime& import_dt) {
    Bytes b;
    put_text(b, 0, 32, name1);
    put_text(b, 32, 32, name2);
    put_text(b, 64, 16, kran_number);
    put_text(b, 80, 16, device_number);
    put_time_fields(b, 96, install);
    put_time_fields(b, 102, setup);
    put_time_fields(b, 108, import_dt);
    return section("basic_info", b);
}

// 16 bytes, of which only the first four are set.
DumpBuilder& DumpBuilder::max_val(float q_max) {
    Bytes b(16, 0);
    put_f32(b, 0, q_max);
    return section("max_val", b);
}

// Thirteen 32-bit counters in 52 bytes; entries past the thirteenth are ignored and missing ones
// stay zero.
DumpBuilder& DumpBuilder::cycles(const std::vector<std::uint32_t>& counts13) {
    Bytes b(52, 0);
    for (std::size_t i = 0; i < 13 && i < counts13.size(); ++i) put_u32(b, i * 4, counts13[i]);
    return section("cycles", b);
}

DumpBuilder& DumpBuilder::blocks12(std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) {
    Bytes b;
    put_u32(b, 0, b1);
    put_u32(b, 4, b2);
    put_u32(b, 8, b3);
    return section("blocks", b);
}

// The 16-byte variant puts a zero word before the three values that blocks12 writes from offset 0.
DumpBuilder& DumpBuilder::blocks16(std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) {
    Bytes b;
    put_u32(b, 0, 0);
    put_u32(b, 4, b1);
    put_u32(b, 8, b2);
    put_u32(b, 12, b3);
    return section("blocks", b);
}

DumpBuilder& DumpBuilder::kran_optime(float mch, float q_sum, float np) {
    Bytes b(16, 0);
    put_f32(b, 0, mch);
    put_f32(b, 4, q_sum);
    put_f32(b, 8, np);
    return section("kran_optime", b);
}

// An 8-byte head of record size and count, then each record cut or zero-padded to exactly
// record_size bytes.
DumpBuilder& DumpBuilder::frames(std::string_view name, std::uint32_t record_size,
                                 const std::vector<Bytes>& records) {
    Bytes b;
    b.reserve(8 + std::size_t(record_size) * records.size());
    put_u32(b, 0, record_size);
    put_u32(b, 4, std::uint32_t(records.size()));
    for (const auto& r : records) {
        for (std::uint32_t i = 0; i < record_size; ++i) b.push_back(i < r.size() ? r[i] : 0);
    }
    return section(name, b);
}

// A 4-byte head holds record size, a zero byte and a 16-bit count. Each record has time fields at
// 0-5, the code at 6-7 and text after byte 8. A record_size below 8 cuts the time and code bytes
// as well.
DumpBuilder& DumpBuilder::event(std::uint8_t record_size, const std::vector<EventRecord>& records) {
    Bytes b;
    put_u8(b, 0, record_size);
    put_u8(b, 1, 0);
    put_u16(b, 2, std::uint16_t(records.size()));
    for (const auto& e : records) {
        Bytes r;
        put_time_fields(r, 0, e.time);
        put_u16(r, 6, e.code);
        if (record_size > 8) put_text(r, 8, std::size_t(record_size) - 8, e.text);
        r.resize(record_size, 0);
        b.insert(b.end(), r.begin(), r.end());
    }
    return section("event", b);
}

// A 26-byte head, then records built as 52 bytes and cut or zero-padded to record_size. Record
// bytes 1-2 stay zero and no seconds are stored. The count is a single byte.
DumpBuilder& DumpBuilder::bios_log(std::string_view platform, std::uint16_t platform_ver, std::uint16_t bios_ver,
                                   std::uint16_t record_size, const std::vector<ProgramRecord>& records) {
    Bytes b;
    put_text(b, 0, 18, platform);
    put_u16(b, 18, platform_ver);
    put_u16(b, 20, bios_ver);
    put_u16(b, 22, record_size);
    put_u8(b, 24, std::uint8_t(records.size()));
    put_u8(b, 25, 0);
    for (const auto& p : records) {
        Bytes r(52, 0);
        put_u8(r, 0, p.index);
        put_u8(r, 3, std::uint8_t(p.installed.minute));
        put_u8(r, 4, std::uint8_t(p.installed.hour));
        put_u8(r, 5, std::uint8_t(p.installed.year - 2000));
        put_u8(r, 6, std::uint8_t(p.installed.month));
        put_u8(r, 7, std::uint8_t(p.installed.day));
        put_u16(r, 8, p.version);
        put_text(r, 10, 12, p.build_date);
        put_text(r, 22, 30, p.system_name);
        r.resize(record_size, 0);
        b.insert(b.end(), r.begin(), r.end());
    }
    return section("bios_log", b);
}

// length_field is written as given, independent of memory.size(), so a test can make the two
// disagree.
DumpBuilder& DumpBuilder::fram(std::uint32_t length_field, const Bytes& memory) {
    Bytes b;
    put_u32(b, 0, length_field);
    b.insert(b.end(), memory.begin(), memory.end());
    return section("fram", b);
}

// Leaves the builder unchanged, so repeated calls return the same bytes.
Bytes DumpBuilder::bytes() const {
    Bytes out = header_;
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
}

void DumpBuilder::save(const std::string& path) const {
    const Bytes b = bytes();
    write_dump_file(path, b.data(), b.size());
}

// Opens the folder first and works relative to it, so the later unlinkat acts on the same
// directory. "a.bin" gives folder ".", "/x" gives "/", "d/x" gives "d".
void write_dump_file(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    auto failed = [&path](int err) { return std::runtime_error("cannot write " + path + ": " + std::strerror(err)); };
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) throw failed(errno);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        ::close(dir);
        throw failed(err);
    }
    int err = 0;
    for (std::size_t done = 0; done < size && err == 0;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        // An interrupted write is retried; a write that returns zero counts as EIO, so the loop
        // can't spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else if (n == 0) err = EIO;
        else done += std::size_t(n);
    }
    // Records the inode being written before closing it; if fstat fails, known stays false and
    // nothing is removed later.
    struct stat written {};
    const bool known = ::fstat(fd, &written) == 0;
    // A failing close also counts as a write error, but not over an earlier one.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        // What was written of it goes, while the name is still the file's.
        struct stat now {};
        // Removes the name only while it still refers to the device and inode just written, so a
        // different file that has taken that name stays.
        if (known && ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == written.st_dev &&
            now.st_ino == written.st_ino)
            ::unlinkat(dir, name.c_str(), 0);
        ::close(dir);
        throw failed(err);
    }
    ::close(dir);
}

// 26 bytes: packed time at 0-3, nine 16-bit fields at 4-21, then four single bytes at 22-25.
Bytes vtk500_14_record(const Vtk500_14_fields& f) {
    Bytes r(26, 0);
    put_packed_time(r, 0, f.time);
    put_u16(r, 4, f.angle);
    put_u16(r, 6, f.length);
    put_u16(r, 8, f.azimuth);
    put_u16(r, 10, f.p_piston);
    put_u16(r, 12, f.p_rod);
    put_u16(r, 14, f.load);
    put_u16(r, 16, f.reach);
    put_u16(r, 18, f.height);
    put_u16(r, 20, f.q_max);
    put_u8(r, 22, f.loading);
    put_u8(r, 23, f.reeving);
    put_u8(r, 24, f.actions);
    put_u8(r, 25, f.limits);
    return r;
}

// Values follow sines of phase = index * 0.05 and are scaled by 256 before masking. For index 0:
// angle 40 gives 10240, load 5 gives 1280, loading round(5 / 12 * 100) = 42, actions 1, and limits
// 0x10 because 0 % 5 == 0.
Bytes sample_vtk500_14_record(std::uint32_t index, const DumpTime& t) {
    Bytes r(26, 0);
    put_packed_time(r, 0, t);
    const double phase = index * 0.05;
    const double angle = 40.0 + 30.0 * std::sin(phase);
    put_u16(r, 4, std::uint16_t(std::lround(angle * 256)) & 0x7FFF);
    put_u16(r, 6, std::uint16_t(std::lround((12.0 + 8.0 * std::sin(phase / 3)) * 256)) & 0x3FFF);
    // The angle in degrees stays below 360, so it fits under bit 9, where index % 4 is placed.
    put_u16(r, 8, std::uint16_t((index * 7) % 360) | std::uint16_t((index % 4) << 9));
    put_u16(r, 10, std::uint16_t(std::lround((8.0 + 2.0 * std::sin(phase)) * 256 / 6.25)) & 0x7FFF);
    put_u16(r, 12, std::uint16_t(std::lround((3.0 + 1.0 * std::cos(phase)) * 256 / 6.25)) & 0x7FFF);
    const double load = 5.0 + 4.0 * std::fabs(std::sin(phase / 2));
    put_u16(r, 14, std::uint16_t(std::lround(load * 256)));
    put_u16(r, 16, std::uint16_t(std::lround((10.0 + 5.0 * std::cos(phase)) * 256)));
    put_u16(r, 18, std::uint16_t(std::lround((20.0 + 6.0 * std::sin(phase)) * 256)));
    put_u16(r, 20, std::uint16_t(std::lround(12.0 * 256)));
    put_u8(r, 22, std::uint8_t(std::lround(load / 12.0 * 100)));
    put_u8(r, 23, std::uint8_t(4 | (1 << 4)));
    put_u8(r, 24, std::uint8_t(1u << (index % 8)));
    put_u8(r, 25, std::uint8_t(index % 5 == 0 ? 0x10 : 0));
    return r;
}

// sub_number also serves as the format version, and 2 picks the 114-byte basic_info. Frame records
// lie one minute apart from 2014-01-10 08:00. A "tp" section is added only for a nonzero
// overload_count, so otherwise "tpchr" comes last.
DumpBuilder sample_dump_qvb004(int sub_number, std::uint32_t frame_count, std::uint32_t overload_count) {
    DumpBuilder b;
    const DumpTime install{2012, 5, 14, 0, 0, 0};
    const DumpTime setup{2012, 6, 1, 0, 0, 0};
    const DumpTime read{2014, 3, 28, 4, 36, 12};
    b.format(cp1251("ОНК-140"), 4, std::uint16_t(sub_number));
    if (sub_number == 2) {
        b.basic_info_114(cp1251("КС-55713-1К"), cp1251("Галичанин"), "0815", "12345", install, setup, read);
    } else {
        b.basic_info_82(cp1251("КС-55713-1К"), "0815", "12345", install, setup, read);
    }
    b.max_val(25.0f);
    b.cycles({120, 340, 560, 410, 300, 220, 150, 90, 40, 12, 4, 1, 0});
    b.blocks12(5, 2, 1);
    b.kran_optime(1234.5f, 5678.25f, 0.125f);
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    const DumpTime start{2014, 1, 10, 8, 0, 0};
    for (std::uint32_t i = 0; i < frame_count; ++i) recs.push_back(sample_vtk500_14_record(i, add_minutes(start, i)));
    b.frames("tpchr", 26, recs);
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_vtk500_14_record(i * 13, add_minutes(start, i * 97)));
        b.frames("tp", 26, ov);
    }
    return b;
}

void save_large_dump_qvb004_01(const std::string& path, std::uint32_t frames) {
    // With overload_count 0 no "tp" section follows, so the sample ends with the "tpchr" section
    // that is cut off below.
    DumpBuilder head = sample_dump_qvb004(1, 0, 0);  // every section, "tpchr" with no record
    Bytes bytes = head.bytes();
    // Drop the empty "tpchr" section the sample ends with (1 + 5 + 4 + 8 bytes).
    bytes.erase(bytes.end() - (1 + 5 + 4 + 8), bytes.end());
    // Records are written one at a time rather than built into one section in memory.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    const std::uint32_t size = 26;
    // The section length covers the 8-byte head of record size and count plus every 26-byte
    // record.
    const std::uint32_t data_len = 8 + size * frames;
    const std::uint8_t name_len = 5;
    std::fwrite(&name_len, 1, 1, f);
    std::fwrite("tpchr", 1, 5, f);
    std::fwrite(&data_len, 4, 1, f);  // little-endian host
    std::fwrite(&size, 4, 1, f);
    std::fwrite(&frames, 4, 1, f);
    const DumpTime start{2014, 1, 10, 8, 0, 0};
    for (std::uint32_t i = 0; i < frames; ++i) {
        // One frame per 10 seconds; add_minutes of i / 6 keeps the calendar right.
        DumpTime t = add_minutes(start, i / 6);
        // Seconds run 0, 10, …, 50 within each minute: i = 7 gives 08:01:10.
        t.second = int(i % 6) * 10;
        const Bytes r = sample_vtk500_14_record(i, t);
        std::fwrite(r.data(), 1, r.size(), f);
    }
    // Only the close result decides failure here, and it throws with no error text.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

} // namespace qvx::test
