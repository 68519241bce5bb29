/*
 * Builds synthetic crane dumps for six kit formats that share one section layout. The static
 * format table feeds both lookups and the generators. sample_family1_record writes the packed time
 * and then lets f.id pick a per-kit filler, with f.ver switching on an extra field. The dump
 * builders add the head sections, then the frames, then the service sections. Every value comes
 * from the record index or from constants, so repeated calls give identical bytes.
 */
#include "samples_family1.h"

#include <cmath>

namespace qvx::test {

const std::vector<Family1_format>& family1_formats() {
    // This is a function-local static, so the returned reference and the pointers from
    // find_family1_format stay valid for the whole run.
    static const std::vector<Family1_format> formats = {
        {1, 1, "qvb001_01_VTK500_20", 26, false, true},
        {15, 1, "qvb015_01_VTK500_16", 32, false, false},
        {16, 1, "qvb016_01_VTK500_16", 44, false, false},
        {16, 2, "qvb016_02_VTK500_16", 45, false, false},
        {20, 1, "qvb020_01_VTK500_16", 30, true, false},
        {20, 2, "qvb020_02_VTK500_16", 32, true, false},
    };
    return formats;
}

const Family1_format* find_family1_format(int id, int ver) {
    for (const auto& f : family1_formats())
        if (f.id == id && f.ver == ver) return &f;
    return nullptr;
}

// Accepts exactly three digits, a dash and two digits. "015-01" parses to id 15, ver 1, while
// "15-01", "015_01" or any letter returns null before the table is searched.
const Family1_format* find_family1_format(std::string_view number) {
    if (number.size() != 6 || number[3] != '-') return nullptr;
    int id = 0, ver = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        if (i == 3) continue;
        if (number[i] < '0' || number[i] > '9') return nullptr;
        (i < 3 ? id : ver) = (i < 3 ? id : ver) * 10 + (number[i] - '0');
    }
    return find_family1_format(id, ver);
}

namespace {

// Fixed point with 8 fraction bits, rounded: x256(12.0) is 3072 and x256(0.25) is 64.
std::uint16_t x256(double v) { return std::uint16_t(std::lround(v * 256)); }
// Scales atmospheres by 256/6.25 and clears bit 15: pressure_word(120) is lround(4915.2) = 4915.
std::uint16_t pressure_word(double atm) { return std::uint16_t(std::lround(atm * 256 / 6.25)) & 0x7FFF; }

// Fields every format has at the same place: boom angle, length, azimuth
// with support contour and boom equipment, the two pressures.
void common_head(Bytes& r, std::uint32_t index, double phase, bool angle_plus_20) {
    const double angle = 40.0 + 30.0 * std::sin(phase);
    put_u16(r, 4, x256(angle_plus_20 ? angle + 20 : angle) & 0x7FFF);
    put_u16(r, 6, x256(12.0 + 8.0 * std::sin(phase / 3)) & 0x3FFF);
    // Azimuth 0..359 fills bits 0-8. A value 0..3 that steps every 50 indices goes to bits 9-10,
    // and a value 0..2 that steps every 200 goes to bits 12-13. Index 250 gives 310 | 512 | 4096 =
    // 4918.
    put_u16(r, 8, std::uint16_t((index * 7) % 360) | std::uint16_t(((index / 50) % 4) << 9) |
                      std::uint16_t(((index / 200) % 3) << 12));
}

void fill_qvb001(Bytes& r, std::uint32_t index, double phase) {
    common_head(r, index, phase, false);
    const double load = 5.0 + 4.0 * std::fabs(std::sin(phase / 2));
    put_u16(r, 10, std::uint16_t(std::lround(800 + 600 * std::fabs(std::sin(phase)))));
    put_u8(r, 12, std::uint8_t(index / 100 % 6));
    put_u16(r, 14, x256(load));
    put_u16(r, 16, x256(10.0 + 5.0 * std::cos(phase)));
    put_u16(r, 18, x256(20.0 + 6.0 * std::sin(phase)));
    put_u16(r, 20, x256(12.0));
    // Load as a percentage of the constant 12.0 stored at 20. Load spans 5..9, so this byte stays
    // near 42..75.
    put_u8(r, 22, std::uint8_t(std::lround(load / 12.0 * 100)));
    put_u8(r, 23, std::uint8_t(4 | (1 << 4)));
    // One-hot byte whose set bit walks through bits 0-7 as the index grows.
    put_u8(r, 24, std::uint8_t(1u << (index % 8)));
    put_u8(r, 25, std::uint8_t(index % 5 == 0 ? 0x10 : 0));
}

void fill_qvb015(Bytes& r, std::uint32_t index, double phase) {
    common_head(r, index, phase, true);
    const double load = 8.0 + 6.0 * std::fabs(std::sin(phase / 2));
    put_u16(r, 10, pressure_word(120 + 40 * std::sin(phase)));
    put_u16(r, 12, pressure_word(40 + 10 * std::cos(phase)));
    // Every 97th index, including index 0, stores 0xFFFF in place of the load. The percentage at
    // 26 is still computed from the real load.
    put_u16(r, 14, index % 97 == 0 ? 0xFFFF : x256(load));
    put_u16(r, 16, x256(10.0 + 5.0 * std::cos(phase)));
    put_u16(r, 18, x256(20.0 + 6.0 * std::sin(phase)));
    put_u16(r, 20, x256(20.0));
    put_u8(r, 22, std::uint8_t(std::lround(load / 20.0 * 100)));
    put_u8(r, 23, std::uint8_t(4 | (index % 3 == 0 ? 0x10 : 0)));
    put_u8(r, 24, std::uint8_t(80 + index % 40));
    put_u8(r, 25, std::uint8_t(40 + 20 + index % 50));
    put_u8(r, 26, std::uint8_t(125 + int(std::lround(10 * std::sin(phase)))));
    put_u8(r, 27, std::uint8_t(125 + int(std::lround(8 * std::cos(phase)))));
    put_u8(r, 28, std::uint8_t(1u << (index % 8)));
    put_u8(r, 29, std::uint8_t(1u << (index % 4)));
    put_u8(r, 30, std::uint8_t(index % 6 == 0 ? 0x40 : 0));
    put_u8(r, 31, std::uint8_t(index % 2 ? 0x08 : 0));
}

void fill_qvb016(Bytes& r, std::uint32_t index, double phase, bool with_basket_flag) {
    common_head(r, index, phase, true);
    const double load = 6.0 + 5.0 * std::fabs(std::sin(phase / 2));
    put_u16(r, 10, pressure_word(110 + 30 * std::sin(phase)));
    put_u16(r, 12, pressure_word(35 + 10 * std::cos(phase)));
    put_u16(r, 14, std::uint16_t(std::lround(300 + 200 * std::fabs(std::sin(phase)))));
    put_u16(r, 16, x256(load));
    put_u16(r, 18, x256(10.0 + 5.0 * std::cos(phase)));
    put_u16(r, 20, x256(20.0 + 6.0 * std::sin(phase)));
    put_u16(r, 22, x256(16.0));
    put_u8(r, 24, std::uint8_t(std::lround(load / 16.0 * 100)));
    // Low nibble 4, bits 4-5 from a counter that steps every 300 indices, and bit 7 on every 11th
    // index: index 605 gives 4 | 0x20 | 0x80 = 0xA4.
    put_u8(r, 25, std::uint8_t(4 | ((index / 300 % 4) << 4) | (index % 11 == 0 ? 0x80 : 0)));
    put_u8(r, 26, std::uint8_t(index % 89 == 0 ? 0xFF : 70 + index % 50));
    put_u8(r, 27, std::uint8_t(40 + 30 + index % 40));
    put_u8(r, 28, std::uint8_t(125 + int(std::lround(6 * std::sin(phase)))));
    put_u8(r, 29, std::uint8_t(125 + int(std::lround(5 * std::cos(phase)))));
    put_u16(r, 30, x256(0.1 + 0.1 * std::fabs(std::sin(phase))));
    put_u16(r, 32, x256(0.25));
    put_u16(r, 34, x256(9.0 + 4.0 * std::cos(phase)));
    put_u16(r, 36, x256(4.0 + 3.0 * std::fabs(std::sin(phase / 5))));
    // Percentage of the value at 30 against the 0.25 at 32, recomputed from the same expression,
    // so it ranges 40..80.
    put_u8(r, 38, std::uint8_t(std::lround((0.1 + 0.1 * std::fabs(std::sin(phase))) / 0.25 * 100)));
    put_u8(r, 39, std::uint8_t(1u << (index % 8)));
    put_u8(r, 40, std::uint8_t(index % 7 == 0 ? 0x04 : 0));
    put_u8(r, 41, std::uint8_t(index % 13 == 0 ? 0x80 : 0));
    put_u8(r, 42, std::uint8_t(0xE4));
    put_u8(r, 43, std::uint8_t(index % 4 * 0x55));
    // Only the version-2 record is 45 bytes long, so byte 44 is written only when the caller asks
    // for it.
    if (with_basket_flag) put_u8(r, 44, std::uint8_t(index / 20 % 2));
}

void fill_qvb020(Bytes& r, std::uint32_t index, double phase, bool counterweight) {
    common_head(r, index, phase, true);
    // Version 2 inserts a counterweight word at 22, making the record 32 bytes instead of 30, so
    // every byte field from 22 on moves by s.
    const std::size_t s = counterweight ? 2 : 0;   // fields from 22 on move by two bytes
    const double load = 7.0 + 6.0 * std::fabs(std::sin(phase / 2));
    put_u16(r, 10, pressure_word(130 + 30 * std::sin(phase)));
    put_u16(r, 12, pressure_word(45 + 10 * std::cos(phase)));
    put_u16(r, 14, x256(load));
    put_u16(r, 16, x256(10.0 + 5.0 * std::cos(phase)));
    put_u16(r, 18, x256(20.0 + 6.0 * std::sin(phase)));
    // 0xFFFF on every 101st index, including 0. The percentage at 22 + s still divides by 18.0.
    put_u16(r, 20, index % 101 == 0 ? 0xFFFF : x256(18.0));
    if (counterweight) put_u16(r, 22, x256(index / 400 % 2 ? 10.5 : 6.0));
    put_u8(r, 22 + s, std::uint8_t(std::lround(load / 18.0 * 100)));
    put_u8(r, 23 + s, std::uint8_t(4 | (index % 9 == 0 ? 0x20 : 0)));
    put_u8(r, 24 + s, std::uint8_t(1u << (index % 8)));
    put_u8(r, 25 + s, std::uint8_t(index % 6 == 0 ? 0x40 : 0));
    put_u8(r, 26 + s, std::uint8_t(75 + index % 45));
    put_u8(r, 27 + s, std::uint8_t(40 + 25 + index % 45));
    put_u8(r, 28 + s, std::uint8_t(125 + int(std::lround(7 * std::sin(phase)))));
    put_u8(r, 29 + s, std::uint8_t(125 + int(std::lround(4 * std::cos(phase)))));
}

} // namespace

// The record starts zero-filled, so an id with no filler has only the time set. Phase grows by
// 0.05 per index, so the sin(phase) fields repeat about every 126 indices.
Bytes sample_family1_record(const Family1_format& f, std::uint32_t index, const DumpTime& t) {
    Bytes r(f.record_size, 0);
    put_packed_time(r, 0, t);
    const double phase = index * 0.05;
    switch (f.id) {
    case 1: fill_qvb001(r, index, phase); break;
    case 15: fill_qvb015(r, index, phase); break;
    case 16: fill_qvb016(r, index, phase, f.ver == 2); break;
    case 20: fill_qvb020(r, index, phase, f.ver == 2); break;
    default: break;
    }
    return r;
}

DumpBuilder sample_dump_family1_head(const Family1_format& f) {
    DumpBuilder b;
    const DumpTime install{2013, 4, 2, 0, 0, 0};
    const DumpTime setup{2013, 4, 20, 0, 0, 0};
    const DumpTime read{2015, 6, 17, 14, 5, 40};
    b.format(cp1251(f.id == 1 ? "ОНК-160С" : "ОНК-160С-16"), std::uint16_t(f.id), std::uint16_t(f.ver));
    // The 114-byte form takes an extra name text; the 82-byte form has a single name.
    if (f.basic_info_114) {
        b.basic_info_114(cp1251("КС-45717К-3Р"), cp1251("Ивановец"), "1207", "160-0412", install, setup, read);
    } else {
        b.basic_info_82(cp1251("КС-45717К-3Р"), "1207", "160-0412", install, setup, read);
    }
    b.max_val(25.0f);
    b.cycles({210, 380, 512, 444, 318, 250, 161, 97, 52, 18, 6, 2, 1});
    if (f.blocks16) b.blocks16(7, 3, 1);
    else b.blocks12(4, 2, 0);
    b.kran_optime(2345.5f, 10234.75f, 0.25f);
    return b;
}

DumpBuilder sample_dump_family1(const Family1_format& f, std::uint32_t frame_count,
                                std::uint32_t overload_count) {
    // Starts from the head, so the sections before the frames match sample_dump_family1_head
    // exactly.
    DumpBuilder b = sample_dump_family1_head(f);
    const DumpTime start{2015, 3, 30, 7, 30, 0};
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    // Operating frame i is dated i minutes after start. tpchr is added even when frame_count is 0,
    // with no records.
    for (std::uint32_t i = 0; i < frame_count; ++i)
        recs.push_back(sample_family1_record(f, i, add_minutes(start, i)));
    b.frames("tpchr", f.record_size, recs);
    // With no overload frames the tp section is left out, rather than added empty.
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_family1_record(f, i * 13, add_minutes(start, i * 97)));
        b.frames("tp", f.record_size, ov);
    }
    // Service sections: event list, firmware history, memory image.
    b.event(40, {{DumpTime{2015, 3, 30, 7, 29, 0}, 12, cp1251("Включение")},
                 {DumpTime{2015, 4, 2, 11, 3, 15}, 305, cp1251("Перегрузка 112%")},
                 {DumpTime{2015, 6, 17, 14, 5, 0}, 40000, cp1251("Считывание")}});
    b.bios_log(cp1251("VTK500"), 0x0102, 0x0203, 52,
               {{1, DumpTime{2013, 4, 2, 9, 15, 0}, 0x0105, "Mar 12 2013", cp1251("ОНК-160С")},
                {2, DumpTime{2014, 8, 19, 16, 40, 0}, 0x0107, "Jul 30 2014", cp1251("ОНК-160С")}});
    Bytes memory(256);
    // Filler that depends on the kit id and wraps at 256: for id 15, byte 7 is (259 + 15) mod 256
    // = 18.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 37 + f.id);
    b.fram(std::uint32_t(memory.size()), memory);
    return b;
}

} // namespace qvx::test
