// The line writer of the fixed template texts and the shared forms of
// XSL sheets, report layouts and front pages.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/cp1251.h"
#include "kit/templates.h"
#include "tpl_file.h"

namespace kit_tpl {

// Clears out first so that out_close can tell from a null file that nothing was opened. name_out
// gets the name before the path length is checked, and names of TEMPLATE_NAME_ROOM bytes or more
// are refused, so a name_out of that size always fits.
bool out_open(Out_file& out, const char* dir, const char* name, char* name_out) {
    out.file.f = nullptr;
    out.file.failed = false;
    out.file.path[0] = 0;
    out.ok = false;
    if (name_out) name_out[0] = 0;
    if (!dir || !name) return false;
    const std::size_t dir_len = std::strlen(dir);
    const std::size_t name_len = std::strlen(name);
    if (name_len == 0 || name_len >= TEMPLATE_NAME_ROOM) return false;
    if (name_out) std::memcpy(name_out, name, name_len + 1);
    if (dir_len + name_len >= KIT_PATH_SIZE) {
        kit_output_fail(name, ENAMETOOLONG);
        return false;
    }
    char path[KIT_PATH_SIZE];
    std::memcpy(path, dir, dir_len);
    std::memcpy(path + dir_len, name, name_len + 1);
    out.ok = kit_file_open(&out.file, path);
    return out.ok;
}

// Writes the non-null, non-empty pieces and a CRLF as one line. A failed write clears ok, and
// every later line on that file is skipped.
void out_line(Out_file& out, std::initializer_list<const char*> pieces) {
    if (!out.ok) return;
    for (const char* p : pieces)
        if (p && *p) kit_file_puts(&out.file, p);
    kit_file_puts(&out.file, "\r\n");
    out.ok = !out.file.failed;
}

// Returns 0 when the file never opened. When closing fails the file is removed, so no partial
// template is left behind.
int out_close(Out_file& out) {
    if (!out.file.f) return 0;
    out.ok = kit_file_close(&out.file);
    if (!out.ok) {
        std::remove(out.file.path);
        return 0;
    }
    return 1;
}

} // namespace kit_tpl

using namespace kit_tpl;

// Each entry becomes one line; with lines null it writes count empty lines, e.g. three CRLF pairs
// for count 3.
int write_text_file(const char* dir, const char* name, const char* const* lines,
                    std::size_t count, char* name_out) {
    Out_file out;
    if (!out_open(out, dir, name, name_out)) return 0;
    for (std::size_t i = 0; i < count; ++i) out_line(out, lines ? lines[i] : nullptr);
    return out_close(out);
}

// ---------------------------------------------------------------------------

int write_xsl_rows_sheet(const char* dir, const char* name, const char* const* head_rows,
                         std::size_t head_count, const Xsl_row* rows, std::size_t row_count,
                         char* name_out) {
    return write_xsl_rows_sheet_if(dir, name, nullptr, head_rows, head_count, rows, row_count, name_out);
}

// Writes a stylesheet whose single root template outputs an optional thead, with one two-column
// header row per head entry, then a th/td row per caption and value. A non-null test puts all of
// that inside one xsl:if.
int write_xsl_rows_sheet_if(const char* dir, const char* name, const char* test, const char* const* head_rows,
                            std::size_t head_count, const Xsl_row* rows, std::size_t row_count,
                            char* name_out) {
    Out_file out;
    if (!out_open(out, dir, name, name_out)) return 0;
    out_line(out, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    out_line(out, "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">");
    out_line(out, "\t<xsl:output method=\"html\" encoding=\"windows-1251\"/>");
    out_line(out, "\t<xsl:template match=\"/\">");
    if (test) out_line(out, {"\t<xsl:if test=\"", test, "\">"});
    if (head_rows && head_count > 0) {
        out_line(out, "\t\t<thead>");
        for (std::size_t i = 0; i < head_count; ++i)
            out_line(out, {"\t\t\t<tr><th colspan=\"2\">", head_rows[i], "</th></tr>"});
        out_line(out, "\t\t</thead>");
    }
    for (std::size_t i = 0; rows && i < row_count; ++i) {
        out_line(out, "\t\t<tr>");
        out_line(out, {"\t\t\t<th>", rows[i].caption, "</th>"});
        out_line(out, {"\t\t\t<td>", rows[i].value, "</td>"});
        out_line(out, "\t\t</tr>");
    }
    if (test) out_line(out, "\t</xsl:if>");
    out_line(out, "\t</xsl:template>");
    out_line(out, "</xsl:stylesheet>");
    return out_close(out);
}

// For {"std_table_ovr.htm", false, c} the frame line is <frame
// fname="std_table_ovr.htm">c</frame>; a true flag adds selected="True" before the closing
// bracket.
int write_report_layout(const char* dir, const char* name, const Report_frame* frames,
                        std::size_t count, char* name_out) {
    Out_file out;
    if (!out_open(out, dir, name, name_out)) return 0;
    out_line(out, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    out_line(out, "<report>");
    out_line(out, "\t<template>");
    for (std::size_t i = 0; frames && i < count; ++i)
        out_line(out, {"\t\t<frame fname=\"", frames[i].fname, "\"",
                       frames[i].selected ? " selected=\"True\"" : "", ">", frames[i].caption,
                       "</frame>"});
    out_line(out, "\t</template>");
    out_line(out, "\t<head fname=\"std_head.htm\"/>");
    out_line(out, "\t<tail fname=\"std_tail.htm\"/>");
    out_line(out, "\t<pagebreak fname=\"std_pagebreak.htm\"/>");
    out_line(out, "</report>");
    return out_close(out);
}

// An empty row spanning both columns, used to space the blocks of the main report table.
const char* const MAIN_REPORT_SPACER_ROW = "<tr><td colspan=\"2\">&nbsp;</td></tr>";

// Wraps the given lines, each indented by a tab, in a centred main_report table, so each line sits
// directly inside that table.
int write_main_report_page(const char* dir, const char* name, const char* const* lines,
                           std::size_t count, char* name_out) {
    Out_file out;
    if (!out_open(out, dir, name, name_out)) return 0;
    out_line(out, "<table class=\"main_report\" align=\"center\">");
    for (std::size_t i = 0; lines && i < count; ++i) out_line(out, {"\t", lines[i]});
    out_line(out, "</table>");
    return out_close(out);
}
