// Typed tables of the long-term document data.xml: working cycles per load
// class ("cycles"), load charts ("characteristic"), coordinate-protection
// polygons ("koord_points") and the protected platforms ("koord_platforms").
// The report style sheets of the newer boom-crane kits pick them by `type`.
// Every writer opens and closes its own table under the open TableList.
#pragma once

#include "kit/dump.h"
#include "kit/xml.h"

namespace boom_newer {

enum { LOAD_CLASSES_13 = 13 };

// LDtable, type "cycles", C1..C13 with the class counters (signed decimal).
void data_write_load_classes_typed(Xml_writer* w, const u32* counters);
// LDtable<lift> ("LDtablemain", "LDtableaux"), type "cycles", with Title =
// caption and the lift attribute.
void data_write_load_classes_lift(Xml_writer* w, const u32* counters, const char* caption,
                                  const char* lift);

// One coordinate-protection polygon of n points (nothing when n < 2).
void write_ldtable_koord_points(Xml_writer* w, const char* caption, const float* x, const float* y,
                                int n);

// Section "feat" (388 bytes): three load charts of up to 16 points.
enum { FEAT_388_SIZE = 388, FEAT_POINTS = 16 };
struct Feat_chart {
    float q[FEAT_POINTS];   // capacities, t
    float r[FEAT_POINTS];   // reaches, m
    int points;             // 1..16 (last-index byte capped at 15, plus one)
};
struct Feat_388 {
    Feat_chart input2;      // additional chart on input 2 (Q at 0, R at 64, index byte 384)
    Feat_chart main;        // main chart (128, 192, byte 385)
    Feat_chart input3;      // additional chart on input 3 (256, 320, byte 386)
};
void decode_feat_388(const u8* raw, Feat_388* out);

// Section "koord" (674 bytes): boom and hook polygons of up to 40 points and
// two platforms (x1, x2, y1, y2 each), in metres.
enum { KOORD_674_SIZE = 674, KOORD_POINTS = 40 };
struct Koord_674 {
    float boom_x[KOORD_POINTS], boom_y[KOORD_POINTS];
    float hook_x[KOORD_POINTS], hook_y[KOORD_POINTS];
    float platform1[4], platform2[4];
    int boom_points;        // 1..40
    int hook_points;        // 1..40
};
void decode_koord_674(const u8* raw, Koord_674* out);

// The load-chart tables of "feat": main, input 2, input 3 (each only with 2
// points or more). Nothing when the section is missing; a short section
// reads as zeros past its end.
void write_ldtables_feat(Dump_file dump, Xml_writer* w);
// The coordinate-protection tables of "koord": boom and hook polygons (each
// only with 2 points or more), then the platforms. Nothing when the section
// is missing or holds fewer than 674 bytes.
void write_ldtables_koord(Dump_file dump, Xml_writer* w);

} // namespace boom_newer
