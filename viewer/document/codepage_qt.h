// Windows-1251 and 866 texts to and from QString, over the tables of codepage.h.
#pragma once

#include <QByteArray>
#include <QString>

#include "codepage.h"

namespace qvx {

QString FromCp1251(const char* data, qsizetype length);
inline QString FromCp1251(const QByteArray& bytes) { return FromCp1251(bytes.constData(), bytes.size()); }
QString FromCp866(const char* data, qsizetype length);
inline QString FromCp866(const QByteArray& bytes) { return FromCp866(bytes.constData(), bytes.size()); }
// Characters the code page lacks become '?'.
QByteArray ToCp1251(const QString& text);

} // namespace qvx
