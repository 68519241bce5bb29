// Parameter descriptions of the six kits: the fixed text as written
// (windows-1251, CR LF, TAB indentation with the BitList depth of each
// model), well-formed XML, and Param IDs that match the value functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "family1_kits.h"

using namespace family1;

namespace {

// Splits the raw bytes on CR LF only, so a bare LF stays inside its line. For example,
// "a\r\nb\r\n" and "a\r\nb" both give {"a", "b"}, and empty input gives no lines.
std::vector<std::string> split_crlf_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        // The text after the last CR LF, if any, becomes the final line. A trailing CR LF ends the
        // loop instead, because start then equals the size, so no empty line is added.
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        // Skips both terminator bytes so that the next line starts right after the LF.
        start = end + 2;
    }
    return lines;
}

// Counts only the TABs at the start of the line. A line made only of TABs returns its full length,
// and a line starting with spaces returns 0.
int leading_tabs(const std::string& line) {
    int n = 0;
    while (n < int(line.size()) && line[std::size_t(n)] == '\t') ++n;
    return n;
}

// Each kit writes its description once into a fresh temporary directory. Every test then reads the
// same raw bytes and the same CR LF lines.
class Family1Descr : public ::testing::TestWithParam<Kit> {
protected:
    void SetUp() override {
        const Kit& k = GetParam();
        // The writer fills this zeroed buffer with the file name it chose. The name is checked as
        // "NNN-VV.xml" before it is used to build the path.
        char name[TEMPLATE_NAME_ROOM] = {};
        // The writer takes the directory prefix, not a path to the file, and signals success by
        // returning 1.
        ASSERT_EQ(k.write_param_descr(dir_.prefix().c_str(), name), 1);
        ASSERT_EQ(std::string(name), std::string(k.number) + ".xml");
        path_ = dir_.file(name);
        bytes_ = read_file(path_);
        lines_ = split_crlf_lines(bytes_);
    }

    Temp_dir dir_;
    std::string path_;
    std::string bytes_;
    std::vector<std::string> lines_;
};

TEST_P(Family1Descr, IsWindows1251TextWithCrLfLines) {
    ASSERT_GE(bytes_.size(), 2u);
    // Because the file must end in CR LF, the split leaves "</Pribor>" as the last line rather
    // than an empty string.
    EXPECT_EQ(bytes_.substr(bytes_.size() - 2), "\r\n");
    // Every LF must follow a CR, and every CR must precede an LF. The ASSERTs stop at the first
    // stray byte and report its offset.
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (bytes_[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes_[i - 1] == '\r') << "bare LF at byte " << i;
        }
        if (bytes_[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes_.size() && bytes_[i + 1] == '\n');
        }
    }
    // Five lines guarantee that indexes 0 to 4 and size minus 2 exist before they are read.
    ASSERT_GE(lines_.size(), 5u);
    EXPECT_EQ(lines_[0], "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    EXPECT_EQ(lines_[1], "<Pribor Mdf=\"%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%\">");
    EXPECT_EQ(lines_[2], "\t<Title>%SYSTEM_NAME%</Title>");
    EXPECT_EQ(lines_[3], cp("\t<Description>Прибор безопасности крана %SYSTEM_NAME%</Description>"));
    EXPECT_EQ(lines_[4], "\t<Parameters>");
    EXPECT_EQ(lines_[lines_.size() - 2], "\t</Parameters>");
    EXPECT_EQ(lines_.back(), "</Pribor>");
}

// One TAB per depth; BitList one TAB deeper than its Title except in qvb001.
TEST_P(Family1Descr, IndentsOneTabPerDepthWithTheModelsBitListDepth) {
    const Kit& k = GetParam();
    // The Param lines sit at depth 2 and their Titles at depth 3. BitList sits at depth 3, or at
    // depth 4 when the kit's bitlist_deeper is set, and each Bit goes one TAB deeper. So qvb015_01
    // Bits carry five TABs.
    const int list_depth = k.bitlist_deeper ? 4 : 3;
    int bitlists = 0;
    for (const std::string& line : lines_) {
        SCOPED_TRACE(line);
        // The body drops the leading TABs, so the tag tests below ignore indentation. `rfind(x, 0)
        // == 0` is a prefix test.
        const std::string body = line.substr(std::size_t(leading_tabs(line)));
        if (body.rfind("<Param ", 0) == 0 || body == "</Param>") {
            EXPECT_EQ(leading_tabs(line), 2);
        }
        // The Title under Pribor sits at depth 1, and this condition excludes it. Every other
        // Title belongs to a Param.
        if (body.rfind("<Title", 0) == 0 && leading_tabs(line) != 1) {
            EXPECT_EQ(leading_tabs(line), 3);
        }
        if (body == "<BitList>") {
            ++bitlists;
            EXPECT_EQ(leading_tabs(line), list_depth);
        }
        if (body == "</BitList>") {
            EXPECT_EQ(leading_tabs(line), list_depth);
        }
        if (body.rfind("<Bit ", 0) == 0) {
            EXPECT_EQ(leading_tabs(line), list_depth + 1);
        }
    }
    // One BitList must appear per digital parameter in the kit's table, which catches a missing or
    // duplicated list.
    EXPECT_EQ(bitlists, k.table->digital_count);
}

// The lines the device descriptions are known to hold, exactly.
TEST_P(Family1Descr, HoldsTheModelsParamLines) {
    struct Expected_line {
        const char* kit;
        const char* line;   // UTF-8
    };
    // The lines are written in UTF-8 and converted before comparison, since the file holds
    // windows-1251 bytes. Only the entries for the kit under test are checked, each by an exact
    // match anywhere in the file.
    static const Expected_line expected[] = {
        {"001-01", "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-10\" max=\"100\">"},
        {"001-01", "\t\t\t<Title ShortName=\"UgStr\" EI=\"град\">Угол подъема стрелы</Title>"},
        {"001-01", "\t\t\t<Title ShortName=\"Nп\" EI=\"\">Кратность запасовки полиспаста</Title>"},
        {"001-01", "\t\t<Param ID=\"5\" Type=\"Analog\">"},
        {"001-01", "\t\t<Param ID=\"8\" Type=\"Analog\" min=\"0\" max=\"40\">"},
        {"001-01", "\t\t<Param ID=\"12\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmax=\"90\">"},
        {"001-01", "\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>"},
        {"001-01", "\t\t<Param ID=\"14\" Type=\"Digital\" Length=\"11\">"},
        {"001-01", "\t\t\t\t<Bit Position=\"4\">\"потолок\"\"</Bit>"},
        {"001-01", "\t\t\t\t<Bit Position=\"1\">\"настройка\"</Bit>"},
        {"001-01", "\t\t\t\t<Bit Position=\"1\">леб., тел.</Bit>"},
        {"015-01", "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-20\" max=\"105\">"},
        {"015-01", "\t\t\t<Title ShortName=\"UgStr\" EI=\"°\">Угол подъема стрелы</Title>"},
        {"015-01", "\t\t<Param ID=\"14\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"1400\" wmax=\"1300\">"},
        {"015-01", "\t\t\t<Title ShortName=\"Tmgs\" EI=\"°C\">Температура масла г.с.</Title>"},
        {"015-01", "\t\t<Param ID=\"18\" Type=\"Digital\" Length=\"8\">"},
        {"015-01", "\t\t<Param ID=\"19\" Type=\"Digital\" Length=\"11\">"},
        {"015-01", "\t\t\t\t\t<Bit Position=\"11\">лебедка вверх</Bit>"},
        {"015-01", "\t\t\t\t\t<Bit Position=\"0\">гусёк</Bit>"},
        {"015-01", "\t\t\t\t\t<Bit Position=\"2\">\"вправо\"</Bit>"},
        {"016-01", "\t\t<Param ID=\"2\" Type=\"Analog\" min=\"0\" max=\"63\">"},
        {"016-01", "\t\t\t<Title ShortName=\"Q(л)\" EI=\"т\">Масса груза в люльке</Title>"},
        {"016-01", "\t\t<Param ID=\"20\" Type=\"Analog\" min=\"0\" max=\"40\">"},
        {"016-01", "\t\t<Param ID=\"27\" Type=\"Digital\" Length=\"3\">"},
        {"016-01", "\t\t<Param ID=\"29\" Type=\"Digital\" Length=\"2\">"},
        {"016-01", "\t\t\t\t\t<Bit Position=\"4\">вправо</Bit>"},
        {"016-01", "\t\t\t\t\t<Bit Position=\"6\">\"стена\"</Bit>"},
        {"016-02", "\t\t<Param ID=\"2\" Type=\"Analog\" min=\"0\" max=\"60\">"},
        {"016-02", "\t\t\t<Title ShortName=\"Q(л)\" EI=\"кг\">Масса груза в люльке</Title>"},
        {"016-02", "\t\t<Param ID=\"18\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"1000\">"},
        {"016-02", "\t\t\t<Title ShortName=\"R(л)\" EI=\"м\">Вылет люльки</Title>"},
        {"016-02", "\t\t<Param ID=\"27\" Type=\"Digital\" Length=\"4\">"},
        {"016-02", "\t\t\t\t\t<Bit Position=\"0\">АУРСП в люльке</Bit>"},
        {"020-01", "\t\t\t<Title ShortName=\"Rpm\" EI=\"об/мин\">Скорость вращения двигателя</Title>"},
        {"020-01", "\t\t<Param ID=\"18\" Type=\"Digital\" Length=\"9\">"},
        {"020-01", "\t\t\t\t\t<Bit Position=\"0\">ускоренный ход</Bit>"},
        {"020-02", "\t\t<Param ID=\"18\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"255\">"},
        {"020-02", "\t\t\t<Title ShortName=\"KW\" EI=\"т\">Масса противовеса</Title>"},
        {"020-02", "\t\t<Param ID=\"19\" Type=\"Digital\" Length=\"9\">"},
        {"020-02", "\t\t<Param ID=\"22\" Type=\"Digital\" Length=\"2\">"},
    };
    const Kit& k = GetParam();
    int checked = 0;
    for (const auto& e : expected) {
        if (std::string(e.kit) != k.number) continue;
        ++checked;
        const std::string want = cp(e.line);
        bool found = false;
        for (const auto& l : lines_) found = found || l == want;
        EXPECT_TRUE(found) << "missing line: " << e.line;
    }
    // Requires at least one entry per kit, so a kit absent from the list fails instead of passing
    // vacuously.
    EXPECT_GT(checked, 0);
}

// Well-formed windows-1251 XML whose Param IDs are 1..N, N being the last
// parameter of the value function; digital parameters have as many Bit
// entries as their values have characters.
TEST_P(Family1Descr, ParsesAndItsParamIdsMatchTheValueFunction) {
    const Kit& k = GetParam();
    Xml_doc doc(path_);
    ASSERT_NE(doc.doc, nullptr) << "does not parse";
    ASSERT_STREQ(reinterpret_cast<const char*>(doc.root()->name), "Pribor");
    // The description is compared after XML parsing with a UTF-8 literal. The raw-line test above
    // compares the converted bytes instead.
    EXPECT_EQ(text(child(doc.root(), "Description")), "Прибор безопасности крана %SYSTEM_NAME%");
    const auto params = children(child(doc.root(), "Parameters"), "Param");
    ASSERT_EQ(int(params.size()), k.param_count);

    // Uses an all-zero record of 64 bytes. Each digital value is then expected to be all '0'
    // characters, and each analog value must parse as a number.
    const std::vector<std::uint8_t> zero(64, 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int id = std::atoi(attr(params[i], "ID").c_str());
        SCOPED_TRACE("Param " + std::to_string(id));
        // The IDs must run 1, 2, …, N in document order with no gap or repeat.
        EXPECT_EQ(id, int(i) + 1);
        const std::string value = frame_value(k, zero, id);
        ASSERT_FALSE(value.empty());
        const std::string type = attr(params[i], "Type");
        if (type == "Digital") {
            const auto bits = children(child(params[i], "BitList"), "Bit");
            // The value's length must equal the number of Bit entries, and their Position
            // attributes must read 0, 1, 2, … in order. For example, a Length="11" parameter needs
            // an 11-character value and 11 Bits.
            EXPECT_EQ(value.size(), bits.size());
            EXPECT_EQ(value.find_first_not_of('0'), std::string::npos);
            for (std::size_t b = 0; b < bits.size(); ++b)
                EXPECT_EQ(attr(bits[b], "Position"), std::to_string(b));
            EXPECT_FALSE(attr(params[i], "Length").empty());
        } else {
            EXPECT_EQ(type, "Analog");
            char* end = nullptr;
            // `strtod` must consume the whole value, so "0.00" and " 1.50" pass but "0.00 x"
            // fails. Leading spaces are accepted by `strtod`.
            std::strtod(value.c_str(), &end);
            EXPECT_EQ(*end, '\0') << "not a number: '" << value << "'";
            const xmlNodePtr title = child(params[i], "Title");
            ASSERT_NE(title, nullptr);
            EXPECT_FALSE(attr(title, "ShortName").empty());
            // Only the presence of EI is required; it may be empty, as in EI="" for Nп.
            EXPECT_NE(xmlHasProp(title, BAD_CAST "EI"), nullptr);
        }
    }
    // One past the last parameter must yield "", which matches the description's parameter count
    // to the end of the value function.
    EXPECT_EQ(frame_value(k, zero, k.param_count + 1), "");
}

// Runs every test once per kit from `kits()`, with each case named by `kit_test_name`.
INSTANTIATE_TEST_SUITE_P(Kits, Family1Descr, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
