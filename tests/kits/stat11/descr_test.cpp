// Parameter descriptions of the six lift kits: they parse, their header is
// the kit's own, their IDs run from 1 as the value function's parameters do,
// and every digital parameter has as many bits as its value has characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_test_util.h"
#include "stat11_kits.h"

namespace {

// Header facts one kit's description file must show: its file name, whether it is UTF-8 rather
// than windows-1251, the Pribor Mdf attribute and the Title.
struct Header {
    const char* kit;
    const char* file;
    bool utf8;
    const char* mdf;
    const char* title;
};

// 011-01 and 011-05 are written in UTF-8, the rest in windows-1251. The first four use Mdf 001 and
// the last two their own number.
const Header kHeaders[] = {
    {"011-01", "011-01.xml", true, "001", "MRDA612.10-20.60"},
    {"011-02", "011-02.xml", false, "001", "MRDA616"},
    {"011-03", "011-03.xml", false, "001", "MRDA617"},
    {"011-04", "011-04.xml", false, "001", "MRDA618"},
    {"011-05", "011-05.xml", true, "011-05", "MRDA620-06"},
    {"011-06", "011-06.xml", false, "011-06", "MRDA621"},
};

class Stat11Descr : public ::testing::TestWithParam<stat11::Kit> {};

TEST_P(Stat11Descr, HeaderEncodingAndIds) {
    const stat11::Kit& k = GetParam();
    const Header* h = nullptr;
    // Finds this kit's row; a kit without one leaves h null, and the assertion stops the test.
    for (const Header& x : kHeaders)
        if (std::string(x.kit) == k.number) h = &x;
    ASSERT_TRUE(h);

    kit_test::TempDir dir;
    char name[TEMPLATE_NAME_ROOM] = {};
    // write_param_descr writes under the directory prefix, must return 1, and puts the file name
    // it chose into name, which must fit TEMPLATE_NAME_ROOM.
    ASSERT_EQ(k.write_param_descr(dir.prefix().c_str(), name), 1);
    EXPECT_STREQ(name, h->file);
    const std::string raw = kit_test::read_file(dir.file(name));
    const std::string description = "Система безопасного управления и контроля автогидроподъемником";
    if (h->utf8) {
        // rfind with position 0 matches only at the very start, so this checks that the file
        // begins with the declaration.
        EXPECT_EQ(raw.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", 0), 0u);
        EXPECT_NE(raw.find("\t<Description>" + description + "</Description>\r\n"), std::string::npos);
    } else {
        EXPECT_EQ(raw.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n", 0), 0u);
        EXPECT_NE(raw.find(kit_test::w1251("\t<Description>" + description + "</Description>\r\n")),
                  std::string::npos);
    }
    EXPECT_NE(raw.find(std::string("<Pribor Mdf=\"") + h->mdf + "\">\r\n\t<Title>" + h->title + "</Title>\r\n"),
              std::string::npos);
    // No template placeholder may survive into the written file.
    EXPECT_EQ(raw.find("%SYSTEM_NAME%"), std::string::npos);
    EXPECT_EQ(raw.find("%BBOX_"), std::string::npos);

    stat11::Xml_doc doc(dir.file(name));
    ASSERT_TRUE(doc.root());
    EXPECT_EQ(stat11::text(stat11::child(doc.root(), "Description")), description);
    const auto params = stat11::children(stat11::child(doc.root(), "Parameters"), "Param");
    ASSERT_EQ(int(params.size()), k.param_count);

    // Uses an all-zero 64-byte record. Numbers 0 and param_count + 1 must give empty text, and
    // every number in between non-empty text, so Param IDs 1..param_count line up with the value
    // function's numbering.
    std::vector<std::uint8_t> record(64, 0);
    EXPECT_EQ(stat11::frame_value(k, record, 0), "");
    EXPECT_EQ(stat11::frame_value(k, record, k.param_count + 1), "");
    for (int i = 0; i < k.param_count; ++i) {
        xmlNodePtr p = params[std::size_t(i)];
        EXPECT_EQ(stat11::attr(p, "ID"), std::to_string(i + 1));
        const std::string value = stat11::frame_value(k, record, i + 1);
        EXPECT_FALSE(value.empty()) << "Par " << i + 1;
        // A digital value has one character per bit, so the BitList count, its 0-based positions
        // and Length must all equal the value's length. 011-02 parameter 7 is expected to carry no
        // Length.
        if (stat11::attr(p, "Type") == "Digital") {
            const auto bits = stat11::children(stat11::child(p, "BitList"), "Bit");
            EXPECT_EQ(bits.size(), value.size()) << "Par " << i + 1;
            for (std::size_t b = 0; b < bits.size(); ++b)
                EXPECT_EQ(stat11::attr(bits[b], "Position"), std::to_string(b));
            const std::string length = stat11::attr(p, "Length");
            if (std::string(k.number) == "011-02" && i + 1 == 7) EXPECT_EQ(length, "");
            else EXPECT_EQ(length, std::to_string(value.size())) << "Par " << i + 1;
        } else {
            // Any non-digital parameter must be Analog and have a Title.
            EXPECT_EQ(stat11::attr(p, "Type"), "Analog");
            EXPECT_TRUE(stat11::child(p, "Title"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kits, Stat11Descr, ::testing::ValuesIn(stat11::kits()),
                         [](const auto& info) { return stat11::kit_test_name(info.param); });

// Pins the exact CRLF lines of 011-02's parameter 6 and the opening of parameter 7, up to its
// first Bit.
TEST(Stat11DescrLines, LoadDegreeAndDigitalParamOfQvb011_02) {
    kit_test::TempDir dir;
    char name[TEMPLATE_NAME_ROOM] = {};
    stat11::kit("011-02").write_param_descr(dir.prefix().c_str(), name);
    const std::string raw = kit_test::read_file(dir.file(name));
    EXPECT_NE(raw.find(kit_test::crlf({"\t\t<Param ID=\"6\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"110\" wmax=\"100\">",
                                       "\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>",
                                       "\t\t</Param>",
                                       "\t\t<Param ID=\"7\" Type=\"Digital\">",
                                       "\t\t\t<Title>Ограничения</Title>",
                                       "\t\t\t<BitList>",
                                       "\t\t\t\t<Bit Position=\"0\">выдвижение стрелы в зоне с уменьшеным вылетом запрещено</Bit>"})),
              std::string::npos);
}

} // namespace
