/*
 * Builds sample dumps for the qvb009, qvb012 and qvb019 formats. diesel9_formats holds each
 * format's id, version and record size, plus two switches: one chooses a 114-byte basic_info and
 * one chooses a kran_optime of motor hours only. The find and lookup functions search that table.
 * sample_diesel9_record lays out a frame record for each id. sample_dump_diesel9 writes the
 * sections the switches select, then the frames, events, the BIOS log and FRAM bytes.
 */
#include "samples_diesel9.h"

#include <cmath>
#include <stdexcept>

namespace qvx::test {

namespace {

std::uint16_t x256(double v) { return std::uint16_t(std::lround(v * 256)); }

} // namespace

const std::vector<Diesel9_format>& diesel9_formats() {
    // The two flags on each entry are read as basic_114 and motor_hours_only. 009-01, 012-01 and
    // 019-01 take the 114-byte basic_info, and only 012-01 and 019-01 keep motor hours alone.
    static const std::vector<Diesel9_format> all = {
        {"009-01", "qvb009_01_VTK500_30", 9, 1, 26, true, false},
        {"009-02", "qvb009_02_VTK500_30", 9, 2, 26, false, false},
        {"009-03", "qvb009_03_VTK500_30", 9, 3, 30, false, false},
        {"012-01", "qvb012_01_VTK70_5_05", 12, 1, 24, true, true},
        {"019-01", "qvb019_01_TNR500_51", 19, 1, 30, true, true},
    };
    return all;
}

const Diesel9_format* find_diesel9_format(const std::string& s) {
    for (const Diesel9_format& f : diesel9_formats())
        if (s == f.number || s == f.kit) return &f;
    return nullptr;
}

const Diesel9_format& diesel9_format(const std::string& number) {
    if (const Diesel9_format* f = find_diesel9_format(number)) return *f;
    // Throws instead of returning null when neither the number nor the kit name matches.
    throw std::invalid_argument("no diesel9 format " + number);
}

std::string diesel9_system_name(const Diesel9_format& f) {
    if (f.id == 12) return cp1251("ОНК-70");
    if (f.id == 19) return cp1251("ОНК-ТНР");
    return cp1251("ОНК-500 ДЭК");
}

Bytes basic_info_114_single(std::string_view name, std::string_view number, std::string_view device,
                            const DumpTime& install, const DumpTime& setup, const DumpTime& import_dt) {
    Bytes b(114, 0);
    put_text(b, 0, 32, name);
    put_text(b, 32, 48, number);
    put_text(b, 80, 16, device);
    // The time fields are six bytes each, at 96, 102 and 108, so the last one ends at byte 114.
    // The number field is 48 bytes wide here, against 16 in the 88-byte layout.
    put_time_fields(b, 96, install);
    put_time_fields(b, 102, setup);
    put_time_fields(b, 108, import_dt);
    return b;
}

Bytes sample_diesel9_record(const Diesel9_format& f, std::uint32_t index, const DumpTime& t) {
    Bytes r(f.record_size, 0);
    put_packed_time(r, 0, t);
    const double phase = index * 0.07;
    if (f.id == 9) {
        const bool wide = f.ver == 3;
        // Bit 15 flags every ninth index here and every tenth at offset 6. The scaled values stay
        // below 70 * 256 = 17920, so bit 15 is free for the flag.
        put_u16(r, 4, std::uint16_t(x256(30.0 + 40.0 * std::fabs(std::sin(phase))) | (index % 9 == 0 ? 0x8000 : 0)));
        put_u16(r, 6, std::uint16_t(x256(10.0 + 5.0 * std::fabs(std::cos(phase))) | (index % 10 == 0 ? 0x8000 : 0)));
        // index % 4 goes in bits 14 and 15, above the scaled value, which is at most 24 * 256 =
        // 6144.
        put_u16(r, 8, std::uint16_t(x256(18.0 + 6.0 * std::fabs(std::sin(phase / 2))) | ((index % 4) << 14)));
        put_u8(r, 10, std::uint8_t(6 + index % 3));
        put_u8(r, 11, std::uint8_t((index * 37) & 0xFF));
        // The angle is in bits 0 to 8, (index % 6) + 1 (1 to 6) in bits 9 to 11, and index % 3 in
        // bits 13 and 14. Bit 15 is set every fifth index, and bit 12 is never set. Index 5 gives
        // 35 | (6 << 9) | (2 << 13) | 0x8000 = 52259.
        put_u16(r, 12, std::uint16_t((index * 7 % 360) | (((index % 6) + 1) << 9) | ((index % 3) << 13) |
                                     (index % 5 == 0 ? 0x8000 : 0)));
        put_u16(r, 14, std::uint16_t(1200 + index % 3000));
        // Indices 49, 99, 149 and so on store 0xFF00 in place of the scaled value.
        put_u16(r, 16, index % 50 == 49 ? 0xFF00 : x256(4.0 + 3.0 * std::fabs(std::sin(phase))));
        put_u16(r, 18, x256(8.0 + 4.0 * std::cos(phase)));
        put_u16(r, 20, x256(20.0 + 5.0 * std::sin(phase)));
        put_u16(r, 22, x256(12.5 - 2.0 * std::cos(phase)));
        // Version 3 inserts a 16-bit value at 24 and two bytes at 26 and 27. That pushes the last
        // two bytes to 28 and 29 and fills 30 bytes. Versions 1 and 2 put those bytes at 24 and
        // 25, for 26 bytes.
        if (wide) {
            put_u16(r, 24, x256(3.0 + 2.0 * std::fabs(std::sin(phase / 3))));
            // 255 on every twentieth index, otherwise 115 to 135.
            put_u8(r, 26, index % 20 == 0 ? 255 : std::uint8_t(115 + index % 21));
            put_u8(r, 27, std::uint8_t(120 + index % 11));
            put_u8(r, 28, std::uint8_t(30 + index % 70));
            put_u8(r, 29, std::uint8_t((index * 53) & 0xFF));
        } else {
            put_u8(r, 24, std::uint8_t(30 + index % 70));
            put_u8(r, 25, std::uint8_t((index * 53) & 0xFF));
        }
    } else if (f.id == 12) {
        put_u16(r, 4, x256(2.0 + std::sin(phase)));
        put_u16(r, 6, x256(1.5 + std::cos(phase)));
        // The angle wraps at 360 before scaling. Index 103 gives 360.5, which wraps to 0.5 and is
        // stored as 128.
        put_u16(r, 8, x256(std::fmod(index * 3.5, 360.0)));
        put_u16(r, 10, x256(index % 40 * 0.5));
        for (int k = 0; k < 4; ++k) put_u16(r, 12 + 2 * k, x256(1.5 + k + std::fabs(std::sin(phase + k))));
        put_u16(r, 20, x256(60.0 + 30.0 * std::cos(phase)));
        put_u8(r, 22, std::uint8_t((index * 29) & 0xFF));
        // Masked to six bits, so 0 to 63.
        put_u8(r, 23, std::uint8_t((index * 11) & 0x3F));
    } else {
        // qvb019 layout: four rising scaled values at 4 to 11, an angle at 12, five scaled values
        // at 14 to 23, and six bytes at 24 to 29, for the 30-byte record.
        for (int k = 0; k < 4; ++k) put_u16(r, 4 + 2 * k, x256(10.0 + 5.0 * k + 4.0 * std::fabs(std::sin(phase))));
        put_u16(r, 12, std::uint16_t(index * 5 % 360));
        for (int k = 0; k < 5; ++k) put_u16(r, 14 + 2 * k, x256(2.0 + k + std::fabs(std::cos(phase + k))));
        put_u8(r, 24, std::uint8_t(index % 101));
        put_u8(r, 25, 0xAA);
        put_u8(r, 26, std::uint8_t((index * 23) & 0xFF));
        put_u8(r, 27, std::uint8_t((index * 41) & 0xFF));
        put_u8(r, 28, std::uint8_t(index & 1));
        put_u8(r, 29, std::uint8_t((index * 13) & 0x1F));
    }
    return r;
}

DumpBuilder sample_dump_diesel9(const Diesel9_format& f, std::uint32_t frame_count, std::uint32_t overload_count) {
    DumpBuilder b;
    const DumpTime install{2019, 4, 2, 0, 0, 0};
    const DumpTime setup{2000, 4, 9, 0, 0, 0};   // year byte 0: written as stored
    const DumpTime read{2024, 5, 17, 15, 8, 44};
    b.format(diesel9_system_name(f), f.id, f.ver);
    const std::string name = f.id == 12 ? cp1251("БКМ-317 <буровая>") : cp1251("ДЭК-251 \"Урал\"");
    // The 114-byte layout goes in as a raw section, and the other formats use the builder's
    // 82-byte basic_info.
    if (f.basic_114)
        b.section("basic_info", basic_info_114_single(name, DIESEL9_SAMPLE_NUMBER, DIESEL9_SAMPLE_DEVICE, install,
                                                      setup, read));
    else
        b.basic_info_82(name, DIESEL9_SAMPLE_NUMBER, DIESEL9_SAMPLE_DEVICE, install, setup, read);
    // Formats with motor hours only get a 4-byte kran_optime holding one float, and no max_val,
    // cycles or blocks. The rest get all of those and a 12-byte kran_optime of three floats.
    if (!f.motor_hours_only) {
        b.max_val(25.0f);
        b.cycles({120, 80, 60, 44, 30, 21, 14, 9, 5, 3, 2, 1, 1});
        b.blocks12(4, 2, 1);
        Bytes optime(12, 0);
        put_f32(optime, 0, 1534.5f);
        put_f32(optime, 4, 8812.25f);
        put_f32(optime, 8, 4294975.0f);
        b.section("kran_optime", optime);
    } else {
        Bytes optime(4, 0);
        put_f32(optime, 0, 987.25f);
        b.section("kran_optime", optime);
    }
    const DumpTime start{2024, 5, 6, 7, 0, 0};
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    for (std::uint32_t i = 0; i < frame_count; ++i) recs.push_back(sample_diesel9_record(f, i, add_minutes(start, i)));
    b.frames("tpchr", f.record_size, recs);
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_diesel9_record(f, i * 13 + 7, add_minutes(start, i * 71)));
        b.frames("tp", f.record_size, ov);
    }
    b.event(40, {{DumpTime{2024, 5, 6, 6, 59, 0}, 12, cp1251("Включение")},
                 {DumpTime{2024, 5, 17, 15, 8, 0}, 40000, cp1251("Считывание")}});
    b.bios_log("VTK", 0x0102, 0x0104, 52,
               {{1, DumpTime{2019, 4, 2, 10, 0, 0}, 0x0301, "Mar 12 2019", diesel9_system_name(f)}});
    Bytes memory(96);
    // The 96 bytes run 9, 16, 23 and so on, wrapping modulo 256, so the last byte is 674 - 512 =
    // 162.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 7 + 9);
    b.fram(std::uint32_t(memory.size()), memory);
    return b;
}

} // namespace qvx::test
