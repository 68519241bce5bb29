/*
 * Builds the sample dumps of the newer boom kits in its table (002-06, 002-07, 017-01 and 018-01),
 * where each entry fixes the id, the version, the kit name, the record size and the kran_life and
 * param_val sizes. Each sizable section is written in its largest layout and then cut to the
 * format's size, so a smaller format keeps a prefix of the larger image.
 * sample_boom_newer_sections builds the five device sections together. The assembling
 * sample_dump_boom_newer takes them separately, so a caller can change them or pass one empty to
 * leave it out, and the frames, events, BIOS log and FRAM follow in a fixed order.
 */
#include "samples_boom_newer.h"

#include <cmath>

namespace qvx::test {

const std::vector<Boom_newer_format>& boom_newer_formats() {
    static const std::vector<Boom_newer_format> formats = {
        {2, 6, "qvb002_06_VTK500_40", 30, 56, 62},
        {2, 7, "qvb002_07_VTK500_40", 30, 88, 62},
        {17, 1, "qvb017_01_VTK500_60", 30, 160, 94},
        {18, 1, "qvb018_01_VTK500_60", 40, 160, 94},
    };
    return formats;
}

// A linear search. The pointer refers to the static table.
const Boom_newer_format* find_boom_newer_format(int id, int ver) {
    for (const auto& f : boom_newer_formats())
        if (f.id == id && f.ver == ver) return &f;
    return nullptr;
}

const Boom_newer_format* find_boom_newer_format(std::string_view number) {
    // Only exactly three digits, a dash and two digits are accepted: "017-01" gives (17, 1), while
    // "17-1" and "002-041" give null.
    if (number.size() != 6 || number[3] != '-') return nullptr;
    int id = 0, ver = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        if (i == 3) continue;
        if (number[i] < '0' || number[i] > '9') return nullptr;
        (i < 3 ? id : ver) = (i < 3 ? id : ver) * 10 + (number[i] - '0');
    }
    return find_boom_newer_format(id, ver);
}

namespace {

// The floats are written 4 bytes apart, starting at off.
void put_floats(Bytes& b, std::size_t off, std::initializer_list<float> values) {
    for (float v : values) {
        put_f32(b, off, v);
        off += 4;
    }
}

Bytes kran_life_160(std::uint32_t size) {
    // With size 56, five counters fill 24..43 and the tail fields end at 55, exactly the size.
    // Otherwise 13 counters fill 24..75 and the tail ends at 87, which is the whole of an 88-byte
    // section. The further fields from 88 to 158 survive only for size 160, because resize cuts
    // everything past size.
    Bytes b(160);
    put_floats(b, 0, {1234.5f, 200.0f, 300.7f, 50.0f, 12.3f});
    const bool small = size == 56;
    const int classes = small ? 5 : 13;
    for (int i = 0; i < classes; ++i) put_u32(b, 24 + 4 * i, std::uint32_t(i + 1));
    const std::size_t tail = small ? 44 : 76;
    put_u8(b, tail + 1, 3);
    put_f32(b, tail + 2, 0.125f);
    put_u32(b, tail + 6, 123456);
    put_u8(b, tail + 10, 4);
    put_u8(b, tail + 11, 0x53);
    if (!small) {
        put_f32(b, 88, 45.5f);
        put_u32(b, 92, 77);
        for (int i = 0; i < 13; ++i) put_u32(b, 96 + 4 * i, std::uint32_t(10 * (i + 1)));
        put_f32(b, 148, 0.5f);
        put_u32(b, 152, 999);
        put_u8(b, 156, 2);
        put_u8(b, 157, 5);
        put_u8(b, 158, 4);
    }
    b.resize(size);
    return b;
}

Bytes param_val_94(std::uint32_t size) {
    // Ten floats, two bytes at 40 and 41, five floats at 42..61 and eight floats at 62..93.
    // Cutting to 62 keeps all but the last group.
    Bytes b(94);
    put_floats(b, 0, {25.0f, 5.5f, 30.0f, 10.0f, 3.0f, 40.0f, 35.0f, -5.0f, 100.0f, 14.0f});
    put_u8(b, 40, 0);
    put_u8(b, 41, 2);
    put_floats(b, 42, {8.0f, 12.0f, 2.0f, 3.0f, 4.0f});
    put_floats(b, 62, {6.3f, 2.5f, 20.0f, 8.0f, 2.5f, 30.0f, 25.0f, -3.0f});
    b.resize(size);
    return b;
}

Bytes ogr_28() {
    Bytes b(28);
    // Converting -10 to uint16 wraps it to 65526. All 28 bytes are written.
    put_u16(b, 0, std::uint16_t(-10));
    put_u16(b, 2, 90);
    put_floats(b, 4, {12.5f, 40.0f, -2.0f, 3.0f, 4.0f});
    put_u8(b, 24, 0x85);
    put_u8(b, 25, 0x81);
    put_u8(b, 26, 0x24);
    put_u8(b, 27, 0x03);
    return b;
}

Bytes feat_388() {
    Bytes b(388);
    for (int i = 0; i < 16; ++i) {
        put_f32(b, 0 + 4 * i, 7.0f);            // input 2: Q
        put_f32(b, 64 + 4 * i, 2.0f);           //          R
        put_f32(b, 128 + 4 * i, 10.0f - i);     // main:    Q
        put_f32(b, 192 + 4 * i, 3.0f + i);      //          R
        put_f32(b, 256 + 4 * i, 20.0f - i);     // input 3: Q
        put_f32(b, 320 + 4 * i, float(i));      //          R
    }
    // The three bytes follow the six tables, which fill 0..383. Byte 387 is not written.
    put_u8(b, 384, 0);
    put_u8(b, 385, 3);
    put_u8(b, 386, 200);
    return b;
}

Bytes koord_674() {
    Bytes b(674);
    // Four series of 40 floats fill 0..639, eight floats fill 640..671 and two bytes end the 674
    // bytes.
    for (int i = 0; i < 40; ++i) {
        put_f32(b, 0 + 4 * i, 10.0f + 2.5f * i);
        put_f32(b, 160 + 4 * i, float(-i));
        put_f32(b, 320 + 4 * i, 1.0f);
        put_f32(b, 480 + 4 * i, 1.0f);
    }
    put_floats(b, 640, {1.0f, 5.5f, -2.0f, 3.25f, 0.0f, 10.0f, 0.0f, 20.0f});
    put_u8(b, 672, 2);
    put_u8(b, 673, 0);
    return b;
}

std::uint16_t x256(double v) { return std::uint16_t(std::lround(v * 256)); }
// Signed fixed point with five fractional bits, stored as its 16-bit pattern: 15.0 becomes 480,
// and -1.0 becomes -32, stored as 65504.
std::uint16_t x32(double v) { return std::uint16_t(std::int16_t(std::lround(v * 32))); }

} // namespace

Boom_newer_sections sample_boom_newer_sections(const Boom_newer_format& f) {
    return {kran_life_160(f.kran_life_size), param_val_94(f.param_val_size), ogr_28(), feat_388(),
            koord_674()};
}

Bytes sample_boom_newer_record(const Boom_newer_format& f, std::uint32_t index, const DumpTime& t) {
    // The azimuth magnitude goes in the low bits, with its sign in bit 0x0800 and index % 8 from
    // bit 13; the raw value runs from -700 to 799. Example, index 1: -693 gives 693 | 0x0800 | 1
    // << 13 = 10933.
    Bytes r(f.record_size);
    put_packed_time(r, 0, t);
    const double phase = index * 0.05;
    const double load = 3.0 + 2.5 * std::fabs(std::sin(phase));
    put_u8(r, 4, std::uint8_t((index % 20) | ((index % 4) << 6)));
    put_u8(r, 5, std::uint8_t(index * 11));
    const int azimuth = int(index * 7 % 1500) - 700;
    put_u16(r, 6, std::uint16_t(std::abs(azimuth) | (azimuth < 0 ? 0x0800 : 0) | ((index % 8) << 13)));
    put_u16(r, 8, x32(20.0 * std::sin(phase / 4)));
    put_u16(r, 10, x256(load));
    put_u16(r, 12, x256(8.0 + 4.0 * std::cos(phase)));
    put_u16(r, 14, x32(15.0 + 10.0 * std::sin(phase / 2)));
    put_u16(r, 16, x256(8.0));
    // The load as a percentage of the 8.0 written at 16. At index 0 the load is 3.0, giving
    // lround(37.5) = 38.
    put_u8(r, 18, std::uint8_t(std::lround(load / 8.0 * 100)));
    put_u8(r, 19, std::uint8_t((index * 8) & 0xF8));
    for (int k = 0; k < 5; ++k) put_u16(r, 20 + 2 * k, std::uint16_t(1000 + index * (k + 1)));
    // Only the 40-byte records get the second group of fields at 30..39.
    if (f.record_size >= 40) {
        put_u16(r, 30, x256(load / 2));
        put_u16(r, 32, x32(-2.0 + std::cos(phase)));
        put_u8(r, 34, std::uint8_t(std::lround(load / 16.0 * 100)));
        put_u8(r, 35, 0xAA);
        put_u16(r, 36, std::uint16_t(500 + index));
        put_u16(r, 38, std::uint16_t(700 + index));
    }
    return r;
}

DumpBuilder sample_dump_boom_newer(const Boom_newer_format& f, const Boom_newer_sections& s,
                                   std::uint32_t frame_count, std::uint32_t overload_count) {
    DumpBuilder b;
    // Both names go through cp1251, while the serial and the firmware strings are plain.
    b.format(cp1251("ОНК-140-40"), std::uint16_t(f.id), std::uint16_t(f.ver));
    b.basic_info_82(cp1251("КС-55713-1В"), "123456789012", "A17", DumpTime{2015, 5, 1, 0, 0, 0},
                    DumpTime{2015, 5, 20, 0, 0, 0}, DumpTime{2016, 7, 8, 9, 10, 11});
    // Empty sections are left out of the dump entirely.
    if (!s.kran_life.empty()) b.section("kran_life", s.kran_life);
    if (!s.param_val.empty()) b.section("param_val", s.param_val);
    if (!s.ogr.empty()) b.section("ogr", s.ogr);
    if (!s.feat.empty()) b.section("feat", s.feat);
    if (!s.koord.empty()) b.section("koord", s.koord);
    const DumpTime start{2016, 6, 30, 22, 0, 0};
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    for (std::uint32_t i = 0; i < frame_count; ++i)
        recs.push_back(sample_boom_newer_record(f, i, add_minutes(start, i)));
    b.frames("tpchr", f.record_size, recs);
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_boom_newer_record(f, i * 13, add_minutes(start, i * 97)));
        b.frames("tp", f.record_size, ov);
    }
    b.event(40, {{DumpTime{2016, 6, 30, 21, 59, 0}, 12, cp1251("Включение")},
                 {DumpTime{2016, 7, 8, 9, 10, 0}, 40000, cp1251("Считывание")}});
    b.bios_log(cp1251("VTK500"), 0x0104, 0x0205, 52,
               {{1, DumpTime{2015, 5, 1, 9, 15, 0}, 0x0301, "Apr 10 2015", cp1251("ОНК-140-40")}});
    Bytes memory(128);
    // The pattern depends on the id, not the version, so 002-06 and 002-07 get the same FRAM
    // bytes.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 29 + f.id);
    b.fram(std::uint32_t(memory.size()), memory);
    return b;
}

DumpBuilder sample_dump_boom_newer(const Boom_newer_format& f, std::uint32_t frame_count,
                                   std::uint32_t overload_count) {
    // Uses the default sections, each cut to this format's sizes.
    return sample_dump_boom_newer(f, sample_boom_newer_sections(f), frame_count, overload_count);
}

} // namespace qvx::test
