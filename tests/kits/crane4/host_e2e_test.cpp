// qvb022_01_KX driven by the converter host build/bin/qvbconv: the host
// picks the kit by the dump's format, and the archive it packs holds the
// kit's complete file set with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host_test_util.h"
#include "kit_host_harness.h"
#include "samples_crane4.h"

namespace {

using namespace qvx::host::test;

TEST(Qvb022Host, SampleDumpBecomesASignedArchive) {
    ScratchDir work, tmp;
    qvx::test::sample_dump_qvb022(600, 20).save(work / "sample.qvb");

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp));

    // 600 operating frames in two files, 20 overloads in one.
    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 3u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    for (const char* n : {"root.xml", "data.xml", "sign.txt", "022-01.xml", "std_report.xml", "tpchr_002.xml",
                          "tp_001.xml", "fram.bin", "event.txt", "bios_log.txt"})
        EXPECT_TRUE(names.count(n)) << n;
    // root, data, three frame files, 27 templates, three service files and sign.txt.
    EXPECT_EQ(members.size(), 5u + 27u + 3u + 1u);
    EXPECT_NE(ReadFile(work / "x/root.xml").find(qvx::test::cp1251("<KranName val=\"АКП-32 Пожарный\">")),
              std::string::npos);
}

} // namespace
