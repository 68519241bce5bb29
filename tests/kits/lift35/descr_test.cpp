// Parameter descriptions of qvb003_01_MRDA610_20 and qvb005_01_MRDA600:
// windows-1251 text with CR LF lines, well-formed XML whose Param IDs follow
// the value functions, and the lines the device descriptions hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "kit_test_util.h"
#include "lift35_kits.h"

using namespace lift35;
using kit_test::split_crlf;
using kit_test::w1251;

namespace {

// Fixture run once per kit from kits(). SetUp writes the kit's parameter description into a fresh
// temporary directory and keeps the file's path, raw bytes and CR LF split lines for the tests.
// The ASSERTs in SetUp end a test before its body reads empty members.
class Lift35Descr : public ::testing::TestWithParam<Kit> {
protected:
    void SetUp() override {
        const Kit& k = GetParam();
        char name[TEMPLATE_NAME_ROOM] = {};
        // write_param_descr must return 1 and fill name. The buffer is zero-initialised with
        // TEMPLATE_NAME_ROOM bytes, so what the writer puts there is read as a terminated C
        // string.
        ASSERT_EQ(k.write_param_descr(dir_.prefix().c_str(), name), 1);
        // The file is named after the kit number, e.g. "003-01.xml", and is then found through
        // that name under the directory prefix.
        ASSERT_EQ(std::string(name), std::string(k.number) + ".xml");
        path_ = dir_.file(name);
        bytes_ = kit_test::read_file(path_);
        lines_ = split_crlf(bytes_);
    }
    // An exact whole-line match after converting the UTF-8 literal to windows-1251. Leading tabs
    // count, so the same text at a different nesting depth does not match.
    bool has_line(const char* utf8) const {
        return std::find(lines_.begin(), lines_.end(), w1251(utf8)) != lines_.end();
    }

    kit_test::TempDir dir_;
    std::string path_;
    std::string bytes_;
    std::vector<std::string> lines_;
};

TEST_P(Lift35Descr, IsWindows1251TextWithCrLfLines) {
    const Kit& k = GetParam();
    ASSERT_GE(bytes_.size(), 2u);
    // The file must end with CR LF. The next check then requires every LF in the file to belong to
    // a CR LF pair, so there is no bare LF anywhere.
    EXPECT_EQ(bytes_.substr(bytes_.size() - 2), "\r\n");
    EXPECT_EQ(kit_test::count_of(bytes_, "\n"), kit_test::count_of(bytes_, "\r\n"));
    // Five lines are needed before indexing the fixed header lines; the ASSERT stops the test
    // before an out-of-range index.
    ASSERT_GE(lines_.size(), 5u);
    EXPECT_EQ(lines_[0], "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    // The %...% placeholders are written literally in the kit's own output.
    EXPECT_EQ(lines_[1], "<Pribor Mdf=\"%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%\">");
    EXPECT_EQ(lines_[2], "\t<Title>%SYSTEM_NAME%</Title>");
    // Only 003-01 sets older_build. It gets a fixed description text, while 005-01 refers to the
    // system name placeholder.
    EXPECT_EQ(lines_[3], k.older_build
                             ? w1251("\t<Description>Система безопасного управления и контроля "
                                     "автоподъемниками</Description>")
                             : w1251("\t<Description>Система управления %SYSTEM_NAME%</Description>"));
    EXPECT_EQ(lines_[4], "\t<Parameters>");
    // Parameters closes on the next-to-last line, so only the closing Pribor tag follows it.
    EXPECT_EQ(lines_[lines_.size() - 2], "\t</Parameters>");
    EXPECT_EQ(lines_.back(), "</Pribor>");
}

// Param n is the value function's parameter n: IDs 1..N in the device's
// order (analog and digital mixed in qvb003_01), each digital Param with one
// Bit per character of its value and Length equal to that count.
TEST_P(Lift35Descr, ParamIdsFollowTheValueFunction) {
    const Kit& k = GetParam();
    Xml_doc doc(path_);
    // Xml_doc leaves doc null when parsing fails. Asserting here keeps the child lookups below off
    // a null tree.
    ASSERT_NE(doc.doc, nullptr) << "the description does not parse";
    const auto params = children(child(doc.root(), "Parameters"), "Param");
    // The number of Param elements must equal the kit's params list: 27 for 003-01 and 16 for
    // 005-01.
    ASSERT_EQ(int(params.size()), k.param_count());
    // An all-zero record; frame_value pads it with zeros to the frame buffer, so every parameter
    // reads zero.
    const std::vector<u8> zeros(64, 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int n = int(i + 1);
        SCOPED_TRACE(k.params[i]);
        // IDs must run 1, 2, 3 … with no gap, each equal to the element's position plus one.
        EXPECT_EQ(attr(params[i], "ID"), std::to_string(n));
        const xmlNodePtr title = child(params[i], "Title");
        const std::string value = frame_value(k, zeros, n);
        // Analog parameters are matched by their ShortName attribute, digital ones by the Title
        // text, as the params list stores them.
        if (attr(params[i], "Type") == "Analog") {
            EXPECT_EQ(attr(title, "ShortName"), k.params[i]);
            // The interlock values are four 2-bit digits, read as a number.
            const std::set<std::string> zero = {"0", " 0.00", "0000"};
            // Zero shows in one of three shapes, depending on the parameter: the integer "0", the
            // two-decimal width-5 " 0.00", or four interlock digits "0000".
            EXPECT_TRUE(zero.count(value)) << value;
        } else {
            EXPECT_EQ(attr(params[i], "Type"), "Digital");
            EXPECT_EQ(text(title), k.params[i]);
            const auto bits = children(child(params[i], "BitList"), "Bit");
            // A digital value has one character per Bit, so the zero record must give that many
            // '0' characters. For example, the 003-01 buttons Param with Length 7 gives "0000000".
            EXPECT_EQ(value, std::string(bits.size(), '0'));
            EXPECT_EQ(attr(params[i], "Length"), std::to_string(bits.size()));
            // Bits are listed in position order 0, 1, 2 … with none skipped.
            for (std::size_t b = 0; b < bits.size(); ++b) EXPECT_EQ(attr(bits[b], "Position"), std::to_string(b));
        }
    }
    // The ID one past the last parameter yields an empty string.
    EXPECT_EQ(frame_value(k, zeros, k.param_count() + 1), "");
}

// Lines of the descriptions, exactly (UTF-8 here, windows-1251 in the file).
TEST_P(Lift35Descr, HoldsTheDevicesLines) {
    // Sample lines of 003-01. Each must appear somewhere in the file as a whole line; the order
    // between them is not checked.
    static const std::vector<const char*> lines_003 = {
        "\t\t<Param ID=\"1\" Type=\"Analog\" Kind=\"Calc\" min=\"-20\" max=\"90\">",
        "\t\t\t<Title ShortName=\"UgStr\" EI=\"град\">Угол наклона стрелы</Title>",
        "\t\t<Param ID=\"3\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"126\" wmax=\"110\">",
        "\t\t\t<Title ShortName=\"Q\" EI=\"%\">Степень загрузки люльки</Title>",
        "\t\t<Param ID=\"4\" Type=\"Analog\" Kind=\"Calc\" min=\"0.1\" max=\"40\" wmin=\"0.5\" wmax=\"12\">",
        "\t\t\t<Title ShortName=\"R\" EI=\"м\">Вылет основной секции</Title>",
        "\t\t<Param ID=\"6\" Type=\"Analog\" min=\"0\" max=\"1022\">",
        "\t\t\t<Title ShortName=\"dats_ugaz\" EI=\"\">Азимут с датчика</Title>",
        "\t\t<Param ID=\"11\" Type=\"Digital\" Length=\"7\">",
        "\t\t\t<Title>Кнопки</Title>",
        "\t\t\t\t<BitList>",
        "\t\t\t\t\t<Bit Position=\"0\">вкл.доп.пульта</Bit>",
        "\t\t\t\t\t<Bit Position=\"3\">Вых. звук</Bit>",
        "\t\t\t\t\t<Bit Position=\"5\">rear_axle</Bit>",
        "\t\t<Param ID=\"16\" Type=\"Analog\" min=\"-100\" max=\"100\">",
        "\t\t\t<Title ShortName=\"left_ac_up\" EI=\"%\">Левая верхняя рукоятка, ось АС</Title>",
        "\t\t<Param ID=\"20\" Type=\"Digital\" Length=\"4\">",
        "\t\t\t\t\t<Bit Position=\"0\">вкл.ось А</Bit>",     // Cyrillic А
        "\t\t<Param ID=\"21\" Type=\"Analog\" min=\"0\" max=\"3333\">",
        "\t\t\t<Title ShortName=\"lock_left\" EI=\"\">Блокировки по левой рукоятке</Title>",
        "\t\t\t<Title ShortName=\"right_ac_up\" EI=\"\">Правая верхняя рукоятка, ось АС</Title>",
        "\t\t<Param ID=\"26\" Type=\"Digital\" Length=\"4\">",
        "\t\t\t\t\t<Bit Position=\"1\">вкл.ось C</Bit>",     // Latin C
        "\t\t<Param ID=\"27\" Type=\"Analog\" min=\"0\" max=\"3333\">",
    };
    // Sample lines of 005-01. The two Bit lines at Position 2 sit in different digital Params.
    static const std::vector<const char*> lines_005 = {
        "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"0\" max=\"125\">",
        "\t\t\t<Title ShortName=\"UgStr\" EI=\"град\">Угол подъема гуська</Title>",
        "\t\t<Param ID=\"6\" Type=\"Analog\">",
        "\t\t\t<Title ShortName=\"Nп\" EI=\"\">Кратность запасовки полиспаста</Title>",
        "\t\t<Param ID=\"7\" Type=\"Analog\">",
        "\t\t<Param ID=\"9\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"50\">",
        "\t\t<Param ID=\"13\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmax=\"90\">",
        "\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>",
        "\t\t<Param ID=\"14\" Type=\"Digital\" Length=\"4\">",
        "\t\t\t\t\t<Bit Position=\"1\">башенное исполн.</Bit>",
        "\t\t\t\t\t<Bit Position=\"2\">OUT3</Bit>",
        "\t\t\t\t\t<Bit Position=\"2\">ЛЭП</Bit>",
    };
    for (const char* line : GetParam().older_build ? lines_003 : lines_005) EXPECT_TRUE(has_line(line)) << line;
    // The left group's axis letters are Cyrillic, the right group's Latin.
    if (GetParam().older_build) {
        // Each variant must occur exactly once in the raw bytes. The trailing '<' ties the match
        // to the end of the Bit text. The first two use byte-escaped letters and the last two
        // plain ASCII letters.
        EXPECT_EQ(kit_test::count_of(bytes_, w1251("вкл.ось \xD0\x90<")), 1u);
        EXPECT_EQ(kit_test::count_of(bytes_, w1251("вкл.ось \xD0\xA1<")), 1u);
        EXPECT_EQ(kit_test::count_of(bytes_, w1251("вкл.ось A<")), 1u);
        EXPECT_EQ(kit_test::count_of(bytes_, w1251("вкл.ось C<")), 1u);
    }
}

// One instantiation per kit. kit_test_name supplies the suffix, "qvb003_01" or "qvb005_01".
INSTANTIATE_TEST_SUITE_P(Kits, Lift35Descr, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
