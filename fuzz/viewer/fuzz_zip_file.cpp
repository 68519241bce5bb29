// The archive reader over arbitrary bytes: load, then every member.
#include <cstddef>
#include <cstdint>

#include <zlib.h>

#include "zip_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The folded CRC agrees with zlib's on any bytes.
    if (qvx::TZipFile::ZipCRC32(reinterpret_cast<const char*>(data), qsizetype(size)) !=
        std::uint32_t(crc32(0, data, uInt(size))))
        __builtin_trap();
    qvx::TZipFile zip;
    zip.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (int i = 0; i < zip.MemberCount(); ++i) {
        (void)zip.MemberName(i);
        try {
            const QByteArray text = zip.MemberText(i);
            if (text.size() != qsizetype(zip.MemberSize(i))) __builtin_trap();
            (void)zip.MemberText(i);
        } catch (const qvx::EZipFileCRCError&) {
        }
    }
    (void)zip.FindByMask(QStringLiteral("*root.xml"));
    (void)zip.FindAllNoCase(QStringLiteral("sign.txt"));
    return 0;
}
