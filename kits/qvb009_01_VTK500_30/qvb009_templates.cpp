/*
 * Builds the two 27-entry template writer arrays that follow the parameter description in the
 * qvb009 kits. Both arrays share one macro list and differ only in the basic-information writers
 * placed second and third.
 */
#include "qvb009_templates.h"

#include "kit/templates.h"
#include "qvb002/boom_templates.h"

// The list yields exactly 27 entries. More would fail to compile against
// QVB009_TEMPLATE_REST_COUNT, and fewer would leave trailing null writers in the arrays.
#define QVB009_TEMPLATE_ENTRIES(MAXQ, QMAX)                                                            \
    write_tpl_front_page_htm, MAXQ, QMAX, write_tpl_std_blocks3_ovr_tbl1_xsl,                          \
        write_tpl_std_blocks3_sw_tbl1_xsl, write_tpl_std_chart_opr_htm, write_tpl_std_cycles5_xsl,     \
        write_tpl_std_cycles12_xsl, write_tpl_std_cycles13_1_xsl, write_tpl_std_cycles13_xsl,          \
        write_tpl_std_head_htm, write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl,                   \
        write_tpl_std_kran_optime_bMch_bQ_bNp_xsl, write_tpl_std_kran_optime_Mch_qsum_Np_xsl,          \
        write_tpl_std_pagebreak_htm, write_tpl_std_param_analog_xsl, write_tpl_std_param_digital_xsl,  \
        write_tpl_std_param_list_2p_htm, write_tpl_std_param_list_htm, write_tpl_std_report_header_xsl, \
        write_tpl_report_pl2p_xml, write_tpl_std_report_sign_xsl, write_tpl_std_report_xml,            \
        write_tpl_std_styles_css, write_tpl_std_table_opr_htm, write_tpl_std_table_ovr_htm,            \
        write_tpl_std_tail_htm

// Sets A and B use the standard MaxQ and qmax basic-information sheets.
const Template_writer QVB009_TEMPLATE_TABLE_REST[QVB009_TEMPLATE_REST_COUNT] = {
    QVB009_TEMPLATE_ENTRIES(write_tpl_std_basic_info_MaxQ_xsl, write_tpl_std_basic_info_qmax_xsl)};

// Set C swaps in the qvb002 writers of the older basic-information sheets.
const Template_writer QVB009_01_TEMPLATE_TABLE_REST[QVB009_TEMPLATE_REST_COUNT] = {
    QVB009_TEMPLATE_ENTRIES(qvb002::write_tpl_std_basic_info_MaxQ_older_xsl,
                            qvb002::write_tpl_std_basic_info_qmax_older_xsl)};
