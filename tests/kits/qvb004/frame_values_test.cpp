// Frame values of the VTK500_14 record.

#include <gtest/gtest.h>

#include <cstring>

#include "dump_builder.h"
#include "qvb004_device.h"

using qvx::test::Bytes;
using qvx::test::Vtk500_14_fields;

namespace {

// Builds a zero-filled record buffer from the bytes given, then returns the text the device's
// formatter writes for Par number n.
std::string value(const Bytes& rec, int n) {
    // The buffer starts all zeros, so any byte past the end of a short record reads as 0; the last
    // test relies on this.
    u8 buf[FRAME_RECORD_BUFFER] = {};
    std::memcpy(buf, rec.data(), rec.size());
    char out[FRAME_VALUE_ROOM];
    // Filling the output with 'x' instead of zeros means an empty result can only come from the
    // formatter writing a terminator at the start, which the range test checks for Par numbers 0,
    // 18 and 255.
    std::memset(out, 'x', sizeof out);
    // The Par number is narrowed to u8, so 255 reaches the formatter unchanged.
    qvb004::format_frame_value(out, u8(n), buf);
    return out;
}

// Each case sets one field of the record by a designated initializer; every field not named is
// value-initialised to zero. The case then reads one Par number, so a case shows how only that
// field's bits map to the value's text, width and sign.
TEST(Qvb004Values, AnalogParameters) {
    struct Case {
        const char* what;
        Vtk500_14_fields f;
        int n;
        const char* text;
    };
    const Case cases[] = {
        {"angle 115.0 stays", {.angle = 0x7300}, 1, "115.00"},
        {"angle above 115 is negative", {.angle = 0x7380}, 1, "-12.50"},
        {"angle bit 15 is a flag only", {.angle = 0xF380}, 1, "-12.50"},
        {"narrow value padded to width 5", {.angle = 0x0500}, 1, " 5.00"},
        {"length bits 14-15 are flags", {.length = 0xC100}, 2, " 1.00"},
        {"azimuth bits 9-15 ignored", {.azimuth = 0x0368}, 3, "360"},
        {"azimuth bit 8", {.azimuth = 0xFF05}, 3, "261"},
        {"piston pressure", {.p_piston = 0x8100}, 4, " 6.25"},
        {"piston pressure maximum", {.p_piston = 0x7FFF}, 4, "799.98"},
        {"rod pressure tie rounds to even", {.p_rod = 0x0080}, 5, " 3.12"},
        {"reeving", {.reeving = 0x24}, 6, "4"},
        {"equipment code", {.reeving = 0xF0}, 7, "15"},
        {"support contour", {.azimuth = 0xFE05}, 8, "7"},
        {"load", {.load = 0x0C80}, 9, "12.50"},
        {"reach maximum", {.reach = 0xFFFF}, 10, "256.00"},
        {"height", {.height = 0x0005}, 11, " 0.02"},
        {"maximum load", {.q_max = 0x0001}, 12, " 0.00"},
        {"loading", {.loading = 255}, 13, "255"},
    };
    // Streaming c.what labels a failing case, because every case runs in one loop under a single
    // test.
    for (const Case& c : cases) EXPECT_EQ(value(qvx::test::vtk500_14_record(c.f), c.n), c.text) << c.what;
}

// Digital values are printed highest position first, so position 0 is the rightmost character:
// with actions 0x02, Par 14 reads "00000001". The widths differ per Par: 8 characters for 14, 11
// for 15, 4 for 16 and 2 for 17.
TEST(Qvb004Values, DigitalParametersHighestPositionFirst) {
    struct Case {
        const char* what;
        Vtk500_14_fields f;
        int n;
        const char* text;
    };
    const Case cases[] = {
        {"boom down: bit 24.1 is position 0", {.actions = 0x02}, 14, "00000001"},
        {"bit 24.0 is position 1", {.actions = 0x01}, 14, "00000010"},
        {"bit 24.6 is position 7", {.actions = 0x40}, 14, "10000000"},
        {"hook down: bit 25.7 is position 0", {.limits = 0x80}, 15, "00000000001"},
        {"sensor failure: bit 9.6 is position 10", {.azimuth = 0x4000}, 15, "10000000000"},
        {"power line: bit 9.5 is position 3", {.azimuth = 0x2000}, 15, "00000001000"},
        {"ceiling: bit 25.0 is position 4", {.limits = 0x01}, 15, "00000010000"},
        {"setup flag: angle bit 15", {.angle = 0x8000}, 16, "0010"},
        {"fast run: bit 7.6", {.length = 0x4000}, 16, "0001"},
        {"operator: bit 9.7", {.azimuth = 0x8000}, 16, "0100"},
        {"unused: bit 7.7", {.length = 0x8000}, 16, "1000"},
        {"output 1: bit 11.7", {.p_piston = 0x8000}, 17, "01"},
        {"output 2: bit 13.7", {.p_rod = 0x8000}, 17, "10"},
    };
    for (const Case& c : cases) EXPECT_EQ(value(qvx::test::vtk500_14_record(c.f), c.n), c.text) << c.what;
}

// Only Par numbers 1 to 17 give text; any other number gives an empty string. Every valid number
// gives non-empty text even when every field of the record is zero.
TEST(Qvb004Values, ParameterRangeAndShortRecords) {
    const Bytes rec = qvx::test::vtk500_14_record({});
    EXPECT_EQ(value(rec, 0), "");
    EXPECT_EQ(value(rec, 18), "");
    EXPECT_EQ(value(rec, 255), "");
    for (int n = 1; n <= 17; ++n) EXPECT_FALSE(value(rec, n).empty()) << n;
    // A record shorter than 26 bytes reads zeros past its end.
    EXPECT_EQ(value(Bytes(4, 0), 12), " 0.00");
    // A 4-byte record still yields the full 11-character Par 15, with all positions zero.
    EXPECT_EQ(value(Bytes(4, 0), 15), "00000000000");
}

} // namespace
