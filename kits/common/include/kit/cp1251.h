// windows-1251 texts from UTF-8 source text.
//
// Every fixed Russian text of the kits is written in the sources as UTF-8 and
// turned into windows-1251 bytes at compile time: CP1251("Моточасы") is a
// constant char array holding the windows-1251 bytes and a terminator.
// A character that windows-1251 cannot hold stops the build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit_cp1251 {

// Unicode code points of the windows-1251 bytes 0x80..0xBF (0 = unassigned).
inline constexpr std::uint16_t kHighTable[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// windows-1251 byte of a code point, or -1 when it has none.
constexpr int byte_of(std::uint32_t cp) {
    if (cp < 0x80) return int(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return int(cp - 0x0410 + 0xC0);
    for (int i = 0; i < 64; ++i)
        if (kHighTable[i] != 0 && kHighTable[i] == cp) return 0x80 + i;
    return -1;
}

template <std::size_t N>
struct Text {
    char data[N] = {};
    constexpr operator const char*() const { return data; }
    constexpr const char* c_str() const { return data; }
};

template <std::size_t N>
consteval Text<N> convert(const char (&utf8)[N]) {
    Text<N> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = 0;
        std::size_t len = 1;
        if (c < 0x80) { cp = c; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else { throw "CP1251: character outside the Basic Multilingual Plane"; }
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        const int b = byte_of(cp);
        if (b < 0) throw "CP1251: character not in windows-1251";
        out.data[o++] = static_cast<char>(static_cast<unsigned char>(b));
        i += len;
    }
    out.data[o] = 0;
    return out;
}

// Run-time conversion for texts that are not literals. Writes at most cap-1
// bytes and a terminator; an unmappable character becomes '?'. Returns the
// number of bytes written (terminator excluded).
std::size_t utf8_to_cp1251(const char* utf8, char* out, std::size_t cap);

} // namespace kit_cp1251

// Compile-time windows-1251 text from a UTF-8 literal: a pointer to a static
// constant array (valid for the whole run).
#define CP1251(literal)                                                          \
    ([]() -> const char* {                                                       \
        static constexpr auto kit_cp1251_text_ = ::kit_cp1251::convert(literal); \
        return kit_cp1251_text_.data;                                            \
    }())
