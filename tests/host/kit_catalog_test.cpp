// Kit file names and the choice of a kit for a dump (kit_catalog).
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "dump_probe.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_catalog.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"
#include "sign_list.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

// A kit file name, whether ParseKitFileName should accept it, and the format id and version
// expected when it does.
struct KitNameCase {
    const char* file;
    bool valid;
    int id, ver;
};

// Numbers are read by value: qvb002_041 gives version 41, and qvb4_1 gives 4 and 1. The largest
// accepted number is 65535, so 65536 is refused, and qvb000004 is refused for its six digits
// although its value is 4. Also refused: a lib prefix, a suffix after .so, .dll, a hyphen, a
// version that is not digits, a missing id, an empty rest after the version's underscore, and any
// other character after the version.
TEST(HostKitFileName, ParsesNumbersByValue) {
    const KitNameCase cases[] = {
        {"qvb004_01_VTK500_14.so", true, 4, 1},
        {"qvb002_041_VTK500_40.so", true, 2, 41},
        {"qvb002_04_VTK500_40.so", true, 2, 4},
        {"qvb011_05_MRDA620.so", true, 11, 5},
        {"qvb008_01_VTK500_30_11_201.so", true, 8, 1},
        {"qvb4_1_short.so", true, 4, 1},
        {"qvb004_01.so", true, 4, 1},
        {"qvb65535_65535_X.so", true, 65535, 65535},
        {"qvb65536_01_X.so", false, 0, 0},
        {"qvb000004_01_X.so", false, 0, 0},   // more digits than a u16 needs
        {"libqvb004_01_VTK500_14.so", false, 0, 0},
        {"qvb004_01_VTK500_14.so.1", false, 0, 0},
        {"qvb004_01_VTK500_14.dll", false, 0, 0},
        {"qvb004-01_VTK500_14.so", false, 0, 0},
        {"qvb004_xx_VTK.so", false, 0, 0},
        {"qvb_01_VTK.so", false, 0, 0},
        {"qvb004_01_.so", false, 0, 0},
        {"qvb004_01X.so", false, 0, 0},
        {"qvb.so", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto parsed = ParseKitFileName(c.file);
        // ASSERT_EQ stops this case before parsed is dereferenced when no value came back.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed->format_id, c.id);
            EXPECT_EQ(parsed->format_ver, c.ver);
        }
    }
}

// Versions 04 and 041 are 4 and 41 by value, so both kits of format 2 stay apart, and 2-410
// matches neither. Format 7 has only a lib-prefixed .so and a .txt, so neither counts, and the
// folder named like a kit is skipped, so 9-1 finds nothing either.
TEST(HostKitChoice, PicksTheKitOfTheDumpsFormat) {
    ScratchDir kits;
    for (const char* f : {"qvb002_04_VTK500_40.so", "qvb002_041_VTK500_40.so", "qvb004_01_VTK500_14.so",
                          "qvb004_02_VTK500_14.so", "qvb011_05_MRDA620.so", "libqvb007_01_X.so",
                          "qvb007_01_X.txt", "readme.txt"})
        WriteFile(kits / f, "");
    ::mkdir((kits / "qvb009_01_DIR.so").c_str(), 0755);  // a folder is no kit
    // A null kit means no kit must be found: only the code is checked.
    struct Case { int id, ver; const char* kit; int code; };
    const Case cases[] = {
        {2, 4, "qvb002_04_VTK500_40.so", kExitOk},
        {2, 41, "qvb002_041_VTK500_40.so", kExitOk},
        {4, 1, "qvb004_01_VTK500_14.so", kExitOk},
        {4, 2, "qvb004_02_VTK500_14.so", kExitOk},
        {11, 5, "qvb011_05_MRDA620.so", kExitOk},
        {4, 3, nullptr, kExitUnknownFormat},
        {7, 1, nullptr, kExitUnknownFormat},
        {9, 1, nullptr, kExitUnknownFormat},
        {2, 410, nullptr, kExitUnknownFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatLabel(std::uint16_t(c.id), std::uint16_t(c.ver)));
        std::string found;
        EXPECT_EQ(ExitCodeOf([&] { found = FindKitForFormat(kits.path(), std::uint16_t(c.id), std::uint16_t(c.ver)); }),
                  c.code);
        if (c.kit) {
            // The kit is returned as a full path inside the kits folder.
            EXPECT_EQ(found, kits / c.kit);
        }
    }
}

// Both names parse to format 4 and version 1, so the choice is ambiguous. The error names the
// second file and points to --kit, with the same code as an unknown format.
TEST(HostKitChoice, TwoKitsOfOneFormatAreRefusedByName) {
    ScratchDir kits;
    WriteFile(kits / "qvb004_01_VTK500_14.so", "");
    WriteFile(kits / "qvb4_1_OTHER.so", "");
    try {
        FindKitForFormat(kits.path(), 4, 1);
        FAIL() << "no error";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), kExitUnknownFormat);
        EXPECT_NE(std::string(e.what()).find("qvb4_1_OTHER.so"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("--kit"), std::string::npos) << e.what();
    }
}

// A kit forced with --kit for a dump of another format (by the numbers of
// its file name) converts, with a warning naming both formats.
TEST(HostKitChoice, AForcedKitOfAnotherFormatIsNamed) {
    struct Case {
        const char* kit;
        int id, ver;
        // The expected pieces of the warning's text; an empty list means ForcedKitWarning must
        // return no value.
        std::vector<std::string> warning;  // parts of the warning; none: no warning
    };
    // Only the file name counts: a folder such as kits_qvb002_041_second in the path is ignored,
    // and a bare name works too. Version 041 appears in the warning as 002-41. mykit.so and the
    // .dll do not parse, so their warning says the kit does not name its format and gives the
    // qvbNNN_VV_*.so pattern.
    const Case cases[] = {
        {"/k/qvb004_01_VTK500_14.so", 4, 1, {}},
        {"qvb004_01_VTK500_14.so", 4, 1, {}},
        {"/k/qvb002_041_VTK500_40.so", 2, 41, {}},
        {"/k/kits_qvb002_041_second/qvb002_041_VTK500_40.so", 2, 41, {}},
        {"/k/qvb4_1_short.so", 4, 1, {}},
        {"/k/qvb004_01_VTK500_14.so", 4, 2,
         {"the kit qvb004_01_VTK500_14 is for format 004-01, the dump has format 004-02", "004-02.xml"}},
        {"/k/qvb002_041_VTK500_40.so", 2, 4, {"is for format 002-41, the dump has format 002-04", "002-04.xml"}},
        {"/k/qvb011_05_MRDA620.so", 4, 1, {"is for format 011-05, the dump has format 004-01"}},
        {"/k/mykit.so", 4, 1, {"the kit mykit does not name its format", "qvbNNN_VV_*.so", "format 004-01"}},
        {"/k/qvb004_01_VTK500_14.dll", 4, 1, {"does not name its format"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kit) + " " + FormatLabel(std::uint16_t(c.id), std::uint16_t(c.ver)));
        const auto warning = ForcedKitWarning(c.kit, std::uint16_t(c.id), std::uint16_t(c.ver));
        // value_or("") lets the failure message show a warning that appeared when none was
        // expected.
        ASSERT_EQ(warning.has_value(), !c.warning.empty()) << warning.value_or("");
        for (const auto& part : c.warning) EXPECT_NE(warning->find(part), std::string::npos) << *warning;
    }
}

TEST(HostKitChoice, MissingKitsFolder) {
    // A kits folder that does not exist fails as a missing kit, not as an unknown format.
    EXPECT_EQ(ExitCodeOf([] { FindKitForFormat("/nonexistent/kits", 4, 1); }), kExitKitMissing);
}

// A name resolves in the kits folder with or without .so. A path is taken as it stands, so the
// kits folder "/nonexistent" is never looked at. An absent name, ".", ".." and a path to no file
// all give kExitKitMissing.
TEST(HostKitChoice, ForcedKitByNameOrPath) {
    ScratchDir kits;
    WriteFile(kits / "qvb004_01_VTK500_14.so", "");
    EXPECT_EQ(ResolveForcedKit("qvb004_01_VTK500_14", kits.path()), kits / "qvb004_01_VTK500_14.so");
    EXPECT_EQ(ResolveForcedKit("qvb004_01_VTK500_14.so", kits.path()), kits / "qvb004_01_VTK500_14.so");
    EXPECT_EQ(ResolveForcedKit(kits / "qvb004_01_VTK500_14.so", "/nonexistent"), kits / "qvb004_01_VTK500_14.so");
    for (const std::string& bad : std::vector<std::string>{"qvb004_02_VTK500_14", "..", ".", kits / "nothing.so"})
        EXPECT_EQ(ExitCodeOf([&] { ResolveForcedKit(bad, kits.path()); }), kExitKitMissing) << bad;
}

// ---- qvbconv as users run it ------------------------------------------------

// --kit overrides the choice by the dump's format; a kit of another format
// converts all the same, with a warning on the standard error.
TEST_F(HostQvbconvTest, AForcedKitOfAnotherFormatIsWarnedAbout) {
    // Each fake dump has version 1 and the given id, and the run forces qvb999_01_TEST. With id
    // 999 the formats match and stderr stays empty; with 998 the warning comes in every output
    // mode.
    struct Case {
        int id;
        std::vector<std::string> mode;
        bool warned;
    };
    const Case cases[] = {
        {999, {}, false},
        {998, {}, true},
        {998, {"--name"}, true},
        {998, {"--dir", "log"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.mode.empty() ? "" : " " + c.mode[0]));
        std::vector<std::string> args{SaveDump(FakeDump("", std::uint16_t(c.id), 1)), "--kit", "qvb999_01_TEST"};
        // "log" stands for the folder work/log; other arguments pass as they are.
        for (const auto& m : c.mode) args.push_back(m == "log" ? work / "log" : m);
        const RunResult r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        if (c.warned) {
            // rfind at position 0 checks that stderr begins with the warning, and the single
            // newline shows it prints nothing else.
            EXPECT_EQ(r.err.rfind("qvbconv: warning: the kit qvb999_01_TEST is for format 999-01, the dump has format 998-01", 0), 0u)
                << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// --list-kits names every file of the kits folder that a dump's format can
// choose, ordered by format (numbers compared by value), with the format as
// the messages show it and the device its name gives; nothing else is taken.
TEST_F(HostQvbconvTest, ListKitsShowsEachKitsNameFormatAndDevice) {
    // 002_04 comes before 002_041 because 4 < 41, and 6 before 10 by value. The control byte
    // appears as "_", and qvb010_01 has no device or trailing blanks. A link to a regular file is
    // listed. The .bak file, qvb1x, the empty rest after the version, the folder and the dangling
    // link are all left out. The KIT column is two wider than the longest name: 20 plus 2 is 22.
    const std::string dir = work / "kits";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    for (const char* name : {"qvb002_041_VTK500_40.so", "qvb002_04_VTK500_40.so", "qvb010_01.so", "qvb6_1_A\x01" "B.so",
                             "readme.txt", "qvb004_01_VTK500_14.so.bak", "qvb1x_01_X.so", "qvb004_01_.so"})
        WriteFile(dir + "/" + name, "");
    ASSERT_EQ(::mkdir((dir + "/qvb003_01_FOLDER.so").c_str(), 0755), 0);
    WriteFile(work / "elsewhere.so", "");
    ASSERT_EQ(::symlink((work / "elsewhere.so").c_str(), (dir + "/qvb005_01_LINK.so").c_str()), 0);
    ASSERT_EQ(::symlink((work / "nothing.so").c_str(), (dir + "/qvb007_01_DANGLING.so").c_str()), 0);

    const RunResult r = RunProgram(program, {"--list-kits", "--kits", dir});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "KIT                   FORMAT  DEVICE\n"
              "qvb002_04_VTK500_40   002-04  VTK500_40\n"
              "qvb002_041_VTK500_40  002-41  VTK500_40\n"
              "qvb005_01_LINK        005-01  LINK\n"
              "qvb6_1_A_B            006-01  A_B\n"
              "qvb010_01             010-01\n");
}

// --list-kits takes no dump and nothing of a conversion; a kits folder that
// lists no kit fails as a missing kit does.
TEST_F(HostQvbconvTest, ListKitsFailsWithoutKitsOrWithADump) {
    const std::string dump = SaveDump(FakeDump());
    const std::string empty = work / "empty";
    ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
    WriteFile(empty + "/readme.txt", "");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // These cases test usage rules: a dump, -o or a value given with --list-kits is a usage error.
    // An empty or missing kits folder fails as a missing kit, naming the folder.
    const Case cases[] = {
        {{"--list-kits", "--kits", empty}, kExitKitMissing, "qvbconv: no kit (qvbNNN_VV_*.so) in " + empty + "\n"},
        {{"--list-kits", "--kits", work / "none"}, kExitKitMissing, "qvbconv: kits folder not found: " + work / "none" + "\n"},
        {{"--list-kits", "--kits", kits, dump}, kExitUsage, "qvbconv: --list-kits lists the kits; it takes no dump\n"},
        {{dump, "--list-kits", "--kits", kits, "--name"}, kExitUsage, ""},
        {{"--list-kits", "-o", work / "out.qvd", "--kits", kits}, kExitUsage,
         "qvbconv: --list-kits lists the kits; it cannot be used with -o\n"},
        {{"--list-kits=yes", "--kits", kits}, kExitUsage, "qvbconv: option --list-kits takes no value\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const RunResult r = RunProgram(program, c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        // Nothing goes to stdout when the listing fails.
        EXPECT_EQ(r.out, "");
        if (!c.message.empty()) {
            // The message is compared as a prefix, so later lines on stderr may follow; an empty
            // message checks only the code.
            EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
        }
    }
}

} // namespace
} // namespace qvx::host::test
