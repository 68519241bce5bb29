// Report templates of the lift kits: the sheets and front pages that show a
// lift instead of a crane, and the template tables.
#include <cstdio>
#include <iterator>

#include "kit/cp1251.h"
#include "kit/templates.h"
#include "qvb011.h"

namespace qvb011 {

// Four label/value rows and no heading rows. The front page applies this sheet with src=root,
// which is why its paths start at Device. %SYSTEM_NAME% is written into the sheet as literal text.
int write_tpl_basic_info_xsl(const char* dir, char* name_out) {
    const Xsl_row rows[] = {
        {CP1251("Модель подъемника; заводской номер:"),
         CP1251("<xsl:value-of select=\"Device/KranName/@val\"/>; №<xsl:value-of select=\"Device/KranNumber/@val\"/>")},
        {CP1251("Система:"), CP1251("%SYSTEM_NAME%; №<xsl:value-of select=\"Device/DeviceNumber/@val\"/>")},
        {CP1251("Дата установки MRDA на подъемник:"), XSL_VALUE_OF("Device/devInstallDate/@val")},
        {CP1251("Дата настройки MRDA:"), XSL_VALUE_OF("Device/devSetupDate/@val")},
    };
    return write_xsl_rows_sheet(dir, "basic_info.xsl", nullptr, 0, rows, std::size(rows), name_out);
}

// Reads b_sum from LLItable; the front page applies this sheet with src=data.
int write_tpl_blocks_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Качество управления краном")};
    const Xsl_row rows[] = {
        {CP1251("Блокировки по зоне обслуживания:"), XSL_VALUE_OF("Data/TableList/LLItable/b_sum/@val")},
    };
    return write_xsl_rows_sheet(dir, "blocks.xsl", heads, std::size(heads), rows, std::size(rows), name_out);
}

// A single row showing the Mch value of LLItable under one heading.
int write_tpl_kran_optime_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Наработка крана")};
    const Xsl_row rows[] = {
        {CP1251("\"Моточасы\", час:"), XSL_VALUE_OF("Data/TableList/LLItable/Mch/@val")},
    };
    return write_xsl_rows_sheet(dir, "kran_optime.xsl", heads, std::size(heads), rows, std::size(rows), name_out);
}

// The 11_6 form adds three cycle counters, c_sum, lf_cyc and cr_cyc, after the motor hours.
// front_page_11_6.htm applies it under the file name kran_optime_11_6.xsl.
int write_tpl_kran_optime_11_6_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Наработка крана")};
    const Xsl_row rows[] = {
        {CP1251("\"Моточасы\", час:"), XSL_VALUE_OF("Data/TableList/LLItable/Mch/@val")},
        {CP1251("\"Общее количество рабочих циклов\":"), XSL_VALUE_OF("Data/TableList/LLItable/c_sum/@val")},
        {CP1251("\"Количество циклов, режим подъемника\":"), XSL_VALUE_OF("Data/TableList/LLItable/lf_cyc/@val")},
        {CP1251("\"Количество циклов, режим крана\":"), XSL_VALUE_OF("Data/TableList/LLItable/cr_cyc/@val")},
    };
    return write_xsl_rows_sheet(dir, "kran_optime_11_6.xsl", heads, std::size(heads), rows, std::size(rows),
                                name_out);
}

// Writes only the heading, with no rows.
int write_tpl_report_header_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Отчет регистратора параметров")};
    return write_xsl_rows_sheet(dir, "report_header.xsl", heads, std::size(heads), nullptr, 0, name_out);
}

namespace {

// Six sections separated by spacer rows: report header, basic info, 12 cycle classes, operating
// time, blocks and signature. optime_tag is the only line that differs between the two front
// pages.
int write_front_page(const char* dir, char* name_out, const char* optime_tag) {
    const char* const lines[] = {
        "<#apply_xsl src=root template=report_header.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=root template=basic_info.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_cycles12.xsl>",
        MAIN_REPORT_SPACER_ROW,
        optime_tag,
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=blocks.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_report_sign.xsl>",
    };
    return write_main_report_page(dir, "front_page.htm", lines, std::size(lines), name_out);
}

} // namespace

int write_tpl_front_page_htm(const char* dir, char* name_out) {
    return write_front_page(dir, name_out, "<#apply_xsl src=data template=kran_optime.xsl>");
}

int write_tpl_front_page_11_6_htm(const char* dir, char* name_out) {
    return write_front_page(dir, name_out, "<#apply_xsl src=data template=kran_optime_11_6.xsl>");
}

// The whole template body sits inside xsl:if, so when data.xml has no /Data/TableList/LDtable1 the
// sheet outputs nothing. This writer fills the eighth place of TEMPLATE_REST_03.
int write_tpl_std_blocks3_ovr_tbl1_if_xsl(const char* dir, char* name_out) {
// Expands to four lines per class: the element's text as the row heading and its val attribute as
// the value, e.g. LDtable1/B1 and LDtable1/B1/@val.
#define CLASS_ROW_LINES(cls)                                                           \
    "\t\t\t<tr>",                                                                      \
        "\t\t\t\t<th><xsl:value-of select=\"Data/TableList/LDtable1/" cls "\"/></th>",    \
        "\t\t\t\t<td><xsl:value-of select=\"Data/TableList/LDtable1/" cls "/@val\"/></td>", \
        "\t\t\t</tr>"
    const char* const lines[] = {
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">",
        "\t<xsl:output method=\"html\" encoding=\"windows-1251\"/>",
        "\t<xsl:template match=\"/\">",
        "\t\t<xsl:if test=\"/Data/TableList/LDtable1\">",
        "\t\t\t<thead>",
        CP1251("\t\t\t\t<tr><th colspan=\"2\">Качество управления краном</th></tr>"),
        "\t\t\t</thead>",
        "\t\t\t<tr>",
        CP1251("\t\t\t\t<th>Общее количество циклов с перегрузкой:</th>"),
        "\t\t\t\t<td><xsl:value-of select=\"Data/TableList/LLItable/b_sum/@val\"/></td>",
        "\t\t\t</tr>",
        "\t\t\t<tr>",
        CP1251("\t\t\t\t<th>Количество циклов с перегрузкой в диапазонах Q/Qm, %:</th>"),
        "\t\t\t\t<td></td>",
        "\t\t\t</tr>",
        CLASS_ROW_LINES("B1"),
        CLASS_ROW_LINES("B2"),
        CLASS_ROW_LINES("B3"),
        "\t\t</xsl:if>",
        "\t</xsl:template>",
        "</xsl:stylesheet>",
    };
#undef CLASS_ROW_LINES
    return write_text_file(dir, "std_blocks3_ovr_tbl1.xsl", lines, name_out);
}

// Lists the 31 writers shared by TEMPLATE_REST and TEMPLATE_REST_03. The blocks3 argument fills
// the eighth place, which is the only place where the two tables differ.
#define QVB011_TEMPLATE_ENTRIES(blocks3)                                                         \
    write_tpl_basic_info_xsl, write_tpl_blocks_xsl, write_tpl_front_page_htm,                   \
        write_tpl_kran_optime_xsl, write_tpl_report_header_xsl, write_tpl_std_basic_info_MaxQ_xsl, \
        write_tpl_std_basic_info_qmax_xsl, blocks3, write_tpl_std_blocks3_sw_tbl1_xsl,          \
        write_tpl_std_chart_opr_htm, write_tpl_std_cycles5_xsl, write_tpl_std_cycles12_xsl,     \
        write_tpl_std_cycles13_1_xsl, write_tpl_std_cycles13_xsl, write_tpl_std_head_htm,       \
        write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl,                                    \
        write_tpl_std_kran_optime_bMch_bQ_bNp_xsl, write_tpl_std_kran_optime_Mch_qsum_Np_xsl,   \
        write_tpl_std_pagebreak_htm, write_tpl_std_param_analog_xsl,                            \
        write_tpl_std_param_digital_xsl, write_tpl_std_param_list_2p_htm,                       \
        write_tpl_std_param_list_htm, write_tpl_std_report_header_xsl, write_tpl_report_pl2p_xml, \
        write_tpl_std_report_sign_xsl, write_tpl_std_report_xml, write_tpl_std_styles_css,      \
        write_tpl_std_table_opr_htm, write_tpl_std_table_ovr_htm, write_tpl_std_tail_htm

// Uses the unconditional standard overload sheet.
const Template_writer TEMPLATE_REST[TEMPLATE_REST_COUNT] = {
    QVB011_TEMPLATE_ENTRIES(write_tpl_std_blocks3_ovr_tbl1_xsl)};
// The same list with the conditional overload sheet defined above.
const Template_writer TEMPLATE_REST_03[TEMPLATE_REST_COUNT] = {
    QVB011_TEMPLATE_ENTRIES(write_tpl_std_blocks3_ovr_tbl1_if_xsl)};

// Holds the writers of TEMPLATE_REST minus the three std_kran_optime sheets (31 - 3 = 28), with
// the front page and the operating-time sheet in their 11_6 forms.
const Template_writer TEMPLATE_REST_11_6[TEMPLATE_REST_COUNT_11_6] = {
    write_tpl_basic_info_xsl, write_tpl_blocks_xsl, write_tpl_front_page_11_6_htm,
    write_tpl_kran_optime_11_6_xsl, write_tpl_report_header_xsl, write_tpl_std_basic_info_MaxQ_xsl,
    write_tpl_std_basic_info_qmax_xsl, write_tpl_std_blocks3_ovr_tbl1_xsl, write_tpl_std_blocks3_sw_tbl1_xsl,
    write_tpl_std_chart_opr_htm, write_tpl_std_cycles5_xsl, write_tpl_std_cycles12_xsl,
    write_tpl_std_cycles13_1_xsl, write_tpl_std_cycles13_xsl, write_tpl_std_head_htm,
    write_tpl_std_pagebreak_htm, write_tpl_std_param_analog_xsl, write_tpl_std_param_digital_xsl,
    write_tpl_std_param_list_2p_htm, write_tpl_std_param_list_htm, write_tpl_std_report_header_xsl,
    write_tpl_report_pl2p_xml, write_tpl_std_report_sign_xsl, write_tpl_std_report_xml,
    write_tpl_std_styles_css, write_tpl_std_table_opr_htm, write_tpl_std_table_ovr_htm, write_tpl_std_tail_htm,
};

} // namespace qvb011
