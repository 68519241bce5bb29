// Long-term element writers of the boom-crane kits: the rows of the
// two-column tables of data.xml (technical parameters, movement limits and
// switches, inputs and outputs, counters) and the table-level writers of the
// five-class cycle chart, the coordinate-protection tables and the
// load-chart tables.
//
// Every element is written on one line as <name val="value">caption</name>;
// the caller opens and closes the enclosing table, only the table-level
// writers open and close their own tables. Captions are fixed texts.
#pragma once

#include "kit/dump.h"
#include "kit/xml.h"
#include "qvb002/sections.h"

namespace qvb002 {

// ---------------------------------------------------------------------------
// Value forms.

// Fixed notation, three decimals, precision 4 (the class library's
// FloatToStrF(v, ffFixed, 4, 3)): at most four significant digits, the rest
// of the three decimals zero; more than four digits before the point give
// the scientific form. out has at least 32 bytes.
void format_float_fixed3(double value, char* out);
// "Q5" for letter 'Q' and byte 5.
void format_letter_byte(char letter, u8 value, char* out);

// One element <name val="val">caption</name>.
void write_item(Xml_writer* w, const char* name, const char* val, const char* caption);
void write_fixed1_item(Xml_writer* w, const char* name, float value, const char* caption);
void write_int_item(Xml_writer* w, const char* name, int value, const char* caption);
// "вкл." when on, "откл." when off.
void write_switch_item(Xml_writer* w, const char* name, bool on, const char* caption);

// ---------------------------------------------------------------------------
// Technical parameters ("Технические параметры", from Param_val_62).

enum Max_s_caption { MAX_S_PATH, MAX_S_HEAD_ANGLE };  // "Максимальный путь, м" / "... угол оголовка, °"

void write_MaxQ(Xml_writer* w, float v);   // also the MaxQ of root.xml
void write_MinQ(Xml_writer* w, float v);
void write_MaxR(Xml_writer* w, float v);
void write_MedR(Xml_writer* w, float v);
void write_MinR(Xml_writer* w, float v);
void write_MaxH1(Xml_writer* w, float v);
void write_MaxH2(Xml_writer* w, float v);
void write_MinH(Xml_writer* w, float v);
void write_MaxS(Xml_writer* w, float v, Max_s_caption caption);
void write_MaxV(Xml_writer* w, float v);
void write_type_str(Xml_writer* w, u8 type_str);
void write_angle_str_flag(Xml_writer* w, u8 angle_str);    // "30" / "0"
void write_angle_str_coded(Xml_writer* w, u8 angle_str);   // 0, 30, 15, code - 2
int angle_str_coded_value(u8 angle_str);
void write_const_str_nomove(Xml_writer* w, float v);
void write_const_str_move(Xml_writer* w, float v);
void write_MaxQ1(Xml_writer* w, float v);
void write_MaxQ2(Xml_writer* w, float v);
void write_MaxQ3(Xml_writer* w, float v);

// ---------------------------------------------------------------------------
// Movement limits and function switches ("Ограничения движений", from Ogr).

enum Fdatput_caption { FDATPUT_PATH, FDATPUT_HEAD };  // "Датчик пути" / "Датчик оголовка"
enum Ffeat2_caption {
    FFEAT2_REEVING,      // "ГХ для 2-х запасовки"
    FFEAT2_INPUT2,       // "Дополнительная ГХ (вход 2)"
    FFEAT2_PLAIN,        // "Дополнительная ГХ"
};

// The seven limits ogr_ugaz_left .. ogr_h_platform2, each its value when its
// enable bit (byte 24 bits 0-6) is 1, else "откл.".
void write_ogr_limits(Xml_writer* w, const Ogr& ogr);
void write_fkoord_hook(Xml_writer* w, const Ogr& ogr);
void write_fkoord_str(Xml_writer* w, const Ogr& ogr);
void write_fdatput(Xml_writer* w, const Ogr& ogr, Fdatput_caption caption);
void write_fdatleb2(Xml_writer* w, const Ogr& ogr);
void write_ffeat_func_on(Xml_writer* w, const Ogr& ogr);
// ffeat_func_on_0 (inverted) and ffeat_func_on_1, always together.
void write_ffeat_func_on_pair(Xml_writer* w, const Ogr& ogr);
void write_ffeat2_on(Xml_writer* w, const Ogr& ogr, Ffeat2_caption caption);
// The two fin3 elements: "Коррекция пути" (inverted) and "Дополнительная ГХ (вход 3)".
void write_fin3_pair(Xml_writer* w, const Ogr& ogr);

// ---------------------------------------------------------------------------
// Inputs and outputs ("Входы/выходы", from Ogr).

void write_In2_two_way(Xml_writer* w, const Ogr& ogr);
void write_In2_three_way(Xml_writer* w, const Ogr& ogr);
void write_In3(Xml_writer* w, const Ogr& ogr);
// Out1, Out3, Out10, Out11, Out12, Out13.
void write_outputs(Xml_writer* w, const Ogr& ogr);

// ---------------------------------------------------------------------------
// Counters (LLItable "Долговрем. информ.", from the kran_life record).

void write_bMch_fixed1(Xml_writer* w, u16 v);     // "Моточасы", fixed-1
void write_bMch_int(Xml_writer* w, u16 v);        // "Моточасы", integer
void write_bMch_float(Xml_writer* w, float v);    // "Моточасы", fixed-1 of a stored float
void write_bMchR(Xml_writer* w, u16 v);
void write_bMchH(Xml_writer* w, u16 v);
void write_bMchAz(Xml_writer* w, u16 v);
// The five motor-hour counters of Kran_life_46 (bMch "Моточасы общей работы
// крана", bMch_R, bMch_H, bMch_AZ, bMch_S), fixed-1.
void write_motor_hours_46(Xml_writer* w, const Kran_life_46& k);
void write_bKm(Xml_writer* w, u8 v);
void write_bQ_fixed1(Xml_writer* w, float v);
void write_bQ_fixed3(Xml_writer* w, float v);
void write_bNp(Xml_writer* w, u32 v);             // the u32 as a float, fixed-1
void write_bNp_float(Xml_writer* w, float v);     // a stored float, fixed-1
void write_bU(Xml_writer* w, u8 v);
void write_bA(Xml_writer* w, u8 v);
void write_bA_fact(Xml_writer* w, u8 bA);         // low half-byte
void write_bA_pasport(Xml_writer* w, u8 bA);      // high half-byte

// ---------------------------------------------------------------------------
// Table-level writers.

// LDtable "Распределение рабочих циклов" (chart) with C1..C5.
void data_write_load_classes_5(Xml_writer* w, const u32* counts);
// LDTable of n points "x, y" (signed bytes), text = point number from 1.
void write_ldtable_koord_points_byte(Xml_writer* w, const char* caption, const i8* x, const i8* y, int n);
// Boom, hook and platform tables of a Koord_168 record.
void write_ldtables_koord(Xml_writer* w, const Koord_168& k);
// Looks up "koord"; nothing when it is missing, else the three tables.
void write_ldtables_koord_168(Dump_file dump, Xml_writer* w);
// Load chart: LDTable with type "characteristic" (nothing when n < 2);
// the untyped form writes no type attribute and any n.
void write_ldtable_characteristic(Xml_writer* w, const char* caption, const float* reach,
                                  const float* capacity, int n);
void write_ldtable_characteristic_untyped(Xml_writer* w, const char* caption, const float* reach,
                                          const float* capacity, int n);
// Looks up "feat"; nothing when it is missing, else the charts
// "Грузовые характеристики 2х" and "... 4х", typed or untyped.
void write_ldtables_feat_256(Dump_file dump, Xml_writer* w, bool typed);

} // namespace qvb002
