#include "raw_dump.h"

#include <cstdint>
#include <cstring>

namespace qvx {

namespace {

constexpr std::size_t kHeaderSize = 7;
constexpr std::uint32_t kFormatSize = 36;  // system name, record-format id and version

std::uint32_t U32(const unsigned char* b) {
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

} // namespace

bool IsRawDump(const char* bytes, std::size_t size) {
    if (!bytes || size < kHeaderSize) return false;
    const auto* d = reinterpret_cast<const unsigned char*>(bytes);
    if (d[0] == 'P' && d[1] == 'K' && ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6))) return false;
    std::size_t pos = kHeaderSize;
    while (pos < size) {
        const std::size_t nameLen = d[pos];
        if (size - pos < 1 + nameLen + 4) return false;  // the head runs past the end
        const std::size_t headEnd = pos + 1 + nameLen + 4;
        const std::uint32_t dataLen = U32(d + pos + 1 + nameLen);
        if (nameLen == 0 && dataLen == 0) {
            // A run of empty sections: five zero bytes each.
            std::size_t zeros = pos;
            while (zeros < size && d[zeros] == 0) ++zeros;
            pos += (zeros - pos) / 5 * 5;
            continue;
        }
        if (size - headEnd < dataLen) return false;  // the section breaks off before its format
        if (nameLen == 6 && std::memcmp(d + pos + 1, "format", 6) == 0 && dataLen >= kFormatSize) return true;
        pos = headEnd + dataLen;
    }
    return false;
}

} // namespace qvx
