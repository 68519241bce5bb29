// Dump builder: writes raw dumps (.qvb) from records, for tests, fuzz seeds,
// benchmarks and the sample of the README's main job.
//
// A dump is a 7-byte header followed by named sections (u8 name length,
// name, u32 little-endian data length, data).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::test {

using Bytes = std::vector<std::uint8_t>;

// Date and time as the dump stores it (Time_fields order is second, minute,
// hour, year - 2000, month, day).
struct DumpTime {
    int year = 2014, month = 3, day = 28, hour = 4, minute = 36, second = 0;
};

// Little-endian field writers into a record buffer.
void put_u8(Bytes& b, std::size_t off, std::uint8_t v);
void put_u16(Bytes& b, std::size_t off, std::uint16_t v);
void put_u32(Bytes& b, std::size_t off, std::uint32_t v);
void put_f32(Bytes& b, std::size_t off, float v);
// Copies text (bytes as given, windows-1251 expected) into a field of width
// bytes; the rest of the field is zero. A text of width or more bytes fills
// the field without terminator.
void put_text(Bytes& b, std::size_t off, std::size_t width, std::string_view text);
// While one is alive, put_text writes its text into every text field in
// place of the text it is given (cut to the field as usual): the same texts
// in the sample dumps of every family. Not nested.
class Text_field_override {
public:
    explicit Text_field_override(std::string text);
    ~Text_field_override();
    Text_field_override(const Text_field_override&) = delete;
    Text_field_override& operator=(const Text_field_override&) = delete;
};
// The 6-byte Time_fields form.
void put_time_fields(Bytes& b, std::size_t off, const DumpTime& t);
// The 4-byte packed frame time.
void put_packed_time(Bytes& b, std::size_t off, const DumpTime& t);
std::uint32_t packed_time(const DumpTime& t);
// Seconds since 1970-01-01 00:00 UTC.
std::uint32_t seconds_time(const DumpTime& t);

// UTF-8 to windows-1251, for writing Russian test texts into dump fields.
std::string cp1251(std::string_view utf8);

// One record of section "event".
struct EventRecord {
    DumpTime time;
    std::uint16_t code = 0;
    std::string text;  // windows-1251
};

// One program record of section "bios_log" (52 bytes used).
struct ProgramRecord {
    std::uint8_t index = 0;
    DumpTime installed;             // minute, hour, year, month, day are stored
    std::uint16_t version = 0;      // high byte major, low byte minor
    std::string build_date;         // "Mar 28 2014": letter at 10, blanks at 13 and 16, 0 at 21
    std::string system_name;        // 30-byte field
};

class DumpBuilder {
public:
    // Out of line: gcc 12 inlining the header's initializer list into a test
    // takes its constant bytes for possibly uninitialised.
    DumpBuilder();

    DumpBuilder& header(Bytes h);                     // default: 7 bytes "QVB\0\0\0\0"
    DumpBuilder& section(std::string_view name, Bytes data);
    // Raw bytes appended as they are (for broken dumps).
    DumpBuilder& raw(Bytes data);

    // Common records of the kit layer.
    DumpBuilder& format(std::string_view system_name, std::uint16_t id, std::uint16_t ver);
    DumpBuilder& basic_info_82(std::string_view kran_name, std::string_view kran_number,
                               std::string_view device_number, const DumpTime& install,
                               const DumpTime& setup, const DumpTime& import_dt);
    DumpBuilder& basic_info_114(std::string_view name1, std::string_view name2,
                                std::string_view kran_number, std::string_view device_number,
                                const DumpTime& install, const DumpTime& setup,
                                const DumpTime& import_dt);
    DumpBuilder& max_val(float q_max);
    DumpBuilder& cycles(const std::vector<std::uint32_t>& counts13);
    DumpBuilder& blocks12(std::uint32_t b1, std::uint32_t b2, std::uint32_t b3);
    DumpBuilder& blocks16(std::uint32_t b1, std::uint32_t b2, std::uint32_t b3);
    DumpBuilder& kran_optime(float mch, float q_sum, float np);
    // Section "event": 4-byte head (record_size, unused, u16 count), then the
    // records, each padded or cut to record_size.
    DumpBuilder& event(std::uint8_t record_size, const std::vector<EventRecord>& records);
    // Section "bios_log": 26-byte head, then the records, each padded or cut
    // to record_size.
    DumpBuilder& bios_log(std::string_view platform, std::uint16_t platform_ver, std::uint16_t bios_ver,
                          std::uint16_t record_size, const std::vector<ProgramRecord>& records);
    // Section "fram": u32 length field, then the memory bytes.
    DumpBuilder& fram(std::uint32_t length_field, const Bytes& memory);
    // Frame section: 8-byte header then the records, each padded or cut to
    // record_size.
    DumpBuilder& frames(std::string_view name, std::uint32_t record_size,
                        const std::vector<Bytes>& records);

    Bytes bytes() const;
    // Writes the dump (write_dump_file).
    void save(const std::string& path) const;

private:
    Bytes header_;
    Bytes body_;
};

// A complete dump of the qvb004 form (82- or 114-byte basic information)
// with `frame_count` operating frames and `overload_count` overload frames,
// one per minute from the given start; record bytes vary with the index.
Bytes sample_vtk500_14_record(std::uint32_t index, const DumpTime& t);
DumpBuilder sample_dump_qvb004(int sub_number, std::uint32_t frame_count,
                               std::uint32_t overload_count);

// Writes a qvb004_01 dump of `frames` operating frames, one per 10 seconds,
// straight to path without holding the records in memory (for benchmarks).
// Writes bytes to the file at path (replacing one that is there, which
// keeps its mode and owner). A file that cannot be written whole (a full
// disk, a file size limit with SIGXFSZ ignored) is taken away, through the
// folder held open and only while its name still stands for the file
// written, and std::runtime_error says "cannot write PATH: REASON".
void write_dump_file(const std::string& path, const std::uint8_t* bytes, std::size_t size);

void save_large_dump_qvb004_01(const std::string& path, std::uint32_t frames);

// One VTK500_14 frame record (26 bytes) from its fields (raw words as stored).
struct Vtk500_14_fields {
    DumpTime time{};
    std::uint16_t angle = 0, length = 0, azimuth = 0, p_piston = 0, p_rod = 0;
    std::uint16_t load = 0, reach = 0, height = 0, q_max = 0;
    std::uint8_t loading = 0, reeving = 0, actions = 0, limits = 0;
};
Bytes vtk500_14_record(const Vtk500_14_fields& f);

// Adds `minutes` to t (calendar-correct).
DumpTime add_minutes(const DumpTime& t, long long minutes);

} // namespace qvx::test
