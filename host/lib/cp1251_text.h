// windows-1251 <-> UTF-8 for the texts a kit hands the host (the proposed
// archive name) and for member names that are not plain ASCII.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "codepage.h"

namespace qvx::host {

// The viewer's and the host's one conversion (codepage.h): every byte to
// its character, the unassigned 0x98 to U+0098 (a control character, shown
// as '_' by Printable), so that it comes back unchanged.
using qvx::Cp1251ToUtf8;
// Decodes in[0, in_len) into out[0, out_len) as far as both allow and
// stops before a byte that has no character (0x98); false when it stopped
// there. in_used and out_used tell how far it went.
bool Cp1251ToUtf8Block(const unsigned char* in, std::size_t in_len, std::size_t& in_used, unsigned char* out,
                       std::size_t out_len, std::size_t& out_used);
// nullopt when a character has no windows-1251 form or the text is not UTF-8.
std::optional<std::string> Utf8ToCp1251(std::string_view text);
bool IsAscii(std::string_view text);
// The UTF-8 sequence at text[i]: its length, 0 when it is not valid; its
// code point in cp.
std::size_t DecodeUtf8At(std::string_view text, std::size_t i, std::uint32_t& cp);
bool IsValidUtf8(std::string_view text);
// A text made safe for a terminal: control characters (C0, DEL, C1) become '_'.
std::string Printable(std::string_view utf8);
// The same written to out piece by piece, allocating nothing (also when
// memory has run out).
void WritePrintable(std::FILE* out, std::string_view utf8);

} // namespace qvx::host
