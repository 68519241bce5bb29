/*
 * Turns one Device_table into both outputs of a kit. table_frame_value maps a 1-based parameter
 * number to its analog or digital entry and prints the value read from the frame record.
 * table_param_descr_lines walks the same entries in the same order to build the Param elements, so
 * number n and ID n name the same parameter. Analog values pass through mask, shift, rule and
 * linear scale before printing; digital values print one digit per bit position.
 * table_write_param_descr fills static line buffers, so concurrent calls would share them.
 */
#include "device_table.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kit/line_sink.h"
#include "kit/templates.h"

namespace vtk500 {

namespace {

// Fixed-point text with a point as decimal separator whatever the process
// locale, padded with leading blanks to width (as printf's "%5.2f").
int print_fixed(char* out, double v, int decimals, int width) {
    // to_chars in fixed format ignores the process locale, so the separator is always a point,
    // unlike printf.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // On a conversion failure out is left empty and 0 is returned, so the frame gets an empty
    // value.
    if (r.ec != std::errc()) {
        out[0] = 0;
        return 0;
    }
    int len = int(r.ptr - buf);
    // Text and padding are both clamped so that pad + len plus the terminator fit
    // FRAME_VALUE_ROOM. Example: v = 3.5, decimals 2, width 5 gives "3.50" (len 4), pad 1, out "
    // 3.50".
    if (len > FRAME_VALUE_ROOM - 1) len = FRAME_VALUE_ROOM - 1;
    int pad = width > len ? width - len : 0;
    if (pad + len > FRAME_VALUE_ROOM - 1) pad = FRAME_VALUE_ROOM - 1 - len;
    std::memset(out, ' ', std::size_t(pad));
    std::memcpy(out + pad, buf, std::size_t(len));
    out[pad + len] = 0;
    return pad + len;
}

// Used for FMT_INT after the value is rounded with lround.
int print_int(char* out, long v) {
    return std::snprintf(out, FRAME_VALUE_ROOM, "%ld", v);
}

// Little-endian word: the byte at offset is the low byte. Example: bytes 0x00 0x05 at offset 4
// give 0x0500 = 1280.
u16 read_u16(const u8* record, u8 offset) {
    return u16(record[offset] | (record[offset + 1] << 8));
}

// A value_fn overrides all table scaling. Otherwise the stored byte or word is masked and shifted,
// the rule may replace or sign the field, and then value = (field + pre_add) * scale + post_add.
int analog_value(const Analog_param& p, char* out, const u8* record) {
    if (p.value_fn) return p.value_fn(out, record);
    const Value_source& src = p.source;
    const u16 stored = src.size == 2 ? read_u16(record, src.offset) : record[src.offset];
    const u16 all_ones = src.size == 2 ? 0xFFFF : 0xFF;
    double v;
    // The all-ones test looks at the raw stored value before masking, so a word of 0xFFFF counts
    // even where the mask drops high bits.
    if (p.rule == RULE_ALL_ONES_ZERO && stored == all_ones) {
        v = 0;
    } else {
        const unsigned field = unsigned(stored & src.mask) >> src.shift;
        double f = double(field);
        // RULE_SIGNED discards the masked field and reinterprets the whole stored byte or word.
        if (p.rule == RULE_SIGNED) f = src.size == 2 ? double(int16_t(stored)) : double(int8_t(stored));
        // Example: mask 0x07FF, stored 0x0805 gives field 5, and because bit 0x0800 is set the
        // result is -5.
        if (p.rule == RULE_SIGN_ABOVE_MASK && (stored & (unsigned(src.mask) + 1u))) f = -f;
        v = (f + src.pre_add) * src.scale + src.post_add;
        // Example with the boom angle (per_256, mask 0x7FFF): stored 0x7600 = 30208 gives 118.0,
        // which is above 115, so the value becomes -10.0.
        if (p.rule == RULE_WRAP_115 && v > 115) v -= 128;
        // The word at 20 is the maximum load x 256, and 250 * 256 = 64000, so a Qmax of 250 t or
        // more forces the value to 0.
        if (p.rule == RULE_ZERO_WHEN_QMAX_250 && read_u16(record, 20) >= 250 * 256) v = 0;
    }
    switch (p.format) {
    case FMT_5_2F: return print_fixed(out, v, 2, 5);
    case FMT_2F: return print_fixed(out, v, 2, 0);
    default: return print_int(out, std::lround(v));
    }
}

// Output is cut at FRAME_VALUE_ROOM - 1 characters, which drops the lowest positions first.
int digital_value(const Digital_param& p, char* out, const u8* record) {
    // The first character is the highest position, the last one position 0.
    int len = 0;
    for (int pos = int(p.bit_count) - 1; pos >= 0 && len < FRAME_VALUE_ROOM - 1; --pos) {
        const Bit_source& b = p.bits[pos];
        const unsigned field = (unsigned(record[b.byte]) >> b.shift) & ((1u << b.width) - 1u);
        out[len++] = char('0' + field);
    }
    out[len] = 0;
    return len;
}

using Descr_lines = Line_sink<DESCR_LINE_ROOM>;

// Each buffer holds its attribute, or stays empty when the table field is null. wmin is placed
// between max and wmax.
void add_analog_lines(Descr_lines& s, unsigned id, const Analog_param& p) {
    char kind[64], mn[64], mx[64], wmn[64], wmx[64], ei[128];
    optional_attr(kind, sizeof kind, "Kind", p.kind);
    optional_attr(mn, sizeof mn, "min", p.min);
    optional_attr(mx, sizeof mx, "max", p.max);
    optional_attr(wmn, sizeof wmn, "wmin", p.wmin);
    optional_attr(wmx, sizeof wmx, "wmax", p.wmax);
    optional_attr(ei, sizeof ei, "EI", p.ei);
    s.add("\t\t<Param ID=\"%u\" Type=\"Analog\"%s%s%s%s%s>", id, kind, mn, mx, wmn, wmx);
    s.add("\t\t\t<Title ShortName=\"%s\"%s>%s</Title>", p.short_name, ei, p.title);
    s.add("\t\t</Param>");
}

void add_digital_lines(Descr_lines& s, unsigned id, const Digital_param& p, const Device_table& t) {
    // bitlist_deeper shifts only the BitList block; the Param and Title depths stay fixed.
    const char* list_indent = t.bitlist_deeper ? "\t\t\t\t" : "\t\t\t";
    char length[64];
    optional_attr(length, sizeof length, "Length", p.length);
    s.add("\t\t<Param ID=\"%u\" Type=\"Digital\"%s>", id, length);
    s.add("\t\t\t<Title>%s</Title>", p.title);
    // Positions are numbered from 0 in array order. This is the reverse of the frame text, whose
    // first character is the highest position.
    s.add("%s<BitList>", list_indent);
    for (unsigned b = 0; b < p.bit_count; ++b)
        s.add("%s\t<Bit Position=\"%u\">%s</Bit>", list_indent, b, p.bits[b].caption);
    s.add("%s</BitList>", list_indent);
    s.add("\t\t</Param>");
}

} // namespace

// With order set, slot n-1 picks the array; otherwise IDs run analog, then digital, then
// analog_tail. Example with 12 analog, 4 digital and no tail: n = 13 gives d = 0, the first
// digital; n = 17 gives a = 0 past the empty tail, so the text is empty.
int table_frame_value(const Device_table& t, char* out, u8 n, const u8* record) {
    out[0] = 0;
    if (n == 0) return 0;
    if (t.order) {
        if (n > t.order_count) return 0;
        const Param_slot& slot = t.order[n - 1];
        if (slot.digital) return slot.index < t.digital_count ? digital_value(t.digital[slot.index], out, record) : 0;
        return slot.index < t.analog_count ? analog_value(t.analog[slot.index], out, record) : 0;
    }
    if (n <= t.analog_count) return analog_value(t.analog[n - 1], out, record);
    const unsigned d = unsigned(n) - t.analog_count - 1;
    if (d < t.digital_count) return digital_value(t.digital[d], out, record);
    const unsigned a = d - t.digital_count;
    if (a < t.analog_tail_count) return analog_value(t.analog_tail[a], out, record);
    return 0;
}

std::size_t table_param_descr_lines(const Device_table& t, char (*lines)[DESCR_LINE_ROOM],
                                    std::size_t max_lines) {
    // When the sink clears ok, 0 is returned instead of a partial line count.
    Descr_lines s{lines, max_lines, 0, true};
    s.add("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    // %% in the format yields a single %, so the line carries the %BBOX_FORMAT_ID% and
    // %BBOX_FORMAT_VER% placeholders.
    s.add("<Pribor Mdf=\"%%BBOX_FORMAT_ID%%-%%BBOX_FORMAT_VER%%\">");
    s.add("\t<Title>%s</Title>", t.title);
    s.add("\t<Description>%s</Description>", t.description);
    s.add("\t<Parameters>");
    // id advances even for a slot whose index is out of range. This keeps later IDs matching the
    // frame numbers.
    unsigned id = 1;
    if (t.order) {
        for (unsigned i = 0; i < t.order_count; ++i, ++id) {
            const Param_slot& slot = t.order[i];
            if (slot.digital && slot.index < t.digital_count) add_digital_lines(s, id, t.digital[slot.index], t);
            else if (!slot.digital && slot.index < t.analog_count) add_analog_lines(s, id, t.analog[slot.index]);
        }
    } else {
        for (unsigned i = 0; i < t.analog_count; ++i, ++id) add_analog_lines(s, id, t.analog[i]);
        for (unsigned i = 0; i < t.digital_count; ++i, ++id) add_digital_lines(s, id, t.digital[i], t);
        for (unsigned i = 0; i < t.analog_tail_count; ++i, ++id) add_analog_lines(s, id, t.analog_tail[i]);
    }
    s.add("\t</Parameters>");
    s.add("</Pribor>");
    for (u8 i = 0; i < t.trailing_empty_lines; ++i) s.add("%s", "");
    return s.ok ? s.count : 0;
}

// The static buffers (320 x 256 = 81920 bytes) are kept off the stack and reused by every call.
int table_write_param_descr(const Device_table& t, const char* dir, char* name_out) {
    enum { MAX_LINES = 320 };
    static char lines[MAX_LINES][DESCR_LINE_ROOM];
    static const char* pointers[MAX_LINES];
    const std::size_t count = table_param_descr_lines(t, lines, MAX_LINES);
    // On failure name_out still receives the file name, and the result is 0.
    if (count == 0) {
        if (name_out) std::snprintf(name_out, TEMPLATE_NAME_ROOM, "%s", t.file_name);
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) pointers[i] = lines[i];
    return write_text_file(dir, t.file_name, pointers, count, name_out);
}

} // namespace vtk500
