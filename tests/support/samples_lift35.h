// Sample dumps of the MRDA kits in the crane dump form: qvb003_01_MRDA610_20
// (aerial lifts) and qvb005_01_MRDA600 (cranes).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dump_builder.h"

namespace qvx::test {

struct Lift35_format {
    int id;                       // FormatId (3 or 5); FormatVer is 1
    const char* kit_name;         // e.g. "qvb003_01_MRDA610_20"
    const char* number;           // "003-01"
    const char* system_name;      // "MRDA610.20", "MRDA600"
    std::uint32_t record_size;    // frame record size: 36, 25
};

// The two formats, in kit order.
const std::vector<Lift35_format>& lift35_formats();
// The format of the text "003-01" or "005-01"; null for any other.
const Lift35_format* find_lift35_format(std::string_view number);

// A frame record with plausible values that vary with the index (packed
// time at 0, the device's fields after it).
Bytes sample_lift35_record(const Lift35_format& f, std::uint32_t index, const DumpTime& t);

// "format", "basic_info" (82 bytes), "max_val", "cycles" and "kran_optime"
// (16 bytes: motor hours, q_sum, Np and the next service threshold).
DumpBuilder sample_dump_lift35_head(const Lift35_format& f);
// The head, `frame_count` operating and `overload_count` overload frames
// (one per minute), "event", "bios_log" and "fram".
DumpBuilder sample_dump_lift35(const Lift35_format& f, std::uint32_t frame_count,
                               std::uint32_t overload_count);

} // namespace qvx::test
