/*
 * Writes root.xml and data.xml for the kits that report motor hours, and their own report
 * templates. For root.xml the dump is opened, the 114-byte single-name basic information and the
 * format information are read from it, and the dump is closed. The items are then written with
 * either machine captions or crane captions. For data.xml the code writes the motor-hour float of
 * the kran_optime section, the tpchr frame count and the frame lists. The two template tables
 * share a head and a tail of writers and differ only by three standard operating-time sheets
 * placed between them.
 */
#include "motor_hours_kits.h"

#include <cstring>
#include <iterator>
#include <string>

#include "kit/cp1251.h"
#include "kit/data_xml.h"
#include "kit/dump.h"
#include "kit/kit.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "kit/text.h"

namespace {

// Byte limit of the name field in root.xml.
enum { MACHINE_TEXT_FIELD = 32 };

// The text up to its zero byte (at most `width` bytes), trailing blanks
// removed, escaped for an attribute (bytes unfit for XML as '_').
void machine_text(const char* text, char* out, std::size_t width) {
    // Copies at most width bytes, stops at the first zero byte and keeps one byte for the
    // terminator. Trailing blanks are dropped, so "AB  " becomes "AB". out must have
    // CLEAN_TEXT_ROOM bytes for the escaped text.
    char buffer[CLEAN_TEXT_ROOM];
    std::size_t n = 0;
    for (; n < width && n + 1 < sizeof buffer && text[n]; ++n) buffer[n] = text[n];
    while (n > 0 && buffer[n - 1] == ' ') --n;
    buffer[n] = 0;
    xml_escape(buffer, out, CLEAN_TEXT_ROOM);
}

enum Root_names { MACHINE_NAMES, CRANE_NAMES };

// Everything is read and the dump closed before the writer opens; if root_xml_begin fails, nothing
// is written.
void write_root_xml_114(Root_names names) {
    Basic_info info;
    Format_info format;
    Dump_file dump = kit_open_dump();
    read_basic_info(dump, &BASIC_INFO_114_SINGLE_NAME, &info);
    read_format_info(dump, &format);
    dump_close(dump);

    Xml_writer* w = root_xml_begin();
    if (!w) return;
    if (names == MACHINE_NAMES) root_write_machine_name(w, info.name);
    else root_write_kran_name(w, info.name);
    root_write_import_dt(w, &info.import_dt);
    if (names == MACHINE_NAMES) root_write_machine_number(w, info.number);
    else root_write_kran_number(w, info.number);
    root_write_device_number(w, info.device);
    root_write_install_date(w, &info.install_date);
    root_write_setup_date(w, &info.setup_date);
    root_xml_finish(w, format.format_id, format.format_ver, "std_report.xml");
}

} // namespace

// Names are cut at 32 bytes. The element is KranName, which the machine basic_info.xsl reads.
void root_write_machine_name(Xml_writer* w, const char* text) {
    char val[CLEAN_TEXT_ROOM];
    machine_text(text, val, MACHINE_TEXT_FIELD);
    xml_write_val_item(w, "KranName", val, CP1251("Наименование машины"));
}

// An empty or all-blank number is written as 0.
void root_write_machine_number(Xml_writer* w, const char* text) {
    char val[CLEAN_TEXT_ROOM];
    machine_text(text, val, BASIC_TEXT_ROOM - 1);
    if (!val[0]) std::strcpy(val, "0");
    xml_write_val_item(w, "KranNumber", val, CP1251("Номер машины"));
}

void write_root_xml_machine(const Kit_definition*) { write_root_xml_114(MACHINE_NAMES); }
void write_root_xml_crane_114(const Kit_definition*) { write_root_xml_114(CRANE_NAMES); }

void write_data_xml_motor_hours(const Kit_definition* kit) {
    Dump_file dump = kit_open_dump();
    // Starts as zeros, so if the read fills nothing, get_f32 sees four zero bytes and the motor
    // hours read as 0.0.
    u8 mch[4] = {};
    dump_read_section(dump, "kran_optime", mch, sizeof mch);
    const u32 tpchr_count = frame_section_count(dump, "tpchr");

    Xml_writer* w = data_xml_open();
    // If data.xml cannot be opened, the dump is still closed and nothing is written.
    if (!w) {
        dump_close(dump);
        return;
    }
    data_write_mch(w, get_f32(mch));
    data_write_tpchr_size(w, int(tpchr_count));
    xml_close_element(w);  // LLItable
    xml_close_element(w);  // TableList
    // Frame lists are written only when the dump opened; the header items above are written either
    // way.
    if (dump) data_write_frame_lists(w, dump, kit);
    xml_finish(w);
    dump_close(dump);
}

// ---------------------------------------------------------------------------
// Own templates.

int write_tpl_machine_basic_info_xsl(const char* dir, char* name_out) {
    // Three rows; unlike the lift sheet there is no setup date row. The XSL_VALUE_OF pieces are
    // joined to the literal text at compile time inside CP1251.
    const Xsl_row rows[] = {
        {CP1251("Модель машины; заводской номер:"),
         CP1251(XSL_VALUE_OF("Device/KranName/@val") "; №" XSL_VALUE_OF("Device/KranNumber/@val"))},
        {CP1251("Прибор безопасности:"), CP1251("%SYSTEM_NAME%; №" XSL_VALUE_OF("Device/DeviceNumber/@val"))},
        {CP1251("Дата установки прибора безопасности на машину:"), XSL_VALUE_OF("Device/devInstallDate/@val")},
    };
    return write_xsl_rows_sheet(dir, "basic_info.xsl", nullptr, 0, rows, std::size(rows), name_out);
}

// Same file name and Mch path as the lift kran_optime.xsl, but with a machine heading.
int write_tpl_machine_kran_optime_xsl(const char* dir, char* name_out) {
    const char* const heads[] = {CP1251("Наработка машины")};
    const Xsl_row rows[] = {
        {CP1251("\"Моточасы\", час:"), XSL_VALUE_OF("Data/TableList/LLItable/Mch/@val")},
    };
    return write_xsl_rows_sheet(dir, "kran_optime.xsl", heads, std::size(heads), rows, std::size(rows), name_out);
}

int write_tpl_machine_front_page_htm(const char* dir, char* name_out) {
    // The spacer keeps a leading tab to line up with the other lines. lines points into this
    // string, which lives until write_text_file returns. Empty strings give blank lines.
    const std::string spacer = std::string("\t") + MAIN_REPORT_SPACER_ROW;
    const char* const lines[] = {
        "<table class=\"main_report\" align=\"center\">",
        "\t<#apply_xsl src=root template=std_report_header.xsl>",
        spacer.c_str(),
        "",
        "\t<#apply_xsl src=root template=basic_info.xsl>",
        spacer.c_str(),
        spacer.c_str(),
        "",
        "\t<#apply_xsl src=data template=kran_optime.xsl>",
        spacer.c_str(),
        spacer.c_str(),
        "",
        "\t<#apply_xsl src=data template=std_report_sign.xsl>",
        "</table>",
    };
    return write_text_file(dir, "front_page.htm", lines, name_out);
}

// Head and tail shared by both tables below.
#define MACHINE_TEMPLATES_HEAD                                                                          \
    write_tpl_machine_basic_info_xsl, write_tpl_machine_front_page_htm, write_tpl_machine_kran_optime_xsl, \
        write_tpl_std_basic_info_MaxQ_xsl, write_tpl_std_basic_info_qmax_xsl,                           \
        write_tpl_std_blocks3_ovr_tbl1_xsl, write_tpl_std_blocks3_sw_tbl1_xsl, write_tpl_std_chart_opr_htm, \
        write_tpl_std_cycles5_xsl, write_tpl_std_cycles12_xsl, write_tpl_std_cycles13_1_xsl,            \
        write_tpl_std_cycles13_xsl, write_tpl_std_head_htm
#define MACHINE_TEMPLATES_TAIL                                                                          \
    write_tpl_std_pagebreak_htm, write_tpl_std_param_analog_xsl, write_tpl_std_param_digital_xsl,      \
        write_tpl_std_param_list_2p_htm, write_tpl_std_param_list_htm, write_tpl_std_report_header_xsl, \
        write_tpl_report_pl2p_xml, write_tpl_std_report_sign_xsl, write_tpl_std_report_xml,            \
        write_tpl_std_styles_css, write_tpl_std_table_opr_htm, write_tpl_std_table_ovr_htm,            \
        write_tpl_std_tail_htm

// QVB012 places the three std_kran_optime sheets between head and tail; QVB019 has head and tail
// only.
const Template_writer QVB012_TEMPLATE_TABLE_REST[QVB012_TEMPLATE_REST_COUNT] = {
    MACHINE_TEMPLATES_HEAD,
    write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl,
    write_tpl_std_kran_optime_bMch_bQ_bNp_xsl,
    write_tpl_std_kran_optime_Mch_qsum_Np_xsl,
    MACHINE_TEMPLATES_TAIL,
};

const Template_writer QVB019_TEMPLATE_TABLE_REST[QVB019_TEMPLATE_REST_COUNT] = {
    MACHINE_TEMPLATES_HEAD,
    MACHINE_TEMPLATES_TAIL,
};
