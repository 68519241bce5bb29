// Conversion pieces shared by the five qvb008 kits: root.xml without the
// setup date and the 28-entry template tables (entries after the parameter
// description).
#pragma once

#include "kit/types.h"

struct Kit_definition;

// The per-kit data of a qvb008 kit definition (Kit_definition::extra).
struct Qvb008_kit_extra {
    const char* report_layout;   // layout named in root.xml
};

// root.xml: crane name as stored, q_max (caption without the letter "ё"),
// ImportDT, crane and device numbers with only their trailing blanks removed,
// devInstallDate, the file references (the layout of the kit's extra) and
// devOpTime. No devSetupDate.
void write_root_xml_no_setup_date(const Kit_definition* kit);

// A dump text for root.xml kept as stored but for what XML cannot carry:
// it passes xml_escape (& < > " as entities, bytes 1..31 and 0x98 as '_'). Trailing
// blanks are removed when trim is set; an empty text stays empty.
// out has CLEAN_TEXT_ROOM bytes.
void qvb008_xml_text(const char* in, char* out, bool trim);

enum { QVB008_TEMPLATE_REST_COUNT = 27 };
extern const Template_writer QVB008_TEMPLATE_TABLE_REST[QVB008_TEMPLATE_REST_COUNT];      // qvb008_02, qvb008_04
extern const Template_writer QVB008_01_TEMPLATE_TABLE_REST[QVB008_TEMPLATE_REST_COUNT];   // older sheets, styles
extern const Template_writer QVB008_03_TEMPLATE_TABLE_REST[QVB008_TEMPLATE_REST_COUNT];   // older basic-info sheets
extern const Template_writer QVB008_05_TEMPLATE_TABLE_REST[QVB008_TEMPLATE_REST_COUNT];   // own overload sheet

// std_blocks3_ovr_tbl1.xsl of qvb008_05: the overload-class table shown only
// when data.xml holds /Data/TableList/LDtable1.
int qvb008_05_write_tpl_std_blocks3_ovr_tbl1_xsl(const char* dir, char* name_out);
