// The four MRDA701 kits driven by the converter host build/bin/qvbconv: the
// host picks the kit by the dump's format, and the archive it packs holds
// the kit's complete file set with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "control7_kits.h"
#include "host_test_util.h"
#include "kit_host_harness.h"

namespace {

using namespace qvx::host::test;

class Control7Host : public ::testing::TestWithParam<control7::Kit> {};

TEST_P(Control7Host, SampleDumpBecomesASignedArchive) {
    const control7::Kit& k = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_control7(k.format(), 700, 9).save(work / "sample.qvb");

    ASSERT_NO_FATAL_FAILURE(qvx::test::expect_host_name(work, "РДК-250-3 №0704 2017.11.23 15-42.qvd\n"));

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp));

    // 700 operating frames in two files, 9 overloads in one.
    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 3u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    for (const std::string& n : {std::string("root.xml"), std::string("data.xml"), std::string("sign.txt"),
                                 std::string("report_pl2p.xml"), std::string("tpchr_002.xml"),
                                 std::string("tp_001.xml"), std::string(k.number) + ".xml"})
        EXPECT_TRUE(names.count(n)) << n;
    EXPECT_EQ(names.count("fram.bin"), k.writes_fram ? 1u : 0u);
    // root, data, three frame files, 28 templates, event.txt, bios_log.txt,
    // fram.bin where written, and sign.txt.
    EXPECT_EQ(int(members.size()), 5 + 28 + 2 + (k.writes_fram ? 1 : 0) + 1);
    EXPECT_NE(ReadFile(work / "x/root.xml").find("<flDevReport fname=\"report_pl2p.xml\"/>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kits, Control7Host, ::testing::ValuesIn(control7::kits()),
                         [](const auto& info) { return control7::kit_test_name(info.param); });

} // namespace
