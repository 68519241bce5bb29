// TZipFile: the log archive reader. Reads a whole ZIP file into memory in one
// pass and hands out each member's bytes, inflating deflated members with
// zlib. Members are known through their local headers only, in file order.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "errors.h"

namespace qvx {

// Largest uncompressed size of each kind of log member, far above what a
// conversion writes (the figures: what the kits write for a log of a million
// frames); a larger member is a bad member of the archive.
inline constexpr qint64 kMemberLimitSignText = qint64(16) << 20;         // 200 KB
inline constexpr qint64 kMemberLimitRootDocument = qint64(1) << 20;      // 1 KB
inline constexpr qint64 kMemberLimitParamDescription = qint64(1) << 20;  // 6 KB
inline constexpr qint64 kMemberLimitLongTermDocument = qint64(4) << 20;  // 370 KB
inline constexpr qint64 kMemberLimitFrameFile = qint64(32) << 20;        // 420 KB for 500 frames
inline constexpr qint64 kMemberLimitReportPage = qint64(1) << 20;        // 6 KB: templates, layouts, style sheets

class TZipFile {
public:
    // Largest member (uncompressed) a caller gets without naming a limit of
    // its own: that of the largest kind. Largest archive the reader accepts.
    static constexpr qint64 kMaxMemberSize = kMemberLimitFrameFile;
    static constexpr qint64 kMaxArchiveSize = qint64(4) << 30;  // 4 GiB

    TZipFile() = default;

    // Reads the archive at path (a regular file of at most kMaxArchiveSize
    // bytes, ReadRegularFile). Throws EFileOpenError when it is none or
    // cannot be opened or read. A file without any local header loads as an
    // archive without members. The members of a previous load are dropped
    // first.
    void LoadArchive(const QString& path);
    // The same over bytes already in memory (the open-dialog preview, tests).
    void LoadFromBytes(QByteArray bytes);
    // Drops every member.
    void Clear();

    // Path of the last LoadArchive (empty after LoadFromBytes or Clear).
    const QString& Path() const { return path_; }
    // The whole file as loaded.
    const QByteArray& Bytes() const { return data_; }

    int MemberCount() const { return int(members_.size()); }
    // Converted name of member i: from code page 866, or UTF-8 when general-
    // purpose flag bit 11 is set. Throws EZipFileError "Index out of range.".
    QString MemberName(int index) const;
    QStringList MemberNames() const;
    // Uncompressed size as the local header states it.
    quint32 MemberSize(int index) const;

    // The member's uncompressed bytes, checked against its CRC-32 and size.
    // Throws EZipFileError "Index out of range." for a bad index and
    // EZipFileCRCError (CRC Error in "name".) for a member whose bytes do not
    // check. A member larger than limit is such a member too: one whose
    // header states more is refused before anything is inflated, and as the
    // reader never inflates past the stated size, a header that understates
    // it stops inflation there. A member is inflated once per load and kept,
    // later calls sharing the bytes, as long as the kept members stay within
    // the cache budget; beyond it (the frame files of very long logs) the
    // bytes go to the caller only.
    QByteArray MemberText(int index, qint64 limit = kMaxMemberSize) const;
    // Uncompressed bytes produced since the load (inflated or copied), for
    // the figures of the benchmarks and for tests.
    qint64 ExtractedBytes() const { return extractedBytes_; }

    // Inflated bytes kept per load (default kDefaultCacheBudget).
    static constexpr qint64 kDefaultCacheBudget = qint64(8) << 20;
    void SetCacheBudget(qint64 bytes) { cacheBudget_ = bytes; }
    qint64 CachedBytes() const { return cachedBytes_; }

    // Lookups over the names in file order; -1 when none matches.
    int FindExact(const QString& name) const;          // first, case significant
    int FindNoCase(const QString& name) const;         // first, case ignored
    int FindByMask(const QString& mask) const;         // first, file mask, case ignored
    QList<int> FindAllNoCase(const QString& name) const;  // every match, in order

    // CRC-32 of ISO-HDLC (the ZIP CRC); 0 for no bytes.
    static quint32 ZipCRC32(const char* data, qsizetype length);
    static quint32 ZipCRC32(const QByteArray& bytes) { return ZipCRC32(bytes.constData(), bytes.size()); }

    // Central directory entries read (at most MemberCount) and the end record's
    // comment; nothing in the viewer relies on them.
    int CentralCount() const { return centralCount_; }
    const QByteArray& Comment() const { return comment_; }

private:
    struct Member {
        QString name;
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 uncompressedSize = 0;
        qsizetype dataOffset = 0;   // into data_
        qsizetype dataLength = 0;   // bytes present, at most compressedSize
        bool truncated = false;     // the file ends inside the header, name or data
    };
    void parse();
    const Member& member(int index) const;
    QByteArray extract(const Member& m) const;

    QString path_;
    QByteArray data_;
    std::vector<Member> members_;
    mutable std::vector<QByteArray> cache_;
    mutable std::vector<bool> cached_;
    mutable qint64 cachedBytes_ = 0;
    mutable qint64 extractedBytes_ = 0;
    qint64 cacheBudget_ = kDefaultCacheBudget;
    int centralCount_ = 0;
    QByteArray comment_;
};

} // namespace qvx
