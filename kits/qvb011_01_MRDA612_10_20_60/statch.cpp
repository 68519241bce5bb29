// Setting changes (section "statch"): the code tables, the value rule,
// statch.txt in its two forms and the setting table of data.xml.
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/cp1251.h"
#include "kit/frames.h"
#include "kit/output.h"
#include "qvb011.h"

namespace qvb011 {

namespace {

// Both builders set bit 31 and pack the ASCII letters below it, so code2('L','0') gives 0x80004C30
// and code3('R','P','M') gives 0x8052504D. statch_find compares these values with the 32-bit code
// of each record.
constexpr u32 code2(char a, char b) { return 0x80000000u | (u32(u8(a)) << 8) | u8(b); }
constexpr u32 code3(char a, char b, char c) {
    return 0x80000000u | (u32(u8(a)) << 16) | (u32(u8(b)) << 8) | u8(c);
}

// Holds the two 51-entry tables behind statch_table, plus the storage for the 24 generated current
// names that the name fields of entries 26 to 49 point at.
struct Tables {
    Statch_param standard[STATCH_TABLE_SIZE];
    Statch_param variant[STATCH_TABLE_SIZE];
    char current_names[24][4];
};

// Fills the standard table in a fixed order: 26 listed codes at 0..25, 24 current codes at 26..49,
// FRQ at 50. It then copies the result to the variant; the variant edits below rely on W1 sitting
// at index 17 and FRQ at 50.
Tables build_tables() {
    Tables t{};
    const char* m = CP1251("м");
    const char* deg_dot = CP1251("град.");
    const char* deg = CP1251("град");
    // Each entry follows statch_value_text. Scale 1 prints raw minus offset as an integer (A2 with
    // raw 10 gives 135). Scale 0 prints offset bits (RPM gives six). Any other scale prints (raw -
    // offset) * scale with three decimals (W2 with raw 200 gives 21.250).
    const Statch_param head[26] = {
        {"L0", code2('L', '0'), 0.001, 0, m},
        {"L1", code2('L', '1'), 0.001, 0, m},
        {"L1", code2('L', '2'), 0.001, 0, m},
        {"L8", code2('L', '8'), 1, 0, ""},
        {"L9", code2('L', '9'), 1, 0, ""},
        {"A2", code2('A', '2'), 1, -125, deg_dot},
        {"A9", code2('A', '9'), 1, 0, ""},
        {"H2", code2('H', '2'), 0.001, -32, m},
        {"R1", code2('R', '1'), 0.001, 0, m},
        {"R2", code2('R', '2'), 0.001, -32, m},
        {"R5", code2('R', '5'), 0.001, 0, m},
        {"W2", code2('W', '2'), 0.1, -12.5, deg},
        {"R3", code2('R', '3'), 0.001, 0, m},
        {"R6", code2('R', '6'), 0.001, 0, m},
        {"F0", code2('F', '0'), 1, 0, ""},
        {"R4", code2('R', '4'), 1, 0, ""},
        {"W0", code2('W', '0'), 1, -125, deg},
        {"W1", code2('W', '1'), 0.0078125, -200, deg},
        {"W9", code2('W', '9'), 1, 0, ""},
        {"DR", code2('D', 'R'), 1, 0, "%"},
        {"DL", code2('D', 'L'), 1, 0, "%"},
        {"DA", code2('D', 'A'), 1, 0, "%"},
        {"DW", code2('D', 'W'), 1, 0, "%"},
        {"F8", code2('F', '8'), 1, 0, ""},
        {"F9", code2('F', '9'), 1, 0, ""},
        {"RPM", code3('R', 'P', 'M'), 0, 6, ""},
    };
    for (int i = 0; i < 26; ++i) t.standard[i] = head[i];
    int i = 26;
    // The outer loop gives the last digit, the inner one the first. For mm 3 and k 2 the index is
    // 26 + 12 + 1 = 39, with name "I23", code letters 'I','1','3' (the middle digit is k - 1) and
    // unit А/с, as every mm above 2 takes that unit.
    for (int mm = 1; mm <= 4; ++mm)
        for (int k = 1; k <= 6; ++k, ++i) {
            char* name = t.current_names[i - 26];
            // Four bytes hold "Ikm" and its terminator, since k and mm are single digits.
            std::snprintf(name, 4, "I%d%d", k, mm);
            t.standard[i] = {name, code3('I', char('0' + k - 1), char('0' + mm)), 0.001, 0,
                             mm <= 2 ? CP1251("А") : CP1251("А/с")};
        }
    t.standard[50] = {"FRQ", code3('F', 'R', 'Q'), 0.0078125, 0, CP1251("Гц")};
    // The variant differs only in W1 and FRQ. Scale 0 switches them to the bit form with their
    // offsets, -200 and 0, as bit counts, so both give an empty text, which data.xml shows as
    // NULL.
    std::memcpy(t.variant, t.standard, sizeof t.variant);
    t.variant[17].scale = 0;   // W1
    t.variant[50].scale = 0;   // FRQ
    return t;
}

// Built on the first call; later calls return the same object.
const Tables& tables() {
    static const Tables t = build_tables();
    return t;
}

} // namespace

const Statch_param* statch_table(bool variant) {
    return variant ? tables().variant : tables().standard;
}

// Scans all 51 entries in order. With duplicate codes the lower index wins, and the pointer
// returned is into the static tables.
const Statch_param* statch_find(const Statch_param* table, u32 code) {
    for (int i = 0; i < STATCH_TABLE_SIZE; ++i)
        if (table[i].code == code) return &table[i];
    return nullptr;
}

// A null entry acts as scale 1 with offset 0, so unknown codes print as unsigned decimals. The bit
// form writes at most 33 bytes; the other forms are cut to STATCH_TEXT_ROOM.
void statch_value_text(u32 raw, const Statch_param* entry, char* out) {
    const double scale = entry ? entry->scale : 1.0;
    const double offset = entry ? entry->offset : 0.0;
    const int n = int(offset);   // truncated toward zero
    out[0] = 0;
    if (scale == 0.0) {
        // Bit form: bit 0 first. A negative count gives no bits; at most 32.
        const int bits = n < 0 ? 0 : (n > 32 ? 32 : n);
        for (int i = 0; i < bits; ++i) out[i] = ((raw >> i) & 1u) ? '1' : '0';
        out[bits] = 0;
    } else if (scale == 1.0) {
        // With offset 0 the raw value prints unsigned. Otherwise the subtraction wraps modulo 2^32
        // and the result is read as signed, so W0 (offset -125) with raw 0 gives 125.
        if (n == 0) std::snprintf(out, STATCH_TEXT_ROOM, "%u", raw);
        else std::snprintf(out, STATCH_TEXT_ROOM, "%d", i32(raw - u32(n)));
    } else {
        // Computed in float, so raw values above 2^24 are rounded before the subtraction. Standard
        // FRQ with raw 6400 gives 6400 * 0.0078125 = 50.000.
        const float diff = float(raw) - float(offset);
        const float product = diff * float(scale);
        std::snprintf(out, STATCH_TEXT_ROOM, "%.3f", double(product));
    }
}

namespace {

// The kit's frame-time choice also decides statch times in the table form and data.xml; the letter
// form does not call this.
void convert_time(const Kit_config* cfg, u32 seconds, Time_fields* t) {
    if (cfg->unix_frames) unix_time_to_time_fields(seconds, t);
    else seconds_to_time_fields(seconds, t);
}

// Day first with a two-digit year: 17 characters and a terminator, so 32 bytes of room always fit.
void format_date(const Time_fields& t, char* out, std::size_t room) {
    std::snprintf(out, room, "%02d.%02d.%02d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
}

// Records of `size` bytes the section really holds after its 8-byte head.
u32 records_held(Dump_file dump, u32 section_size, u32 size) {
    // Serves as an upper bound for a header's count. For 50 available bytes and 14-byte records it
    // gives (50 - 8) / 14 = 3.
    const u32 avail = dump_section_available(dump, section_size);
    return avail < 8 ? 0 : (avail - 8) / size;
}

// Every line of statch.txt ends in CRLF.
void write_line(Kit_file* f, const char* text) {
    kit_file_puts(f, text);
    kit_file_puts(f, "\r\n");
}

// Reads 14-byte records: seconds at 0, two letters at 4 and 5, a type byte at 6 and the value from
// 8.
void write_letter_form(Kit_file* f, Dump_file dump) {
    u32 size = 0;
    u32 count = 0;
    u32 held = 0;
    if (dump_find_section_sized("statch", dump, &size)) {
        held = records_held(dump, size, 14);
        u8 head[8];
        dump_read_bytes(dump, head, 8, size);
        const u32 record_size = get_u32(head);
        count = get_u32(head + 4);
        // Computed in 64 bits so a large count times the record size cannot wrap. A header
        // claiming more bytes than the section has discards all records.
        const unsigned long long need = (unsigned long long)count * record_size + 8;
        if (need > size) count = 0;
        // Never more 14-byte records than the file holds.
        if (count > held) count = held;
    }
    // A missing section, a zero count or a failed size check all produce the single no-data line.
    if (count == 0) {
        write_line(f, CP1251("Нет данных"));
        return;
    }
    for (u32 i = 0; i < count; ++i) {
        u8 r[14];
        dump_read_bytes(dump, r, 14, 14);
        Time_fields t;
        // Always the seconds conversion here, whatever the kit's unix_frames setting.
        seconds_to_time_fields(get_u32(r), &t);
        char line[STATCH_TEXT_ROOM + 64];
        format_date(t, line, 32);
        char value[64];
        // The type byte picks a signed value at offset 8 of 1, 2 or 4 bytes (types 1 to 3), or a
        // float with three decimals (type 4). Any other type prints ---.
        switch (r[6]) {
        case 1: std::snprintf(value, sizeof value, "%d", int(static_cast<signed char>(r[8]))); break;
        case 2: std::snprintf(value, sizeof value, "%d", int(static_cast<short>(get_u16(r + 8)))); break;
        case 3: std::snprintf(value, sizeof value, "%d", i32(get_u32(r + 8))); break;
        case 4: std::snprintf(value, sizeof value, "%.3f", double(get_f32(r + 8))); break;
        default: std::snprintf(value, sizeof value, "---"); break;
        }
        kit_file_printf(f, "%s  %c%c = %s\r\n\r\n", line, r[4], r[5], value);
    }
}

// Reads 16-byte records: seconds at 0, code at 4, raw value at 8. Unlike the letter form, the
// header's record size is not checked; only the count is capped.
void write_table_form(Kit_file* f, Dump_file dump, const Kit_config* cfg) {
    u32 size = 0;
    u32 count = 0;
    if (dump_find_section_sized("statch", dump, &size)) {
        const u32 held = records_held(dump, size, 16);
        u8 head[8];
        dump_read_bytes(dump, head, 8, size);
        count = get_u32(head + 4);
        if (count > held) count = held;
    }
    if (count == 0) {
        write_line(f, CP1251("Нет данных"));
        return;
    }
    const Statch_param* table = statch_table(cfg->variant_codes);
    for (u32 i = 0; i < count; ++i) {
        u8 r[16];
        dump_read_bytes(dump, r, 16, 16);
        Time_fields t;
        convert_time(cfg, get_u32(r), &t);
        char date[32];
        format_date(t, date, sizeof date);
        const u32 code = get_u32(r + 4);
        const Statch_param* e = statch_find(table, code);
        char value[STATCH_TEXT_ROOM];
        statch_value_text(get_u32(r + 8), e, value);
        // An unknown code prints as a decimal number, and its value as unsigned, since statch_find
        // returned null.
        if (e) kit_file_printf(f, "%s  %s = %s\r\n\r\n", date, e->name, value);
        else kit_file_printf(f, "%s  %u = %s\r\n\r\n", date, code, value);
    }
}

} // namespace

// Every form other than STATCH_LETTERS, STATCH_NONE included, writes the table form. If the file
// cannot be opened, nothing is written.
void write_statch_txt(const Kit_config* cfg, Dump_file dump, const char* prefix) {
    Kit_file out;
    if (!kit_file_open_in(&out, prefix, "statch.txt")) return;
    if (cfg->statch == STATCH_LETTERS) write_letter_form(&out, dump);
    else write_table_form(&out, dump, cfg);
    kit_file_close(&out);
}

// The title row is written first, so a missing or empty statch section still yields an LDTable2
// with headings and no rows.
void data_write_statch_table(Xml_writer* w, Dump_file dump, const Kit_config* cfg) {
    xml_open_element(w, "LDTable2");
    xml_add_attribute(w, "Columns", "4");
    xml_add_attribute(w, "Title", CP1251("Настройка"));
    xml_open_element(w, "TitleRow");
    const char* heads[4] = {CP1251("Дата"), CP1251("Параметр"), CP1251("Значение"), "CRC"};
    for (const char* h : heads) {
        xml_open_element(w, "Column");
        xml_add_text(w, h);
        xml_close_element(w);
    }
    xml_close_element(w);

    u32 size = 0;
    u32 count = 0;
    if (dump_find_section_sized("statch", dump, &size)) {
        const u32 held = records_held(dump, size, 16);
        u8 head[8];
        dump_read_bytes(dump, head, 8, size);
        count = get_u32(head + 4);
        // A count beyond the records the section holds is cut to them.
        if (count > held) count = held;
    }
    const Statch_param* table = statch_table(cfg->variant_codes);
    // Each Row carries Date, Parameter and Value elements, built the same way as the table form of
    // statch.txt.
    for (u32 i = 0; i < count; ++i) {
        u8 r[16];
        dump_read_bytes(dump, r, 16, 16);
        xml_open_element(w, "Row");
        Time_fields t;
        convert_time(cfg, get_u32(r), &t);
        char text[STATCH_TEXT_ROOM];
        format_date(t, text, sizeof text);
        xml_open_element(w, "Date");
        xml_add_text(w, text);
        xml_close_element(w);

        const u32 code = get_u32(r + 4);
        const Statch_param* e = statch_find(table, code);
        if (e) std::snprintf(text, sizeof text, "%s", e->name);
        else std::snprintf(text, sizeof text, "%u", code);
        xml_open_element(w, "Parameter");
        xml_add_text(w, text);
        xml_close_element(w);

        char value[STATCH_TEXT_ROOM];
        statch_value_text(get_u32(r + 8), e, value);
        // An empty value comes from the bit form with no bits, which is what the variant W1 and
        // FRQ give.
        if (!value[0]) std::snprintf(value, sizeof value, "NULL");
        std::string joined = value;
        // Known codes get their unit after a space; an empty unit leaves a trailing space, as in
        // "5 ".
        if (e) joined = joined + " " + e->unit;
        // Texts are limited to 1023 bytes.
        if (joined.size() >= sizeof text) joined.resize(sizeof text - 1);
        std::memcpy(text, joined.c_str(), joined.size() + 1);
        xml_open_element(w, "Value");
        xml_add_text(w, text);
        xml_close_element(w);
        xml_close_element(w);
    }
    xml_close_element(w);
}

} // namespace qvb011
