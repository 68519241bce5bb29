/*
 * Decodes Windows-1251 and 866 bytes to QString through the code page tables; encoding to 1251
 * goes by way of UTF-8.
 */
#include "codepage_qt.h"

namespace qvx {
namespace {

QString decode(const char* data, qsizetype length, char32_t (*map)(std::uint8_t)) {
    QString out;
    // Each byte yields exactly one UTF-16 unit, so the string is sized once and filled in place.
    out.resize(length);
    QChar* p = out.data();
    for (qsizetype i = 0; i < length; ++i) p[i] = QChar(char16_t(map(std::uint8_t(data[i]))));
    return out;
}

} // namespace

QString FromCp1251(const char* data, qsizetype length) { return decode(data, length, Cp1251ToUnicode); }
QString FromCp866(const char* data, qsizetype length) { return decode(data, length, Cp866ToUnicode); }

QByteArray ToCp1251(const QString& text) {
    std::string out;
    const QByteArray utf8 = text.toUtf8();
    Utf8ToCp1251(std::string_view(utf8.constData(), std::size_t(utf8.size())), out);
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace qvx
