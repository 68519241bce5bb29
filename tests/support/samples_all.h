// The sample dump of any kit, whatever its family.
#pragma once

#include <cstdint>
#include <string_view>

#include "dump_builder.h"

namespace qvx::test {

// The sample dump of a kit, by its kit name ("qvb002_041_VTK500_40") or its
// format number ("004-01"), with `frame_count` operating frames and (where
// the family has them) `overload_count` overload frames. Throws
// std::invalid_argument when no family has a sample of it.
DumpBuilder sample_dump_for(std::string_view kit_or_number, std::uint32_t frame_count,
                            std::uint32_t overload_count);

} // namespace qvx::test
