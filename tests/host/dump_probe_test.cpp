// The dump check: its format, broken containers, zero runs and what is
// read before anything is copied (dump_probe).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "cleanup.h"
#include "dump_probe.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "progress.h"
#include "qvbconv_fixture.h"
#include "sign_list.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

using qvx::test::Bytes;
using qvx::test::DumpBuilder;

TEST(HostDumpProbe, ReadsFormatAndRefusesBrokenContainers) {
    ScratchDir dir;
    const Bytes good = DumpBuilder().section("x", Bytes(3, 1)).format("\xCE\xCD\xCA-140", 4, 2).format("LATER", 9, 9).bytes();
    struct Case { const char* what; Bytes bytes; int code; const char* message; };
    Bytes cut_data = good;
    cut_data.pop_back();
    Bytes cut_head = DumpBuilder().format("A", 1, 1).bytes();
    cut_head.insert(cut_head.end(), {5, 't', 'p'});
    const std::vector<Case> cases = {
        {"good", good, kExitOk, ""},
        {"header only", Bytes(7, 0), kExitDump, "no \"format\" section"},
        {"shorter than the header", Bytes(5, 0), kExitDump, "shorter than the 7-byte header"},
        {"last section cut", cut_data, kExitDump, "truncated: section \"format\""},
        {"section head cut", cut_head, kExitDump, "section head at offset"},
        {"format too short", DumpBuilder().section("format", Bytes(35, 0)).bytes(), kExitDump, "35 bytes, 36 expected"},
        {"format is a prefix only", DumpBuilder().section("formatx", Bytes(36, 0)).bytes(), kExitDump, "no \"format\""},
        {"huge length", DumpBuilder().raw({6, 'f', 'o', 'r', 'm', 'a', 't', 0xFF, 0xFF, 0xFF, 0xFF}).bytes(), kExitDump,
         "declares 4294967295 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        WriteFile(path, std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()));
        try {
            const DumpFormat f = ProbeDump(path);
            ASSERT_EQ(c.code, kExitOk);
            EXPECT_EQ(f.format_id, 4);
            EXPECT_EQ(f.format_ver, 2);
            EXPECT_EQ(f.system_name, "\xCE\xCD\xCA-140");
            EXPECT_EQ(f.section_count, 3u);
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ExitCodeOf([&] { ProbeDump(dir / "absent.qvb"); }), kExitDump);
    EXPECT_EQ(ExitCodeOf([&] { ProbeDump(dir.path()); }), kExitDump);
}

// A file that is no dump at all (a text, a PDF, an archive given in its
// place): its bytes break off as sections before any "format" section, and
// the message says it is not a dump rather than a truncated one.
TEST(HostDumpProbe, AFileThatIsNoDumpIsNamedSo) {
    ScratchDir dir;
    auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    Bytes zip = bytes(std::string_view("PK\x03\x04\x14\x00\x00\x00\x08\x00\x8a\x5c\x7b\x58", 14));
    zip.resize(600, 0x5A);
    struct Case { const char* what; Bytes bytes; const char* message; };
    const std::vector<Case> cases = {
        {"text", bytes("notes of the crane inspection\nall fine, see the log of the day\n"), "not a dump"},
        {"PDF", bytes("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"), "not a dump"},
        {"archive", zip, "not a dump"},
        {"a text shorter than the header", bytes("notes\n"), "not a dump"},
        // A log archive (a .qvd) given as the dump is named so.
        {"archive, named so", zip, "not a dump: it is an archive (ZIP), such as a converted log (.qvd)"},
        {"empty archive, named so", bytes(std::string_view("PK\x05\x06" "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22)),
         "not a dump: it is an archive (ZIP)"},
        {"an empty file", Bytes(), "not a dump"},
        // A dump cut short stays one.
        {"dump cut in its format section",
         [] {
             Bytes b = DumpBuilder().format("A", 1, 1).bytes();
             b.pop_back();
             return b;
         }(),
         "truncated: section \"format\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        WriteFile(path, std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()));
        try {
            ProbeDump(path);
            ADD_FAILURE() << "taken for a dump";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), kExitDump);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Writes bytes at offset into path (created when missing); what lies
// between the old end and offset is a hole.
void WriteAt(const std::string& path, const Bytes& bytes, std::uint64_t offset) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)), ssize_t(bytes.size()));
    ::close(fd);
}

void Truncate(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

// In the section chain a zero byte is an empty name length, and five of them
// are an empty section: runs of zeros (padding, holes of a sparse file) are
// runs of empty sections. The results and messages are those of walking them
// section by section; holes are stepped over without reading them. Zeros
// that reach the end of the file end the chain there, also where they end
// inside a head (padding of a copied dump), as the kits' lookup ends there.
TEST(HostDumpProbe, ZeroRunsAreRunsOfEmptySections) {
    const Bytes good = DumpBuilder().section("x", Bytes(3, 1)).format("\xCE\xCD\xCA-140", 4, 2).format("LATER", 9, 9).bytes();
    const Bytes format_section = [] {
        Bytes b = DumpBuilder().format("AFTER", 7, 3).bytes();
        return Bytes(b.begin() + 7, b.end());
    }();
    const std::uint64_t g = good.size();
    constexpr std::uint64_t kHole = 5u << 20;  // 5 MiB: whole empty sections
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        int code;
        std::string message;        // for a failure
        int id, ver;                // for a success
        std::uint32_t sections;
        bool hole_unread = false;   // the bytes read stay far below the file's size
    };
    auto bytes_then_zeros = [](Bytes b, std::size_t zeros) {
        b.resize(b.size() + zeros, 0);
        return b;
    };
    auto plain = [](Bytes b) {
        return [b](const std::string& path) { WriteFile(path, std::string(b.begin(), b.end())); };
    };
    const Bytes header(7, 0);
    const std::vector<Case> cases = {
        {"zero tail of whole sections", plain(bytes_then_zeros(good, 5000)), kExitOk, "", 4, 2, 3 + 1000},
        // Padding that ends inside a head of zeros ends the chain, as the
        // kits' lookup ends there.
        {"zero tail ending inside a head", plain(bytes_then_zeros(good, 5003)), kExitOk, "", 4, 2, 3 + 1000},
        {"zero tail shorter than a head", plain(bytes_then_zeros(good, 3)), kExitOk, "", 4, 2, 3},
        {"one zero byte after the sections", plain(bytes_then_zeros(good, 1)), kExitOk, "", 4, 2, 3},
        {"zero tail of 4096 bytes", plain(bytes_then_zeros(good, 4096)), kExitOk, "", 4, 2, 3 + 819},
        {"zero tail, then a head cut short by a byte", plain([&] { Bytes b = bytes_then_zeros(good, 3); b.push_back(1); return b; }()),
         kExitDump, "the section head at offset " + std::to_string(g) + " runs past the end of the file", 0, 0, 0},
        {"zero tail, then a head cut short", plain([&] { Bytes b = bytes_then_zeros(good, 10); b.push_back(1); return b; }()),
         kExitDump, "the section head at offset " + std::to_string(g + 10) + " runs past the end of the file", 0, 0, 0},
        {"zeros of whole sections before the format", plain([&] {
             Bytes b = bytes_then_zeros(header, 100);
             b.insert(b.end(), format_section.begin(), format_section.end());
             return b;
         }()),
         kExitOk, "", 7, 3, 21},
        {"zeros of no whole section before the format", plain([&] {
             Bytes b = bytes_then_zeros(header, 7);
             b.insert(b.end(), format_section.begin(), format_section.end());
             return b;
         }()),
         // At 12: the sixth zero is the name length, the seventh and "\6fo" the data length.
         kExitDump, "section \"\" at offset 12 declares 1868957184 bytes, only " +
                        std::to_string(7 + 7 + format_section.size() - 17) + " follow", 0, 0, 0},
        {"nothing but zeros", plain(bytes_then_zeros(header, 500)), kExitDump, "no \"format\" section", 0, 0, 0},
        {"nothing but zeros, the last head cut", plain(bytes_then_zeros(header, 504)), kExitDump,
         "no \"format\" section", 0, 0, 0},
        {"a hole after the sections", [&](const std::string& path) { plain(good)(path); Truncate(path, g + kHole); },
         kExitOk, "", 4, 2, std::uint32_t(3 + kHole / 5), true},
        {"a hole after the sections, ending inside a head",
         [&](const std::string& path) { plain(good)(path); Truncate(path, g + kHole + 2); }, kExitOk, "", 4, 2,
         std::uint32_t(3 + kHole / 5), true},
        {"a hole, then the format", [&](const std::string& path) { WriteAt(path, format_section, 7 + kHole); },
         kExitOk, "", 7, 3, std::uint32_t(kHole / 5 + 1), true},
        {"a hole, then zeros, then the format",
         [&](const std::string& path) {
             WriteAt(path, bytes_then_zeros(Bytes(), 4096 * 5), 7 + kHole);
             WriteAt(path, format_section, 7 + kHole + 4096 * 5 + 5);
         },
         kExitOk, "", 7, 3, std::uint32_t((kHole + 4096 * 5 + 5) / 5 + 1), true},
        {"a hole, then a format one byte off",
         [&](const std::string& path) { WriteAt(path, format_section, 7 + kHole + 1); }, kExitDump,
         "section \"\" at offset " + std::to_string(7 + kHole) + " declares 1919903238 bytes", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir / "d.qvb";
        c.make(path);
        const IoCounts before = ProcessIo();
        try {
            const DumpFormat f = ProbeDump(path);
            ASSERT_EQ(c.code, kExitOk);
            EXPECT_EQ(f.format_id, c.id);
            EXPECT_EQ(f.format_ver, c.ver);
            EXPECT_EQ(f.section_count, c.sections);
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        if (c.hole_unread) {
            EXPECT_LT(ProcessIo().rchar - before.rchar, kHole / 4) << "the hole was read";
        }
    }
}

// A dump followed by megabytes of zeros is read in large pieces, twice at
// most: by the look at its chain before the copy (which leaves the run of
// empty sections out) and, without a lease, by the check of the copy
// against the dump (the probe reads the snapshot's holes without reading
// them).
TEST(HostDumpProbe, AZeroTailIsReadOnceByTheCopyAndOnceByItsCheck) {
    ScratchDir dir;
    Bytes b = DumpBuilder().format("A", 4, 1).bytes();
    constexpr std::size_t kTail = 5u << 21;  // whole empty sections
    b.resize(b.size() + kTail, 0);
    WriteFile(dir / "d.qvb", std::string(b.begin(), b.end()));
    const IoCounts before = ProcessIo();
    const DumpFormat f = ProbeDump(dir / "d.qvb");
    const IoCounts after = ProcessIo();
    EXPECT_EQ(f.format_id, 4);
    EXPECT_EQ(f.section_count, 1 + kTail / 5);
    EXPECT_LE(after.rchar - before.rchar, 2 * kTail + (1u << 20));
    EXPECT_LE(after.syscr - before.syscr, 1000u);
}

// A dump made of holes but for its section heads: the format section of
// 004-01, then sections whose data are holes (PadWithHoleSections).
void SparseDump(const std::string& path, std::uint64_t section_bytes, std::uint64_t tail = 0) {
    const Bytes start = DumpBuilder().format("A", 4, 1).bytes();
    WriteFile(path, std::string(start.begin(), start.end()));
    PadWithHoleSections(path, section_bytes, tail);
}

// A file that is no dump is found so by its first section heads, before
// anything of it is copied: however long it is, only the bytes around
// those heads are read.
TEST(HostDumpProbe, AFileThatIsNoDumpIsRefusedBeforeAnythingIsCopied) {
    constexpr std::size_t kLength = 16 << 20;
    auto long_text = [] {
        std::string s;
        while (s.size() < kLength) s += "notes of the crane inspection, all fine, see the log of the day\n";
        return s;
    };
    auto archive = [] {
        std::string s("PK\x03\x04\x14\x00\x00\x00\x08\x00\x8a\x5c\x7b\x58", 14);
        s.resize(kLength, 'Z');
        return s;
    };
    auto sections_without_format = [] {
        DumpBuilder b;
        for (int i = 0; i < 16; ++i) b.section("x", Bytes(1 << 20, 0x5A));
        const Bytes bytes = b.bytes();
        return std::string(bytes.begin(), bytes.end());
    };
    struct Case { const char* what; std::function<std::string()> bytes; const char* message; };
    const Case cases[] = {
        {"a long text", long_text, "not a dump (no \"format\" section before its sections break off)"},
        {"an archive", archive, "not a dump: it is an archive"},
        {"one byte", [] { return std::string("Q"); }, "not a dump (1 byte, shorter than the 7-byte header)"},
        {"sections without a format", sections_without_format, "no \"format\" section"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        WriteFile(path, c.bytes());
        const IoCounts before = ProcessIo();
        try {
            ProbeDump(path);
            ADD_FAILURE() << "taken for a dump";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), kExitDump);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_LT(ProcessIo().rchar - before.rchar, 2u << 20) << "the file was copied before it was refused";
    }
}

// No kit reads more of a dump than kLargestDump bytes of sections: a dump
// whose header and sections hold that much is taken (and, of holes, costs
// nothing), one byte more is refused before anything is copied. Runs of
// empty sections (zeros, holes) after the sections do not count.
TEST(HostDumpProbe, ADumpLargerThanAnyKitReadsIsRefusedBeforeItIsCopied) {
    struct Case { const char* what; std::uint64_t section_bytes, tail; bool taken; };
    const Case cases[] = {
        {"the largest", kLargestDump, 0, true},
        {"the largest, then a hole of 1.25 GiB", kLargestDump, std::uint64_t(5) << 28, true},
        {"one byte more", kLargestDump + 1, 0, false},
        {"a hundred bytes more", kLargestDump + 100, 0, false},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        ::unlink(path.c_str());
        SparseDump(path, c.section_bytes, c.tail);
        const IoCounts before = ProcessIo();
        try {
            const HeldDump dump(path);
            const DumpFormat f = ProbeDump(dump);
            EXPECT_TRUE(c.taken) << "taken";
            EXPECT_EQ(f.format_id, 4);
            EXPECT_EQ(f.section_bytes, c.section_bytes);
            EXPECT_EQ(dump.size(), c.section_bytes + c.tail);
        } catch (const HostError& e) {
            EXPECT_FALSE(c.taken) << e.what();
            EXPECT_EQ(e.code(), kExitDump);
            EXPECT_NE(std::string(e.what()).find("too large: its sections hold " + std::to_string(c.section_bytes) +
                                                 " bytes, more than any kit reads (" + std::to_string(kLargestDump) + ")"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_LT(ProcessIo().rchar - before.rchar, 4u << 20) << "the holes were read";
    }
}

TEST(HostDumpProbe, SectionNamesInMessagesAreMadePrintable) {
    ScratchDir dir;
    const Bytes b = DumpBuilder().raw({3, 'a', 0x1B, 'c', 9, 0, 0, 0}).bytes();
    WriteFile(dir / "d.qvb", std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    try {
        ProbeDump(dir / "d.qvb");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()).find('\x1B'), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("\"a_c\""), std::string::npos) << e.what();
    }
}

// ---- qvbconv as users run it ------------------------------------------------

// A log archive given in the dump's place is named so, with exit code 4.
TEST_F(HostQvbconvTest, AnArchiveGivenAsTheDumpIsNamedSo) {
    ASSERT_EQ(Run({SaveDump(FakeDump())}).code, 0);
    ::unlink((work / "sample.qvb").c_str());
    for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log"}, {"--name"}}) {
        SCOPED_TRACE(output.empty() ? "archive" : output[0]);
        std::vector<std::string> args{work / "sample.qvd"};
        args.insert(args.end(), output.begin(), output.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, kExitDump);
        EXPECT_EQ(r.err, "qvbconv: dump " + work / "sample.qvd" +
                             ": not a dump: it is an archive (ZIP), such as a converted log (.qvd)\n");
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvd"});
    }
}

} // namespace
} // namespace qvx::host::test
