// Every kit, given a dump whose every text field (system name, crane name
// and number, device number, lift numbers, event and firmware texts) holds
// the byte 0x98 (no windows-1251 character), control bytes and the XML
// markup characters, still converts to documents that parse: each .xml and
// .xsl it writes is well-formed and keeps no 0x98 byte.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "kit_files.h"
#include "kit_harness.h"
#include "samples_all.h"

namespace {

// 0x98 first, so that texts cut to their first characters keep it; a
// Cyrillic word (windows-1251), the markup characters, control bytes.
const std::string kHostileText = std::string("\x98") + qvx::test::cp1251("Кран") + "&<>\"\x01\x1f\x98 ";

bool lower_ends_with(std::string s, const std::string& tail) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "" when the file is well-formed XML (no network, no document type loaded,
// no entity expanded), else libxml2's message.
std::string parse_fault(const std::string& path) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return "out of memory";
    xmlDocPtr doc = xmlCtxtReadFile(ctxt, path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    std::string fault;
    if (!doc) {
        const xmlError* err = xmlCtxtGetLastError(ctxt);
        fault = err && err->message ? err->message : "not well-formed";
        if (err) fault = "line " + std::to_string(err->line) + ": " + fault;
    }
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return fault;
}

class EveryKitTexts : public ::testing::TestWithParam<Kit_file> {};

TEST_P(EveryKitTexts, HostileTextsGiveWellFormedDocuments) {
    const std::string& kit_name = GetParam().name;
    qvx::test::Temp_dir dir;
    const std::string dump = dir.file("hostile.qvb");
    {
        qvx::test::Text_field_override texts(kHostileText);
        ASSERT_NO_THROW(qvx::test::sample_dump_for(kit_name, 3, 2).save(dump)) << kit_name;
    }
    std::filesystem::create_directory(dir.path() / "out");
    const std::string out = (dir.path() / "out").string() + "/";

    qvx::test::Kit_library kit(kit_name, GetParam().subdir);
    ASSERT_TRUE(kit.loaded()) << kit.error();
    ASSERT_TRUE(kit.convert(dump, out));

    int documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out")) {
        const std::string name = entry.path().filename().string();
        if (!lower_ends_with(name, ".xml") && !lower_ends_with(name, ".xsl")) continue;
        ++documents;
        EXPECT_EQ(parse_fault(entry.path().string()), "") << name;
        // No byte 0x98 in a windows-1251 document (in UTF-8 it is part of a character).
        const std::string content = qvx::test::read_file(entry.path().string());
        if (content.substr(0, content.find('\n')).find("windows-1251") != std::string::npos) {
            EXPECT_EQ(content.find('\x98'), std::string::npos) << name;
        }
    }
    EXPECT_GT(documents, 0);
    // The texts did arrive: root.xml carries one of them, escaped.
    EXPECT_NE(qvx::test::read_file(out + "root.xml").find("&lt;&gt;&quot;"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kits, EveryKitTexts, ::testing::ValuesIn(kit_files()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
