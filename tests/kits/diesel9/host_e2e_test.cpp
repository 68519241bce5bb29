// The kits qvb009_01..03, qvb012_01 and qvb019_01 driven by the converter
// host build/bin/qvbconv: the host picks each kit by the dump's format, and
// the archive holds the kit's file set with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host_test_util.h"
#include "kit_host_harness.h"
#include "samples_diesel9.h"

namespace {

using namespace qvx::host::test;

struct Host_case {
    const char* number;
    std::size_t members;   // files of the archive, sign.txt included
};

class Diesel9Host : public ::testing::TestWithParam<Host_case> {};

TEST_P(Diesel9Host, SampleDumpBecomesASignedArchive) {
    const Host_case& c = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_diesel9(qvx::test::diesel9_format(c.number), 600, 5).save(work / "sample.qvb");

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp, {}, false));

    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 3u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    EXPECT_TRUE(names.count(std::string(c.number) + ".xml"));
    EXPECT_TRUE(names.count("sign.txt"));
    EXPECT_EQ(members.size(), c.members);
}

INSTANTIATE_TEST_SUITE_P(Kits, Diesel9Host,
                         ::testing::Values(Host_case{"009-01", 36}, Host_case{"009-02", 36},
                                           Host_case{"009-03", 37}, Host_case{"012-01", 39},
                                           Host_case{"019-01", 36}),
                         [](const auto& info) { return "qvb" + std::string(info.param.number).replace(3, 1, "_"); });

} // namespace
