// The sample dump of any kit, whatever its family.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dump_builder.h"

namespace qvx::test {

// A record format a sample dump is written for: one per kit.
struct Sample_format {
    std::uint16_t id = 0;   // record-format id
    std::uint16_t ver = 0;  // record-format version
    std::string kit_name;   // "qvb002_041_VTK500_40"

    // "002-41": the form the converter host shows a format in.
    std::string label() const;
    // The kit name's part after the format: the device ("VTK500_40").
    std::string device() const;
};

// Every format there is a sample of, ordered by id and version.
const std::vector<Sample_format>& sample_formats();

// The format named by text: a number and sub-number ("004-01"; compared by
// value, so "4-1" too), or a kit name ("qvb004_01_VTK500_14", also without
// the device part or with ".so"). Null when no sample format is named.
const Sample_format* find_sample_format(std::string_view text);

// The sample dump of a format, with `frame_count` operating frames and
// (where the family has them) `overload_count` overload frames.
DumpBuilder sample_dump_for(const Sample_format& format, std::uint32_t frame_count,
                            std::uint32_t overload_count);

// The same by a name find_sample_format takes. Throws std::invalid_argument
// when it names no sample format.
DumpBuilder sample_dump_for(std::string_view kit_or_number, std::uint32_t frame_count,
                            std::uint32_t overload_count);

} // namespace qvx::test
