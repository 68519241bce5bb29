// Sample dumps of the bridge and gantry crane kits qvb006_01 and qvb006_02
// and of the five qvb008 boom-crane kits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump_builder.h"

namespace qvx::test {

struct Crane68_format {
    const char* number;          // "006-01"
    const char* kit;             // "qvb006_01_VTK500_50"
    std::uint16_t id, ver;       // FormatId, FormatVer
    std::uint32_t record_size;   // frame record size
};

// The seven formats.
const std::vector<Crane68_format>& crane68_formats();
// One of them, or null.
const Crane68_format* find_crane68_format(const std::string& number_or_kit);
const Crane68_format& crane68_format(const std::string& number);

// Texts of the samples (windows-1251 where Russian).
inline constexpr const char* CRANE68_SAMPLE_NUMBER = "MK-2011/0457";    // 12 characters
inline constexpr const char* CRANE68_SAMPLE_DEVICE = "0805-113377  ";   // 11 characters and two blanks
std::string crane68_system_name(const Crane68_format& f);
std::string crane68_kran_name(const Crane68_format& f);

// "basic_info" of 88 bytes (qvb006): name 0/32, number 32/16, device_date 48,
// device number 54/16, install 70, setup 76, import 82.
Bytes basic_info_88(std::string_view name, std::string_view number, const DumpTime& device_date,
                    std::string_view device, const DumpTime& install, const DumpTime& setup,
                    const DumpTime& import_dt);

// "param_val" (56 bytes) and "kran_life" (208 bytes) of the qvb006 samples.
Bytes sample_param_val_56(std::uint8_t mode_work);
Bytes sample_kran_life_208();

// A frame record of the format with values varying with the index, packed
// time t at offset 0.
Bytes sample_crane68_record(const Crane68_format& f, std::uint32_t index, const DumpTime& t);

// A complete dump. qvb006: "format", 88-byte "basic_info", "param_val",
// "kran_life"; qvb008: "format", 82-byte "basic_info", "max_val", "cycles",
// "blocks", "kran_optime". Then `frame_count` operating and
// `overload_count` overload frames one per minute from 2025-01-30 22:00,
// "event", "bios_log" and "fram".
DumpBuilder sample_dump_crane68(const Crane68_format& f, std::uint32_t frame_count, std::uint32_t overload_count);

} // namespace qvx::test
