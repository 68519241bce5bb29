// Frame values of the 30-byte record (qvb002_06, qvb002_07, qvb017_01) and
// the 40-byte record (qvb018_01), worked out by hand from the record layout.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "boom_newer_kits.h"

namespace {

using boom_newer_test::frame_value;

// One hand-worked case: a zeroed record with the listed bytes set, the parameter number n and the
// expected text. Multi-byte values are little-endian: 0x34 at 24 and 0x12 at 25 read 0x1234 =
// 4660. Scaled values are fixed-point: path 0x0050 = 80 divided by 32 gives 2.50, 0xFFE0 = -32
// gives -1.00, load 0x0380 = 896 divided by 256 gives 3.50; azimuth takes bits 0-10, 0x340 = 832,
// with bit 11 as its sign.
struct Value_case {
    const char* what;
    int params;                                   // 16 or 21: which value function
    std::vector<std::pair<int, int>> bytes;       // offset, byte
    int n;
    const char* expected;
};

void PrintTo(const Value_case& c, std::ostream* os) { *os << c.what; }

// Any number but 21 selects the 16-parameter function, the one for the 30-byte record.
Frame_value_fn value_fn(int params) { return params == 21 ? format_frame_value_21 : format_frame_value_16; }

// Every case runs on both records where its parameter exists in both, with
// the 40-byte record's digital parameters five places further on.
const Value_case CASES[] = {
    {"force sensor u16 at 28", 16, {{28, 0xFE}, {29, 0xFF}}, 1, "65534"},
    {"reach sensor u16 at 24", 16, {{24, 0x34}, {25, 0x12}}, 2, "4660"},
    {"height sensor u16 at 26", 16, {{26, 7}}, 3, "7"},
    {"path sensor u16 at 20", 16, {{20, 0x00}, {21, 0x01}}, 4, "256"},
    {"azimuth sensor u16 at 22", 16, {{22, 9}}, 5, "9"},
    {"wind bits 0-5 of byte 4", 16, {{4, 0xC5}}, 6, "5"},
    {"negative path", 16, {{8, 0xE0}, {9, 0xFF}}, 7, "-1.00"},
    {"path padded to width 5", 16, {{8, 0x50}}, 7, " 2.50"},
    {"azimuth with the sign bit", 16, {{6, 0x40}, {7, 0x0B}}, 8, "-832"},
    {"azimuth without the sign bit", 16, {{6, 0x40}, {7, 0x03}}, 8, "832"},
    {"bits 12-15 leave the azimuth alone", 16, {{6, 0x40}, {7, 0xF3}}, 8, "832"},
    {"azimuth zero with the sign bit", 16, {{7, 0x08}}, 8, "0"},
    {"load", 16, {{10, 0x80}, {11, 0x03}}, 9, " 3.50"},
    {"reach", 16, {{13, 0x0A}}, 10, "10.00"},
    {"negative height", 16, {{14, 0xC0}, {15, 0xFF}}, 11, "-2.00"},
    {"maximum load at the reach", 16, {{17, 0x19}}, 12, "25.00"},
    {"degree of loading", 16, {{18, 95}}, 13, "95"},
    {"all three inputs", 16, {{7, 0xE0}}, 14, "111"},
    {"input 3 is position 0", 16, {{7, 0x80}}, 14, "001"},
    {"line contactor is position 2", 16, {{7, 0x20}}, 14, "100"},
    {"byte 4 bits 6 and 7 are outputs 5 and 6", 16, {{4, 0xC5}}, 15, "0000001100000"},
    {"byte 19 bit 3 is output 0", 16, {{19, 0x08}}, 15, "0000000000001"},
    {"byte 19 bits 0-2 are not read", 16, {{19, 0x07}}, 15, "0000000000000"},
    {"byte 5 bit 5 is output 12", 16, {{5, 0x20}}, 15, "1000000000000"},
    {"setting flag is position 0", 16, {{5, 0x80}}, 16, "01"},
    {"operator flag is position 1", 16, {{5, 0x40}}, 16, "10"},
    {"no parameter 0", 16, {{10, 1}}, 0, ""},
    {"no parameter 17", 16, {{5, 0xFF}}, 17, ""},
    {"auxiliary load", 21, {{31, 0x0A}}, 14, "10.00"},
    {"auxiliary height", 21, {{32, 0xC0}, {33, 0xFF}}, 15, "-2.00"},
    {"auxiliary degree of loading", 21, {{34, 95}, {35, 0xFF}}, 16, "95"},
    {"auxiliary height sensor", 21, {{36, 0x10}, {37, 0x27}}, 17, "10000"},
    {"auxiliary force sensor", 21, {{38, 0xFE}, {39, 0xFF}}, 18, "65534"},
    {"inputs are parameter 19", 21, {{7, 0x80}}, 19, "001"},
    {"outputs are parameter 20", 21, {{19, 0x08}}, 20, "0000000000001"},
    {"flags are parameter 21", 21, {{5, 0x40}}, 21, "10"},
    {"no parameter 22", 21, {{5, 0xFF}}, 22, ""},
};

class BoomFrameValue : public ::testing::TestWithParam<Value_case> {};

// Builds a 30- or 40-byte zero record by params, sets the bytes and compares. A 16-parameter case
// for n 1 to 13 runs again on the same bytes padded to 40, and for 14 to 16 as parameter n + 5,
// because the five auxiliary parameters 14 to 18 of the 40-byte record push inputs, outputs and
// flags to 19 to 21. Cases for n 0 or 17 run once.
TEST_P(BoomFrameValue, HandWorkedValue) {
    const Value_case& c = GetParam();
    std::vector<std::uint8_t> record(c.params == 21 ? 40 : 30, 0);
    for (const auto& [off, byte] : c.bytes) record[off] = std::uint8_t(byte);
    EXPECT_EQ(frame_value(value_fn(c.params), record, c.n), c.expected);
    if (c.params == 16 && c.n >= 1 && c.n <= 13) {
        // The 40-byte record carries the same first 13 parameters.
        record.resize(40, 0);
        EXPECT_EQ(frame_value(format_frame_value_21, record, c.n), c.expected);
    }
    if (c.params == 16 && c.n >= 14 && c.n <= 16) {
        record.resize(40, 0);
        EXPECT_EQ(frame_value(format_frame_value_21, record, c.n + 5), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, BoomFrameValue, ::testing::ValuesIn(CASES));

// Byte 35 of the auxiliary record is not read: no value changes with it.
TEST(BoomFrameValue21, Byte35ChangesNothing) {
    // Both records are 0x5A everywhere and b differs only at byte 35, so every parameter 1 to 21
    // must give the same text; the degree-of-loading case likewise puts 0xFF at 35 and still reads
    // 95 from byte 34 alone.
    std::vector<std::uint8_t> a(40, 0x5A), b = a;
    b[35] = 0xA5;
    for (int n = 1; n <= 21; ++n) EXPECT_EQ(frame_value(format_frame_value_21, a, n), frame_value(format_frame_value_21, b, n)) << n;
}

} // namespace
