// Frame values of the qvb022, qvb006 and qvb008 devices: records with
// hand-worked values (scales, signs, masks, look-up tables, bit orders)
// checked against the value functions, and the number of values per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crane4_kits.h"

using namespace crane4;

namespace {

struct Poke {
    std::uint8_t offset;
    std::uint32_t value;
    std::uint8_t width;   // bytes, little-endian
};
Poke B(std::uint8_t offset, std::uint8_t v) { return {offset, v, 1}; }
Poke W(std::uint8_t offset, std::uint16_t v) { return {offset, v, 2}; }
Poke D(std::uint8_t offset, std::uint32_t v) { return {offset, v, 4}; }

std::vector<std::uint8_t> record_of(const std::vector<Poke>& pokes) {
    std::vector<std::uint8_t> r(64, 0);
    for (const Poke& p : pokes)
        for (unsigned i = 0; i < p.width; ++i) r[p.offset + i] = std::uint8_t(p.value >> (8 * i));
    return r;
}

struct Value_case {
    const char* device;        // "NNN-VV"
    std::vector<Poke> record;  // bytes set in an otherwise zero record
    int n;
    const char* expected;      // "" = no such parameter
};

const std::vector<Value_case>& value_cases() {
    static const std::vector<Value_case> cases = {
        // qvb022_01: signed double-word angles, hundredths, a signed byte, bit groups.
        {"022-01", {D(4, 0xFFFFFF00)}, 1, "-1.00"},
        {"022-01", {D(4, 0x00002D80)}, 1, "45.50"},
        {"022-01", {D(4, 0xFFFFFFFF)}, 1, "-0.00"},
        {"022-01", {D(8, 0x80000000)}, 2, "-8388608.00"},
        {"022-01", {D(8, 0xFFFFD300)}, 2, "-45.00"},
        {"022-01", {W(12, 0x0A80)}, 3, "10.50"},
        {"022-01", {W(14, 0x0140)}, 4, " 1.25"},
        {"022-01", {W(16, 0xFFFF)}, 5, "256.00"},
        {"022-01", {W(18, 359)}, 6, "359"},
        {"022-01", {W(20, 1234)}, 7, "12.34"},
        {"022-01", {W(20, 5)}, 7, " 0.05"},
        {"022-01", {B(22, 0xF6)}, 8, "-10"},
        {"022-01", {B(22, 0x7F)}, 8, "127"},
        {"022-01", {W(24, 2150)}, 9, "2150"},
        {"022-01", {W(26, 60000)}, 10, "600.00"},
        {"022-01", {W(28, 755)}, 11, " 7.55"},
        {"022-01", {B(30, 100)}, 12, "100"},
        {"022-01", {B(33, 0x01)}, 13, "00000001"},
        {"022-01", {B(33, 0x80)}, 13, "10000000"},
        {"022-01", {B(34, 0x02)}, 14, "00000010"},
        {"022-01", {B(35, 0x40)}, 15, "01000000"},
        {"022-01", {B(36, 0x80)}, 16, "0000000"},
        {"022-01", {B(36, 0x41)}, 16, "1000001"},
        {"022-01", {B(31, 0x05)}, 17, "00000101"},
        {"022-01", {B(32, 0x80)}, 18, "10000000"},
        {"022-01", {B(33, 0xFF)}, 19, ""},
        {"022-01", {B(33, 0xFF)}, 0, ""},

        // qvb006_01: loads x 256, wind in bits 0-5, flags from bytes 4 and 12.
        {"006-01", {W(6, 640)}, 1, "2.50"},
        {"006-01", {W(6, 0xFFFF)}, 1, "256.00"},
        {"006-01", {B(10, 87)}, 2, "87"},
        {"006-01", {W(8, 0x0180)}, 3, "1.50"},
        {"006-01", {B(11, 120)}, 4, "120"},
        {"006-01", {B(4, 0xC5)}, 5, "5"},
        {"006-01", {B(4, 0xC5)}, 8, "101"},
        {"006-01", {B(12, 0x01)}, 8, "010"},
        {"006-01", {B(5, 0x01)}, 6, "10000"},
        {"006-01", {B(5, 0x10)}, 6, "00001"},
        {"006-01", {B(5, 0x20)}, 7, "100"},
        {"006-01", {B(5, 0x80)}, 7, "001"},
        {"006-01", {B(5, 0xFF)}, 9, ""},

        // qvb006_02: loads x 128, the winch-3 input in byte 15, forces listed last.
        {"006-02", {W(6, 640)}, 1, "5.00"},
        {"006-02", {W(6, 0xFFFF)}, 1, "511.99"},
        {"006-02", {W(8, 0x0040)}, 3, "0.50"},
        {"006-02", {W(10, 0x0C80)}, 5, "25.00"},
        {"006-02", {B(12, 90)}, 2, "90"},
        {"006-02", {B(13, 7)}, 4, "7"},
        {"006-02", {B(14, 101)}, 6, "101"},
        {"006-02", {B(4, 0xC5)}, 7, "5"},
        {"006-02", {B(4, 0xC5)}, 10, "101"},
        {"006-02", {B(15, 0x02)}, 8, "000001"},
        {"006-02", {B(5, 0x01)}, 8, "100000"},
        {"006-02", {B(15, 0x01)}, 10, "010"},
        {"006-02", {W(16, 15000)}, 11, "15000"},
        {"006-02", {W(18, 65535)}, 12, "65535"},
        {"006-02", {W(20, 1)}, 13, "1"},
        {"006-02", {W(20, 1)}, 14, ""},

        // qvb008: the shared head of the record.
        {"008-02", {W(4, 0x2D00)}, 1, "45.00"},
        {"008-02", {W(8, 0xC400)}, 2, " 4.00"},
        {"008-04", {W(10, 0xCF00)}, 4, "15.00"},
        {"008-03", {W(12, 0xFFFF)}, 5, "511"},
        {"008-05", {W(14, 1234)}, 6, "1234"},
        {"008-01", {W(16, 0x0180)}, 7, " 1.50"},
        {"008-02", {W(18, 0x1A40)}, 8, "26.25"},
        {"008-03", {W(20, 0x2000)}, 9, "32.00"},
        {"008-04", {W(22, 0xFFFF)}, 10, "256.00"},
        {"008-05", {B(24, 95)}, 11, "95"},
        {"008-01", {B(25, 0x42)}, 12, "2"},
        {"008-01", {B(25, 0x42)}, 13, "4"},
        // Jib angle: signed above 200 degrees but for 0xFF00, except in qvb008_01.
        {"008-01", {W(6, 0xF000)}, 3, "240.00"},
        {"008-02", {W(6, 0xF000)}, 3, "-16.00"},
        {"008-05", {W(6, 0xF000)}, 3, "-16.00"},
        {"008-01", {W(6, 0xFF00)}, 3, "255.00"},
        {"008-03", {W(6, 0xFF00)}, 3, "255.00"},
        {"008-02", {W(6, 0xC800)}, 3, "200.00"},
        {"008-04", {W(6, 0xC900)}, 3, "-55.00"},
        // Counterweight: the index clamped to the model's table.
        {"008-01", {B(26, 7)}, 14, "14.0"},
        {"008-05", {B(26, 7)}, 14, "14.0"},
        {"008-01", {B(26, 1)}, 14, "8.7"},
        {"008-03", {B(26, 1)}, 14, "8.7"},
        {"008-04", {B(26, 1)}, 14, "14.0"},
        {"008-05", {B(26, 0)}, 14, "0.0"},
        // Platform: by the index and, but in qvb008_01, the jib length.
        {"008-01", {B(27, 1), W(10, 0x0F00)}, 15, "3.0"},
        {"008-02", {B(27, 1), W(10, 0x0F00)}, 15, "2.0"},
        {"008-05", {B(27, 1), W(10, 0xCF00)}, 15, "2.0"},
        {"008-02", {B(27, 1), W(10, 0x0EFD)}, 15, "3.0"},
        {"008-01", {B(27, 1), W(10, 0x0EFD)}, 15, "3.0"},
        {"008-01", {B(27, 0)}, 15, "1.0"},
        {"008-04", {B(27, 0)}, 15, "0.5"},
        {"008-05", {B(27, 3)}, 15, "15.0"},
        {"008-02", {B(27, 3)}, 15, "3.0"},
        {"008-03", {B(27, 9), W(10, 0x1000)}, 15, "2.0"},
        {"008-05", {B(27, 2), W(10, 0x1000)}, 15, "3.0"},
        // Bit groups: the flag bits of the boom-length word and the model's lists.
        {"008-01", {W(8, 0xC400)}, 16, "0000000000011"},
        {"008-04", {W(8, 0xC400)}, 16, "0000000000011"},
        {"008-03", {W(8, 0xC400)}, 16, "000000000000011"},
        {"008-05", {W(8, 0xC400)}, 16, "000000000000110"},
        {"008-02", {B(35, 0x10)}, 17, "10000000000"},
        {"008-01", {B(35, 0x10)}, 17, "0000000000"},
        {"008-01", {B(35, 0x04)}, 17, "1000000000"},
        {"008-03", {B(36, 0x10)}, 17, "100000000000000"},
        {"008-05", {B(35, 0x02)}, 17, "000000000100000"},
        {"008-02", {B(28, 0x40)}, 18, "00000001"},
        {"008-05", {B(29, 0x40)}, 18, "000000001"},
        {"008-03", {B(29, 0x80)}, 18, "1000000000"},
        {"008-03", {B(34, 0x02)}, 19, "1000000"},
        {"008-05", {B(32, 0x40)}, 19, "100"},
        {"008-04", {B(33, 0x80)}, 19, "100000000000"},
        {"008-02", {B(35, 0x80)}, 20, "000000000000001"},
        {"008-01", {B(31, 0x01)}, 20, "000000000001"},
        {"008-04", {B(31, 0x01)}, 20, "000000000001000"},
        {"008-03", {B(32, 0x80)}, 20, "10000000000000000"},
        {"008-05", {B(30, 0x80)}, 20, "1000000000000"},
        {"008-02", {B(28, 0x02)}, 21, "100000"},
        {"008-03", {B(28, 0x01)}, 21, "000001"},
        {"008-03", {B(31, 0x02)}, 22, "1000000000"},
        {"008-05", {B(29, 0x80)}, 22, "00100000"},
        {"008-04", {B(29, 0x40)}, 22, "0000000001"},
        {"008-05", {B(28, 0xFF)}, 23, ""},
    };
    return cases;
}

TEST(Crane4Values, ValueFunctionsGiveTheWorkedOutTexts) {
    for (const Value_case& c : value_cases()) {
        const Device& d = device(c.device);
        SCOPED_TRACE(std::string(d.name) + " parameter " + std::to_string(c.n));
        EXPECT_EQ(frame_value(d.value_fn, record_of(c.record), c.n), c.expected);
    }
}

class Crane4Device : public ::testing::TestWithParam<Device> {};

// Every frame holds exactly the parameters of the description: values for
// 1..count whatever the record holds, nothing after, nothing for 0.
TEST_P(Crane4Device, FrameHoldsExactlyItsParameters) {
    const Device& d = GetParam();
    ASSERT_EQ(int(vtk500::parameter_count(*d.table)), d.param_count);
    for (const std::uint8_t fill : {std::uint8_t(0x00), std::uint8_t(0xFF), std::uint8_t(0x5A)}) {
        const std::vector<std::uint8_t> r(64, fill);
        for (int n = 1; n <= d.param_count; ++n) EXPECT_FALSE(frame_value(d.value_fn, r, n).empty()) << n;
        EXPECT_EQ(frame_value(d.value_fn, r, 0), "");
        EXPECT_EQ(frame_value(d.value_fn, r, d.param_count + 1), "");
        EXPECT_EQ(frame_value(d.value_fn, r, 255), "");
    }
}

// A value never runs past its room, and a digital value has one character
// per bit of its list, each '0' or '1'.
TEST_P(Crane4Device, DigitalValuesHaveOneBitCharacterPerPosition) {
    const Device& d = GetParam();
    const vtk500::Device_table& t = *d.table;
    const std::vector<std::uint8_t> ones(64, 0xFF);
    for (unsigned i = 0; i < t.digital_count; ++i) {
        const int n = int(t.analog_count + i + 1);
        const std::string v = frame_value(d.value_fn, ones, n);
        EXPECT_EQ(v, std::string(t.digital[i].bit_count, '1')) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, Crane4Device, ::testing::ValuesIn(devices()),
                         [](const auto& info) { return test_name(info.param); });

} // namespace
