// The language the viewer shows dates in: its own (Russian), never the
// system's, so that a month name stands in the same language as the text
// around it.
#pragma once

#include <QLocale>

namespace qvx {

inline QLocale ViewerLocale() { return QLocale(QLocale::Russian, QLocale::Russia); }

} // namespace qvx
