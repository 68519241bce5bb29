// The kit's own process: a kit that dies, hangs or stalls ends the run
// (kit_process).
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

// A kit whose process dies while something else keeps its descriptors open,
// or that stops without progress and without writing, ends the run with a
// message; the watchdog of each run only catches a host that hangs.
TEST_F(HostQvbconvTest, DeadOrStuckKitEndsTheRun) {
    struct Case { const char* mode; std::vector<std::string> options; const char* message; };
    const Case cases[] = {
        {"orphan", {}, "crashed during the conversion (signal 6"},
        {"stuck", {"--stall-timeout", "1"}, "stopped responding: no progress and no output for 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<std::string> args{SaveDump(FakeDump(c.mode))};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = Run(args, 10000, SIGKILL);
        EXPECT_EQ(r.code, kExitConversion) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
    }
}

// Every call into the kit runs in the kit's process, --name included, from
// the loading of the library on: a kit that crashes there ends the run with
// exit code 8 and says so, one that hangs there is ended by the stall
// timeout, and nothing is left behind (no lock file of a new folder either).
TEST_F(HostQvbconvTest, AKitThatCrashesOrHangsBeforeConvertingEndsTheRunAndLeavesNothing) {
    struct Case {
        const char* what;
        std::uint16_t format;     // 995: the kit that crashes or hangs while loaded
        const char* mode;         // of the dump, or of FAKE_KIT_LOAD_FAULT for format 995
        const char* message;
    };
    const Case cases[] = {
        {"crash while loaded", 995, "crash", "the kit qvb995_01_LOADFAULT crashed while it was loaded (signal 11, "},
        {"hang while loaded", 995, "hang", "the kit qvb995_01_LOADFAULT stopped responding: no progress and no output for 1 s"},
        {"crash in _dll_set_qvb_name", 999, "crash_set",
         "the kit qvb999_01_TEST crashed while it proposed the archive name (signal 11, "},
        {"crash in _dll_get_qvd_name", 999, "crash_name",
         "the kit qvb999_01_TEST crashed while it proposed the archive name (signal 11, "},
        {"hang in _dll_get_qvd_name", 999, "hang_name",
         "the kit qvb999_01_TEST stopped responding: no progress and no output for 1 s"},
    };
    const std::vector<std::vector<std::string>> outputs = {{"--name"}, {}, {"--dir", work / "log"}};
    for (const auto& c : cases) {
        for (const auto& output : outputs) {
            SCOPED_TRACE(std::string(c.what) + (output.empty() ? ", archive" : ", " + output[0]));
            const bool load_fault = c.format == 995;
            std::vector<std::string> args{SaveDump(FakeDump(load_fault ? "" : c.mode, c.format)), "--stall-timeout", "1"};
            args.insert(args.end(), output.begin(), output.end());
            RunOptions options;
            if (load_fault) options.env.push_back(std::string("FAKE_KIT_LOAD_FAULT=") + c.mode);
            options.signal = SIGKILL;
            options.signal_after_ms = 20000;
            const RunResult r = Run(args, options);
            EXPECT_EQ(r.code, kExitConversion) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        }
    }
}


// In a pid namespace that sees the /proc of another (a container given the
// host's), the kit's process still finds the work folder.
TEST_F(HostQvbconvTest, AKitFindsItsWorkFolderInAPidNamespaceWithoutAProcOfItsOwn) {
    if (std::system("unshare --pid --fork true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this system makes no pid namespace";
    const std::string dump = SaveDump(FakeDump());
    const RunResult r = RunProgram("/usr/bin/unshare", {"--pid", "--fork", program, "--kits", kits, dump}, RunOptions());
    EXPECT_EQ(r.code, 0) << r.err;
}

} // namespace
} // namespace qvx::host::test
