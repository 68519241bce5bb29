// Report templates of the newer boom-crane kits: the custom report set
// (custom_report.xml with the page "Настройки прибора" and its two style
// sheets), the front page naming cycles_universal.xml, the cycle sheets and
// the two-hoist motor-hour sheet, and the template tables of the four kits.
#pragma once

#include <cstddef>

#include "kit/types.h"

namespace boom_newer {

int write_tpl_front_page_universal_htm(const char* dir, char* name_out);   // front_page.htm
int write_tpl_cycles_universal_xml(const char* dir, char* name_out);       // one cycle table
int write_tpl_cycles_universal_two_hoists_xml(const char* dir, char* name_out);
int write_tpl_kran_optime_two_hoists_xsl(const char* dir, char* name_out); // kran_optime.xsl
int write_tpl_crane_settings_htm(const char* dir, char* name_out);
int write_tpl_characteristic_report_xml(const char* dir, char* name_out);
int write_tpl_koord_tables_report_xml(const char* dir, char* name_out);
int write_tpl_custom_report_xml(const char* dir, char* name_out);

// Template tables without entry 0 (the parameter description).
enum {
    QVB002_06_TEMPLATE_REST_COUNT = 31,
    QVB002_07_TEMPLATE_REST_COUNT = 28,   // also qvb017_01
    QVB018_01_TEMPLATE_REST_COUNT = 25,
};
extern const Template_writer QVB002_06_TEMPLATE_TABLE_REST[QVB002_06_TEMPLATE_REST_COUNT];
extern const Template_writer QVB002_07_TEMPLATE_TABLE_REST[QVB002_07_TEMPLATE_REST_COUNT];
extern const Template_writer QVB018_01_TEMPLATE_TABLE_REST[QVB018_01_TEMPLATE_REST_COUNT];

} // namespace boom_newer
