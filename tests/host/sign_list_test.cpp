// data.xml read for the frame files sign.txt lists (sign_list).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "held_dump.h"
#include "host_test_util.h"
#include "sign_list.h"

namespace qvx::host::test {
namespace {

TEST(HostDataXml, FrameFilesOfBothListsInOrder) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data>\r\n"
        "<TableList><LLItable Title=\"\xCE\xE1\xF9\xE8\xE5\"><File fname=\"not_a_list.xml\"/></LLItable></TableList>\r\n"
        "<DataFileList><File fname=\"a_0001.xml\"/><File fname=\"a_0002.xml\"><Month/></File><Other fname=\"x\"/></DataFileList>\r\n"
        "<RstFileList><File fname=\"\xF4\xE0\xE9\xEB.xml\"/><File/></RstFileList>\r\n"
        "<RstFileList/>\r\n</Data>";
    const auto names = FrameFileNames(xml);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "a_0001.xml");
    EXPECT_EQ(names[1], "a_0002.xml");
    EXPECT_EQ(names[2], "\xF4\xE0\xE9\xEB.xml");  // back in windows-1251, as the kit wrote the file
}

TEST(HostDataXml, RefusesMalformedAndDoctypeDocuments) {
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

} // namespace
} // namespace qvx::host::test
