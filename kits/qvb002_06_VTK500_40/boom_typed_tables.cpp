/*
 * Decodes the "feat" and "koord" dump sections into fixed structs and writes them, along with
 * load-class counters, as typed tables of data.xml. The data flows raw section bytes → decode_* →
 * struct → an LDtable/LDTable writer on the shared Xml_writer. Each writer returns early, without
 * closing anything, when its element cannot be opened. Element names and the type, Title, Xlabel
 * and Ylabel attributes are what the style sheets in boom_templates.cpp select on.
 */
#include "boom_typed_tables.h"

#include <cstdio>

#include "kit/cp1251.h"
#include "kit/frames.h"
#include "kit/text.h"

#include "qvb002/elements.h"  // the load-chart writer of the boom-crane kits

namespace boom_newer {

namespace {

// The cast makes counters above INT_MAX print as negative numbers, matching sum_counters.
void write_counter(Xml_writer* w, const char* name, u32 value, const char* caption) {
    char val[16];
    int_to_text(int(value), val);
    xml_write_val_item(w, name, val, caption);
}

// Class rows are named C1..C13, with captions giving the load percentage bands. The first and last
// captions carry escaped < and > so they stay literal text in the XML.
void write_class_rows(Xml_writer* w, const u32* counters) {
    static const char* const captions[LOAD_CLASSES_13] = {
        "&lt;10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "110", "115", "115&gt;"};
    for (int i = 0; i < LOAD_CLASSES_13; ++i) {
        char name[8];
        // An 8-byte buffer holds the longest name, "C13", with room to spare.
        std::snprintf(name, sizeof name, "C%d", i + 1);
        write_counter(w, name, counters[i], captions[i]);
    }
}

void add_chart_labels(Xml_writer* w) {
    xml_add_attribute(w, "View", "chart");
    xml_add_attribute(w, "Xlabel", CP1251("степень нагрузки, %"));
    xml_add_attribute(w, "Ylabel", CP1251("кол-во циклов"));
}

void read_floats(const u8* raw, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = get_f32(raw + 4 * i);
}

// Turns a last-index byte into a point count capped at max_points. With 16 points: 0 gives 1, 15
// gives 16, and 200 also gives 16.
int points_from_index(u8 last_index, int max_points) {
    return (last_index < max_points - 1 ? last_index : max_points - 1) + 1;
}

// Each chart holds 16 floats, or 64 bytes, of capacities and then 16 floats of reaches, at the
// offsets the caller passes.
void decode_chart(const u8* raw, int q_offset, int r_offset, u8 last_index, Feat_chart* out) {
    read_floats(raw + q_offset, out->q, FEAT_POINTS);
    read_floats(raw + r_offset, out->r, FEAT_POINTS);
    out->points = points_from_index(last_index, FEAT_POINTS);
}

// "(x1, y1), (x2, y2)" of a platform stored as x1, x2, y1, y2.
void write_platform(Xml_writer* w, const char* name, const float* p, const char* caption) {
    char a[FRAME_VALUE_ROOM], b[FRAME_VALUE_ROOM], c[FRAME_VALUE_ROOM], d[FRAME_VALUE_ROOM];
    format_fixed2(a, p[0], 0);
    format_fixed2(b, p[2], 0);
    format_fixed2(c, p[1], 0);
    format_fixed2(d, p[3], 0);
    char val[4 * FRAME_VALUE_ROOM + 16];
    // Stored order is x1, x2, y1, y2, so taking p[0], p[2] and then p[1], p[3] prints "(x1, y1),
    // (x2, y2)".
    std::snprintf(val, sizeof val, "(%s, %s), (%s, %s)", a, b, c, d);
    xml_write_val_item(w, name, val, caption);
}

} // namespace

void data_write_load_classes_typed(Xml_writer* w, const u32* counters) {
    if (!xml_open_element(w, "LDtable")) return;
    xml_add_attribute(w, "type", "cycles");
    xml_add_attribute(w, "Title", CP1251("Распределение рабочих циклов"));
    add_chart_labels(w);
    write_class_rows(w, counters);
    xml_close_element(w);
}

void data_write_load_classes_lift(Xml_writer* w, const u32* counters, const char* caption,
                                  const char* lift) {
    char name[XML_NAME_ROOM];
    // A lift of "main" gives "LDtablemain", the name the two-hoist cycle sheet selects.
    std::snprintf(name, sizeof name, "LDtable%s", lift);
    if (!xml_open_element(w, name)) return;
    xml_add_attribute(w, "type", "cycles");
    xml_add_attribute(w, "Title", caption);
    xml_add_attribute(w, "lift", lift);
    add_chart_labels(w);
    write_class_rows(w, counters);
    xml_close_element(w);
}

void write_ldtable_koord_points(Xml_writer* w, const char* caption, const float* x, const float* y,
                                int n) {
    // The n < 2 check comes first, so a polygon of one point writes no element at all.
    if (n < 2 || !xml_open_element(w, "LDTable")) return;
    xml_add_attribute(w, "type", "koord_points");
    xml_add_attribute(w, "Title", caption);
    xml_add_attribute(w, "Ylabel", CP1251("Точка"));
    xml_add_attribute(w, "Xlabel", CP1251("Координаты, м"));
    for (int i = 0; i < n; ++i) {
        char a[FRAME_VALUE_ROOM], b[FRAME_VALUE_ROOM], val[2 * FRAME_VALUE_ROOM + 4], number[16];
        format_fixed2(a, x[i], 0);
        format_fixed2(b, y[i], 0);
        std::snprintf(val, sizeof val, "%s, %s", a, b);
        int_to_text(i + 1, number);
        // Each row is named "point", with value "x, y" and the 1-based point number as its
        // caption.
        xml_write_val_item(w, "point", val, number);
    }
    xml_close_element(w);
}

void decode_feat_388(const u8* raw, Feat_388* out) {
    // Charts lie in the section in the order input 2, main, input 3, with their index bytes at
    // 384..386. They are written with main first.
    decode_chart(raw, 0, 64, raw[384], &out->input2);
    decode_chart(raw, 128, 192, raw[385], &out->main);
    decode_chart(raw, 256, 320, raw[386], &out->input3);
}

void decode_koord_674(const u8* raw, Koord_674* out) {
    read_floats(raw + 0, out->boom_x, KOORD_POINTS);
    read_floats(raw + 160, out->boom_y, KOORD_POINTS);
    read_floats(raw + 320, out->hook_x, KOORD_POINTS);
    read_floats(raw + 480, out->hook_y, KOORD_POINTS);
    read_floats(raw + 640, out->platform1, 4);
    read_floats(raw + 656, out->platform2, 4);
    // With 40 points per polygon, index bytes 39 and above both give 40 points.
    out->boom_points = points_from_index(raw[672], KOORD_POINTS);
    out->hook_points = points_from_index(raw[673], KOORD_POINTS);
}

void write_ldtables_feat(Dump_file dump, Xml_writer* w) {
    u8 raw[FEAT_388_SIZE];
    if (!dump_read_section(dump, "feat", raw, sizeof raw)) return;
    Feat_388 feat;
    decode_feat_388(raw, &feat);
    qvb002::write_ldtable_characteristic(w, CP1251("Основная ГХ"), feat.main.r, feat.main.q, feat.main.points);
    qvb002::write_ldtable_characteristic(w, CP1251("Дополнительная ГХ (вход 2)"), feat.input2.r, feat.input2.q,
                                 feat.input2.points);
    qvb002::write_ldtable_characteristic(w, CP1251("Дополнительная ГХ (вход 3)"), feat.input3.r, feat.input3.q,
                                 feat.input3.points);
}

void write_ldtables_koord(Dump_file dump, Xml_writer* w) {
    u32 size = 0;
    // Sections shorter than 674 bytes are skipped, so decode_koord_674 always sees a full record.
    if (!dump_find_section_sized("koord", dump, &size) || size < KOORD_674_SIZE) return;
    u8 raw[KOORD_674_SIZE];
    dump_read_bytes(dump, raw, sizeof raw, dump_section_available(dump, size));
    Koord_674 koord;
    decode_koord_674(raw, &koord);
    write_ldtable_koord_points(w, CP1251("Координатная защита стрелы"), koord.boom_x, koord.boom_y,
                               koord.boom_points);
    write_ldtable_koord_points(w, CP1251("Координатная защита крюка"), koord.hook_x, koord.hook_y,
                               koord.hook_points);
    // The platforms table is written after both polygon tables, and whatever their point counts.
    // If it cannot be opened, nothing further is written.
    if (!xml_open_element(w, "LDTable")) return;
    xml_add_attribute(w, "type", "koord_platforms");
    xml_add_attribute(w, "Title", CP1251("Площадки"));
    xml_add_attribute(w, "Xlabel", CP1251("Координаты, м"));
    write_platform(w, "platform1", koord.platform1, CP1251("Площадка-1"));
    write_platform(w, "platform2", koord.platform2, CP1251("Площадка-2"));
    xml_close_element(w);
}

} // namespace boom_newer
