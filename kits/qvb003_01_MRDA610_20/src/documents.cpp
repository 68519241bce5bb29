// root.xml and data.xml of the MRDA kits in the crane dump form.

#include <cstdio>
#include <cstring>

#include "kit/cp1251.h"
#include "kit/data_xml.h"
#include "kit/root_xml.h"
#include "kit/text.h"
#include "mrda_lift/mrda_lift.h"
#include "qvb002/documents.h"
#include "qvb002/elements.h"

namespace mrda_lift {

// ---------------------------------------------------------------------------
// root.xml

namespace {

// Chooses between the two root.xml variants. ROOT_NO_NAME leaves out the crane name, writes the
// crane and device numbers through the qvb002 trim and cut writers and names report_pl2p.xml.
// ROOT_MAX_Q adds the crane name, uses the kit layer's number writers and names std_report.xml.
enum Root_form { ROOT_NO_NAME, ROOT_MAX_Q };

// Numbers are written whole in both forms (the kit layer's 9-character cut
// does not apply to these kits).
void write_root(Root_form form) {
    // Every value is copied out of the dump before the writer starts, so the dump can be closed
    // first. q_max starts at 0, so MaxQ is written as 0 if read_max_val does not set it.
    Basic_info info;
    float q_max = 0;
    Format_info format;
    Dump_file dump = kit_open_dump();
    read_basic_info(dump, &BASIC_INFO_82, &info);
    read_max_val(dump, &q_max);
    read_format_info(dump, &format);
    dump_close(dump);

    Xml_writer* w = root_xml_begin();
    // If the writer cannot be started, nothing is written. The dump is already closed, so nothing
    // is left to release.
    if (!w) return;
    // The crane name appears only in the ROOT_MAX_Q form and goes before MaxQ.
    if (form == ROOT_MAX_Q) root_write_kran_name(w, info.name);
    qvb002::write_MaxQ(w, q_max);
    root_write_import_dt(w, &info.import_dt);
    if (form == ROOT_NO_NAME) {
        qvb002::root_write_kran_number_trim(w, info.number);
        qvb002::root_write_device_number_cut(w, info.device);
    } else {
        root_write_kran_number(w, info.number);
        root_write_device_number(w, info.device);
    }
    root_write_install_date(w, &info.install_date);
    // A setup date without a year was never set: the installation date stands for it.
    root_write_setup_date(w, info.setup_date.year == 0 ? &info.install_date : &info.setup_date);
    root_xml_finish(w, format.format_id, format.format_ver, form == ROOT_NO_NAME ? "report_pl2p.xml" : "std_report.xml");
}

// Formats v with format_float_fixed1 into a local buffer, then writes it as a val item with its
// caption. The bQ and Np_TO counters of data.xml use it.
void write_fixed1(Xml_writer* w, const char* name, float v, const char* caption) {
    char val[64];
    format_float_fixed1(v, val);
    xml_write_val_item(w, name, val, caption);
}

} // namespace

void write_root_xml_no_name(const Kit_definition*) { write_root(ROOT_NO_NAME); }
void write_root_xml_max_q(const Kit_definition*) { write_root(ROOT_MAX_Q); }

// ---------------------------------------------------------------------------
// data.xml

void data_write_q_sum_bq(Xml_writer* w, float v) {
    write_fixed1(w, "bQ", v, CP1251("Суммарная приведённая масса поднятых грузов"));
}

void data_write_np_to(Xml_writer* w, float v) {
    write_fixed1(w, "Np_TO", v, CP1251("Порог характеристического числа для следующего ТО"));
}

void data_write_load_classes_ldtable1(Xml_writer* w, const Cycle_counts* counts) {
    data_write_load_classes_named(w, counts, "LDtable1");
}

// Decodes the 16-byte kran_optime section as four floats at offsets 0, 4, 8 and 12, in the order
// mch, q_sum, np, np_to. The result tells whether the section was found.
bool read_kran_optime_16(Dump_file dump, Kran_optime_16* out) {
    u8 bytes[16];
    const bool found = dump_read_section(dump, "kran_optime", bytes, sizeof bytes);
    out->mch = get_f32(bytes);
    out->q_sum = get_f32(bytes + 4);
    out->np = get_f32(bytes + 8);
    out->np_to = get_f32(bytes + 12);
    return found;
}

// Nothing is written if the dump cannot be opened. Otherwise the dump stays open to the end,
// because data_write_frame_lists reads the frame sections from it.
void write_data_xml_ldtable1(const Kit_definition* kit) {
    Dump_file dump = kit_open_dump();
    if (!dump) return;
    Cycle_counts cycles;
    Kran_optime_16 optime;
    read_cycle_counts(dump, &cycles);
    read_kran_optime_16(dump, &optime);
    const u32 tpchr_count = frame_section_count(dump, "tpchr");
    const u32 tp_count = frame_section_count(dump, "tp");

    Xml_writer* w = data_xml_open();
    if (!w) {
        dump_close(dump);
        return;
    }
    // The counters follow in the order bMch, bNp, bQ, Np_TO, then the tpchr and tp section sizes,
    // all before LLItable is closed.
    data_write_c_sum(w, cycles.count, CYCLE_CLASSES);
    // The counters are written as stored (no no-value patterns replaced).
    qvb002::write_bMch_float(w, optime.mch);
    qvb002::write_bNp_float(w, optime.np);
    data_write_q_sum_bq(w, optime.q_sum);
    data_write_np_to(w, optime.np_to);
    data_write_tpchr_size(w, int(tpchr_count));
    data_write_tp_size(w, int(tp_count));
    xml_close_element(w);  // LLItable
    // Each close ends the innermost open element, so LDtable1 lands in TableList after the closed
    // LLItable.
    data_write_load_classes_ldtable1(w, &cycles);
    xml_close_element(w);  // TableList
    data_write_frame_lists(w, dump, kit);
    xml_finish(w);
    dump_close(dump);
}

} // namespace mrda_lift
