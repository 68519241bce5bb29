// Long-term elements of the newer boom-crane kits that the older kits do
// not have, or write in another form: counters from float motor hours, the
// boom-kind forms of type_str and angle_str, fin3 with ffeat3, the output
// scheme with the fixed output texts of schemes 3 and 4, and the elements of
// the auxiliary hoist. Each element is <name val="value">caption</name>.
#pragma once

#include "boom_records.h"
#include "kit/xml.h"

namespace boom_newer {

// One element with a prepared value text.
void write_item_text(Xml_writer* w, const char* name, const char* caption, const char* value);
// The same with the caption given first (same output).
void write_item_text_captioned(Xml_writer* w, const char* caption, const char* name, const char* value);
// Fixed-1 text of the float.
void write_item_float(Xml_writer* w, const char* name, const char* caption, float value);

// The counters of LLItable of qvb002_06, qvb002_07 and qvb017_01: c_sum over
// the load classes, the five motor hours, bKm, bQ, bNp, bU, bA_fact, bA_pasport.
void write_counters_one_hoist(Xml_writer* w, const Kran_life_newer& k);
// The nineteen counters of qvb018_01 (main and auxiliary hoist).
void write_counters_two_hoists(Xml_writer* w, const Kran_life_newer& k);

// "Тип стрелы": балочная / подъёмная / шарнирная for 0 / 1 / 2, else empty.
void write_type_str_kind(Xml_writer* w, u8 type_str);
// "Тип балочной стрелы": наклонная when not 0, else горизонтальная.
void write_angle_str_kind(Xml_writer* w, u8 angle_str);

// fin3 ("Коррекция пути"), ffeat3 ("Дополнительная ГХ (вход 3)") and
// num_config_out ("Номер схемы выходов": the scheme, "?" above scheme_limit).
void write_fin3_ffeat3_scheme(Xml_writer* w, const qvb002::Ogr& ogr, int scheme_limit);
// Out1, Out3, Out10 .. Out13: "-" in schemes 3 and 4, else the switch forms.
void write_outputs_by_scheme(Xml_writer* w, const qvb002::Ogr& ogr);

// LDtable5 "Параметры для вспомогательного подъёма" (general float form).
void write_aux_parameters(Xml_writer* w, const Param_val_94& p);

} // namespace boom_newer
