// Sample dumps of the kit qvb010_01_MRDA600_10_602_20 (safety device of
// diesel-electric cranes on the control-system hardware).
#pragma once

#include <cstdint>
#include <string_view>

#include "dump_builder.h"

namespace qvx::test {

inline constexpr const char* QVB010_KIT = "qvb010_01_MRDA600_10_602_20";
inline constexpr std::uint32_t QVB010_RECORD_SIZE = 30;

// True for the texts "010-01" and the kit name.
bool is_qvb010_format(std::string_view number_or_kit);

// The fields of one frame record (raw words and bytes as stored).
struct Qvb010_fields {
    DumpTime time;
    std::uint16_t boom_angle = 0, jib_angle = 0, boom_length = 0;
    std::uint8_t jib_length = 0, b11 = 0;
    std::uint16_t azimuth_word = 0, force = 0, load = 0, reach = 0, height = 0, q_max = 0;
    std::uint8_t load_degree = 0, b25 = 0, b26 = 0, b27 = 0, b28 = 0, b29 = 0;
};
Bytes qvb010_record(const Qvb010_fields& f);

// A record with plausible values that vary with the index.
Bytes sample_qvb010_record(std::uint32_t index, const DumpTime& t);

// A complete dump: "format" (system name "MRDA600", 10/1), "basic_info" (82
// bytes), "max_val", "cycles", "blocks" (12 bytes), "kran_optime" (16
// bytes), `frame_count` operating and `overload_count` overload frames one
// per minute from 2021-03-31 23:50, then "event", "bios_log" and "fram".
DumpBuilder sample_dump_qvb010(std::uint32_t frame_count, std::uint32_t overload_count);
// The sections before the frames only.
DumpBuilder sample_dump_qvb010_head();

} // namespace qvx::test
