// Texts that come from a log, a file name or the settings, shown by widgets
// that would take them for rich text.
#pragma once

#include <QString>

class QLabel;

namespace qvx {

// A label that shows its text as it is written, whatever it holds.
void SetPlainText(QLabel* label);

// A tool tip that shows text as it is written: the text itself when Qt
// would not take it for rich text, else the same text as escaped rich text
// (tool tips have no plain-text mode of their own).
QString PlainToolTip(const QString& text);

} // namespace qvx
