/*
 * Builds synthetic dumps for six versions of a lift statistics kit. find_stat11_format matches
 * text rendered from each table entry's version. stat11_lstat writes the statistics block in one
 * of four layouts picked by its size. Two serializers turn change lists into statch bytes.
 * sample_dump_stat11 assembles format, lstat, statact frames, statch, event and bios_log, with no
 * basic_info or fram.
 */
#include "samples_stat11.h"

namespace qvx::test {

const std::vector<Stat11_format>& stat11_formats() {
    static const std::vector<Stat11_format> all = {
        {1, "qvb011_01_MRDA612_10_20_60", 27, 92, true},
        {2, "qvb011_02_MRDA616", 35, 96, false},
        {3, "qvb011_03_MRDA617", 45, 100, false},
        {4, "qvb011_04_MRDA618", 47, 100, false},
        {5, "qvb011_05_MRDA620", 43, 100, false},
        {6, "qvb011_06_MRDA621", 53, 148, false},
    };
    return all;
}

const Stat11_format* find_stat11_format(std::string_view number) {
    for (const auto& f : stat11_formats()) {
        char text[8];
        // Zero-padded two-digit version: ver 6 gives "011-06", which with its terminator fits
        // text[8].
        std::snprintf(text, sizeof text, "011-%02d", f.ver);
        if (number == text) return &f;
    }
    return nullptr;
}

Bytes stat11_lstat(const Stat11_format& f, const Stat11_lstat& l) {
    Bytes b(f.lstat_size, 0);
    // Writes twelve 32-bit counters, 48 bytes from off. At 44 they end at byte 91, just before
    // install_time at 92.
    auto classes = [&](std::size_t off, const std::uint32_t* c) {
        for (int i = 0; i < 12; ++i) put_u32(b, off + 4 * i, c[i]);
    };
    // The layout is chosen by block size, not by version; any size other than 100, 92 or 148 takes
    // the 96-byte layout.
    switch (f.lstat_size) {
    case 100:
        put_text(b, 0, 10, l.device_number);
        put_text(b, 10, 18, l.lift_number);
        // Bytes 32-35, between blockings and motor_seconds, are left zero.
        put_u32(b, 28, l.blockings);
        put_u32(b, 36, l.motor_seconds);
        classes(44, l.classes);
        put_u32(b, 92, l.install_time);
        put_u32(b, 96, l.setup_time);
        break;
    case 92:
        put_u32(b, 0, l.motor_seconds);
        classes(8, l.classes);
        // In this layout and the 148 and 96 ones, blockings is cut to 16 bits, so only its low
        // half is kept.
        put_u16(b, 56, std::uint16_t(l.blockings));
        put_text(b, 58, 10, l.device_number);
        put_text(b, 68, 16, l.lift_number);
        put_u32(b, 84, l.install_time);
        put_u32(b, 88, l.setup_time);
        break;
    case 148:
        put_u32(b, 0, l.motor_seconds);
        classes(12, l.classes);
        classes(60, l.crane_classes);
        put_u16(b, 108, std::uint16_t(l.blockings));
        put_u16(b, 110, std::uint16_t(l.wind_warnings));
        put_text(b, 112, 10, l.device_number);
        put_text(b, 122, 18, l.lift_number);
        put_u32(b, 140, l.install_time);
        put_u32(b, 144, l.setup_time);
        break;
    default:   // 96
        put_text(b, 0, 10, l.device_number);
        put_text(b, 10, 18, l.lift_number);
        put_u16(b, 28, std::uint16_t(l.blockings));
        put_u32(b, 32, l.motor_seconds);
        classes(40, l.classes);
        put_u32(b, 88, l.install_time);
        put_u32(b, 92, l.setup_time);
        break;
    }
    return b;
}

// Header of record size 16 and the count, then one 16-byte record per change with bytes 12-15 left
// zero. Three changes give 8 + 48 = 56 bytes; an empty list gives only the 8-byte header.
Bytes stat11_statch(const std::vector<Stat11_change>& changes) {
    Bytes b(8, 0);
    put_u32(b, 0, 16);
    put_u32(b, 4, std::uint32_t(changes.size()));
    for (const auto& c : changes) {
        Bytes r(16, 0);
        put_u32(r, 0, c.time);
        put_u32(r, 4, c.code);
        put_u32(r, 8, c.value);
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

// Same header scheme with 14-byte records: time, two letters at 4-5, type at 6 and value at 8,
// with bytes 7, 12 and 13 zero. Three changes give 8 + 42 = 50 bytes.
Bytes stat11_statch_letters(const std::vector<Stat11_letter_change>& changes) {
    Bytes b(8, 0);
    put_u32(b, 0, 14);
    put_u32(b, 4, std::uint32_t(changes.size()));
    for (const auto& c : changes) {
        Bytes r(14, 0);
        put_u32(r, 0, c.time);
        r[4] = std::uint8_t(c.letters[0]);
        r[5] = std::uint8_t(c.letters[1]);
        r[6] = c.type;
        put_u32(r, 8, c.value);
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

Bytes sample_stat11_record(const Stat11_format& f, std::uint32_t index, std::uint32_t seconds) {
    Bytes r(f.record_size, 0);
    put_u32(r, 0, seconds);
    // Filler bytes after the 4-byte time: index 1 at j = 4 gives 7 + 52 = 59.
    for (std::uint32_t j = 4; j < f.record_size; ++j) r[j] = std::uint8_t((index * 7 + j * 13) & 0xFF);
    return r;
}

DumpBuilder sample_dump_stat11(const Stat11_format& f, std::uint32_t frame_count) {
    DumpBuilder d;
    d.format("MRDA-LIFT", 11, std::uint16_t(f.ver));
    d.section("lstat", stat11_lstat(f, Stat11_lstat{}));
    std::vector<Bytes> records;
    const std::uint32_t start = 1395981360;   // 2014-03-28 04:36:00 UTC
    for (std::uint32_t i = 0; i < frame_count; ++i) records.push_back(sample_stat11_record(f, i, start + 60 * i));
    d.frames("statact", f.record_size, records);
    // Only the version-1 entry sets letter_statch, so it alone gets the 14-byte letter records.
    if (f.letter_statch) {
        d.section("statch", stat11_statch_letters({{1396000000, {'L', '1'}, 2, 0xFFFF},
                                                   {1396000060, {'A', '2'}, 1, 0xF6},
                                                   {1396000120, {'R', '1'}, 7, 0}}));
    } else {
        d.section("statch", stat11_statch({{1396000000, 0x80004132u, 10},
                                           {1396000060, 0x80005231u, 1500},
                                           {1396000120, 0x8052504Du, 5}}));
    }
    // Both events and the program record carry a default-constructed DumpTime.
    DumpTime t;
    d.event(16, {{t, 1, cp1251("Включение")}, {t, 2, cp1251("Выключение")}});
    ProgramRecord p;
    p.index = 1;
    p.version = 0x0102;
    p.build_date = "Mar 28 2014";
    p.system_name = "MRDA";
    d.bios_log("MRDA", 1, 2, 52, {p});
    return d;
}

} // namespace qvx::test
