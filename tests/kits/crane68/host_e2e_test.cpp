// The seven kits driven by the converter host build/bin/qvbconv: the host
// picks each kit by the dump's format, and the archive it packs holds the
// kit's complete file set with a sign.txt that verifies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host_test_util.h"
#include "kit_host_harness.h"
#include "samples_crane68.h"

namespace {

using namespace qvx::host::test;

struct Host_case {
    const char* number;
    std::size_t templates;   // template table, description included
    bool fram;
};

inline void PrintTo(const Host_case& c, std::ostream* os) { *os << c.number; }

class Crane68Host : public ::testing::TestWithParam<Host_case> {};

TEST_P(Crane68Host, SampleDumpBecomesASignedArchive) {
    const Host_case& c = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_crane68(qvx::test::crane68_format(c.number), 600, 20).save(work / "sample.qvb");

    ASSERT_NO_FATAL_FAILURE(qvx::test::convert_signed_sample(work, tmp));

    EXPECT_EQ(ListedFrameFiles(ReadFile(work / "x/data.xml")).size(), 3u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    for (const std::string& n : {std::string(c.number) + ".xml", std::string("root.xml"), std::string("sign.txt"),
                                std::string("tpchr_002.xml"), std::string("tp_001.xml"), std::string("event.txt")})
        EXPECT_TRUE(names.count(n)) << n;
    EXPECT_EQ(names.count("fram.bin"), c.fram ? 1u : 0u);
    // root, data, three frame files, the templates, two lists, sign.txt.
    EXPECT_EQ(members.size(), 5u + c.templates + 2u + (c.fram ? 1u : 0u) + 1u);
}

INSTANTIATE_TEST_SUITE_P(Kits, Crane68Host,
                         ::testing::Values(Host_case{"006-01", 33, false}, Host_case{"006-02", 32, false},
                                           Host_case{"008-01", 28, false}, Host_case{"008-02", 28, true},
                                           Host_case{"008-03", 28, false}, Host_case{"008-04", 28, false},
                                           Host_case{"008-05", 28, true}),
                         [](const auto& i) {
                             const std::string n = i.param.number;
                             return "qvb" + n.substr(0, 3) + "_" + n.substr(4, 2);
                         });

} // namespace
