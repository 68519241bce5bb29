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
    // The reader works on the fuzzer's own bytes: no second copy of the input.
    qvx::TZipFile zip;
    zip.LoadFromBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (int i = 0; i < zip.MemberCount(); ++i) {
        (void)zip.MemberName(i);
        try {
            const QByteArray text = zip.MemberText(i);
            if (text.size() != qsizetype(zip.MemberSize(i)) || text.size() > qvx::TZipFile::kMaxMemberSize)
                __builtin_trap();
            (void)zip.MemberText(i);
            // A smaller limit refuses the member, cached or not.
            if (!text.isEmpty()) {
                bool refused = false;
                try {
                    (void)zip.MemberText(i, text.size() - 1);
                } catch (const qvx::EZipFileCRCError&) {
                    refused = true;
                }
                if (!refused) __builtin_trap();
            }
        } catch (const qvx::EZipFileCRCError&) {
        }
    }
    (void)zip.FindByMask(QStringLiteral("*root.xml"));
    (void)zip.FindAllNoCase(QStringLiteral("sign.txt"));
    return 0;
}
