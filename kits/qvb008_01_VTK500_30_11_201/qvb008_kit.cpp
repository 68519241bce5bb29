/*
 * Writes root.xml for the qvb008 kits and assembles their four template tables.
 * write_root_xml_no_setup_date reads the basic information, the maximum load and the format from
 * the dump, and closes the dump before it opens the XML writer. Each stored text passes through
 * qvb008_xml_text before it becomes an item. The tables come from one macro that fixes 22 shared
 * writers and leaves five slots per table: two basic-info sheets, the overload sheet, the
 * digital-parameter sheet and the styles.
 */
#include "qvb008_kit.h"

#include <cstdio>
#include <cstring>

#include "kit/compact_docs.h"
#include "kit/cp1251.h"
#include "kit/kit.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "kit/text.h"
#include "qvb002/boom_templates.h"

// Copies at most CLEAN_TEXT_ROOM - 1 bytes, stopping at the terminator; a null in yields an empty
// text. Longer texts are cut before escaping. With trim set, "K-25  " becomes "K-25", and a text
// of blanks only becomes empty.
void qvb008_xml_text(const char* in, char* out, bool trim) {
    char raw[CLEAN_TEXT_ROOM];
    std::size_t n = 0;
    for (; in && in[n] && n + 1 < sizeof raw; ++n) raw[n] = in[n];
    if (trim)
        while (n > 0 && raw[n - 1] == ' ') --n;
    raw[n] = 0;
    xml_escape(raw, out, CLEAN_TEXT_ROOM);
}

// With no extra, or an extra without a layout, "std_report.xml" is used. The dump is closed before
// any XML is written. If root_xml_begin fails, nothing is written. The crane name keeps its
// blanks, while both numbers are trimmed.
void write_root_xml_no_setup_date(const Kit_definition* kit) {
    const auto* extra = static_cast<const Qvb008_kit_extra*>(kit->extra);
    const char* layout = extra && extra->report_layout ? extra->report_layout : "std_report.xml";
    Basic_info info;
    float q_max = 0;
    Format_info format;
    Dump_file dump = kit_open_dump();
    read_basic_info(dump, &BASIC_INFO_82, &info);
    read_max_val(dump, &q_max);
    read_format_info(dump, &format);
    dump_close(dump);

    Xml_writer* w = root_xml_begin();
    if (!w) return;
    char val[CLEAN_TEXT_ROOM];
    qvb008_xml_text(info.name, val, false);
    xml_write_val_item(w, "KranName", val, CP1251("Наименование крана"));
    root_write_q_max_captioned(w, q_max, CP1251("Максимальная грузоподъемность, т"));
    root_write_import_dt(w, &info.import_dt);
    qvb008_xml_text(info.number, val, true);
    xml_write_val_item(w, "KranNumber", val, CP1251("Номер крана"));
    qvb008_xml_text(info.device, val, true);
    xml_write_val_item(w, "DeviceNumber", val, CP1251("Номер прибора"));
    root_write_install_date(w, &info.install_date);
    root_xml_finish(w, format.format_id, format.format_ver, layout);
}

int qvb008_05_write_tpl_std_blocks3_ovr_tbl1_xsl(const char* dir, char* name_out) {
    return write_std_blocks3_ovr_tbl1_xsl_if(dir, name_out, "/Data/TableList/LDtable1");
}

// The 27 slots expand in order: MAXQ, QMAX and OVR are positions 2-4, DIGITAL is 17 and STYLES is
// 24. A shorter list would leave null writers at the end of a table sized
// QVB008_TEMPLATE_REST_COUNT, and a longer one fails to compile.
#define QVB008_TEMPLATE_ENTRIES(MAXQ, QMAX, OVR, DIGITAL, STYLES)                                              \
    write_tpl_front_page_htm, MAXQ, QMAX, OVR, write_tpl_std_blocks3_sw_tbl1_xsl, write_tpl_std_chart_opr_htm, \
        write_tpl_std_cycles5_xsl, write_tpl_std_cycles12_xsl, write_tpl_std_cycles13_1_xsl,                  \
        write_tpl_std_cycles13_xsl, write_tpl_std_head_htm, write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl, \
        write_tpl_std_kran_optime_bMch_bQ_bNp_xsl, write_tpl_std_kran_optime_Mch_qsum_Np_xsl,                 \
        write_tpl_std_pagebreak_htm, write_tpl_std_param_analog_xsl, DIGITAL, write_tpl_std_param_list_2p_htm, \
        write_tpl_std_param_list_htm, write_tpl_std_report_header_xsl, write_tpl_report_pl2p_xml,             \
        write_tpl_std_report_sign_xsl, write_tpl_std_report_xml, STYLES, write_tpl_std_table_opr_htm,         \
        write_tpl_std_table_ovr_htm, write_tpl_std_tail_htm

const Template_writer QVB008_TEMPLATE_TABLE_REST[QVB008_TEMPLATE_REST_COUNT] = {QVB008_TEMPLATE_ENTRIES(
    write_tpl_std_basic_info_MaxQ_xsl, write_tpl_std_basic_info_qmax_xsl, write_tpl_std_blocks3_ovr_tbl1_xsl,
    write_tpl_std_param_digital_xsl, write_tpl_std_styles_css)};

const Template_writer QVB008_01_TEMPLATE_TABLE_REST[QVB008_TEMPLATE_REST_COUNT] = {QVB008_TEMPLATE_ENTRIES(
    qvb002::write_tpl_std_basic_info_MaxQ_older_xsl, qvb002::write_tpl_std_basic_info_qmax_older_xsl,
    write_tpl_std_blocks3_ovr_tbl1_xsl, qvb002::write_tpl_std_param_digital_older_xsl,
    qvb002::write_tpl_std_styles_older_css)};

const Template_writer QVB008_03_TEMPLATE_TABLE_REST[QVB008_TEMPLATE_REST_COUNT] = {QVB008_TEMPLATE_ENTRIES(
    qvb002::write_tpl_std_basic_info_MaxQ_older_xsl, qvb002::write_tpl_std_basic_info_qmax_older_xsl,
    write_tpl_std_blocks3_ovr_tbl1_xsl, write_tpl_std_param_digital_xsl, write_tpl_std_styles_css)};

const Template_writer QVB008_05_TEMPLATE_TABLE_REST[QVB008_TEMPLATE_REST_COUNT] = {QVB008_TEMPLATE_ENTRIES(
    write_tpl_std_basic_info_MaxQ_xsl, write_tpl_std_basic_info_qmax_xsl,
    qvb008_05_write_tpl_std_blocks3_ovr_tbl1_xsl, write_tpl_std_param_digital_xsl, write_tpl_std_styles_css)};
