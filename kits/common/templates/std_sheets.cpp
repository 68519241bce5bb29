// XSL sheets of the standard template set: basic information, long-term
// counters, report header and signature, parameter lists.

#include "kit/cp1251.h"
#include "kit/templates.h"
#include "tpl_file.h"

using namespace kit_tpl;

// Element count of a true array, used for every heads and rows initializer in this file.
#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

// ---------------------------------------------------------------------------
// Basic information (root.xml).

namespace {

// Four caption/value rows with no head rows; the two basic-info sheets differ only in the element
// the capacity row reads.
int write_basic_info(const char* dir, char* name_out, const char* name, const char* capacity) {
    // %SYSTEM_NAME% stays in the sheet as written; when the sheet is written through
    // write_report_templates, substitute_tags replaces it with the XML-escaped system name from
    // the dump's format section.
    const Xsl_row rows[] = {
        {CP1251("Модель крана; заводской номер:"),
         CP1251(XSL_VALUE_OF("Device/KranName/@val") "; №" XSL_VALUE_OF("Device/KranNumber/@val"))},
        {CP1251("Максимальная грузоподъёмность, т:"), capacity},
        {CP1251("Прибор безопасности:"),
         CP1251("%SYSTEM_NAME%; №" XSL_VALUE_OF("Device/DeviceNumber/@val"))},
        {CP1251("Дата установки прибора безопасности на кран:"),
         XSL_VALUE_OF("Device/devInstallDate/@val")},
    };
    return write_xsl_rows_sheet(dir, name, nullptr, 0, rows, COUNT_OF(rows), name_out);
}

} // namespace

// Capacity row taken from Device/MaxQ.
int write_tpl_std_basic_info_MaxQ_xsl(const char* dir, char* name_out) {
    return write_basic_info(dir, name_out, "std_basic_info_MaxQ.xsl",
                            XSL_VALUE_OF("Device/MaxQ/@val"));
}

// Capacity row taken from Device/q_max; this is the basic-info sheet both front pages apply.
int write_tpl_std_basic_info_qmax_xsl(const char* dir, char* name_out) {
    return write_basic_info(dir, name_out, "std_basic_info_qmax.xsl",
                            XSL_VALUE_OF("Device/q_max/@val"));
}

// ---------------------------------------------------------------------------
// Overload classes (data.xml, LDtable1).

#define CLASS_ROW(table, cls)                                             \
    Xsl_row {                                                             \
        XSL_VALUE_OF("Data/TableList/" table "/" cls),                    \
            XSL_VALUE_OF("Data/TableList/" table "/" cls "/@val")         \
    }

namespace {

// One head row and five rows: the total, a sub-heading row whose empty value leaves its cell
// empty, and classes B1 to B3 of LDtable1, each showing the element's own text as caption and its
// val attribute as value. A non-null test wraps head and rows in one xsl:if with that condition.
int write_blocks3(const char* dir, char* name_out, const char* name, const char* sum_caption,
                  const char* classes_caption, const char* test = nullptr) {
    const char* const heads[] = {CP1251("Качество управления краном")};
    const Xsl_row rows[] = {
        {sum_caption, XSL_VALUE_OF("Data/TableList/LLItable/b_sum/@val")},
        {classes_caption, ""},
        CLASS_ROW("LDtable1", "B1"),
        CLASS_ROW("LDtable1", "B2"),
        CLASS_ROW("LDtable1", "B3"),
    };
    return write_xsl_rows_sheet_if(dir, name, test, heads, COUNT_OF(heads), rows, COUNT_OF(rows), name_out);
}

} // namespace

// Same as the _if form with no condition, so no xsl:if is written.
int write_tpl_std_blocks3_ovr_tbl1_xsl(const char* dir, char* name_out) {
    return write_std_blocks3_ovr_tbl1_xsl_if(dir, name_out, nullptr);
}

// Lets a caller make the overload block appear only when its test holds; the test goes into the
// sheet unchanged, inside double quotes.
int write_std_blocks3_ovr_tbl1_xsl_if(const char* dir, char* name_out, const char* test) {
    return write_blocks3(dir, name_out, "std_blocks3_ovr_tbl1.xsl",
                         CP1251("Общее количество циклов с перегрузкой:"),
                         CP1251("Количество циклов с перегрузкой в диапазонах Q/Qm, %:"), test);
}

// Same layout as the overload block with trip-count captions; it is always unconditional and is
// the block the qvb001 front page applies.
int write_tpl_std_blocks3_sw_tbl1_xsl(const char* dir, char* name_out) {
    return write_blocks3(dir, name_out, "std_blocks3_sw_tbl1.xsl",
                         CP1251("Количество срабатываний прибора безопасности:"),
                         CP1251("Количество нагрузок в диапазонах Q/Qm, %:"));
}

// ---------------------------------------------------------------------------
// Load classes (data.xml, LDtable or LDtable1).

namespace {

// Rows "Data/TableList/<table>/C1" .. C13, of which the sheets take the first n.
#define CYCLE_ROWS(table)                                                                  \
    CLASS_ROW(table, "C1"), CLASS_ROW(table, "C2"), CLASS_ROW(table, "C3"),                \
        CLASS_ROW(table, "C4"), CLASS_ROW(table, "C5"), CLASS_ROW(table, "C6"),            \
        CLASS_ROW(table, "C7"), CLASS_ROW(table, "C8"), CLASS_ROW(table, "C9"),            \
        CLASS_ROW(table, "C10"), CLASS_ROW(table, "C11"), CLASS_ROW(table, "C12"),         \
        CLASS_ROW(table, "C13")

// All thirteen class rows of each table, built once; write_cycles copies a prefix of one of them.
const Xsl_row kLdtableClasses[13] = {CYCLE_ROWS("LDtable")};
const Xsl_row kLdtable1Classes[13] = {CYCLE_ROWS("LDtable1")};

// Two fixed rows, the total cycle count and a sub-heading with an empty value, followed by the
// first n class rows. For n = 5 the sheet gets 7 rows, C1 to C5 after the two fixed ones.
int write_cycles(const char* dir, char* name_out, const char* name, const Xsl_row* classes,
                 int n) {
    const char* const heads[] = {CP1251("Статистика поднятых грузов")};
    // Sized for the two fixed rows plus the longest prefix; entries past 2 + n are never passed
    // on.
    Xsl_row rows[2 + 13] = {
        {CP1251("Общее количество рабочих циклов C:"),
         XSL_VALUE_OF("Data/TableList/LLItable/c_sum/@val")},
        {CP1251("Распределение циклов по диапазонам загрузки Q/Qmax, %:"), ""},
    };
    // A larger n is cut to 13, the length of the class arrays, so the copy cannot read past them.
    if (n > 13) n = 13;
    for (int i = 0; i < n; ++i) rows[2 + i] = classes[i];
    return write_xsl_rows_sheet(dir, name, heads, COUNT_OF(heads), rows, 2 + n, name_out);
}

} // namespace

// Five classes of LDtable.
int write_tpl_std_cycles5_xsl(const char* dir, char* name_out) {
    return write_cycles(dir, name_out, "std_cycles5.xsl", kLdtableClasses, 5);
}

// Twelve classes of LDtable.
int write_tpl_std_cycles12_xsl(const char* dir, char* name_out) {
    return write_cycles(dir, name_out, "std_cycles12.xsl", kLdtableClasses, 12);
}

// All thirteen classes, but from LDtable1 rather than LDtable.
int write_tpl_std_cycles13_1_xsl(const char* dir, char* name_out) {
    return write_cycles(dir, name_out, "std_cycles13_1.xsl", kLdtable1Classes, 13);
}

// All thirteen classes of LDtable; both front pages apply this sheet.
int write_tpl_std_cycles13_xsl(const char* dir, char* name_out) {
    return write_cycles(dir, name_out, "std_cycles13.xsl", kLdtableClasses, 13);
}

// ---------------------------------------------------------------------------
// Crane operating time (data.xml, LLItable).

#define LLI_VALUE(item) XSL_VALUE_OF("Data/TableList/LLItable/" item "/@val")
// Shared caption of the first row of all three operating-time sheets.
#define MOTOR_HOURS_CAPTION CP1251("\"Моточасы\", час:")

namespace {
// The single head row shared by the three operating-time sheets.
const char* crane_operation_head() { return CP1251("Наработка крана"); }
} // namespace

// Motor hours, summed reduced load mass and characteristic number from the Mch, q_sum and Np items
// of LLItable; both front pages apply this sheet.
int write_tpl_std_kran_optime_Mch_qsum_Np_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {crane_operation_head()};
    const Xsl_row rows[] = {
        {MOTOR_HOURS_CAPTION, LLI_VALUE("Mch")},
        {CP1251("Суммарная приведённая масса поднятых грузов:"), LLI_VALUE("q_sum")},
        {CP1251("Характеристическое число:"), LLI_VALUE("Np")},
    };
    return write_xsl_rows_sheet(dir, "std_kran_optime_Mch_qsum_Np.xsl", heads, COUNT_OF(heads),
                                rows, COUNT_OF(rows), name_out);
}

// Same captions as the Mch/q_sum/Np sheet but reading the b-prefixed items bMch, bQ and bNp.
int write_tpl_std_kran_optime_bMch_bQ_bNp_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {crane_operation_head()};
    const Xsl_row rows[] = {
        {MOTOR_HOURS_CAPTION, LLI_VALUE("bMch")},
        {CP1251("Суммарная приведённая масса поднятых грузов:"), LLI_VALUE("bQ")},
        {CP1251("Характеристическое число:"), LLI_VALUE("bNp")},
    };
    return write_xsl_rows_sheet(dir, "std_kran_optime_bMch_bQ_bNp.xsl", heads, COUNT_OF(heads),
                                rows, COUNT_OF(rows), name_out);
}

// Six rows from b-prefixed LLItable items; here bQ is captioned as a load distribution
// coefficient, unlike in the three-row sheet.
int write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {crane_operation_head()};
    const Xsl_row rows[] = {
        {MOTOR_HOURS_CAPTION, LLI_VALUE("bMch")},
        {CP1251("Режим нагружения:"), LLI_VALUE("bKm")},
        {CP1251("Коэффициент распределения нагрузок:"), LLI_VALUE("bQ")},
        {CP1251("Характеристическое число:"), LLI_VALUE("bNp")},
        {CP1251("Класс использования:"), LLI_VALUE("bU")},
        {CP1251("Группа режимов работы крана:"), LLI_VALUE("bA")},
    };
    return write_xsl_rows_sheet(dir, "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl", heads,
                                COUNT_OF(heads), rows, COUNT_OF(rows), name_out);
}

// ---------------------------------------------------------------------------
// Report header and signature.

int write_tpl_std_report_header_xsl(const char* dir, char* name_out) {
    // The sheet has only a head: a title row and a row with the import date from Device/ImportDT;
    // the front pages apply it to root.
    const char* const heads[] = {
        CP1251("Отчет регистратора параметров"),
        CP1251("Данные от " XSL_VALUE_OF("Device/ImportDT/@val")),
    };
    return write_xsl_rows_sheet(dir, "std_report_header.xsl", heads, COUNT_OF(heads), nullptr, 0,
                                name_out);
}

// One row with a blank line to sign on and no head; it is the last block of both front pages.
int write_tpl_std_report_sign_xsl(const char* dir, char* name_out) {
    const Xsl_row rows[] = {
        {CP1251("Данные регистратора параметров снял:"), "____________________"},
    };
    return write_xsl_rows_sheet(dir, "std_report_sign.xsl", nullptr, 0, rows, COUNT_OF(rows),
                                name_out);
}

// ---------------------------------------------------------------------------
// Parameter lists (parameter description).

int write_tpl_std_param_analog_xsl(const char* dir, char* name_out) {
    // Written as fixed lines because it loops over every Pribor/Parameters child and emits a row
    // only for those whose Type is Analog. It writes rows alone; std_param_list.htm supplies the
    // table and header around them.
    const char* const lines[] = {
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">",
        "\t<xsl:output method=\"html\" encoding=\"windows-1251\"/>",
        "\t<xsl:template match=\"/\">",
        "\t\t<xsl:for-each select=\"Pribor/Parameters/*\">",
        "\t\t\t<xsl:if test=\"@Type='Analog'\">",
        "\t\t\t\t<tr>",
        "\t\t\t\t\t<td>" XSL_VALUE_OF("./Title/@ShortName") "</td>",
        "\t\t\t\t\t<td>" XSL_VALUE_OF("./Title") "</td>",
        "\t\t\t\t\t<td>" XSL_VALUE_OF("./Title/@EI") "</td>",
        "\t\t\t\t</tr>",
        "\t\t\t</xsl:if>",
        "\t\t</xsl:for-each>",
        "\t</xsl:template>",
        "</xsl:stylesheet>",
    };
    return write_text_file(dir, "std_param_analog.xsl", lines, name_out);
}

// Same loop for Digital parameters. The second cell counts the Bit children, and the third lists
// each Bit as "[position] : text" with a line break after each.
int write_tpl_std_param_digital_xsl(const char* dir, char* name_out) {
    const char* const lines[] = {
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">",
        "\t<xsl:output method=\"html\" encoding=\"windows-1251\"/>",
        "\t<xsl:template match=\"/\">",
        "\t\t<xsl:for-each select=\"Pribor/Parameters/*\">",
        "\t\t\t<xsl:if test=\"@Type='Digital'\">",
        "\t\t\t\t<tr>",
        "\t\t\t\t\t<td>" XSL_VALUE_OF("./Title") "</td>",
        "\t\t\t\t\t<td>" XSL_VALUE_OF("count(./BitList/Bit)") "</td>",
        "\t\t\t\t\t<td class=\"bitlist_values\">",
        "\t\t\t\t\t\t<xsl:for-each select=\"./BitList/Bit\">",
        "\t\t\t\t\t\t\t<xsl:text>[</xsl:text>" XSL_VALUE_OF("@Position")
        "<xsl:text>] : </xsl:text>" XSL_VALUE_OF(".") "<br/>",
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
