// Sample dumps of the first kit family besides qvb004: qvb001_01, qvb015_01,
// qvb016_01, qvb016_02, qvb020_01 and qvb020_02.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dump_builder.h"

namespace qvx::test {

// What a dump of one of these formats looks like.
struct Family1_format {
    int id;                       // FormatId (kit number)
    int ver;                      // FormatVer (sub-number)
    const char* kit_name;         // e.g. "qvb015_01_VTK500_16"
    std::uint32_t record_size;    // frame record size of the device
    bool basic_info_114;          // 114-byte basic information (two-part crane name)
    bool blocks16;                // 16-byte "blocks" section (safety-device trips)
};

// The six formats, in kit order.
const std::vector<Family1_format>& family1_formats();
// The format of a kit number and sub-number; null when it is not one of them.
const Family1_format* find_family1_format(int id, int ver);
// The same from the text "NNN-VV" (e.g. "015-01").
const Family1_format* find_family1_format(std::string_view number);

// A frame record of the format with plausible values that vary with the
// index, time t (packed) at offset 0.
Bytes sample_family1_record(const Family1_format& f, std::uint32_t index, const DumpTime& t);

// A complete dump of the format: "format", "basic_info" (82 or 114 bytes),
// "max_val", "cycles", "blocks" (12 or 16 bytes), "kran_optime" and
// `frame_count` operating frames and `overload_count` overload frames, one
// per minute, then "event", "bios_log" and "fram".
DumpBuilder sample_dump_family1(const Family1_format& f, std::uint32_t frame_count,
                                std::uint32_t overload_count);
// The same sections before the frames, without the frame sections: add
// "tpchr" and "tp" with DumpBuilder::frames.
DumpBuilder sample_dump_family1_head(const Family1_format& f);

} // namespace qvx::test
