// Colour arithmetic of the tinted look: colour values in blue-green-red order
// (0x00BBGGRR), system colours (high byte 0xFF) and tints (high byte 0x7A or
// 0xAA: a base colour darkened by a percentage). Plain C++, no Qt widgets.
#pragma once

#include <cstdint>

namespace qvx {

using TColor = std::uint32_t;

// System colours: high byte 0xFF, the low bytes an index.
inline constexpr TColor clScrollBar = 0xFF000000u;
inline constexpr TColor clBackground = 0xFF000001u;
inline constexpr TColor clActiveCaption = 0xFF000002u;
inline constexpr TColor clInactiveCaption = 0xFF000003u;
inline constexpr TColor clMenu = 0xFF000004u;
inline constexpr TColor clWindow = 0xFF000005u;
inline constexpr TColor clWindowFrame = 0xFF000006u;
inline constexpr TColor clMenuText = 0xFF000007u;
inline constexpr TColor clWindowText = 0xFF000008u;
inline constexpr TColor clCaptionText = 0xFF000009u;
inline constexpr TColor clActiveBorder = 0xFF00000Au;
inline constexpr TColor clInactiveBorder = 0xFF00000Bu;
inline constexpr TColor clAppWorkSpace = 0xFF00000Cu;
inline constexpr TColor clHighlight = 0xFF00000Du;
inline constexpr TColor clHighlightText = 0xFF00000Eu;
inline constexpr TColor clBtnFace = 0xFF00000Fu;
inline constexpr TColor clBtnShadow = 0xFF000010u;
inline constexpr TColor clGrayText = 0xFF000011u;
inline constexpr TColor clBtnText = 0xFF000012u;
inline constexpr TColor clInactiveCaptionText = 0xFF000013u;
inline constexpr TColor clBtnHighlight = 0xFF000014u;
inline constexpr TColor cl3DDkShadow = 0xFF000015u;
inline constexpr TColor cl3DLight = 0xFF000016u;
inline constexpr TColor clInfoText = 0xFF000017u;
inline constexpr TColor clInfoBk = 0xFF000018u;

// Plain colours.
inline constexpr TColor clBlack = 0x000000u;
inline constexpr TColor clMaroon = 0x000080u;
inline constexpr TColor clGreen = 0x008000u;
inline constexpr TColor clOlive = 0x008080u;
inline constexpr TColor clNavy = 0x800000u;
inline constexpr TColor clPurple = 0x800080u;
inline constexpr TColor clTeal = 0x808000u;
inline constexpr TColor clGray = 0x808080u;
inline constexpr TColor clSilver = 0xC0C0C0u;
inline constexpr TColor clRed = 0x0000FFu;
inline constexpr TColor clLime = 0x00FF00u;
inline constexpr TColor clYellow = 0x00FFFFu;
inline constexpr TColor clBlue = 0xFF0000u;
inline constexpr TColor clFuchsia = 0xFF00FFu;
inline constexpr TColor clAqua = 0xFFFF00u;
inline constexpr TColor clWhite = 0xFFFFFFu;
// "No colour": a border of this colour is drawn as a sunken edge.
inline constexpr TColor clNone = 0x1FFFFFFFu;

// A tint: the base colour darkened by percent (0 .. 100).
constexpr TColor Tint(unsigned percent) { return 0x7A000000u | (percent & 0xFFFFFFu); }

struct TCMYK {
    std::uint8_t c = 0, m = 0, y = 0, k = 0;
};

// cyan = 255 - red, magenta = 255 - green, yellow = 255 - blue; black = the
// smallest of the three, subtracted from each.
TCMYK ColorToCMYK(TColor color);
// red = 255 - (cyan + black) and so on, each 0 when the sum reaches 255.
TColor CMYKToColor(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k);

// The RGB value (0x00BBGGRR) of a system colour index; unknown indexes give
// black. The values are those of the classic desktop scheme.
TColor SystemColor(unsigned index);

// Resolves a colour value: a system colour to its RGB value, a tint to the
// base colour (itself resolved) without its own black part, rebuilt with black
// = percent x 2.55 rounded; anything else is taken as it is.
TColor ResolveColor(TColor value, TColor baseWhite);

inline constexpr std::uint8_t RedOf(TColor c) { return c & 0xFF; }
inline constexpr std::uint8_t GreenOf(TColor c) { return (c >> 8) & 0xFF; }
inline constexpr std::uint8_t BlueOf(TColor c) { return (c >> 16) & 0xFF; }
inline constexpr TColor RGBColor(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

} // namespace qvx
