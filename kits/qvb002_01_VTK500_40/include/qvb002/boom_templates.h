// Report templates of the 2011-2016 boom-crane kits: their own front pages
// and motor-hour sheets, the older texts of four kit-layer templates, and
// the template tables (entries after the parameter description).
#pragma once

#include <cstddef>

#include "kit/types.h"

namespace qvb002 {

// front_page.htm: header, std_basic_info_MaxQ.xsl, std_cycles5.xsl, the
// motor-hour sheet and the signature.
int write_tpl_front_page_htm(const char* dir, char* name_out);          // std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl
int write_tpl_front_page_second_htm(const char* dir, char* name_out);   // std_kran_optime_bMch_bMchR_bMchS_bMchAz.xsl
int write_tpl_front_page_cycles5_htm(const char* dir, char* name_out);  // kran_optime.xsl
// kran_optime.xsl, one-hoist form (five motor hours, bKm, bQ, bNp, bU,
// bA_fact, bA_pasport).
int write_tpl_kran_optime_xsl(const char* dir, char* name_out);
int write_tpl_std_kran_optime_bMch_bMchR_bMchS_bMchAz_xsl(const char* dir, char* name_out);

// Older texts.
int write_tpl_std_basic_info_MaxQ_older_xsl(const char* dir, char* name_out);
int write_tpl_std_basic_info_qmax_older_xsl(const char* dir, char* name_out);
int write_tpl_std_param_digital_older_xsl(const char* dir, char* name_out);
int write_tpl_std_styles_older_css(const char* dir, char* name_out);

// Template tables without entry 0 (the parameter description).
enum {
    OLDER_TEMPLATE_REST_COUNT = 27,        // qvb002_01, qvb002_02, qvb002_03
    QVB002_05_TEMPLATE_REST_COUNT = 28,
    QVB002_04_TEMPLATE_REST_COUNT = 27,    // qvb002_04, qvb002_041 first build
    QVB002_041_SECOND_TEMPLATE_REST_COUNT = 25,
};
extern const Template_writer OLDER_TEMPLATE_TABLE_REST[OLDER_TEMPLATE_REST_COUNT];
extern const Template_writer QVB002_05_TEMPLATE_TABLE_REST[QVB002_05_TEMPLATE_REST_COUNT];
extern const Template_writer QVB002_04_TEMPLATE_TABLE_REST[QVB002_04_TEMPLATE_REST_COUNT];
extern const Template_writer QVB002_041_SECOND_TEMPLATE_TABLE_REST[QVB002_041_SECOND_TEMPLATE_REST_COUNT];

} // namespace qvb002
