// Sample dumps of the MRDA701 control-system kits qvb007_01 to qvb007_04.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dump_builder.h"

namespace qvx::test {

// What a dump of one of the four record versions looks like.
struct Control7_format {
    int ver;                      // FormatVer (FormatId is 7)
    const char* kit_name;         // e.g. "qvb007_03_MRDA701"
    std::uint32_t record_size;    // frame record size: 33, 34, 36, 37
};

// The four formats, in kit order.
const std::vector<Control7_format>& control7_formats();
// The format of the text "007-VV"; null when it is not one of them.
const Control7_format* find_control7_format(std::string_view number);

// The fields of one frame record, as the later versions store them; the
// first version (record size 33) keeps load degree, mains voltage (low
// byte) and the currents at 22 to 25 and the bytes from 27 up one lower.
struct Control7_fields {
    DumpTime time;
    std::uint16_t jib_angle = 0, boom_angle = 0, boom_length = 0, jib_azimuth = 0, force = 0;
    std::uint16_t load = 0, reach = 0, height = 0, q_max = 0, mains_voltage = 0;
    std::uint8_t load_degree = 0, current1 = 0, current2 = 0;
    std::uint8_t b27 = 0, b28 = 0, b29 = 0, b30 = 0, b31 = 0, sensors = 0, handles = 0;
    std::uint8_t supply = 0, wind = 0, frequency = 0;
};
Bytes control7_record(const Control7_format& f, const Control7_fields& fields);

// A record with plausible values that vary with the index.
Bytes sample_control7_record(const Control7_format& f, std::uint32_t index, const DumpTime& t);

// A complete dump: "format" (system name "MRDA701"), "basic_info" (82 bytes),
// "max_val", "cycles", "blocks" (12 bytes), "kran_optime" (16 bytes, 12 in
// the second version), `frame_count` operating and `overload_count`
// overload frames, one per minute, then "event", "bios_log" and "fram".
DumpBuilder sample_dump_control7(const Control7_format& f, std::uint32_t frame_count,
                                 std::uint32_t overload_count);
// The sections before the frames only.
DumpBuilder sample_dump_control7_head(const Control7_format& f);

} // namespace qvx::test
