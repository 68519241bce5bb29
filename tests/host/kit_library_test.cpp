// Loading a kit: its exports, broken and unfit files (kit_library).
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"

namespace qvx::host::test {
namespace {

// A kit that leaves something other than a regular file among its files (a
// FIFO, even one it opened and closed as it closes a frame file, a symbolic
// link, a folder) fails the run with exit code 8 naming it, at once: the
// host opens nothing that could make it wait.
TEST_F(HostQvbconvTest, AKitsFileThatIsNoRegularFileEndsTheRunNamingIt) {
    struct Case { const char* mode; const char* message; };
    const Case cases[] = {
        {"fifo_frame", "the kit left tpchr_0003.xml, which is a FIFO, not a regular file"},
        {"fifo_other", "the kit left notes.fifo, which is a FIFO, not a regular file"},
        {"link_member", "the kit left link.txt, which is a symbolic link, not a regular file"},
        {"folder_member", "the kit left sub, which is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        for (const bool to_dir : {false, true}) {
            SCOPED_TRACE(std::string(c.mode) + (to_dir ? ", --dir" : ", archive"));
            std::vector<std::string> args{SaveDump(FakeDump(c.mode))};
            if (to_dir) args.insert(args.end(), {"--dir", work / "log"});
            const RunResult r = Run(args, 20000, SIGKILL);
            EXPECT_EQ(r.code, kExitConversion) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        }
    }
}

TEST(HostKitLoading, MissingExportsAndBrokenFiles) {
    EXPECT_NO_THROW(KitLibrary(TestKitsDir() + "/qvb999_01_TEST.so"));
    try {
        KitLibrary kit(TestKitsDir() + "/qvb997_01_NOPROGRESS.so");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), kExitKitExport);
    }
    ScratchDir dir;
    WriteFile(dir / "qvb1_1_X.so", "\x7F" "ELF broken");
    try {
        KitLibrary kit(dir / "qvb1_1_X.so");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), kExitKitMissing);
    }
}

TEST(HostKitLoading, PathsTooLongForTheKitAreRefused) {
    KitLibrary kit(TestKitsDir() + "/qvb999_01_TEST.so");
    const std::string long_path = "/tmp/" + std::string(1100, 'a') + ".qvb";
    try {
        kit.set_qvb_name(long_path);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), kExitDump);
    }
}

} // namespace
} // namespace qvx::host::test
