// windows-1251 <-> UTF-8 for the texts a kit hands the host (the proposed
// archive name) and for member names that are not plain ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvx::host {

std::string Cp1251ToUtf8(std::string_view text);
// nullopt when a character has no windows-1251 form or the text is not UTF-8.
std::optional<std::string> Utf8ToCp1251(std::string_view text);
bool IsAscii(std::string_view text);
bool IsValidUtf8(std::string_view text);
// A text made safe for a terminal: control characters (C0, DEL, C1) become '_'.
std::string Printable(std::string_view utf8);

} // namespace qvx::host
