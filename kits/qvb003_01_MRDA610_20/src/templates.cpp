// Report templates of the MRDA kits in the crane dump form: the lift's
// basic-information sheet, the two front pages and the template tables.

#include <cstdio>

#include "kit/cp1251.h"
#include "kit/templates.h"
#include "mrda_lift/mrda_lift.h"
#include "qvb002/boom_templates.h"

namespace mrda_lift {

#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

int write_tpl_basic_info_lift_xsl(const char* dir, char* name_out) {
    const Xsl_row rows[] = {
        {CP1251("Тип машины; заводской номер:"), CP1251("Подъемник; №" XSL_VALUE_OF("Device/KranNumber/@val"))},
        {CP1251("Прибор безопасности:"), CP1251("%SYSTEM_NAME%; №" XSL_VALUE_OF("Device/DeviceNumber/@val"))},
        {CP1251("Дата установки прибора безопасности на машину:"), XSL_VALUE_OF("Device/devInstallDate/@val")},
    };
    return write_xsl_rows_sheet(dir, "basic_info.xsl", nullptr, 0, rows, COUNT_OF(rows), name_out);
}

// The lift's front page: its start tag carries a semicolon after each
// attribute, as the device's report set has always written it.
int write_tpl_front_page_003_htm(const char* dir, char* name_out) {
    static const char* const tags[] = {
        "<#apply_xsl src=root template=std_report_header.xsl>",
        "<#apply_xsl src=root template=basic_info.xsl>",
        "<#apply_xsl src=data template=std_cycles13_1.xsl>",
        "<#apply_xsl src=data template=std_kran_optime_bMch_bQ_bNp.xsl>",
        "<#apply_xsl src=data template=std_report_sign.xsl>",
    };
    enum { TAGS = COUNT_OF(tags), LINE_ROOM = 128 };
    char tag_lines[TAGS][LINE_ROOM];
    char spacer[LINE_ROOM];
    std::snprintf(spacer, sizeof spacer, "\t%s", MAIN_REPORT_SPACER_ROW);
    const char* lines[2 * TAGS + 1];
    std::size_t n = 0;
    lines[n++] = "<table class=\"main_report\"; align=\"center\";>";
    for (std::size_t i = 0; i < TAGS; ++i) {
        if (i > 0) lines[n++] = spacer;
        std::snprintf(tag_lines[i], LINE_ROOM, "\t%s", tags[i]);
        lines[n++] = tag_lines[i];
    }
    lines[n++] = "</table>";
    return write_text_file(dir, "front_page.htm", lines, n, name_out);
}

// The kit layer's front page with the sheets that read this kit's
// documents: root.xml carries MaxQ (std_basic_info_MaxQ.xsl shows it, the
// q_max sheet would find nothing), data.xml the LDtable1 chart and the bMch,
// bQ, bNp counters; there is no overload table.
int write_tpl_front_page_005_htm(const char* dir, char* name_out) {
    const char* const lines[] = {
        "<#apply_xsl src=root template=std_report_header.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=root template=std_basic_info_MaxQ.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_cycles13_1.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_kran_optime_bMch_bQ_bNp.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_report_sign.xsl>",
    };
    return write_main_report_page(dir, "front_page.htm", lines, COUNT_OF(lines), name_out);
}

const Template_writer QVB003_TEMPLATE_TABLE_REST[QVB003_TEMPLATE_REST_COUNT] = {
    write_tpl_basic_info_lift_xsl,
    write_tpl_front_page_003_htm,
    qvb002::write_tpl_std_basic_info_MaxQ_older_xsl,
    qvb002::write_tpl_std_basic_info_qmax_older_xsl,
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
    qvb002::write_tpl_std_param_digital_older_xsl,
    write_tpl_std_param_list_2p_htm,
    write_tpl_std_param_list_htm,
    write_tpl_std_report_header_xsl,
    write_tpl_report_pl2p_xml,
    write_tpl_std_report_sign_xsl,
    write_tpl_std_report_xml,
    qvb002::write_tpl_std_styles_older_css,
    write_tpl_std_table_opr_htm,
    write_tpl_std_table_ovr_htm,
    write_tpl_std_tail_htm,
};

const Template_writer QVB005_TEMPLATE_TABLE_REST[QVB005_TEMPLATE_REST_COUNT] = {
    EXTENDED_TEMPLATE_ENTRIES(write_tpl_front_page_005_htm),
};

} // namespace mrda_lift
