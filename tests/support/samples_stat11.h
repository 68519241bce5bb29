// Sample dumps of the aerial-lift statistics kits qvb011_01 to qvb011_06.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dump_builder.h"

namespace qvx::test {

struct Stat11_format {
    int ver;                       // FormatVer (FormatId is 11)
    const char* kit_name;          // e.g. "qvb011_03_MRDA617"
    std::uint32_t record_size;     // "statact" record size
    std::uint32_t lstat_size;      // 92, 96, 100 or 148
    bool letter_statch;            // 14-byte "statch" records (qvb011_01)
};

const std::vector<Stat11_format>& stat11_formats();
// The format of the text "011-VV"; null when it is not one of them.
const Stat11_format* find_stat11_format(std::string_view number);

// The fields of the statistics record; each is written where the kit's
// layout keeps it (fields a layout lacks are left out).
struct Stat11_lstat {
    std::string device_number = "7712";     // 10-byte field
    std::string lift_number = "12345";      // 16- or 18-byte field
    std::uint32_t blockings = 7;
    std::uint32_t wind_warnings = 3;
    std::uint32_t motor_seconds = 5400;
    std::uint32_t classes[12] = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 5, 1};
    std::uint32_t crane_classes[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1};
    std::uint32_t install_time = 1396000000;   // 2014-03-28 09:46:40 UTC
    std::uint32_t setup_time = 1396086400;     // a day later
};
Bytes stat11_lstat(const Stat11_format& f, const Stat11_lstat& l);

// One 16-byte setting change and one 14-byte letter-form change.
struct Stat11_change {
    std::uint32_t time;
    std::uint32_t code;
    std::uint32_t value;
};
struct Stat11_letter_change {
    std::uint32_t time;
    char letters[2];
    std::uint8_t type;
    std::uint32_t value;   // the low bytes by type
};
Bytes stat11_statch(const std::vector<Stat11_change>& changes);
Bytes stat11_statch_letters(const std::vector<Stat11_letter_change>& changes);

// A record with a seconds time and bytes that vary with the index.
Bytes sample_stat11_record(const Stat11_format& f, std::uint32_t index, std::uint32_t seconds);

// A complete dump: "format" (system name "MRDA-LIFT"), "lstat" with the
// defaults above, `frame_count` "statact" frames one per minute from
// 2014-03-28 04:36:00 UTC, "statch" with three changes, "event" and
// "bios_log".
DumpBuilder sample_dump_stat11(const Stat11_format& f, std::uint32_t frame_count);

} // namespace qvx::test
