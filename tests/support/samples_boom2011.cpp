/*
 * Builds the sample dumps of the format-2 boom kits listed in its table, where each entry fixes
 * the version, the kit name, the number, the frame record size and the kran_life size. Each
 * section builder returns a byte image of constants, and its layout is chosen by the format's
 * sizes or version. sample_dump_boom2011 takes the head (the format, basic info and five device
 * sections) and adds operating frames, optional overload frames, events, a BIOS log and a FRAM
 * image, in that order. Every input is a constant or is derived from the frame index, so a given
 * format and count always yield the same dump.
 */
#include "samples_boom2011.h"

#include <cmath>
#include <string>

namespace qvx::test {

// The table is built once. Its names are string literals, so the pointers that callers keep stay
// valid.
const std::vector<Boom2011_format>& boom2011_formats() {
    static const std::vector<Boom2011_format> formats = {
        {1, "qvb002_01_VTK500_40", "002-01", 20, 38},
        {2, "qvb002_02_VTK500_40", "002-02", 20, 38},
        {3, "qvb002_03_VTK500_40", "002-03", 20, 38},
        {4, "qvb002_04_VTK500_40", "002-04", 20, 38},
        {41, "qvb002_041_VTK500_40", "002-041", 30, 44},
        {5, "qvb002_05_VTK500_40", "002-05", 20, 46},
    };
    return formats;
}

// An exact match on the kit name or the number comes first. For versions of 10 and up, "002-" with
// the plain decimal version also matches, so version 41 answers both "002-041" and "002-41".
// Versions below 10 have no such short form: "002-4" matches nothing.
const Boom2011_format* find_boom2011_format(std::string_view s) {
    for (const auto& f : boom2011_formats()) {
        if (s == f.kit_name || s == f.number) return &f;
        if (f.ver >= 10 && s == "002-" + std::to_string(f.ver)) return &f;
    }
    return nullptr;
}

namespace {
// Fixed point with eight fractional bits, rounded: 14.0 becomes 3584.
std::uint16_t x256(double v) { return std::uint16_t(std::lround(v * 256)); }
} // namespace

Bytes sample_boom2011_kran_life(const Boom2011_format& f) {
    // Sizes 38 and 44 share a layout with the class counters at 6..25, and 44 adds three words at
    // 38..43. Size 46 has five words at 0..9 and the counters at 14..33. Offsets that are not
    // written stay zero, and the last byte written is the last byte of each size.
    Bytes b(f.kran_life_size, 0);
    const std::uint32_t classes[5] = {120, 340, 215, 88, 3};
    if (f.kran_life_size == 46) {
        put_u16(b, 0, 1234);
        put_u16(b, 2, 321);
        put_u16(b, 4, 210);
        put_u16(b, 6, 456);
        put_u16(b, 8, 78);
        for (int i = 0; i < 5; ++i) put_u32(b, 14 + 4 * i, classes[i]);
        put_u8(b, 35, 2);
        put_f32(b, 36, 0.125f);
        put_u32(b, 40, 12345);
        put_u8(b, 44, 4);
        put_u8(b, 45, 0x35);
        return b;
    }
    put_u16(b, 0, 1234);
    for (int i = 0; i < 5; ++i) put_u32(b, 6 + 4 * i, classes[i]);
    put_u8(b, 27, 2);
    put_f32(b, 28, 0.5f);
    put_u32(b, 32, 12345);
    put_u8(b, 36, 4);
    put_u8(b, 37, 5);
    if (f.kran_life_size == 44) {
        put_u16(b, 38, 321);
        put_u16(b, 40, 210);
        put_u16(b, 42, 456);
    }
    return b;
}

Bytes sample_boom2011_param_val(std::uint8_t type_str, std::uint8_t angle_str) {
    // Ten floats fill 0..39, the two caller bytes sit at 40 and 41, and five floats fill 42..61.
    // The head passes 0 and 2.
    Bytes b(62, 0);
    const float first[10] = {25.0f, 2.5f, 30.0f, 5.5f, 3.0f, 40.5f, 20.0f, -5.0f, 50.0f, 15.0f};
    for (int i = 0; i < 10; ++i) put_f32(b, 4 * i, first[i]);
    put_u8(b, 40, type_str);
    put_u8(b, 41, angle_str);
    put_f32(b, 42, 12.5f);
    put_f32(b, 46, 8.0f);
    put_f32(b, 50, 5.0f);
    put_f32(b, 54, 10.0f);
    put_f32(b, 58, 3.0f);
    return b;
}

Bytes sample_boom2011_ogr() {
    // Byte 27 is never written and stays zero.
    Bytes b(28, 0);
    put_u16(b, 0, 0xFFF6);   // -10
    put_u16(b, 2, 90);
    put_f32(b, 4, 12.5f);
    put_f32(b, 8, 35.0f);
    put_f32(b, 12, -2.0f);
    put_f32(b, 16, 10.0f);
    put_f32(b, 20, 12.0f);
    put_u8(b, 24, 0x85);     // left azimuth, reach, hook protection
    put_u8(b, 25, 0x83);     // In2, Out1, boom protection
    put_u8(b, 26, 0x25);     // path sensor, main chart, input 3 for the chart
    return b;
}

Bytes sample_boom2011_feat() {
    // Four tables of 16 floats at 0, 64, 128 and 192 fill all 256 bytes. At i = 15 the first table
    // holds 2.5.
    Bytes b(256, 0);
    for (int i = 0; i < 16; ++i) {
        put_f32(b, 4 * i, 25.0f - 1.5f * float(i));
        put_f32(b, 64 + 4 * i, 3.0f + 1.5f * float(i));
        put_f32(b, 128 + 4 * i, 40.0f - 2.0f * float(i));
        put_f32(b, 192 + 4 * i, 3.0f + 1.0f * float(i));
    }
    return b;
}

Bytes sample_boom2011_koord() {
    // Four series of 10 bytes start at 0, 40, 80 and 120, the rest of each 40-byte block stays
    // zero, and eight signed bytes fill 160..167. Negative values are stored as their
    // two's-complement byte, so i = 0 in the first series stores -10 as 246.
    Bytes b(168, 0);
    for (int i = 0; i < 10; ++i) {
        put_u8(b, i, std::uint8_t(std::int8_t(i * 3 - 10)));
        put_u8(b, 40 + i, std::uint8_t(20 - i));
        put_u8(b, 80 + i, std::uint8_t(std::int8_t(-i)));
        put_u8(b, 120 + i, std::uint8_t(5 + i));
    }
    const std::int8_t platforms[8] = {-5, 5, 2, 8, 10, 20, -3, 4};
    for (int i = 0; i < 8; ++i) put_u8(b, 160 + i, std::uint8_t(platforms[i]));
    return b;
}

Bytes sample_boom2011_record(const Boom2011_format& f, std::uint32_t index, const DumpTime& t) {
    // The time is packed at the start, and the fields from offset 4 vary with the index. Version 1
    // swaps the words at 6 and 8: the azimuth word goes to 8 and a 9-bit x256 value goes to 6,
    // with index % 8 from bit 11. Example, index 5: azimuth 35, 0x0800 because 5 % 5 == 0, and 1
    // << 13 for an odd index, so the word is 10275.
    Bytes r(f.record_size, 0);
    put_packed_time(r, 0, t);
    const double phase = index * 0.05;
    const double load = 6.0 + 5.0 * std::fabs(std::sin(phase / 2));
    const int azimuth = int(index * 7 % 360);
    const bool negative = index % 5 == 0;
    put_u8(r, 4, std::uint8_t((index % 25) | ((index % 3) << 6)));
    put_u8(r, 5, std::uint8_t((1u << (index % 6)) | (index % 4 == 0 ? 0x80 : 0)));
    if (f.ver == 1) {
        put_u16(r, 6, std::uint16_t((x256(0.5 + 0.4 * std::sin(phase)) & 0x1FF) | ((index % 8) << 11)));
        put_u16(r, 8, std::uint16_t(azimuth | (negative ? 0x0800 : 0) | ((index % 2) << 13)));
    } else {
        put_u16(r, 6, std::uint16_t(azimuth | (negative ? 0x0800 : 0) | ((index % 2) << 13)));
        // A signed x256 value. Versions 4 and 41 swing by 30 and the others by 12, and negative
        // values wrap into the unsigned word.
        put_u16(r, 8, std::uint16_t(std::int16_t(std::lround((f.ver == 4 || f.ver == 41 ? 30.0 : 12.0) *
                                                              std::sin(phase) * 256))));
    }
    put_u16(r, 10, x256(load));
    put_u16(r, 12, x256(10.0 + 5.0 * std::cos(phase)));
    put_u16(r, 14, x256(18.0 + 6.0 * std::sin(phase)));
    put_u16(r, 16, x256(14.0));
    // Byte 18 is the load as a percentage of the 14.0 written at 16. At index 0 the load is 6.0,
    // giving lround(42.86) = 43.
    put_u8(r, 18, std::uint8_t(std::lround(load / 14.0 * 100)));
    if (f.ver != 1) put_u8(r, 19, std::uint8_t((index % 32) << 3 | (index % 2 ? 0x04 : 0)));
    // Only records of 30 bytes or more carry the five words at 20..29. Every 50th index, index 0
    // included, overwrites the word at 28 with 65535.
    if (f.record_size >= 30) {
        for (int i = 0; i < 5; ++i) put_u16(r, 20 + 2 * i, std::uint16_t(1000 * (i + 1) + index % 1000));
        if (index % 50 == 0) put_u16(r, 28, 65535);
    }
    return r;
}

DumpBuilder sample_dump_boom2011_head(const Boom2011_format& f) {
    // The dates, names and serials are constants. Only the version and the kran_life layout differ
    // between formats.
    DumpBuilder b;
    const DumpTime install{2012, 5, 14, 0, 0, 0};
    const DumpTime setup{2012, 5, 20, 0, 0, 0};
    const DumpTime read{2016, 2, 9, 10, 21, 33};
    b.format("VTK500-40", 2, std::uint16_t(f.ver));
    b.basic_info_82(cp1251("КС-55713-1В"), "0345", "40-1107", install, setup, read);
    b.section("kran_life", sample_boom2011_kran_life(f));
    b.section("param_val", sample_boom2011_param_val(0, 2));
    b.section("ogr", sample_boom2011_ogr());
    b.section("feat", sample_boom2011_feat());
    b.section("koord", sample_boom2011_koord());
    return b;
}

DumpBuilder sample_dump_boom2011(const Boom2011_format& f, std::uint32_t frame_count, std::uint32_t overload_count) {
    DumpBuilder b = sample_dump_boom2011_head(f);
    const DumpTime start{2015, 11, 28, 22, 15, 0};
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    // Operating frames are one minute apart from the start, and their indexes run 0, 1, 2 and so
    // on.
    for (std::uint32_t i = 0; i < frame_count; ++i) recs.push_back(sample_boom2011_record(f, i, add_minutes(start, i)));
    b.frames("tpchr", f.record_size, recs);
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_boom2011_record(f, i * 13, add_minutes(start, i * 97)));
        b.frames("tp", f.record_size, ov);
    }
    b.event(40, {{DumpTime{2015, 11, 28, 22, 14, 0}, 12, cp1251("Включение")},
                 {DumpTime{2016, 2, 9, 10, 21, 0}, 40000, cp1251("Считывание")}});
    b.bios_log("VTK500", 0x0104, 0x0201, 52,
               {{1, DumpTime{2012, 5, 14, 9, 15, 0}, 0x0301, "Apr 10 2012", "VTK500-40"}});
    Bytes memory(128);
    // The pattern wraps to a byte and depends on the version. For version 41, byte 1 is 70.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 29 + f.ver);
    b.fram(std::uint32_t(memory.size()), memory);
    return b;
}

} // namespace qvx::test
