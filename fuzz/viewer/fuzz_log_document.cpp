// The log document over an arbitrary archive. Each input is opened twice:
// as it is, and with its members packed again under a sign.txt that matches
// them, so that the XML readers behind the signature check are reached.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "log_document.h"
#include "md5.h"
#include "pc1.h"
#include "settings_file.h"
#include "sign_digest.h"
#include "stitch_sax.h"
#include "zip_file.h"

namespace {

// Appends the low 16 bits of v, low byte first, as the zip format wants; higher bits are dropped.
void put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// Low half first, so 0x04034B50 becomes the bytes 50 4B 03 04.
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A stored archive of the given members (names as UTF-8 with flag bit 11).
std::string storedZip(const std::vector<std::pair<QByteArray, QByteArray>>& members) {
    std::string out;
    // Only local headers, each followed directly by its data: version 10, flags, method 0 (stored,
    // so both sizes are equal), zero time and date, CRC and sizes. No central directory is
    // written.
    for (const auto& [name, data] : members) {
        put32(out, 0x04034B50);
        put16(out, 10);
        put16(out, 0x0800);
        put16(out, 0);
        put32(out, 0);
        put32(out, qvx::TZipFile::ZipCRC32(data));
        put32(out, std::uint32_t(data.size()));
        put32(out, std::uint32_t(data.size()));
        // The name length is cut to 16 bits by put16.
        put16(out, std::uint32_t(name.size()));
        put16(out, 0);
        out.append(name.constData(), std::size_t(name.size()));
        out.append(data.constData(), std::size_t(data.size()));
    }
    return out;
}

// One temporary folder holding bin, bin/SYSTEMS and config. It is static in the entry point, so it
// is made once and reused by every input.
struct World {
    QTemporaryDir dir;
    qvx::TAppPaths paths{dir.path() + "/bin", "Quarvex3", dir.path() + "/config"};
    qvx::TSettingsFile settings{dir.path() + "/bin/Quarvex3.ini"};
    World() { QDir().mkpath(dir.path() + "/bin/SYSTEMS"); }
};

// Overwrites log.qvd with bytes and loads it. On success it reads every frame file of tables 0 and
// 1, parses each one with handlers that do nothing, and reads the report page. QvxError from
// reading and EStitchSAX from parsing are swallowed; any other exception is not caught.
void open(World& w, const QByteArray& bytes) {
    const QString path = w.dir.path() + "/log.qvd";
    {
        // The QFile closes at the end of this scope, so the bytes are on disk before LoadLog opens
        // the path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(bytes);
    }
    qvx::TLogDocument doc(w.settings, w.paths);
    const qvx::TLoadLogOutcome out = doc.LoadLog(path);
    if (!out.IsOk()) return;
    (void)doc.InfoRows();
    for (int table : {0, 1}) {
        for (const qvx::TFileEntry& f : doc.FileList(table).Files) {
            qvx::TFrameFileRead r;
            try {
                r = doc.ReadFrameFile(f);
            } catch (const qvx::QvxError&) {
                continue;
            }
            if (!r.Ok) continue;
            qvx::TStitchSAX sax([](std::string_view, const qvx::TAttributes&) {}, [](std::string_view) {},
                                [](std::string_view) {}, [](std::string_view) {});
            try {
                sax.Parse(std::string_view(r.Bytes.constData(), std::size_t(r.Bytes.size())));
            } catch (const qvx::EStitchSAX&) {
            }
        }
    }
    (void)doc.ReadReportPage(doc.ReportLayoutName());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    // fromRawData makes no copy, so raw is valid only during this call.
    const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    open(world, raw);

    qvx::TZipFile zip;
    zip.LoadFromBytes(raw);
    std::vector<std::pair<QByteArray, QByteArray>> members;
    std::string plain;
    // The members packed again stay within the largest member the reader
    // hands out, all together: the repacked archive is held several times.
    qint64 packed = 0;
    // At most 64 members; members whose text cannot be read are skipped.
    for (int i = 0; i < zip.MemberCount() && i < 64; ++i) {
        QByteArray text;
        try {
            text = zip.MemberText(i);
        } catch (const qvx::QvxError&) {
            continue;
        }
        // Stops at the first member that would push the running total above kMaxMemberSize.
        if (packed + text.size() > qvx::TZipFile::kMaxMemberSize) break;
        packed += text.size();
        const QString name = zip.MemberName(i);
        // The archive's own sign.txt is dropped; a matching one is appended at the end.
        if (name.compare(QStringLiteral("sign.txt"), Qt::CaseInsensitive) == 0) continue;
        const std::string_view content(text.constData(), std::size_t(text.size()));
        // Members ending in root.xml, and data.xml by exact name, are digested after
        // NormaliseLines; all other members are digested as raw bytes.
        const bool byLines = name.endsWith(QStringLiteral("root.xml"), Qt::CaseInsensitive) ||
                             name.compare(QStringLiteral("data.xml"), Qt::CaseInsensitive) == 0;
        const std::string digest =
            qvx::MemberDigest(byLines ? qvx::NormaliseLines(content) : std::string(content), qvx::kDefaultSignSalt);
        // One line per member: its SignFileName, "=", the digest, then CRLF.
        plain += qvx::SignFileName(name).toStdString() + "=" + digest + "\r\n";
        members.emplace_back(name.toUtf8(), text);
    }
    // With nothing to sign, the second open is skipped.
    if (members.empty()) return 0;
    const std::string letters = qvx::EncodeSignText(plain, qvx::kDefaultSignKey);
    members.emplace_back(QByteArray("sign.txt"), QByteArray(letters.data(), qsizetype(letters.size())));
    const std::string repacked = storedZip(members);
    // Frees the member copies before the repacked archive is opened; repacked itself must outlive
    // open, because fromRawData does not copy.
    members.clear();
    open(world, QByteArray::fromRawData(repacked.data(), qsizetype(repacked.size())));
    return 0;
}
