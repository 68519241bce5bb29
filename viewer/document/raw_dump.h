// A look at a file given as a log archive: is it a raw dump (.qvb) instead?
// Plain C++, no Qt.
#pragma once

#include <cstddef>

namespace qvx {

// True when bytes hold a raw dump: not a ZIP archive, a 7-byte header, then
// a chain of sections (a one-byte name length, the name, a 32-bit
// little-endian data length, the data; runs of zero bytes are empty
// sections) that reaches a "format" section of at least its 36 bytes
// before it breaks off. A dump cut short after its "format" section is
// still one.
bool IsRawDump(const char* bytes, std::size_t size);

} // namespace qvx
