// Frame values of the qvb009, qvb012 and qvb019 devices: records with
// hand-worked values (scales, masks, no-data cuts, angle wrap, heel codes,
// bit orders) checked against the value functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crane4_kits.h"
#include "diesel9_kits.h"

namespace {

using diesel9::device;

struct Poke {
    std::uint8_t offset;
    std::uint16_t value;
    std::uint8_t width;   // bytes, little-endian
};
Poke B(std::uint8_t offset, std::uint8_t v) { return {offset, v, 1}; }
Poke W(std::uint8_t offset, std::uint16_t v) { return {offset, v, 2}; }

std::vector<std::uint8_t> record_of(const std::vector<Poke>& pokes) {
    std::vector<std::uint8_t> r(32, 0);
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
        // Boom angle: 15 bits x 256; qvb009_02/_03 wrap angles above 100 by 128.
        {"009-01", {W(4, 0x7F00)}, 1, "127.00"},
        {"009-02", {W(4, 0x7F00)}, 1, "-1.00"},
        {"009-03", {W(4, 0x7F00)}, 1, "-1.00"},
        {"009-02", {W(4, 0x6400)}, 1, "100.00"},
        {"009-02", {W(4, 0x6480)}, 1, "-27.50"},
        {"009-01", {W(4, 0x9E00)}, 1, "30.00"},           // bit 15 is the flag "настройка"
        {"009-01", {W(4, 0x9E00)}, 15, "10000"},
        // Boom length 14 bits; the two flag bits above it.
        {"009-01", {W(8, 0xD280)}, 2, "18.50"},
        {"009-01", {W(8, 0x8000)}, 15, "00100"},
        {"009-01", {W(8, 0x4000)}, 15, "01000"},
        // Jib angle and length.
        {"009-02", {W(6, 0x8A00)}, 3, "10.00"},
        {"009-02", {W(6, 0x8A00)}, 15, "00001"},
        {"009-03", {B(10, 12)}, 4, "12"},
        // Azimuth bits 0-8; reeving and boom equipment in byte 13.
        {"009-01", {W(12, 0xFF68)}, 5, "360"},
        {"009-01", {W(14, 4500)}, 6, "4500"},
        {"009-01", {B(13, 0x0C)}, 7, "6"},
        {"009-01", {B(13, 0xFF)}, 7, "15"},
        {"009-01", {B(13, 0x40)}, 8, "2"},
        {"009-03", {B(13, 0xFF)}, 8, "3"},
        // No-data cut at 250.
        {"009-01", {W(16, 0xFA00)}, 9, "0.00"},
        {"009-01", {W(16, 0xF980)}, 9, "249.50"},
        {"009-02", {W(18, 0x0A40)}, 10, "10.25"},
        {"009-03", {W(20, 0xFFFF)}, 11, "0.00"},
        {"009-03", {W(22, 0x0C80)}, 12, "12.50"},
        // Load degree, zero when Q or Qmax holds a no-data word.
        {"009-01", {B(24, 87)}, 13, "87"},
        {"009-01", {B(24, 87), W(16, 0xFF00)}, 13, "0"},
        {"009-02", {B(24, 87), W(22, 0xFF00)}, 13, "0"},
        {"009-02", {B(24, 87), W(16, 0xFEFF)}, 13, "87"},
        {"009-03", {B(28, 55)}, 13, "55"},
        {"009-03", {B(24, 55)}, 13, "0"},
        // qvb009_03: wind and the heel codes.
        {"009-03", {W(24, 0x0380)}, 14, "3.50"},
        {"009-03", {B(26, 255)}, 15, "0.00"},
        {"009-03", {B(26, 125)}, 15, "0.00"},
        {"009-03", {B(26, 0)}, 15, "-12.50"},
        {"009-03", {B(26, 135)}, 15, "1.00"},
        {"009-03", {B(27, 110)}, 16, "-1.50"},
        // Limitations: 13 characters, position 0 last; L is byte 25 or 29.
        {"009-01", {B(25, 0x80)}, 14, "0000000000001"},
        {"009-01", {B(11, 0x80)}, 14, "1000000000000"},
        {"009-02", {B(13, 0x80)}, 14, "0000010000000"},
        {"009-01", {B(25, 0x40)}, 14, "0100000000000"},
        {"009-01", {B(11, 0x01)}, 14, "0000100000000"},
        {"009-03", {B(29, 0x80)}, 17, "0000000000001"},
        {"009-03", {B(25, 0x80)}, 17, "0000000000000"},
        // Flags and outputs.
        {"009-01", {B(11, 0x40)}, 15, "00010"},
        {"009-03", {B(7, 0x80)}, 18, "00001"},
        {"009-01", {B(11, 0x20)}, 16, "001"},
        {"009-03", {B(11, 0x08)}, 19, "100"},
        // Past the last parameter.
        {"009-01", {}, 17, ""},
        {"009-02", {}, 0, ""},
        {"009-03", {}, 20, ""},

        // qvb012_01: nine words x 256, "%5.2f"; four bit groups.
        {"012-01", {W(12, 0x0180)}, 5, " 1.50"},
        {"012-01", {W(4, 0x5A00)}, 1, "90.00"},
        {"012-01", {W(20, 0x6400)}, 9, "100.00"},
        {"012-01", {W(10, 0x0040)}, 4, " 0.25"},
        {"012-01", {B(22, 0x02)}, 10, "01"},
        {"012-01", {B(22, 0x01)}, 10, "10"},
        {"012-01", {B(22, 0x20)}, 11, "0001"},
        {"012-01", {B(22, 0x04)}, 11, "1000"},
        {"012-01", {B(23, 0x02)}, 12, "0001"},
        {"012-01", {B(22, 0x80)}, 12, "0100"},
        {"012-01", {B(22, 0x40)}, 12, "1000"},
        {"012-01", {B(23, 0x20)}, 13, "0001"},
        {"012-01", {B(23, 0x04)}, 13, "1000"},
        {"012-01", {}, 14, ""},

        // qvb019_01.
        {"019-01", {W(4, 0x1E80)}, 1, "30.50"},
        {"019-01", {W(12, 400)}, 5, "400"},
        {"019-01", {W(22, 0x0040)}, 10, " 0.25"},
        {"019-01", {B(24, 95)}, 11, "95"},
        {"019-01", {B(25, 0xFF)}, 11, "0"},
        {"019-01", {B(27, 0x02)}, 12, "00000001"},
        {"019-01", {B(27, 0x01)}, 12, "00000010"},
        {"019-01", {B(26, 0x04)}, 12, "10000000"},
        {"019-01", {B(28, 0x01)}, 13, "0000001"},
        {"019-01", {B(27, 0x04)}, 13, "1000000"},
        {"019-01", {B(29, 0x10)}, 14, "00001"},
        {"019-01", {B(29, 0x01)}, 14, "10000"},
        {"019-01", {B(26, 0x02)}, 15, "01"},
        {"019-01", {B(26, 0x01)}, 15, "10"},
        {"019-01", {}, 16, ""},
    };
    return cases;
}

TEST(Diesel9Values, HandWorkedRecords) {
    for (const Value_case& c : value_cases()) {
        SCOPED_TRACE(std::string(c.device) + " parameter " + std::to_string(c.n));
        const auto& d = device(c.device);
        EXPECT_EQ(crane4::frame_value(d.value_fn, record_of(c.record), c.n), c.expected);
    }
}

// Every parameter of every device gives a value for an all-zero and an
// all-ones record, and the list ends right after the last one.
TEST(Diesel9Values, EveryParameterHasAValueAndTheListEnds) {
    for (const auto& d : diesel9::devices()) {
        SCOPED_TRACE(d.name);
        for (std::uint8_t fill : {std::uint8_t(0), std::uint8_t(0xFF)}) {
            const std::vector<std::uint8_t> r(40, fill);
            for (int n = 1; n <= d.param_count; ++n) EXPECT_FALSE(crane4::frame_value(d.value_fn, r, n).empty()) << n;
            EXPECT_EQ(crane4::frame_value(d.value_fn, r, d.param_count + 1), "");
        }
    }
}

} // namespace
