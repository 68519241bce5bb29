// root.xml, the index document of an output set, and its element writers
// (shared by every kit family).
#pragma once

#include "kit/dump.h"
#include "kit/xml.h"

struct Kit_definition;

// The fixed token of the signature attribute of Device.
extern const char* const ROOT_SIGNATURE;

// Creates prefix + "root.xml" and opens its Device element with the
// signature; null when the file cannot be created (nothing is written then).
Xml_writer* root_xml_begin();
// Writes the three file references (parameter description "%03d-%02d.xml",
// data.xml, the report layout) and devOpTime of the stored DataFileList
// period, then closes Device and the file.
void root_xml_finish(Xml_writer* w, u16 format_id, u16 format_ver, const char* layout_name);

// Value elements: the text is cleaned (control bytes, trailing blanks, "0"
// when empty) and escaped before it is written as val.
void root_write_kran_name(Xml_writer* w, const char* text);
void root_write_kran_number(Xml_writer* w, const char* text);
void root_write_device_number(Xml_writer* w, const char* text);
void root_write_device_name(Xml_writer* w, const char* text);
void root_write_q_max(Xml_writer* w, float q_max);
void root_write_import_dt(Xml_writer* w, const Time_fields* t);
void root_write_install_date(Xml_writer* w, const Time_fields* t);
void root_write_setup_date(Xml_writer* w, const Time_fields* t);
void root_write_param_descr_ref(Xml_writer* w, u16 format_id, u16 format_ver);
void root_write_data_ref(Xml_writer* w);
void root_write_report_ref(Xml_writer* w, const char* layout_name);
void root_write_op_time(Xml_writer* w, double begin, double end);

// Crane name of the two-part form: first part, a blank, the second part
// (at most 31 bytes); the blank and second part only matter when the second
// part is not empty, since trailing blanks are removed by the cleaning.
void root_join_two_part_name(const Basic_info* info, char* out, u32 room);

// The forms of root.xml (kit writers for Kit_definition::write_root_xml):
// standard: 82-byte record, numbers cut to 9 characters, setup date falling
//           back to the installation date when its year byte is 0;
// two-part-name: 114-byte record with the two-part crane name, otherwise standard;
// uncut: 82-byte record, numbers whole, setup date as stored.
void write_root_xml_standard(const Kit_definition* kit);
void write_root_xml_two_part_name(const Kit_definition* kit);
void write_root_xml_uncut(const Kit_definition* kit);
// utf8-name: standard, the crane name stored as UTF-8 and converted to
// windows-1251 before it is cleaned (a byte that is no valid UTF-8, or a
// character windows-1251 lacks, becomes '?').
void write_root_xml_utf8_name(const Kit_definition* kit);
