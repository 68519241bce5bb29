// Report templates of the 2011-2016 boom-crane kits.

#include "qvb002/boom_templates.h"

#include "kit/cp1251.h"
#include "kit/templates.h"
#include "qvb002/device.h"

namespace qvb002 {

// Valid only on real arrays, not on pointers.
#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))
// Builds an XSL value-of for the val attribute under Data/TableList/LLItable by literal
// concatenation, so item must be a string literal.
#define LLI_VALUE(item) XSL_VALUE_OF("Data/TableList/LLItable/" item "/@val")

namespace {

// Common front page: optime_tag, between two pairs of spacer rows, is the only line that differs
// between the callers.
int write_front_page(const char* dir, char* name_out, const char* optime_tag) {
    const char* const lines[] = {
        "<#apply_xsl src=root template=std_report_header.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=root template=std_basic_info_MaxQ.xsl>",
        MAIN_REPORT_SPACER_ROW,
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_cycles5.xsl>",
        MAIN_REPORT_SPACER_ROW,
        MAIN_REPORT_SPACER_ROW,
        optime_tag,
        MAIN_REPORT_SPACER_ROW,
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_report_sign.xsl>",
    };
    // Every front-page variant writes the same file name, front_page.htm, so only one of them can
    // be part of a kit's table.
    return write_main_report_page(dir, "front_page.htm", lines, COUNT_OF(lines), name_out);
}

// name is the output sheet, and capacity is the XSL expression shown in the capacity row.
int write_basic_info_older(const char* dir, char* name_out, const char* name, const char* capacity) {
    const Xsl_row rows[] = {
        {CP1251("Модель крана; заводской номер:"),
         CP1251(XSL_VALUE_OF("Device/KranName/@val") "; №" XSL_VALUE_OF("Device/KranNumber/@val"))},
        {CP1251("Максимальная грузоподъемность, т:"), capacity},
        {CP1251("Прибор безопасности:"), CP1251("%SYSTEM_NAME%; №" XSL_VALUE_OF("Device/DeviceNumber/@val"))},
        {CP1251("Дата установки прибора безопасности на кран:"), XSL_VALUE_OF("Device/devInstallDate/@val")},
    };
    // nullptr with count 0 gives a sheet with no heading rows.
    return write_xsl_rows_sheet(dir, name, nullptr, 0, rows, COUNT_OF(rows), name_out);
}

} // namespace

int write_tpl_front_page_htm(const char* dir, char* name_out) {
    return write_front_page(dir, name_out, "<#apply_xsl src=data template=std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl>");
}

// The optime template named here is the sheet written by
// write_tpl_std_kran_optime_bMch_bMchR_bMchS_bMchAz_xsl.
int write_tpl_front_page_second_htm(const char* dir, char* name_out) {
    return write_front_page(dir, name_out,
                            "<#apply_xsl src=data template=std_kran_optime_bMch_bMchR_bMchS_bMchAz.xsl>");
}

// Single spacers and the kran_optime.xsl sheet. That sheet is written by
// write_tpl_kran_optime_xsl, so the two must appear in the same table.
int write_tpl_front_page_cycles5_htm(const char* dir, char* name_out) {
    const char* const lines[] = {
        "<#apply_xsl src=root template=std_report_header.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=root template=std_basic_info_MaxQ.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_cycles5.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=kran_optime.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_report_sign.xsl>",
    };
    return write_main_report_page(dir, "front_page.htm", lines, COUNT_OF(lines), name_out);
}

// Rows read the underscore counter names from write_motor_hours_46 and the nibble groups bA_fact
// and bA_pasport.
int write_tpl_kran_optime_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Наработка крана")};
    const Xsl_row rows[] = {
        {CP1251("\"Моточасы общей работы крана\", час:"), LLI_VALUE("bMch")},
        {CP1251("\"Моточасы работы механизма изменения вылета\", час:"), LLI_VALUE("bMch_R")},
        {CP1251("\"Моточасы работы механизма грузовой лебёдки\", час:"), LLI_VALUE("bMch_H")},
        {CP1251("\"Моточасы работы механизма поворота\", час:"), LLI_VALUE("bMch_AZ")},
        {CP1251("\"Моточасы работы механизма передвижения\", час:"), LLI_VALUE("bMch_S")},
        {CP1251("Режим нагружения:"), LLI_VALUE("bKm")},
        {CP1251("Коэффициент распределения нагрузок:"), LLI_VALUE("bQ")},
        {CP1251("Характеристическое число:"), LLI_VALUE("bNp")},
        {CP1251("Класс использования:"), LLI_VALUE("bU")},
        {CP1251("Фактическая группа режимов работы крана:"), LLI_VALUE("bA_fact")},
        {CP1251("Паспортная группа режимов работы крана:"), LLI_VALUE("bA_pasport")},
    };
    return write_xsl_rows_sheet(dir, "kran_optime.xsl", heads, COUNT_OF(heads), rows, COUNT_OF(rows), name_out);
}

// Rows read bMchR, bMchH and bMchAz as written by the integer counter writers. The file name must
// match the template attribute used by write_tpl_front_page_second_htm.
int write_tpl_std_kran_optime_bMch_bMchR_bMchS_bMchAz_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Наработка крана")};
    const Xsl_row rows[] = {
        {CP1251("\"Моточасы\", час:"), LLI_VALUE("bMch")},
        {CP1251("\"Моточасы механизма изменения вылета\", час:"), LLI_VALUE("bMchR")},
        {CP1251("\"Моточасы механизма изменения высоты\", час:"), LLI_VALUE("bMchH")},
        {CP1251("\"Моточасы механизма изменения азимута\", час:"), LLI_VALUE("bMchAz")},
        {CP1251("Режим нагружения:"), LLI_VALUE("bKm")},
        {CP1251("Коэффициент распределения нагрузок:"), LLI_VALUE("bQ")},
        {CP1251("Характеристическое число:"), LLI_VALUE("bNp")},
        {CP1251("Класс использования:"), LLI_VALUE("bU")},
        {CP1251("Группа режимов работы крана:"), LLI_VALUE("bA")},
    };
    return write_xsl_rows_sheet(dir, "std_kran_optime_bMch_bMchR_bMchS_bMchAz.xsl", heads, COUNT_OF(heads), rows,
                                COUNT_OF(rows), name_out);
}

// Same sheet layout as the qmax variant; only the file name and the capacity source differ.
int write_tpl_std_basic_info_MaxQ_older_xsl(const char* dir, char* name_out) {
    return write_basic_info_older(dir, name_out, "std_basic_info_MaxQ.xsl", XSL_VALUE_OF("Device/MaxQ/@val"));
}

int write_tpl_std_basic_info_qmax_older_xsl(const char* dir, char* name_out) {
    return write_basic_info_older(dir, name_out, "std_basic_info_qmax.xsl", XSL_VALUE_OF("Device/q_max/@val"));
}

// Literal stylesheet declared as windows-1251. For each Parameters child of Type Digital it emits
// a row with the title, the length and one "[position] : text" line per bit.
int write_tpl_std_param_digital_older_xsl(const char* dir, char* name_out) {
    const char* const lines[] = {
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">",
        "\t<xsl:output method=\"html\" encoding=\"windows-1251\"/>",
        "\t<xsl:template match=\"/\">",
        "\t\t<xsl:for-each select=\"Pribor/Parameters/*\">",
        "\t\t\t<xsl:if test=\"@Type='Digital'\">",
        "\t\t\t\t<tr>",
        "\t\t\t\t\t<td>" XSL_VALUE_OF("./Title") "</td>",
        "\t\t\t\t\t<td>" XSL_VALUE_OF("@Length") "</td>",
        "\t\t\t\t\t<td>",
        "\t\t\t\t\t\t<xsl:for-each select=\"./BitList/Bit\">",
        "\t\t\t\t\t\t\t<xsl:text>[</xsl:text>" XSL_VALUE_OF("@Position") "<xsl:text>] : </xsl:text>" XSL_VALUE_OF(
            ".") "<br/>",
        "\t\t\t\t\t\t</xsl:for-each>",
        "\t\t\t\t\t</td>",
        "\t\t\t\t</tr>",
        "\t\t\t</xsl:if>",
        "\t\t</xsl:for-each>",
        "\t</xsl:template>",
        "</xsl:stylesheet>",
    };
    return write_text_file(dir, "std_param_digital.xsl", lines, name_out);
}

int write_tpl_std_styles_older_css(const char* dir, char* name_out) {
    return write_std_styles_css(dir, name_out, false);
}

// ---------------------------------------------------------------------------
// Tables

const Template_writer OLDER_TEMPLATE_TABLE_REST[OLDER_TEMPLATE_REST_COUNT] = {
    write_tpl_front_page_htm,
    write_tpl_std_basic_info_MaxQ_older_xsl,
    write_tpl_std_basic_info_qmax_older_xsl,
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
    write_tpl_std_param_digital_older_xsl,
    write_tpl_std_param_list_2p_htm,
    write_tpl_std_param_list_htm,
    write_tpl_std_report_header_xsl,
    write_tpl_report_pl2p_xml,
    write_tpl_std_report_sign_xsl,
    write_tpl_std_report_xml,
    write_tpl_std_styles_older_css,
    write_tpl_std_table_opr_htm,
    write_tpl_std_table_ovr_htm,
    write_tpl_std_tail_htm,
};

// Differs from the older table only in using the cycles5 front page and in adding
// write_tpl_kran_optime_xsl, which that page needs. Entries past the list, if the count constant
// were larger, would be null pointers.
const Template_writer QVB002_05_TEMPLATE_TABLE_REST[QVB002_05_TEMPLATE_REST_COUNT] = {
    write_tpl_front_page_cycles5_htm,
    write_tpl_std_basic_info_MaxQ_older_xsl,
    write_tpl_std_basic_info_qmax_older_xsl,
    write_tpl_std_blocks3_ovr_tbl1_xsl,
    write_tpl_std_blocks3_sw_tbl1_xsl,
    write_tpl_std_chart_opr_htm,
    write_tpl_std_cycles5_xsl,
    write_tpl_std_cycles12_xsl,
    write_tpl_std_cycles13_1_xsl,
    write_tpl_std_cycles13_xsl,
    write_tpl_std_head_htm,
    write_tpl_kran_optime_xsl,
    write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl,
    write_tpl_std_kran_optime_bMch_bQ_bNp_xsl,
    write_tpl_std_kran_optime_Mch_qsum_Np_xsl,
    write_tpl_std_pagebreak_htm,
    write_tpl_std_param_analog_xsl,
    write_tpl_std_param_digital_older_xsl,
    write_tpl_std_param_list_2p_htm,
    write_tpl_std_param_list_htm,
    write_tpl_std_report_header_xsl,
    write_tpl_report_pl2p_xml,
    write_tpl_std_report_sign_xsl,
    write_tpl_std_report_xml,
    write_tpl_std_styles_older_css,
    write_tpl_std_table_opr_htm,
    write_tpl_std_table_ovr_htm,
    write_tpl_std_tail_htm,
};

// The rest of this table comes from EXTENDED_TEMPLATE_ENTRIES, given the plain front-page writer.
const Template_writer QVB002_04_TEMPLATE_TABLE_REST[QVB002_04_TEMPLATE_REST_COUNT] = {
    EXTENDED_TEMPLATE_ENTRIES(write_tpl_front_page_htm),
};

// Uses the second front page with its matching optime sheet, and the non-older basic-info,
// digital-parameter and style writers.
const Template_writer QVB002_041_SECOND_TEMPLATE_TABLE_REST[QVB002_041_SECOND_TEMPLATE_REST_COUNT] = {
    write_tpl_front_page_second_htm,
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
    write_tpl_std_kran_optime_bMch_bMchR_bMchS_bMchAz_xsl,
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

} // namespace qvb002
