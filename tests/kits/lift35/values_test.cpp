// Frame values of qvb003_01_MRDA610_20 and qvb005_01_MRDA600, worked out by
// hand from the record layouts: each case sets a few record bytes and gives
// the text of one parameter.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lift35_kits.h"

using namespace lift35;

namespace {

// One hand-worked case: a zeroed record with a few bytes set, one parameter ID, and the text that
// parameter must produce.
struct Value_case {
    const char* kit;                                 // "003-01" or "005-01"
    const char* what;
    std::vector<std::pair<int, int>> bytes;          // offset, byte (the rest is zero)
    int n;                                           // parameter ID
    const char* expected;
};

// Worked examples. "boom angle 0x0A00" puts 0x00 at offset 4 and 0x0A at offset 5, a little-endian
// word 0x0A00 that prints as "10.00". In "left interlocks", byte 26 = 0x0C and byte 25 = 0x40 give
// fields 26.2 = 3, 25.6 = 1, 26.0 = 0 and 25.4 = 0, so "3100". Digital strings put position 0
// rightmost: byte 13 = 0x02 sets bit 13.1, so the buttons value is "0000001".
const std::vector<Value_case>& value_cases() {
    static const std::vector<Value_case> cases = {
        // qvb003_01_MRDA610_20
        {"003-01", "boom angle 0x0A00 is 10", {{4, 0x00}, {5, 0x0A}}, 1, "10.00"},
        {"003-01", "boom angle is signed", {{4, 0x00}, {5, 0xEC}}, 1, "-20.00"},
        {"003-01", "boom angle 0.5 padded to width 5", {{4, 0x80}}, 1, " 0.50"},
        {"003-01", "boom length ignores bits 14 and 15", {{6, 0x00}, {7, 0xC1}}, 2, " 1.00"},
        {"003-01", "boom length 0x3FFF", {{6, 0xFF}, {7, 0xFF}}, 2, "64.00"},
        {"003-01", "cradle loading ignores bit 7", {{8, 0x85}}, 3, "5"},
        {"003-01", "cradle loading 0x7F", {{8, 0xFF}}, 3, "127"},
        {"003-01", "reach 12.5", {{10, 0x80}, {11, 0x0C}}, 4, "12.50"},
        {"003-01", "reach keeps bits 0-12", {{10, 0xFF}, {11, 0xFF}}, 4, "32.00"},
        {"003-01", "azimuth 0x2D with the sign bit is -45", {{12, 0x2D}, {13, 0x01}}, 5, "-45"},
        {"003-01", "azimuth 180", {{12, 0xB4}}, 5, "180"},
        {"003-01", "azimuth ignores bits 9-15", {{12, 0x2D}, {13, 0xFE}}, 5, "45"},
        {"003-01", "azimuth sensor bits 0-9", {{14, 0xFF}, {15, 0xFF}}, 6, "1023"},
        {"003-01", "wind bits 0-13", {{16, 0x80}, {17, 0xC2}}, 7, " 2.50"},
        {"003-01", "force sensor bits 0-9", {{18, 0xFF}, {19, 0xFF}}, 8, "1023"},
        {"003-01", "angle sensor, whole word", {{20, 0xFF}, {21, 0xFF}}, 9, "256.00"},
        {"003-01", "length sensor bits 0-11", {{22, 0xFF}, {23, 0xFF}}, 10, "4095"},
        {"003-01", "auxiliary panel (13.1) is button position 0", {{13, 0x02}}, 11, "0000001"},
        {"003-01", "engine start top (7.6) is button position 1", {{7, 0x40}}, 11, "0000010"},
        {"003-01", "engine stop output (15.3) is button position 6", {{15, 0x08}}, 11, "1000000"},
        {"003-01", "left no. 1 top (15.5) is position 0", {{15, 0x20}}, 12, "0000000001"},
        {"003-01", "left no. 3 (24.4) is position 9", {{24, 0x10}}, 12, "1000000000"},
        {"003-01", "right no. 1 top (19.4) is position 0", {{19, 0x10}}, 13, "000000001"},
        {"003-01", "right no. 3 (25.3) is position 8", {{25, 0x08}}, 13, "100000000"},
        {"003-01", "axes aligned (8.7) is input position 0", {{8, 0x80}}, 14, "001"},
        {"003-01", "head-on impact (19.3) is input position 2", {{19, 0x08}}, 14, "100"},
        {"003-01", "support 1 (13.2) is position 0", {{13, 0x04}}, 15, "000001"},
        {"003-01", "rear axle (13.7) is position 5", {{13, 0x80}}, 15, "100000"},
        {"003-01", "left upper handle AC is a signed byte", {{27, 0x9C}}, 16, "-100"},
        {"003-01", "left lower handle BD", {{30, 0x64}}, 19, "100"},
        {"003-01", "axis A left (23.6) is output position 0", {{23, 0x40}}, 20, "0001"},
        {"003-01", "axis D left (24.1) is output position 3", {{24, 0x02}}, 20, "1000"},
        {"003-01", "left interlocks: 26.2:2 25.6:2 26.0:2 25.4:2", {{26, 0x0C}, {25, 0x40}}, 21, "3100"},
        {"003-01", "left interlocks, low fields", {{25, 0x30}, {26, 0x02}}, 21, "0023"},
        {"003-01", "right upper handle AC -1", {{31, 0xFF}}, 22, "-1"},
        {"003-01", "right lower handle BD", {{34, 0x05}}, 25, "5"},
        {"003-01", "axis A right (24.5) is output position 0", {{24, 0x20}}, 26, "0001"},
        {"003-01", "axis D right (25.0) is output position 3", {{25, 0x01}}, 26, "1000"},
        {"003-01", "right interlocks: 35.2:2 26.6:2 35.0:2 26.4:2", {{35, 0x0E}, {26, 0x90}}, 27, "3221"},
        {"003-01", "parameter 28 ends the frame", {{4, 0xFF}}, 28, ""},
        {"003-01", "parameter 0 is empty", {}, 0, ""},
        // qvb005_01_MRDA600
        {"005-01", "azimuth 90 with the sign bit", {{12, 90}, {13, 0x09}}, 5, "-90"},
        {"005-01", "reeving of byte 13 = 0x09", {{12, 90}, {13, 0x09}}, 6, "4"},
        {"005-01", "support contour bits 5-6", {{13, 0x60}}, 7, "3"},
        {"005-01", "reeving bits 1-4 of 0xFF", {{13, 0xFF}}, 6, "15"},
        {"005-01", "azimuth 0 with the sign bit", {{13, 0x01}}, 5, "0"},
        {"005-01", "boom angle ignores bit 15", {{4, 0x00}, {5, 0x85}}, 1, " 5.00"},
        {"005-01", "boom angle 0x7FFF", {{4, 0xFF}, {5, 0xFF}}, 1, "128.00"},
        {"005-01", "jib angle at 6", {{6, 0x80}, {7, 0x2D}}, 3, "45.50"},
        {"005-01", "boom length at 8, bits 0-13", {{8, 0x00}, {9, 0xC1}}, 2, " 1.00"},
        {"005-01", "jib length byte / 256", {{10, 0x80}}, 4, " 0.50"},
        {"005-01", "force 65535", {{14, 0xFF}, {15, 0xFF}}, 8, "65535"},
        {"005-01", "load 0x1940", {{16, 0x40}, {17, 0x19}}, 9, "25.25"},
        {"005-01", "reach 0x0080", {{18, 0x80}}, 10, " 0.50"},
        {"005-01", "height 0xFFFF", {{20, 0xFF}, {21, 0xFF}}, 11, "256.00"},
        {"005-01", "maximum load 32", {{23, 0x20}}, 12, "32.00"},
        {"005-01", "degree of loading 200", {{24, 200}}, 13, "200"},
        {"005-01", "auxiliary hoist (13.7) is mode position 0", {{13, 0x80}}, 14, "0001"},
        {"005-01", "tower version (11.5) is mode position 1", {{11, 0x20}}, 14, "0010"},
        {"005-01", "setting (5.7) is mode position 3", {{5, 0x80}}, 14, "1000"},
        {"005-01", "OUT1 (11.2) is output position 0", {{11, 0x04}}, 15, "001"},
        {"005-01", "OUT3 (11.0) is output position 2", {{11, 0x01}}, 15, "100"},
        {"005-01", "max. reach (11.7) is flag position 0", {{11, 0x80}}, 16, "001"},
        {"005-01", "power line (11.1) is flag position 2", {{11, 0x02}}, 16, "100"},
        {"005-01", "parameter 17 ends the frame", {{24, 50}}, 17, ""},
    };
    return cases;
}

// Linear search by kit number. An unknown number throws logic_error, so a mistyped case ends the
// test with an exception instead of passing silently.
const Kit& kit_of(const std::string& number) {
    for (const Kit& k : kits())
        if (number == k.number) return k;
    throw std::logic_error("no kit " + number);
}

TEST(Lift35Values, HandWorkedCases) {
    for (const auto& c : value_cases()) {
        SCOPED_TRACE(std::string(c.kit) + ": " + c.what);
        const Kit& k = kit_of(c.kit);
        // The record has the format's record_size and starts all zero.
        std::vector<u8> record(k.format().record_size, 0);
        // at() throws for an offset past record_size, so a case cannot write outside the record.
        for (const auto& [offset, byte] : c.bytes) record.at(std::size_t(offset)) = u8(byte);
        // frame_value pads the record with zeros up to the frame buffer before the value function
        // reads it.
        EXPECT_EQ(frame_value(k, record, c.n), c.expected);
    }
}

// A record shorter than the bytes a kit reads counts the missing bytes as
// zeros (the frame buffer is zero past the record).
TEST(Lift35Values, ValuesStayWithinTheFrameBuffer) {
    // A full frame buffer of 0xFF sets every bit, the widest input any parameter can see.
    for (const Kit& k : kits()) {
        SCOPED_TRACE(k.name);
        const std::vector<u8> full(FRAME_RECORD_BUFFER, 0xFF);
        for (int n = 1; n <= k.param_count(); ++n) {
            const std::string v = frame_value(k, full, n);
            // Every ID from 1 to the kit's count must produce text, even at all ones.
            EXPECT_FALSE(v.empty()) << n;
            // Strictly shorter than FRAME_VALUE_ROOM, so each value fits in that room with at
            // least one byte left over.
            EXPECT_LT(v.size(), std::size_t(FRAME_VALUE_ROOM)) << n;
        }
        // ID 255 is far past either kit's count and must give an empty string.
        EXPECT_EQ(frame_value(k, full, 255), "");
    }
}

} // namespace
