// CRC-32 (ZIP) with carry-less multiplication folding where the processor
// has it, zlib's table-driven crc32 otherwise and for the tail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx {

// Continues crc (as zlib's crc32 takes and returns it) over data.
std::uint32_t Crc32Update(std::uint32_t crc, const unsigned char* data, std::size_t length);

} // namespace qvx
