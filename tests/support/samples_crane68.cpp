/*
 * Builds sample dumps for the seven qvb006 and qvb008 formats. crane68_formats holds the table
 * that find_crane68_format and crane68_format search by number or kit name. The name helpers and
 * the 88-byte basic_info, param_val and kran_life builders supply the qvb006 device sections.
 * sample_crane68_record lays out a frame record for each id and version. sample_dump_crane68
 * chooses the section set by id, then adds frames, events, the BIOS log and FRAM bytes.
 */
#include "samples_crane68.h"

#include <cmath>
#include <stdexcept>

namespace qvx::test {

namespace {

// Rounds to the nearest unit step, so scaled(4.0, 128.0) is 512 and scaled(4.0, 256.0) is 1024.
std::uint16_t scaled(double v, double unit) { return std::uint16_t(std::lround(v * unit)); }

} // namespace

const std::vector<Crane68_format>& crane68_formats() {
    static const std::vector<Crane68_format> all = {
        {"006-01", "qvb006_01_VTK500_50", 6, 1, 13},
        {"006-02", "qvb006_02_VTK500_50", 6, 2, 22},
        {"008-01", "qvb008_01_VTK500_30_11_201", 8, 1, 36},
        {"008-02", "qvb008_02_VTK500_23", 8, 2, 36},
        {"008-03", "qvb008_03_VTK500_23", 8, 3, 37},
        {"008-04", "qvb008_04_VTK500_23", 8, 4, 36},
        {"008-05", "qvb008_05_VTK500_23", 8, 5, 36},
    };
    return all;
}

const Crane68_format* find_crane68_format(const std::string& s) {
    for (const Crane68_format& f : crane68_formats())
        if (s == f.number || s == f.kit) return &f;
    return nullptr;
}

const Crane68_format& crane68_format(const std::string& number) {
    if (const Crane68_format* f = find_crane68_format(number)) return *f;
    // Unknown text throws instead of returning null, so a caller that needs a format fails at
    // once.
    throw std::invalid_argument("no crane68 format " + number);
}

std::string crane68_system_name(const Crane68_format& f) {
    // Only id 6 is tested, so every qvb008 format shares the second name.
    return f.id == 6 ? cp1251("ОНК-160М") : cp1251("ОНК-140-23");
}

std::string crane68_kran_name(const Crane68_format& f) {
    return f.id == 6 ? cp1251("КК-32М <козловой>") : cp1251("КС-55713 \"Галичанин\"  ");
}

Bytes basic_info_88(std::string_view name, std::string_view number, const DumpTime& device_date,
                    std::string_view device, const DumpTime& install, const DumpTime& setup,
                    const DumpTime& import_dt) {
    Bytes b(88, 0);
    put_text(b, 0, 32, name);
    put_text(b, 32, 16, number);
    // Each time field takes six bytes, as the spacing from 48 to 54 and from 70 to 76 to 82 shows.
    // The import time therefore ends exactly at byte 88.
    put_time_fields(b, 48, device_date);
    put_text(b, 54, 16, device);
    put_time_fields(b, 70, install);
    put_time_fields(b, 76, setup);
    put_time_fields(b, 82, import_dt);
    return b;
}

Bytes sample_param_val_56(std::uint8_t mode_work) {
    Bytes b(56, 0);
    put_u8(b, 0, mode_work);
    put_u8(b, 1, 2);
    put_u8(b, 2, 4);
    put_u8(b, 3, 0xEE);   // not read
    put_f32(b, 4, 12.5f);
    put_f32(b, 8, 5.0f);
    put_f32(b, 12, 17.5f);
    put_f32(b, 16, 8.25f);
    put_f32(b, 20, 0.75f);
    put_f32(b, 24, 0.35f);
    put_f32(b, 28, 1.5f);
    put_f32(b, 32, 0.2f);
    put_f32(b, 36, 15.0f);
    // Bytes 40 to 46 hold single-byte values, and byte 47 stays zero before the floats at 48 and
    // 52.
    put_u8(b, 40, 3);
    put_u8(b, 41, 10);
    put_u8(b, 42, 1);
    put_u8(b, 43, 0);
    put_u8(b, 44, 7);
    put_u8(b, 45, 0);
    put_u8(b, 46, 3);
    put_f32(b, 48, 3.2f);
    put_f32(b, 52, 0.45f);
    return b;
}

Bytes sample_kran_life_208() {
    Bytes b(208, 0);
    put_u16(b, 0, 4321);
    // Three 13-entry u32 arrays. Bytes 6 to 57 hold 100 - 7i (100 down to 16), bytes 62 to 113
    // hold 50 + i, and bytes 152 to 203 hold i squared (0 to 144).
    for (int i = 0; i < 13; ++i) {
        put_u32(b, 6 + 4 * i, std::uint32_t(100 - 7 * i));
        put_u32(b, 62 + 4 * i, std::uint32_t(50 + i));
        put_u32(b, 152 + 4 * i, std::uint32_t(i * i));
    }
    // This write must come after the loop, which would otherwise put 50 back over this entry.
    put_u32(b, 62, 0x80000000u);   // C1 of winch 2: the smallest signed value
    put_u16(b, 114, 250);
    put_f32(b, 116, 0.125f);
    put_f32(b, 120, 1234.56f);
    put_f32(b, 124, 98.76f);
    put_u8(b, 128, 3);
    put_u8(b, 129, 3);
    put_u8(b, 130, 5);
    put_u16(b, 132, 1500);
    put_u16(b, 134, 700);
    put_u16(b, 136, 320);
    put_u16(b, 138, 410);
    // The largest unsigned 32-bit value.
    put_u32(b, 140, 0xFFFFFFFFu);
    put_u32(b, 144, 88);
    put_f32(b, 204, 7.75f);
    return b;
}

Bytes sample_crane68_record(const Crane68_format& f, std::uint32_t index, const DumpTime& t) {
    Bytes r(f.record_size, 0);
    put_packed_time(r, 0, t);
    const double phase = index * 0.05;
    if (f.id == 6) {
        // The low six bits take index % 40, which is at most 39, and the top two bits take index %
        // 3.
        put_u8(r, 4, std::uint8_t((index % 40) | ((index % 3) << 6)));
        put_u8(r, 5, std::uint8_t((index * 11) & 0xFF));
        // Version 1 scales by 256 and version 2 by 128, so the same 4.0 becomes 1024 or 512.
        const double unit = f.ver == 1 ? 256.0 : 128.0;
        put_u16(r, 6, scaled(4.0 + 3.0 * std::fabs(std::sin(phase)), unit));
        put_u16(r, 8, scaled(2.0 + 1.5 * std::fabs(std::cos(phase)), unit));
        // Version 1 ends at byte 12 of its 13-byte record. Version 2 adds a third scaled value at
        // 10, moves the two bytes to 12 and 13, and fills 14 to 21 with index-derived bytes to
        // reach 22.
        if (f.ver == 1) {
            put_u8(r, 10, std::uint8_t(index % 120));
            put_u8(r, 11, std::uint8_t(index % 90));
            put_u8(r, 12, std::uint8_t(index & 1));
        } else {
            put_u16(r, 10, scaled(1.0 + std::fabs(std::sin(phase / 2)), unit));
            put_u8(r, 12, std::uint8_t(index % 120));
            put_u8(r, 13, std::uint8_t(index % 90));
            for (std::size_t k = 14; k < 22; ++k) put_u8(r, k, std::uint8_t((index * 7 + k * 13) & 0xFF));
        }
    } else {
        put_u16(r, 4, scaled(40.0 + 30.0 * std::fabs(std::sin(phase)), 256.0));
        put_u16(r, 6, scaled(10.0 + 5.0 * std::fabs(std::cos(phase)), 256.0));
        // The scaled value stays below 20 * 256 = 5120, which is under bit 14. So index % 4 in
        // bits 14 and 15 never overlaps it.
        put_u16(r, 8, std::uint16_t(scaled(12.0 + 8.0 * std::fabs(std::sin(phase / 3)), 256.0) | ((index % 4) << 14)));
        put_u16(r, 10, std::uint16_t(scaled(6.0, 256.0) | ((index % 2) << 15)));
        // An angle of up to 359 fits in bits 0 to 8, and index % 5 sits in bits 9 to 11. Index 7
        // gives 21 | (2 << 9) = 1045.
        put_u16(r, 12, std::uint16_t((index * 3 % 360) | ((index % 5) << 9)));
        put_u16(r, 14, std::uint16_t(1500 + index % 4000));
        put_u16(r, 16, scaled(3.0 + 2.0 * std::fabs(std::sin(phase)), 256.0));
        put_u16(r, 18, scaled(9.0 + 4.0 * std::cos(phase), 256.0));
        put_u16(r, 20, scaled(21.0 + 3.0 * std::sin(phase), 256.0));
        put_u16(r, 22, scaled(14.0 - 2.0 * std::cos(phase), 256.0));
        // The rest of the record, 12 bytes for size 36 and 13 for size 37, is filled with bytes
        // derived from the index and offset.
        for (std::size_t k = 24; k < f.record_size; ++k) put_u8(r, k, std::uint8_t((index * 17 + k * 29) & 0xFF));
    }
    return r;
}

DumpBuilder sample_dump_crane68(const Crane68_format& f, std::uint32_t frame_count, std::uint32_t overload_count) {
    DumpBuilder b;
    const DumpTime install{2020, 7, 3, 0, 0, 0};
    const DumpTime setup{2000, 7, 10, 0, 0, 0};   // year byte 0
    const DumpTime read{2025, 2, 11, 9, 5, 33};
    b.format(crane68_system_name(f), f.id, f.ver);
    // qvb006 gets the 88-byte basic_info with a device date, then param_val (mode 4 in version 1,
    // 6 in version 2) and kran_life. qvb008 instead gets the 82-byte basic_info and the max_val,
    // cycles, blocks and kran_optime sections.
    if (f.id == 6) {
        b.section("basic_info", basic_info_88(crane68_kran_name(f), CRANE68_SAMPLE_NUMBER, DumpTime{2018, 11, 20},
                                              CRANE68_SAMPLE_DEVICE, install, setup, read));
        b.section("param_val", sample_param_val_56(f.ver == 1 ? 4 : 6));
        b.section("kran_life", sample_kran_life_208());
    } else {
        b.basic_info_82(crane68_kran_name(f), CRANE68_SAMPLE_NUMBER, CRANE68_SAMPLE_DEVICE, install, setup, read);
        b.max_val(32.0f);
        b.cycles({210, 150, 90, 70, 40, 30, 20, 10, 8, 4, 2, 1, 0});
        b.blocks12(5, 2, 1);
        b.kran_optime(2211.5f, 15034.25f, 4294975.0f);
    }
    const DumpTime start{2025, 1, 30, 22, 0, 0};
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    for (std::uint32_t i = 0; i < frame_count; ++i) recs.push_back(sample_crane68_record(f, i, add_minutes(start, i)));
    b.frames("tpchr", f.record_size, recs);
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_crane68_record(f, i * 11 + 3, add_minutes(start, i * 53)));
        b.frames("tp", f.record_size, ov);
    }
    b.event(40, {{DumpTime{2025, 1, 30, 21, 59, 0}, 12, cp1251("Включение")},
                 {DumpTime{2025, 2, 11, 9, 5, 0}, 40000, cp1251("Считывание")}});
    b.bios_log("VTK", 0x0102, 0x0104, 52,
               {{1, DumpTime{2020, 7, 3, 10, 0, 0}, 0x0205, "Jun 30 2020", crane68_system_name(f)}});
    Bytes memory(64);
    // The 64 bytes run 3, 8, 13 and so on up to 318, which wraps to 62.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 5 + 3);
    b.fram(std::uint32_t(memory.size()), memory);
    return b;
}

} // namespace qvx::test
