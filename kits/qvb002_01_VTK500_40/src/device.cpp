// Frame value functions and parameter descriptions of the 2011-2016
// boom-crane kits.

#include "qvb002/device.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kit/cp1251.h"
#include "kit/dump.h"
#include "kit/templates.h"
#include "kit/text.h"

namespace qvb002 {

// ---------------------------------------------------------------------------
// Frame values

namespace {

// Where the fields of one record layout lie.
struct Layout {
    // Byte offset of the 16-bit word shown as frame parameter 2: 8 in layout A, 6 in layout B.
    u8 path_offset;        // path / boom-head angle word
    // When true, only bits 0-8 of the word are kept and read as unsigned; otherwise the whole word
    // is read as signed. Either way the result is divided by 256.
    bool path_9bit;        // unsigned bits 0-8 (layout B) or signed word
    // The byte after this offset is also the inputs byte in both layouts (A: 6 and 7, B: 8 and 9),
    // so the sign bit 3 shares a byte with input bits 5-7. Moving one of these offsets affects the
    // other.
    u8 azimuth_offset;     // magnitude bits 0-10; sign in bit 3 of the next byte
    // In layout A this byte also holds the high half of the azimuth word that starts at 6.
    u8 inputs_byte;        // bits 7, 6, 5 = input positions 0, 1, 2
    // Layout A takes these bits from byte 19, whose bit 2 the boom-head flags read separately.
    u8 low_outputs_byte;   // bits 3..7 = output positions 0..4
    // Frame parameter 6 (word at 14) is read as signed in layout A and unsigned in layout B. For
    // example 0xFF00 gives -1.0 in A and 255.0 in B.
    bool height_signed;
};

// Used by the 002_02, 002_05, 002_04 and 002_041 value functions.
const Layout kLayoutA = {8, false, 6, 7, 19, true};
// Used only by frame_value_002_01.
const Layout kLayoutB = {6, true, 8, 9, 7, false};

inline char bit_char(const u8* r, int byte, int bit) { return ((r[byte] >> bit) & 1) ? '1' : '0'; }

// Every fractional frame value goes through this one helper, so all of them share one number
// format.
int fixed(char* out, double v) { return format_fixed2(out, v, 5); }

// Handles frame parameters 1 to 8, which all forms share, and returns the length written. Any
// other n returns 0 and leaves out unchanged, which is why callers clear out[0] first.
int common_value(const Layout& L, char* out, u8 n, const u8* r) {
    switch (n) {
    // Only the low six bits of byte 4 are used, so the value is in 0..63.
    case 1: return format_int(out, r[4] & 0x3F);
    case 2: {
        const u16 raw = get_u16(r + L.path_offset);
        // Example: raw 0xFE80 gives 0x080 = 128, so 0.5, in the 9-bit form, and -384, so -1.5, in
        // the signed form. Raw 0x0280 gives 2.5 in both.
        return fixed(out, L.path_9bit ? (raw & 0x1FF) / 256.0 : std::int16_t(raw) / 256.0);
    }
    case 3: {
        // The magnitude keeps 11 bits, so it ranges over 0..2047. A set sign flag turns 90 into
        // -90.
        const int magnitude = get_u16(r + L.azimuth_offset) & 0x7FF;
        const bool negative = (r[L.azimuth_offset + 1] >> 3) & 1;
        return format_int(out, negative ? -magnitude : magnitude);
    }
    // The words at 10 and 12 are unsigned fixed-point with 8 fractional bits. For example 0x0A80
    // gives 10.5.
    case 4: return fixed(out, get_u16(r + 10) / 256.0);
    case 5: return fixed(out, get_u16(r + 12) / 256.0);
    case 6: {
        const u16 raw = get_u16(r + 14);
        return fixed(out, L.height_signed ? std::int16_t(raw) / 256.0 : raw / 256.0);
    }
    case 7: return fixed(out, get_u16(r + 16) / 256.0);
    // Byte 18 is written as an integer, 0..255.
    case 8: return format_int(out, r[18]);
    default: return 0;
    }
}

// Input positions 2, 1, 0.
int inputs_value(const Layout& L, char* out, const u8* r) {
    // The text is read left to right from the highest position, so the character for position 0
    // comes last.
    out[0] = bit_char(r, L.inputs_byte, 5);
    out[1] = bit_char(r, L.inputs_byte, 6);
    out[2] = bit_char(r, L.inputs_byte, 7);
    out[3] = 0;
    return 3;
}

// Output positions 12 down to 0.
int outputs_value(const Layout& L, char* out, const u8* r) {
    int k = 0;
    // The string always has 6 + 2 + 5 = 13 characters, which matches Length "13" in the output
    // descriptions. Byte 5 bits 6 and 7 are not included here because they hold the flags.
    for (int bit = 5; bit >= 0; --bit) out[k++] = bit_char(r, 5, bit);   // 12..7
    out[k++] = bit_char(r, 4, 7);                                       // 6
    out[k++] = bit_char(r, 4, 6);                                       // 5
    for (int bit = 7; bit >= 3; --bit) out[k++] = bit_char(r, L.low_outputs_byte, bit);  // 4..0
    out[k] = 0;
    return k;
}

// Value function of the 11-parameter older forms: 1-8 common, 9 inputs, 10 outputs, 11 the two
// flags from byte 5 bits 6 and 7. An unknown n gives an empty string and 0.
int older_value(const Layout& L, char* out, u8 n, const u8* r) {
    out[0] = 0;
    if (n >= 1 && n <= 8) return common_value(L, out, n, r);
    switch (n) {
    case 9: return inputs_value(L, out, r);
    case 10: return outputs_value(L, out, r);
    case 11:
        out[0] = bit_char(r, 5, 6);
        out[1] = bit_char(r, 5, 7);
        out[2] = 0;
        return 2;
    default: return 0;
    }
}

// Flag positions 3, 2, 1, 0 of the boom-head devices.
int head_flags_value(char* out, const u8* r) {
    // Byte 19 bit 2 sets both flag positions 1 and 0, and they always differ: when it is set,
    // position 0 ("гориз. стрела") is '1' and position 1 is '0'.
    const bool horizontal = (r[19] >> 2) & 1;
    out[0] = bit_char(r, 5, 6);
    out[1] = bit_char(r, 5, 7);
    out[2] = horizontal ? '0' : '1';
    out[3] = horizontal ? '1' : '0';
    out[4] = 0;
    return 4;
}

} // namespace

// Layout B: path in 9 bits at 6, azimuth at 8, inputs in byte 9, low outputs in byte 7.
int frame_value_002_01(char* out, u8 n, const u8* record) { return older_value(kLayoutB, out, n, record); }

int frame_value_002_02(char* out, u8 n, const u8* record) { return older_value(kLayoutA, out, n, record); }

int frame_value_002_05(char* out, u8 n, const u8* record) {
    // A record of an overload without a load (both flags clear, output
    // positions 1 and 0 set, degree of loading 255, load 0xFF00) shows load
    // and degree of loading as 0.
    const u8* r = record;
    // Byte 19 bits 3 and 4 are output positions 0 and 1 in layout A. Without this override, load
    // would read 0xFF00 / 256 = 255.0 and the degree of loading 255. Every other parameter goes
    // through unchanged.
    const bool no_load = (r[5] & 0xC0) == 0 && (r[19] & 0x18) == 0x18 && r[18] == 255 && get_u16(r + 10) == 0xFF00;
    if (no_load && n == 4) return fixed(out, 0.0);
    if (no_load && n == 8) return format_int(out, 0);
    return older_value(kLayoutA, out, n, record);
}

// The same 11 positions as the older forms, but position 11 gives the four boom-head flags instead
// of two.
int frame_value_002_04(char* out, u8 n, const u8* r) {
    out[0] = 0;
    if (n >= 1 && n <= 8) return common_value(kLayoutA, out, n, r);
    switch (n) {
    case 9: return inputs_value(kLayoutA, out, r);
    case 10: return outputs_value(kLayoutA, out, r);
    case 11: return head_flags_value(out, r);
    default: return 0;
    }
}

// Sixteen parameters: the raw sensor words at 20..28 come in as 9-13, unsigned 0..65535, and
// inputs, outputs and flags move to 14-16. This numbering must follow the row order of
// kRows002_041.
int frame_value_002_041(char* out, u8 n, const u8* r) {
    out[0] = 0;
    if (n >= 1 && n <= 8) return common_value(kLayoutA, out, n, r);
    switch (n) {
    case 9: return format_int(out, get_u16(r + 20));
    case 10: return format_int(out, get_u16(r + 22));
    case 11: return format_int(out, get_u16(r + 24));
    case 12: return format_int(out, get_u16(r + 26));
    case 13: return format_int(out, get_u16(r + 28));
    case 14: return inputs_value(kLayoutA, out, r);
    case 15: return outputs_value(kLayoutA, out, r);
    case 16: return head_flags_value(out, r);
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Parameter descriptions

namespace {

// One Param element; null attributes are not written (an empty ei is
// written as EI="").
struct Param_row {
    // Selects the Digital form, which uses length and bits, over the Analog form, which uses kind
    // through wmax.
    bool digital;
    const char* kind;
    const char* short_name;
    const char* title;
    const char* ei;
    const char* min;
    const char* max;
    const char* wmin;
    const char* wmax;
    const char* length;
    // bits[b] is the caption of Position b; bit_count entries.
    const char* const* bits;
    u8 bit_count;
};

// Everything one description file needs: its name, header texts and the rows, whose IDs are their
// index plus one.
struct Descr {
    const char* file_name;
    const char* mdf;
    const char* title;
    const char* description;
    const Param_row* rows;
    u8 count;
};

// These texts go into the file exactly as written; nothing here expands the %...% markers.
const char kMdf[] = "%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%";
const char kTitle[] = "%SYSTEM_NAME%";
const char* const kDescription = CP1251("Прибор безопасности крана %SYSTEM_NAME%");

// Analog rows carry no bit list, so bits is null and bit_count 0.
#define ANALOG(kind, sn, title, ei, mn, mx, wmn, wmx) \
    Param_row { false, kind, sn, title, ei, mn, mx, wmn, wmx, nullptr, nullptr, 0 }
// The bit count comes from the array's size, so bits must be a real array and not a pointer. The
// Length text is given separately and must agree with it: "13" with the 13 entries of kOutputs13.
#define DIGITAL(title, len, bits) \
    Param_row { true, nullptr, nullptr, title, nullptr, nullptr, nullptr, nullptr, nullptr, len, bits, u8(sizeof(bits) / sizeof((bits)[0])) }

// Index is the bit position, so "выход 1" is position 0, which outputs_value writes last.
const char* const kOutputs13[13] = {
    CP1251("выход 1"),      CP1251("высота, уставка Q2"), CP1251("выход 3"),      CP1251("уставка Q1"),
    CP1251("скор. вылета"), CP1251("уменьш. вылета"),     CP1251("увел. вылета"), CP1251("пов. влево"),
    CP1251("пов. вправо"),  CP1251("выход 10"),           CP1251("выход 11"),     CP1251("выход 12"),
    CP1251("выход 13")};
const char* const kInputsPath[3] = {CP1251("обнуление пути"), CP1251("вход 2"), CP1251("лин. контактор")};
const char* const kInputs3[3] = {CP1251("вход 3"), CP1251("вход 2"), CP1251("лин. контактор")};
const char* const kFlags2[2] = {CP1251("настройка"), CP1251("оператор")};

// Parameters 1 and 2 of the older forms, matching common_value cases 1 (wind, byte 4) and 2
// (path).
#define OLDER_COMMON_HEAD                                                                          \
    ANALOG(nullptr, "wind", CP1251("Скорость ветра"), CP1251("м/с"), "0", "40", nullptr, nullptr), \
        ANALOG(nullptr, "S", CP1251("Путь"), CP1251("м"), "-5", "500", nullptr, nullptr)

// Eleven rows, in order, for older_value parameters 1..11.
const Param_row kRows002_02[11] = {
    OLDER_COMMON_HEAD,
    ANALOG(nullptr, "g", CP1251("Угол азимута"), CP1251("град"), "-1080", "1080", nullptr, nullptr),
    ANALOG(nullptr, "Q", CP1251("Масса груза"), CP1251("т"), "0", "100", nullptr, nullptr),
    ANALOG(nullptr, "R", CP1251("Вылет"), CP1251("м"), "0", "100", nullptr, nullptr),
    ANALOG(nullptr, "H", CP1251("Высота"), CP1251("м"), "-100", "300", nullptr, nullptr),
    ANALOG(nullptr, "Qmax", CP1251("Максимальная масса на текущем вылете"), CP1251("т"), "0", "100", nullptr, nullptr),
    ANALOG("Calc", CP1251("Мз"), CP1251("Степень загрузки"), "%", "0", "100", nullptr, "90"),
    DIGITAL(CP1251("Входы"), "3", kInputsPath),
    DIGITAL(CP1251("Выходы"), "13", kOutputs13),
    DIGITAL(CP1251("Флаги"), "2", kFlags2),
};

// qvb002_03 and qvb002_05: input position 0 is "вход 3".
const Param_row kRows002_03[11] = {
    kRows002_02[0], kRows002_02[1], kRows002_02[2], kRows002_02[3], kRows002_02[4], kRows002_02[5],
    kRows002_02[6], kRows002_02[7], DIGITAL(CP1251("Входы"), "3", kInputs3), kRows002_02[9], kRows002_02[10],
};

// Differs from kRows002_02 in several ways: azimuth starts at 0, height at 0, Q/R/H/Qmax have Kind
// "Calc", and the loading degree also has wmin "0".
const Param_row kRows002_01[11] = {
    OLDER_COMMON_HEAD,
    ANALOG(nullptr, "g", CP1251("Угол азимута"), CP1251("град"), "0", "1080", nullptr, nullptr),
    ANALOG("Calc", "Q", CP1251("Масса груза"), CP1251("т"), "0", "100", nullptr, nullptr),
    ANALOG("Calc", "R", CP1251("Вылет"), CP1251("м"), "0", "100", nullptr, nullptr),
    ANALOG("Calc", "H", CP1251("Высота"), CP1251("м"), "0", "300", nullptr, nullptr),
    ANALOG("Calc", "Qmax", CP1251("Максимальная масса на текущем вылете"), CP1251("т"), "0", "100", nullptr, nullptr),
    ANALOG("Calc", CP1251("Мз"), CP1251("Степень загрузки"), "%", "0", "100", "0", "90"),
    DIGITAL(CP1251("Входы"), "3", kInputsPath),
    DIGITAL(CP1251("Выходы"), "13", kOutputs13),
    DIGITAL(CP1251("Флаги"), "2", kFlags2),
};

// Boom-head devices.
const char* const kHeadInputs[3] = {CP1251("монтаж крана"), CP1251("изм. запасовки"), CP1251("лин. контактор")};
const char* const kHeadOutputs[13] = {
    CP1251("превыш. ветра"),  CP1251("высота, уставка Q1"), CP1251("огр.скор.пов."),
    CP1251("перегр.крана"),   CP1251("огр.скор.вылета"),    CP1251("уменьш. вылета"),
    CP1251("увел. вылета"),   CP1251("пов. влево"),         CP1251("пов. вправо"),
    CP1251("подъем конца стрелы"), CP1251("опуск.конца стрелы"), CP1251("опуск.груза"),
    CP1251("подъем груза")};
// Positions 0..3, the same as head_flags_value writes from right to left.
const char* const kHeadFlags[4] = {CP1251("гориз. стрела"), CP1251("наклон. стрела"), CP1251("настройка"),
                                   CP1251("оператор")};

// The eight analog rows of the boom-head devices. Parameter 2 here is the boom-head angle in
// degrees, with wmax 45.
#define HEAD_ANALOG                                                                                                \
    ANALOG(nullptr, "wind", CP1251("Скорость ветра"), CP1251("м/с"), "0", "40", nullptr, nullptr),                 \
        ANALOG(nullptr, "S", CP1251("Угол оголовка"), CP1251("°"), "0", "100", nullptr, "45"),                      \
        ANALOG(nullptr, "g", CP1251("Угол азимута"), CP1251("град"), "-1080", "1080", nullptr, nullptr),          \
        ANALOG(nullptr, "Q", CP1251("Масса груза"), CP1251("т"), "0", "100", nullptr, nullptr),                    \
        ANALOG(nullptr, "R", CP1251("Вылет"), CP1251("м"), "0", "100", nullptr, nullptr),                          \
        ANALOG(nullptr, "H", CP1251("Высота"), CP1251("м"), "-100", "300", nullptr, nullptr),                      \
        ANALOG(nullptr, "Qmax", CP1251("Максимальная масса на текущем вылете"), CP1251("т"), "0", "100", nullptr, \
               nullptr),                                                                                           \
        ANALOG("Calc", CP1251("Мз"), CP1251("Степень загрузки"), "%", "0", "100", nullptr, "90")
#define HEAD_DIGITAL                                                                    \
    DIGITAL(CP1251("Входы"), "3", kHeadInputs), DIGITAL(CP1251("Выходы"), "13", kHeadOutputs), \
        DIGITAL(CP1251("Флаги"), "4", kHeadFlags)
// EI is an empty string, not null, so these rows write EI="".
#define SENSOR(sn, title, max) ANALOG(nullptr, sn, title, "", "0", max, nullptr, nullptr)

// 8 analog rows + 3 digital rows = 11, matching frame_value_002_04.
const Param_row kRows002_04[PARAMS_002_04] = {HEAD_ANALOG, HEAD_DIGITAL};

// 8 + 5 sensor rows + 3 = 16. The sensors are IDs 9-13, in the same order as the words at 20..28.
const Param_row kRows002_041[PARAMS_002_041] = {
    HEAD_ANALOG,
    SENSOR("Dpm S", CP1251("Значение датчика оголовка"), "65530"),
    SENSOR("Dpm Az", CP1251("Значение датчика азимута"), "65530"),
    SENSOR("Dpm R", CP1251("Значение датчика вылета"), "65530"),
    SENSOR("Dpm H", CP1251("Значение датчика высоты"), "65530"),
    SENSOR("Force", CP1251("Значение датчика усилия"), "655350"),
    HEAD_DIGITAL,
};

// Same rows as kRows002_041, except for the 65535 limits and a Force row in kg with no Kind.
const Param_row kRows002_041_second[PARAMS_002_041] = {
    HEAD_ANALOG,
    SENSOR("Dpm S", CP1251("Значение датчика оголовка"), "65535"),
    SENSOR("Dpm Az", CP1251("Значение датчика азимута"), "65535"),
    SENSOR("Dpm R", CP1251("Значение датчика вылета"), "65535"),
    SENSOR("Dpm H", CP1251("Значение датчика высоты"), "65535"),
    ANALOG(nullptr, "Force", CP1251("Значение датчика усилия"), CP1251("кг"), "0", "65535", nullptr, nullptr),
    HEAD_DIGITAL,
};

// The largest table, 002_041, needs 5 header lines, 13 × 3 analog lines, 35 digital lines (5 + 3,
// 5 + 13 and 5 + 4 bits) and 2 closing lines, 81 in all, well under 160.
enum { LINE_ROOM = 256, MAX_LINES = 160 };

// Once ok turns false it stays false for the rest of the call, and every later add does nothing.
struct Lines {
    char text[MAX_LINES][LINE_ROOM];
    const char* ptr[MAX_LINES];
    std::size_t count;
    bool ok;

    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!ok || count >= MAX_LINES) {
            ok = false;
            return;
        }
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(text[count], LINE_ROOM, fmt, ap);
        va_end(ap);
        // A line that would be cut to fit LINE_ROOM, or a format error, fails the whole file
        // instead of writing a shortened line.
        if (n < 0 || n >= LINE_ROOM) {
            ok = false;
            return;
        }
        // ptr is the line list passed to write_text_file.
        ptr[count] = text[count];
        ++count;
    }
};

// A null value gives an empty string, so the matching %s in the Param line leaves that attribute
// out.
void attr(char* out, std::size_t room, const char* name, const char* value) {
    if (value) std::snprintf(out, room, " %s=\"%s\"", name, value);
    else out[0] = 0;
}

int write_descr(const Descr& d, const char* dir, char* name_out) {
    // This buffer of about 40 KB is static and shared by every call, so calls must not run at the
    // same time.
    static Lines L;
    L.count = 0;
    L.ok = true;
    L.add("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    L.add("<Pribor Mdf=\"%s\">", d.mdf);
    L.add("\t<Title>%s</Title>", d.title);
    L.add("\t<Description>%s</Description>", d.description);
    L.add("\t<Parameters>");
    // IDs start at 1, so ID equals the frame parameter number n.
    for (unsigned i = 0; i < d.count; ++i) {
        const Param_row& p = d.rows[i];
        const unsigned id = i + 1;
        if (p.digital) {
            L.add("\t\t<Param ID=\"%u\" Type=\"Digital\" Length=\"%s\">", id, p.length);
            L.add("\t\t\t<Title>%s</Title>", p.title);
            L.add("\t\t\t<BitList>");
            for (unsigned b = 0; b < p.bit_count; ++b) L.add("\t\t\t\t<Bit Position=\"%u\">%s</Bit>", b, p.bits[b]);
            L.add("\t\t\t</BitList>");
        } else {
            char kind[32], mn[32], mx[32], wmn[32], wmx[32], ei[64];
            attr(kind, sizeof kind, "Kind", p.kind);
            attr(mn, sizeof mn, "min", p.min);
            attr(mx, sizeof mx, "max", p.max);
            attr(wmn, sizeof wmn, "wmin", p.wmin);
            attr(wmx, sizeof wmx, "wmax", p.wmax);
            attr(ei, sizeof ei, "EI", p.ei);
            L.add("\t\t<Param ID=\"%u\" Type=\"Analog\"%s%s%s%s%s>", id, kind, mn, mx, wmn, wmx);
            L.add("\t\t\t<Title ShortName=\"%s\"%s>%s</Title>", p.short_name, ei, p.title);
        }
        L.add("\t\t</Param>");
    }
    L.add("\t</Parameters>");
    L.add("</Pribor>");
    // On overflow no file is written and 0 is returned, but name_out still gets the intended file
    // name.
    if (!L.ok) {
        if (name_out) std::snprintf(name_out, TEMPLATE_NAME_ROOM, "%s", d.file_name);
        return 0;
    }
    return write_text_file(dir, d.file_name, L.ptr, L.count, name_out);
}

} // namespace

int write_param_descr_002_01(const char* dir, char* name_out) {
    return write_descr({"002-01.xml", kMdf, kTitle, kDescription, kRows002_01, 11}, dir, name_out);
}
int write_param_descr_002_02(const char* dir, char* name_out) {
    return write_descr({"002-02.xml", kMdf, kTitle, kDescription, kRows002_02, 11}, dir, name_out);
}
int write_param_descr_002_03(const char* dir, char* name_out) {
    return write_descr({"002-03.xml", kMdf, kTitle, kDescription, kRows002_03, 11}, dir, name_out);
}
int write_param_descr_002_05(const char* dir, char* name_out) {
    // Uses the same rows as 002_03, with "вход 3" at input position 0.
    return write_descr({"002-05.xml", kMdf, kTitle, kDescription, kRows002_03, 11}, dir, name_out);
}
int write_param_descr_002_04(const char* dir, char* name_out) {
    return write_descr({"002-04.xml", kMdf, kTitle, kDescription, kRows002_04, PARAMS_002_04}, dir, name_out);
}
int write_param_descr_002_041(const char* dir, char* name_out) {
    return write_descr({"002-041.xml", kMdf, kTitle, kDescription, kRows002_041, PARAMS_002_041}, dir, name_out);
}
// Writes literal Mdf and title texts instead of the placeholders, under the same file name
// 002-041.xml as the form above.
int write_param_descr_002_041_second(const char* dir, char* name_out) {
    return write_descr({"002-041.xml", "002-041", "VTK500-40", CP1251("Прибор безопасности крана VTK500-40"),
                        kRows002_041_second, PARAMS_002_041},
                       dir, name_out);
}

} // namespace qvb002
