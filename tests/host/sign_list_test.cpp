// data.xml read for the frame files sign.txt lists (sign_list).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <algorithm>
#include <set>

#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "pc1.h"
#include "qvbconv_fixture.h"
#include "sign_digest.h"
#include "sign_list.h"

namespace qvx::host::test {
namespace {

// Tests that FrameFileNames takes the frame file names from data.xml and refuses malformed input
// or any DOCTYPE, then run qvbconv on fake dumps to check the sign.txt it writes. The run tests
// decode sign.txt with kDefaultSignKey, split it into CRLF-ended "name=digest" lines and compare
// it with the members found on disk. They check the order of names, the digest of each member and
// that no name is listed twice. They also check that names which are not plain files only draw a
// warning, and that a kit's own sign.txt is replaced.
TEST(HostDataXml, FrameFilesOfBothListsInOrder) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data>\r\n"
        "<TableList><LLItable Title=\"\xCE\xE1\xF9\xE8\xE5\"><File fname=\"not_a_list.xml\"/></LLItable></TableList>\r\n"
        "<DataFileList><File fname=\"a_0001.xml\"/><File fname=\"a_0002.xml\"><Month/></File><Other fname=\"x\"/></DataFileList>\r\n"
        "<RstFileList><File fname=\"\xF4\xE0\xE9\xEB.xml\"/><File/></RstFileList>\r\n"
        "<RstFileList/>\r\n</Data>";
    // Only File elements with an fname inside DataFileList or RstFileList count. The File under
    // TableList, the Other element, the File without fname and the empty RstFileList add nothing,
    // so three names come back in document order.
    const auto names = FrameFileNames(xml);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "a_0001.xml");
    EXPECT_EQ(names[1], "a_0002.xml");
    EXPECT_EQ(names[2], "\xF4\xE0\xE9\xEB.xml");  // back in windows-1251, as the kit wrote the file
}

TEST(HostDataXml, RefusesMalformedAndDoctypeDocuments) {
    // Each case is unbalanced, empty, or has a DOCTYPE (an external entity, an external DTD, or
    // nested entities where c is 10 b's of 10 a's of 10 characters, 1000 in all). Every one must
    // throw rather than yield names.
    const std::vector<std::string> cases = {
        "<Data><DataFileList></Data>",
        "",
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!DOCTYPE Data [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<Data><DataFileList><File fname=\"&x;\"/></DataFileList></Data>",
        "<?xml version=\"1.0\"?><!DOCTYPE Data SYSTEM \"http://example.invalid/d.dtd\"><Data/>",
        "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><Data><DataFileList><File fname=\"&c;\"/></DataFileList></Data>",
    };
    for (const auto& xml : cases) EXPECT_THROW(FrameFileNames(xml), SignListError) << xml;
}

// ---- qvbconv as users run it ------------------------------------------------

TEST_F(HostQvbconvTest, FrameNamesThatAreNotPlainFilesAreLeftOutWithAWarning) {
    const std::string dump = SaveDump(FakeDump("odd_names"));
    const RunResult r = Run({dump});
    // Code 0 shows the odd frame names only warn and never fail the run.
    ASSERT_EQ(r.code, 0) << r.err;
    // Each refused name, the empty one included, must show up quoted in stderr.
    for (const char* name : {"\"../outside.xml\"", "\"sub/x.xml\"", "\"missing_0009.xml\"", "\"sign.txt\"", "\"\""})
        EXPECT_NE(r.err.find(name), std::string::npos) << name << " in\n" << r.err;
    const std::string x = Extract(work / "sample.qvd");
    const std::string list = DecodeSignText(ReadFile(x + "/sign.txt"), kDefaultSignKey);
    std::vector<std::string> names;
    for (std::size_t p = 0; p < list.size();) {
        const auto e = list.find("\r\n", p);
        // The name is the text before '=' on the line that starts at p.
        names.push_back(list.substr(p, list.find('=', p) - p));
        p = e + 2;
    }
    // The expected list is the five fixed names in their order, then every other member in ListDir
    // order except sign.txt. So none of the warned names may appear in sign.txt.
    std::vector<std::string> want{"root.xml", "data.xml", "tpchr_0001.xml", "tpchr_0002.xml", "tp_0001.xml"};
    for (const auto& n : ListDir(x))
        if (n != "sign.txt" && std::find(want.begin(), want.end(), n) == want.end()) want.push_back(n);
    EXPECT_EQ(names, want);
}

// sign.txt lists every member the run writes: root.xml, data.xml and the
// frame files first, in the form and order they always had, then the
// parameter description, the report layout and pages and every other file,
// each digested byte for byte. The archive and a --dir set alike.
TEST_F(HostQvbconvTest, SignTxtListsEveryMember) {
    const std::string dump = SaveDump(FakeDump(""));
    ASSERT_EQ(Run({dump}).code, 0);
    ASSERT_EQ(Run({dump, "--dir", work / "log"}).code, 0);
    const std::string x = Extract(work / "sample.qvd");
    for (const std::string& dir : {x, work / "log"}) {
        SCOPED_TRACE(dir);
        const std::string list = DecodeSignText(ReadFile(dir + "/sign.txt"), kDefaultSignKey);
        std::vector<std::string> lines;
        for (std::size_t p = 0; p < list.size();) {
            const auto e = list.find("\r\n", p);
            ASSERT_NE(e, std::string::npos);
            lines.push_back(list.substr(p, e - p));
            p = e + 2;
        }
        const std::vector<std::string> first{"root.xml", "data.xml", "tpchr_0001.xml", "tpchr_0002.xml",
                                             "tp_0001.xml"};
        ASSERT_GE(lines.size(), first.size());
        std::set<std::string> listed;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string name = lines[i].substr(0, lines[i].find('='));
            if (i < first.size()) {
                EXPECT_EQ(name, first[i]);
            }
            listed.insert(name);
            // root.xml and data.xml are checked only for their place, not their digest.
            if (name == "root.xml" || name == "data.xml") continue;
            // The digest follows "name=", so it starts at name.size() + 1.
            EXPECT_EQ(lines[i].substr(name.size() + 1), MemberDigest(ReadFile(dir + "/" + name), kDefaultSignSalt))
                << name;
        }
        // Comparing sets proves each member is listed. The line count then catches a name listed
        // twice, which would leave the sets equal but add one more line.
        std::set<std::string> members = AsSet(ListDir(dir));
        members.erase("sign.txt");
        EXPECT_EQ(listed, members);
        EXPECT_EQ(lines.size(), members.size()) << "a name listed twice";
    }
}

TEST_F(HostQvbconvTest, AKitsOwnSignFileIsReplaced) {
    const std::string dump = SaveDump(FakeDump("own_sign"));
    const RunResult r = Run({dump});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("own sign.txt"), std::string::npos) << r.err;
    const std::string x = Extract(work / "sample.qvd");
    // No faults against the default key and salt shows that the sign.txt in the archive is the
    // host's, not the kit's.
    const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
    EXPECT_TRUE(faults.empty()) << Faults(faults);
}

} // namespace
} // namespace qvx::host::test
