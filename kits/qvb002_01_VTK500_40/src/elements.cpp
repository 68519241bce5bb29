// Long-term element writers of the boom-crane kits.

#include "qvb002/elements.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kit/cp1251.h"
#include "kit/text.h"

namespace qvb002 {

// ---------------------------------------------------------------------------
// Value forms

namespace {

// Returns the CP1251 texts "вкл." for true and "откл." for false; every switch-type element in
// this file goes through it.
const char* on_off(bool on) { return on ? CP1251("вкл.") : CP1251("откл."); }
// Same text as on_off(false). The limit writers use it to print a disabled limit in place of its
// stored number.
const char* const kOff = CP1251("откл.");

} // namespace

// Only write_bQ_fixed3 uses this form. It forwards to format_float_fixed with the arguments 4 and
// 3, so the caller's buffer must fit that output.
void format_float_fixed3(double value, char* out) { format_float_fixed(value, 4, 3, out); }

// Builds a class label from a prefix letter and a byte. For example, 'Q' with 3 gives "Q" followed
// by format_int's text for 3. A u8 has at most three digits, and every caller passes an 8-byte
// buffer.
void format_letter_byte(char letter, u8 value, char* out) {
    out[0] = letter;
    format_int(out + 1, value);
}

// Thin wrapper so that plain string items and the formatted items below share one call shape.
void write_item(Xml_writer* w, const char* name, const char* val, const char* caption) {
    xml_write_val_item(w, name, val, caption);
}

// Formats with format_float_fixed1 into a 64-byte local buffer before writing. The text is used
// only for this one call.
void write_fixed1_item(Xml_writer* w, const char* name, float value, const char* caption) {
    char val[64];
    format_float_fixed1(value, val);
    xml_write_val_item(w, name, val, caption);
}

// A 24-byte buffer is enough for the decimal text of any int, including the minus sign.
void write_int_item(Xml_writer* w, const char* name, int value, const char* caption) {
    char val[24];
    format_int(val, value);
    xml_write_val_item(w, name, val, caption);
}

// The value is always one of the two on_off texts, never the raw bool.
void write_switch_item(Xml_writer* w, const char* name, bool on, const char* caption) {
    xml_write_val_item(w, name, on_off(on), caption);
}

// ---------------------------------------------------------------------------
// Technical parameters

void write_MaxQ(Xml_writer* w, float v) { write_fixed1_item(w, "MaxQ", v, CP1251("Максимальная грузоподъемность, т")); }
// Each technical-parameter writer pairs a fixed element name with its CP1251 caption. The value is
// always printed with one decimal through write_fixed1_item.
void write_MinQ(Xml_writer* w, float v) { write_fixed1_item(w, "MinQ", v, CP1251("Наибольший вес на максимальном вылете, т")); }
void write_MaxR(Xml_writer* w, float v) { write_fixed1_item(w, "MaxR", v, CP1251("Максимальный вылет, м")); }
void write_MedR(Xml_writer* w, float v) { write_fixed1_item(w, "MedR", v, CP1251("Наибольший вылет при максимальном весе, м")); }
void write_MinR(Xml_writer* w, float v) { write_fixed1_item(w, "MinR", v, CP1251("Минимальный вылет, м")); }
void write_MaxH1(Xml_writer* w, float v) { write_fixed1_item(w, "MaxH1", v, CP1251("Максимальная высота-1 крюка, м")); }
void write_MaxH2(Xml_writer* w, float v) { write_fixed1_item(w, "MaxH2", v, CP1251("Максимальная высота-2 крюка, м")); }
void write_MinH(Xml_writer* w, float v) { write_fixed1_item(w, "MinH", v, CP1251("Минимальная высота (глубина), м")); }

// One element name, MaxS, carries two meanings. With MAX_S_HEAD_ANGLE the caption reads as a head
// angle in degrees. Any other caption value gives a path in metres.
void write_MaxS(Xml_writer* w, float v, Max_s_caption caption) {
    write_fixed1_item(w, "MaxS", v,
                      caption == MAX_S_HEAD_ANGLE ? CP1251("Максимальный угол оголовка, °")
                                                  : CP1251("Максимальный путь, м"));
}

void write_MaxV(Xml_writer* w, float v) { write_fixed1_item(w, "MaxV", v, CP1251("Максимальная скорость ветра, м/с")); }

// Any nonzero type_str selects "подъёмная"; only zero selects "балочная".
void write_type_str(Xml_writer* w, u8 type_str) {
    write_item(w, "type_str", type_str ? CP1251("подъёмная") : CP1251("балочная"), CP1251("Тип стрелы"));
}

// Flag form of angle_str: any nonzero byte prints "30" and zero prints "0". It writes the same
// element name as write_angle_str_coded, so a kit uses one or the other.
void write_angle_str_flag(Xml_writer* w, u8 angle_str) {
    write_item(w, "angle_str", angle_str ? "30" : "0", CP1251("Угол балочной стрелы, °"));
}

// Maps codes to degrees: 0 gives 0, 1 gives 30, 2 gives 15. Any other code gives code minus 2, so
// 5 gives 3 and 255 gives 253. Codes 3 and 4 therefore give 1 and 2.
int angle_str_coded_value(u8 code) {
    switch (code) {
    case 0: return 0;
    case 1: return 30;
    case 2: return 15;
    default: return int(code) - 2;
    }
}

// Writes the degrees decoded by angle_str_coded_value as a plain integer, for example code 1 gives
// "30".
void write_angle_str_coded(Xml_writer* w, u8 angle_str) {
    write_int_item(w, "angle_str", angle_str_coded_value(angle_str), CP1251("Угол балочной стрелы, °"));
}

// Boom-length and set-point writers all use the one-decimal float form.
void write_const_str_nomove(Xml_writer* w, float v) {
    write_fixed1_item(w, "const_str_nomove", v, CP1251("Длина неподвижной части подъёмной стрелы, м"));
}
void write_const_str_move(Xml_writer* w, float v) {
    write_fixed1_item(w, "const_str_move", v, CP1251("Длина подвижной части подъёмной стрелы, м"));
}
void write_MaxQ1(Xml_writer* w, float v) {
    write_fixed1_item(w, "MaxQ1", v, CP1251("Уставка-1 (для ускоренного подъёма и спуска груза), т"));
}
void write_MaxQ2(Xml_writer* w, float v) {
    write_fixed1_item(w, "MaxQ2", v, CP1251("Уставка-2 (для ускоренного подъёма и спуска груза), т"));
}
void write_MaxQ3(Xml_writer* w, float v) {
    write_fixed1_item(w, "MaxQ3", v, CP1251("Уставка-3 (для ускоренного изменения вылета), т"));
}

// ---------------------------------------------------------------------------
// Movement limits and switches

void write_ogr_limits(Xml_writer* w, const Ogr& o) {
    // Shared scratch buffer for float_limit. The lambda captures it by reference, and each call
    // overwrites it before writing.
    char val[64];
    // A limit is shown only when its enable bit in o.limits is set. Otherwise the element still
    // appears, with kOff as its value, so the set of element names stays fixed.
    const auto int_limit = [&](const char* name, int v, int bit, const char* caption) {
        if (bit_of(o.limits, bit)) write_int_item(w, name, v, caption);
        else write_item(w, name, kOff, caption);
    };
    const auto float_limit = [&](const char* name, float v, int bit, const char* caption) {
        if (bit_of(o.limits, bit)) {
            format_float_fixed1(v, val);
            write_item(w, name, val, caption);
        } else {
            write_item(w, name, kOff, caption);
        }
    };
    // Bits 0 to 6 of o.limits enable these seven limits in order. Bit 7 is read separately by
    // write_fkoord_hook. The two azimuth limits are integers and the rest are one-decimal floats.
    int_limit("ogr_ugaz_left", o.ogr_ugaz_left, 0, CP1251("Ограничение азимута влево, °"));
    int_limit("ogr_ugaz_right", o.ogr_ugaz_right, 1, CP1251("Ограничение азимут вправо, °"));
    float_limit("ogr_r", o.ogr_r, 2, CP1251("Ограничение по вылету, м"));
    float_limit("ogr_up", o.ogr_up, 3, CP1251("Ограничение по вверху, м"));
    float_limit("ogr_down", o.ogr_down, 4, CP1251("Ограничение по низу, м"));
    float_limit("ogr_h_platform1", o.ogr_h_platform1, 5, CP1251("Ограничение по высоте \"Площадка-1\", м"));
    float_limit("ogr_h_platform2", o.ogr_h_platform2, 6, CP1251("Ограничение по высоте \"Площадка-2\", м"));
}

// Uses bit 7 of o.limits, the one bit not claimed by write_ogr_limits.
void write_fkoord_hook(Xml_writer* w, const Ogr& o) {
    write_switch_item(w, "fkoord_hook", bit_of(o.limits, 7), CP1251("Коорд. защита крюка"));
}

// Uses bit 7 of o.uses. Bit 0 of o.uses drives In2, and bits 1 to 6 drive the outputs.
void write_fkoord_str(Xml_writer* w, const Ogr& o) {
    write_switch_item(w, "fkoord_str", bit_of(o.uses, 7), CP1251("Коорд. защита стрелы"));
}

// Bit 0 of o.functions. The caption enum only picks between the head-sensor and path-sensor
// wording.
void write_fdatput(Xml_writer* w, const Ogr& o, Fdatput_caption caption) {
    write_switch_item(w, "fdatput", bit_of(o.functions, 0),
                      caption == FDATPUT_HEAD ? CP1251("Датчик оголовка") : CP1251("Датчик пути"));
}

// Bit 1 of o.functions.
void write_fdatleb2(Xml_writer* w, const Ogr& o) {
    write_switch_item(w, "fdatleb2", bit_of(o.functions, 1), CP1251("Датчик 2-й груз. лебёдки"));
}

// Bit 2 of o.functions as a single item; write_ffeat_func_on_pair shows the same bit as two items.
void write_ffeat_func_on(Xml_writer* w, const Ogr& o) {
    write_switch_item(w, "ffeat_func_on", bit_of(o.functions, 2), CP1251("Основная ГХ"));
}

// Splits bit 2 into two complementary items, so exactly one of ffeat_func_on_0 and ffeat_func_on_1
// reads "вкл.".
void write_ffeat_func_on_pair(Xml_writer* w, const Ogr& o) {
    const bool on = bit_of(o.functions, 2);
    write_switch_item(w, "ffeat_func_on_0", !on, CP1251("Функция ГХ (по 3-м точкам)"));
    write_switch_item(w, "ffeat_func_on_1", on, CP1251("Основная ГХ"));
}

// Bit 3 of o.functions; the caption enum only changes the wording. FFEAT2_REEVING and
// FFEAT2_INPUT2 have their own texts, and anything else falls to the generic one.
void write_ffeat2_on(Xml_writer* w, const Ogr& o, Ffeat2_caption caption) {
    const char* text = caption == FFEAT2_REEVING  ? CP1251("ГХ для 2-х запасовки")
                       : caption == FFEAT2_INPUT2 ? CP1251("Дополнительная ГХ (вход 2)")
                                                  : CP1251("Дополнительная ГХ");
    write_switch_item(w, "ffeat2_on", bit_of(o.functions, 3), text);
}

// Bit 5 of o.functions shown as two items with the same name fin3. The first is on when the bit is
// clear and the second when it is set.
void write_fin3_pair(Xml_writer* w, const Ogr& o) {
    const bool on = bit_of(o.functions, 5);
    write_switch_item(w, "fin3", !on, CP1251("Коррекция пути"));
    write_switch_item(w, "fin3", on, CP1251("Дополнительная ГХ (вход 3)"));
}

// ---------------------------------------------------------------------------
// Inputs and outputs

void write_In2_two_way(Xml_writer* w, const Ogr& o) {
    // Two-way form: bit 0 of o.uses alone picks between the reeving text and the three-phase text.
    write_item(w, "In2", bit_of(o.uses, 0) ? CP1251("запасовка") : CP1251("наличие 3х фаз"), CP1251("Вход 2"));
}

// Three-way form: functions bit 4 takes precedence. If it is set, functions bit 3 adds the
// extra-characteristic wording to the height-correction text. Only when bit 4 is clear does uses
// bit 0 decide. For example, a=1, b=1, c=0 gives the reeving text.
void write_In2_three_way(Xml_writer* w, const Ogr& o) {
    const bool a = bit_of(o.uses, 0), b = bit_of(o.functions, 3), c = bit_of(o.functions, 4);
    const char* val;
    if (c) val = b ? CP1251("доп. ГХ (вход 2) и корректировка высоты (наклонная стрела)")
                   : CP1251("корректировка высоты (наклонная стрела)");
    else val = a ? CP1251("изм. запасовки и доп. ГХ (вход 2)") : CP1251("наличие 3х фаз");
    write_item(w, "In2", val, CP1251("Вход 2"));
}

// Bit 5 of o.functions, the same bit that write_fin3_pair splits into two items.
void write_In3(Xml_writer* w, const Ogr& o) {
    write_item(w, "In3", bit_of(o.functions, 5) ? CP1251("дополнительная ГХ (вход 3)") : CP1251("коррекция пути"),
               CP1251("Вход 3"));
}

// Each output has two fixed meanings, and a bit selects which one is printed.
void write_outputs(Xml_writer* w, const Ogr& o) {
    struct Out {
        const char* name;
        const char* caption;
        const char* on;
        const char* off;
    };
    // outs[i] is driven by bit i+1 of o.uses, so Out1 reads bit 1 and Out13 reads bit 6. The "on"
    // text is printed when the bit is set.
    static const Out outs[6] = {
        {"Out1", CP1251("Выход 1"), CP1251("уставка Q3"), CP1251("превышение макс. ветра")},
        {"Out3", CP1251("Выход 3"), CP1251("ослабление груз. каната"), CP1251("огр. по азимуту")},
        {"Out10", CP1251("Выход 10"), CP1251("приближ. к огр."), CP1251("огр. движения назад")},
        {"Out11", CP1251("Выход 11"), CP1251("коорд. защита"), CP1251("огр. движения вперед")},
        {"Out12", CP1251("Выход 12"), CP1251("макс. груз"), CP1251("огр. движения вниз")},
        {"Out13", CP1251("Выход 13"), CP1251("макс. груз"), CP1251("огр. движения вверх")},
    };
    for (int i = 0; i < 6; ++i) write_item(w, outs[i].name, bit_of(o.uses, i + 1) ? outs[i].on : outs[i].off, outs[i].caption);
}

// ---------------------------------------------------------------------------
// Counters

void write_bMch_fixed1(Xml_writer* w, u16 v) { write_bMch_float(w, float(v)); }
// Both bMch float forms end here, and write_bMch_fixed1 only widens its u16 first. write_bMch_int
// writes the same element name as an integer, so a kit uses one form.
void write_bMch_float(Xml_writer* w, float v) { write_fixed1_item(w, "bMch", v, CP1251("Моточасы")); }
void write_bMch_int(Xml_writer* w, u16 v) { write_int_item(w, "bMch", v, CP1251("Моточасы")); }
// Integer mechanism counters, read back by the bMchR, bMchH and bMchAz rows of the
// std_kran_optime_bMch_bMchR_bMchS_bMchAz sheet.
void write_bMchR(Xml_writer* w, u16 v) { write_int_item(w, "bMchR", v, CP1251("Моточасы механизма изменения вылета")); }
void write_bMchH(Xml_writer* w, u16 v) { write_int_item(w, "bMchH", v, CP1251("Моточасы механизма изменения высоты")); }
void write_bMchAz(Xml_writer* w, u16 v) { write_int_item(w, "bMchAz", v, CP1251("Моточасы механизма изменения азимута")); }

// Writes the 46-byte record's five counters with underscore names (bMch_R, bMch_H, bMch_AZ,
// bMch_S). These are the names the kran_optime.xsl rows read, not the bMchR family above.
void write_motor_hours_46(Xml_writer* w, const Kran_life_46& k) {
    write_fixed1_item(w, "bMch", float(k.bMch), CP1251("Моточасы общей работы крана"));
    write_fixed1_item(w, "bMch_R", float(k.bMch_R), CP1251("Моточасы работы механизма изменения вылета"));
    write_fixed1_item(w, "bMch_H", float(k.bMch_H), CP1251("Моточасы работы механизма грузовой лебёдки"));
    write_fixed1_item(w, "bMch_AZ", float(k.bMch_AZ), CP1251("Моточасы работы механизма поворота"));
    write_fixed1_item(w, "bMch_S", float(k.bMch_S), CP1251("Моточасы работы механизма передвижения"));
}

// Load regime printed as "Q" plus the byte, for example 2 gives "Q2".
void write_bKm(Xml_writer* w, u8 v) {
    char val[8];
    format_letter_byte('Q', v, val);
    write_item(w, "bKm", val, CP1251("Режим нагружения"));
}

void write_bQ_fixed1(Xml_writer* w, float v) { write_fixed1_item(w, "bQ", v, CP1251("Коэффициент распределения нагрузок")); }

// Same element bQ as write_bQ_fixed1, but printed in the fixed3 form.
void write_bQ_fixed3(Xml_writer* w, float v) {
    char val[64];
    format_float_fixed3(v, val);
    write_item(w, "bQ", val, CP1251("Коэффициент распределения нагрузок"));
}

// Widens the u32 to float and reuses the one-decimal writer under the name bNp.
void write_bNp(Xml_writer* w, u32 v) { write_bNp_float(w, float(v)); }
void write_bNp_float(Xml_writer* w, float v) { write_fixed1_item(w, "bNp", v, CP1251("Характеристическое число")); }

// Usage class printed as "U" plus the byte.
void write_bU(Xml_writer* w, u8 v) {
    char val[8];
    format_letter_byte('U', v, val);
    write_item(w, "bU", val, CP1251("Класс использования"));
}

// Whole duty-group byte printed as "A" plus the byte, with no nibble split.
void write_bA(Xml_writer* w, u8 v) {
    char val[8];
    format_letter_byte('A', v, val);
    write_item(w, "bA", val, CP1251("Группа режимов работы крана"));
}

namespace {
// A zero group prints "Не установлена" and leaves val unformatted. Only a nonzero group is turned
// into "A" plus its number.
void write_duty_group(Xml_writer* w, const char* name, u8 group, const char* caption) {
    char val[8];
    if (group) format_letter_byte('A', group, val);
    write_item(w, name, group ? val : CP1251("Не установлена"), caption);
}
} // namespace

// Low nibble holds the actual group. For example, bA 0x53 gives bA_fact "A3".
void write_bA_fact(Xml_writer* w, u8 bA) {
    write_duty_group(w, "bA_fact", u8(bA & 0x0F), CP1251("Фактическая группа режима работы крана"));
}

// High nibble holds the passport group. For example, bA 0x53 gives bA_pasport "A5", and 0x03 gives
// "Не установлена".
void write_bA_pasport(Xml_writer* w, u8 bA) {
    write_duty_group(w, "bA_pasport", u8(bA >> 4), CP1251("Паспортная группа режима работы крана"));
}

// ---------------------------------------------------------------------------
// Tables

void data_write_load_classes_5(Xml_writer* w, const u32* counts) {
    // Caption i labels the load-ratio interval counted in counts[i]. The last caption already
    // carries the "&gt;" entity for ">".
    static const char* const captions[LOAD_CLASS_COUNT] = {"[3;12.5)", "[12.5;25)", "[25;50)", "[50;100)", "&gt;100"};
    static const char* const names[LOAD_CLASS_COUNT] = {"C1", "C2", "C3", "C4", "C5"};
    xml_open_element(w, "LDtable");
    xml_add_attribute(w, "Title", CP1251("Распределение рабочих циклов"));
    xml_add_attribute(w, "View", "chart");
    xml_add_attribute(w, "Xlabel", CP1251("степень нагрузки, %"));
    xml_add_attribute(w, "Ylabel", CP1251("кол-во циклов"));
    // counts must hold LOAD_CLASS_COUNT entries. Each u32 count is cast to int for printing.
    for (int i = 0; i < LOAD_CLASS_COUNT; ++i) write_int_item(w, names[i], int(counts[i]), captions[i]);
    xml_close_element(w);
}

// Writes n points, each captioned by its 1-based index, with the value "x, y" taken from the same
// index of both arrays.
void write_ldtable_koord_points_byte(Xml_writer* w, const char* caption, const i8* x, const i8* y, int n) {
    xml_open_element(w, "LDTable");
    xml_add_attribute(w, "Title", caption);
    xml_add_attribute(w, "Ylabel", CP1251("Точка"));
    xml_add_attribute(w, "Xlabel", CP1251("Координаты, м"));
    for (int i = 0; i < n; ++i) {
        char val[32], text[16];
        // i8 coordinates span -128..127, so even "-128, -128" fits the 32-byte buffer.
        std::snprintf(val, sizeof val, "%d, %d", int(x[i]), int(y[i]));
        format_int(text, i + 1);
        write_item(w, "point", val, text);
    }
    xml_close_element(w);
}

void write_ldtables_koord(Xml_writer* w, const Koord_168& k) {
    write_ldtable_koord_points_byte(w, CP1251("Координатная защита стрелы"), k.boom_x, k.boom_y, KOORD_POINTS);
    write_ldtable_koord_points_byte(w, CP1251("Координатная защита крюка"), k.hook_x, k.hook_y, KOORD_POINTS);
    xml_open_element(w, "LDTable");
    xml_add_attribute(w, "Title", CP1251("Площадки"));
    xml_add_attribute(w, "Xlabel", CP1251("Координаты, м"));
    // Pointers into k, so k must outlive the loop.
    const i8* const platforms[2] = {k.platform1, k.platform2};
    static const char* const names[2] = {"platform1", "platform2"};
    static const char* const texts[2] = {CP1251("Площадка-1"), CP1251("Площадка-2")};
    for (int i = 0; i < 2; ++i) {
        const i8* p = platforms[i];  // x1, x2, y1, y2
        char val[48];
        // Regroups the stored order into two corners, (x1, y1) and (x2, y2). For example, p = {1,
        // 5, 2, 7} gives "(1, 2), (5, 7)".
        std::snprintf(val, sizeof val, "(%d, %d), (%d, %d)", int(p[0]), int(p[2]), int(p[1]), int(p[3]));
        write_item(w, names[i], val, texts[i]);
    }
    xml_close_element(w);
}

// If the koord section is not found, nothing is written, not even empty tables.
void write_ldtables_koord_168(Dump_file dump, Xml_writer* w) {
    Koord_168 k;
    if (!read_koord_168(dump, &k)) return;
    write_ldtables_koord(w, k);
}

namespace {

// Shared body of both characteristic writers. Each point's value is the capacity and its caption
// is the reach, both printed with two decimals.
void write_characteristic(Xml_writer* w, const char* caption, const float* reach, const float* capacity, int n,
                          bool typed) {
    xml_open_element(w, "LDTable");
    xml_add_attribute(w, "Title", caption);
    // Only the typed variant marks the table with type="characteristic"; the axis labels are the
    // same in both.
    if (typed) xml_add_attribute(w, "type", "characteristic");
    xml_add_attribute(w, "Ylabel", CP1251("Вылет, м"));
    xml_add_attribute(w, "Xlabel", CP1251("Грузоподъёмность, т"));
    for (int i = 0; i < n; ++i) {
        char val[400], text[400];
        std::snprintf(val, sizeof val, "%.2f", double(capacity[i]));
        std::snprintf(text, sizeof text, "%.2f", double(reach[i]));
        write_item(w, "point", val, text);
    }
    xml_close_element(w);
}

} // namespace

// A typed table needs at least two points, and smaller n writes nothing. The untyped variant has
// no such check and writes even an empty table.
void write_ldtable_characteristic(Xml_writer* w, const char* caption, const float* reach, const float* capacity,
                                  int n) {
    if (n < 2) return;
    write_characteristic(w, caption, reach, capacity, n, true);
}

void write_ldtable_characteristic_untyped(Xml_writer* w, const char* caption, const float* reach,
                                          const float* capacity, int n) {
    write_characteristic(w, caption, reach, capacity, n, false);
}

// Both writers share one signature, so the conditional yields a plain function pointer. r1/q1 fill
// the 2x table and r2/q2 the 4x table, and nothing is written when the feat section is missing.
void write_ldtables_feat_256(Dump_file dump, Xml_writer* w, bool typed) {
    Feat_256 f;
    if (!read_feat_256(dump, &f)) return;
    const auto table = typed ? write_ldtable_characteristic : write_ldtable_characteristic_untyped;
    table(w, CP1251("Грузовые характеристики 2х"), f.r1, f.q1, FEAT_POINTS);
    table(w, CP1251("Грузовые характеристики 4х"), f.r2, f.q2, FEAT_POINTS);
}

} // namespace qvb002
