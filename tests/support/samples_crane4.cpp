/*
 * Builds a sample qvb022_01 dump whose frame records vary smoothly with the index.
 * sample_qvb022_record derives every field from a phase of index * 0.05 through sines, cosines and
 * remainders. sample_dump_qvb022 writes the fixed sections, then operating and overload frames
 * from that record builder, then events, the BIOS log and FRAM bytes.
 */
#include "samples_crane4.h"

#include <cmath>

namespace qvx::test {

namespace {

// Both helpers round to the nearest step before narrowing, so x256(6.0) is 1536 and x100(3.25) is
// 325.
std::uint16_t x256(double v) { return std::uint16_t(std::lround(v * 256)); }
std::uint16_t x100(double v) { return std::uint16_t(std::lround(v * 100)); }

} // namespace

Bytes sample_qvb022_record(std::uint32_t index, const DumpTime& t) {
    Bytes r(QVB022_RECORD_SIZE, 0);
    put_packed_time(r, 0, t);
    const double phase = index * 0.05;
    // Offsets 4 and 8 pass through int32, so negative values are stored in two's complement. At
    // index 0 they hold 35 * 256 = 8960 and 40 * 256 = 10240. Near index 126 the cosine reaches -1
    // and offset 8 becomes -80 * 256.
    put_u32(r, 4, std::uint32_t(std::int32_t(std::lround((35.0 + 40.0 * std::sin(phase)) * 256))));
    put_u32(r, 8, std::uint32_t(std::int32_t(std::lround((-20.0 + 60.0 * std::cos(phase / 2)) * 256))));
    put_u16(r, 12, x256(6.0 + 5.0 * std::fabs(std::sin(phase / 3))));
    put_u16(r, 14, x256(12.0 + 6.0 * std::cos(phase)));
    put_u16(r, 16, x256(18.0 + 8.0 * std::sin(phase)));
    put_u16(r, 18, std::uint16_t(index * 3 % 360));
    put_u16(r, 20, x100(3.0 + 2.5 * std::fabs(std::sin(phase / 4))));
    // A signed byte from -12 to 27, cast through int8 so negative values keep their
    // two's-complement bits.
    put_u8(r, 22, std::uint8_t(std::int8_t(-12 + int(index % 40))));
    put_u16(r, 24, std::uint16_t(900 + index % 1200));
    put_u16(r, 26, x100(8.0 + 4.0 * std::fabs(std::sin(phase))));
    put_u16(r, 28, x100(6.5 + 3.0 * std::fabs(std::sin(phase))));
    // Counts down from 100 to 0, then starts again at index 101.
    put_u8(r, 30, std::uint8_t(100 - index % 101));
    put_u8(r, 31, std::uint8_t(1u << (index % 8)));
    // Each flag byte fires on multiples of its own number. Index 0 therefore sets all of them, and
    // 385 = 5 * 7 * 11 sets three.
    put_u8(r, 32, std::uint8_t(index % 5 == 0 ? 0x81 : 0));
    put_u8(r, 33, std::uint8_t(index % 7 == 0 ? 0x40 : 0));
    put_u8(r, 34, std::uint8_t(index % 11 == 0 ? 0x01 : 0));
    put_u8(r, 35, std::uint8_t(index % 13 == 0 ? 0x10 : 0));
    put_u8(r, 36, std::uint8_t(0x80 | (index % 3 == 0 ? 0x08 : 0)));   // bit 7 is no part of any value
    return r;
}

DumpBuilder sample_dump_qvb022(std::uint32_t frame_count, std::uint32_t overload_count) {
    DumpBuilder b;
    const DumpTime install{2021, 9, 6, 0, 0, 0};
    const DumpTime setup{2021, 9, 14, 0, 0, 0};
    const DumpTime read{2023, 2, 8, 10, 42, 17};
    b.format(cp1251("КХ-КМ"), 22, 1);
    // The crane name is passed as stored, without cp1251, unlike the format and event texts.
    b.basic_info_82(QVB022_SAMPLE_KRAN_NAME, "0317", "KX-220118", install, setup, read);
    b.max_val(0.5f);
    b.cycles({40, 12, 8, 5, 3, 2, 1, 0, 0, 0, 0, 0, 0});
    b.blocks12(3, 1, 0);
    b.kran_optime(812.5f, 0.0f, 0.0f);
    const DumpTime start{2022, 12, 30, 9, 0, 0};
    std::vector<Bytes> recs;
    recs.reserve(frame_count);
    for (std::uint32_t i = 0; i < frame_count; ++i) recs.push_back(sample_qvb022_record(i, add_minutes(start, i)));
    b.frames("tpchr", QVB022_RECORD_SIZE, recs);
    if (overload_count) {
        std::vector<Bytes> ov;
        for (std::uint32_t i = 0; i < overload_count; ++i)
            ov.push_back(sample_qvb022_record(i * 17, add_minutes(start, i * 89)));
        b.frames("tp", QVB022_RECORD_SIZE, ov);
    }
    b.event(40, {{DumpTime{2022, 12, 30, 8, 59, 0}, 12, cp1251("Включение")},
                 {DumpTime{2023, 1, 4, 13, 20, 5}, 310, cp1251("Предельная скорость ветра")},
                 {DumpTime{2023, 2, 8, 10, 42, 0}, 40000, cp1251("Считывание")}});
    b.bios_log(cp1251("KX"), 0x0101, 0x0105, 52,
               {{1, DumpTime{2021, 9, 6, 11, 0, 0}, 0x0203, "Aug 30 2021", cp1251("КХ-КМ")}});
    Bytes memory(128);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = std::uint8_t(i * 29 + 22);
    b.fram(std::uint32_t(memory.size()), memory);
    return b;
}

} // namespace qvx::test
