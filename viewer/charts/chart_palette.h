// The series palette of the parameter chart: 13 colours that the line
// series, the legend's line samples and the report's legend rows share.
// Colour values in blue-green-red order (0x00BBGGRR).
#pragma once

#include <QString>
#include <QtGlobal>

namespace qvx {

inline constexpr int kSeriesPaletteSize = 13;

// Colour of series (and legend entry) k: palette entry k mod 13.
quint32 SeriesPaletteColor(int k);
// The same colour as six hexadecimal digits in red, green, blue order
// ("FF0000" for red), as HTML wants it.
QString SeriesColorHtml(int k);

} // namespace qvx
