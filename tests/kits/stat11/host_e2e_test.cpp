// The six lift kits driven by the converter host build/bin/qvbconv: the host
// picks the kit by the dump's format, proposes the kit's archive name and
// packs the kit's complete file set with a sign.txt that verifies.
#include <gtest/gtest.h>
#include <utime.h>

#include <set>
#include <string>

#include "host_test_util.h"
#include "kit_host_harness.h"
#include "stat11_kits.h"

namespace {

using namespace qvx::host::test;

class Stat11Host : public ::testing::TestWithParam<stat11::Kit> {};

TEST_P(Stat11Host, SampleDumpBecomesASignedArchive) {
    const stat11::Kit& k = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_stat11(k.format(), 700).save(work / "sample.qvb");
    struct utimbuf times = {1395981367, 1395981367};   // 2014-03-28 04:36:07 UTC
    ASSERT_EQ(utime((work / "sample.qvb").c_str(), &times), 0);

    const std::string model = std::string(k.number) == "011-05" ? "0"
                              : std::string(k.number) == "011-06" ? "AGP-280"
                                                                  : "AGP-18_04";
    ASSERT_NO_FATAL_FAILURE(qvx::test::expect_host_name(work, model + " №12345 2014.03.28 04-36.qvd\n", {"TZ=UTC"}));

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp, {"TZ=UTC"}, false));

    // 700 frames in two files.
    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 2u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    const bool four = std::string(k.number) == "011-04";
    const bool six = std::string(k.number) == "011-06";
    for (const std::string& n : {std::string("root.xml"), std::string("data.xml"), std::string("sign.txt"),
                                 std::string("statact_002.xml"), std::string("std_report.xml"),
                                 std::string(k.number) + ".xml"})
        EXPECT_TRUE(names.count(n)) << n;
    EXPECT_EQ(names.count("statch.txt"), four ? 0u : 1u);
    // root, data, two frame files, the templates, event.txt, bios_log.txt,
    // statch.txt where written, and sign.txt.
    EXPECT_EQ(int(members.size()), 4 + (six ? 29 : 32) + 2 + (four ? 0 : 1) + 1);
}

INSTANTIATE_TEST_SUITE_P(Kits, Stat11Host, ::testing::ValuesIn(stat11::kits()),
                         [](const auto& info) { return stat11::kit_test_name(info.param); });

} // namespace
