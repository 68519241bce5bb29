// Report templates, report layouts and placeholder substitution.
//
// Every kit writes a fixed set of report files after its other output: the
// parameter description (entry 0 of the kit's template table, written by the
// kit's own code), HTML page fragments, XSL style sheets, a CSS style sheet
// and the report layouts. Each file is written as windows-1251 text with
// CR LF after every line and then has its placeholders ("%SYSTEM_NAME%",
// "%BBOX_FORMAT_ID%", "%BBOX_FORMAT_VER%") replaced from the dump's "format"
// section.
//
// Each template file has its own Template_writer, named after the file
// (write_tpl_<file name with '.' as '_'>), so that the template tables of
// other kit families can pick the files they carry.
#pragma once

#include <cstddef>

#include "kit/types.h"

// ---------------------------------------------------------------------------
// Line writer for fixed texts.

// Creates the file dir + name (dir is an output prefix ending with a path
// separator; the name is appended as it stands), writes every line followed
// by "\r\n" and copies the bare name into name_out (TEMPLATE_NAME_ROOM bytes;
// may be null). The lines are written byte for byte: a '%' stays a single
// '%'. dir + name must fit KIT_PATH_SIZE (terminator included) and the name
// TEMPLATE_NAME_ROOM, otherwise nothing is created.
// Returns 1 when the whole file was written, 0 otherwise (name_out still
// receives the name when it fits, so that the caller can report it; a file
// left incomplete by a write error is removed).
int write_text_file(const char* dir, const char* name, const char* const* lines,
                    std::size_t count, char* name_out);

// The same for a fixed array of lines.
template <std::size_t N>
inline int write_text_file(const char* dir, const char* name, const char* const (&lines)[N],
                           char* name_out) {
    return write_text_file(dir, name, lines, N, name_out);
}

// ---------------------------------------------------------------------------
// Placeholder substitution.

// Room of one placeholder value, terminator included (a system name has at
// most 32 characters, each of which may become an entity of up to 6).
enum { TAG_VALUE_ROOM = 256 };

// Writes the value of a placeholder into out (TAG_VALUE_ROOM bytes, always
// terminated; an empty text when the value cannot be read).
typedef void (*Tag_value_fn)(char* out);

struct Tag_entry {
    const char* tag;     // the placeholder, both '%' included
    Tag_value_fn value;  // its value
};

// Values read from the "format" section of the dump whose path the library
// holds (kit_state.dump_path); each opens the dump anew. A dump that cannot
// be opened gives an empty text; a missing or short section reads as zero
// fields (as root.xml reads it).
// The system name goes into XML texts (parameter description, XSL sheets), so
// it passes xml_escape: '&', '<', '>' and '"' as entities, control bytes and
// 0x98 as '_'; everything else, trailing blanks included, stays as stored.
void tag_value_system_name(char* out);   // SystemName up to its terminator (32 bytes at most)
void tag_value_format_id(char* out);     // FormatId as "%03d"
void tag_value_format_ver(char* out);    // FormatVer as "%02d"
// Number of entries of the standard tag table: 3.
u8 tag_count();
// The standard tag table: "%SYSTEM_NAME%", "%BBOX_FORMAT_ID%",
// "%BBOX_FORMAT_VER%" with the three functions above.
extern const Tag_entry STD_TAG_TABLE[3];

// Replaces the placeholders of one written file in place: every tag of the
// table (first match in table order) is replaced by its value, each value
// fetched once per file. A value is written as it comes and never scanned
// again; a '%' that starts no tag is copied unchanged. The new content is
// written to path + "$", which then replaces the file; a file without tags
// is left untouched. path must leave room for the "$" within KIT_PATH_SIZE.
// When the file cannot be read or the copy cannot be written or put in
// place, the written file stays as it was and no "$" file is left behind.
// Returns 1 when the file holds its values (or had no tag), 0 otherwise.
int substitute_tags(char* path, const Tag_entry* table, u8 count);

// ---------------------------------------------------------------------------
// Building blocks for template files of the same form (used by the standard
// templates and by the templates of other kit families).

// One row of a two-column XSL sheet: caption is the markup of the `th` cell,
// value the markup of the `td` cell (empty or null: an empty cell). Texts are
// windows-1251 and already escaped for XML. XSL_VALUE_OF builds the usual
// cell from a select expression literal.
struct Xsl_row {
    const char* caption;
    const char* value;
};
#define XSL_VALUE_OF(select) "<xsl:value-of select=\"" select "\"/>"

// Writes an XSL sheet on the standard frame: windows-1251 declaration,
// xsl:stylesheet 1.0, xsl:output method "html", one template matching "/"
// that produces the head rows (each one `th` spanning two columns, markup as
// given) in a `thead`, then one `tr` per row with its `th` and `td`.
int write_xsl_rows_sheet(const char* dir, const char* name, const char* const* head_rows,
                         std::size_t head_count, const Xsl_row* rows, std::size_t row_count,
                         char* name_out);

// The same with the rows of the template inside xsl:if with the given test
// (null: no condition), so that the sheet gives nothing when the test fails.
int write_xsl_rows_sheet_if(const char* dir, const char* name, const char* test, const char* const* head_rows,
                            std::size_t head_count, const Xsl_row* rows, std::size_t row_count,
                            char* name_out);

// A page of a report layout.
struct Report_frame {
    const char* fname;    // page file
    bool selected;        // in a new report by default
    const char* caption;  // windows-1251 caption shown to the user
};
// Writes a report layout: `report` with `template` (one `frame` per page),
// `head` std_head.htm, `tail` std_tail.htm and `pagebreak` std_pagebreak.htm.
int write_report_layout(const char* dir, const char* name, const Report_frame* frames,
                        std::size_t count, char* name_out);

// A spacing row of a "main_report" table (one empty cell over two columns).
extern const char* const MAIN_REPORT_SPACER_ROW;
// Writes a front page: a centred table of class "main_report" holding the
// given lines (report tags and MAIN_REPORT_SPACER_ROW), one per line.
int write_main_report_page(const char* dir, const char* name, const char* const* lines,
                           std::size_t count, char* name_out);

// ---------------------------------------------------------------------------
// Template tables.

// Runs a template table in order: each writer writes its file into dir and
// gives back its name; the file dir + name then has its placeholders
// replaced from the standard tag table. Whatever one writer does, the next
// one runs; a null entry or a writer that gives back no name is skipped, and
// a file that was not written is never created by the substitution.
void write_report_templates(const char* dir, const Template_writer* table, std::size_t count);
// The same with another tag table (tests, special kits).
void write_report_templates_tags(const char* dir, const Template_writer* table,
                                 std::size_t count, const Tag_entry* tags, u8 tag_count);
// A kit's table given as its parameter-description writer (entry 0)
// followed by a ready-made rest, e.g. STD_TEMPLATE_TABLE_REST.
void write_report_templates_with(const char* dir, Template_writer param_descr_writer,
                                 const Template_writer* rest, std::size_t rest_count);

// Entries 1..26 of the standard table (every kit of the first family but
// qvb001_01): front page, sheets, pages, layouts, style sheet. A kit's
// table is its parameter-description writer followed by these, e.g.
//
//     const Template_writer qvb004_01_templates[] = {
//         write_param_descr_004_01, STD_TEMPLATE_ENTRIES};   // 27 entries
#define STD_TEMPLATE_ENTRIES                                                           \
    write_tpl_front_page_htm, write_tpl_std_basic_info_MaxQ_xsl,                      \
        write_tpl_std_basic_info_qmax_xsl, write_tpl_std_blocks3_ovr_tbl1_xsl,        \
        write_tpl_std_blocks3_sw_tbl1_xsl, write_tpl_std_chart_opr_htm,               \
        write_tpl_std_cycles5_xsl, write_tpl_std_cycles12_xsl,                        \
        write_tpl_std_cycles13_1_xsl, write_tpl_std_cycles13_xsl,                     \
        write_tpl_std_head_htm, write_tpl_std_kran_optime_bMch_bQ_bNp_xsl,            \
        write_tpl_std_kran_optime_Mch_qsum_Np_xsl, write_tpl_std_pagebreak_htm,       \
        write_tpl_std_param_analog_xsl, write_tpl_std_param_digital_xsl,              \
        write_tpl_std_param_list_2p_htm, write_tpl_std_param_list_htm,                \
        write_tpl_std_report_header_xsl, write_tpl_report_pl2p_xml,                   \
        write_tpl_std_report_sign_xsl, write_tpl_std_report_xml,                      \
        write_tpl_std_styles_css, write_tpl_std_table_opr_htm,                        \
        write_tpl_std_table_ovr_htm, write_tpl_std_tail_htm
// Entries 1..27 of qvb001_01 (28 entries with its parameter description).
// The extended standard table after the parameter description (the standard
// set with the bMch/bKm/bQ/bNp/bU/bA sheet), with the kit's own front page.
#define EXTENDED_TEMPLATE_ENTRIES(front_page) \
    front_page, write_tpl_std_basic_info_MaxQ_xsl, write_tpl_std_basic_info_qmax_xsl, \
        write_tpl_std_blocks3_ovr_tbl1_xsl, write_tpl_std_blocks3_sw_tbl1_xsl, \
        write_tpl_std_chart_opr_htm, write_tpl_std_cycles5_xsl, \
        write_tpl_std_cycles12_xsl, write_tpl_std_cycles13_1_xsl, \
        write_tpl_std_cycles13_xsl, write_tpl_std_head_htm, \
        write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl, write_tpl_std_kran_optime_bMch_bQ_bNp_xsl, \
        write_tpl_std_kran_optime_Mch_qsum_Np_xsl, write_tpl_std_pagebreak_htm, \
        write_tpl_std_param_analog_xsl, write_tpl_std_param_digital_xsl, \
        write_tpl_std_param_list_2p_htm, write_tpl_std_param_list_htm, \
        write_tpl_std_report_header_xsl, write_tpl_report_pl2p_xml, \
        write_tpl_std_report_sign_xsl, write_tpl_std_report_xml, \
        write_tpl_std_styles_css, write_tpl_std_table_opr_htm, \
        write_tpl_std_table_ovr_htm, write_tpl_std_tail_htm

#define QVB001_TEMPLATE_ENTRIES EXTENDED_TEMPLATE_ENTRIES(write_tpl_front_page_qvb001_htm)

enum { STD_TEMPLATE_REST_COUNT = 26, QVB001_TEMPLATE_REST_COUNT = 27 };
extern const Template_writer STD_TEMPLATE_TABLE_REST[STD_TEMPLATE_REST_COUNT];
// Entries 1..27 of qvb001_01: its own front page, and the motor-hour sheet
// std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl after std_head.htm.
extern const Template_writer QVB001_TEMPLATE_TABLE_REST[QVB001_TEMPLATE_REST_COUNT];

// ---------------------------------------------------------------------------
// The template writers (Template_writer form), one per file.

int write_tpl_front_page_htm(const char* dir, char* name_out);          // front_page.htm
int write_tpl_front_page_qvb001_htm(const char* dir, char* name_out);   // front_page.htm of qvb001_01
int write_tpl_std_basic_info_MaxQ_xsl(const char* dir, char* name_out);
int write_tpl_std_basic_info_qmax_xsl(const char* dir, char* name_out);
int write_tpl_std_blocks3_ovr_tbl1_xsl(const char* dir, char* name_out);
int write_tpl_std_blocks3_sw_tbl1_xsl(const char* dir, char* name_out);
// std_blocks3_ovr_tbl1.xsl whose rows only come out when the test holds.
int write_std_blocks3_ovr_tbl1_xsl_if(const char* dir, char* name_out, const char* test);
int write_tpl_std_chart_opr_htm(const char* dir, char* name_out);
int write_tpl_std_cycles5_xsl(const char* dir, char* name_out);
int write_tpl_std_cycles12_xsl(const char* dir, char* name_out);
int write_tpl_std_cycles13_1_xsl(const char* dir, char* name_out);
int write_tpl_std_cycles13_xsl(const char* dir, char* name_out);
int write_tpl_std_head_htm(const char* dir, char* name_out);
int write_tpl_std_kran_optime_bMch_bQ_bNp_xsl(const char* dir, char* name_out);
int write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl(const char* dir, char* name_out);
int write_tpl_std_kran_optime_Mch_qsum_Np_xsl(const char* dir, char* name_out);
int write_tpl_std_pagebreak_htm(const char* dir, char* name_out);
int write_tpl_std_param_analog_xsl(const char* dir, char* name_out);
int write_tpl_std_param_digital_xsl(const char* dir, char* name_out);
int write_tpl_std_param_list_2p_htm(const char* dir, char* name_out);
int write_tpl_std_param_list_htm(const char* dir, char* name_out);
int write_tpl_std_report_header_xsl(const char* dir, char* name_out);
int write_tpl_report_pl2p_xml(const char* dir, char* name_out);
int write_tpl_std_report_sign_xsl(const char* dir, char* name_out);
int write_tpl_std_report_xml(const char* dir, char* name_out);
int write_tpl_std_styles_css(const char* dir, char* name_out);
// std_styles.css with or without the rule of the bit-list value cells
// (table.param_list td.bitlist_values; older template sets lack it).
int write_std_styles_css(const char* dir, char* name_out, bool bitlist_rule);
int write_tpl_std_table_opr_htm(const char* dir, char* name_out);
int write_tpl_std_table_ovr_htm(const char* dir, char* name_out);
int write_tpl_std_tail_htm(const char* dir, char* name_out);
