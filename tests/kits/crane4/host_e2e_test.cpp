// qvb022_01_KX driven by the converter host build/bin/qvbconv: the host
// picks the kit by the dump's format, and the archive it packs holds the
// kit's complete file set with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host_test_util.h"
#include "samples_crane4.h"
#include "sign_digest.h"

namespace {

using namespace qvx::host::test;

TEST(Qvb022Host, SampleDumpBecomesASignedArchive) {
    ScratchDir work, tmp;
    qvx::test::sample_dump_qvb022(600, 20).save(work / "sample.qvb");

    RunResult r = RunProgram(QvbconvPath(), {work / "sample.qvb"}, {"TMPDIR=" + tmp.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(Exists(work / "sample.qvd"));
    EXPECT_TRUE(ListDir(tmp.path()).empty());

    bool ok = false;
    const std::string log = CheckZip(work / "sample.qvd", work / "x", ok);
    ASSERT_TRUE(ok) << log;
    const auto faults = CheckSignedSet(work / "x", qvx::kDefaultSignKey, qvx::kDefaultSignSalt);
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;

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
