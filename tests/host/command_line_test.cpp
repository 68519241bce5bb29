// The command line: options, defaults and the kits folder (command_line).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "command_line.h"
#include "folder_lock.h"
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

TEST(HostCommandLine, OptionsAndDefaults) {
    const auto cl = ParseCommandLine({"--kit", "qvb004_01_VTK500_14", "d.qvb", "--ini=x.ini", "-o", "out.qvd"}, "/opt/q");
    EXPECT_FALSE(cl.help);
    EXPECT_EQ(cl.options.dump_path, "d.qvb");
    EXPECT_EQ(cl.options.kit, "qvb004_01_VTK500_14");
    EXPECT_EQ(cl.options.output_path, "out.qvd");
    EXPECT_EQ(cl.options.ini_path, "x.ini");
    EXPECT_TRUE(cl.options.ini_required);
    EXPECT_EQ(cl.options.kits_dir, "/opt/q/kits");

    const auto plain = ParseCommandLine({"d.qvb"}, "/opt/q");
    EXPECT_EQ(plain.options.ini_path, "/opt/q/qvbconv.ini");
    EXPECT_FALSE(plain.options.ini_required);
    EXPECT_EQ(ParseCommandLine({"--", "-odd.qvb"}, "/").options.dump_path, "-odd.qvb");
    EXPECT_TRUE(ParseCommandLine({"--help"}, "/").help);
    EXPECT_TRUE(ParseCommandLine({"--version"}, "/").version);
    EXPECT_FALSE(ParseCommandLine({"--help"}, "/").version);
}

// The kits folder: "kits" beside the program (the build layout), else the
// installed one below lib/ of the program's prefix; beside it when neither is there.
TEST(HostCommandLine, KitsFolderBesideOrInstalled) {
    struct Case {
        const char* make;   // folder created below the scratch root, or ""
        const char* expect; // kits folder expected, relative to the root
    };
    const Case cases[] = {
        {"", "bin/kits"},
        {"bin/kits", "bin/kits"},
        {"lib/quarvex/kits", "bin/../lib/quarvex/kits"},
    };
    for (const Case& c : cases) {
        ScratchDir root;
        std::filesystem::create_directories(root / "bin");
        if (*c.make) std::filesystem::create_directories(root / c.make);
        EXPECT_EQ(DefaultKitsDir(root / "bin"), root / c.expect) << c.make;
        EXPECT_EQ(ParseCommandLine({"d.qvb"}, root / "bin").options.kits_dir, root / c.expect) << c.make;
    }
    // Both there: the one beside the program wins.
    ScratchDir both;
    std::filesystem::create_directories(both / "bin/kits");
    std::filesystem::create_directories(both / "lib/quarvex/kits");
    EXPECT_EQ(DefaultKitsDir(both / "bin"), both / "bin/kits");
}

TEST(HostCommandLine, BadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.qvb", "b.qvb"},
        {"a.qvb", "-o"},
        {"a.qvb", "--frobnicate"},
        {"a.qvb", "-o", "x.qvd", "--dir", "d"},
        {"a.qvb", "--name", "-o", "x.qvd"},
        {"a.qvb", "--kit", "a", "--kit", "b"},
        {"a.qvb", "--name=yes"},
        {"a.qvb", "--ini="},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(ExitCodeOf([&] { ParseCommandLine(args, "/"); }), kExitUsage) << joined;
    }
}

// ---- qvbconv as users run it ------------------------------------------------

TEST_F(HostQvbconvTest, StallTimeoutNeedsANumberOfSeconds) {
    const std::string dump = SaveDump(FakeDump());
    for (const char* bad : {"", "x", "-1", "1.5", "99999999999"}) {
        SCOPED_TRACE(bad);
        const RunResult r = Run({dump, "--stall-timeout", bad});
        EXPECT_EQ(r.code, kExitUsage) << r.err;
    }
}

// --version prints the program's version (the package's, as the viewer's
// --version has it) and stops, whatever else is given; it takes no value.
TEST_F(HostQvbconvTest, VersionIsPrintedAlone) {
    const std::string dump = SaveDump(FakeDump());
    for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {dump, "--version", "-o", work / "x.qvd"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "qvbconv 3.0.2\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"}) << "--version converts nothing";
    const RunResult r = Run({"--version=1"});
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.err, "qvbconv: option --version takes no value\nTry 'qvbconv --help'.\n");
}

} // namespace
} // namespace qvx::host::test
