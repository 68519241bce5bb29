// The progress bar on a terminal (progress).
#include <gtest/gtest.h>

#include <unistd.h>

#include "host_test_util.h"
#include "progress.h"

namespace qvx::host::test {
namespace {

TEST(HostTexts, ProgressBar) {
    EXPECT_EQ(RenderProgressBar(0, 10), "[..........]   0%");
    EXPECT_EQ(RenderProgressBar(45, 10), "[####......]  45%");
    EXPECT_EQ(RenderProgressBar(100, 10), "[##########] 100%");
    EXPECT_EQ(RenderProgressBar(250, 4), "[####] 100%");
    EXPECT_EQ(RenderProgressBar(-3, 4), "[....]   0%");
}

} // namespace
} // namespace qvx::host::test
