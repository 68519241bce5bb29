// The two single-byte code pages the logs use, with tables of our own:
// 866 (OEM, member names in archives) and windows-1251 (every text file the
// kits write). Plain C++, no Qt: the viewer (codepage_qt.h wraps it for
// QString) and the converter host use it alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

// Unicode code point of a byte (the one unassigned 1251 byte, 0x98, maps to
// U+0098 so that every byte comes back unchanged).
char32_t Cp866ToUnicode(std::uint8_t byte);
char32_t Cp1251ToUnicode(std::uint8_t byte);

// Byte strings to UTF-8.
std::string Cp866ToUtf8(std::string_view bytes);
std::string Cp1251ToUtf8(std::string_view bytes);

// UTF-8 to windows-1251. Characters the code page lacks become '?'.
// Returns false (and leaves out empty) when text is not valid UTF-8.
bool Utf8ToCp1251(std::string_view text, std::string& out);
// UTF-8 to 866, characters the code page lacks become '?' (for tests and
// archive writers).
std::string Utf8ToCp866(std::string_view text);

} // namespace qvx
