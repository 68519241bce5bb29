/*
 * Converts text between UTF-8 and two single-byte code pages. Bytes below 0x80 stand for
 * themselves; each byte from 0x80 up is looked up in a 128-entry table of code points and encoded
 * as UTF-8. The reverse direction decodes UTF-8 one code point at a time and looks each up in a
 * reverse table built once per code page on first use. A code point with no byte becomes '?', and
 * any invalid sequence empties the result.
 */
#include "codepage.h"

#include <array>

namespace qvx {
namespace {

// Indexed by byte minus 0x80; every entry is below 0x10000, so one byte yields at most three UTF-8
// bytes.
constexpr char16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The sequence length follows from the code point's size: U+0410 is below 0x800, so it takes two
// bytes, 0xC0|(0x410>>6) = 0xD0 and 0x80|(0x410&0x3F) = 0x90.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string toUtf8(std::string_view bytes, const char16_t* high) {
    std::string out;
    // Only a size hint: bytes from 0x80 up grow to two or three bytes, so longer output still
    // works, at the cost of reallocation.
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        if (b < 0x80) out += char(b);
        else appendUtf8(out, high[b - 0x80]);
    }
    return out;
}

// Reverse table over the code points 0x0000..0x04FF plus a short list of the
// few characters above (punctuation, the euro sign, the numero sign...).
struct Reverse {
    std::array<std::uint8_t, 0x500> low{};  // 0 = not in the code page (except U+0000)
    std::array<std::pair<char32_t, std::uint8_t>, 128> other{};
    int otherCount = 0;

    // Fills ASCII as identity first, then each table entry: a code point below 0x500 goes into
    // low, and the rest go into other, which has room for all 128 entries. If two bytes share a
    // code point, the later byte wins in low.
    explicit Reverse(const char16_t* high) {
        for (int b = 1; b < 0x80; ++b) low[std::size_t(b)] = std::uint8_t(b);
        for (int i = 0; i < 128; ++i) {
            const char32_t c = high[i];
            if (c < 0x500) low[c] = std::uint8_t(0x80 + i);
            else other[std::size_t(otherCount++)] = {c, std::uint8_t(0x80 + i)};
        }
    }
    int lookup(char32_t c) const {
        // U+0000 is checked first because a zero in low means the code point is absent.
        if (c == 0) return 0;
        if (c < 0x500) return low[c] ? low[c] : -1;
        for (int i = 0; i < otherCount; ++i)
            if (other[std::size_t(i)].first == c) return other[std::size_t(i)].second;
        return -1;
    }
};

const Reverse& reverse1251() {
    // A function-local static: built once on the first call and reused by every later conversion.
    static const Reverse r(kCp1251High);
    return r;
}
const Reverse& reverse866() {
    static const Reverse r(kCp866High);
    return r;
}

// Decodes one UTF-8 sequence at s[i]; returns false for an invalid one.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& c) {
    const auto b0 = std::uint8_t(s[i]);
    if (b0 < 0x80) {
        c = b0;
        ++i;
        return true;
    }
    int len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) { len = 2; c = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; c = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; c = b0 & 0x07; min = 0x10000; }
    else return false;
    // Rejects a sequence cut off by the end of the text; a lead byte from 0x80 to 0xBF, or above
    // 0xF7, has already failed all three masks.
    if (i + std::size_t(len) > s.size()) return false;
    for (int k = 1; k < len; ++k) {
        const auto b = std::uint8_t(s[i + std::size_t(k)]);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0, below the
    // 0x80 minimum for two-byte forms, so it fails.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += std::size_t(len);
    return true;
}

bool fromUtf8(std::string_view text, std::string& out, const Reverse& rev) {
    out.clear();
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        if (!nextCodePoint(text, i, c)) {
            // Clears what was already converted so that a failure never leaves partial output.
            out.clear();
            return false;
        }
        const int b = rev.lookup(c);
        out += b < 0 ? '?' : char(b);
    }
    return true;
}

} // namespace

char32_t Cp866ToUnicode(std::uint8_t byte) { return byte < 0x80 ? byte : kCp866High[byte - 0x80]; }
char32_t Cp1251ToUnicode(std::uint8_t byte) { return byte < 0x80 ? byte : kCp1251High[byte - 0x80]; }

std::string Cp866ToUtf8(std::string_view bytes) { return toUtf8(bytes, kCp866High); }
std::string Cp1251ToUtf8(std::string_view bytes) { return toUtf8(bytes, kCp1251High); }

bool Utf8ToCp1251(std::string_view text, std::string& out) { return fromUtf8(text, out, reverse1251()); }

std::string Utf8ToCp866(std::string_view text) {
    std::string out;
    // The validity result is dropped, so invalid UTF-8 yields an empty string because fromUtf8
    // cleared it.
    fromUtf8(text, out, reverse866());
    return out;
}

} // namespace qvx
