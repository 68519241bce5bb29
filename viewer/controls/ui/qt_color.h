// Colour values (0x00BBGGRR, system colours, tints) to and from Qt colours.
#pragma once

#include <QColor>

#include "colormgmt.h"

namespace qvx {

// The resolved colour; tints are taken from baseWhite.
QColor ToQColor(TColor color, TColor baseWhite = clBtnFace);
TColor FromQColor(const QColor& color);

} // namespace qvx
