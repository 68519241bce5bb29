// The four kits driven by the converter host build/bin/qvbconv: the host
// picks the kit by the dump's format, and the archive it packs holds the
// kit's complete file set with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "boom_newer_kits.h"
#include "host_test_util.h"
#include "sign_digest.h"

namespace {

using namespace qvx::host::test;

class BoomNewerHost : public ::testing::TestWithParam<boom_newer_test::Kit> {};

TEST_P(BoomNewerHost, SampleDumpBecomesASignedArchive) {
    const boom_newer_test::Kit& k = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_boom_newer(k.format(), 600, 20).save(work / "sample.qvb");

    RunResult r = RunProgram(QvbconvPath(), {work / "sample.qvb", "--name"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "КС-55713-1В №123456789012 2016.07.08 09-10.qvd\n");

    r = RunProgram(QvbconvPath(), {work / "sample.qvb"}, {"TMPDIR=" + tmp.path()});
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
