// qvb003_01_MRDA610_20 and qvb005_01_MRDA600 driven by the converter host
// build/bin/qvbconv: the host picks the kit by the dump's format, and the
// archive it packs holds the kit's complete file set with a sign.txt that
// verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host_test_util.h"
#include "kit_host_harness.h"
#include "lift35_kits.h"

namespace {

using namespace qvx::host::test;

class Lift35Host : public ::testing::TestWithParam<lift35::Kit> {};

TEST_P(Lift35Host, SampleDumpBecomesASignedArchive) {
    const lift35::Kit& k = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_lift35(k.format(), 700, 9).save(work / "sample.qvb");

    ASSERT_NO_FATAL_FAILURE(qvx::test::expect_host_name(work, k.older_build ? "АГП-22 №2217 2010.06.08 11-05.qvd\n" : "КС-55713 №1508 2010.06.08 11-05.qvd\n"));

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp));

    // 700 operating frames in two files, 9 overloads in one.
    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 3u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    for (const std::string& n : {std::string("root.xml"), std::string("data.xml"), std::string("sign.txt"),
                                 std::string("report_pl2p.xml"), std::string("std_report.xml"),
                                 std::string("tpchr_002.xml"), std::string("tp_001.xml"),
                                 std::string(k.number) + ".xml"})
        EXPECT_TRUE(names.count(n)) << n;
    EXPECT_EQ(names.count("fram.bin"), k.older_build ? 0u : 1u);
    EXPECT_EQ(names.count("basic_info.xsl"), k.older_build ? 1u : 0u);
    // root, data, three frame files, the template set (29 or 28 files),
    // event.txt, bios_log.txt, fram.bin where written, and sign.txt.
    EXPECT_EQ(int(members.size()), 5 + (k.older_build ? 29 : 28) + 2 + (k.older_build ? 0 : 1) + 1);
    const std::string layout = k.older_build ? "report_pl2p.xml" : "std_report.xml";
    EXPECT_NE(ReadFile(work / "x/root.xml").find("<flDevReport fname=\"" + layout + "\"/>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kits, Lift35Host, ::testing::ValuesIn(lift35::kits()),
                         [](const auto& info) { return lift35::kit_test_name(info.param); });

} // namespace
