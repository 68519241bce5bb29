// The report pages of each kit against its own documents: every sheet the
// front page applies transforms root.xml or data.xml and finds its values.
#include <gtest/gtest.h>

#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "boom_kits.h"
#include "kit_test_util.h"

using namespace boom2011;
using kit_test::w1251;

namespace {

// Output of a sheet applied to a document ("" when either fails).
std::string apply_sheet(const std::string& sheet_path, const std::string& doc_path) {
    // The sheet is parsed before the document is opened, so a sheet that fails to parse returns ""
    // with nothing else to free.
    xsltStylesheetPtr sheet = xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(sheet_path.c_str()));
    if (!sheet) return "";
    Xml_doc doc(doc_path);
    std::string out;
    // If the document fails to parse, out stays empty, but the sheet is still freed below.
    if (doc.doc) {
        if (xmlDocPtr result = xsltApplyStylesheet(sheet, doc.doc, nullptr)) {
            xmlChar* text = nullptr;
            int len = 0;
            // xsltSaveResultToString returns 0 on success. The text is copied by the length it
            // reports rather than up to a NUL, and is then released with xmlFree because libxml
            // allocated it.
            if (xsltSaveResultToString(&text, &len, result, sheet) == 0 && text) {
                out.assign(reinterpret_cast<const char*>(text), std::size_t(len));
                xmlFree(text);
            }
            xmlFreeDoc(result);
        }
    }
    xsltFreeStylesheet(sheet);
    return out;
}

// The (source, template) pairs of the <#apply_xsl ...> tags of a page.
std::vector<std::pair<std::string, std::string>> page_tags(const std::string& page) {
    // Each "<#apply_xsl src=" match yields one pair. The source starts 16 characters after the
    // match, which is the length of that prefix, and runs to the next blank. The template starts
    // after "template=" and runs to the next '>'. For example, "<#apply_xsl src=data
    // template=kran_optime.xsl>" gives ("data", "kran_optime.xsl").
    std::vector<std::pair<std::string, std::string>> tags;
    for (std::size_t p = page.find("<#apply_xsl src="); p != std::string::npos;
         p = page.find("<#apply_xsl src=", p + 1)) {
        const std::size_t src = p + 16, sp = page.find(' ', src);
        const std::size_t tpl = page.find("template=", sp) + 9, end = page.find('>', tpl);
        tags.emplace_back(page.substr(src, sp - src), page.substr(tpl, end - tpl));
    }
    return tags;
}

// One case per kit library, with the format number used to build its sample and the texts its
// front page must show.
struct Report_case {
    const char* kit;
    const char* subdir;     // where the library lies
    const char* number;     // sample format
    std::vector<const char*> values;  // texts the front page sheets produce (UTF-8)
};

// Lets gtest print a case as kit and directory instead of as raw bytes.
void PrintTo(const Report_case& c, std::ostream* os) { *os << c.kit << " from " << c.subdir; }

class Boom2011Reports : public ::testing::TestWithParam<Report_case> {};

TEST_P(Boom2011Reports, FrontPageSheetsFindTheirValues) {
    const Report_case& c = GetParam();
    Kit_library lib(c.kit, c.subdir);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    kit_test::TempDir dir;
    // The format is looked up by the case's number and dereferenced, so the number must name a
    // known format. The sample is kept small (12 and 2) because only the front-page sheets are
    // checked.
    qvx::test::sample_dump_boom2011(*qvx::test::find_boom2011_format(c.number), 12, 2).save(dir.file("in.qvb"));
    ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.prefix()));
    const auto tags = page_tags(kit_test::read_file(dir.file("front_page.htm")));
    ASSERT_EQ(tags.size(), 5u);
    std::string all;
    for (const auto& [src, tpl] : tags) {
        // The source names the input document: "root" means root.xml and "data" means data.xml.
        // Any other source stops the test.
        ASSERT_TRUE(src == "root" || src == "data") << src;
        ASSERT_TRUE(kit_test::file_exists(dir.file(tpl))) << tpl;
        const std::string out = apply_sheet(dir.file(tpl), dir.file(src == "root" ? "root.xml" : "data.xml"));
        EXPECT_FALSE(out.empty()) << tpl;
        all += out;
    }
    // The outputs of all five sheets are joined, so a value may come from any of them. Expected
    // texts are written in UTF-8 and converted with w1251 before searching.
    for (const char* v : c.values) EXPECT_NE(all.find(w1251(v)), std::string::npos) << v;
}

// The test name is the number with its character at index 3 replaced, so "002-041" becomes
// "002_041". gtest does not allow '-' in parameter names.
INSTANTIATE_TEST_SUITE_P(
    Kits, Boom2011Reports,
    ::testing::Values(
        Report_case{"qvb002_01_VTK500_40", "kits", "002-01",
                    {"Максимальная грузоподъемность, т:", "<td>25.0</td>", "VTK500-40; №40-1107", "<td>340</td>",
                     "<td>1234.0</td>", "<td>Q2</td>", "<td>A5</td>"}},
        Report_case{"qvb002_04_VTK500_40", "kits", "002-04",
                    {"Максимальная грузоподъёмность, т:", "<td>25.0</td>", "<td>1234.0</td>", "<td>12345.0</td>"}},
        Report_case{"qvb002_041_VTK500_40", "kits_qvb002_041_second", "002-041",
                    {"<td>1234</td>", "<td>321</td>", "<td>210</td>", "<td>456</td>", "<td>U4</td>"}},
        Report_case{"qvb002_05_VTK500_40", "kits", "002-05",
                    {"<td>1234.0</td>", "<td>78.0</td>", "<td>0.125</td>", "<td>A5</td>", "<td>A3</td>",
                     "Паспортная группа режимов работы крана:"}}),
    [](const auto& info) { return std::string(info.param.number).replace(3, 1, "_"); });

} // namespace
