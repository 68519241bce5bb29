// Report templates of the kit layer: the line writer, the placeholder
// substitution, the template tables and what the written sheets, pages and
// layouts produce.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "kit/cp1251.h"
#include "kit/kit.h"
#include "kit/templates.h"

namespace fs = std::filesystem;
using qvx::test::cp1251;
using qvx::test::DumpBuilder;

namespace {

// ---------------------------------------------------------------------------
// Helpers.

class TempDir {
public:
    // mkdtemp needs a writable, NUL-terminated template ending in XXXXXX, so the string is copied
    // into a buffer it may overwrite. A failure throws, which fails the test or the suite set-up.
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "qvx_tpl_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    // The error_code form of remove_all keeps the destructor from throwing when cleanup fails.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // The output prefix form: the directory followed by a separator.
    std::string prefix() const { return path_.string() + "/"; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps CR LF bytes intact for the line-ending checks; a missing file reads as an
    // empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::set<std::string> files_in(const fs::path& dir) {
    std::set<std::string> names;
    // Only names are kept, in a sorted set, so comparisons ignore directory listing order.
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// UTF-8 text of a windows-1251 string (for readable comparisons).
std::string utf8(const std::string& cp) {
    // Converts windows-1251 to UTF-8 for readable failure messages only. Bytes from 0xC0 map to
    // U+0410 onward, the Ё, ё and № bytes map to their code points, and other high bytes become
    // '?'. Example: 0xC0 → U+0410 → 0xD0 0x90.
    std::string out;
    for (unsigned char c : cp) {
        std::uint32_t u = c;
        if (c >= 0xC0) u = 0x0410 + (c - 0xC0);
        else if (c == 0xA8) u = 0x0401;
        else if (c == 0xB8) u = 0x0451;
        else if (c == 0xB9) u = 0x2116;
        else if (c >= 0x80) u = '?';
        // Code points below 0x80 take one byte, those below 0x800 take two, and the higher ones
        // produced here take three.
        if (u < 0x80) out += char(u);
        else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Every line ends with CR LF, the last one included.
bool has_crlf_lines_only(const std::string& text) {
    // Text that is empty, a single byte long, or not ending in CR LF fails at once.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every LF must follow a CR and every CR must precede an LF, so a bare LF, a bare CR or CR
        // CR LF is rejected. For example, "a\r\nb\n" fails at its last byte.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return false;
    }
    return true;
}

// Positions of the needles in order; false when one is missing or out of order.
bool contains_in_order(const std::string& text, const std::vector<std::string>& needles) {
    // Each search starts after the end of the previous match, so needles must appear in the listed
    // order without overlapping; an empty list passes.
    std::size_t pos = 0;
    for (const auto& n : needles) {
        const std::size_t at = text.find(n, pos);
        if (at == std::string::npos) return false;
        pos = at + n.size();
    }
    return true;
}

// Owns one parsed document and frees it once; copying is deleted so two owners never free the same
// pointer.
struct XmlDoc {
    xmlDocPtr doc = nullptr;
    explicit XmlDoc(xmlDocPtr d) : doc(d) {}
    ~XmlDoc() {
        if (doc) xmlFreeDoc(doc);
    }
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;
};

xmlDocPtr parse_file(const std::string& path) {
    // NONET keeps the parser off the network, and NOERROR and NOWARNING keep its messages out of
    // the test output. A failure returns null, which callers assert against.
    return xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

xmlDocPtr parse_text(const std::string& text) {
    return xmlReadMemory(text.data(), int(text.size()), "fixture.xml", nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

std::string node_name(xmlNodePtr n) { return reinterpret_cast<const char*>(n->name); }

std::string attr(xmlNodePtr n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return "<none>";
    std::string s = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return s;
}

std::vector<xmlNodePtr> element_children(xmlNodePtr n) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    return out;
}

// Text of a cell; a line break reads as "\n".
std::string cell_text(xmlNodePtr n) {
    std::string out;
    for (xmlNodePtr c = n->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            out += reinterpret_cast<const char*>(c->content);
        else if (c->type == XML_ELEMENT_NODE && node_name(c) == "br")
            out += "\n";
        else if (c->type == XML_ELEMENT_NODE)
            out += cell_text(c);
    }
    return out;
}

// The rows of a transformation result, one text per row:
// "thead th*2:caption" for head rows, "th:caption | td:value" for others.
void collect_rows(xmlNodePtr n, bool in_head, std::vector<std::string>& rows) {
    // Walks the siblings from n. A tr becomes one row string; any other element is descended into,
    // and the head flag stays set beneath a thead, so those rows get the "thead " mark.
    for (xmlNodePtr c = n; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string name = node_name(c);
        if (name == "tr") {
            std::string row = in_head ? "thead " : "";
            bool first = true;
            for (xmlNodePtr cell : element_children(c)) {
                if (!first) row += " | ";
                first = false;
                row += node_name(cell);
                const std::string span = attr(cell, "colspan");
                // A colspan shows as "*N" after the cell name, e.g. "th*2:" for a heading spanning
                // two columns.
                if (span != "<none>") row += "*" + span;
                row += ":" + cell_text(cell);
            }
            rows.push_back(row);
        } else {
            collect_rows(c->children, in_head || name == "thead", rows);
        }
    }
}

// Applies a written style sheet to a document; the rows it produces.
std::vector<std::string> apply_sheet(const std::string& sheet_path, xmlDocPtr source) {
    // Failures come back as single marker rows rather than asserts, so the caller's comparison
    // shows which sheet broke. The result and the sheet are freed on every path.
    xsltStylesheetPtr sheet = xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(sheet_path.c_str()));
    if (!sheet) return {"<sheet does not parse>"};
    xmlDocPtr result = xsltApplyStylesheet(sheet, source, nullptr);
    std::vector<std::string> rows;
    if (!result) rows.push_back("<transformation failed>");
    else collect_rows(result->children, false, rows);
    if (result) xmlFreeDoc(result);
    xsltFreeStylesheet(sheet);
    return rows;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    // Each item ends with "\n" so a mismatch prints as readable lines.
    for (const auto& x : v) s += x + "\n";
    return s;
}

// ---------------------------------------------------------------------------
// Fixtures: parameter description writer and the documents the sheets read.

int stub_param_descr(const char* dir, char* name_out) {
    // Has the same signature as a kit's description writer and holds the three placeholders, two
    // analog parameters and one digital one, stored in windows-1251 through CP1251. The
    // placeholders are filled by the substitution that follows the writers.
    const char* const lines[] = {
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
        "<Pribor Mdf=\"%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%\">",
        "\t<Title>%SYSTEM_NAME%</Title>",
        CP1251("\t<Description>Прибор безопасности крана %SYSTEM_NAME%</Description>"),
        "\t<Parameters>",
        CP1251("\t\t<Param ID=\"1\" Type=\"Analog\" min=\"0\" max=\"125\"><Title ShortName=\"L\" EI=\"м\">Длина стрелы</Title></Param>"),
        CP1251("\t\t<Param ID=\"2\" Type=\"Digital\" Length=\"3\"><Title>Действия</Title><BitList>"
               "<Bit Position=\"0\">Подъём</Bit><Bit Position=\"1\">Опускание</Bit>"
               "<Bit Position=\"2\">Поворот</Bit></BitList></Param>"),
        CP1251("\t\t<Param ID=\"3\" Type=\"Analog\" Kind=\"Calc\"><Title ShortName=\"Q\" EI=\"т\">Масса груза</Title></Param>"),
        "\t</Parameters>",
        "</Pribor>",
    };
    // The file name stays "004-01.xml" whatever the dump holds; only the content takes the dump's
    // format, as the qvb001 test's Mdf "001-01" shows.
    return write_text_file(dir, "004-01.xml", lines, name_out);
}

// The "root" document; its val attributes are what the basic-info and header sheets copy into
// their rows.
const char* const kRootXml = R"(<?xml version="1.0" encoding="utf-8"?>
<Device signature="$1A2B3C4D">
	<KranName val="КС-45717">Наименование крана</KranName>
	<q_max val="25,0">Максимальная грузоподъёмность, т</q_max>
	<MaxQ val="32,0">Максимальная грузоподъёмность, т</MaxQ>
	<ImportDT val="28.03.2014 04:36:00" DTformat="dd.MM.yyyy hh:mm:ss">Дата и время считывания</ImportDT>
	<KranNumber val="0815">Номер крана</KranNumber>
	<DeviceNumber val="12345">Номер прибора</DeviceNumber>
	<devInstallDate val="01.02.2013">Дата установки прибора</devInstallDate>
	<devSetupDate val="03.02.2013">Дата настройки прибора</devSetupDate>
</Device>
)";

// Both data_xml and cycle_rows index these, so their order fixes the expected class rows.
const char* const kClassCaptions[13] = {"(5;15)",   "[15;25)",  "[25;35)",   "[35;45)",   "[45;55)",
                                        "[55;65)",  "[65;75)",  "[75;85)",   "[85;95)",   "[95;105)",
                                        "[105;115)", "[115;125]", ">125%"};

std::string xml_text(const std::string& s) {
    std::string out;
    // Only '>' is replaced, since no caption holds '<' or '&'.
    for (char c : s) out += c == '>' ? std::string("&gt;") : std::string(1, c);
    return out;
}

// The "data" document. Class Ci holds 9 + i in LDtable and 99 + i in LDtable1 (where its caption
// is Li), so C1 is 10 in the first and 100 in the second.
std::string data_xml() {
    std::ostringstream o;
    o << R"(<?xml version="1.0" encoding="utf-8"?>
<Data><TableList>
<LLItable Title="Долговрем. информ.">
<c_sum val="101">Общее количество рабочих циклов</c_sum>
<b_sum val="7">Количество рабочих циклов с перегрузкой</b_sum>
<Mch val="1234,5">Моточасы</Mch>
<Np val="0,8">Характеристическое число</Np>
<q_sum val="5678,0">Суммарная приведённая масса поднятых грузов</q_sum>
<bMch val="11">Моточасы</bMch><bKm val="K2">x</bKm><bQ val="0,5">x</bQ>
<bNp val="0,3">x</bNp><bU val="U4">x</bU><bA val="A5">x</bA>
</LLItable>
<LDtable Title="Распределение рабочих циклов" View="chart">
)";
    for (int i = 0; i < 13; ++i)
        o << "<C" << i + 1 << " val=\"" << 10 + i << "\">" << xml_text(kClassCaptions[i]) << "</C" << i + 1 << ">\n";
    o << "</LDtable>\n<LDtable1 Title=\"Циклы с перегрузкой\" View=\"chart\">\n"
         "<B1 val=\"1\">(100%;110%]</B1><B2 val=\"2\">(110%;125%]</B2><B3 val=\"4\">&gt;125%</B3>\n";
    for (int i = 0; i < 13; ++i)
        o << "<C" << i + 1 << " val=\"" << 100 + i << "\">L" << i + 1 << "</C" << i + 1 << ">\n";
    o << "</LDtable1>\n</TableList></Data>\n";
    return o.str();
}

// Rows of a cycles sheet over the fixture: the first n classes of a table.
std::vector<std::string> cycle_rows(int n, bool table1) {
    // The three leading rows are shared by all cycles sheets, followed by n class rows. For
    // example, n = 5 gives "(5;15)" = 10 through "[45;55)" = 14.
    std::vector<std::string> rows = {
        "thead th*2:Статистика поднятых грузов",
        "th:Общее количество рабочих циклов C: | td:101",
        "th:Распределение циклов по диапазонам загрузки Q/Qmax, %: | td:",
    };
    for (int i = 0; i < n; ++i)
        rows.push_back(table1 ? "th:L" + std::to_string(i + 1) + " | td:" + std::to_string(100 + i)
                              : std::string("th:") + kClassCaptions[i] + " | td:" + std::to_string(10 + i));
    return rows;
}

// Names written by the standard table with the stub description.
const std::vector<std::string> kStdNames = {
    "004-01.xml",
    "front_page.htm",
    "std_basic_info_MaxQ.xsl",
    "std_basic_info_qmax.xsl",
    "std_blocks3_ovr_tbl1.xsl",
    "std_blocks3_sw_tbl1.xsl",
    "std_chart_opr.htm",
    "std_cycles5.xsl",
    "std_cycles12.xsl",
    "std_cycles13_1.xsl",
    "std_cycles13.xsl",
    "std_head.htm",
    "std_kran_optime_bMch_bQ_bNp.xsl",
    "std_kran_optime_Mch_qsum_Np.xsl",
    "std_pagebreak.htm",
    "std_param_analog.xsl",
    "std_param_digital.xsl",
    "std_param_list_2p.htm",
    "std_param_list.htm",
    "std_report_header.xsl",
    "report_pl2p.xml",
    "std_report_sign.xsl",
    "std_report.xml",
    "std_styles.css",
    "std_table_opr.htm",
    "std_table_ovr.htm",
    "std_tail.htm",
};

// Runs a whole template table once for all tests of a suite.
class TemplateSet : public ::testing::Test {
protected:
    // Runs once for the suite. kit_set_qvb_name must point at the dump before writing, because the
    // placeholder values are read from it, and format 4, 1 must come out as "004-01". Writing into
    // a separate "out" folder keeps the dump out of the file list. Later tests that reset the dump
    // name do not touch these files.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const std::string dump = dir_->file("dump.qvb");
        DumpBuilder().format(cp1251("ОНК-160"), 4, 1).save(dump);
        kit_set_qvb_name(dump.c_str());
        fs::create_directory(dir_->path() / "out");
        out_ = dir_->prefix() + "out/";
        write_report_templates_with(out_.c_str(), stub_param_descr, STD_TEMPLATE_TABLE_REST,
                                    STD_TEMPLATE_REST_COUNT);
    }
    // Deleting the TempDir removes every written file.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string out(const std::string& name) { return out_ + name; }

    static TempDir* dir_;
    static std::string out_;
};
TempDir* TemplateSet::dir_ = nullptr;
std::string TemplateSet::out_;

// ---------------------------------------------------------------------------
// The whole standard set.

TEST_F(TemplateSet, WritesEveryFileWithCrLfLinesAndNoLeftoverCopy) {
    const std::set<std::string> expected(kStdNames.begin(), kStdNames.end());
    // files_in gets the folder without its trailing "/". The set comparison fails on any extra
    // file, such as a leftover "$" copy.
    EXPECT_EQ(files_in(out_.substr(0, out_.size() - 1)), expected);
    for (const auto& name : kStdNames) {
        const std::string text = read_file(out(name));
        EXPECT_TRUE(has_crlf_lines_only(text)) << name;
        // No placeholder may survive substitution in any written file.
        for (const char* tag : {"%SYSTEM_NAME%", "%BBOX_FORMAT_ID%", "%BBOX_FORMAT_VER%"})
            EXPECT_EQ(text.find(tag), std::string::npos) << name << " still holds " << tag;
    }
}

TEST_F(TemplateSet, EveryXmlAndXslFileIsWellFormedWindows1251) {
    for (const auto& name : kStdNames) {
        const std::string ext = fs::path(name).extension().string();
        if (ext != ".xml" && ext != ".xsl") continue;
        const std::string text = read_file(out(name));
        // The declaration must be exactly the first line, ending in CR LF. A parse failure ends
        // the case so the encoding check never reads a null document.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n", 0), 0u) << name;
        XmlDoc doc(parse_file(out(name)));
        ASSERT_NE(doc.doc, nullptr) << name << " is not well-formed";
        EXPECT_STREQ(reinterpret_cast<const char*>(doc.doc->encoding), "windows-1251") << name;
    }
}

TEST_F(TemplateSet, EverySheetHasTheStandardFrame) {
    const std::string xslt_ns = "http://www.w3.org/1999/XSL/Transform";
    for (const auto& name : kStdNames) {
        if (fs::path(name).extension() != ".xsl") continue;
        XmlDoc doc(parse_file(out(name)));
        ASSERT_NE(doc.doc, nullptr) << name;
        xmlNodePtr root = xmlDocGetRootElement(doc.doc);
        EXPECT_EQ(node_name(root), "stylesheet") << name;
        ASSERT_NE(root->ns, nullptr) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(root->ns->href)), xslt_ns) << name;
        EXPECT_EQ(attr(root, "version"), "1.0") << name;
        // Each sheet needs exactly one html output and one template matching "/"; other top-level
        // elements are not counted.
        int outputs = 0, templates = 0;
        for (xmlNodePtr c : element_children(root)) {
            if (node_name(c) == "output") {
                ++outputs;
                EXPECT_EQ(attr(c, "method"), "html") << name;
            } else if (node_name(c) == "template") {
                ++templates;
                EXPECT_EQ(attr(c, "match"), "/") << name;
            }
        }
        EXPECT_EQ(outputs, 1) << name;
        EXPECT_EQ(templates, 1) << name;
    }
}

TEST_F(TemplateSet, ParameterDescriptionGetsTheDumpFormat) {
    XmlDoc doc(parse_file(out("004-01.xml")));
    ASSERT_NE(doc.doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc.doc);
    // "004-01" is the dump's format id 4 and version 1, padded to three and two digits.
    EXPECT_EQ(attr(root, "Mdf"), "004-01");
    std::vector<std::string> texts;
    for (xmlNodePtr c : element_children(root))
        if (node_name(c) != "Parameters") texts.push_back(cell_text(c));
    // The non-parameter children are Title and Description, and both must hold the system name
    // from the dump.
    EXPECT_EQ(texts, (std::vector<std::string>{"ОНК-160", "Прибор безопасности крана ОНК-160"}));
}

// What each sheet produces over the fixture documents.
struct SheetCase {
    const char* sheet;
    const char* source;  // "root", "data" or "prib"
    std::vector<std::string> rows;
};

TEST_F(TemplateSet, SheetsProduceTheirRows) {
    XmlDoc root(parse_text(kRootXml));
    XmlDoc data(parse_text(data_xml()));
    XmlDoc prib(parse_file(out("004-01.xml")));
    ASSERT_TRUE(root.doc && data.doc && prib.doc);

    const std::vector<std::string> basic_info_tail = {
        "th:Прибор безопасности: | td:ОНК-160; №12345",
        "th:Дата установки прибора безопасности на кран: | td:01.02.2013",
    };
    // The two basic-info sheets differ only in the capacity value they read: MaxQ gives "32,0" and
    // q_max gives "25,0".
    auto basic_info = [&](const char* capacity) {
        std::vector<std::string> rows = {"th:Модель крана; заводской номер: | td:КС-45717; №0815",
                                         std::string("th:Максимальная грузоподъёмность, т: | td:") + capacity};
        rows.insert(rows.end(), basic_info_tail.begin(), basic_info_tail.end());
        return rows;
    };
    const std::string motor_hours = "th:\"Моточасы\", час: | td:";

    const std::vector<SheetCase> cases = {
        {"std_basic_info_MaxQ.xsl", "root", basic_info("32,0")},
        {"std_basic_info_qmax.xsl", "root", basic_info("25,0")},
        {"std_blocks3_ovr_tbl1.xsl", "data",
         {"thead th*2:Качество управления краном", "th:Общее количество циклов с перегрузкой: | td:7",
          "th:Количество циклов с перегрузкой в диапазонах Q/Qm, %: | td:", "th:(100%;110%] | td:1",
          "th:(110%;125%] | td:2", "th:>125% | td:4"}},
        {"std_blocks3_sw_tbl1.xsl", "data",
         {"thead th*2:Качество управления краном", "th:Количество срабатываний прибора безопасности: | td:7",
          "th:Количество нагрузок в диапазонах Q/Qm, %: | td:", "th:(100%;110%] | td:1",
          "th:(110%;125%] | td:2", "th:>125% | td:4"}},
        {"std_cycles5.xsl", "data", cycle_rows(5, false)},
        {"std_cycles12.xsl", "data", cycle_rows(12, false)},
        {"std_cycles13.xsl", "data", cycle_rows(13, false)},
        {"std_cycles13_1.xsl", "data", cycle_rows(13, true)},
        {"std_kran_optime_Mch_qsum_Np.xsl", "data",
         {"thead th*2:Наработка крана", motor_hours + "1234,5",
          "th:Суммарная приведённая масса поднятых грузов: | td:5678,0",
          "th:Характеристическое число: | td:0,8"}},
        {"std_kran_optime_bMch_bQ_bNp.xsl", "data",
         {"thead th*2:Наработка крана", motor_hours + "11",
          "th:Суммарная приведённая масса поднятых грузов: | td:0,5",
          "th:Характеристическое число: | td:0,3"}},
        {"std_report_header.xsl", "root",
         {"thead th*2:Отчет регистратора параметров", "thead th*2:Данные от 28.03.2014 04:36:00"}},
        {"std_report_sign.xsl", "data",
         {"th:Данные регистратора параметров снял: | td:____________________"}},
        {"std_param_analog.xsl", "prib",
         {"td:L | td:Длина стрелы | td:м", "td:Q | td:Масса груза | td:т"}},
        {"std_param_digital.xsl", "prib",
         {"td:Действия | td:3 | td:[0] : Подъём\n[1] : Опускание\n[2] : Поворот\n"}},
    };
    // Maps each case's source name to a parsed document; at() throws for an unknown name.
    const std::map<std::string, xmlDocPtr> sources = {
        {"root", root.doc}, {"data", data.doc}, {"prib", prib.doc}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        // Comparing joined text prints both whole row lists when a sheet differs.
        EXPECT_EQ(join(apply_sheet(out(c.sheet), sources.at(c.source))), join(c.rows));
    }
}

TEST_F(TemplateSet, SheetsWriteHtmlThatKeepsTheCyrillicText) {
    // What the report engine inserts: the serialised transformation result.
    XmlDoc data(parse_text(data_xml()));
    xsltStylesheetPtr sheet =
        xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(out("std_cycles13.xsl").c_str()));
    ASSERT_NE(sheet, nullptr);
    xmlDocPtr result = xsltApplyStylesheet(sheet, data.doc, nullptr);
    ASSERT_NE(result, nullptr);
    xmlChar* text = nullptr;
    int len = 0;
    // Serialising through the sheet gives the html text the report engine inserts. It must hold
    // the heading as windows-1251 bytes and carry no XML declaration.
    ASSERT_EQ(xsltSaveResultToString(&text, &len, result, sheet), 0);
    const std::string html(reinterpret_cast<const char*>(text), std::size_t(len));
    xmlFree(text);
    xmlFreeDoc(result);
    xsltFreeStylesheet(sheet);
    EXPECT_NE(html.find(cp1251("<th colspan=\"2\">Статистика поднятых грузов</th>")), std::string::npos) << html;
    EXPECT_EQ(html.find("<?xml"), std::string::npos);
}

struct LayoutCase {
    const char* file;
    const char* param_list_page;
};

TEST_F(TemplateSet, ReportLayoutsListTheirPages) {
    // Both layouts list the same frames, head, tail and page break, and differ only in the
    // parameter list page.
    for (const LayoutCase& c : {LayoutCase{"std_report.xml", "std_param_list.htm"},
                                LayoutCase{"report_pl2p.xml", "std_param_list_2p.htm"}}) {
        SCOPED_TRACE(c.file);
        XmlDoc doc(parse_file(out(c.file)));
        ASSERT_NE(doc.doc, nullptr);
        xmlNodePtr root = xmlDocGetRootElement(doc.doc);
        EXPECT_EQ(node_name(root), "report");
        std::vector<std::string> parts;
        // Children of template are the frames, listed with file name, selected flag and caption.
        // The other root children (head, tail and pagebreak) give only their name and file.
        for (xmlNodePtr c2 : element_children(root)) {
            if (node_name(c2) == "template") {
                for (xmlNodePtr f : element_children(c2))
                    parts.push_back(node_name(f) + " " + attr(f, "fname") + " " + attr(f, "selected") + " " +
                                    cell_text(f));
            } else {
                parts.push_back(node_name(c2) + " " + attr(c2, "fname"));
            }
        }
        const std::vector<std::string> expected = {
            "frame front_page.htm True Титульный лист",
            "frame std_table_opr.htm True Таблица оперативных данных",
            "frame std_table_ovr.htm <none> Таблица перегрузок",
            "frame std_chart_opr.htm <none> График оперативных данных",
            std::string("frame ") + c.param_list_page + " True Приложение. Список параметров прибора",
            "head std_head.htm",
            "tail std_tail.htm",
            "pagebreak std_pagebreak.htm",
        };
        EXPECT_EQ(join(parts), join(expected));
    }
}

// Pages: the report tags and fixed texts each one carries, in order.
TEST_F(TemplateSet, PagesCarryTheirTagsInOrder) {
    const std::string spacer = "<tr><td colspan=\"2\">&nbsp;</td></tr>";
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"front_page.htm",
         {"<table class=\"main_report\"", "<#apply_xsl src=root template=std_report_header.xsl>", spacer,
          "<#apply_xsl src=root template=std_basic_info_qmax.xsl>", spacer,
          "<#apply_xsl src=data template=std_cycles13.xsl>", spacer,
          "<#apply_xsl src=data template=std_kran_optime_Mch_qsum_Np.xsl>", spacer,
          "<#apply_xsl src=data template=std_blocks3_ovr_tbl1.xsl>", spacer,
          "<#apply_xsl src=data template=std_report_sign.xsl>", "</table>"}},
        {"std_chart_opr.htm",
         {"<p class=\"page_header\">График оперативных данных</p>", "align=\"center\"",
          "<img src=<#data_chart fname=\"chart.png\" height=400 width=650>>"}},
        {"std_head.htm",
         {"<html>", "<head>", "charset=windows-1251", "<title>Отчет</title>",
          "<#use_css src=\"std_styles.css\">", "</head>", "<body>"}},
        {"std_tail.htm", {"</body>", "</html>"}},
        {"std_pagebreak.htm",
         {"<!-- Начало новой страницы -->", "<hr class=\"pagebreak\">", "<br class=\"pagebreak\">"}},
        {"std_table_opr.htm", {"<#data_table rowcount=55 caption=\"Таблица оперативных данных\">"}},
        {"std_table_ovr.htm", {"<#rst_table rowcount=55 caption=\"Таблица перегрузок\">"}},
        {"std_param_list.htm",
         {"<p class=\"page_header\">Приложение. Список параметров прибора</p>", "<table class=\"param_list\"",
          "Таблица аналоговых параметров", "<th>Обозн.</th><th>Название</th><th>Ед. изм.</th>",
          "<#apply_xsl src=prib template=std_param_analog.xsl>", "</table>", "<br clear=\"all\">",
          "<br clear=\"all\">", "<table class=\"param_list\"", "Таблица дискретных параметров",
          "<th>Название</th><th>Число разрядов</th><th>Описание</th>",
          "<#apply_xsl src=prib template=std_param_digital.xsl>", "</table>"}},
        {"std_param_list_2p.htm",
         {"Приложение. Список параметров прибора", "<#apply_xsl src=prib template=std_param_analog.xsl>",
          "</table>", "<!-- Начало новой страницы -->", "<hr class=\"pagebreak\">",
          "<br class=\"pagebreak\">", "Таблица дискретных параметров",
          "<#apply_xsl src=prib template=std_param_digital.xsl>", "</table>"}},
        {"std_styles.css",
         {"body", "Arial", "12pt", "border-collapse: collapse", "p.page_header", "table.param_list",
          "width: 50%;", "dashed", "padding: 3px", "white-space: nowrap", "bitlist_values", "11pt",
          "table.main_report", "width: 70%;", "table.rp_data", "7pt", "br.pagebreak", "display: block",
          "@media print", "hr.pagebreak", "display: none", "page-break-after: always"}},
    };
    for (const auto& [file, needles] : cases) {
        std::vector<std::string> cp;
        // The files are stored in windows-1251, so needles are converted before searching. A
        // failure prints the file as UTF-8 to stay readable.
        for (const auto& n : needles) cp.push_back(cp1251(n));
        EXPECT_TRUE(contains_in_order(read_file(out(file)), cp)) << file << ":\n" << utf8(read_file(out(file)));
    }
    // The pages themselves hold no report tags but those listed.
    EXPECT_EQ(read_file(out("std_table_opr.htm")),
              cp1251("<#data_table rowcount=55 caption=\"Таблица оперативных данных\">\r\n"));
}

// ---------------------------------------------------------------------------
// qvb001_01's table.

TEST(TemplateTables, Qvb001TableAddsTheMotorHourSheetAndItsFrontPage) {
    TempDir dir;
    const std::string dump = dir.file("dump.qvb");
    // A different format ("VTK500-20", 1, 1), so the description must read Mdf "001-01" while
    // keeping the file name 004-01.xml.
    DumpBuilder().format("VTK500-20", 1, 1).save(dump);
    kit_set_qvb_name(dump.c_str());
    fs::create_directory(dir.path() / "out");
    const std::string out = dir.prefix() + "out/";
    write_report_templates_with(out.c_str(), stub_param_descr, QVB001_TEMPLATE_TABLE_REST,
                                QVB001_TEMPLATE_REST_COUNT);

    // The qvb001 table writes every standard file plus one more sheet.
    std::set<std::string> expected(kStdNames.begin(), kStdNames.end());
    expected.insert("std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl");
    EXPECT_EQ(files_in(dir.path() / "out"), expected);

    // This front page has two spacer rows before the motor-hour sheet, and it uses the sw variant
    // of the blocks sheet in place of the ovr one.
    const std::string spacer = "<tr><td colspan=\"2\">&nbsp;</td></tr>\r\n";
    EXPECT_TRUE(contains_in_order(
        read_file(out + "front_page.htm"),
        {"<#apply_xsl src=data template=std_cycles13.xsl>\r\n", "\t" + spacer + "\t" + spacer +
                                                                    "\t<#apply_xsl src=data template=std_kran_optime_Mch_qsum_Np.xsl>",
         "<#apply_xsl src=data template=std_blocks3_sw_tbl1.xsl>"}));
    EXPECT_EQ(read_file(out + "front_page.htm").find("std_blocks3_ovr_tbl1"), std::string::npos);

    XmlDoc data(parse_text(data_xml()));
    // The extra sheet reads six of the b* values of the data document.
    EXPECT_EQ(join(apply_sheet(out + "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl", data.doc)),
              join({"thead th*2:Наработка крана", "th:\"Моточасы\", час: | td:11",
                    "th:Режим нагружения: | td:K2", "th:Коэффициент распределения нагрузок: | td:0,5",
                    "th:Характеристическое число: | td:0,3", "th:Класс использования: | td:U4",
                    "th:Группа режимов работы крана: | td:A5"}));
    EXPECT_NE(read_file(out + "004-01.xml").find("Mdf=\"001-01\""), std::string::npos);
}

TEST(TemplateTables, StandardRestMatchesTheEntryMacro) {
    // The param writer followed by the entry macro must rebuild the full table: 27 entries, one
    // per name in kStdNames, with the tail equal to STD_TEMPLATE_TABLE_REST element by element.
    const Template_writer table[] = {stub_param_descr, STD_TEMPLATE_ENTRIES};
    EXPECT_EQ(sizeof(table) / sizeof(table[0]), 27u);
    EXPECT_TRUE(std::equal(std::begin(STD_TEMPLATE_TABLE_REST), std::end(STD_TEMPLATE_TABLE_REST), table + 1));
    const Template_writer table1[] = {stub_param_descr, QVB001_TEMPLATE_ENTRIES};
    // The qvb001 macro has one entry more, 28 in all.
    EXPECT_EQ(sizeof(table1) / sizeof(table1[0]), 28u);
    // The extra sheet follows std_head.htm (entry 11).
    EXPECT_EQ(table1[11], write_tpl_std_head_htm);
    EXPECT_EQ(table1[12], write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl);
    EXPECT_EQ(table1[13], write_tpl_std_kran_optime_bMch_bQ_bNp_xsl);
}

// ---------------------------------------------------------------------------
// Line writer.

TEST(TemplateTextFile, WritesLinesWithCrLfAndGivesTheBareName) {
    TempDir dir;
    const char* const lines[] = {"a: 50%", "", "%%", "b"};
    // name starts as "junk" so the test can see the writer overwrite it.
    char name[TEMPLATE_NAME_ROOM] = "junk";
    EXPECT_EQ(write_text_file(dir.prefix().c_str(), "x.css", lines, 4, name), 1);
    EXPECT_STREQ(name, "x.css");
    // Every line, the empty one and the last included, gets CR LF, and '%' characters are written
    // unchanged.
    EXPECT_EQ(read_file(dir.file("x.css")), "a: 50%\r\n\r\n%%\r\nb\r\n");
}

TEST(TemplateTextFile, PathThatDoesNotFitWritesNothing) {
    TempDir dir;
    const std::string prefix = dir.prefix();
    const char* const lines[] = {"x"};
    char name[TEMPLATE_NAME_ROOM];
    // dir + name of KIT_PATH_SIZE - 1 characters fits, one more does not. The
    // name is split over folders to stay within the file system's limits.
    std::string sub = prefix;
    // Adds 200-character folders until fewer than 300 characters of KIT_PATH_SIZE remain, which
    // the last name then fills.
    while (sub.size() < KIT_PATH_SIZE - 300) {
        sub += std::string(200, 'd') + "/";
        fs::create_directory(sub);
    }
    // Makes the full path KIT_PATH_SIZE − 1 characters, the longest that still leaves room for the
    // terminator.
    const std::string fits(KIT_PATH_SIZE - 1 - sub.size(), 'f');
    EXPECT_EQ(write_text_file(sub.c_str(), fits.c_str(), lines, 1, name), 1);
    EXPECT_TRUE(fs::exists(sub + fits));
    const std::string too_long = fits + "g";
    // One character more returns 0 and creates no file.
    EXPECT_EQ(write_text_file(sub.c_str(), too_long.c_str(), lines, 1, name), 0);
    EXPECT_FALSE(fs::exists(sub + too_long));
}

TEST(TemplateTextFile, DirectoryThatDoesNotExistFails) {
    TempDir dir;
    const char* const lines[] = {"x"};
    char name[TEMPLATE_NAME_ROOM];
    // A prefix naming a folder that does not exist makes the writer return 0.
    EXPECT_EQ(write_text_file((dir.prefix() + "missing/").c_str(), "a.htm", lines, 1, name), 0);
}

// ---------------------------------------------------------------------------
// Placeholder substitution.

void value_name(char* out) { std::strcpy(out, "ONK-160"); }
void value_id(char* out) { std::strcpy(out, "004"); }
void value_ver(char* out) { std::strcpy(out, "01"); }
void value_tag_text(char* out) { std::strcpy(out, "%BBOX_FORMAT_ID%"); }

// Three entries, matching the count passed to substitute_tags.
const Tag_entry kFixedTags[3] = {
    {"%SYSTEM_NAME%", value_name}, {"%BBOX_FORMAT_ID%", value_id}, {"%BBOX_FORMAT_VER%", value_ver}};
// The system name's value looks like another tag.
const Tag_entry kTrickyTags[3] = {
    {"%SYSTEM_NAME%", value_tag_text}, {"%BBOX_FORMAT_ID%", value_id}, {"%BBOX_FORMAT_VER%", value_ver}};

struct SubstCase {
    std::string in;
    std::string out;
    const Tag_entry* tags;
};

TEST(TemplateSubstitution, ReplacesTagsAndKeepsEverythingElse) {
    using namespace std::string_literals;
    // Tags are exact and case-sensitive. A '%' that does not start a tag is copied and scanning
    // resumes at the next '%', so "%%SYSTEM_NAME%%" gives "%ONK-160%". Unfinished tags stay, and
    // NUL and high bytes pass through. A substituted value is not rescanned, so the tricky table's
    // tag-like value stays literal.
    const std::vector<SubstCase> cases = {
        {"<Title>%SYSTEM_NAME%</Title>\r\n", "<Title>ONK-160</Title>\r\n", kFixedTags},
        {"Mdf=\"%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%\"", "Mdf=\"004-01\"", kFixedTags},
        {"%BBOX_FORMAT_ID%", "004", kFixedTags},
        {"%BBOX_FORMAT_VER%", "01", kFixedTags},
        {"%SYSTEM_NAME%%SYSTEM_NAME%", "ONK-160ONK-160", kFixedTags},
        {"width: 50%;\r\n", "width: 50%;\r\n", kFixedTags},
        {"100%%BBOX_FORMAT_VER%", "100%01", kFixedTags},
        {"%SYSTEM_NAME", "%SYSTEM_NAME", kFixedTags},
        {"%SYSTEM_NAME x%", "%SYSTEM_NAME x%", kFixedTags},
        {"%%", "%%", kFixedTags},
        {"%%SYSTEM_NAME%%", "%ONK-160%", kFixedTags},
        {"%", "%", kFixedTags},
        {"", "", kFixedTags},
        {"%system_name%", "%system_name%", kFixedTags},
        {"\xC0\xE1\0%SYSTEM_NAME%\xFF"s, "\xC0\xE1\0ONK-160\xFF"s, kFixedTags},
        {"[%SYSTEM_NAME%]", "[%BBOX_FORMAT_ID%]", kTrickyTags},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string path = dir.file("t.xml");
        write_file(path, c.in);
        // The path is passed in a zero-filled buffer of KIT_PATH_SIZE bytes, the size every call
        // here gives it.
        std::vector<char> buf(path.begin(), path.end());
        buf.resize(KIT_PATH_SIZE, 0);
        EXPECT_EQ(substitute_tags(buf.data(), c.tags, 3), 1);
        EXPECT_EQ(read_file(path), c.out);
        // After a success only the original name remains; the "$" working copy is gone.
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"t.xml"});
    }
}

TEST(TemplateSubstitution, EmptyTableCopiesTheFile) {
    TempDir dir;
    const std::string path = dir.file("a.xml");
    write_file(path, "%SYSTEM_NAME%");
    std::vector<char> buf(path.begin(), path.end());
    buf.resize(KIT_PATH_SIZE, 0);
    // A count of 0 leaves the content unchanged and still returns 1.
    EXPECT_EQ(substitute_tags(buf.data(), kFixedTags, 0), 1);
    EXPECT_EQ(read_file(path), "%SYSTEM_NAME%");
}

TEST(TemplateSubstitution, FailureLeavesTheWrittenFileAsItIs) {
    TempDir dir;
    const std::string path = dir.file("a.xml");
    write_file(path, "<T>%SYSTEM_NAME%</T>");
    std::vector<char> buf(path.begin(), path.end());
    buf.resize(KIT_PATH_SIZE, 0);

    // The "$" copy cannot be created (a folder holds its name).
    fs::create_directory(path + "$");
    // With the "$" name taken by a folder, the call returns 0, the file keeps its text and the
    // folder is left in place.
    EXPECT_EQ(substitute_tags(buf.data(), kFixedTags, 3), 0);
    EXPECT_EQ(read_file(path), "<T>%SYSTEM_NAME%</T>");
    EXPECT_TRUE(fs::is_directory(path + "$"));
    fs::remove(path + "$");

    // A file that is not there: nothing is created.
    const std::string missing = dir.file("missing.xml");
    std::vector<char> mbuf(missing.begin(), missing.end());
    mbuf.resize(KIT_PATH_SIZE, 0);
    // A missing source returns 0 and leaves no "$" file behind.
    EXPECT_EQ(substitute_tags(mbuf.data(), kFixedTags, 3), 0);
    EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"a.xml"});
}

TEST(TemplateSubstitution, PathWithoutRoomForTheCopyNameIsLeftAlone) {
    TempDir dir;
    std::string sub = dir.prefix();
    while (sub.size() < KIT_PATH_SIZE - 300) {
        sub += std::string(200, 'd') + "/";
        fs::create_directory(sub);
    }
    // KIT_PATH_SIZE - 1 characters: the path fits, path + "$" does not.
    const std::string path = sub + std::string(KIT_PATH_SIZE - 1 - sub.size(), 'f');
    write_file(path, "%SYSTEM_NAME%");
    std::vector<char> buf(path.begin(), path.end());
    buf.resize(KIT_PATH_SIZE, 0);
    EXPECT_EQ(substitute_tags(buf.data(), kFixedTags, 3), 0);
    EXPECT_EQ(read_file(path), "%SYSTEM_NAME%");
    EXPECT_FALSE(fs::exists(path + "$"));

    // One character less leaves room for the "$".
    const std::string shorter = path.substr(0, path.size() - 1);
    write_file(shorter, "%SYSTEM_NAME%");
    std::vector<char> sbuf(shorter.begin(), shorter.end());
    sbuf.resize(KIT_PATH_SIZE, 0);
    EXPECT_EQ(substitute_tags(sbuf.data(), kFixedTags, 3), 1);
    EXPECT_EQ(read_file(shorter), "ONK-160");
}

// ---------------------------------------------------------------------------
// Placeholder values from the dump.

struct FormatCase {
    std::string system_name;  // as stored (windows-1251 bytes)
    std::uint16_t id, ver;
    std::string name, id_text, ver_text;
};

TEST(TemplateTagValues, ReadTheFormatSectionOfTheStoredDump) {
    // The name has &, <, > and " escaped (the apostrophe is kept), control bytes become '_', and
    // trailing spaces stay. At most 32 source characters are used, so 40 '&' give 32 "&amp;". The
    // id is padded to three digits and the version to two, while wider numbers such as 65535 stay
    // whole.
    const std::vector<FormatCase> cases = {
        {cp1251("ОНК-160"), 4, 1, cp1251("ОНК-160"), "004", "01"},
        {"VTK500 ", 123, 45, "VTK500 ", "123", "45"},
        {"A&B<C>\"D'", 65535, 100, "A&amp;B&lt;C&gt;&quot;D'", "65535", "100"},
        {"a\x01\x1f" "b", 0, 0, "a__b", "000", "00"},
        {std::string(32, 'N'), 1, 2, std::string(32, 'N'), "001", "02"},
        {std::string(40, '&'), 1, 2, [] {
             std::string s;
             for (int i = 0; i < 32; ++i) s += "&amp;";
             return s;
         }(), "001", "02"},
    };
    TempDir dir;
    const std::string dump = dir.file("d.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same dump path is rewritten for each case, and kit_set_qvb_name is called again each
        // time.
        DumpBuilder().format(c.system_name, c.id, c.ver).save(dump);
        kit_set_qvb_name(dump.c_str());
        char out[TAG_VALUE_ROOM];
        tag_value_system_name(out);
        EXPECT_EQ(std::string(out), c.name);
        tag_value_format_id(out);
        EXPECT_EQ(std::string(out), c.id_text);
        tag_value_format_ver(out);
        EXPECT_EQ(std::string(out), c.ver_text);
    }
    // tag_count matches the three value functions checked above.
    EXPECT_EQ(tag_count(), 3);
}

TEST(TemplateTagValues, UnreadableDumpGivesEmptyTexts) {
    TempDir dir;
    kit_set_qvb_name(dir.file("none.qvb").c_str());
    char out[TAG_VALUE_ROOM] = "x";
    for (Tag_value_fn fn : {tag_value_system_name, tag_value_format_id, tag_value_format_ver}) {
        // out is reset to "x" before each function, so an empty result shows that this function
        // cleared it.
        std::strcpy(out, "x");
        fn(out);
        EXPECT_STREQ(out, "");
    }
}

// ---------------------------------------------------------------------------
// Driver.

int writer_fails(const char*, char* name_out) {
    // Returning 0 marks a failed entry, which the driver skips.
    name_out[0] = 0;
    return 0;
}
int writer_names_missing_file(const char*, char* name_out) {
    // Names a file but reports failure, so the driver must not substitute into it.
    std::strcpy(name_out, "never_written.htm");
    return 0;
}
int writer_with_tag(const char* dir, char* name_out) {
    const char* const lines[] = {"<a>%SYSTEM_NAME%</a>"};
    return write_text_file(dir, "tagged.xml", lines, name_out);
}

TEST(TemplateDriver, SkipsFailedEntriesAndSubstitutesTheOthers) {
    TempDir dir;
    // A failing writer, a null entry and a failing writer that names a file are all skipped. Only
    // the last entry produces a file, and its placeholder is filled from kFixedTags.
    const Template_writer table[] = {writer_fails, nullptr, writer_names_missing_file, writer_with_tag};
    write_report_templates_tags(dir.prefix().c_str(), table, 4, kFixedTags, 3);
    EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"tagged.xml"});
    EXPECT_EQ(read_file(dir.file("tagged.xml")), "<a>ONK-160</a>\r\n");
}

} // namespace
