/*
 * Builds sample MRDA701 dumps for the four qvb007 record versions. control7_formats holds the
 * version table that find_control7_format searches. control7_record lays a filled Control7_fields
 * out at the offsets of one version, and sample_control7_record fills those fields from a frame
 * index. sample_dump_control7_head writes the sections that come before the frames.
 * sample_dump_control7 starts from that head and adds the operating and overload frames, then
 * events, the BIOS log and FRAM contents.
 */
#include "samples_control7.h"

namespace qvx::test {

const std::vector<Control7_format>& control7_formats() {
    static const std::vector<Control7_format> formats = {
        {1, "qvb007_01_MRDA701", 33},
        {2, "qvb007_02_MRDA701", 34},
        {3, "qvb007_03_MRDA701", 36},
        {4, "qvb007_04_MRDA701", 37},
    };
    return formats;
}

const Control7_format* find_control7_format(std::string_view number) {
    // Only the exact shape "007-0V" gets past this check, so "007-3", "007-03x" and "007-10" all
    // give null. The last character is then matched against each ver, so "007-03" finds the format
    // with record size 36.
    if (number.size() != 6 || number.substr(0, 5) != "007-0") return nullptr;
    for (const auto& f : control7_formats())
        if (number[5] == char('0' + f.ver)) return &f;
    return nullptr;
}

Bytes control7_record(const Control7_format& f, const Control7_fields& v) {
    Bytes r(f.record_size, 0);
    const bool tight = f.ver == 1;
    put_packed_time(r, 0, v.time);
    put_u16(r, 4, v.jib_angle);
    put_u16(r, 6, v.boom_angle);
    put_u16(r, 8, v.boom_length);
    put_u16(r, 10, v.jib_azimuth);
    put_u16(r, 12, v.force);
    put_u16(r, 14, v.load);
    put_u16(r, 16, v.reach);
    put_u16(r, 18, v.height);
    put_u16(r, 20, v.q_max);
    // Version 1 has no room for a 16-bit voltage, so only its low byte is written. The sample
    // voltages for that version stay between 220 and 249, which fit in a byte.
    if (tight) {
        put_u8(r, 22, v.load_degree);
        put_u8(r, 23, std::uint8_t(v.mains_voltage));
        put_u8(r, 24, v.current1);
        put_u8(r, 25, v.current2);
    } else {
        put_u16(r, 22, v.mains_voltage);
        put_u8(r, 24, v.load_degree);
        put_u8(r, 25, v.current1);
        put_u8(r, 26, v.current2);
    }
    // The seven trailing bytes start at 26 in version 1 and at 27 otherwise, ending at 32 or 33.
    // That exactly fills the 33- and 34-byte records. Versions 3 and 4 add supply and wind at 34
    // and 35, and version 4 adds the frequency at 36, so each version's last write is the last
    // byte of its record.
    const std::size_t bits = tight ? 26 : 27;
    const std::uint8_t later[] = {v.b27, v.b28, v.b29, v.b30, v.b31, v.sensors, v.handles};
    for (std::size_t i = 0; i < sizeof later; ++i) put_u8(r, bits + i, later[i]);
    if (f.ver >= 3) {
        put_u8(r, 34, v.supply);
        put_u8(r, 35, v.wind);
    }
    if (f.ver >= 4) put_u8(r, 36, v.frequency);
    return r;
}

Bytes sample_control7_record(const Control7_format& f, std::uint32_t i, const DumpTime& t) {
    Control7_fields v;
    v.time = t;
    // Angles, length, load, reach and height keep a whole number in the high byte. Index 3 gives a
    // jib angle of 13 * 256 = 3328 and a boom angle of 33 * 256 + 128 = 8576.
    v.jib_angle = std::uint16_t((10 + i % 20) * 256);
    v.boom_angle = std::uint16_t((30 + i % 50) * 256 + 128);
    // Bit 14 is set on every seventh index: 0, 7, 14 and so on.
    v.boom_length = std::uint16_t(((12 + i % 20) * 256) | (i % 7 == 0 ? 0x4000 : 0));
    // The low six bits hold i % 15, and the bits from 6 up hold (i * 7) % 360. The largest value
    // is 359 << 6 = 22976, so it fits in 16 bits. Index 10 gives 10 | (70 << 6) = 4490.
    v.jib_azimuth = std::uint16_t((i % 15) | (((i * 7) % 360) << 6));
    v.force = std::uint16_t(1000 + i % 3000);
    v.load = std::uint16_t((2 + i % 30) * 256 + 64);
    v.reach = std::uint16_t((5 + i % 25) * 256);
    v.height = std::uint16_t((8 + i % 30) * 256);
    v.q_max = std::uint16_t(40 * 256);
    v.mains_voltage = std::uint16_t(f.ver == 1 ? 220 + i % 30 : 380 + i % 40);
    v.load_degree = std::uint8_t(i % 110);
    v.current1 = std::uint8_t(20 + i % 60);
    v.current2 = std::uint8_t(30 + i % 150);
    // Bit 7 is always set here and bit 0 always clear. b28, b30 and handles wrap modulo 256.
    v.b27 = std::uint8_t(0x80 | (i & 0x7E));
    v.b28 = std::uint8_t(i * 3);
    v.b29 = std::uint8_t(1u << (i % 8));
    v.b30 = std::uint8_t(i * 5);
    v.b31 = std::uint8_t(i % 11 == 0 ? 0x40 : 0x80);
    // Shifts a full byte right by 0 to 7 places, so index 3 gives 0x1F.
    v.sensors = std::uint8_t(0xFF >> (i % 8));
    v.handles = std::uint8_t(i);
    v.supply = std::uint8_t(96 + i % 16);
    v.wind = std::uint8_t((i % 40) | (i % 5 == 0 ? 0x80 : 0));
    v.frequency = std::uint8_t(95 + i % 10);
    return control7_record(f, v);
}

DumpBuilder sample_dump_control7_head(const Control7_format& f) {
    DumpBuilder b;
    const DumpTime install{2016, 9, 5, 0, 0, 0};
    const DumpTime setup{2016, 9, 12, 0, 0, 0};
    const DumpTime read{2017, 11, 23, 15, 42, 17};
    b.format("MRDA701", 7, std::uint16_t(f.ver));
    b.basic_info_82(cp1251("РДК-250-3"), "0704", "MR-701-10045", install, setup, read);
    b.max_val(25.0f);
    b.cycles({300, 280, 260, 240, 220, 200, 180, 160, 140, 120, 100, 80, 60});
    b.blocks12(9, 4, 2);
    // The second version gets a 12-byte kran_optime built by hand from the same three floats. The
    // other versions use the builder's kran_optime.
    if (f.ver == 2) {
        Bytes optime(12, 0);
        put_f32(optime, 0, 4321.5f);
        put_f32(optime, 4, 876.25f);
        put_f32(optime, 8, 0.5f);
        b.section("kran_optime", optime);
    } else {
        b.kran_optime(4321.5f, 876.25f, 0.5f);
    }
    return b;
}

DumpBuilder sample_dump_control7(const Control7_format& f, std::uint32_t frame_count,
                                 std::uint32_t overload_count) {
    DumpBuilder b = sample_dump_control7_head(f);
    const DumpTime start{2017, 10, 30, 22, 15, 0};
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    for (std::uint32_t i = 0; i < frame_count; ++i)
        recs.push_back(sample_control7_record(f, i, add_minutes(start, i)));
    b.frames("tpchr", f.record_size, recs);
    // With no overload frames the "tp" section is left out entirely, not written empty.
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_control7_record(f, i * 17, add_minutes(start, i * 131)));
        b.frames("tp", f.record_size, ov);
    }
    b.event(40, {{DumpTime{2017, 10, 30, 22, 14, 0}, 12, cp1251("Включение")},
                 {DumpTime{2017, 11, 2, 9, 31, 5}, 305, cp1251("Отказ датчика усилия")},
                 {DumpTime{2017, 11, 23, 15, 42, 0}, 40000, cp1251("Считывание")}});
    b.bios_log("MRDA701", 0x0102, 0x0301, 52,
               {{1, DumpTime{2016, 9, 5, 10, 0, 0}, 0x0201, "Aug 29 2016", "MRDA701"},
                {2, DumpTime{2017, 3, 14, 12, 30, 0}, 0x0204, "Mar  2 2017", "MRDA701"}});
    Bytes memory(512);
    // The bytes wrap modulo 256 and include the version, so byte 0 equals ver and byte 1 is 29 +
    // ver. Each version therefore gets different FRAM contents.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 29 + f.ver);
    b.fram(std::uint32_t(memory.size()), memory);
    return b;
}

} // namespace qvx::test
