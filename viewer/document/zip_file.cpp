#include "zip_file.h"

#include <zlib.h>

#include <cstring>
#include <limits>

#include "codepage_qt.h"
#include "crc32_fold.h"
#include "globals.h"
#include "messages.h"

namespace qvx {
namespace {

constexpr quint32 kLocalSignature = 0x04034B50;
constexpr quint32 kCentralSignature = 0x02014B50;
constexpr quint32 kEndSignature = 0x06054B50;
constexpr qsizetype kLocalFixed = 30;
constexpr qsizetype kCentralFixed = 46;
constexpr qsizetype kEndFixed = 22;
// Deflate cannot expand more than about 1032 times; a stated size beyond
// that is forged and never allocated.
constexpr quint64 kMaxDeflateRatio = 1032;

quint16 u16(const char* p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
quint32 u32(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

[[noreturn]] void crcError(const QString& name) {
    throw EZipFileCRCError(QString::fromUtf8(msg::kCrcError).arg(name));
}

} // namespace

void TZipFile::Clear() {
    path_.clear();
    data_.clear();
    members_.clear();
    cache_.clear();
    cached_.clear();
    cachedBytes_ = 0;
    extractedBytes_ = 0;
    centralCount_ = 0;
    comment_.clear();
}

void TZipFile::LoadArchive(const QString& path) {
    Clear();
    // One read of the whole file, a regular one only, of at most the largest
    // archive size by the bytes read; a file that shrank meanwhile gives
    // what it holds.
    QByteArray bytes;
    QString reason;
    switch (ReadRegularFile(path, kMaxArchiveSize, bytes, &reason)) {
    case TFileRead::Ok:
        break;
    case TFileRead::ReadFailed:
        throw EFileOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, reason));
    default:
        throw EFileOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    }
    LoadFromBytes(std::move(bytes));
    path_ = path;
}

void TZipFile::LoadFromBytes(QByteArray bytes) {
    Clear();
    data_ = std::move(bytes);
    parse();
    cache_.assign(members_.size(), QByteArray());
    cached_.assign(members_.size(), false);
}

void TZipFile::parse() {
    const char* d = data_.constData();
    const qsizetype n = data_.size();
    qsizetype pos = 0;
    auto wordAt = [&](qsizetype p) -> quint32 { return p + 4 <= n ? u32(d + p) : 0; };

    // The first local header is looked for word by word from the start.
    while (pos + 4 <= n && u32(d + pos) != kLocalSignature) pos += 4;
    if (pos + 4 > n) return;

    while (wordAt(pos) == kLocalSignature) {
        if (pos + kLocalFixed > n) return;  // header cut off: nothing more to read
        const char* h = d + pos;
        Member m;
        m.flags = u16(h + 6);
        m.method = u16(h + 8);
        m.crc = u32(h + 14);
        m.compressedSize = u32(h + 18);
        m.uncompressedSize = u32(h + 22);
        const qsizetype nameLen = u16(h + 26);
        const qsizetype extraLen = u16(h + 28);
        const qsizetype nameAt = pos + kLocalFixed;
        const qsizetype nameAvail = std::min(nameLen, n - nameAt);
        m.name = (m.flags & 0x0800) ? QString::fromUtf8(d + nameAt, nameAvail) : FromCp866(d + nameAt, nameAvail);
        const qsizetype dataAt = std::min(nameAt + nameLen + extraLen, n);
        m.dataOffset = dataAt;
        m.dataLength = std::min<qsizetype>(qsizetype(m.compressedSize), n - dataAt);
        const qsizetype next = dataAt + qsizetype(m.compressedSize);
        m.truncated = next > n || nameAt + nameLen + extraLen > n;
        const bool last = m.truncated;
        members_.push_back(std::move(m));
        if (last) return;  // the file ends inside this member
        pos = next;
    }

    while (wordAt(pos) == kCentralSignature) {
        if (pos + kCentralFixed > n) return;
        const char* h = d + pos;
        const qsizetype len = kCentralFixed + u16(h + 28) + u16(h + 30) + u16(h + 32);
        if (centralCount_ < int(members_.size())) ++centralCount_;
        pos += len;
    }

    if (wordAt(pos) == kEndSignature && pos + kEndFixed <= n) {
        const qsizetype k = u16(d + pos + 20);
        const qsizetype at = pos + kEndFixed;
        comment_ = QByteArray(d + at, std::min(k, n - at));
    }
}

const TZipFile::Member& TZipFile::member(int index) const {
    if (index < 0 || index >= MemberCount()) throw EZipFileError(QString::fromUtf8(msg::kIndexOutOfRange));
    return members_[std::size_t(index)];
}

QString TZipFile::MemberName(int index) const { return member(index).name; }

QStringList TZipFile::MemberNames() const {
    QStringList names;
    names.reserve(MemberCount());
    for (const auto& m : members_) names << m.name;
    return names;
}

quint32 TZipFile::MemberSize(int index) const { return member(index).uncompressedSize; }

QByteArray TZipFile::MemberText(int index, qint64 limit) const {
    const Member& m = member(index);
    // Checked before the cache: a member kept for one caller may be too large
    // for another. Bytes read always have the stated size.
    if (qint64(m.uncompressedSize) > limit) crcError(m.name);
    const auto i = std::size_t(index);
    if (cached_[i]) return cache_[i];
    QByteArray bytes = extract(m);
    if (cachedBytes_ + bytes.size() <= cacheBudget_) {
        cache_[i] = bytes;
        cached_[i] = true;
        cachedBytes_ += bytes.size();
    }
    return bytes;
}

QByteArray TZipFile::extract(const Member& m) const {
    if (m.truncated || m.dataLength < qsizetype(m.compressedSize)) crcError(m.name);  // cut off by the end of the file
    // Enciphered members and members whose sizes follow their data (flag
    // bits 0 and 3) cannot be read from the local header.
    if (m.flags & 0x0009) crcError(m.name);
    const char* src = data_.constData() + m.dataOffset;
    QByteArray out;
    if (m.method == 0) {
        if (m.compressedSize != m.uncompressedSize) crcError(m.name);
        out = QByteArray(src, m.dataLength);
        extractedBytes_ += out.size();
    } else {
        // The stated size is within the caller's limit (MemberText); the
        // output never grows past it, whatever the deflate data holds.
        const quint64 size = m.uncompressedSize;
        if (size > quint64(m.compressedSize) * kMaxDeflateRatio + 64) crcError(m.name);
        out = QByteArray(qsizetype(size), Qt::Uninitialized);
        z_stream zs;
        std::memset(&zs, 0, sizeof zs);
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) crcError(m.name);
        // Output in slices of 256 KiB whose CRC is taken while they are still
        // in the cache; input fed in slices that one uInt can count.
        constexpr quint64 kOutSlice = 256 * 1024;
        const uInt kInSlice = std::numeric_limits<uInt>::max();
        qsizetype inLeft = m.dataLength;
        quint64 done = 0;
        std::uint32_t crc = 0;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
        int rc = Z_OK;
        while (done < size) {
            if (zs.avail_in == 0 && inLeft > 0) {
                zs.avail_in = uInt(std::min<qsizetype>(inLeft, kInSlice));
                inLeft -= zs.avail_in;
            }
            Bytef* slice = reinterpret_cast<Bytef*>(out.data()) + done;
            zs.next_out = slice;
            zs.avail_out = uInt(std::min<quint64>(size - done, kOutSlice));
            const uInt before = zs.avail_out;
            rc = inflate(&zs, Z_NO_FLUSH);
            const uInt produced = before - zs.avail_out;
            crc = Crc32Update(crc, slice, produced);
            done += produced;
            extractedBytes_ += produced;
            if (rc == Z_STREAM_END) break;
            if (rc != Z_OK) break;  // data error, or no progress possible (input used up)
        }
        inflateEnd(&zs);
        if (done != size || crc != m.crc) crcError(m.name);
        return out;
    }
    if (ZipCRC32(out) != m.crc) crcError(m.name);
    return out;
}

quint32 TZipFile::ZipCRC32(const char* data, qsizetype length) {
    return Crc32Update(0, reinterpret_cast<const unsigned char*>(data), std::size_t(length));
}

int TZipFile::FindExact(const QString& name) const {
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i].name == name) return int(i);
    return -1;
}

int TZipFile::FindNoCase(const QString& name) const {
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QList<int> TZipFile::FindAllNoCase(const QString& name) const {
    QList<int> found;
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i].name.compare(name, Qt::CaseInsensitive) == 0) found << int(i);
    return found;
}

int TZipFile::FindByMask(const QString& mask) const {
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (MatchesFileMask(members_[i].name, mask)) return int(i);
    return -1;
}

} // namespace qvx
