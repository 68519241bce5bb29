/*
 * Builds the report templates of the newer boom-crane kits as arrays of text lines, each handed to
 * a shared file writer. The macros expand to several comma-separated string literals, so one macro
 * fills several consecutive array entries, that is, several output lines. The XPath selects in
 * these style sheets must match the element and attribute names that data.xml receives. One
 * example is the LDtable/LDtablemain/LDtableaux and LDTable type names written by the typed-table
 * writers. The three kit tables list which writers each kit runs. crane_settings.htm applies
 * characteristic_report.xml and koord_tables_report.xml, and custom_report.xml names
 * crane_settings.htm. For that reason every table carries all four of these writers together.
 */
#include "boom_templates.h"

#include <iterator>

#include "kit/cp1251.h"
#include "kit/templates.h"
#include "qvb002/boom_templates.h"

namespace boom_newer {

namespace {

// Four lines: the XML declaration, the stylesheet opening, the html output method and the root
// template opening. Each must stay a separate literal, because every entry becomes one line.
#define XSL_HEAD                                                                            \
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",                                    \
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">", \
        "\t<xsl:output method=\"html\" encoding=\"windows-1251\"/>", "\t<xsl:template match=\"/\">"
// Closes what XSL_HEAD opened, in reverse order; every sheet here pairs the two.
#define XSL_TAIL "\t</xsl:template>", "</xsl:stylesheet>"

// Captions are UTF-8 literals.
#define VALUE_ROW(caption, select) \
    "\t\t<tr>", CP1251("\t\t\t<th>" caption "</th>"), "\t\t\t<td>" XSL_VALUE_OF(select) "</td>", "\t\t</tr>"
// Emits a caption row with an empty value cell. It is placed before CLASS_ROWS so the class
// distribution appears under its own heading.
#define EMPTY_ROW(caption) "\t\t<tr>", CP1251("\t\t\t<th>" caption "</th>"), "\t\t\t<td></td>", "\t\t</tr>"
// Emits one table row per selected element, holding its text and its val attribute. For example,
// the C1..C13 children of an LDtable of type "cycles" give thirteen rows.
#define CLASS_ROWS(select)                                      \
    "\t\t<xsl:for-each select=\"" select "\">", "\t\t\t<tr>",   \
        "\t\t\t\t<td>" XSL_VALUE_OF(".") "</td>",               \
        "\t\t\t\t<td>" XSL_VALUE_OF("./@val") "</td>", "\t\t\t</tr>", "\t\t</xsl:for-each>"
// The table head shared by both cycle sheets. It is emitted right after XSL_HEAD, before any
// VALUE_ROW.
#define CYCLES_HEAD \
    "\t\t<thead>", CP1251("\t\t\t<tr><th colspan=\"2\">Статистика поднятых грузов</th></tr>"), "\t\t</thead>"

// One left-floated table per selected element: caption, two header cells,
// one row per selected child; then two clearing line breaks.
#define TABLE_LOOP(select, head1, head2, rows)                                                  \
    "\t\t<xsl:for-each select=\"" select "\">",                                                 \
        "\t\t\t<table class=\"param_list\" cellspacing=\"0\" style=\"float: left\">",           \
        "\t\t\t\t<caption>" XSL_VALUE_OF("./@Title") "</caption>",                              \
        CP1251("\t\t\t\t<tr><th>" head1 "</th><th>" head2 "</th></tr>"),                        \
        "\t\t\t\t<xsl:for-each select=\"" rows "\">",                                           \
        "\t\t\t\t\t<tr><td>" XSL_VALUE_OF(".") "</td><td>" XSL_VALUE_OF("./@val") "</td></tr>", \
        "\t\t\t\t</xsl:for-each>", "\t\t\t</table>", "\t\t</xsl:for-each>",                     \
        "\t\t<br clear=\"all\"/>", "\t\t<br clear=\"all\"/>"

// Builds a path to one value of the LLItable. For example, LLI("c_sum") gives
// "Data/TableList/LLItable/c_sum/@val".
#define LLI(name) "Data/TableList/LLItable/" name "/@val"
// Wraps the caption in quotes and appends the hours suffix. For example, MOTOR_HOURS("X") gives
// CP1251("\"X\", час:").
#define MOTOR_HOURS(caption) CP1251("\"" caption "\", час:")

} // namespace

// Every included sheet is separated from the next by MAIN_REPORT_SPACER_ROW. Sheets with src=root
// read root.xml data, the others read data.xml. The cycle block is cycles_universal.xml, which
// must therefore be in the same kit table.
int write_tpl_front_page_universal_htm(const char* dir, char* name_out) {
    const char* const lines[] = {
        "<#apply_xsl src=root template=std_report_header.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=root template=std_basic_info_MaxQ.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=cycles_universal.xml>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=kran_optime.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_report_sign.xsl>",
    };
    // The lines go out with an explicit count, unlike the write_text_file calls, because
    // write_main_report_page takes a pointer and a length.
    return write_main_report_page(dir, "front_page.htm", lines, std::size(lines), name_out);
}

// Single-hoist cycle sheet: the total c_sum, then one row per class child of the LDtable whose
// type is "cycles".
int write_tpl_cycles_universal_xml(const char* dir, char* name_out) {
    const char* const lines[] = {
        XSL_HEAD,
        CYCLES_HEAD,
        VALUE_ROW("Общее количество рабочих циклов C:", LLI("c_sum")),
        EMPTY_ROW("Распределение циклов по диапазонам загрузки Q/Qmax, %:"),
        CLASS_ROWS("Data/TableList/LDtable[@type='cycles']/*"),
        XSL_TAIL,
    };
    // The two-hoist writer below produces the same file name, so a kit table holds only one of the
    // two cycle writers.
    return write_text_file(dir, "cycles_universal.xml", lines, name_out);
}

// Two blocks with the same layout, for the main and the auxiliary hoist. They select LDtablemain
// and LDtableaux, the names data_write_load_classes_lift builds from "LDtable" plus the lift
// string.
int write_tpl_cycles_universal_two_hoists_xml(const char* dir, char* name_out) {
    const char* const lines[] = {
        XSL_HEAD,
        CYCLES_HEAD,
        VALUE_ROW("Общее количество рабочих циклов основного подъёма:", LLI("c_sum_main")),
        EMPTY_ROW("Распределение циклов основного подъёма по диапазонам загрузки Q/Qmax, %:"),
        CLASS_ROWS("Data/TableList/LDtablemain[@type='cycles']/*"),
        VALUE_ROW("Общее количество рабочих циклов вспомогательного подъёма:", LLI("c_sum_aux")),
        EMPTY_ROW("Распределение циклов вспомогательного подъёма по диапазонам загрузки Q/Qmax, %:"),
        CLASS_ROWS("Data/TableList/LDtableaux[@type='cycles']/*"),
        XSL_TAIL,
    };
    return write_text_file(dir, "cycles_universal.xml", lines, name_out);
}

// A single heading over fourteen caption/value rows. The main and auxiliary hoist values are
// interleaved, and each value is read through LLI from the LLItable.
int write_tpl_kran_optime_two_hoists_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Наработка крана")};
    const Xsl_row rows[] = {
        {MOTOR_HOURS("Моточасы общей работы крана"), XSL_VALUE_OF(LLI("bMch"))},
        {MOTOR_HOURS("Моточасы работы механизма изменения вылета"), XSL_VALUE_OF(LLI("bMch_R"))},
        {MOTOR_HOURS("Моточасы работы механизма грузовой лебёдки"), XSL_VALUE_OF(LLI("bMch_H"))},
        {MOTOR_HOURS("Моточасы работы механизма поворота"), XSL_VALUE_OF(LLI("bMch_AZ"))},
        {MOTOR_HOURS("Моточасы работы механизма передвижения"), XSL_VALUE_OF(LLI("bMch_S"))},
        {CP1251("Режим нагружения основного подъёма:"), XSL_VALUE_OF(LLI("bKm"))},
        {CP1251("Режим нагружения вспомогательного подъёма:"), XSL_VALUE_OF(LLI("bKm_hook2"))},
        {CP1251("Коэффициент распределения нагрузок основного подъёма:"), XSL_VALUE_OF(LLI("bQ"))},
        {CP1251("Коэффициент распределения нагрузок вспомогательного подъёма:"), XSL_VALUE_OF(LLI("bQ_hook2"))},
        {CP1251("Характеристическое число основного подъёма:"), XSL_VALUE_OF(LLI("bNp"))},
        {CP1251("Характеристическое число вспомогательного подъёма:"), XSL_VALUE_OF(LLI("bNp_hook2"))},
        {CP1251("Класс использования:"), XSL_VALUE_OF(LLI("bU"))},
        {CP1251("Фактическая группа режимов работы крана:"), XSL_VALUE_OF(LLI("bA_fact"))},
        {CP1251("Паспортная группа режимов работы крана:"), XSL_VALUE_OF(LLI("bA_pasport"))},
    };
    // Written as kran_optime.xsl, the name the universal front page applies. The QVB018_01 table
    // uses this writer in place of qvb002::write_tpl_kran_optime_xsl.
    return write_xsl_rows_sheet(dir, "kran_optime.xsl", heads, std::size(heads), rows, std::size(rows),
                                name_out);
}

// The characteristic tables are followed by a clearing break, so the coordinate tables start below
// the floated tables.
int write_tpl_crane_settings_htm(const char* dir, char* name_out) {
    const char* const lines[] = {
        CP1251("<p class=\"page_header\">Настройки прибора</p>"),
        "<#apply_xsl src=data template=characteristic_report.xml>",
        "<br clear=\"all\">&nbsp;",
        "<table>",
        "<#apply_xsl src=data template=koord_tables_report.xml>",
        "</table>",
    };
    return write_text_file(dir, "crane_settings.htm", lines, name_out);
}

// XPath is case-sensitive: LDtable4/LDtable3 and LDTable must match the element names exactly as
// written. For the characteristic tables, the column headers come from each table's own Ylabel and
// Xlabel attributes, and the rows from its point children.
int write_tpl_characteristic_report_xml(const char* dir, char* name_out) {
    const char* const lines[] = {
        XSL_HEAD,
        TABLE_LOOP("Data/TableList/LDtable4", "Параметр", "Значение", "./*"),
        TABLE_LOOP("Data/TableList/LDtable3", "Параметр", "Значение", "./*"),
        TABLE_LOOP("Data/TableList/LDTable[@type='characteristic']", XSL_VALUE_OF("./@Ylabel"),
                   XSL_VALUE_OF("./@Xlabel"), "./point"),
        XSL_TAIL,
    };
    return write_text_file(dir, "characteristic_report.xml", lines, name_out);
}

// One TABLE_LOOP each for the koord_points and koord_platforms tables that write_ldtables_koord
// emits. All child elements become rows.
int write_tpl_koord_tables_report_xml(const char* dir, char* name_out) {
    const char* const lines[] = {
        XSL_HEAD,
        TABLE_LOOP("Data/TableList/LDTable[@type='koord_points']", XSL_VALUE_OF("./@Ylabel"),
                   XSL_VALUE_OF("./@Xlabel"), "./*"),
        TABLE_LOOP("Data/TableList/LDTable[@type='koord_platforms']", XSL_VALUE_OF("./@Ylabel"),
                   XSL_VALUE_OF("./@Xlabel"), "./*"),
        XSL_TAIL,
    };
    return write_text_file(dir, "koord_tables_report.xml", lines, name_out);
}

// Each frame pairs a page file, a flag and a caption. crane_settings.htm is the page built by
// write_tpl_crane_settings_htm above.
int write_tpl_custom_report_xml(const char* dir, char* name_out) {
    const Report_frame frames[] = {
        {"front_page.htm", true, CP1251("Титульный лист")},
        {"std_table_opr.htm", true, CP1251("Таблица оперативных данных")},
        {"crane_settings.htm", true, CP1251("Настройки прибора")},
        {"std_table_ovr.htm", false, CP1251("Таблица перегрузок")},
        {"std_chart_opr.htm", false, CP1251("График оперативных данных")},
        {"std_param_list.htm", true, CP1251("Приложение. Список параметров прибора")},
    };
    return write_report_layout(dir, "custom_report.xml", frames, std::size(frames), name_out);
}

// The array bound comes from the header. More initialisers fail to compile, and fewer would leave
// trailing null entries; all 31 are filled. This kit keeps qvb002's five-class front page and
// cycle sheets, and has no cycles_universal.xml writer.
const Template_writer QVB002_06_TEMPLATE_TABLE_REST[QVB002_06_TEMPLATE_REST_COUNT] = {
    qvb002::write_tpl_front_page_cycles5_htm,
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
    qvb002::write_tpl_kran_optime_xsl,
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
    write_tpl_std_styles_css,
    write_tpl_std_table_opr_htm,
    write_tpl_std_table_ovr_htm,
    write_tpl_std_tail_htm,
    write_tpl_characteristic_report_xml,
    write_tpl_crane_settings_htm,
    write_tpl_koord_tables_report_xml,
    write_tpl_custom_report_xml,
};

// It uses the universal front page together with the single-hoist cycles_universal.xml writer it
// applies; all 28 entries are filled.
const Template_writer QVB002_07_TEMPLATE_TABLE_REST[QVB002_07_TEMPLATE_REST_COUNT] = {
    write_tpl_front_page_universal_htm,
    write_tpl_std_basic_info_MaxQ_xsl,
    write_tpl_std_basic_info_qmax_xsl,
    write_tpl_std_blocks3_ovr_tbl1_xsl,
    write_tpl_std_blocks3_sw_tbl1_xsl,
    write_tpl_std_chart_opr_htm,
    write_tpl_cycles_universal_xml,
    write_tpl_std_head_htm,
    qvb002::write_tpl_kran_optime_xsl,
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
    write_tpl_std_styles_css,
    write_tpl_std_table_opr_htm,
    write_tpl_std_table_ovr_htm,
    write_tpl_std_tail_htm,
    write_tpl_characteristic_report_xml,
    write_tpl_crane_settings_htm,
    write_tpl_koord_tables_report_xml,
    write_tpl_custom_report_xml,
};

// It swaps in the two-hoist cycle and kran_optime writers and drops the single-hoist kran_optime
// variants; all 25 entries are filled.
const Template_writer QVB018_01_TEMPLATE_TABLE_REST[QVB018_01_TEMPLATE_REST_COUNT] = {
    write_tpl_front_page_universal_htm,
    write_tpl_std_basic_info_MaxQ_xsl,
    write_tpl_std_basic_info_qmax_xsl,
    write_tpl_std_blocks3_ovr_tbl1_xsl,
    write_tpl_std_blocks3_sw_tbl1_xsl,
    write_tpl_std_chart_opr_htm,
    write_tpl_cycles_universal_two_hoists_xml,
    write_tpl_std_head_htm,
    write_tpl_kran_optime_two_hoists_xsl,
    write_tpl_std_pagebreak_htm,
    write_tpl_std_param_analog_xsl,
    write_tpl_std_param_digital_xsl,
    write_tpl_std_param_list_2p_htm,
    write_tpl_std_param_list_htm,
    write_tpl_std_report_header_xsl,
    write_tpl_report_pl2p_xml,
    write_tpl_std_report_sign_xsl,
    write_tpl_std_styles_css,
    write_tpl_std_table_opr_htm,
    write_tpl_std_table_ovr_htm,
    write_tpl_std_tail_htm,
    write_tpl_characteristic_report_xml,
    write_tpl_crane_settings_htm,
    write_tpl_koord_tables_report_xml,
    write_tpl_custom_report_xml,
};

} // namespace boom_newer
