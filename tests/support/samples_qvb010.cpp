/*
 * Builds synthetic dumps for a single kit with a fixed 30-byte frame record. qvb010_record
 * serializes a Qvb010_fields value at fixed offsets. sample_qvb010_record fills those fields from
 * the index, and sample_dump_qvb010 wraps the head sections, frames and service sections around
 * them.
 */
#include "samples_qvb010.h"

namespace qvx::test {

bool is_qvb010_format(std::string_view s) { return s == "010-01" || s == QVB010_KIT; }

// Offsets run without gaps from the 4-byte packed time up to byte 29, so the QVB010_RECORD_SIZE
// buffer is filled completely.
Bytes qvb010_record(const Qvb010_fields& v) {
    Bytes r(QVB010_RECORD_SIZE, 0);
    put_packed_time(r, 0, v.time);
    put_u16(r, 4, v.boom_angle);
    put_u16(r, 6, v.jib_angle);
    put_u16(r, 8, v.boom_length);
    put_u8(r, 10, v.jib_length);
    put_u8(r, 11, v.b11);
    put_u16(r, 12, v.azimuth_word);
    put_u16(r, 14, v.force);
    put_u16(r, 16, v.load);
    put_u16(r, 18, v.reach);
    put_u16(r, 20, v.height);
    put_u16(r, 22, v.q_max);
    put_u8(r, 24, v.load_degree);
    put_u8(r, 25, v.b25);
    put_u8(r, 26, v.b26);
    put_u8(r, 27, v.b27);
    put_u8(r, 28, v.b28);
    put_u8(r, 29, v.b29);
    return r;
}

Bytes sample_qvb010_record(std::uint32_t i, const DumpTime& t) {
    Qvb010_fields v;
    v.time = t;
    // Bit 15 is set on every 9th index, and bit 14 of boom_length on every 4th.
    v.boom_angle = std::uint16_t(((20 + i % 60) * 256 + 64) | (i % 9 == 0 ? 0x8000 : 0));
    v.jib_angle = std::uint16_t((5 + i % 40) * 256);
    v.boom_length = std::uint16_t(((10 + i % 20) * 256 + 128) | (i % 4 == 0 ? 0x4000 : 0));
    v.jib_length = std::uint8_t(i % 21);
    v.b11 = std::uint8_t(i * 13);
    // Azimuth 0..359 in bits 0-8, 1..8 in bits 9-12, and i%4 in bits 13-14: index 10 gives 70 |
    // 1536 | 16384 = 17990.
    v.azimuth_word = std::uint16_t(((i * 7) % 360) | ((1 + i % 8) << 9) | ((i % 4) << 13));
    v.force = std::uint16_t(500 + i % 4000);
    v.load = std::uint16_t((1 + i % 35) * 256 + 64);
    v.reach = std::uint16_t((4 + i % 24) * 256);
    v.height = std::uint16_t((6 + i % 22) * 256);
    v.q_max = std::uint16_t(40 * 256);
    v.load_degree = std::uint8_t(i % 105);
    v.b25 = std::uint8_t(1u << (i % 8));
    v.b26 = std::uint8_t(i * 11);
    v.b27 = std::uint8_t(i * 3);
    v.b28 = std::uint8_t(i * 5);
    // Shifts 0x7F right by 0..6, giving 0x7F down to 0x01 and repeating every 7 indices.
    v.b29 = std::uint8_t(0x7F >> (i % 7));
    return qvb010_record(v);
}

DumpBuilder sample_dump_qvb010_head() {
    DumpBuilder b;
    b.format("MRDA600", 10, 1);
    b.basic_info_82(cp1251("ДЭК-251"), "0318", "MR600-10-0077", DumpTime{2019, 4, 2, 0, 0, 0},
                    DumpTime{2019, 4, 9, 0, 0, 0}, DumpTime{2021, 4, 6, 8, 17, 45});
    b.max_val(25.0f);
    b.cycles({410, 390, 370, 350, 330, 310, 290, 270, 250, 230, 210, 190, 170});
    b.blocks12(7, 3, 1);
    Bytes optime(16, 0);
    put_f32(optime, 0, 8765.5f);
    put_f32(optime, 4, 1234.5f);
    put_f32(optime, 8, 0.5f);
    put_f32(optime, 12, 99.5f);
    b.section("kran_optime", optime);
    return b;
}

DumpBuilder sample_dump_qvb010(std::uint32_t frame_count, std::uint32_t overload_count) {
    DumpBuilder b = sample_dump_qvb010_head();
    const DumpTime start{2021, 3, 31, 23, 50, 0};
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    for (std::uint32_t i = 0; i < frame_count; ++i) recs.push_back(sample_qvb010_record(i, add_minutes(start, i)));
    b.frames("tpchr", QVB010_RECORD_SIZE, recs);
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_qvb010_record(i * 23, add_minutes(start, i * 97)));
        b.frames("tp", QVB010_RECORD_SIZE, ov);
    }
    b.event(40, {{DumpTime{2021, 3, 31, 23, 49, 0}, 12, cp1251("Включение")},
                 {DumpTime{2021, 4, 6, 8, 17, 0}, 40000, cp1251("Считывание")}});
    b.bios_log("MRDA600", 0x0100, 0x0202, 52,
               {{1, DumpTime{2019, 4, 2, 11, 0, 0}, 0x0105, "Mar 14 2019", "MRDA600"}});
    Bytes memory(256);
    // Filler i*37 + 5, wrapping at 256.
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 37 + 5);
    b.fram(std::uint32_t(memory.size()), memory);
    return b;
}

} // namespace qvx::test
