// The template table of the MRDA701 kits after their parameter description:
// the kit layer's standard files with the motor-hour sheet of the extended
// counters after std_head.htm. Other control-system kits on the same
// hardware carry the same table and link it from here.

#include "kit/templates.h"
#include "mrda701.h"

const Template_writer MRDA701_TEMPLATE_TABLE_REST[MRDA701_TEMPLATE_REST_COUNT] = {
    write_tpl_front_page_htm,
    write_tpl_std_basic_info_MaxQ_xsl,
    write_tpl_std_basic_info_qmax_xsl,
    write_tpl_std_blocks3_ovr_tbl1_xsl,
    write_tpl_std_blocks3_sw_tbl1_xsl,
    write_tpl_std_chart_opr_htm,
    write_tpl_std_cycles5_xsl,
    write_tpl_std_cycles12_xsl,
    write_tpl_std_cycles13_1_xsl,
    write_tpl_std_cycles13_xsl,
    write_tpl_std_head_htm,
    write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl,
    write_tpl_std_kran_optime_bMch_bQ_bNp_xsl,
    write_tpl_std_kran_optime_Mch_qsum_Np_xsl,
    write_tpl_std_pagebreak_htm,
    write_tpl_std_param_analog_xsl,
    write_tpl_std_param_digital_xsl,
    write_tpl_std_param_list_2p_htm,
    write_tpl_std_param_list_htm,
    write_tpl_std_report_header_xsl,
    write_tpl_report_pl2p_xml,
    write_tpl_std_report_sign_xsl,
    write_tpl_std_report_xml,
    write_tpl_std_styles_css,
    write_tpl_std_table_opr_htm,
    write_tpl_std_table_ovr_htm,
    write_tpl_std_tail_htm,
};
