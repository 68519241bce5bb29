// Code of the MRDA control-system kits that read dumps in the crane form
// (qvb003_01_MRDA610_20, aerial lifts, and qvb005_01_MRDA600, cranes): their
// root.xml forms, the long-term document, the frame value functions and
// parameter descriptions, and the template tables.
#pragma once

#include "kit/dump.h"
#include "kit/kit.h"
#include "kit/xml.h"

namespace mrda_lift {

// ---------------------------------------------------------------------------
// root.xml

// qvb003_01: MaxQ (from "max_val"), ImportDT, KranNumber trimmed (not cut),
// DeviceNumber cut at the first control or upper-half byte, the two dates
// (setup falling back to installation when its year byte is 0), the file
// references with report_pl2p.xml, devOpTime. No KranName.
void write_root_xml_no_name(const Kit_definition* kit);
// qvb005_01: the standard form with MaxQ (from "max_val") in place of q_max
// and the two numbers whole.
void write_root_xml_max_q(const Kit_definition* kit);

// ---------------------------------------------------------------------------
// data.xml

// bQ and Np_TO of the LLItable: fixed-1 of the stored float.
void data_write_q_sum_bq(Xml_writer* w, float v);
void data_write_np_to(Xml_writer* w, float v);
// The 13-class cycle chart under the element name LDtable1.
void data_write_load_classes_ldtable1(Xml_writer* w, const Cycle_counts* counts);

// Section "kran_optime" (16 bytes): motor hours at 0, q_sum at 4, Np at 8
// and the Np threshold of the next service at 12, all floats as stored.
struct Kran_optime_16 {
    float mch, q_sum, np, np_to;
};
bool read_kran_optime_16(Dump_file dump, Kran_optime_16* out);

// The long-term document of both kits (frame series from kit->tpchr, kit->tp).
void write_data_xml_ldtable1(const Kit_definition* kit);

// ---------------------------------------------------------------------------
// Device code.

enum { PARAMS_003_01 = 27, PARAMS_005_01 = 16 };

int frame_value_003_01(char* out, u8 n, const u8* record);
int frame_value_005_01(char* out, u8 n, const u8* record);
int write_param_descr_003_01(const char* dir, char* name_out);   // 003-01.xml
int write_param_descr_005_01(const char* dir, char* name_out);   // 005-01.xml

// ---------------------------------------------------------------------------
// Templates.

int write_tpl_basic_info_lift_xsl(const char* dir, char* name_out);   // basic_info.xsl (qvb003_01)
int write_tpl_front_page_003_htm(const char* dir, char* name_out);    // front_page.htm (qvb003_01)
int write_tpl_front_page_005_htm(const char* dir, char* name_out);    // front_page.htm (qvb005_01)

// Template tables without entry 0 (the parameter description).
enum { QVB003_TEMPLATE_REST_COUNT = 28, QVB005_TEMPLATE_REST_COUNT = 27 };
extern const Template_writer QVB003_TEMPLATE_TABLE_REST[QVB003_TEMPLATE_REST_COUNT];
extern const Template_writer QVB005_TEMPLATE_TABLE_REST[QVB005_TEMPLATE_REST_COUNT];

} // namespace mrda_lift
