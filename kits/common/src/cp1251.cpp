/*
 * Converts UTF-8 text to windows-1251: each decoded character becomes the one byte that byte_of
 * gives, or '?' when it gives none.
 */
#include "kit/cp1251.h"

namespace kit_cp1251 {

std::size_t utf8_to_cp1251(const char* utf8, char* out, std::size_t cap) {
    if (cap == 0) return 0;
    std::size_t o = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p && o + 1 < cap) {
        std::uint32_t cp;
        std::size_t len;
        if (*p < 0x80) { cp = *p; len = 1; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; len = 2; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; len = 3; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; len = 4; }
        else { cp = 0xFFFF; len = 1; }
        std::size_t k = 1;
        for (; k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        // A sequence cut short consumes only its valid bytes, so a following lead byte or the
        // terminator is read next. For example, D0 90 gives (0x10 << 6) | 0x10 = 0x410.
        if (k < len) { cp = 0xFFFF; len = k; }
        const int b = byte_of(cp);
        out[o++] = b < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(b));
        p += len;
    }
    out[o] = 0;
    return o;
}

} // namespace kit_cp1251
