// Documents of the 2011-2016 boom-crane kits: root.xml in its two forms,
// the long-term documents (data.xml with the frame series files) and the
// extra text files feat.txt and koord.txt.
//
// The older kit-layer build (qvb002_01, qvb002_02, qvb002_03, qvb002_05 and
// kits of later families) is the kit layer configured as
//     .build_archive_name = build_archive_name_trimmed,
//     .write_root_xml = qvb002::write_root_xml_older,
//     .tpchr = {value_fn, nullptr, frame_time_packed},
//     .tp = {value_fn, nullptr, frame_time_packed},
//     .has_fram_writer = false,
// (standard driver and name proposal: trailing-blank trimmed name, no
// memory image, frames with the DT attribute only).
#pragma once

#include "kit/kit.h"
#include "kit/xml.h"

namespace qvb002 {

// ---------------------------------------------------------------------------
// root.xml.

// Older form: KranName trimmed (empty stays empty), MaxQ from "param_val",
// ImportDT, KranNumber trimmed ("0" when empty, not cut), DeviceNumber cut
// at the first byte below 0x20 or from 0x80 on, trimmed ("0" when empty),
// dates (setup date as stored), file references, devOpTime.
void write_root_xml_older(const Kit_definition* kit);
// The kit layer's uncut form with MaxQ from "param_val" in place of q_max.
void write_root_xml_maxq_uncut(const Kit_definition* kit);

// Element writers of the older form (texts are made safe for XML by
// xml_escape: & < > " as entities, control bytes and 0x98 as '_').
void root_write_kran_name_trimmed(Xml_writer* w, const char* text);
void root_write_kran_number_trim(Xml_writer* w, const char* text);
void root_write_device_number_cut(Xml_writer* w, const char* text);

// ---------------------------------------------------------------------------
// data.xml (Kit_writer form; the frame series use kit->tpchr and kit->tp).

void write_data_xml_qvb002_01(const Kit_definition* kit);   // qvb002_01 and qvb002_02
void write_data_xml_qvb002_03(const Kit_definition* kit);
void write_data_xml_qvb002_05(const Kit_definition* kit);
void write_data_xml_qvb002_04(const Kit_definition* kit);
void write_data_xml_qvb002_041(const Kit_definition* kit);

// ---------------------------------------------------------------------------
// feat.txt and koord.txt (nothing is written for a missing section).

void write_feat_txt(const Kit_definition* kit);
void write_koord_txt(const Kit_definition* kit);
// The extra-files writer: feat.txt, then koord.txt.
void write_feat_koord_txt(const Kit_definition* kit);

} // namespace qvb002
