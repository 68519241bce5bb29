// Sample dumps of the diesel-electric crane kits qvb009_01..03 and of the
// motor-hour kits qvb012_01 (drill-crane machine) and qvb019_01.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump_builder.h"

namespace qvx::test {

struct Diesel9_format {
    const char* number;          // "009-01"
    const char* kit;             // "qvb009_01_VTK500_30"
    std::uint16_t id, ver;       // FormatId, FormatVer
    std::uint32_t record_size;   // frame record size
    bool basic_114;              // 114-byte basic information with one name field
    bool motor_hours_only;       // qvb012/qvb019: no max_val, cycles, blocks
};

// The five formats.
const std::vector<Diesel9_format>& diesel9_formats();
// One of them, or null.
const Diesel9_format* find_diesel9_format(const std::string& number_or_kit);
const Diesel9_format& diesel9_format(const std::string& number);

// Texts of the sample (windows-1251 where Russian).
std::string diesel9_system_name(const Diesel9_format& f);
inline constexpr const char* DIESEL9_SAMPLE_NUMBER = "KR-1957/03";          // crane number
inline constexpr const char* DIESEL9_SAMPLE_DEVICE = "0912-004517";         // device number, 11 characters

// "basic_info" of 114 bytes with one name field: name 0/32, number 32/48,
// device 80/16, install 96, setup 102, import 108.
Bytes basic_info_114_single(std::string_view name, std::string_view number, std::string_view device,
                            const DumpTime& install, const DumpTime& setup, const DumpTime& import_dt);

// A frame record of the format with values varying with the index, packed
// time t at offset 0.
Bytes sample_diesel9_record(const Diesel9_format& f, std::uint32_t index, const DumpTime& t);

// A complete dump: "format", "basic_info", (qvb009: "max_val", "cycles",
// "blocks", 12 bytes of "kran_optime" with Np stored as its no-value
// pattern; qvb012/qvb019: 4 bytes of "kran_optime"), `frame_count`
// operating and `overload_count` overload frames one per minute from
// 2024-05-06 07:00, "event", "bios_log" and "fram".
DumpBuilder sample_dump_diesel9(const Diesel9_format& f, std::uint32_t frame_count, std::uint32_t overload_count);

} // namespace qvx::test
