// Sample dumps of the newer boom-crane kits qvb002_06, qvb002_07, qvb017_01
// and qvb018_01: device sections with fixed, hand-checkable values and
// frame records that vary with the index.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dump_builder.h"

namespace qvx::test {

struct Boom_newer_format {
    int id;                        // FormatId
    int ver;                       // FormatVer
    const char* kit_name;          // e.g. "qvb017_01_VTK500_60"
    std::uint32_t record_size;     // frame record: 30, or 40 with the auxiliary hoist
    std::uint32_t kran_life_size;  // 56, 88 or 160
    std::uint32_t param_val_size;  // 62 or 94
};

const std::vector<Boom_newer_format>& boom_newer_formats();
const Boom_newer_format* find_boom_newer_format(int id, int ver);
// From the text "NNN-VV" (e.g. "018-01").
const Boom_newer_format* find_boom_newer_format(std::string_view number);

// The device sections of a sample dump; an empty one is left out of the dump.
struct Boom_newer_sections {
    Bytes kran_life, param_val, ogr, feat, koord;
};
// The sample values (every format gets the first kran_life_size and
// param_val_size bytes of the same 160- and 94-byte records):
//   kran_life: motor hours 1234.5, 200, 300.7, 50, 12.3; classes i + 1 (5 or
//     13 of them); bKm 3, bQ 0.125, bNp 123456, bU 4, bA 0x53; auxiliary hoist:
//     hours 45.5, c_sum_aux 77, classes 10 (i + 1), bQ 0.5, bNp 999, bKm 2,
//     bU 5, bA 4;
//   param_val: 25, 5.5, 30, 10, 3, 40, 35, -5, 100, 14; type_str 0, angle_str 2,
//     lengths 8 and 12, set points 2, 3, 4; auxiliary 6.3, 2.5, 20, 8, 2.5,
//     30, 25, -3;
//   ogr: limits -10, 90, 12.5, 40, -2, 3, 4; byte 24 0x85, 25 0x81, 26 0x24,
//     27 0x03 (output scheme 3);
//   feat: main chart 4 points (R 3 + i, Q 10 - i), input 2 one point,
//     input 3 16 points (R i, Q 20 - i);
//   koord: boom 3 points (10 + 2.5 i, -i), hook one point, platforms
//     (1, 5.5, -2, 3.25) and (0, 10, 0, 20).
Boom_newer_sections sample_boom_newer_sections(const Boom_newer_format& f);

// A frame record of the format (time t packed at offset 0).
Bytes sample_boom_newer_record(const Boom_newer_format& f, std::uint32_t index, const DumpTime& t);

// "format", "basic_info" (82 bytes: crane "КС-55713-1В", number
// "123456789012", device "A17", read 2016-07-08 09:10:11), the device
// sections, `frame_count` operating and `overload_count` overload frames,
// "event", "bios_log" and "fram".
DumpBuilder sample_dump_boom_newer(const Boom_newer_format& f, std::uint32_t frame_count,
                                   std::uint32_t overload_count);
DumpBuilder sample_dump_boom_newer(const Boom_newer_format& f, const Boom_newer_sections& sections,
                                   std::uint32_t frame_count, std::uint32_t overload_count);

} // namespace qvx::test
