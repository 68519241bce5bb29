// Frame values of the four MRDA701 kits, worked out by hand from the
// record layouts: one table of records, each case giving the text every
// kit writes for one parameter (or none where the kit lacks it).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "control7_kits.h"

using namespace control7;
using qvx::test::Bytes;
using qvx::test::Control7_fields;

namespace {

// Expected texts for qvb007_01, _02, _03 and _04; null: the kit has no such
// parameter.
using Per_kit = std::array<const char*, 4>;
// Gives the same expected text to all four kits; columns are indexed by format version minus one
// (see index()).
Per_kit all(const char* v) { return {v, v, v, v}; }

// One row of the table: the setter fills only the fields the case cares about and leaves the rest
// of a default Control7_fields, and the parameter is found by its ShortName or Title through
// Kit::id.
struct Value_case {
    const char* what;
    std::function<void(Control7_fields&)> set;   // fields of the record
    const char* param;                           // ShortName or Title (UTF-8)
    Per_kit expected;
};

const std::vector<Value_case>& value_cases() {
    // The first version divides the jib length by 256, so 20 gives 0.08. It also keeps only the
    // low byte of the mains voltage, so 415 - 256 = 159. Frequency is 40 + byte / 10, so 255 gives
    // 65.5. Supply and wind are byte / 4: 96 gives 24.00, and 0xA8 without bit 7 is 40, or 10.00.
    // In the bit strings position 0 is the last character, so ready (27.7) reads 0000001.
    static const std::vector<Value_case> cases = {
        {"boom angle 0x7F00, no correction", [](auto& f) { f.boom_angle = 0x7F00; }, "UgStr", all("127.00")},
        {"boom angle 5 padded to width 5", [](auto& f) { f.boom_angle = 0x0500; }, "UgStr", all(" 5.00")},
        {"jib angle 0x2D80", [](auto& f) { f.jib_angle = 0x2D80; }, "UgGus", all("45.50")},
        {"boom length ignores the two flag bits", [](auto& f) { f.boom_length = 0xC100; }, "LStr", all(" 1.00")},
        {"boom length 0x3FFF", [](auto& f) { f.boom_length = 0x3FFF; }, "LStr", all("64.00")},
        {"jib length 20: /256 in the first version", [](auto& f) { f.jib_azimuth = 20; }, "LGus",
         {" 0.08", "20", "20", "20"}},
        {"jib length 63 with azimuth and flag bits", [](auto& f) { f.jib_azimuth = 0xFFFF; }, "LGus",
         {" 0.25", "63", "63", "63"}},
        {"azimuth 0x2D40 is 181", [](auto& f) { f.jib_azimuth = 0x2D40; }, "g", all("181")},
        {"jib length of 0x2D40 is 0", [](auto& f) { f.jib_azimuth = 0x2D40; }, "LGus", {" 0.00", "0", "0", "0"}},
        {"azimuth without bit 15", [](auto& f) { f.jib_azimuth = 0xFFFF; }, "g", all("511")},
        {"force 65535", [](auto& f) { f.force = 0xFFFF; }, "F", all("65535")},
        {"load 0x1940", [](auto& f) { f.load = 0x1940; }, "Q", all("25.25")},
        {"reach 0x0080", [](auto& f) { f.reach = 0x0080; }, "R", all(" 0.50")},
        {"height 0xFFFF rounds up", [](auto& f) { f.height = 0xFFFF; }, "H", all("256.00")},
        {"max load 0x0001", [](auto& f) { f.q_max = 0x0001; }, "Qmax", all(" 0.00")},
        {"load degree 95", [](auto& f) { f.load_degree = 95; }, "Мз", all("95")},
        {"mains voltage 230", [](auto& f) { f.mains_voltage = 230; }, "U", all("230")},
        {"mains voltage 415 needs the word", [](auto& f) { f.mains_voltage = 415; }, "U",
         {"159", "415", "415", "415"}},
        {"current 1", [](auto& f) { f.current1 = 17; }, "I1", all("17")},
        {"current 2", [](auto& f) { f.current2 = 201; }, "I2", all("201")},
        {"frequency byte 100", [](auto& f) { f.frequency = 100; }, "FQ", {nullptr, nullptr, nullptr, "50.0"}},
        {"frequency byte 0", [](auto&) {}, "FQ", {nullptr, nullptr, nullptr, "40.0"}},
        {"frequency byte 255", [](auto& f) { f.frequency = 255; }, "FQ", {nullptr, nullptr, nullptr, "65.5"}},
        {"supply voltage byte 96", [](auto& f) { f.supply = 96; }, "Ubat", {nullptr, nullptr, "24.00", "24.00"}},
        {"wind byte 0xA8 (bit 7 is not wind)", [](auto& f) { f.wind = 0xA8; }, "wind",
         {nullptr, nullptr, "10.00", "10.00"}},
        {"wind byte 0xA8 sets power position 7", [](auto& f) { f.wind = 0xA8; }, "Питание",
         {"0000000", "0000000", "10000000", "10000000"}},
        {"power: ready (27.7) is position 0", [](auto& f) { f.b27 = 0x80; }, "Питание",
         {"0000001", "0000001", "00000001", "00000001"}},
        {"power: phase order (27.4) is position 2", [](auto& f) { f.b27 = 0x10; }, "Питание",
         {"0000100", "0000100", "00000100", "00000100"}},
        {"power: block error (27.1) is position 6", [](auto& f) { f.b27 = 0x02; }, "Питание",
         {"1000000", "1000000", "01000000", "01000000"}},
        {"overload (31.6) is position 0", [](auto& f) { f.b31 = 0x40; }, "Ограничения", all("000000000001")},
        {"min. reach (30.7) is position 2", [](auto& f) { f.b30 = 0x80; }, "Ограничения", all("000000000100")},
        {"lowering the boom (31.3) is position 11", [](auto& f) { f.b31 = 0x08; }, "Ограничения",
         all("100000000000")},
        {"limitations ignore the other bits of 30 and 31", [](auto& f) { f.b30 = 0x07; f.b31 = 0x80; },
         "Ограничения", all("000000000000")},
        {"boom down (29.1) is position 0", [](auto& f) { f.b29 = 0x02; }, "Действия", all("000000000001")},
        {"right track forward (28.6) is position 8", [](auto& f) { f.b28 = 0x40; }, "Действия",
         all("000100000000")},
        {"left track back (30.1) is position 11", [](auto& f) { f.b30 = 0x02; }, "Действия", all("100000000000")},
        {"travel (9.6) is flag position 0", [](auto& f) { f.boom_length = 0x4000; }, "Флаги", all("000001")},
        {"aux. hoist (11.7) is flag position 1", [](auto& f) { f.jib_azimuth = 0x8000; }, "Флаги", all("000010")},
        {"MRDA setup (27.0) is flag position 3", [](auto& f) { f.b27 = 0x01; }, "Флаги", all("001000")},
        {"tower (9.7) and handle setup (30.2)", [](auto& f) { f.boom_length = 0x8000; f.b30 = 0x04; }, "Флаги",
         all("110000")},
        {"operator (31.7) is flag position 2", [](auto& f) { f.b31 = 0x80; }, "Флаги", all("000100")},
        {"current meter (32.6) is position 4", [](auto& f) { f.sensors = 0x40; }, "Датчики", all("00010000")},
        {"right handle (32.4) is position 5", [](auto& f) { f.sensors = 0x10; }, "Датчики", all("00100000")},
        {"handle states are the bits of 33", [](auto& f) { f.handles = 0x81; }, "АУРСП", all("10000001")},
        {"left track drive (28.4) is position 5", [](auto& f) { f.b28 = 0x10; }, "Приводы", all("100000")},
        {"main hoist drive (28.0) is position 0", [](auto& f) { f.b28 = 0x01; }, "Приводы", all("000001")},
        {"drives ignore the action bits of 28", [](auto& f) { f.b28 = 0xC0; }, "Приводы", all("000000")},
    };
    return cases;
}

// Runs every value test once per kit; index() picks the kit's column of a Per_kit.
class Control7Values : public ::testing::TestWithParam<Kit> {
protected:
    // Expects a format version from 1 to 4, giving columns 0 to 3.
    std::size_t index() const { return std::size_t(GetParam().format().ver - 1); }
};

// For each case, builds a record in the kit's own layout from the case's fields and compares the
// kit's text for the named parameter. A null expectation instead requires that the kit has no such
// parameter, for which id returns 0.
TEST_P(Control7Values, RecordsGiveTheHandWorkedTexts) {
    const Kit& k = GetParam();
    for (const Value_case& c : value_cases()) {
        // Names the failing case, since all cases run inside one test.
        SCOPED_TRACE(c.what);
        Control7_fields fields;
        c.set(fields);
        const Bytes record = qvx::test::control7_record(k.format(), fields);
        const int n = k.id(c.param);
        const char* want = c.expected[index()];
        if (!want) {
            EXPECT_EQ(n, 0) << c.param;
            continue;
        }
        // ASSERT ends the whole test for this kit, so once a parameter is missing the later cases
        // of the table are not reported.
        ASSERT_GT(n, 0) << c.param;
        EXPECT_EQ(frame_value(k, record, n), want) << c.param;
    }
}

// The first version packs the electrical values one byte tighter; these
// bytes are placed by hand, not through the record builder.
TEST_P(Control7Values, ElectricalBytesLieWhereTheVersionKeepsThem) {
    const Kit& k = GetParam();
    const bool tight = k.format().ver == 1;
    // Forty zero bytes, with only offsets 22 to 27 set below.
    Bytes r(40, 0);
    // Byte 22 is the low byte of the mains voltage in later versions and the load degree in the
    // first.
    r[22] = 230 & 0xFF;
    r[23] = 1;                  // later versions: mains voltage 230 + 256
    r[24] = 95;
    r[25] = 17;
    r[26] = 0x80;               // first version: power "ready"; later: current 2
    r[27] = tight ? 0 : 0x80;   // later versions: power "ready"
    // In the first version each value sits one byte earlier: Мз at 22 (230), U at 23 (1), I1 at 24
    // (95), I2 at 25 (17) and power at 26. Later versions read U as the word at 22 (230 + 1 × 256
    // = 486), Мз at 24, I1 at 25, I2 at 26 (0x80 = 128) and power at 27.
    EXPECT_EQ(frame_value(k, r, k.id("Мз")), tight ? "230" : "95");
    EXPECT_EQ(frame_value(k, r, k.id("U")), tight ? "1" : "486");
    EXPECT_EQ(frame_value(k, r, k.id("I1")), tight ? "95" : "17");
    EXPECT_EQ(frame_value(k, r, k.id("I2")), tight ? "17" : "128");
    // Both layouts set bit 7 of their power byte, which is position 0 and so the last character.
    EXPECT_EQ(frame_value(k, r, k.id("Питание")).back(), '1');
}

// Parameter numbers run from 1 to param_count. 0, one past the end and 255 all give an empty text,
// while the last valid number gives a value.
TEST_P(Control7Values, NumbersOutsideTheParametersGiveAnEmptyText) {
    const Kit& k = GetParam();
    const Bytes record = qvx::test::sample_control7_record(k.format(), 7, {});
    EXPECT_EQ(frame_value(k, record, 0), "");
    EXPECT_EQ(frame_value(k, record, k.param_count() + 1), "");
    EXPECT_EQ(frame_value(k, record, 255), "");
    EXPECT_NE(frame_value(k, record, k.param_count()), "");
}

// Each digital value has one character per listed bit.
TEST_P(Control7Values, DigitalValuesHaveOneCharacterPerBit) {
    const Kit& k = GetParam();
    // Only versions 3 and 4 have the wind byte whose bit 7 adds power position 7, so their power
    // string is eight characters long.
    const bool power8 = k.format().ver >= 3;
    const std::vector<std::pair<const char*, std::size_t>> widths = {
        {"Ограничения", 12}, {"Действия", 12}, {"Флаги", 6}, {"Датчики", 8},
        {"АУРСП", 8},        {"Приводы", 6},   {"Питание", power8 ? 8u : 7u}};
    // Every byte is 0xFF, which sets each bit, so each digital text must be all '1's of exactly
    // its width.
    const Bytes record(64, 0xFF);
    for (const auto& [name, width] : widths)
        EXPECT_EQ(frame_value(k, record, k.id(name)), std::string(width, '1')) << name;
}

// One instance per kit, named by kit_test_name.
INSTANTIATE_TEST_SUITE_P(Kits, Control7Values, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
