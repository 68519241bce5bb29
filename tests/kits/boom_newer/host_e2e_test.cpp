// The four kits driven by the converter host build/bin/qvbconv: the host
// picks the kit by the dump's format, and the archive it packs holds the
// kit's complete file set with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "boom_newer_kits.h"
#include "host_test_util.h"
#include "kit_host_harness.h"

namespace {

using namespace qvx::host::test;

class BoomNewerHost : public ::testing::TestWithParam<boom_newer_test::Kit> {};

TEST_P(BoomNewerHost, SampleDumpBecomesASignedArchive) {
    const boom_newer_test::Kit& k = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_boom_newer(k.format(), 600, 20).save(work / "sample.qvb");

    ASSERT_NO_FATAL_FAILURE(qvx::test::expect_host_name(work, "КС-55713-1В №123456789012 2016.07.08 09-10.qvd\n"));

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp));

    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 3u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    for (const std::string& n : {std::string("root.xml"), std::string("data.xml"), std::string("sign.txt"),
                                 std::string("custom_report.xml"), std::string("crane_settings.htm"),
                                 std::string(k.number) + ".xml"})
        EXPECT_TRUE(names.count(n)) << n;
    // root, data, three frame files, description and templates, event and
    // firmware lists, the memory image where the kit writes one, sign.txt.
    EXPECT_EQ(members.size(), 5 + 1 + k.templates.size() + 2 + (k.fram ? 1 : 0) + 1);
}

INSTANTIATE_TEST_SUITE_P(Kits, BoomNewerHost, ::testing::ValuesIn(boom_newer_test::kits()),
                         [](const auto& info) { return boom_newer_test::kit_test_name(info.param); });

} // namespace
