/*
 * Converts colour values to and from QColor by their red, green and blue parts.
 */
#include "qt_color.h"

namespace qvx {

QColor ToQColor(TColor color, TColor baseWhite) {
    const TColor c = ResolveColor(color, baseWhite);
    // A colour resolved to clNone maps to transparent, not black.
    if (c == clNone) return QColor(Qt::transparent);
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

TColor FromQColor(const QColor& color) {
    return RGBColor(unsigned(color.red()), unsigned(color.green()), unsigned(color.blue()));
}

} // namespace qvx
