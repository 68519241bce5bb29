// Sample dumps of the boom-crane kits of 2011-2016: qvb002_01 to qvb002_05
// and qvb002_041 (VTK500_40 devices).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dump_builder.h"

namespace qvx::test {

struct Boom2011_format {
    int ver;                       // FormatVer (FormatId is 2)
    const char* kit_name;          // e.g. "qvb002_01_VTK500_40"
    const char* number;            // "002-01" ... "002-041"
    std::uint32_t record_size;     // frame record size
    std::uint32_t kran_life_size;  // 38, 44 or 46
};

const std::vector<Boom2011_format>& boom2011_formats();
// By kit name ("qvb002_041_VTK500_40"), by number ("002-041", "002-41",
// "002-04") or null.
const Boom2011_format* find_boom2011_format(std::string_view name_or_number);

// The device sections of the sample ("kran_life" of the format's size).
Bytes sample_boom2011_kran_life(const Boom2011_format& f);
Bytes sample_boom2011_param_val(std::uint8_t type_str, std::uint8_t angle_str);
Bytes sample_boom2011_ogr();
Bytes sample_boom2011_feat();
Bytes sample_boom2011_koord();

// A frame record with values that vary with the index, time t packed at 0.
Bytes sample_boom2011_record(const Boom2011_format& f, std::uint32_t index, const DumpTime& t);

// "format", "basic_info" (82 bytes), "kran_life", "param_val", "ogr",
// "feat", "koord" (sections that the kit does not read are carried all the
// same), without frame sections.
DumpBuilder sample_dump_boom2011_head(const Boom2011_format& f);
// The head, `frame_count` operating and `overload_count` overload frames
// (one per minute), then "event", "bios_log" and "fram".
DumpBuilder sample_dump_boom2011(const Boom2011_format& f, std::uint32_t frame_count,
                                 std::uint32_t overload_count);

} // namespace qvx::test
