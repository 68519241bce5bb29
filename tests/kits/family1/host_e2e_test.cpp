// The six kits driven by the converter host build/bin/qvbconv: the host
// picks the kit by the dump's format, and the archive it packs holds the
// kit's complete file set with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "family1_kits.h"
#include "host_test_util.h"
#include "kit_host_harness.h"

namespace {

using namespace qvx::host::test;

class Family1Host : public ::testing::TestWithParam<family1::Kit> {};

TEST_P(Family1Host, SampleDumpBecomesASignedArchive) {
    const family1::Kit& k = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_family1(k.format(), 600, 20).save(work / "sample.qvb");

    ASSERT_NO_FATAL_FAILURE(qvx::test::expect_host_name(work, "КС-45717К-3Р №1207 2015.06.17 14-05.qvd\n"));

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp));

    // 600 operating frames in two files, 20 overloads in one.
    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 3u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    const std::string expected[] = {"root.xml",      "data.xml",   "sign.txt", "std_report.xml",
                                    "tpchr_002.xml", "tp_001.xml", std::string(k.number) + ".xml"};
    for (const std::string& n : expected)
        EXPECT_TRUE(names.count(n)) << n;
    // root, data, three frame files, the templates, the three service files and sign.txt.
    EXPECT_EQ(int(members.size()), 5 + k.template_count + 3 + 1);
}

INSTANTIATE_TEST_SUITE_P(Kits, Family1Host, ::testing::ValuesIn(family1::kits()),
                         [](const auto& info) { return family1::kit_test_name(info.param); });

} // namespace
