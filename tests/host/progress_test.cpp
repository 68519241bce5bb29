// The progress bar on a terminal (progress).
#include <gtest/gtest.h>

#include <unistd.h>

#include "conversion.h"
#include "host_test_util.h"
#include "output_limits.h"
#include "progress.h"

namespace qvx::host::test {
namespace {

TEST(HostTexts, ProgressBar) {
    EXPECT_EQ(RenderProgressBar(0, 10), "[..........]   0%");
    // Four cells of ten are filled for 45 percent, so the fill is rounded down, and the percentage
    // is right-aligned in three columns.
    EXPECT_EQ(RenderProgressBar(45, 10), "[####......]  45%");
    EXPECT_EQ(RenderProgressBar(100, 10), "[##########] 100%");
    // Values outside 0 to 100 are clamped, so 250 shows as a full bar and -3 as an empty one.
    EXPECT_EQ(RenderProgressBar(250, 4), "[####] 100%");
    EXPECT_EQ(RenderProgressBar(-3, 4), "[....]   0%");
}

// ---- qvbconv as users run it ------------------------------------------------

TEST(HostProgress, ReportedWhileTheKitWorks) {
    ScratchDir work, out;
    FakeDump("slow").save(work / "d.qvb");
    ConversionOptions o;
    o.dump_path = work / "d.qvb";
    o.kits_dir = TestKitsDir();
    o.ini_path = work / "none.ini";
    o.output_dir = out / "log";
    o.child_program = QvbconvPath();
    std::vector<int> seen;
    std::mutex m;
    ConversionHooks hooks;
    // A 5 ms poll samples the kit's run often enough to catch several intermediate reports.
    hooks.poll_interval_ms = 5;
    // Each report is appended under the mutex, whatever thread calls the hook.
    hooks.progress = [&](int p) {
        std::lock_guard lock(m);
        seen.push_back(p);
    };
    const ConversionResult r = RunConversion(o, hooks);
    EXPECT_EQ(r.written_path, out / "log");
    EXPECT_EQ(r.signed_count, r.member_count - 1) << "every member but sign.txt is listed";
    ASSERT_GE(seen.size(), 3u) << "the kit runs 300 ms in 20 steps";
    // Reports may repeat but must never go backwards, and the last one must be 100.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
}

} // namespace
} // namespace qvx::host::test
