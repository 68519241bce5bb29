// Table-driven device code of the VTK500 boom-crane safety devices.
//
// One table per device model describes its parameters once: for every
// analog parameter where its value lies in the frame record, how it is
// scaled and printed, and the attributes of its `Param` element; for every
// digital parameter the record bit (or 2-bit field) behind each bit
// position. The frame value function and the parameter description of a kit
// are both run from its table, so the `Par` numbers of the frames and the
// `Param` IDs of the description always agree.
//
// Every record read stays inside the frame record buffer: offsets in the
// tables are below FRAME_RECORD_BUFFER, and the kit layer zeroes the bytes
// past a short record.
#pragma once

#include <cstddef>
#include <iterator>

#include "kit/types.h"

namespace vtk500 {

// How an analog value is printed.
enum Value_format : u8 {
    FMT_INT,    // "%d"
    FMT_5_2F,   // "%5.2f"
    FMT_2F,     // "%.2f"
};

// Special rules of an analog value.
enum Value_rule : u8 {
    RULE_NONE,
    // The stored word or byte holding all ones (0xFFFF, 0xFF) means "no
    // value" and is printed as 0 in the parameter's format.
    RULE_ALL_ONES_ZERO,
    // Boom angle of the older devices: an angle above 115 degrees stands for
    // the angle + 128 (negative angles down to -13).
    RULE_WRAP_115,
    // Degree of loading of qvb001: 0 when the maximum permitted load (u16 at
    // 20, x 256) is 250 t or more.
    RULE_ZERO_WHEN_QMAX_250,
    // The stored word or byte is a two's-complement signed number.
    RULE_SIGNED,
    // Sign and magnitude: the field under a mask of the low bits (0x07FF) is
    // the magnitude, the bit just above the mask (0x0800) makes it negative.
    RULE_SIGN_ABOVE_MASK,
};

// Where an analog value lies and how it is scaled:
// field = (stored u8 or u16 at offset & mask) >> shift;
// value = (field + pre_add) * scale + post_add.
struct Value_source {
    u8 offset;
    u8 size;                 // 1 or 2 bytes, little-endian
    u16 mask;
    u8 shift;
    double pre_add;
    double scale;
    double post_add;
};

constexpr Value_source u16_at(u8 offset, u16 mask = 0xFFFF) {
    return {offset, 2, mask, 0, 0.0, 1.0, 0.0};
}
constexpr Value_source byte_at(u8 offset, u8 mask = 0xFF, u8 shift = 0) {
    return {offset, 1, mask, shift, 0.0, 1.0, 0.0};
}
// value = (field + pre_add) * scale + post_add
constexpr Value_source scaled(Value_source s, double pre_add, double scale, double post_add) {
    s.pre_add = pre_add;
    s.scale = scale;
    s.post_add = post_add;
    return s;
}
// A word holding the value x 256.
constexpr Value_source per_256(Value_source s, double post_add = 0.0) {
    return scaled(s, 0.0, 1.0 / 256.0, post_add);
}

// Value conventions of the VTK500 devices.
// Boom length: bits 0-13 of the word, x 256, metres.
constexpr Value_source boom_length(u8 offset) { return per_256(u16_at(offset, 0x3FFF)); }
// Azimuth: bits 0-8 of the word, degrees.
constexpr Value_source azimuth(u8 offset) { return u16_at(offset, 0x01FF); }
// Hydraulic pressure: bits 0-14 of the word, x 256 / 6.25.
constexpr Value_source pressure(u8 offset) { return scaled(u16_at(offset, 0x7FFF), 0.0, 6.25 / 256.0, 0.0); }
// Later models (VTK500_16): boom angle bits 0-14 of the word, (angle + 20) x 256.
constexpr Value_source boom_angle_20(u8 offset) { return per_256(u16_at(offset, 0x7FFF), -20.0); }
// Engine speed stored / 10.
constexpr Value_source engine_speed(u8 offset) { return scaled(byte_at(offset), 0.0, 10.0, 0.0); }
// Hydraulic oil temperature stored + 40.
constexpr Value_source oil_temperature(u8 offset) { return scaled(byte_at(offset), 0.0, 1.0, -40.0); }
// Tilt angle stored as 125 + angle x 10.
constexpr Value_source tilt(u8 offset) { return scaled(byte_at(offset), -125.0, 0.1, 0.0); }

// A value that is no scaled field: writes the text into out
// (FRAME_VALUE_ROOM bytes) from the record (FRAME_RECORD_BUFFER bytes);
// returns the length.
typedef int (*Analog_value_fn)(char* out, const u8* record);

struct Analog_param {
    // Attributes of the description (null: the attribute is absent).
    const char* kind;        // "Calc"
    const char* min;
    const char* max;
    const char* wmax;
    const char* short_name;  // ShortName of the Title
    const char* ei;          // EI of the Title (written also when empty; null: no EI)
    const char* title;       // the parameter's full name
    Value_source source;
    u8 format;               // Value_format
    u8 rule;                 // Value_rule
    // Set: the value is this function's text (signed double words, look-up
    // tables, rules of one model); source, format and rule are not used.
    Analog_value_fn value_fn = nullptr;
    // Lower working limit, written between max and wmax (null: absent).
    const char* wmin = nullptr;
};

// One bit position of a digital parameter: the caption and the record bits
// whose value is its character ("0"/"1" for one bit, the decimal digit of a
// 2- or 3-bit field).
struct Bit_source {
    const char* caption;
    u8 byte;
    u8 shift;
    u8 width;
};

struct Digital_param {
    const char* length;       // the Length attribute as the device stores it (null: absent)
    const char* title;
    const Bit_source* bits;   // in ascending Position
    u8 bit_count;
};

// One parameter of an explicit ID order: the analog (digital) parameter of
// that index in the table's analog (digital) array.
struct Param_slot {
    bool digital;
    u8 index;
};

struct Device_table {
    const char* file_name;    // parameter description file, e.g. "015-01.xml"
    const char* title;        // Title of Pribor
    const char* description;  // Description of Pribor
    const Analog_param* analog;   // IDs 1..analog_count
    u8 analog_count;
    const Digital_param* digital; // IDs analog_count + 1 ...
    u8 digital_count;
    // BitList lines one TAB deeper than the Title beside them (true in the
    // later models), or at the depth of the Title (qvb001).
    bool bitlist_deeper;
    // Empty lines written after the closing </Pribor> line.
    u8 trailing_empty_lines = 0;
    // Analog parameters listed after the digital ones (IDs analog_count +
    // digital_count + 1 ...), in models that number them last.
    const Analog_param* analog_tail = nullptr;
    u8 analog_tail_count = 0;
    // Set: the IDs 1..order_count follow these slots, for models that mix
    // analog and digital parameters (analog_tail is not used then). A slot
    // whose index is past its array gives an empty value and no Param.
    const Param_slot* order = nullptr;
    u8 order_count = 0;
};

// Number of parameters of a table.
inline u8 parameter_count(const Device_table& t) {
    if (t.order) return t.order_count;
    return u8(t.analog_count + t.digital_count + t.analog_tail_count);
}

// Frame_value_fn run from a table: the text of parameter n of record (which
// points to FRAME_RECORD_BUFFER bytes) into out (FRAME_VALUE_ROOM bytes); an
// empty text for n = 0 or n past the last parameter. Returns the length.
int table_frame_value(const Device_table& t, char* out, u8 n, const u8* record);

// Template_writer run from a table: writes the parameter description into
// dir + t.file_name through the line writer for fixed texts and copies the
// name into name_out. Returns 1 when the file was written.
int table_write_param_descr(const Device_table& t, const char* dir, char* name_out);

// Room of one line of a parameter description, terminator included.
enum { DESCR_LINE_ROOM = 256 };

// The lines of the parameter description (without line ends) into lines;
// returns the number of lines, or 0 when they do not fit into max_lines
// lines of DESCR_LINE_ROOM bytes.
std::size_t table_param_descr_lines(const Device_table& t, char (*lines)[DESCR_LINE_ROOM],
                                    std::size_t max_lines);

} // namespace vtk500
