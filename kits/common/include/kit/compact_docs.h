// root.xml with the device name and the compact long-term document, the
// forms of the diesel-electric crane kits (also run by later families).
#pragma once

#include "kit/dump.h"
#include "kit/xml.h"

struct Kit_definition;

// q_max with a caption of the kit's own (the standard writer's value form).
void root_write_q_max_captioned(Xml_writer* w, float q_max, const char* caption);

// device-name: the uncut form (numbers whole, setup date as stored) with
// DeviceName (the system name of "format") right after DeviceNumber.
// Reads the 82-byte "basic_info".
void write_root_xml_device_name(const Kit_definition* kit);
// The same over the 114-byte record with one name field
// (BASIC_INFO_114_SINGLE_NAME), q_max captioned without the letter "ё".
void write_root_xml_device_name_114(const Kit_definition* kit);
// The general form: basic_info layout and q_max caption given.
void write_root_xml_device_name_with(const Kit_definition* kit, const Basic_info_layout* layout,
                                     const char* q_max_caption);

// compact: c_sum, b_sum, Mch, Np, q_sum (Np and q_sum as stored), TPCHR, TP;
// LDtable and LDtable1 always (zero counts when "blocks" is missing); then
// the frame lists. Reads `optime_bytes` of "kran_optime" (12 here, 16 in
// kits that read the whole record: the output is the same).
void write_data_xml_compact(const Kit_definition* kit);
void write_data_xml_compact_with(const Kit_definition* kit, u32 optime_bytes);
