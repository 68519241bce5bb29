#include "colormgmt.h"

#include <algorithm>
#include <iterator>

namespace qvx {

TCMYK ColorToCMYK(TColor color) {
    TCMYK r;
    r.c = std::uint8_t(255 - RedOf(color));
    r.m = std::uint8_t(255 - GreenOf(color));
    r.y = std::uint8_t(255 - BlueOf(color));
    r.k = std::min({r.c, r.m, r.y});
    if (r.k != 0) {
        r.c = std::uint8_t(r.c - r.k);
        r.m = std::uint8_t(r.m - r.k);
        r.y = std::uint8_t(r.y - r.k);
    }
    return r;
}

TColor CMYKToColor(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
    auto part = [k](unsigned v) -> unsigned {
        const unsigned sum = v + k;
        return sum >= 255 ? 0u : 255u - sum;
    };
    return RGBColor(part(c), part(m), part(y));
}

TColor SystemColor(unsigned index) {
    static const TColor table[] = {
        0xC8C8C8, // scroll bar
        0x000000, // background
        0xD1B499, // active caption
        0xDBCDBF, // inactive caption
        0xF0F0F0, // menu
        0xFFFFFF, // window
        0x646464, // window frame
        0x000000, // menu text
        0x000000, // window text
        0x000000, // caption text
        0xB4B4B4, // active border
        0xFCF7F4, // inactive border
        0xABABAB, // application work space
        0xFF9933, // highlight
        0xFFFFFF, // highlight text
        0xF0F0F0, // button face
        0xA0A0A0, // button shadow
        0x6D6D6D, // grey text
        0x000000, // button text
        0x000000, // inactive caption text
        0xFFFFFF, // button highlight
        0x696969, // 3-D dark shadow
        0xE3E3E3, // 3-D light
        0x000000, // info text
        0xE1FFFF, // info background
    };
    return index < std::size(table) ? table[index] : 0;
}

namespace {

// percent x 2.55, rounded half to even, kept within a byte.
std::uint8_t BlackOfPercent(unsigned percent) {
    const unsigned long long n = (unsigned long long)percent * 255u;
    unsigned long long q = n / 100u;
    const unsigned long long r = n % 100u;
    if (r > 50 || (r == 50 && (q & 1u))) ++q;
    return std::uint8_t(std::min<unsigned long long>(q, 255u));
}

TColor ResolvePlain(TColor value) {
    if ((value >> 24) == 0xFF) return SystemColor(value & 0xFFFFFFu);
    return value & 0xFFFFFFu;
}

} // namespace

TColor ResolveColor(TColor value, TColor baseWhite) {
    const unsigned high = value >> 24;
    if (high == 0xFF) return SystemColor(value & 0xFFFFFFu);
    if (high == 0x7A || high == 0xAA) {
        const TCMYK base = ColorToCMYK(ResolvePlain(baseWhite));
        return CMYKToColor(base.c, base.m, base.y, BlackOfPercent(value & 0xFFFFFFu));
    }
    return value;
}

} // namespace qvx
