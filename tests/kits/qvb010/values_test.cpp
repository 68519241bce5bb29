// Frame values of qvb010_01, worked by hand from the record bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "qvb010_device.h"

namespace {

// One table case: what names the case and becomes its test name, bytes are set in an otherwise
// zeroed record, n is the parameter number passed to the value function, and expected is the whole
// text it must write.
struct Value_case {
    const char* what;
    // Each offset must fall inside FRAME_RECORD_BUFFER, and a repeated offset keeps its last
    // value.
    std::vector<std::pair<int, std::uint8_t>> bytes;  // (offset, value); the rest is zero
    int n;
    const char* expected;
};

// gtest prints a failing parameter through this overload, so a failure names the case instead of
// dumping its bytes.
void PrintTo(const Value_case& c, std::ostream* os) { *os << c.what; }

// Builds the record, calls the value function and returns its text. The output is prefilled with
// 'x', so a call that writes no terminator yields a run of 'x' capped by strnlen at
// FRAME_VALUE_ROOM and fails, rather than reading past the buffer.
std::string value_of(const Value_case& c) {
    u8 record[FRAME_RECORD_BUFFER] = {};
    for (const auto& [offset, value] : c.bytes) record[offset] = value;
    char out[FRAME_VALUE_ROOM];
    std::memset(out, 'x', sizeof out);
    // u8(c.n) passes 0, 20 and 255 unchanged, so the out-of-range cases reach the function as
    // given.
    qvb010_01_frame_value(out, u8(c.n), record);
    return std::string(out, strnlen(out, sizeof out));
}

class Qvb010Values : public ::testing::TestWithParam<Value_case> {};

TEST_P(Qvb010Values, TextOfTheParameter) {
    const Value_case& c = GetParam();
    EXPECT_EQ(value_of(c), c.expected);
}

// The expected texts fit a high byte of whole units with its flag bits masked and a low byte in
// 1/256ths. For example, 0x94 masked to 0x14 is 20 and 0x40/256 is 0.25, giving 20.25. The
// all-ones length is 63 + 255/256, printed rounded as 64.00. For the azimuth, 0x68 plus bit 0 of
// byte 13 counted as 256 gives 360.
const Value_case CASES[] = {
    // Analog values.
    {"boom_angle_127_not_corrected", {{4, 0x00}, {5, 0x7F}}, 1, "127.00"},
    {"boom_angle_top_bit_is_a_flag", {{4, 0x40}, {5, 0x94}}, 1, "20.25"},
    {"boom_length_without_flag_bits", {{8, 0x80}, {9, 0xCA}}, 2, "10.50"},
    {"boom_length_all_ones", {{8, 0xFF}, {9, 0xFF}}, 2, "64.00"},
    {"jib_angle_top_bit_is_a_flag", {{6, 0x00}, {7, 0x82}}, 3, "2.00"},
    {"jib_length_whole_metres", {{10, 17}}, 4, "17"},
    {"azimuth_bits_0_to_8", {{12, 0x68}, {13, 0xFF}}, 5, "360"},
    {"force_whole_word", {{14, 0xFF}, {15, 0xFF}}, 6, "65535"},
    {"reeving_bits_1_to_4", {{13, 0x9F}}, 7, "15"},
    {"boom_equipment_bits_5_and_6", {{13, 0xE0}}, 8, "3"},
    {"q_below_the_cut", {{16, 0x80}, {17, 0xF9}}, 9, "249.50"},
    {"q_250_is_no_data", {{16, 0x00}, {17, 0xFA}}, 9, "0.00"},
    {"reach", {{18, 0x80}, {19, 0x01}}, 10, "1.50"},
    {"height_no_data", {{20, 0xFF}, {21, 0xFF}}, 11, "0.00"},
    {"q_max", {{22, 0x40}, {23, 0x28}}, 12, "40.25"},
    {"load_degree", {{24, 87}}, 13, "87"},
    {"load_degree_just_below_no_data_q", {{24, 87}, {16, 0xFF}, {17, 0xFE}}, 13, "87"},
    {"load_degree_zero_with_no_data_q", {{24, 87}, {16, 0x00}, {17, 0xFF}}, 13, "0"},
    {"load_degree_zero_with_no_data_q_max", {{24, 87}, {22, 0x00}, {23, 0xFF}}, 13, "0"},
    // Limitations: the first character is position 16, the last position 0.
    {"limitation_overload_11_7", {{11, 0x80}}, 14, "10000000000000000"},
    {"limitation_q_not_set_28_4", {{28, 0x10}}, 14, "00000000000000001"},
    {"limitation_hook_down_26_0", {{26, 0x01}}, 14, "00000000000100000"},
    {"limitation_wall_13_7", {{13, 0x80}}, 14, "00000010000000000"},
    {"limitation_ceiling_25_0", {{25, 0x01}}, 14, "00000001000000000"},
    {"limitations_of_byte_25", {{25, 0xFF}}, 14, "01100001111000110"},
    {"limitations_of_byte_11", {{11, 0xF0}}, 14, "10011100000000000"},
    {"limitations_ignore_service_bits", {{26, 0xF8}}, 14, "00000000000000000"},
    // Flags.
    {"flag_faster_aux_winch_11_2", {{11, 0x04}}, 15, "00000001"},
    {"flag_aux_hoist_9_6", {{9, 0x40}}, 15, "10000000"},
    {"flag_setting_5_7", {{5, 0x80}}, 15, "01000000"},
    {"flags_of_byte_11", {{11, 0x0F}}, 15, "00011011"},
    // Operations: positions 0..3 byte 28 bits 3..0, 4..11 byte 27 bits 7..0.
    {"operation_28_3", {{28, 0x08}}, 16, "000000000001"},
    {"operation_28_0", {{28, 0x01}}, 16, "000000001000"},
    {"operation_27_7", {{27, 0x80}}, 16, "000000010000"},
    {"operation_27_0", {{27, 0x01}}, 16, "100000000000"},
    // Outputs.
    {"output_fan_28_7", {{28, 0x80}}, 17, "001"},
    {"output_28_5", {{28, 0x20}}, 17, "100"},
    {"outputs_ignore_28_4", {{28, 0x10}}, 17, "000"},
    // Sensor faults: positions 0..6 byte 29 bits 6..0; bit 7 unused.
    {"sensor_fault_controller_29_6", {{29, 0x40}}, 18, "0000001"},
    {"sensor_fault_boom_angle_29_0", {{29, 0x01}}, 18, "1000000"},
    {"sensor_faults_ignore_29_7", {{29, 0x80}}, 18, "0000000"},
    // Service states: positions 0..4 byte 26 bits 7..3.
    {"service_oil_temperature_26_7", {{26, 0x80}}, 19, "00001"},
    {"service_filter1_26_3", {{26, 0x08}}, 19, "10000"},
    {"service_ignores_limitation_bits", {{26, 0x07}}, 19, "00000"},
    // Numbers outside 1..19.
    {"parameter_0_is_empty", {{24, 5}}, 0, ""},
    {"parameter_20_is_empty", {{24, 5}}, 20, ""},
    {"parameter_255_is_empty", {{24, 5}}, 255, ""},
};

// Each case's what becomes its test name, so the names must stay unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Qvb010Values, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
