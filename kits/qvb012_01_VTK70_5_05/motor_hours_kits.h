// Shared code of the kits whose dumps carry only motor hours as long-term
// data (qvb012_01_VTK70_5_05, qvb019_01_TNR500_51): root.xml without the
// capacity element over the 114-byte basic information with one name
// field, the motor-hour long-term document and the kits' own report
// templates.
#pragma once

#include "kit/types.h"
#include "kit/xml.h"

struct Kit_definition;

// KranName with the caption "Наименование машины": the text up to its zero
// byte (at most 32 bytes), trailing blanks removed (an all-blank text gives
// an empty val); control bytes are kept.
void root_write_machine_name(Xml_writer* w, const char* text);
// KranNumber with the caption "Номер машины": the same, an empty text
// becomes "0".
void root_write_machine_number(Xml_writer* w, const char* text);

// root.xml of qvb012_01: machine name and number, no q_max, no DeviceName;
// numbers whole, setup date as stored.
void write_root_xml_machine(const Kit_definition* kit);
// root.xml of qvb019_01: the same with the crane name and number of the
// kit layer (cleaned, captions "Наименование крана", "Номер крана").
void write_root_xml_crane_114(const Kit_definition* kit);

// data.xml: LLItable with Mch (first 4 bytes of "kran_optime") and TPCHR
// only, no chart table; then the frame lists.
void write_data_xml_motor_hours(const Kit_definition* kit);

// Own templates: basic_info.xsl, kran_optime.xsl, front_page.htm.
int write_tpl_machine_basic_info_xsl(const char* dir, char* name_out);
int write_tpl_machine_kran_optime_xsl(const char* dir, char* name_out);
int write_tpl_machine_front_page_htm(const char* dir, char* name_out);

// Template tables without entry 0 (the parameter description).
enum { QVB012_TEMPLATE_REST_COUNT = 29, QVB019_TEMPLATE_REST_COUNT = 26 };
extern const Template_writer QVB012_TEMPLATE_TABLE_REST[QVB012_TEMPLATE_REST_COUNT];
extern const Template_writer QVB019_TEMPLATE_TABLE_REST[QVB019_TEMPLATE_REST_COUNT];
