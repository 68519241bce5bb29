// The host's own look at a raw dump before any kit sees it: the dump must be
// a regular file, the whole section chain must lie within it, and section
// "format" must be there with its 36 bytes. Only the section heads and the
// format are read (and runs of zero bytes, which are runs of empty
// sections, in large pieces; holes of a sparse file not at all), each once.
#pragma once

#include <cstdint>
#include <string>

namespace qvx::host {

struct DumpFormat {
    std::string system_name; // windows-1251, up to its terminator (at most 32 bytes)
    std::uint16_t format_id = 0;
    std::uint16_t format_ver = 0;
    std::uint64_t section_count = 0;  // empty ones (runs of zero bytes) included
};

class HeldDump;

// Throws HostError (kExitDump) with a message naming the fault.
DumpFormat ProbeDump(const HeldDump& dump);
// The same for the dump at path, opened for this look alone.
DumpFormat ProbeDump(const std::string& path);

} // namespace qvx::host
