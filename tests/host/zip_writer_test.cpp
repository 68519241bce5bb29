// The archive writer checked by readers that share nothing with it:
// check_zip.py (Python's zipfile plus a walk over the raw headers in the
// viewer's sequential way) and "unzip -t".
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>

#include "cp1251_text.h"
#include "file_util.h"
#include "host_test_util.h"
#include "zip_writer.h"

namespace qvx::host::test {
namespace {

std::string PseudoRandom(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(rng());
    return s;
}

class HostZipWriterTest : public ::testing::Test {
protected:
    ScratchDir dir;

    // Writes the members (name, content) through files and checks the result.
    void WriteAndCheck(const std::vector<std::pair<std::string, std::string>>& members) {
        const std::string archive = dir / "out.qvd";
        {
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(archive.c_str(), "w+b"), &std::fclose);
            ASSERT_TRUE(f);
            ZipWriter zip(f.get());
            int i = 0;
            for (const auto& [name, content] : members) {
                // Every other member from memory, the rest streamed from a file.
                if (i++ % 2) {
                    zip.add_bytes(name, content, 1395981360);  // 2014-03-28
                } else {
                    const std::string src = dir / ("src" + std::to_string(i));
                    WriteFile(src, content);
                    zip.add_file(name, src);
                }
            }
            zip.finish();
            EXPECT_EQ(zip.member_count(), members.size());
        }
        bool ok = false;
        const std::string extract = dir / "x";
        const std::string log = CheckZip(archive, extract, ok);
        ASSERT_TRUE(ok) << log;
        std::string unzip_log;
        EXPECT_TRUE(UnzipTest(archive, unzip_log)) << unzip_log;
        for (const auto& [name, content] : members) {
            // Extracted under the stored (UTF-8) name.
            const std::string stored = IsValidUtf8(name) ? name : Cp1251ToUtf8(name);
            EXPECT_EQ(ReadFile(extract + "/" + stored), content) << name;
        }
    }
};

TEST_F(HostZipWriterTest, MembersOfEveryKindReadBackUnchanged) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "\t<Frame DT=\"2014/01/10 08:00:00\"><Par ID=\"1\">" + std::to_string(i) + "</Par></Frame>\r\n";
    WriteAndCheck({
        {"root.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Device/>\r\n"},
        {"empty.txt", ""},
        {"one.bin", "x"},
        {"tpchr_0001.xml", text},                          // ~1 MB, compresses well
        {"fram.bin", PseudoRandom(3 * 1024 * 1024 + 17, 7)}, // does not compress, spans many buffers
        {"exact.bin", PseudoRandom(65536, 8)},             // exactly one read buffer
        {"sign.txt", "ABCDEFGHIJKLMNOP"},
    });
}

TEST_F(HostZipWriterTest, NonAsciiNamesAreStoredAsUtf8WithBit11) {
    WriteAndCheck({
        {"plain.xml", "a"},
        {"\xEE\xF2\xF7\xE5\xF2.htm", "windows-1251 name"},  // "отчет.htm" in windows-1251
        {"график.htm", "UTF-8 name"},
    });
}

// Members deflated on several threads give the archive the sequential
// writer gives, byte for byte, for any number of threads: small and empty
// files, more files than are deflated ahead, members too big to be held in
// memory, non-ASCII names, and a last member from memory.
TEST(HostZipWriterParallel, SameBytesAsOneByOne) {
    ScratchDir dir;
    std::vector<ZipWriter::FileMember> files;
    auto add = [&](const std::string& name, const std::string& content) {
        const std::string path = dir / ("src" + std::to_string(files.size()));
        WriteFile(path, content);
        files.push_back({name, path});
    };
    add("root.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Device/>\r\n");
    add("empty.txt", "");
    for (int i = 0; i < 40; ++i) {
        std::string text;
        for (int k = 0; k < 500 + 37 * i; ++k)
            text += "\t<Frame DT=\"2014/01/10 08:00:00\"><Par ID=\"" + std::to_string(k % 7) + "\">" +
                    std::to_string(k * i) + "</Par></Frame>\r\n";
        char name[32];
        std::snprintf(name, sizeof name, "tpchr_%04d.xml", i + 1);
        add(name, text);
    }
    add("fram.bin", PseudoRandom(5 * 1024 * 1024 + 3, 11));  // deflates to more than is held in memory
    add("\xEE\xF2\xF7\xE5\xF2.htm", "windows-1251 name");
    add("exact.bin", PseudoRandom(65536, 8));

    auto write = [&](unsigned threads) {
        const std::string archive = dir / ("out" + std::to_string(threads) + ".qvd");
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(archive.c_str(), "w+b"), &std::fclose);
        ZipWriter zip(f.get());
        if (threads == 0) {
            for (const auto& m : files) zip.add_file(m.name, m.path);
        } else {
            zip.add_files(files, threads, *OpenFolder(dir.path()));
        }
        zip.add_bytes("sign.txt", "ABCDEFGHIJKLMNOP", 1395981360);
        zip.finish();
        EXPECT_EQ(zip.member_count(), files.size() + 1);
        f.reset();
        return ReadFile(archive);
    };
    const std::string sequential = write(0);
    bool ok = false;
    const std::string log = CheckZip(dir / "out0.qvd", "", ok);
    ASSERT_TRUE(ok) << log;
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(write(threads) == sequential) << "the archives differ";
    }
    // The deflated parts held aside went to unnamed files: nothing left.
    for (const auto& n : ListDir(dir.path())) EXPECT_EQ(n.rfind("qvbconv-", 0), std::string::npos) << n;
}

TEST(HostZipWriterParallel, AnUnreadableFileFailsTheArchive) {
    ScratchDir dir;
    WriteFile(dir / "a", "a");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen((dir / "out.zip").c_str(), "w+b"), &std::fclose);
    ZipWriter zip(f.get());
    EXPECT_THROW(zip.add_files({{"a", dir / "a"}, {"b", dir / "missing"}, {"c", dir / "a"}}, 4, *OpenFolder(dir.path())), ZipError);
}

TEST(HostZipWriterLimits, RefusesEmptyNames) {
    ScratchDir dir;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen((dir / "a.zip").c_str(), "w+b"), &std::fclose);
    ZipWriter zip(f.get());
    EXPECT_THROW(zip.add_bytes("", "x", 0), ZipError);
}

TEST(HostZipWriterLimits, DosTimes) {
    std::uint16_t t = 0, d = 0;
    DosDateTime(0, t, d);  // 1970: before the DOS epoch
    EXPECT_EQ(d, (1 << 5) | 1);
    EXPECT_EQ(t, 0);
    std::tm tm{};
    tm.tm_year = 114, tm.tm_mon = 2, tm.tm_mday = 28, tm.tm_hour = 4, tm.tm_min = 36, tm.tm_sec = 13;
    tm.tm_isdst = -1;
    DosDateTime(std::mktime(&tm), t, d);
    EXPECT_EQ(d, ((2014 - 1980) << 9) | (3 << 5) | 28);
    EXPECT_EQ(t, (4 << 11) | (36 << 5) | 6);
}

} // namespace
} // namespace qvx::host::test
