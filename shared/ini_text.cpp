/*
 * Splits INI text into line records that point into the caller's text, so the text must outlive
 * the returned vector. Trimming and name comparison work on UTF-8 code points rather than bytes.
 * FindIniValue scans the records ParseIniText returns and tracks whether the most recent section
 * header matched.
 */
#include "ini_text.h"

#include <cstdint>

namespace qvx {
namespace {

// The code point of the UTF-8 sequence at s[i] and its length; 0 when none
// starts there (the text is valid UTF-8: only its end).
std::size_t DecodeAt(std::string_view s, std::size_t i, std::uint32_t& c) {
    // Assumes valid UTF-8: the length comes from the lead byte alone and continuation bytes are
    // not checked; only a sequence cut off by the end of s gives 0.
    if (i >= s.size()) return 0;
    const auto b = std::uint8_t(s[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + n > s.size()) return 0;
    c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (std::uint8_t(s[i + k]) & 0x3F);
    return n;
}

// White space as QChar::isSpace takes it.
bool IsSpace(std::uint32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::uint32_t Fold(std::uint32_t c) {
    // Only these three cases fold because names are always compared against ASCII, so no other
    // code point outside ASCII could equal an ASCII letter anyway.
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    if (c == 0x212A) return 'k';  // KELVIN SIGN
    if (c == 0x017F) return 's';  // LATIN SMALL LETTER LONG S
    return c;
}

} // namespace

std::string_view TrimIniText(std::string_view s) {
    std::uint32_t c = 0;
    for (std::size_t n; (n = DecodeAt(s, 0, c)) > 0 && IsSpace(c);) s.remove_prefix(n);
    while (!s.empty()) {
        // Walks back over continuation bytes to the lead byte of the last code point: for
        // "a\xC2\xA0" start becomes 1, U+00A0 decodes over both bytes, reaches the end, and is
        // trimmed.
        std::size_t start = s.size() - 1;
        while (start > 0 && (std::uint8_t(s[start]) & 0xC0) == 0x80) --start;
        const std::size_t n = DecodeAt(s, start, c);
        if (n == 0 || start + n != s.size() || !IsSpace(c)) break;
        s.remove_suffix(n);
    }
    return s;
}

bool IniNameEquals(std::string_view name, std::string_view ascii) {
    std::size_t i = 0, j = 0;
    for (; i < name.size() && j < ascii.size(); ++j) {
        std::uint32_t c = 0;
        const std::size_t n = DecodeAt(name, i, c);
        // Each code point of name is matched against one ASCII byte, so the three-byte Kelvin sign
        // in a name matches a single 'K' or 'k'.
        if (n == 0 || Fold(c) != Fold(std::uint8_t(ascii[j]))) return false;
        i += n;
    }
    return i == name.size() && j == ascii.size();
}

std::vector<TIniLine> ParseIniText(std::string_view text) {
    std::vector<TIniLine> lines;
    while (!text.empty()) {
        TIniLine line;
        const auto nl = text.find('\n');
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        line.text = text.substr(0, nl);
        line.eol = text.substr(line.text.size(), end - line.text.size());
        // A CR before the LF, or at the very end of the text, moves from the text to the line end:
        // "a=1\r\n" gives text "a=1" and eol "\r\n".
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.remove_suffix(1);
            line.eol = text.substr(line.text.size(), end - line.text.size());
        }
        text.remove_prefix(end);
        const std::string_view trimmed = TrimIniText(line.text);
        // Tested before the key case, so a line like "[a=b]" is a section and never a key.
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            line.kind = TIniLine::Kind::Section;
            line.name = TrimIniText(trimmed.substr(1, trimmed.size() - 2));
        } else if (const auto eq = line.text.find('=');
                   eq != std::string_view::npos && !(!trimmed.empty() && trimmed.front() == ';')) {
            line.kind = TIniLine::Kind::Key;
            line.name = TrimIniText(line.text.substr(0, eq));
            line.value = TrimIniText(line.text.substr(eq + 1));
        }
        lines.push_back(line);
    }
    return lines;
}

std::optional<std::string_view> FindIniValue(const std::vector<TIniLine>& lines, std::string_view section,
                                             std::string_view key) {
    bool inSection = false;
    for (const TIniLine& line : lines) {
        // Every header resets the flag, so sections of one name are searched in file order as if
        // merged, and a key above the first header is never found.
        if (line.kind == TIniLine::Kind::Section) inSection = IniNameEquals(line.name, section);
        else if (inSection && line.kind == TIniLine::Kind::Key && IniNameEquals(line.name, key)) return line.value;
    }
    return std::nullopt;
}

} // namespace qvx
