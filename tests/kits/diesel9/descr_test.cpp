// Parameter descriptions of the qvb009, qvb012 and qvb019 devices: the fixed
// text (windows-1251, CR LF, head, optional attributes, quoted bit texts),
// well-formed XML, and Param IDs that match the value functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crane4_kits.h"
#include "diesel9_kits.h"
#include "kit_test_util.h"

using diesel9::Device;

namespace {

// SetUp writes the device's description into a temporary directory. It requires the call to return
// 1 and to fill the name buffer with "<number>.xml". The raw windows-1251 bytes and their CR LF
// lines are kept for the tests.
class Diesel9Descr : public ::testing::TestWithParam<Device> {
protected:
    void SetUp() override {
        const Device& d = GetParam();
        char name[TEMPLATE_NAME_ROOM] = {};
        ASSERT_EQ(d.write_param_descr(dir.prefix().c_str(), name), 1);
        ASSERT_EQ(std::string(name), std::string(d.number) + ".xml");
        path = dir.file(name);
        bytes = kit_test::read_file(path);
        lines = kit_test::split_crlf(bytes);
    }
    kit_test::TempDir dir;
    std::string path, bytes;
    std::vector<std::string> lines;
};

TEST_P(Diesel9Descr, HeadIsTheFixedText) {
    const Device& d = GetParam();
    // Equal counts of "\n" and "\r\n" mean every line feed is preceded by CR, so no bare LF
    // occurs.
    EXPECT_EQ(kit_test::count_of(bytes, "\n"), kit_test::count_of(bytes, "\r\n"));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    // The %…% placeholders must stand literally in the written file.
    EXPECT_EQ(lines[1], "<Pribor Mdf=\"%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%\">");
    EXPECT_EQ(lines[2], "\t<Title>%SYSTEM_NAME%</Title>");
    EXPECT_EQ(lines[3], "\t<Description>" + kit_test::w1251(d.description) + "</Description>");
    EXPECT_EQ(lines[4], "\t<Parameters>");
    EXPECT_EQ(lines.back(), "</Pribor>");
}

// IDs 1..count in order; digital exactly where the value is a bit string,
// with one Bit per character.
TEST_P(Diesel9Descr, ParamsMatchTheValueFunction) {
    // Evaluates every parameter on an all-zero record. For a Digital parameter the returned bit
    // string fixes both Length and the number of Bit elements, and must consist only of '0'
    // characters. Any other type must be Analog.
    const Device& d = GetParam();
    crane4::Xml_doc doc(path);
    ASSERT_NE(doc.root(), nullptr) << "not well-formed";
    const auto params_el = crane4::children(doc.root(), "Parameters");
    ASSERT_EQ(params_el.size(), 1u);
    const auto params = crane4::children(params_el[0], "Param");
    ASSERT_EQ(int(params.size()), d.param_count);
    const std::vector<std::uint8_t> zeros(40, 0);
    for (int i = 0; i < d.param_count; ++i) {
        SCOPED_TRACE(i + 1);
        // IDs must run 1, 2, …, param_count in document order.
        EXPECT_EQ(crane4::attr(params[std::size_t(i)], "ID"), std::to_string(i + 1));
        const std::string type = crane4::attr(params[std::size_t(i)], "Type");
        if (type == "Digital") {
            const std::string v = crane4::frame_value(d.value_fn, zeros, i + 1);
            EXPECT_EQ(crane4::attr(params[std::size_t(i)], "Length"), std::to_string(v.size()));
            const auto lists = crane4::children(params[std::size_t(i)], "BitList");
            ASSERT_EQ(lists.size(), 1u);
            EXPECT_EQ(crane4::children(lists[0], "Bit").size(), v.size());
            EXPECT_EQ(v.find_first_not_of('0'), std::string::npos);
        } else {
            EXPECT_EQ(type, "Analog");
        }
    }
}

// test_name turns each device into a valid gtest parameter name.
INSTANTIATE_TEST_SUITE_P(Devices, Diesel9Descr, ::testing::ValuesIn(diesel9::devices()),
                         [](const auto& info) { return diesel9::test_name(info.param); });

struct Line_case {
    const char* number;
    const char* line;   // a whole line (UTF-8 here)
};

// Each case writes its kit's description into a fresh directory and looks for the line verbatim
// after windows-1251 conversion. Texts such as quote characters inside Bit elements are compared
// exactly as they stand here.
TEST(Diesel9DescrLines, KeyLinesStandAsWritten) {
    const Line_case cases[] = {
        {"009-01", "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"0\" max=\"90\">"},
        {"009-02", "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-30\" max=\"100\">"},
        {"009-01", "\t\t<Param ID=\"7\" Type=\"Analog\">"},
        {"009-01", "\t\t\t<Title ShortName=\"Nп\" EI=\"\">Кратность запасовки полиспаста</Title>"},
        {"009-03", "\t\t<Param ID=\"13\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmax=\"90\">"},
        {"009-03", "\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>"},
        {"009-03", "\t\t\t<Title ShortName=\"Kren X\" EI=\"°\">Угол крена продольный</Title>"},
        {"009-03", "\t\t<Param ID=\"9\" Type=\"Analog\" min=\"0\" max=\"40\">"},
        {"009-01", "\t\t<Param ID=\"14\" Type=\"Digital\" Length=\"13\">"},
        {"009-03", "\t\t<Param ID=\"17\" Type=\"Digital\" Length=\"13\">"},
        {"009-01", "\t\t\t\t\t<Bit Position=\"6\">\"стена\"</Bit>"},
        {"009-01", "\t\t\t\t\t<Bit Position=\"7\">\"потолок\"\"</Bit>"},
        {"009-02", "\t\t\t\t\t<Bit Position=\"6\">\"потолок\"</Bit>"},
        {"009-02", "\t\t\t\t\t<Bit Position=\"7\">\"стена\"\"</Bit>"},
        {"009-01", "\t\t\t\t\t<Bit Position=\"4\">\"вправо\"</Bit>"},
        {"012-01", "\t\t<Param ID=\"5\" Type=\"Analog\" min=\"0\" max=\"25.5\">"},
        {"012-01", "\t\t\t<Title ShortName=\"V\" EI=\"%\">Уровень жидкости в гидробаке</Title>"},
        {"012-01", "\t\t\t\t\t<Bit Position=\"1\">режим \"Настройка\"</Bit>"},
        {"012-01", "\t\t\t\t\t<Bit Position=\"3\">отказ датчка</Bit>"},
        {"019-01", "\t\t\t<Title ShortName=\"Азимут\" EI=\"град\">Угол азимута</Title>"},
        {"019-01", "\t\t<Param ID=\"11\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmax=\"90\">"},
        {"019-01", "\t\t<Param ID=\"13\" Type=\"Digital\" Length=\"7\">"},
        {"019-01", "\t\t\t\t\t<Bit Position=\"0\">блокировка при перегрузке люльки</Bit>"},
    };
    for (const Line_case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + ": " + c.line);
        kit_test::TempDir dir;
        char name[TEMPLATE_NAME_ROOM] = {};
        diesel9::device(c.number).write_param_descr(dir.prefix().c_str(), name);
        const auto lines = kit_test::split_crlf(kit_test::read_file(dir.file(name)));
        bool found = false;
        // found stays true once any line matches.
        for (const auto& l : lines) found = found || l == kit_test::w1251(c.line);
        EXPECT_TRUE(found);
    }
}

} // namespace
