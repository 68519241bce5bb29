// The sample maker and the converter's list of kits agree with the kits of
// the build: qvbsample writes a sample of every kit's format and of nothing
// else, takes a format by number (compared by value) or by kit name, and
// lists every format in its help and when it is given one it has no sample
// of; qvbconv --list-kits names every kit with its format and device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit_files.h"
#include "kit_harness.h"
#include "output_limits.h"
#include "samples_all.h"

namespace {

struct Run_result {
    int code = -1;
    std::string out;  // the standard output, or the standard error too
};

// The path of a program of QVX_BIN_DIR, quoted for the shell.
std::string program_path(const std::string& program) {
    const char* bin = std::getenv("QVX_BIN_DIR");
    return "'" + std::string(bin ? bin : ".") + "/" + program + "'";
}

// Runs a shell command; r.out is what it writes to its standard output.
Run_result run_command(const std::string& command) {
    Run_result r;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs the program of QVX_BIN_DIR with args (no quotes or blanks in them).
Run_result run_program(const std::string& program, const std::string& args, bool with_stderr = false) {
    return run_command(program_path(program) + " " + args + (with_stderr ? " 2>&1" : " 2>/dev/null"));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

TEST(Samples, EveryKitHasTheSampleOfItsFormatAndNoOtherIsMade) {
    std::set<std::string> kits, samples;
    for (const auto& k : kit_files())
        if (k.subdir == "kits") kits.insert(k.name);
    for (const auto& f : qvx::test::sample_formats()) {
        EXPECT_TRUE(samples.insert(f.kit_name).second) << f.kit_name << " twice";
        EXPECT_EQ(f.kit_name.rfind("qvb" + f.label().substr(0, 3) + "_", 0), 0u) << f.kit_name;
    }
    EXPECT_EQ(samples, kits);
    EXPECT_EQ(samples.size(), 44u);
}

struct Format_case {
    const char* text;
    const char* kit;  // "" when the text names no sample format
};

void PrintTo(const Format_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SampleFormatNames : public ::testing::TestWithParam<Format_case> {};

TEST_P(SampleFormatNames, AreTakenByNumberOrKitName) {
    const auto* f = qvx::test::find_sample_format(GetParam().text);
    EXPECT_EQ(f ? f->kit_name : std::string(), GetParam().kit);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleFormatNames,
    ::testing::Values(Format_case{"004-01", "qvb004_01_VTK500_14"}, Format_case{"4-1", "qvb004_01_VTK500_14"},
                      Format_case{"0004-001", "qvb004_01_VTK500_14"}, Format_case{"4-2", "qvb004_02_VTK500_14"},
                      Format_case{"2-4", "qvb002_04_VTK500_40"}, Format_case{"2-41", "qvb002_041_VTK500_40"},
                      Format_case{"002-041", "qvb002_041_VTK500_40"}, Format_case{"11-6", "qvb011_06_MRDA621"},
                      Format_case{"qvb002_041_VTK500_40", "qvb002_041_VTK500_40"},
                      Format_case{"qvb002_041", "qvb002_041_VTK500_40"},
                      Format_case{"qvb2_41", "qvb002_041_VTK500_40"},
                      Format_case{"qvb004_01_VTK500_14.so", "qvb004_01_VTK500_14"},
                      Format_case{"qvb004_01_VTK500_20", ""}, Format_case{"004-03", ""}, Format_case{"004_01", ""},
                      Format_case{"4-", ""}, Format_case{"-1", ""}, Format_case{"004-01x", ""},
                      Format_case{"65540-1", ""}, Format_case{" 4-1", ""}, Format_case{"", ""},
                      Format_case{"qvb", ""}, Format_case{"qvb004_01_", ""}, Format_case{"VTK500_14", ""}),
    [](const ::testing::TestParamInfo<Format_case>& info) {
        std::string name = std::to_string(info.index) + "_";
        for (const char* c = info.param.text; *c; ++c) name += std::isalnum((unsigned char)*c) ? *c : '_';
        return name;
    });

TEST(Samples, QvbsampleListsEveryFormatInItsHelpAndForAFormatItHasNoSampleOf) {
    const Run_result help = run_program("qvbsample", "--help");
    ASSERT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: qvbsample FORMAT OUTPUT.qvb [FRAMES [OVERLOADS]]\n", 0), 0u) << help.out;
    qvx::test::Temp_dir dir;
    const std::string out = dir.file("none.qvb");
    const Run_result unknown = run_program("qvbsample", "004-03 '" + out + "'", true);
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out.rfind("qvbsample: no sample of format \"004-03\"\nFormats (format, kit):\n", 0), 0u)
        << unknown.out;
    EXPECT_FALSE(exists(out));
    for (const auto& f : qvx::test::sample_formats()) {
        const std::string line = "  " + f.label() + "  " + f.kit_name + "\n";
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
        EXPECT_NE(unknown.out.find(line), std::string::npos) << line;
    }
}

// Its usage, or the name of the dump it wrote, on a standard output that
// cannot be written (a full disk): said, and a failure.
TEST(Samples, QvbsampleSaysWhenItsStandardOutputCannotBeWritten) {
    qvx::test::Temp_dir dir;
    const std::string dump = dir.file("s.qvb");
    for (const std::string& args : {std::string("--help"), "004-01 '" + dump + "' 30 3"}) {
        SCOPED_TRACE(args);
        // The standard error to the pipe read here, the standard output to /dev/full.
        const Run_result r = run_command(program_path("qvbsample") + " " + args + " 2>&1 >/dev/full");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "qvbsample: cannot write the standard output: No space left on device\n");
    }
}

// A dump that cannot be written whole (a full disk, a file size limit) is
// said with its file and the system's reason, and none of it is left: no
// partial dump stands where the sample was asked for.
TEST(Samples, QvbsampleLeavesNoPartialDump) {
    struct Case {
        const char* label;
        std::string folder, limit, reason;
    };
    std::vector<Case> cases;
    qvx::test::Temp_dir dir;
    cases.push_back({"a file size limit", dir.path().string(), "ulimit -f 8; ", std::strerror(EFBIG)});
    qvx::test::Small_tmpfs disk("64k");
    if (disk.mounted()) cases.push_back({"a full disk", disk.path(), "", std::strerror(ENOSPC)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const bool before : {false, true}) {
            SCOPED_TRACE(before ? "over an older dump" : "a new dump");
            const std::string dump = c.folder + "/s.qvb";
            if (before) {
                std::FILE* f = std::fopen(dump.c_str(), "wb");
                ASSERT_NE(f, nullptr);
                std::fputs("older", f);
                std::fclose(f);
            }
            const Run_result r =
                run_command(c.limit + program_path("qvbsample") + " 004-01 '" + dump + "' 100000 2>&1");
            EXPECT_EQ(r.code, 1) << r.out;
            EXPECT_EQ(r.out, "qvbsample: cannot write " + dump + ": " + c.reason + "\n");
            EXPECT_FALSE(exists(dump));
        }
    }
    if (!disk.mounted()) GTEST_SKIP() << "the full disk not tried: " << disk.reason();
}

// Its version, as the other programs of the project print theirs.
TEST(Samples, QvbsamplePrintsItsVersion) {
    for (const char* option : {"--version", "-v"}) {
        SCOPED_TRACE(option);
        const Run_result r = run_program("qvbsample", option, true);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, std::string("qvbsample ") + QVX_VERSION + "\n");
    }
}

// Every name of a format gives the one name qvbconv shows (by which
// scripts/run.sh names its sample); a name of no format is said.
TEST(Samples, QvbsampleGivesTheFormatAsQvbconvShowsIt) {
    for (const char* name : {"2-6", "002-06", "0002-006", "qvb002_06_VTK500_40", "qvb2_6"}) {
        SCOPED_TRACE(name);
        const Run_result r = run_program("qvbsample", std::string("--canonical ") + name, true);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "002-06\n");
    }
    const Run_result kit = run_program("qvbsample", "--canonical qvb002_041_VTK500_40", true);
    EXPECT_EQ(kit.out, "002-41\n");
    const Run_result unknown = run_program("qvbsample", "--canonical 004-03", true);
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out.rfind("qvbsample: no sample of format \"004-03\"\nFormats (format, kit):\n", 0), 0u)
        << unknown.out;
}

TEST(Samples, QvbsampleWritesTheSameDumpForEveryNameOfAFormat) {
    qvx::test::Temp_dir dir;
    std::string first;
    for (const char* name : {"004-01", "4-1", "qvb004_01_VTK500_14"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(std::string(name) + ".qvb");
        const Run_result r = run_program("qvbsample", std::string(name) + " '" + path + "' 30 3", true);
        ASSERT_EQ(r.code, 0) << r.out;
        const std::string bytes = qvx::test::read_file(path);
        EXPECT_GT(bytes.size(), 100u);
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first);
    }
}

TEST(Samples, QvbsampleRefusesCountsThatAreNoNumbers) {
    qvx::test::Temp_dir dir;
    const std::string out = dir.file("s.qvb");
    for (const char* counts : {"x", "-1", "1.5", "1000001", "99999999999", "30 y"}) {
        SCOPED_TRACE(counts);
        const Run_result r = run_program("qvbsample", "004-01 '" + out + "' " + counts, true);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find("must be a whole number from 0 to 1000000"), std::string::npos) << r.out;
        EXPECT_FALSE(exists(out));
    }
}

TEST(Samples, QvbconvListsEveryKitWithItsFormatAndDevice) {
    const Run_result r = run_program("qvbconv", "--list-kits");
    ASSERT_EQ(r.code, 0);
    const auto lines = lines_of(r.out);
    const auto& formats = qvx::test::sample_formats();
    ASSERT_EQ(lines.size(), formats.size() + 1) << r.out;
    std::size_t width = 0;
    for (const auto& f : formats) width = std::max(width, f.kit_name.size());
    EXPECT_EQ(lines[0], "KIT" + std::string(width - 1, ' ') + "FORMAT  DEVICE");
    for (std::size_t i = 0; i < formats.size(); ++i) {
        std::istringstream words(lines[i + 1]);
        std::string name, label, device;
        words >> name >> label >> device;
        EXPECT_EQ(name, formats[i].kit_name);
        EXPECT_EQ(label, formats[i].label());
        EXPECT_EQ(device, formats[i].device());
        EXPECT_FALSE(device.empty()) << name;
    }
}

} // namespace
