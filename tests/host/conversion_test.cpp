// A conversion from the dump to the signed archive, run as users run
// qvbconv on the fake test kit (conversion).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"
#include "sign_digest.h"

namespace qvx::host::test {
namespace {

TEST_F(HostQvbconvTest, WritesTheSignedArchiveBesideTheDump) {
    const std::string dump = SaveDump(FakeDump());
    const RunResult r = Run({dump});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "") << "no progress bar or message when stderr is not a terminal";
    EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"sample.qvb", "sample.qvd"}));
    const std::string x = Extract(work / "sample.qvd");
    EXPECT_EQ(AsSet(ListDir(x)), kFakeSet);
    const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
    EXPECT_TRUE(faults.empty()) << Faults(faults);
}

// Conversions one after the other: the kit's process starts clean every
// time, so none of them can hang. Each run syncs its archive to disk, so the
// default count keeps the suite short; QVX_HOST_LOOP_RUNS=2000 is the run made
// by hand and in the sanitizer build.
TEST_F(HostQvbconvTest, ManyConversionsInARowNeverHang) {
    const char* env = std::getenv("QVX_HOST_LOOP_RUNS");
    const int runs = env && std::atoi(env) > 0 ? std::atoi(env) : 100;
    const std::string dump = SaveDump(FakeDump());
    for (int i = 0; i < runs; ++i) {
        const RunResult r = Run({dump, "-o", work / "out.qvd"}, 60000, SIGKILL);
        ASSERT_EQ(r.code, 0) << "run " << i << ": " << r.err;
    }
    EXPECT_TRUE(CheckSignedSet(Extract(work / "out.qvd"), kDefaultSignKey, kDefaultSignSalt).empty());
}

} // namespace
} // namespace qvx::host::test
