// Frame values of the six lift kits, worked by hand from the record
// layouts; each case also names the parameter its ID has in the kit's own
// parameter description, so that the Par numbers and the Param IDs agree.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit_test_util.h"
#include "stat11_kits.h"

namespace {

// One hand-worked value. bytes are written into an otherwise zero record at the given offsets, n
// is the parameter number, and name must equal what the kit's own description gives that ID.
struct Value_case {
    const char* kit;                                // "011-VV"
    std::vector<std::pair<int, int>> bytes;         // offset, value
    int n;
    const char* name;    // ShortName (analog) or Title (digital) of Param n, UTF-8
    std::string expected;
};

// gtest uses this to show a failing case as kit, parameter and expected text.
void PrintTo(const Value_case& c, std::ostream* os) { *os << c.kit << " Par " << c.n << " " << c.expected; }

std::string zeros(int n) { return std::string(std::size_t(n), '0'); }

const std::vector<Value_case>& cases() {
    // Two-byte fields are low byte first: 0x9C, 0xFF is 0xFF9C = −100, shown as −10.0, and 0x39,
    // 0x30 is 0x3039 = 12345, shown as 1234.5. For wind, 0x3FFB = 16379 gives 1637.9 in every kit.
    // From 0x3FFC = 16380 up, qvb011_05 gives "-" while the others give the plain tenth. In
    // qvb011_01, an all-zero record gives parameter 10 as "111111", and 0x04 at offset 19 clears
    // its first digit.
    static const std::vector<Value_case> all = {
        // qvb011_04: signed tenths, field across a byte boundary, one-hot on the low four bits.
        {"011-04", {{6, 0x9C}, {7, 0xFF}}, 1, "AngStr", "-10.0"},
        {"011-04", {{4, 0x39}, {5, 0x30}}, 3, "AngShar", "1234.5"},
        {"011-04", {{11, 0x4C}, {12, 0xFF}}, 4, "g", "-180"},
        {"011-04", {{10, 105}}, 8, "Мз", "105"},
        {"011-04", {{25, 0xC0}, {26, 0x01}}, 11, "Отказы БУ", zeros(4) + "7" + zeros(13)},
        {"011-04", {{40, 0xF3}}, 13, "Управление", "1000"},
        {"011-04", {{33, 0xFF}, {34, 0xFA}}, 16, "PWM12", "64255"},
        // qvb011_04: the wind speed is a plain tenth over the whole word (no "-").
        {"011-04", {{19, 0xFB}, {20, 0x3F}}, 9, "Wind", "1637.9"},
        {"011-04", {{19, 0xFC}, {20, 0x3F}}, 9, "Wind", "1638.0"},
        {"011-04", {{19, 0x00}, {20, 0x40}}, 9, "Wind", "1638.4"},
        {"011-04", {{19, 0x00}, {20, 0x80}}, 9, "Wind", "3276.8"},
        {"011-04", {{19, 0xFF}, {20, 0xFF}}, 9, "Wind", "6553.5"},
        // qvb011_03
        {"011-03", {{38, 0x12}}, 11, "Управление", "0100"},
        {"011-03", {{35, 0x1B}}, 8, "Ограничения", "3210" + zeros(8)},
        {"011-03", {{7, 0x5A}, {8, 0x00}}, 2, "g", "90"},
        {"011-03", {{9, 0xFE}, {10, 0xFF}}, 3, "LStr", "6553.4"},
        {"011-03", {{31, 0x10}, {32, 0x27}}, 18, "PWM910", "10000"},
        {"011-03", {{15, 0xFC}, {16, 0x3F}}, 7, "Wind", "1638.0"},
        {"011-03", {{15, 0xFF}, {16, 0xFF}}, 7, "Wind", "6553.5"},
        // qvb011_05: wind "-" from 16380 on.
        {"011-05", {{15, 0xFC}, {16, 0x3F}}, 7, "Wind", "-"},
        {"011-05", {{15, 0xFB}, {16, 0x3F}}, 7, "Wind", "1637.9"},
        {"011-05", {{15, 0x00}, {16, 0x40}}, 7, "Wind", "-"},
        {"011-05", {{15, 0xFF}, {16, 0xFF}}, 7, "Wind", "-"},
        {"011-05", {{4, 0x9C}, {5, 0xFF}}, 1, "UgStr", "-10.0"},
        {"011-05", {{13, 0x0F}, {14, 0x00}}, 4, "R", "1.5"},
        {"011-05", {{35, 0x02}}, 9, "Управление", "0100"},
        {"011-05", {{20, 0x10}}, 10, "Отказы БУ", "1" + zeros(11)},
        // qvb011_06
        {"011-06", {{33, 1}}, 15, "Управление", "0010"},
        {"011-06", {{33, 0x11}}, 15, "Управление", "0000"},
        {"011-06", {{8, 255}}, 3, "LStr", "25.5"},
        {"011-06", {{50, 0x40}, {51, 0x1F}}, 7, "rpm", "8000"},
        {"011-06", {{16, 5 << 2}}, 13, "Отказы БУ2", "500"},
        {"011-06", {{34, 2}}, 20, "fl_crane", "2"},
        {"011-06", {{11, 0xFC}, {12, 0x3F}}, 6, "Wind", "1638.0"},
        {"011-06", {{11, 0xFF}, {12, 0xFF}}, 6, "Wind", "6553.5"},
        // qvb011_01: code lists, inverted and two-state fields.
        {"011-01", {{20, 3}}, 7, "Ограничения", "00000001001"},
        {"011-01", {{20, 0xFE}, {21, 0xFA}, {22, 1}, {23, 1}, {24, 1}, {25, 1}}, 8, "Отказы", "10001"},
        {"011-01", {{4, 0xF6}}, 1, "UgStr", "-10"},
        {"011-01", {{8, 255}}, 3, "LStr", "25.5"},
        {"011-01", {}, 10, "Блокировки", "111111"},
        {"011-01", {{19, 0x04}}, 10, "Блокировки", "011111"},
        {"011-01", {{12, 0x40}}, 11, "Входы", "10"},
        {"011-01", {{17, 0x18}}, 12, "Выходы", "1" + zeros(9)},
        {"011-01", {{26, 3}}, 9, "Управление", "1000"},
        // qvb011_02
        {"011-02", {{28, 13}, {29, 0xFE}, {30, 1}, {31, 1}, {32, 1}, {33, 1}}, 7, "Ограничения", "00000000010001"},
        {"011-02", {{28, 13}, {29, 0xFE}, {30, 1}, {31, 1}, {32, 1}, {33, 1}}, 8, "Отказы", "10000"},
        {"011-02", {{20, 2 << 3}}, 12, "Выходы", zeros(10)},
        {"011-02", {{20, 3 << 3}}, 12, "Выходы", "1" + zeros(9)},
        {"011-02", {{8, 0xFF}, {9, 0x00}}, 3, "LStr", "25.5"},
        {"011-02", {{14, 100}}, 6, "Мз", "100"},
    };
    return all;
}

// ID -> ShortName (analog) or Title (digital) of a kit's written description.
const std::map<int, std::string>& described_names(const stat11::Kit& k) {
    // Names are cached per kit number for the whole run, so each description is written and parsed
    // once. An empty map counts as not yet read, so a description without Param entries would be
    // parsed on every call.
    static std::map<std::string, std::map<int, std::string>> cache;
    auto& names = cache[k.number];
    if (names.empty()) {
        kit_test::TempDir dir;
        // The writer fills name with the bare file name it wrote inside the folder.
        char name[TEMPLATE_NAME_ROOM] = {};
        k.write_param_descr(dir.prefix().c_str(), name);
        stat11::Xml_doc doc(dir.file(name));
        for (xmlNodePtr p : stat11::children(stat11::child(doc.root(), "Parameters"), "Param")) {
            xmlNodePtr title = stat11::child(p, "Title");
            const bool digital = stat11::attr(p, "Type") == "Digital";
            // Digital parameters are named by their Title text and analog ones by the Title's
            // ShortName attribute. std::stoi throws if an ID is not numeric.
            names[std::stoi(stat11::attr(p, "ID"))] = digital ? stat11::text(title) : stat11::attr(title, "ShortName");
        }
    }
    return names;
}

class Stat11Values : public ::testing::TestWithParam<Value_case> {};

TEST_P(Stat11Values, HandWorkedValue) {
    const Value_case& c = GetParam();
    const stat11::Kit& k = stat11::kit(c.kit);
    // 64 bytes covers the highest offset any case sets (51).
    std::vector<std::uint8_t> record(64, 0);
    for (const auto& [off, v] : c.bytes) record[std::size_t(off)] = std::uint8_t(v);
    EXPECT_EQ(stat11::frame_value(k, record, c.n), c.expected);
    const auto& names = described_names(k);
    // Asserted first because at() would throw for an ID the description lacks.
    ASSERT_TRUE(names.count(c.n));
    EXPECT_EQ(names.at(c.n), c.name);
}

// Test names allow only letters, digits and underscores, so "011-04" becomes "011_04", e.g.
// "qvb011_04_Par9_7". The index is appended because one kit and parameter appear in several cases.
INSTANTIATE_TEST_SUITE_P(Cases, Stat11Values, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name = std::string("qvb") + info.param.kit + "_Par" + std::to_string(info.param.n) + "_" +
                       std::to_string(info.index);
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

} // namespace
