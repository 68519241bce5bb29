// HTML pages, report layouts and the style sheet of the standard template set.

#include <cstring>

#include "kit/cp1251.h"
#include "kit/templates.h"

// Element count of a true array; a pointer argument would give a wrong count.
#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

// ---------------------------------------------------------------------------
// Front pages.

int write_tpl_front_page_htm(const char* dir, char* name_out) {
    // Each entry becomes one row of the main_report table, and each apply_xsl template named here
    // is a sheet the sheet writers of this set produce under that name. Spacer rows separate the
    // blocks.
    const char* const lines[] = {
        "<#apply_xsl src=root template=std_report_header.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=root template=std_basic_info_qmax.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_cycles13.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_kran_optime_Mch_qsum_Np.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_blocks3_ovr_tbl1.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_report_sign.xsl>",
    };
    return write_main_report_page(dir, "front_page.htm", lines, COUNT_OF(lines), name_out);
}

// Writes the same front_page.htm as write_tpl_front_page_htm, so the report layouts pick up
// whichever of the two a template table runs.
int write_tpl_front_page_qvb001_htm(const char* dir, char* name_out) {
    // Differs from the other front page in the doubled spacer after the cycle statistics and in
    // applying the safety-device trip sheet std_blocks3_sw_tbl1.xsl instead of the overload one.
    const char* const lines[] = {
        "<#apply_xsl src=root template=std_report_header.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=root template=std_basic_info_qmax.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_cycles13.xsl>",
        MAIN_REPORT_SPACER_ROW,
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_kran_optime_Mch_qsum_Np.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_blocks3_sw_tbl1.xsl>",
        MAIN_REPORT_SPACER_ROW,
        "<#apply_xsl src=data template=std_report_sign.xsl>",
    };
    return write_main_report_page(dir, "front_page.htm", lines, COUNT_OF(lines), name_out);
}

// ---------------------------------------------------------------------------
// Head, tail, page break.

int write_tpl_std_head_htm(const char* dir, char* name_out) {
    // The meta charset and the CP1251-encoded title must agree, since the Cyrillic texts of this
    // set are stored as windows-1251 bytes; std_styles.css is the file write_std_styles_css
    // produces.
    const char* const lines[] = {
        "<html>",
        "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
        CP1251("<title>Отчет</title>"),
        "<#use_css src=\"std_styles.css\">",
        "</head>",
        "<body>",
    };
    // write_report_layout names std_head.htm, std_tail.htm and std_pagebreak.htm as the head, tail
    // and page break of every layout it writes, so these file names must stay in step with it.
    return write_text_file(dir, "std_head.htm", lines, name_out);
}

int write_tpl_std_tail_htm(const char* dir, char* name_out) {
    // Closes exactly the body and html elements opened by std_head.htm.
    const char* const lines[] = {
        "</body>",
        "</html>",
    };
    return write_text_file(dir, "std_tail.htm", lines, name_out);
}

// Expands to three comma-separated entries, so it can be spliced into any line array. On screen
// the hr draws a rule; in print the style sheet hides the hr and makes the br force a new page.
#define PAGE_BREAK_LINES                                  \
    CP1251("<!-- Начало новой страницы -->"),             \
        "<hr class=\"pagebreak\">", "<br class=\"pagebreak\">"

int write_tpl_std_pagebreak_htm(const char* dir, char* name_out) {
    const char* const lines[] = {PAGE_BREAK_LINES};
    return write_text_file(dir, "std_pagebreak.htm", lines, name_out);
}

// ---------------------------------------------------------------------------
// Pages.

int write_tpl_std_chart_opr_htm(const char* dir, char* name_out) {
    // The chart tag gives the picture's path in double quotes.
    const char* const lines[] = {
        CP1251("<p class=\"page_header\">График оперативных данных</p>"),
        "<table align=\"center\">",
        "\t<tr>",
        "\t\t<td><img src=<#data_chart fname=\"chart.png\" height=400 width=650>></td>",
        "\t</tr>",
        "</table>",
    };
    return write_text_file(dir, "std_chart_opr.htm", lines, name_out);
}

int write_tpl_std_table_opr_htm(const char* dir, char* name_out) {
    const char* const lines[] = {
        CP1251("<#data_table rowcount=55 caption=\"Таблица оперативных данных\">"),
    };
    return write_text_file(dir, "std_table_opr.htm", lines, name_out);
}

// Built like the operational table page but with the rst_table tag and the overload caption; the
// standard layouts list this page without selected.
int write_tpl_std_table_ovr_htm(const char* dir, char* name_out) {
    const char* const lines[] = {
        CP1251("<#rst_table rowcount=55 caption=\"Таблица перегрузок\">"),
    };
    return write_text_file(dir, "std_table_ovr.htm", lines, name_out);
}

// These macros build the parameter-list appendix; each expands to comma-separated entries that
// splice into a line array.
#define PARAM_LIST_HEAD                                                                 \
    CP1251("<p class=\"page_header\">Приложение. Список параметров прибора</p>")
// The three header cells match the three cells per row that std_param_analog.xsl emits (short
// name, title, unit), and those rows come from applying that sheet to the prib source.
#define ANALOG_TABLE_LINES                                                              \
    "<table class=\"param_list\" cellspacing=\"0\">",                                   \
        CP1251("\t<caption>Таблица аналоговых параметров</caption>"),                   \
        CP1251("\t<tr><th>Обозн.</th><th>Название</th><th>Ед. изм.</th></tr>"),         \
        "\t<#apply_xsl src=prib template=std_param_analog.xsl>", "</table>"
// Separates the analog and digital tables; the two-page variant puts the page break right after
// these.
#define CLEARING_BREAKS "<br clear=\"all\">", "<br clear=\"all\">"
// The three header cells match std_param_digital.xsl's cells per row: title, bit count, and the
// bit list, whose cell carries the bitlist_values class the style sheet can shrink.
#define DIGITAL_TABLE_LINES                                                             \
    "<table class=\"param_list\" cellspacing=\"0\">",                                   \
        CP1251("\t<caption>Таблица дискретных параметров</caption>"),                   \
        CP1251("\t<tr><th>Название</th><th>Число разрядов</th><th>Описание</th></tr>"), \
        "\t<#apply_xsl src=prib template=std_param_digital.xsl>", "</table>"

// One-page form: the two tables follow each other with only the clearing breaks between them.
int write_tpl_std_param_list_htm(const char* dir, char* name_out) {
    const char* const lines[] = {
        PARAM_LIST_HEAD, ANALOG_TABLE_LINES, CLEARING_BREAKS, DIGITAL_TABLE_LINES,
    };
    return write_text_file(dir, "std_param_list.htm", lines, name_out);
}

// Same as the one-page list, except that PAGE_BREAK_LINES after the clearing breaks puts the
// digital table on its own printed page.
int write_tpl_std_param_list_2p_htm(const char* dir, char* name_out) {
    const char* const lines[] = {
        PARAM_LIST_HEAD, ANALOG_TABLE_LINES, CLEARING_BREAKS, PAGE_BREAK_LINES,
        DIGITAL_TABLE_LINES,
    };
    return write_text_file(dir, "std_param_list_2p.htm", lines, name_out);
}

// ---------------------------------------------------------------------------
// Report layouts.

namespace {

// Writes one report layout of five frames; only the parameter-list page and the layout's file name
// vary between the two layouts.
int write_std_layout(const char* dir, char* name_out, const char* name,
                     const char* param_list_page) {
    // Each fname must be a page this set writes. The boolean becomes selected="True" for the front
    // page, the operational table and the parameter list, and is left off for the overload table
    // and the chart.
    const Report_frame frames[] = {
        {"front_page.htm", true, CP1251("Титульный лист")},
        {"std_table_opr.htm", true, CP1251("Таблица оперативных данных")},
        {"std_table_ovr.htm", false, CP1251("Таблица перегрузок")},
        {"std_chart_opr.htm", false, CP1251("График оперативных данных")},
        {param_list_page, true, CP1251("Приложение. Список параметров прибора")},
    };
    return write_report_layout(dir, name, frames, COUNT_OF(frames), name_out);
}

} // namespace

// Layout with the one-page parameter list.
int write_tpl_std_report_xml(const char* dir, char* name_out) {
    return write_std_layout(dir, name_out, "std_report.xml", "std_param_list.htm");
}

// Layout with the two-page parameter list, which breaks the page before the digital table.
int write_tpl_report_pl2p_xml(const char* dir, char* name_out) {
    return write_std_layout(dir, name_out, "report_pl2p.xml", "std_param_list_2p.htm");
}

// ---------------------------------------------------------------------------
// Style sheet.

int write_std_styles_css(const char* dir, char* name_out, bool bitlist_rule) {
    // The sheet is one array of lines so that a rule can be dropped by skipping lines rather than
    // by building text.
    const char* const lines[] = {
        "body {",
        "\tfont-family: Arial;",
        "\tfont-size: 12pt;",
        "}",
        "table {",
        "\tborder-collapse: collapse;",
        "}",
        "p.page_header {",
        "\ttext-align: center;",
        "\tfont-weight: bold;",
        "}",
        "",
        "table.param_list {",
        "\twidth: 50%;",
        "\tborder: 1px solid black;",
        "}",
        "table.param_list th {",
        "\tborder: 1px solid black;",
        "\tpadding: 3px;",
        "\twhite-space: nowrap;",
        "}",
        "table.param_list td {",
        "\tborder-bottom: 1px dashed black;",
        "\tpadding: 3px;",
        "\twhite-space: nowrap;",
        "}",
        "table.param_list td.bitlist_values {",
        "\tfont-size: 11pt;",
        "}",
        "",
        "table.main_report {",
        "\twidth: 70%;",
        "\tborder: none;",
        "}",
        "table.main_report th, table.main_report td {",
        "\tborder: none;",
        "}",
        "table.main_report thead th {",
        "\ttext-align: center;",
        "\tfont-weight: bold;",
        "}",
        "table.main_report th {",
        "\ttext-align: left;",
        "}",
        "table.main_report td {",
        "\ttext-align: right;",
        "}",
        "",
        "table.rp_data {",
        "\twidth: 50%;",
        "\tfont-size: 7pt;",
        "}",
        "table.rp_data caption {",
        "\tfont-size: 12pt;",
        "\tfont-weight: bold;",
        "}",
        "table.rp_data caption.continue {",
        "\ttext-align: center;",
        "\tfont-weight: bold;",
        "}",
        "table.rp_data th {",
        "\tborder: 1px solid black;",
        "}",
        "table.rp_data td {",
        "\tborder-bottom: 1px dashed black;",
        "}",
        "",
        "br.pagebreak {",
        "\tdisplay: block;",
        "}",
        "@media print {",
        "\thr.pagebreak {",
        "\t\tdisplay: none;",
        "\t}",
        "\tbr.pagebreak {",
        "\t\tpage-break-after: always;",
        "\t}",
        "}",
    };
    // The rule of the bit-list value cells is three lines, from its selector on.
    const char* kept[COUNT_OF(lines)];
    // kept has room for every line, so count can never pass the array, even when nothing is
    // dropped.
    std::size_t count = 0;
    for (std::size_t i = 0; i < COUNT_OF(lines); ++i) {
        // The selector line is matched exactly; if its text changes, the rule is never dropped.
        if (!bitlist_rule && std::strcmp(lines[i], "table.param_list td.bitlist_values {") == 0) {
            // Together with the loop's own step this skips three lines: from the selector at index
            // i it resumes at i + 3, past the font-size line and the closing brace, on the blank
            // line that follows.
            i += 2;
            continue;
        }
        kept[count++] = lines[i];
    }
    // The count is passed explicitly since kept holds three fewer lines than lines when the rule
    // is dropped.
    return write_text_file(dir, "std_styles.css", kept, count, name_out);
}

// The standard set keeps the rule that sets the digital table's bit-list cells to 11pt.
int write_tpl_std_styles_css(const char* dir, char* name_out) { return write_std_styles_css(dir, name_out, true); }
