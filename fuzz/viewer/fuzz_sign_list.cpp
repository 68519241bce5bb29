// sign.txt letters deciphered into the list, and lookups in it.
#include <cstddef>
#include <cstdint>

#include "sign_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Copies the bytes, since this constructor takes a length.
    const QByteArray letters(reinterpret_cast<const char*>(data), qsizetype(size));
    qvx::TSignList list;
    list.SetFromLetters(letters, qvx::TSignKeys::Defaults());
    // Fixed names, plus the edge cases "" and "=", are each checked against the value looked up
    // for that same name.
    for (const char* name : {"root.xml", "data.xml", "tpchr_001.xml", "", "="})
        (void)list.Matches(QString::fromLatin1(name), list.Value(QString::fromLatin1(name)));
    for (const QString& line : list.Lines()) (void)list.Value(line.section(u'=', 0, 0));
    // The same bytes are then used as plain text, looked up with a name in different letter case,
    // and passed as a file name.
    list.SetText(letters);
    (void)list.Value(QStringLiteral("ROOT.XML"));
    (void)qvx::SignFileName(QString::fromLatin1(letters));
    return 0;
}
