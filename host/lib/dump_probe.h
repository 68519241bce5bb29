// The host's own look at a raw dump before any kit sees it: the dump must be
// a regular file, the whole section chain must lie within it (zeros at its
// end, the padding of a copied dump, may end inside a head, where the
// kits' lookup ends too), and section "format" must be there with its 36
// bytes. Only the section heads and the
// format are read (and runs of zero bytes, which are runs of empty
// sections, in large pieces; holes of a sparse file not at all), each once.
//
// The run looks at the dump itself this way before it copies anything of
// it (see held_dump.h): a file that is no dump is refused at once however
// long it is, and so is a dump whose sections hold more than any kit reads.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "host_error.h"

namespace qvx::host {

struct DumpFormat {
    std::string system_name; // windows-1251, up to its terminator (at most 32 bytes)
    std::uint16_t format_id = 0;
    std::uint16_t format_ver = 0;
    std::uint64_t section_count = 0;  // empty ones (runs of zero bytes) included
    // The bytes of the header and of every section but the empty ones
    // (runs of zero bytes): what a copy of the dump may have to hold.
    std::uint64_t section_bytes = 0;
};

// The largest dump any kit reads whole, in the bytes of its header and
// sections (runs of empty sections aside): the header, and every section a
// kit reads, with its head, as long as a kit takes it:
//  - at most three sections a kit takes whole however long they are (a
//    32-bit data length, 4 GiB - 1 bytes): the operating and overload
//    frames "tpchr" and "tp" with records of one byte, and the memory image
//    "fram" (the lift kits take two: the frames "statact" and the setting
//    changes "statch");
//  - the event list "event": a 4-byte head and at most 65535 records of at
//    most 255 bytes;
//  - the firmware history "bios_log": a 26-byte head and at most 255
//    records of at most 65535 bytes;
//  - the records read at a fixed length, each at the longest form any kit
//    reads: "format" 36, "basic_info" 114, "max_val" 16, "cycles" 52,
//    "blocks" 16, "kran_optime" 16, "kran_life" 208, "param_val" 94, "ogr"
//    28, "feat" 388, "koord" 674 and "lstat" 148 bytes.
// A dump beyond it holds bytes that no kit reads, and is refused before it
// is copied.
inline constexpr std::uint64_t kSectionHead = 1 + 4;  // the length byte and the data length, besides the name
inline constexpr std::uint64_t kWholeSection = 0xFFFFFFFFu;
inline constexpr std::uint64_t kLargestDump =
    7 +
    (kSectionHead + 5 + kWholeSection) + (kSectionHead + 2 + kWholeSection) + (kSectionHead + 4 + kWholeSection) +
    (kSectionHead + 5 + 4 + 65535ull * 255) + (kSectionHead + 8 + 26 + 255ull * 65535) +
    (kSectionHead + 6 + 36) + (kSectionHead + 10 + 114) + (kSectionHead + 7 + 16) + (kSectionHead + 6 + 52) +
    (kSectionHead + 6 + 16) + (kSectionHead + 11 + 16) + (kSectionHead + 9 + 208) + (kSectionHead + 9 + 94) +
    (kSectionHead + 3 + 28) + (kSectionHead + 4 + 388) + (kSectionHead + 5 + 674) + (kSectionHead + 5 + 148);

// The dump's section chain as the file at fd holds it (size bytes; path for
// messages), and the ranges of the file a copy needs: the header and the
// sections, runs of empty sections of 1 MiB or more left out (they are
// zeros). Throws HostError (kExitDump) with a message naming the fault:
// no dump at all (an archive given in its place named so), truncated, no
// usable "format" section, more than kLargestDump.
struct DumpChain {
    DumpFormat format;
    std::vector<std::pair<off_t, off_t>> copy;  // [from, to), in order
    std::uint64_t copy_bytes = 0;                // their length together
};
DumpChain ReadDumpChain(int fd, std::uint64_t size, const std::string& path);

// What ReadDumpChain throws for a dump whose sections break off at its end
// (truncated, or cut before any "format" section): also what a dump still
// being written looks like.
class DumpCutShort : public HostError {
public:
    using HostError::HostError;
};

class HeldDump;

// Throws HostError (kExitDump) with a message naming the fault.
DumpFormat ProbeDump(const HeldDump& dump);
// The same for the dump at path, opened for this look alone.
DumpFormat ProbeDump(const std::string& path);

} // namespace qvx::host
