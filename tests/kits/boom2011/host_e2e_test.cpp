// The six kits driven by the converter host: the host picks the kit by the
// dump's format, and the archive it packs holds the kit's complete file set
// with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "boom_kits.h"
#include "host_test_util.h"
#include "kit_host_harness.h"

namespace {

using namespace qvx::host::test;

class Boom2011Host : public ::testing::TestWithParam<boom2011::Kit> {};

TEST_P(Boom2011Host, SampleDumpBecomesASignedArchive) {
    const boom2011::Kit& k = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_boom2011(k.format(), 600, 20).save(work / "sample.qvb");

    ASSERT_NO_FATAL_FAILURE(qvx::test::expect_host_name(work, "КС-55713-1В №0345 2016.02.09 10-21.qvd\n"));

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp, {}, false));

    // 600 operating frames in two files, 20 overloads in one.
    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 3u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    for (const std::string n : {"root.xml", "data.xml", "sign.txt", "std_report.xml", "tpchr_002.xml", "tp_001.xml"})
        EXPECT_TRUE(names.count(n)) << n;
    EXPECT_TRUE(names.count(k.descr_file));
    EXPECT_EQ(names.count("fram.bin"), k.older_build ? 0u : 1u);
    EXPECT_EQ(names.count("feat.txt"), k.feat_koord_txt ? 1u : 0u);
    // root, data, three frame files, templates, event and bios_log, fram,
    // feat and koord, sign.txt.
    EXPECT_EQ(int(members.size()),
              5 + k.template_count + 2 + (k.older_build ? 0 : 1) + (k.feat_koord_txt ? 2 : 0) + 1);
}

INSTANTIATE_TEST_SUITE_P(Kits, Boom2011Host, ::testing::ValuesIn(boom2011::kits()),
                         [](const auto& info) { return boom2011::kit_test_name(info.param); });

} // namespace
