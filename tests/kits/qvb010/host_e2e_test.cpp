// qvb010_01 driven by the converter host build/bin/qvbconv: the host picks
// the kit by the dump's format, and the archive it packs holds the kit's
// complete file set with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host_test_util.h"
#include "kit_host_harness.h"
#include "samples_qvb010.h"

namespace {

using namespace qvx::host::test;

TEST(Qvb010Host, SampleDumpBecomesASignedArchive) {
    ScratchDir work, tmp;
    qvx::test::sample_dump_qvb010(700, 9).save(work / "sample.qvb");

    ASSERT_NO_FATAL_FAILURE(qvx::test::expect_host_name(work, "ДЭК-251 №0318 2021.04.06 08-17.qvd\n"));

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp));

    // 700 operating frames in two files, 9 overloads in one.
    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 3u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    for (const char* n : {"root.xml", "data.xml", "sign.txt", "std_report.xml", "report_pl2p.xml",
                          "tpchr_002.xml", "tp_001.xml", "010-01.xml", "fram.bin"})
        EXPECT_TRUE(names.count(n)) << n;
    // root, data, three frame files, 28 templates, event.txt, bios_log.txt,
    // fram.bin and sign.txt.
    EXPECT_EQ(members.size(), 5u + 28u + 3u + 1u);
    const std::string root = ReadFile(work / "x/root.xml");
    EXPECT_NE(root.find("<flDevReport fname=\"std_report.xml\"/>"), std::string::npos);
    EXPECT_NE(root.find("<DeviceName val=\"MRDA600\">"), std::string::npos);
}

} // namespace
