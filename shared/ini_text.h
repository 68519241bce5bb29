// The INI form of the settings files, read alike by the viewer and the
// converter host. Plain C++: the text is UTF-8 (each program first decides
// the file's code page as it always has).
//
// The text is split into lines at LF; a CR before the LF, or at the very
// end, belongs to the line end. White space around names and values is
// dropped: the characters QChar::isSpace takes (the no-break space among
// them). A section's header is a line that, so trimmed, holds its bracketed
// name alone. A line whose first character other than white space is ';' is
// a comment. Any other line holding '=' is a key's: its name before the
// first '=', its value after it; quotes are part of the value. A name may
// begin with '#': that is no comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qvx {

// The largest settings file either program reads, in bytes.
inline constexpr std::uint64_t kMaxSettingsFileSize = std::uint64_t(1) << 20;

struct TIniLine {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    std::string_view text;   // the line without its line end
    std::string_view eol;    // "\r\n", "\n", "\r" (the last line) or ""
    std::string_view name;   // of the section or key, trimmed
    std::string_view value;  // of a key, trimmed
};

// The lines of text, pointing into it. A last empty line (after the last
// line end) is none.
std::vector<TIniLine> ParseIniText(std::string_view text);

// s without the white space around it.
std::string_view TrimIniText(std::string_view s);

// Whether a name from the file equals an ASCII name without regard to case
// (Unicode case folding: outside ASCII, the Kelvin sign folds to 'k' and the
// long s to 's').
bool IniNameEquals(std::string_view name, std::string_view ascii);

// The value of the first key named key in a section named section (the
// sections of one name taken as one, in the order of the file); names are
// ASCII and matched by IniNameEquals.
std::optional<std::string_view> FindIniValue(const std::vector<TIniLine>& lines, std::string_view section,
                                             std::string_view key);

} // namespace qvx
