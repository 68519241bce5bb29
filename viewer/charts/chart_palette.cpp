#include "chart_palette.h"

namespace qvx {

namespace {

// red, blue, green, yellow, lime, fuchsia, aqua, maroon, navy, teal, purple, olive, black
constexpr quint32 kPalette[kSeriesPaletteSize] = {
    0x0000FFu, 0xFF0000u, 0x008000u, 0x00FFFFu, 0x00FF00u, 0xFF00FFu, 0xFFFF00u,
    0x000080u, 0x800000u, 0x808000u, 0x800080u, 0x008080u, 0x000000u,
};

} // namespace

quint32 SeriesPaletteColor(int k) {
    int i = k % kSeriesPaletteSize;
    if (i < 0) i += kSeriesPaletteSize;
    return kPalette[i];
}

QString SeriesColorHtml(int k) {
    const quint32 c = SeriesPaletteColor(k);
    const quint32 rgb = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace qvx
