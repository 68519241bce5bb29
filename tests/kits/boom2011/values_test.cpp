// Frame values of the six kits: hand-worked records per kit and the value
// of each parameter, and the parameter descriptions (well-formed, IDs equal
// to the numbers the value function answers).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "boom_kits.h"
#include "kit_test_util.h"
#include "qvb002/device.h"

using namespace boom2011;

namespace {

// A record given as (offset, byte) pairs over zeros.
struct Value_case {
    // A case holds for a kit when one blank-separated word equals the kit's number exactly.
    const char* kits;                              // numbers of the kits the case holds for, blank-separated
    // Offsets must be below 32, the length of the record that record_of builds.
    std::vector<std::pair<int, u8>> bytes;
    // The parameter number passed to the value function; expected is the exact text it must
    // answer.
    int n;
    const char* expected;
    const char* what;
};

// Builds a 32-byte zero record and overwrites only the listed offsets. A later pair at the same
// offset wins.
std::vector<u8> record_of(const Value_case& c) {
    std::vector<u8> r(32, 0);
    for (const auto& [off, b] : c.bytes) r[std::size_t(off)] = b;
    return r;
}

// OLDER_A is A without 002-04 and 002-041. HEAD holds the two kits whose parameter 2 is the
// boom-head angle.
const char* const A = "002-02 002-03 002-05 002-04 002-041";  // layout A, parameters 1..8
const char* const OLDER_A = "002-02 002-03 002-05";
const char* const HEAD = "002-04 002-041";

const std::vector<Value_case>& value_cases() {
    // The table is built once on first use. As a worked example, wind 0xD7 is 11010111, and bits
    // 0-5 give 010111, which is 23. Azimuth 0x5A is 90, and 0x08 in the high byte sets the sign,
    // giving -90. For layout B, 0xF7 keeps bits 0-2, which is 7, so 7*256+0xFF is 2047 and the
    // sign bit 3 is clear.
    static const std::vector<Value_case> cases = {
        // Wind speed: bits 0-5 of byte 4 (outputs in bits 6-7 do not count).
        {"002-01 002-02 002-03 002-05 002-04 002-041", {{4, 0xD7}}, 1, "23", "wind"},
        // Azimuth: magnitude bits 0-10, sign bit 3 of the high byte.
        {A, {{6, 0x5A}, {7, 0x08}}, 3, "-90", "negative azimuth"},
        {A, {{6, 0x5A}, {7, 0x00}}, 3, "90", "positive azimuth"},
        {"002-01", {{8, 0x5A}, {9, 0x08}}, 3, "-90", "azimuth of layout B"},
        {"002-01", {{8, 0xFF}, {9, 0xF7}}, 3, "2047", "layout B azimuth magnitude is 11 bits"},
        // Path / boom-head angle.
        {A, {{8, 0x00}, {9, 0xFF}}, 2, "-1.00", "signed path word"},
        {HEAD, {{8, 0x80}, {9, 0x16}}, 2, "22.50", "boom-head angle"},
        {"002-01", {{6, 0x80}, {7, 0x01}}, 2, " 1.50", "9-bit path"},
        {"002-01", {{6, 0xFF}, {7, 0xFF}}, 2, " 2.00", "9-bit path ignores bits 9-15"},
        // Load mass, reach, height, maximum load.
        {"002-01 002-02 002-03 002-05 002-04 002-041", {{10, 0x80}, {11, 0x01}}, 4, " 1.50", "load mass"},
        {"002-01 002-02 002-03 002-05 002-04 002-041", {{12, 0x00}, {13, 0x0C}}, 5, "12.00", "reach"},
        {A, {{14, 0x00}, {15, 0xFF}}, 6, "-1.00", "signed height"},
        {"002-01", {{14, 0x00}, {15, 0xFF}}, 6, "255.00", "unsigned height of layout B"},
        {"002-01 002-02 002-03 002-05 002-04 002-041", {{16, 0x40}, {17, 0x19}}, 7, "25.25", "maximum load"},
        {"002-01 002-02 002-03 002-05 002-04 002-041", {{18, 87}}, 8, "87", "degree of loading"},
        // Inputs: positions 2, 1, 0 from bits 5, 6, 7.
        {OLDER_A, {{7, 0xA0}}, 9, "101", "inputs 0 and 2"},
        {OLDER_A, {{7, 0x80}}, 9, "001", "input 0 is the last character"},
        {"002-04", {{7, 0x40}}, 9, "010", "inputs of qvb002_04"},
        {"002-041", {{7, 0x40}}, 14, "010", "inputs of qvb002_041"},
        {"002-01", {{9, 0x20}}, 9, "100", "inputs of layout B"},
        // Outputs: positions 12..0.
        {OLDER_A, {{5, 0x21}, {4, 0x80}}, 10, "1000011000000", "outputs from bytes 5 and 4"},
        {OLDER_A, {{19, 0x08}}, 10, "0000000000001", "output 0 in byte 19 bit 3"},
        {OLDER_A, {{19, 0x80}}, 10, "0000000010000", "output 4 in byte 19 bit 7"},
        {"002-04", {{19, 0x88}}, 10, "0000000010001", "outputs of qvb002_04"},
        {"002-041", {{5, 0x01}, {4, 0x40}}, 15, "0000010100000", "outputs of qvb002_041"},
        {"002-01", {{7, 0x08}, {19, 0xF8}}, 10, "0000000000001", "layout B takes outputs 0-4 from byte 7"},
        // Flags.
        {OLDER_A, {{5, 0x80}}, 11, "01", "flag 0 in byte 5 bit 7"},
        {"002-01", {{5, 0x40}}, 11, "10", "flag 1 in byte 5 bit 6"},
        {"002-04", {{19, 0x04}, {5, 0xC0}}, 11, "1101", "horizontal boom"},
        {"002-04", {{19, 0x00}}, 11, "0010", "inclined boom"},
        {"002-041", {{19, 0x04}, {5, 0x40}}, 16, "1001", "flags of qvb002_041"},
        // Raw sensor values of qvb002_041.
        {"002-041", {{20, 0x39}, {21, 0x30}}, 9, "12345", "boom-head sensor"},
        {"002-041", {{26, 0x01}, {27, 0x00}}, 12, "1", "height sensor"},
        {"002-041", {{28, 0xFF}, {29, 0xFF}}, 13, "65535", "force sensor is unsigned"},
        // The frame ends after the last parameter; 0 gives nothing.
        {"002-01 002-02 002-03 002-05 002-04", {{4, 1}}, 12, "", "past the last parameter"},
        {"002-041", {{4, 1}}, 17, "", "past the last parameter of qvb002_041"},
        {"002-01 002-02 002-03 002-05 002-04 002-041", {{4, 1}}, 0, "", "parameter 0"},
        // Overload without a load in qvb002_05: load and degree of loading 0.
        {"002-05", {{19, 0x18}, {18, 0xFF}, {10, 0x00}, {11, 0xFF}}, 4, " 0.00", "no-load overload: load"},
        {"002-05", {{19, 0x18}, {18, 0xFF}, {10, 0x00}, {11, 0xFF}}, 8, "0", "no-load overload: degree"},
        {"002-05", {{19, 0x18}, {18, 0xFF}, {10, 0x00}, {11, 0xFF}}, 10, "0000000000011", "no-load overload: outputs"},
        {"002-05", {{19, 0x18}, {18, 0xFF}, {10, 0x00}, {11, 0xFF}, {5, 0x40}}, 4, "255.00",
         "a flag set: load unchanged"},
        {"002-05", {{19, 0x18}, {18, 0xFF}, {10, 0x00}, {11, 0xFF}, {5, 0x40}}, 8, "255", "a flag set: degree unchanged"},
        {"002-02 002-03", {{19, 0x18}, {18, 0xFF}, {10, 0x00}, {11, 0xFF}}, 4, "255.00", "no fix-up in qvb002_02"},
    };
    return cases;
}

// Splits on single blanks and drops empty words, so repeated, leading or trailing blanks add
// nothing. An empty string gives an empty list.
std::vector<std::string> split_words(const char* s) {
    std::vector<std::string> out;
    std::string cur;
    for (; *s; ++s) {
        if (*s == ' ') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += *s;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

class Boom2011FrameValues : public ::testing::TestWithParam<Kit> {};

TEST_P(Boom2011FrameValues, HandWorkedRecords) {
    const Kit& k = GetParam();
    // Counts the cases that hold for this kit. The check at the end fails a kit that no case
    // names, so a mistyped number cannot silently skip it.
    int checked = 0;
    for (const Value_case& c : value_cases()) {
        bool applies = false;
        // Exact comparison, so "002-04" does not match "002-041".
        for (const auto& n : split_words(c.kits)) applies |= n == k.number;
        if (!applies) continue;
        ++checked;
        EXPECT_EQ(frame_value(k.value_fn, record_of(c), c.n), c.expected) << c.what << " (parameter " << c.n << ")";
    }
    EXPECT_GT(checked, 0);
}

TEST_P(Boom2011FrameValues, EveryParameterHasTextAndNoneFollows) {
    const Kit& k = GetParam();
    // Every byte is 0x5C, so no parameter reads as all zeros. Each of 1..param_count must give
    // non-empty text no longer than 13 characters, the length of the longest output strings in the
    // cases above.
    const std::vector<u8> record(32, 0x5C);
    for (int n = 1; n <= k.param_count; ++n) {
        const std::string v = frame_value(k.value_fn, record, n);
        EXPECT_FALSE(v.empty()) << n;
        EXPECT_LE(v.size(), 13u) << n;
    }
    // Both the first number past the last parameter and 255 must give empty text.
    EXPECT_EQ(frame_value(k.value_fn, record, k.param_count + 1), "");
    EXPECT_EQ(frame_value(k.value_fn, record, 255), "");
}

// The parameter description: well-formed, Param IDs 1..count in order,
// equal to the numbers the value function answers; digital lengths equal
// to their bit lists and to the value lengths.
TEST_P(Boom2011FrameValues, DescriptionMatchesTheValueFunction) {
    const Kit& k = GetParam();
    kit_test::TempDir dir;
    // The buffer is zeroed, and the writer must return 1 and fill in the file name it wrote.
    char name[TEMPLATE_NAME_ROOM] = {};
    ASSERT_EQ(k.write_param_descr(dir.prefix().c_str(), name), 1);
    EXPECT_STREQ(name, k.descr_file);
    Xml_doc doc(dir.file(name));
    ASSERT_NE(doc.doc, nullptr);
    EXPECT_EQ(node_name(doc.root()), "Pribor");
    // The description still carries the format placeholders at this stage, not their values.
    EXPECT_EQ(attr(doc.root(), "Mdf"), "%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%");
    const auto params = children(children(doc.root(), "Parameters").at(0), "Param");
    ASSERT_EQ(int(params.size()), k.param_count);
    // A 0xA5 fill gives each digital parameter a value whose length can be compared with its bit
    // list.
    const std::vector<u8> record(32, 0xA5);
    for (int i = 0; i < k.param_count; ++i) {
        EXPECT_EQ(attr(params[std::size_t(i)], "ID"), std::to_string(i + 1));
        const std::string value = frame_value(k.value_fn, record, i + 1);
        // A digital parameter needs Length equal to its number of Bit children, one value
        // character per bit, and Positions 0..n-1 in order. Any other parameter must be Analog.
        if (attr(params[std::size_t(i)], "Type") == "Digital") {
            const auto bits = children(children(params[std::size_t(i)], "BitList").at(0), "Bit");
            EXPECT_EQ(attr(params[std::size_t(i)], "Length"), std::to_string(bits.size()));
            EXPECT_EQ(value.size(), bits.size()) << "parameter " << i + 1;
            for (std::size_t b = 0; b < bits.size(); ++b) EXPECT_EQ(attr(bits[b], "Position"), std::to_string(b));
        } else {
            EXPECT_EQ(attr(params[std::size_t(i)], "Type"), "Analog");
        }
    }
    // Text check of the lines that differ between the kits.
    const std::string text = kit_test::read_file(dir.file(name));
    // Comparing with std::string compares the text of the number rather than pointers.
    if (k.number == std::string("002-01")) {
        EXPECT_NE(text.find("<Param ID=\"3\" Type=\"Analog\" min=\"0\" max=\"1080\">"), std::string::npos);
        EXPECT_NE(text.find("<Param ID=\"8\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmin=\"0\" wmax=\"90\">"),
                  std::string::npos);
        EXPECT_NE(text.find(kit_test::w1251("<Bit Position=\"0\">обнуление пути</Bit>")), std::string::npos);
    }
    if (k.number == std::string("002-05") || k.number == std::string("002-03")) {
        EXPECT_NE(text.find(kit_test::w1251("<Bit Position=\"0\">вход 3</Bit>")), std::string::npos);
    }
    if (k.number == std::string("002-041")) {
        // The file uses CRLF line ends and tab indentation, so the search text spells both out.
        EXPECT_NE(text.find(kit_test::w1251("<Param ID=\"13\" Type=\"Analog\" min=\"0\" max=\"655350\">\r\n"
                                            "\t\t\t<Title ShortName=\"Force\" EI=\"\">Значение датчика усилия</Title>")),
                  std::string::npos);
    }
    // This line is expected in the description of every kit.
    EXPECT_NE(text.find(kit_test::w1251("\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>")),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kits, Boom2011FrameValues, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

TEST(Boom2011SecondBuildDescription, NamesTheModelAndItsLimits) {
    kit_test::TempDir dir;
    char name[TEMPLATE_NAME_ROOM] = {};
    // Unlike the kit's writer, this build's description has the model name and format number
    // written in, not placeholders.
    ASSERT_EQ(qvb002::write_param_descr_002_041_second(dir.prefix().c_str(), name), 1);
    EXPECT_STREQ(name, "002-041.xml");
    const std::string text = kit_test::read_file(dir.file(name));
    const auto lines = kit_test::split_crlf(text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "<Pribor Mdf=\"002-041\">");
    EXPECT_EQ(lines[2], "\t<Title>VTK500-40</Title>");
    EXPECT_EQ(lines[3], kit_test::w1251("\t<Description>Прибор безопасности крана VTK500-40</Description>"));
    // The first '%' after <Parameters> must be the one in EI="%". The +4 steps over E, I, = and
    // the quote to land on it, so no placeholder '%' precedes it in the parameter list.
    EXPECT_EQ(text.find('%', text.find("<Parameters>")), text.find("EI=\"%\"") + 4);
    EXPECT_NE(text.find(kit_test::w1251("<Title ShortName=\"Force\" EI=\"кг\">")), std::string::npos);
    EXPECT_NE(text.find("<Param ID=\"9\" Type=\"Analog\" min=\"0\" max=\"65535\">"), std::string::npos);
    // The description must also parse as XML.
    Xml_doc doc(dir.file(name));
    EXPECT_NE(doc.doc, nullptr);
}

} // namespace
