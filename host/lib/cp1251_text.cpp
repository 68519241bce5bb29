/*
 * Converts between windows-1251 and UTF-8, checks UTF-8, and masks control characters for terminal
 * output. One private decoder, DecodeUtf8, serves Utf8ToCp1251, DecodeUtf8At, IsValidUtf8 and
 * SplitPrintable. Printable and WritePrintable share SplitPrintable: the first builds a string,
 * the second writes straight to a FILE.
 */
#include "cp1251_text.h"

#include <cstdint>

#include "kit/cp1251.h"

namespace qvx::host {
namespace {

// The byte windows-1251 leaves without a character.
constexpr unsigned char kUnassigned = 0x98;

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when invalid.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, std::uint32_t& cp) {
    const unsigned char c = std::uint8_t(text[i]);
    std::size_t len;
    if (c < 0x80) { cp = c; return 1; }
    // Lead bytes 0xC0 and 0xC1 are rejected because they could only start overlong two-byte forms;
    // above 0xF4 every sequence would exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; len = 2; }
    else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; len = 3; }
    else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; len = 4; }
    else return 0;
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char d = std::uint8_t(text[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // kMin, indexed by length, rejects overlong forms (E0 80 80 decodes to 0, below 0x800).
    // Surrogates and values past U+10FFFF are rejected too.
    static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace

bool Cp1251ToUtf8Block(const unsigned char* in, std::size_t in_len, std::size_t& in_used, unsigned char* out,
                       std::size_t out_len, std::size_t& out_used) {
    std::size_t i = 0, o = 0;
    bool ok = true;
    while (i < in_len) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            // A full output ends the loop with ok still true; the caller resumes from in_used and
            // out_used.
            if (o >= out_len) break;
            out[o++] = b;
            ++i;
            continue;
        }
        if (b == kUnassigned) {
            ok = false;
            break;
        }
        const std::uint32_t cp = qvx::Cp1251ToUnicode(b);
        const std::size_t need = cp < 0x800 ? 2 : 3;
        // A character is never split: when its two or three bytes do not fit, the loop stops
        // before it.
        if (o + need > out_len) break;
        if (need == 2) {
            out[o] = std::uint8_t(0xC0 | (cp >> 6));
            out[o + 1] = std::uint8_t(0x80 | (cp & 0x3F));
        } else {
            out[o] = std::uint8_t(0xE0 | (cp >> 12));
            out[o + 1] = std::uint8_t(0x80 | ((cp >> 6) & 0x3F));
            out[o + 2] = std::uint8_t(0x80 | (cp & 0x3F));
        }
        o += need;
        ++i;
    }
    in_used = i;
    out_used = o;
    return ok;
}

std::optional<std::string> Utf8ToCp1251(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) return std::nullopt;
        i += len;
        if (cp < 0x80) {
            out.push_back(char(cp));
            continue;
        }
        // A negative result means the character has no windows-1251 byte, so the whole text is
        // refused.
        const int b = kit_cp1251::byte_of(cp);
        if (b < 0) return std::nullopt;
        out.push_back(char(b));
    }
    return out;
}

std::size_t DecodeUtf8At(std::string_view text, std::size_t i, std::uint32_t& cp) {
    // An index at or past the end yields 0 instead of reading out of range.
    return i < text.size() ? DecodeUtf8(text, i, cp) : 0;
}

bool IsAscii(std::string_view text) {
    for (char ch : text)
        if (std::uint8_t(ch) >= 0x80) return false;
    return true;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

namespace {

// Calls keep(from, length) for each run of printable text and replace()
// for each control character or byte that is not UTF-8.
template <class Keep, class Replace>
void SplitPrintable(std::string_view utf8, Keep keep, Replace replace) {
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = DecodeUtf8(utf8, i, cp);
        if (len != 0 && !(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))) {
            i += len;
            continue;
        }
        if (i > run) keep(run, i - run);
        replace();
        // An undecodable byte is skipped alone and gets its own '_'. Example: "a\x01b" calls
        // keep(0,1), replace(), then keep(2,1), giving "a_b".
        i += len == 0 ? 1 : len;
        run = i;
    }
    if (i > run) keep(run, i - run);
}

} // namespace

std::string Printable(std::string_view utf8) {
    std::string out;
    // The result is never longer than the input, since each replaced sequence of one or more bytes
    // becomes one '_'.
    out.reserve(utf8.size());
    SplitPrintable(
        utf8, [&](std::size_t from, std::size_t n) { out.append(utf8.substr(from, n)); },
        [&] { out.push_back('_'); });
    return out;
}

void WritePrintable(std::FILE* out, std::string_view utf8) {
    SplitPrintable(
        utf8, [&](std::size_t from, std::size_t n) { std::fwrite(utf8.data() + from, 1, n, out); },
        [&] { std::fputc('_', out); });
}

} // namespace qvx::host
