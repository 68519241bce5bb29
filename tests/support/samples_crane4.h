// Sample dumps of the crane kits of the fourth family that convert on their
// own: qvb022_01_KX (fire-fighting boom with an articulated knee).
#pragma once

#include <cstdint>

#include "dump_builder.h"

namespace qvx::test {

// Frame record size of qvb022_01_KX.
enum : std::uint32_t { QVB022_RECORD_SIZE = 37 };

// The crane name the sample stores in "basic_info", as UTF-8 bytes (this
// device keeps its crane name in UTF-8).
inline constexpr const char* QVB022_SAMPLE_KRAN_NAME = "АКП-32 Пожарный";

// A qvb022_01 frame record with plausible values that vary with the index,
// time t (packed) at offset 0.
Bytes sample_qvb022_record(std::uint32_t index, const DumpTime& t);

// A complete qvb022_01 dump: "format" (22, 1), "basic_info" (82 bytes, the
// crane name in UTF-8), "max_val", "cycles", "blocks", "kran_optime",
// `frame_count` operating and `overload_count` overload frames one per
// minute, "event", "bios_log" and "fram".
DumpBuilder sample_dump_qvb022(std::uint32_t frame_count, std::uint32_t overload_count);

} // namespace qvx::test
