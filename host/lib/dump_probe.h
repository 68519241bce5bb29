// The host's own look at a raw dump before any kit sees it: the whole
// section chain must lie within the file, and section "format" must be
// there with its 36 bytes. Nothing else of the dump is read.
#pragma once

#include <cstdint>
#include <string>

namespace qvx::host {

struct DumpFormat {
    std::string system_name; // windows-1251, up to its terminator (at most 32 bytes)
    std::uint16_t format_id = 0;
    std::uint16_t format_ver = 0;
    std::uint32_t section_count = 0;
};

// Throws HostError (kExitDump) with a message naming the fault.
DumpFormat ProbeDump(const std::string& path);

} // namespace qvx::host
