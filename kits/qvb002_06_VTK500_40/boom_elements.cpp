/*
 * Writes the long-term elements of the newer boom kits, each as xml_write_val_item with a value
 * text prepared here. The local helpers build those texts: letter plus number, fixed-1 and fixed-3
 * floats, integers, and "A" groups. The counter writers put LLItable's counters together for one
 * hoist or two, drawn from a Kran_life_newer record. The remaining writers pick texts from
 * type_str, angle_str, the bits of ogr.functions and the output scheme, and write table LDtable5
 * of the auxiliary hoist from param_val.
 */
#include "boom_elements.h"

#include <cstdio>

#include "kit/cp1251.h"
#include "kit/data_xml.h"
#include "kit/frames.h"
#include "kit/text.h"
#include "qvb002/elements.h"

namespace boom_newer {

namespace {

// Shown for a group value of 0.
const char* const NOT_SET = CP1251("Не установлена");

// Letter followed by the number, so 'Q' and 3 give "Q3". A u8 needs at most three digits.
void write_letter_item(Xml_writer* w, const char* name, const char* caption, char letter, u8 v) {
    char val[16];
    std::snprintf(val, sizeof val, "%c%u", letter, unsigned(v));
    write_item_text(w, name, caption, val);
}

void write_fixed3_item(Xml_writer* w, const char* name, const char* caption, float v) {
    char val[64];
    format_float_fixed(v, 4, 3, val);
    write_item_text(w, name, caption, val);
}

void write_int_item(Xml_writer* w, const char* name, const char* caption, int v) {
    char val[16];
    int_to_text(v, val);
    write_item_text(w, name, caption, val);
}

// "A" and the group number, or "Не установлена" for group 0.
void write_group_item(Xml_writer* w, const char* name, const char* caption, unsigned group) {
    char val[16];
    std::snprintf(val, sizeof val, "A%u", group);
    write_item_text(w, name, caption, group ? val : NOT_SET);
}

// The aux flag inserts the auxiliary winch hours right after the main winch, so element order
// differs between the two counter sets.
void write_motor_hours(Xml_writer* w, const Kran_life_newer& k, bool aux) {
    write_item_float(w, "bMch", CP1251("Моточасы общей работы крана"), k.bMch);
    write_item_float(w, "bMch_R", CP1251("Моточасы работы механизма изменения вылета"), k.bMch_R);
    write_item_float(w, "bMch_H", CP1251("Моточасы работы механизма грузовой лебёдки"), k.bMch_H);
    if (aux)
        write_item_float(w, "bMch_H_hook2",
                         CP1251("Моточасы работы механизма грузовой лебёдки вспомогательного подъёма"),
                         k.bMch_H_hook2);
    write_item_float(w, "bMch_AZ", CP1251("Моточасы работы механизма поворота"), k.bMch_AZ);
    write_item_float(w, "bMch_S", CP1251("Моточасы работы механизма передвижения"), k.bMch_S);
}

} // namespace

// Changes the order to name, value, caption, which is what xml_write_val_item expects.
void write_item_text(Xml_writer* w, const char* name, const char* caption, const char* value) {
    xml_write_val_item(w, name, value, caption);
}

// Only the parameter order differs, so both calls produce the same element.
void write_item_text_captioned(Xml_writer* w, const char* caption, const char* name, const char* value) {
    write_item_text(w, name, caption, value);
}

// Formats the value with format_float_fixed1 and writes it as text.
void write_item_float(Xml_writer* w, const char* name, const char* caption, float value) {
    char val[64];
    format_float_fixed1(value, val);
    write_item_text(w, name, caption, val);
}

// c_sum covers the record's own class_count classes, and the remaining counters use the qvb002
// element forms.
void write_counters_one_hoist(Xml_writer* w, const Kran_life_newer& k) {
    data_write_c_sum(w, k.load_class, k.class_count);
    write_motor_hours(w, k, false);
    qvb002::write_bKm(w, k.bKm);
    qvb002::write_bQ_fixed3(w, k.bQ);
    qvb002::write_bNp(w, k.bNp);
    qvb002::write_bU(w, k.bU);
    qvb002::write_bA_fact(w, k.bA);
    qvb002::write_bA_pasport(w, k.bA);
}

// c_sum_main is summed over NEWER_LOAD_CLASSES counters, while c_sum_aux is taken as stored. bA
// holds two groups: the low nibble is the actual group and the high nibble the passport group. For
// example, 0x53 gives "A3" and "A5", and 0x03 gives "A3" and "Не установлена". bNp is cast to
// float so it is written in the fixed-1 form.
void write_counters_two_hoists(Xml_writer* w, const Kran_life_newer& k) {
    write_int_item(w, "c_sum_main", CP1251("Общее количество рабочих циклов основного подъёма"),
                   sum_counters(k.load_class, NEWER_LOAD_CLASSES));
    write_int_item(w, "c_sum_aux", CP1251("Общее количество рабочих циклов вспомогательного подъёма"),
                   int(k.c_sum_aux));
    write_motor_hours(w, k, true);
    write_letter_item(w, "bKm", CP1251("Режим нагружения основного подъёма"), 'Q', k.bKm);
    write_letter_item(w, "bKm_hook2", CP1251("Режим нагружения вспомогательного подъёма"), 'Q', k.bKm_hook2);
    write_fixed3_item(w, "bQ", CP1251("Коэффициент распределения нагрузок основного подъёма"), k.bQ);
    write_fixed3_item(w, "bQ_hook2", CP1251("Коэффициент распределения нагрузок вспомогательного подъёма"),
                      k.bQ_hook2);
    write_item_float(w, "bNp", CP1251("Характеристическое число основного подъёма"), float(k.bNp));
    write_item_float(w, "bNp_hook2", CP1251("Характеристическое число вспомогательного подъёма"),
                     float(k.bNp_hook2));
    write_letter_item(w, "bU", CP1251("Класс использования основного подъёма"), 'U', k.bU);
    write_letter_item(w, "bU_hook2", CP1251("Класс использования вспомогательного подъёма"), 'U', k.bU_hook2);
    write_group_item(w, "bA_fact", CP1251("Фактическая группа режима работы крана"), k.bA & 0x0F);
    write_group_item(w, "bA_fact_hook2", CP1251("Фактическая группа режима работы вспомогательного подъёма"),
                     k.bA_fact_hook2);
    write_group_item(w, "bA_pasport", CP1251("Паспортная группа режима работы крана"), k.bA >> 4);
}

// A type_str of 3 or more gives an empty value rather than reading past the array.
void write_type_str_kind(Xml_writer* w, u8 type_str) {
    static const char* const kinds[3] = {CP1251("балочная"), CP1251("подъёмная"), CP1251("шарнирная")};
    write_item_text(w, "type_str", CP1251("Тип стрелы"), type_str < 3 ? kinds[type_str] : "");
}

// Any nonzero angle_str counts as inclined.
void write_angle_str_kind(Xml_writer* w, u8 angle_str) {
    write_item_text(w, "angle_str", CP1251("Тип балочной стрелы"),
                    angle_str ? CP1251("наклонная") : CP1251("горизонтальная"));
}

// When bit 5 of functions is set, path correction is off. ffeat3 is on only when bits 5 and 6 are
// both set. So 0x60 gives fin3 "откл." with ffeat3 "вкл.", and 0x40 gives fin3 "вкл." with ffeat3
// "откл.". A scheme above scheme_limit prints "?", so scheme 5 under limit 4 shows "?".
void write_fin3_ffeat3_scheme(Xml_writer* w, const qvb002::Ogr& ogr, int scheme_limit) {
    const char* const on = CP1251("вкл.");
    const char* const off = CP1251("откл.");
    const bool bit5 = qvb002::bit_of(ogr.functions, 5);
    const bool bit6 = qvb002::bit_of(ogr.functions, 6);
    write_item_text(w, "fin3", CP1251("Коррекция пути"), bit5 ? off : on);
    write_item_text(w, "ffeat3", CP1251("Дополнительная ГХ (вход 3)"), bit5 && bit6 ? on : off);
    const int scheme = output_scheme(ogr);
    char val[16];
    if (scheme <= scheme_limit) int_to_text(scheme, val);
    else std::snprintf(val, sizeof val, "?");
    write_item_text(w, "num_config_out", CP1251("Номер схемы выходов"), val);
}

// In schemes 3 and 4, the six outputs Out1, Out3 and Out10-Out13 are written as "-". Every other
// scheme falls back to the qvb002 switch forms.
void write_outputs_by_scheme(Xml_writer* w, const qvb002::Ogr& ogr) {
    const int scheme = output_scheme(ogr);
    if (scheme != 3 && scheme != 4) {
        qvb002::write_outputs(w, ogr);
        return;
    }
    static const char* const names[6] = {"Out1", "Out3", "Out10", "Out11", "Out12", "Out13"};
    static const char* const captions[6] = {CP1251("Выход 1"),  CP1251("Выход 3"),  CP1251("Выход 10"),
                                            CP1251("Выход 11"), CP1251("Выход 12"), CP1251("Выход 13")};
    for (int i = 0; i < 6; ++i) write_item_text(w, names[i], captions[i], "-");
}

// Stops at once if LDtable5 cannot be opened. The names and captions must stay in the order of
// p.hook2 and match AUX_PARAMS, which the loop walks by index.
void write_aux_parameters(Xml_writer* w, const Param_val_94& p) {
    static const char* const names[AUX_PARAMS] = {"MaxQ_hook2", "MinQ_hook2",  "MaxR_hook2",  "MedR_hook2",
                                                  "MinR_hook2", "MaxH1_hook2", "MaxH2_hook2", "MinH_hook2"};
    static const char* const captions[AUX_PARAMS] = {
        CP1251("Максимальная грузоподъемность, т"),   CP1251("Наибольший вес на максимальном вылете, т"),
        CP1251("Максимальный вылет, м"),              CP1251("Наибольший вылет при максимальном весе, м"),
        CP1251("Минимальный вылет, м"),               CP1251("Максимальная высота-1 крюка, м"),
        CP1251("Максимальная высота-2 крюка, м"),     CP1251("Минимальная высота (глубина), м")};
    if (!xml_open_element(w, "LDtable5")) return;
    xml_add_attribute(w, "Title", CP1251("Параметры для вспомогательного подъёма"));
    for (int i = 0; i < AUX_PARAMS; ++i) {
        char val[64];
        format_float_general15(p.hook2[i], val);
        write_item_text(w, names[i], captions[i], val);
    }
    xml_close_element(w);
}

} // namespace boom_newer
