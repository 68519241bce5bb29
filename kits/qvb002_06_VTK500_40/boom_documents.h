// Documents of the newer boom-crane kits: root.xml naming custom_report.xml,
// and the long-term document data.xml (with the frame series files) in the
// form of each kit.
#pragma once

#include "kit/kit.h"

namespace boom_newer {

// root.xml: KranName, MaxQ from "param_val", ImportDT, KranNumber and
// DeviceNumber uncut, the dates (setup date as stored), the file references
// with custom_report.xml as the layout, devOpTime.
void write_root_xml_custom(const Kit_definition* kit);

// data.xml of each kit (Kit_writer form; frames through kit->tpchr, kit->tp).
void write_data_xml_newer_002_06(const Kit_definition* kit);
void write_data_xml_newer_002_07(const Kit_definition* kit);
void write_data_xml_newer_017_01(const Kit_definition* kit);
void write_data_xml_newer_018_01(const Kit_definition* kit);

} // namespace boom_newer
