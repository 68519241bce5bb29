// TZipFile over archives from our own writer, Python's zipfile and Info-ZIP,
// and over forged and damaged ones.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <zlib.h>

#include "crc32_fold.h"
#include "errors.h"
#include "test_archives.h"
#include "zip_file.h"

using namespace qvx;
using namespace qvx::test;

namespace {

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

std::string bigText() {
    std::string s;
    // Builds 20000 lines that cycle the IDs 1 to 17. Lines with IDs 1 to 9 take 27 bytes and those
    // with 10 to 17 take 28, so the text is 1176 × 467 + 8 × 27 = 549408 bytes. That is large
    // enough to deflate well and far over the cache budget of 100 set below.
    for (int i = 0; i < 20000; ++i) s += "\t\t<Par ID=\"" + std::to_string(i % 17 + 1) + "\">12.50</Par>\r\n";
    return s;
}

// Built once and shared by the tests. The map keeps the four members sorted by name, and the empty
// member checks a zero-length entry.
const FileSet& members() {
    static const FileSet files = {
        {"root.xml", "<Device/>\r\n"},
        {"tpchr_001.xml", bigText()},
        {"empty.txt", ""},
        {"sign.txt", "ABCDEFGHIJKLMNOP"},
    };
    return files;
}

// Each member's text is looked up by its name, so the check passes whatever order a producer
// stores the members in. It requires exactly as many members as files.
void expectMembers(const TZipFile& zip, const FileSet& files) {
    ASSERT_EQ(zip.MemberCount(), int(files.size()));
    for (int i = 0; i < zip.MemberCount(); ++i) {
        const std::string name = zip.MemberName(i).toStdString();
        ASSERT_TRUE(files.count(name)) << name;
        EXPECT_EQ(zip.MemberText(i).toStdString(), files.at(name)) << name;
    }
}

} // namespace

enum class Producer { Own, Python, InfoZip };

struct ProducerCase {
    const char* label;
    Producer producer;
    bool deflate;
};

// Gives gtest the case's label when it prints a failing parameter.
void PrintTo(const ProducerCase& c, std::ostream* os) { *os << c.label; }


class ZipProducers : public testing::TestWithParam<ProducerCase> {};

// All three producers pack the same four files, stored or deflated. A missing python3 or zip skips
// the case rather than failing it.
TEST_P(ZipProducers, EveryMemberComesBackUnchanged) {
    const ProducerCase& c = GetParam();
    QTemporaryDir dir;
    const QString archive = dir.path() + "/log.qvd";
    switch (c.producer) {
    case Producer::Own: {
        std::vector<ZipMember> list;
        // Plain members: no flags and no forged CRC or sizes, so MakeZip computes every header
        // value itself.
        for (const auto& [n, d] : members()) list.push_back({n, d, c.deflate});
        ASSERT_TRUE(WriteFile(archive, MakeZip(list)));
        break;
    }
    case Producer::Python:
        if (!ZipWithPython(archive, members(), c.deflate, false)) GTEST_SKIP() << "python3 zipfile not usable";
        break;
    case Producer::InfoZip: {
        // Info-ZIP packs from disk, so the files are first written to a subfolder and then named
        // one by one.
        WriteFiles(dir.path() + "/set", members());
        std::vector<std::string> names;
        for (const auto& [n, d] : members()) names.push_back(n);
        if (!ZipWithInfoZip(archive, dir.path() + "/set", names, c.deflate)) GTEST_SKIP() << "zip not usable";
        break;
    }
    }
    TZipFile zip;
    zip.LoadArchive(archive);
    expectMembers(zip, members());
    // No producer here writes surplus central entries, so the central count must match the member
    // list.
    EXPECT_EQ(zip.CentralCount(), zip.MemberCount());
}

// Six cases, whose test names are taken from the labels.
INSTANTIATE_TEST_SUITE_P(Archives, ZipProducers,
                         testing::Values(ProducerCase{"OwnStored", Producer::Own, false},
                                         ProducerCase{"OwnDeflated", Producer::Own, true},
                                         ProducerCase{"PythonStored", Producer::Python, false},
                                         ProducerCase{"PythonDeflated", Producer::Python, true},
                                         ProducerCase{"InfoZipStored", Producer::InfoZip, false},
                                         ProducerCase{"InfoZipDeflated", Producer::InfoZip, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ZipNames, OemCodePageAndUtf8Flag) {
    const std::string cyr = "Отчёт №1.htm";
    TZipFile zip;
    // Member 0 holds code page 866 bytes without bit 11 and is deflated. Member 1 holds the UTF-8
    // bytes with flag 0x0800 and is stored. Both names must decode to the same text.
    zip.LoadFromBytes(bytes(MakeZip({{Cp866(cyr), "a", true}, {cyr, "b", false, 0x0800}})));
    ASSERT_EQ(zip.MemberCount(), 2);
    EXPECT_EQ(zip.MemberName(0).toStdString(), cyr);
    EXPECT_EQ(zip.MemberName(1).toStdString(), cyr);

    QTemporaryDir dir;
    const QString archive = dir.path() + "/py.qvd";
    // With cp866 set, Python stores the name in code page 866 without the UTF-8 flag, like member
    // 0 above.
    if (!ZipWithPython(archive, {{cyr, "c"}}, true, true)) GTEST_SKIP() << "python3 zipfile not usable";
    zip.LoadArchive(archive);
    ASSERT_EQ(zip.MemberCount(), 1);
    EXPECT_EQ(zip.MemberName(0).toStdString(), cyr);
    EXPECT_EQ(zip.MemberText(0), QByteArray("c"));
}

// Members whose bytes do not check are errors that name the member, for
// stored members as well as deflated ones.
struct DamageCase {
    const char* label;
    ZipMember member;
    qsizetype cutBytes;  // bytes cut off the end of the file
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }


class ZipDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(ZipDamage, ReadingTheMemberRaisesTheCrcError) {
    const DamageCase& c = GetParam();
    // The damaged member comes first and an intact one follows it, so the test can check that a
    // failure stays with its own member.
    std::string file = MakeZip({c.member, {"next.txt", "fine", true}});
    if (c.cutBytes) {
        // Cut inside the damaged member's data.
        file.resize(30 + c.member.name.size() + std::size_t(c.cutBytes));
    }
    TZipFile zip;
    zip.LoadFromBytes(bytes(file));
    // A cut file may list only the damaged member, so only one member is required.
    ASSERT_GE(zip.MemberCount(), 1);
    try {
        zip.MemberText(0);
        FAIL() << "no error";
    } catch (const EZipFileCRCError& e) {
        EXPECT_EQ(e.Message().toStdString(), "CRC Error in \"" + c.member.name + "\".");
    }
    // When the file is whole, the member after the damaged one still reads correctly.
    if (zip.MemberCount() == 2) {
        EXPECT_EQ(zip.MemberText(1), QByteArray("fine"));
    }
}

// The fields run name, data, deflate, flags, crc, compressedSize, uncompressedSize. Stated sizes
// differ from the real ones: for example, 5 against the 9 bytes of "<Device/>", or 1000000 and 100
// against 549408. Flag bit 0 marks enciphered data, and bit 3 leaves zero CRC and sizes in the
// header.
INSTANTIATE_TEST_SUITE_P(
    Members, ZipDamage,
    testing::Values(DamageCase{"DeflatedWrongCrc", {"tpchr_001.xml", bigText(), true, 0, 0x12345678u}, 0},
                    DamageCase{"StoredWrongCrc", {"root.xml", "<Device/>", false, 0, 0x12345678u}, 0},
                    DamageCase{"StoredLengthDiffers", {"root.xml", "<Device/>", false, 0, {}, {}, 5u}, 0},
                    DamageCase{"DeflatedShort", {"data.xml", bigText(), true, 0, {}, {}, 1000000u}, 0},
                    DamageCase{"ForgedHugeSize", {"data.xml", bigText(), true, 0, {}, {}, 0xFFFFFFFFu}, 0},
                    DamageCase{"DeflatedTooLong", {"data.xml", bigText(), true, 0, {}, {}, 100u}, 0},
                    DamageCase{"TruncatedDeflated", {"data.xml", bigText(), true}, 200},
                    DamageCase{"TruncatedStored", {"data.xml", bigText(), false}, 200},
                    DamageCase{"Enciphered", {"root.xml", "<Device/>", false, 0x0001}, 0},
                    DamageCase{"SizesAfterTheData", {"root.xml", "", true, 0x0008, 0u, 0u, 0u}, 0},
                    DamageCase{"CompressedSizeTooSmall", {"data.xml", bigText(), true, 0, {}, 10u, {}}, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A stated compressed size near 2 GiB points far past the end of a file of a few dozen bytes. The
// list stops after this member instead of reading the second one, and reading this member fails.
TEST(ZipDamage, ForgedCompressedSizeEndsTheListWithoutReadingBeyondTheFile) {
    ZipMember forged{"a.txt", "short", false, 0, {}, 0x7FFFFFF0u, {}};
    TZipFile zip;
    zip.LoadFromBytes(bytes(MakeZip({forged, {"b.txt", "b", false}})));
    ASSERT_EQ(zip.MemberCount(), 1);
    EXPECT_THROW(zip.MemberText(0), EZipFileCRCError);
}

TEST(ZipDamage, HeaderCutOffInsideTheName) {
    std::string file = MakeZip({{"first.txt", "1", false}, {"second.txt", "2", false}});
    // The second header starts at 30 + 9 ("first.txt") + 1 (its data) = 40. The cut keeps its 30
    // fixed bytes and 3 of the 10 name bytes. The member is still listed, but reading it fails.
    const std::size_t second = 30 + 9 + 1;
    file.resize(second + 30 + 3);
    TZipFile zip;
    zip.LoadFromBytes(bytes(file));
    ASSERT_EQ(zip.MemberCount(), 2);
    EXPECT_EQ(zip.MemberText(0), QByteArray("1"));
    EXPECT_THROW(zip.MemberText(1), EZipFileCRCError);
}

// A member larger than the caller's limit is refused with the CRC error
// naming it, and inflation stops before the limit whatever the header says:
// nothing is inflated when the header states the true size, at most the
// stated size when the header understates it.
struct OverLimitCase {
    const char* label;
    // A factory, so a member with a GiB of content is packed only when its case runs.
    std::function<ZipMember()> member;
    qint64 limit;
    // For a true stated size this is 0. For an understated one it is the stated size.
    qint64 mostExtracted;  // bytes the reader may produce before it gives up
};

void PrintTo(const OverLimitCase& c, std::ostream* os) { *os << c.label; }

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
constexpr qint64 kMiB = qint64(1) << 20;

class ZipOverLimit : public testing::TestWithParam<OverLimitCase> {};

TEST_P(ZipOverLimit, RefusedWithTheCrcErrorBeforeTheLimitIsPassed) {
    const OverLimitCase& c = GetParam();
    // Built here, so the name used in the expected message is the member's own.
    const ZipMember m = c.member();
    TZipFile zip;
    zip.LoadFromBytes(bytes(MakeZip({m, {"next.txt", "fine", true}})));
    ASSERT_EQ(zip.MemberCount(), 2);
    try {
        zip.MemberText(0, c.limit);
        FAIL() << "no error";
    } catch (const EZipFileCRCError& e) {
        EXPECT_EQ(e.Message().toStdString(), "CRC Error in \"" + m.name + "\".");
    }
    // ExtractedBytes shows how far inflation went before the refusal.
    EXPECT_LE(zip.ExtractedBytes(), c.mostExtracted);
    // The refusal leaves the reader usable: the next member reads under the same limit.
    EXPECT_EQ(zip.MemberText(1, c.limit), QByteArray("fine"));
}

INSTANTIATE_TEST_SUITE_P(
    Members, ZipOverLimit,
    testing::Values(
        OverLimitCase{"LettersOfAGiB", [] { return RepeatedMember("sign.txt", 'A', kGiB); }, 16 * kMiB, 0},
        OverLimitCase{"ZerosOfAGiB", [] { return RepeatedMember("data.xml", '\0', kGiB); }, 4 * kMiB, 0},
        OverLimitCase{"OneByteOver", [] { return RepeatedMember("root.xml", ' ', kMiB + 1); }, kMiB, 0},
        OverLimitCase{"SizeUnderstated",
                      [] {
                          // Real content of 1 GiB while the header claims 1 MiB. Only inflation
                          // itself can find the excess, after at most 1 MiB.
                          ZipMember m = RepeatedMember("tpchr_001.xml", '\0', kGiB);
                          m.uncompressedSize = std::uint32_t(kMiB);
                          return m;
                      },
                      kMiB, kMiB},
        OverLimitCase{"StoredOverTheLimit", [] { return ZipMember{"sign.txt", std::string(kMiB + 1, 'A'), false}; },
                      kMiB, 0},
        OverLimitCase{"ForgedHugeStatedSize",
                      [] {
                          // Real content of 549408 bytes with a stated size of 4 GiB − 1. The
                          // stated size alone is over the 4 MiB limit, so nothing is inflated.
                          ZipMember m{"data.xml", bigText(), true};
                          m.uncompressedSize = 0xFFFFFFFFu;
                          return m;
                      },
                      4 * kMiB, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// The limit is inclusive: 1 MiB under a limit of 1 MiB is returned in full and counted once in
// ExtractedBytes.
TEST(ZipOverLimit, AMemberOfExactlyTheLimitIsRead) {
    TZipFile zip;
    zip.LoadFromBytes(bytes(MakeZip({RepeatedMember("sign.txt", 'A', std::uint64_t(kMiB))})));
    const QByteArray text = zip.MemberText(0, kMiB);
    EXPECT_EQ(text.size(), kMiB);
    EXPECT_EQ(text.count('A'), kMiB);
    EXPECT_EQ(zip.ExtractedBytes(), kMiB);
    // Kept in the cache: a later call with a smaller limit still refuses it.
    EXPECT_THROW(zip.MemberText(0, kMiB - 1), EZipFileCRCError);
}

// Without a limit of the caller's own, no member beyond the reader's largest.
TEST(ZipOverLimit, TheDefaultLimitIsTheLargestMemberKind) {
    // A 1 GiB member of zeros is refused from its stated size alone, with nothing inflated.
    TZipFile zip;
    zip.LoadFromBytes(bytes(MakeZip({RepeatedMember("x.xml", '\0', kGiB)})));
    EXPECT_THROW(zip.MemberText(0), EZipFileCRCError);
    EXPECT_EQ(zip.ExtractedBytes(), 0);
}

// One below the first index, one past the last and a far index all raise EZipFileError with the
// same message, for text and for name alike.
TEST(ZipLoad, IndexOutOfRange) {
    TZipFile zip;
    zip.LoadFromBytes(bytes(MakeZip({{"a", "1", true}})));
    for (int bad : {-1, 1, 1000}) {
        try {
            zip.MemberText(bad);
            FAIL() << bad;
        } catch (const EZipFileError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Index out of range.")) << bad;
        }
        EXPECT_THROW(zip.MemberName(bad), EZipFileError);
    }
}

// Each load replaces the member list and path of the previous one. A file with no archive gives
// zero members without an error, while a missing file raises EFileOpenError.
TEST(ZipLoad, ASecondLoadReplacesTheFirst) {
    QTemporaryDir dir;
    const QString first = dir.path() + "/1.qvd", second = dir.path() + "/2.qvd", plain = dir.path() + "/3.txt";
    WriteFile(first, MakeZip({{"a", "1", true}, {"b", "2", true}}));
    WriteFile(second, MakeZip({{"c", "3", false}}));
    WriteFile(plain, "no archive here at all");
    TZipFile zip;
    zip.LoadArchive(first);
    EXPECT_EQ(zip.MemberCount(), 2);
    zip.LoadArchive(second);
    ASSERT_EQ(zip.MemberCount(), 1);
    EXPECT_EQ(zip.MemberName(0), "c");
    EXPECT_EQ(zip.Path(), second);
    zip.LoadArchive(plain);
    EXPECT_EQ(zip.MemberCount(), 0);
    EXPECT_THROW(zip.LoadArchive(dir.path() + "/missing.qvd"), EFileOpenError);
    EXPECT_EQ(zip.MemberCount(), 0);
}

// The search steps 4 bytes at a time. A 4-byte prefix keeps the signature aligned and it is found,
// a 2-byte prefix does not, and empty input gives no members.
TEST(ZipLoad, FirstHeaderIsLookedForWordByWord) {
    const std::string zipped = MakeZip({{"a", "1", false}});
    TZipFile zip;
    zip.LoadFromBytes(bytes("XXXX" + zipped));
    EXPECT_EQ(zip.MemberCount(), 1);
    zip.LoadFromBytes(bytes("XX" + zipped));  // not on a word boundary: not found
    EXPECT_EQ(zip.MemberCount(), 0);
    zip.LoadFromBytes(QByteArray());
    EXPECT_EQ(zip.MemberCount(), 0);
}

// With extraCentral 3, the directory holds 5 entries for 2 members. CentralCount reports 2, and
// member 1 still reads.
TEST(ZipLoad, SurplusCentralEntriesAreSkipped) {
    TZipFile zip;
    zip.LoadFromBytes(bytes(MakeZip({{"a", "1", false}, {"b", "2", true}}, 3)));
    EXPECT_EQ(zip.MemberCount(), 2);
    EXPECT_EQ(zip.CentralCount(), 2);
    EXPECT_EQ(zip.MemberText(1), QByteArray("2"));
}

// The first read caches the inflated bytes, so the second read returns the same buffer. A new load
// drops that cache, which is why CachedBytes counts only the second copy's 549408 bytes.
TEST(ZipLoad, MemberIsInflatedOncePerLoad) {
    TZipFile zip;
    zip.LoadFromBytes(bytes(MakeZip({{"t.xml", bigText(), true}})));
    const QByteArray a = zip.MemberText(0);
    const QByteArray b = zip.MemberText(0);
    EXPECT_EQ(a.constData(), b.constData());  // the same bytes, shared
    zip.LoadFromBytes(bytes(MakeZip({{"t.xml", bigText(), true}})));
    EXPECT_NE(zip.MemberText(0).constData(), a.constData());
    EXPECT_EQ(zip.CachedBytes(), qint64(bigText().size()));
    // Beyond the budget the bytes go to the caller only.
    zip.LoadFromBytes(bytes(MakeZip({{"small", "1", true}, {"t.xml", bigText(), true}})));
    // With a budget of 100 bytes, "1" (1 byte) is cached but the 549408-byte member is not. It is
    // inflated anew on each call, and CachedBytes stays at 1.
    zip.SetCacheBudget(100);
    EXPECT_EQ(zip.MemberText(0).constData(), zip.MemberText(0).constData());
    EXPECT_NE(zip.MemberText(1).constData(), zip.MemberText(1).constData());
    EXPECT_EQ(zip.MemberText(1).toStdString(), bigText());
    EXPECT_EQ(zip.CachedBytes(), 1);
}

// Exact search is case-sensitive and finds index 3. Case-free search returns the first match,
// "Data.XML" at 1. A mask "*root.xml" finds "xroot.xml". "dir\\sign.txt" is never taken for
// "sign.txt", so the case-free list holds only 2 and 5. A failed search gives -1.
TEST(ZipLookup, TheComparisonsOfTheCallers) {
    TZipFile zip;
    zip.LoadFromBytes(bytes(MakeZip({{"dir\\sign.txt", "0", false},
                                     {"Data.XML", "1", false},
                                     {"SIGN.TXT", "2", false},
                                     {"data.xml", "3", false},
                                     {"xroot.xml", "4", false},
                                     {"sign.txt", "5", false}})));
    EXPECT_EQ(zip.FindExact("data.xml"), 3);
    EXPECT_EQ(zip.FindNoCase("data.xml"), 1);
    EXPECT_EQ(zip.FindByMask("*root.xml"), 4);
    EXPECT_EQ(zip.FindByMask("*.XML"), 1);
    EXPECT_EQ(zip.FindAllNoCase("sign.txt"), (QList<int>{2, 5}));
    EXPECT_EQ(zip.FindExact("missing"), -1);
}

TEST(ZipCRC32, FoldedAndTableFormsAgree) {
    std::string data(5000, '\0');
    std::uint32_t seed = 12345;
    // Pseudo-random bytes taken from the top 8 bits of a linear congruential sequence, so the test
    // is repeatable.
    for (char& c : data) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    // Start offsets 1 and 7 misalign the data. Lengths step by 1 up to 300 and then by 97,
    // covering every short tail and some long runs.
    for (std::size_t off : {0u, 1u, 7u})
        for (std::size_t len = 0; len + off <= data.size(); len += (len < 300 ? 1 : 97)) {
            const auto* p = reinterpret_cast<const Bytef*>(data.data() + off);
            const auto expected = std::uint32_t(crc32(0, p, uInt(len)));
            ASSERT_EQ(TZipFile::ZipCRC32(data.data() + off, qsizetype(len)), expected) << off << "+" << len;
            // Feeding a third of the bytes and then the rest must give zlib's result, so
            // Crc32Update carries on from an earlier value.
            ASSERT_EQ(Crc32Update(Crc32Update(0, p, len / 3), p + len / 3, len - len / 3), expected) << len;
        }
}

TEST(ZipCRC32, CheckValues) {
    // An empty input gives 0. The other two strings are compared with their known CRC-32 results.
    EXPECT_EQ(TZipFile::ZipCRC32(QByteArray()), 0u);
    EXPECT_EQ(TZipFile::ZipCRC32(QByteArray("123456789")), 0xCBF43926u);
    EXPECT_EQ(TZipFile::ZipCRC32(QByteArray("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(ZipHost, ArchiveOfTheConverterHost) {
    const QString host = HostProgram();
    // Needs the host program from this build. Without it, the test is skipped.
    if (host.isEmpty()) GTEST_SKIP() << "qvbconv not built";
    QTemporaryDir dir;
    // A dump with Cyrillic text; the host's own archive must read back whole.
    const QString dump = dir.path() + "/s.qvb", archive = dir.path() + "/s.qvd";
    // Creates the dump path first, before qvbsample is run with the same path.
    ASSERT_TRUE(WriteFile(dump, std::string()));  // replaced below by the sample
    QProcess sample;
    sample.start(qEnvironmentVariable("QVX_BIN_DIR") + "/qvbsample", {"004-01", dump, "1100", "20"});
    ASSERT_TRUE(sample.waitForFinished(60000));
    ASSERT_EQ(sample.exitCode(), 0);
    QProcess conv;
    // The host converts the dump into an archive using this build's kits folder. Its error output
    // is shown if it fails.
    conv.start(host, {dump, "-o", archive, "--kits", KitsDir()});
    ASSERT_TRUE(conv.waitForFinished(120000));
    ASSERT_EQ(conv.exitCode(), 0) << conv.readAllStandardError().toStdString();
    TZipFile zip;
    zip.LoadArchive(archive);
    // Every member of the host's archive must read without an error, and the frame file
    // tpchr_003.xml and sign.txt must be among them.
    ASSERT_GT(zip.MemberCount(), 10);
    for (int i = 0; i < zip.MemberCount(); ++i) EXPECT_NO_THROW(zip.MemberText(i)) << zip.MemberName(i).toStdString();
    EXPECT_GE(zip.FindExact("tpchr_003.xml"), 0);
    EXPECT_GE(zip.FindExact("sign.txt"), 0);
}
