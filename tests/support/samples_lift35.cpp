/*
 * Builds synthetic dumps for two kits whose frame records have entirely different layouts. The
 * static format table is searched by exact text match. sample_lift35_record writes the packed time
 * and then one of two layouts chosen by f.id. The head builder picks texts and limits by id, and
 * sample_dump_lift35 appends frames and the service sections to it.
 */
#include "samples_lift35.h"

namespace qvx::test {

const std::vector<Lift35_format>& lift35_formats() {
    static const std::vector<Lift35_format> formats = {
        {3, "qvb003_01_MRDA610_20", "003-01", "MRDA610.20", 36},
        {5, "qvb005_01_MRDA600", "005-01", "MRDA600", 25},
    };
    return formats;
}

const Lift35_format* find_lift35_format(std::string_view number) {
    for (const auto& f : lift35_formats())
        if (number == f.number) return &f;
    return nullptr;
}

Bytes sample_lift35_record(const Lift35_format& f, std::uint32_t i, const DumpTime& t) {
    Bytes r(f.record_size, 0);
    put_packed_time(r, 0, t);
    // Id 3 takes the 36-byte layout; every other id takes the second layout, which fills 25 bytes.
    if (f.id == 3) {
        // Signed angle in 1/256 steps: index 0 gives -15*256+128 = -3712, i.e. -14.5, stored as
        // 0xF180.
        put_u16(r, 4, std::uint16_t(std::int16_t((int(i % 100) - 15) * 256 + 128)));   // boom angle
        put_u16(r, 6, std::uint16_t(((5 + i % 30) * 256) | ((i & 3u) << 14)));        // length, buttons
        // The low 7 bits hold 0..119, and bit 7 is set on every 9th index.
        put_u8(r, 8, std::uint8_t((i % 120) | (i % 9 == 0 ? 0x80 : 0)));               // loading, input
        put_u16(r, 10, std::uint16_t((1 + i % 20) * 256 + 64));                         // reach
        put_u16(r, 12, std::uint16_t(((i * 7) % 181) | (i % 2 ? 0x100 : 0)));           // azimuth
        put_u16(r, 14, std::uint16_t(i * 3 % 1023));
        put_u16(r, 16, std::uint16_t((i % 25) * 256 + 128));                            // wind
        put_u16(r, 18, std::uint16_t(200 + i % 800));
        put_u16(r, 20, std::uint16_t((10 + i % 80) * 256));
        put_u16(r, 22, std::uint16_t(1 + i % 4000));
        for (std::size_t b = 24; b <= 26; ++b) put_u8(r, b, std::uint8_t(i * (b - 20)));
        // Eight signed bytes in -100..100, each shifted by its own position.
        for (std::size_t b = 27; b <= 34; ++b) put_u8(r, b, std::uint8_t(std::int8_t(int((i + b) % 201) - 100)));
        put_u8(r, 35, std::uint8_t(i * 5));
        // These writes replace bytes 11, 13 and 15 outright, so they overwrite part of the words
        // written at 10, 12 and 14. They take effect only because they come after those writes.
        put_u8(r, 11, std::uint8_t(i * 13));
        put_u8(r, 13, std::uint8_t(i * 17));
        put_u8(r, 15, std::uint8_t(i * 19));
        // These lines OR extra bits into bytes already set by the words at 16, 18 and 22, keeping
        // the bits already there. Moving them before the word writes would lose the added bits.
        put_u8(r, 17, std::uint8_t(r[17] | ((i & 3u) << 6)));
        put_u8(r, 19, std::uint8_t(r[19] | ((i * 11) & 0xFCu)));
        put_u8(r, 23, std::uint8_t(r[23] | ((i * 23) & 0xF0u)));
    } else {
        put_u16(r, 4, std::uint16_t(((20 + i % 60) * 256 + 64) | (i % 5 == 0 ? 0x8000 : 0)));   // boom angle
        put_u16(r, 6, std::uint16_t((10 + i % 40) * 256));                                     // jib angle
        put_u16(r, 8, std::uint16_t(((12 + i % 30) * 256) | (i % 3 == 0 ? 0x4000 : 0)));       // boom length
        put_u8(r, 10, std::uint8_t(i * 3));                                                    // jib length
        put_u8(r, 11, std::uint8_t(i * 37));                                                   // flags
        put_u8(r, 12, std::uint8_t((i * 11) % 181));                                           // azimuth
        // Packs i%2 in bit 0, i%16 in bits 1-4, i%4 in bits 5-6, and bit 7 on every 7th index.
        put_u8(r, 13, std::uint8_t((i % 2) | ((i % 16) << 1) | ((i % 4) << 5) | (i % 7 == 0 ? 0x80 : 0)));
        put_u16(r, 14, std::uint16_t(150 + i % 700));
        put_u16(r, 16, std::uint16_t((1 + i % 30) * 256 + 32));
        put_u16(r, 18, std::uint16_t((3 + i % 25) * 256));
        put_u16(r, 20, std::uint16_t((5 + i % 35) * 256 + 192));
        put_u16(r, 22, std::uint16_t(32 * 256));
        put_u8(r, 24, std::uint8_t(i % 105));
    }
    return r;
}

DumpBuilder sample_dump_lift35_head(const Lift35_format& f) {
    DumpBuilder b;
    const DumpTime install{2009, 4, 14, 0, 0, 0};
    const DumpTime setup{2009, 4, 20, 0, 0, 0};
    const DumpTime read{2010, 6, 8, 11, 5, 44};
    b.format(f.system_name, std::uint16_t(f.id), 1);
    if (f.id == 3) b.basic_info_82(cp1251("АГП-22"), "2217  ", "610-0381", install, setup, read);
    else b.basic_info_82(cp1251("КС-55713"), "1508", "600-0042", install, setup, read);
    b.max_val(f.id == 3 ? 0.3f : 25.0f);
    b.cycles({510, 480, 400, 350, 300, 250, 200, 150, 100, 50, 20, 10, 5});
    // kran_optime is built by hand as a raw 16-byte section of four floats at 0, 4, 8 and 12.
    Bytes optime(16, 0);
    put_f32(optime, 0, 2350.75f);
    put_f32(optime, 4, 1234.5f);
    put_f32(optime, 8, 0.375f);
    put_f32(optime, 12, 800.0f);
    b.section("kran_optime", optime);
    return b;
}

DumpBuilder sample_dump_lift35(const Lift35_format& f, std::uint32_t frame_count, std::uint32_t overload_count) {
    DumpBuilder b = sample_dump_lift35_head(f);
    // Start is 30 minutes before midnight, so with more than 30 frames the later ones fall on the
    // next day.
    const DumpTime start{2010, 5, 31, 23, 30, 0};
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    for (std::uint32_t i = 0; i < frame_count; ++i) recs.push_back(sample_lift35_record(f, i, add_minutes(start, i)));
    b.frames("tpchr", f.record_size, recs);
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_lift35_record(f, i * 13, add_minutes(start, i * 97)));
        b.frames("tp", f.record_size, ov);
    }
    b.event(40, {{DumpTime{2010, 5, 31, 23, 29, 0}, 12, cp1251("Включение")},
                 {DumpTime{2010, 6, 8, 11, 5, 0}, 40000, cp1251("Считывание")}});
    b.bios_log(f.system_name, 0x0100, 0x0200, 52,
               {{1, DumpTime{2009, 4, 14, 9, 0, 0}, 0x0103, "Mar 30 2009", f.system_name}});
    Bytes memory(256);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 7 + f.id);
    b.fram(std::uint32_t(memory.size()), memory);
    return b;
}

} // namespace qvx::test
