// Report templates of their own of the qvb006 kits and their template tables.

#include <cstdio>

#include "kit/cp1251.h"
#include "kit/templates.h"
#include "qvb006_device.h"
#include "qvb006_kit.h"

// Element count for the row and line tables, all of which are true arrays declared in this file.
#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// LLI and TECH build xsl value-of expressions for an item's val attribute in LLItable or LDtable2.
// Each name must match one written to data.xml; for example, LLI("bTO") reads the "bTO" item that
// write_lli_items writes.
#define LLI(e) XSL_VALUE_OF("Data/TableList/LLItable/" e "/@val")
#define TECH(e) XSL_VALUE_OF("Data/TableList/LDtable2/" e "/@val")

// One load-class row: the first cell reads the class element itself and the second cell reads its
// val attribute. table and cls must be string literals, because they are pasted into the path.
#define CLASS_ROW(table, cls) \
    Xsl_row { XSL_VALUE_OF("Data/TableList/" table "/" cls), XSL_VALUE_OF("Data/TableList/" table "/" cls "/@val") }
// Thirteen rows, C1 to C13: the same count and names as the items data_write_winch_cycles writes.
#define CLASS_ROWS(table)                                                                                 \
    CLASS_ROW(table, "C1"), CLASS_ROW(table, "C2"), CLASS_ROW(table, "C3"), CLASS_ROW(table, "C4"),       \
        CLASS_ROW(table, "C5"), CLASS_ROW(table, "C6"), CLASS_ROW(table, "C7"), CLASS_ROW(table, "C8"),   \
        CLASS_ROW(table, "C9"), CLASS_ROW(table, "C10"), CLASS_ROW(table, "C11"), CLASS_ROW(table, "C12"), \
        CLASS_ROW(table, "C13")

// Writes basic_info.xsl, a sheet with no heading and six rows read from root.xml's Device element.
// Only the capacity caption and the device cell differ between the two kits.
int write_basic_info(const char* dir, char* name_out, const char* capacity_caption, const char* device_cell) {
    const Xsl_row rows[] = {
        {CP1251("Модель крана; заводской номер:"),
         CP1251(XSL_VALUE_OF("Device/KranName/@val") "; №" XSL_VALUE_OF("Device/KranNumber/@val"))},
        {capacity_caption, XSL_VALUE_OF("Device/q_max/@val")},
        {CP1251("Прибор безопасности:"), device_cell},
        {CP1251("Дата установки прибора безопасности на кран:"), XSL_VALUE_OF("Device/devInstallDate/@val")},
        {CP1251("Дата настройки прибора безопасности:"), XSL_VALUE_OF("Device/devSetupDate/@val")},
        {CP1251("Дата ввода крана в эксплуатацию:"), XSL_VALUE_OF("Device/device_date/@val")},
    };
    // nullptr and 0 mean the sheet has no heading row.
    return write_xsl_rows_sheet(dir, "basic_info.xsl", nullptr, 0, rows, COUNT_OF(rows), name_out);
}

// Writes one cycle sheet with one heading: a total row, a caption row with an empty value, then 13
// class rows copied from classes, which must hold at least 13 entries.
int write_cycles(const char* dir, char* name_out, const char* name, const char* head, const char* sum_cell,
                 const Xsl_row* classes) {
    const char* const heads[] = {head};
    // 15 rows: rows 0 and 1 are initialised here, and the loop fills rows 2 to 14. For example,
    // classes[12] (C13) lands in rows[14].
    Xsl_row rows[2 + 13] = {
        {CP1251("Общее количество рабочих циклов C:"), sum_cell},
        {CP1251("Распределение циклов по диапазонам загрузки Q/Qmax, %:"), ""},
    };
    for (int i = 0; i < 13; ++i) rows[2 + i] = classes[i];
    return write_xsl_rows_sheet(dir, name, heads, COUNT_OF(heads), rows, COUNT_OF(rows), name_out);
}

// Class rows of winch 1 (LDtable) for cycles_1.xsl and of winch 2 (LDtable1) for cycles_2.xsl.
const Xsl_row LDTABLE_CLASSES[13] = {CLASS_ROWS("LDtable")};
const Xsl_row LDTABLE1_CLASSES[13] = {CLASS_ROWS("LDtable1")};

// A four-cell row of cycles_all3.xsl: the class cell from LDtable, then that class's val for
// winches 1, 2 and 3 from LDtable, LDtable1 and LDtable3.
#define ALL3_ROW(cls)                                                                                       \
    "\t\t<tr><td>" XSL_VALUE_OF("Data/TableList/LDtable/" cls) "</td><td>" XSL_VALUE_OF(                   \
        "Data/TableList/LDtable/" cls "/@val") "</td><td>" XSL_VALUE_OF("Data/TableList/LDtable1/" cls     \
                                                                         "/@val") "</td><td>" XSL_VALUE_OF( \
        "Data/TableList/LDtable3/" cls "/@val") "</td></tr>"

// Both kits write their front page under the same fixed name, front_page.htm; only the lines
// differ.
int write_main_tables(const char* dir, char* name_out, const char* const* lines, std::size_t count) {
    return write_text_file(dir, "front_page.htm", lines, count, name_out);
}

// Each block of the front page is a table of this class, and SPACER is an empty two-column row
// between sheets.
#define MAIN_TABLE "<table class=\"main_report\" align=\"center\">"
#define SPACER "\t<tr><td colspan=\"2\">&nbsp;</td></tr>"

} // namespace

// In the two-winch kit, the device cell starts with fixed model text and the capacity caption is
// spelled with е.
int qvb006_01_write_tpl_basic_info_xsl(const char* dir, char* name_out) {
    return write_basic_info(dir, name_out, CP1251("Максимальная грузоподъемность, т:"),
                            CP1251("VTK500-5__.____; №" XSL_VALUE_OF("Device/DeviceNumber/@val")));
}

// The three-winch kit puts %SYSTEM_NAME% in the device cell, the same placeholder the device
// tables use as their title.
int qvb006_02_write_tpl_basic_info_xsl(const char* dir, char* name_out) {
    return write_basic_info(dir, name_out, CP1251("Максимальная грузоподъёмность, т:"),
                            CP1251("%SYSTEM_NAME%; №" XSL_VALUE_OF("Device/DeviceNumber/@val")));
}

// Winch 1 sheet: the total is c_sum1 and the classes come from LDtable. Only the two-winch
// template table lists it.
int qvb006_write_tpl_cycles_1_xsl(const char* dir, char* name_out) {
    return write_cycles(dir, name_out, "cycles_1.xsl", CP1251("Статистика поднятых грузов осн. лебёдкой"),
                        LLI("c_sum1"), LDTABLE_CLASSES);
}

// Winch 2 sheet: the total is c_sum2 and the classes come from LDtable1.
int qvb006_write_tpl_cycles_2_xsl(const char* dir, char* name_out) {
    return write_cycles(dir, name_out, "cycles_2.xsl", CP1251("Статистика поднятых грузов всп. лебёдкой"),
                        LLI("c_sum2"), LDTABLE1_CLASSES);
}

// All three winches in one stylesheet. Its rows have four cells, so the lines are written out
// whole instead of as two-cell Xsl_row rows.
int qvb006_write_tpl_cycles_all3_xsl(const char* dir, char* name_out) {
    static const char* const lines[] = {
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">",
        "\t<xsl:output method=\"html\" encoding=\"windows-1251\"/>",
        "\t<xsl:template match=\"/\">",
        "\t\t<thead>",
        CP1251("\t\t\t<tr><td colspan=\"4\">Статистика поднятых грузов</td></tr>"),
        "\t\t</thead>",
        CP1251("\t\t<tr><td></td><td>Лебёдка №1</td><td>Лебёдка №2</td><td>Лебёдка №3</td></tr>"),
        CP1251("\t\t<tr><th>Общее количество рабочих циклов C:</th><td>" LLI("c_sum1") "</td><td>" LLI(
            "c_sum2") "</td><td>" LLI("c_sum3") "</td></tr>"),
        CP1251("\t\t<tr><th>Распределение циклов по диапазонам загрузки Q/Qmax, %:</th><td></td></tr>"),
        ALL3_ROW("C1"), ALL3_ROW("C2"), ALL3_ROW("C3"), ALL3_ROW("C4"), ALL3_ROW("C5"), ALL3_ROW("C6"),
        ALL3_ROW("C7"), ALL3_ROW("C8"), ALL3_ROW("C9"), ALL3_ROW("C10"), ALL3_ROW("C11"), ALL3_ROW("C12"),
        ALL3_ROW("C13"),
        "\t</xsl:template>",
        "</xsl:stylesheet>",
    };
    // Written under the name cycles_all3.xsl, which qvb006_02's front page applies to data.xml.
    return write_text_file(dir, "cycles_all3.xsl", lines, name_out);
}

// Two-winch front page. The first table holds the header, basic info, technical data and operating
// time; after a page break, a second table holds both cycle sheets and the signature. Header and
// basic_info are applied to root.xml, the other sheets to data.xml.
int qvb006_01_write_tpl_front_page_htm(const char* dir, char* name_out) {
    static const char* const lines[] = {
        MAIN_TABLE,
        "\t<#apply_xsl src=root template=std_report_header.xsl>",
        SPACER,
        "\t<#apply_xsl src=root template=basic_info.xsl>",
        SPACER,
        "\t<#apply_xsl src=data template=kran_tech.xsl>",
        SPACER,
        "\t<#apply_xsl src=data template=kran_optime.xsl>",
        "</table>",
        CP1251("<!-- Начало новой страницы -->"),
        "<hr class=\"pagebreak\">",
        "<br class=\"pagebreak\">",
        MAIN_TABLE,
        "\t<#apply_xsl src=data template=cycles_1.xsl>",
        SPACER,
        SPACER,
        "\t<#apply_xsl src=data template=cycles_2.xsl>",
        SPACER,
        SPACER,
        "\t<#apply_xsl src=data template=std_report_sign.xsl>",
        "</table>",
    };
    // The line count comes from the array, so lines can be added without touching the call.
    return write_main_tables(dir, name_out, lines, COUNT_OF(lines));
}

// Three-winch front page. The operating time moves after the page break into its own table, the
// single cycles_all3 sheet replaces cycles_1 and cycles_2, and the signature gets its own table.
int qvb006_02_write_tpl_front_page_htm(const char* dir, char* name_out) {
    static const char* const lines[] = {
        MAIN_TABLE,
        "\t<#apply_xsl src=root template=std_report_header.xsl>",
        SPACER,
        "\t<#apply_xsl src=root template=basic_info.xsl>",
        SPACER,
        "\t<#apply_xsl src=data template=kran_tech.xsl>",
        SPACER,
        "</table>",
        "<hr class=\"pagebreak\">",
        "<br class=\"pagebreak\">",
        MAIN_TABLE,
        "\t<#apply_xsl src=data template=kran_optime.xsl>",
        SPACER,
        "</table>",
        MAIN_TABLE,
        "\t<#apply_xsl src=data template=cycles_all3.xsl>",
        SPACER,
        SPACER,
        "</table>",
        MAIN_TABLE,
        "\t<#apply_xsl src=data template=std_report_sign.xsl>",
        "</table>",
    };
    return write_main_tables(dir, name_out, lines, COUNT_OF(lines));
}

// Operating-time sheet of the two-winch kit: one heading and 14 rows from LLItable, with the
// winches named main and auxiliary.
int qvb006_01_write_tpl_kran_optime_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Наработка крана")};
    const Xsl_row rows[] = {
        {CP1251("Общая наработка крана, м-ч:"), LLI("Mch")},
        {CP1251("Наработка осн. лебёдки, м-ч:"), LLI("bMchQ1")},
        {CP1251("Наработка всп. лебёдки, м-ч:"), LLI("bMchQ2")},
        {CP1251("Наработка механизма передвижения грузовой тележки, м-ч:"), LLI("bMchCAR")},
        {CP1251("Наработка механизма передвижения крана, м-ч:"), LLI("bMchMoveKRAN")},
        {CP1251("Коэффициент распределения нагрузок:"), LLI("bKp")},
        {CP1251("Характеристическое число осн. лебёдки:"), LLI("bNp1")},
        {CP1251("Характеристическое число всп. лебёдки:"), LLI("bNp2")},
        {CP1251("Режим нагружения:"), LLI("bQ")},
        {CP1251("Класс использования:"), LLI("bU")},
        {CP1251("Группа режимов работы крана:"), LLI("bA")},
        {CP1251("Количество включений осн. лебёдки:"), LLI("bNumQ1")},
        {CP1251("Количество включений всп. лебёдки:"), LLI("bNumQ2")},
        {CP1251("Время до ТО, ч:"), LLI("bTO")},
    };
    return write_xsl_rows_sheet(dir, "kran_optime.xsl", heads, COUNT_OF(heads), rows, COUNT_OF(rows), name_out);
}

// Three-winch version: the winches are numbered, and a bNp3 row brings the count to 15.
int qvb006_02_write_tpl_kran_optime_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Наработка крана")};
    const Xsl_row rows[] = {
        {CP1251("Общая наработка крана, м-ч:"), LLI("Mch")},
        {CP1251("Наработка лебёдки №1, м-ч:"), LLI("bMchQ1")},
        {CP1251("Наработка лебёдки №2, м-ч:"), LLI("bMchQ2")},
        {CP1251("Наработка механизма передвижения грузовой тележки, м-ч:"), LLI("bMchCAR")},
        {CP1251("Наработка механизма передвижения крана, м-ч:"), LLI("bMchMoveKRAN")},
        {CP1251("Коэффициент распределения нагрузок:"), LLI("bKp")},
        {CP1251("Характеристическое число лебёдки №1:"), LLI("bNp1")},
        {CP1251("Характеристическое число лебёдки №2:"), LLI("bNp2")},
        {CP1251("Характеристическое число лебёдки №3:"), LLI("bNp3")},
        {CP1251("Режим нагружения:"), LLI("bQ")},
        {CP1251("Класс использования:"), LLI("bU")},
        {CP1251("Группа режимов работы крана:"), LLI("bA")},
        {CP1251("Количество включений лебёдки №1:"), LLI("bNumQ1")},
        {CP1251("Количество включений лебёдки №2:"), LLI("bNumQ2")},
        {CP1251("Время до ТО, ч:"), LLI("bTO")},
    };
    return write_xsl_rows_sheet(dir, "kran_optime.xsl", heads, COUNT_OF(heads), rows, COUNT_OF(rows), name_out);
}

// Technical sheet of the two-winch kit: 17 rows from LDtable2, following the order in which
// write_tech_items writes the items.
int qvb006_01_write_tpl_kran_tech_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Технические параметры крана")};
    const Xsl_row rows[] = {
        {CP1251("Режим работы крана:"), TECH("mode_work")},
        {CP1251("Количество датчиков осн. лебёдки:"), TECH("number_dat_q1")},
        {CP1251("Количество датчиков всп. лебёдки:"), TECH("number_dat_q2")},
        {CP1251("Грузоподъемность осн. лебёдки, т:"), TECH("MaxQ1")},
        {CP1251("Грузоподъемность всп. лебёдки, т:"), TECH("MaxQ2")},
        {CP1251("Суммарная грузоподъемность двух лебёдок, т:"), TECH("SumQ")},
        {CP1251("Грузоподъёмность на консоли, т:"), TECH("ConsoleQ")},
        {CP1251("Вес крюка осн. лебёдки, т:"), TECH("HookQ1")},
        {CP1251("Вес крюка всп. лебёдки, т:"), TECH("HookQ2")},
        {CP1251("Вес для контроля захвата, т:"), TECH("ZahvatQ")},
        {CP1251("Вес для контроля спадания канатов, т:"), TECH("SpadKanatQ")},
        {CP1251("Максимальная скорость ветра, м/с:"), TECH("MaxV")},
        {CP1251("Перекос между группами датчиков (режим №4), %:"), TECH("DeltaQ")},
        {CP1251("Наличие БВН:"), TECH("f_bvn")},
        {CP1251("Наличие ДСВ:"), TECH("f_dsv")},
        {CP1251("Наличие блокировки:"), TECH("f_BlockOn")},
        {CP1251("Включение кнопки для снятия блокировки:"), TECH("f_ButtonOn")},
    };
    return write_xsl_rows_sheet(dir, "kran_tech.xsl", heads, COUNT_OF(heads), rows, COUNT_OF(rows), name_out);
}

// Three-winch version with 20 rows. The winch-3 rows read number_dat_q3, MaxQ3 and HookQ3, which
// only the three-winch data.xml contains.
int qvb006_02_write_tpl_kran_tech_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Технические параметры крана")};
    const Xsl_row rows[] = {
        {CP1251("Режим работы крана:"), TECH("mode_work")},
        {CP1251("Количество датчиков лебёдки №1:"), TECH("number_dat_q1")},
        {CP1251("Количество датчиков лебёдки №2:"), TECH("number_dat_q2")},
        {CP1251("Количество датчиков лебёдки №3:"), TECH("number_dat_q3")},
        {CP1251("Грузоподъёмность лебёдки №1, т:"), TECH("MaxQ1")},
        {CP1251("Грузоподъёмность лебёдки №2, т:"), TECH("MaxQ2")},
        {CP1251("Грузоподъёмность лебёдки №3, т:"), TECH("MaxQ3")},
        {CP1251("Суммарная грузоподъёмность лебёдок, т:"), TECH("SumQ")},
        {CP1251("Грузоподъёмность на консоли, т:"), TECH("ConsoleQ")},
        {CP1251("Вес грузозахватного приспособления лебёдки №1, т:"), TECH("HookQ1")},
        {CP1251("Вес грузозахватного приспособления лебёдки №2, т:"), TECH("HookQ2")},
        {CP1251("Вес грузозахватного приспособления лебёдки №3, т:"), TECH("HookQ3")},
        {CP1251("Вес для контроля захвата, т:"), TECH("ZahvatQ")},
        {CP1251("Вес для контроля спадания канатов, т:"), TECH("SpadKanatQ")},
        {CP1251("Максимальная скорость ветра, м/с:"), TECH("MaxV")},
        {CP1251("Перекос между группами датчиков (режим №4), %:"), TECH("DeltaQ")},
        {CP1251("Наличие БВН:"), TECH("f_bvn")},
        {CP1251("Наличие ДСВ:"), TECH("f_dsv")},
        {CP1251("Наличие блокировки:"), TECH("f_BlockOn")},
        {CP1251("Включение кнопки для снятия блокировки:"), TECH("f_ButtonOn")},
    };
    return write_xsl_rows_sheet(dir, "kran_tech.xsl", heads, COUNT_OF(heads), rows, COUNT_OF(rows), name_out);
}

// The 26 standard writers that close both tables, kept in one list so that the two tables end
// alike.
#define QVB006_STD_ENTRIES                                                                                      \
    write_tpl_std_basic_info_MaxQ_xsl, write_tpl_std_basic_info_qmax_xsl, write_tpl_std_blocks3_ovr_tbl1_xsl,  \
        write_tpl_std_blocks3_sw_tbl1_xsl, write_tpl_std_chart_opr_htm, write_tpl_std_cycles5_xsl,             \
        write_tpl_std_cycles12_xsl, write_tpl_std_cycles13_1_xsl, write_tpl_std_cycles13_xsl,                  \
        write_tpl_std_head_htm, write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl,                          \
        write_tpl_std_kran_optime_bMch_bQ_bNp_xsl, write_tpl_std_kran_optime_Mch_qsum_Np_xsl,                 \
        write_tpl_std_pagebreak_htm, write_tpl_std_param_analog_xsl, write_tpl_std_param_digital_xsl,         \
        write_tpl_std_param_list_2p_htm, write_tpl_std_param_list_htm, write_tpl_std_report_header_xsl,       \
        write_tpl_report_pl2p_xml, write_tpl_std_report_sign_xsl, write_tpl_std_report_xml,                   \
        write_tpl_std_styles_css, write_tpl_std_table_opr_htm, write_tpl_std_table_ovr_htm,                   \
        write_tpl_std_tail_htm

// 6 own writers + 26 standard = 32 = QVB006_01_TEMPLATE_REST_COUNT. A shorter list would still
// compile, and the missing trailing entries would be null.
const Template_writer QVB006_01_TEMPLATE_TABLE_REST[QVB006_01_TEMPLATE_REST_COUNT] = {
    qvb006_01_write_tpl_basic_info_xsl,  qvb006_write_tpl_cycles_1_xsl,       qvb006_write_tpl_cycles_2_xsl,
    qvb006_01_write_tpl_front_page_htm,  qvb006_01_write_tpl_kran_optime_xsl, qvb006_01_write_tpl_kran_tech_xsl,
    QVB006_STD_ENTRIES};

// 5 own writers + 26 standard = 31: the single cycles_all3 writer replaces cycles_1 and cycles_2.
const Template_writer QVB006_02_TEMPLATE_TABLE_REST[QVB006_02_TEMPLATE_REST_COUNT] = {
    qvb006_02_write_tpl_basic_info_xsl, qvb006_write_tpl_cycles_all3_xsl, qvb006_02_write_tpl_front_page_htm,
    qvb006_02_write_tpl_kran_optime_xsl, qvb006_02_write_tpl_kran_tech_xsl, QVB006_STD_ENTRIES};
