// root.xml and data.xml of the MRDA701 kits.

#include <cstdio>

#include "kit/data_xml.h"
#include "kit/root_xml.h"
#include "mrda701.h"

// Everything needed is read and the dump closed before the writer opens. If root_xml_begin fails,
// nothing is written. The kit argument is not used.
void write_root_xml_report_pl2p(const Kit_definition*) {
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
    root_write_kran_name(w, info.name);
    root_write_q_max(w, q_max);
    root_write_import_dt(w, &info.import_dt);
    root_write_kran_number(w, info.number);
    root_write_device_number(w, info.device);
    root_write_install_date(w, &info.install_date);
    root_write_setup_date(w, &info.setup_date);
    root_xml_finish(w, format.format_id, format.format_ver, "report_pl2p.xml");
}

void write_data_xml_trips(const Kit_definition* kit) {
    Dump_file dump = kit_open_dump();
    Cycle_counts cycles;
    Overload_counts blocks;
    Kran_optime optime;
    read_cycle_counts(dump, &cycles);
    read_overload_counts_12(dump, &blocks);   // missing: three zero counts
    // Only Mch, q_sum and Np (offsets 0, 4, 8) are used, so the 12 bytes the
    // second record version keeps give the same values.
    read_kran_optime(dump, &optime);
    // The counts are taken before the writer opens, while the dump is still open.
    const u32 tpchr_count = frame_section_count(dump, "tpchr");
    const u32 tp_count = frame_section_count(dump, "tp");

    Xml_writer* w = data_xml_open();
    // When the writer cannot open, the dump is still closed before returning.
    if (!w) {
        dump_close(dump);
        return;
    }
    data_write_c_sum(w, cycles.count, CYCLE_CLASSES);
    data_write_b_sum(w, blocks.count, 3);
    data_write_mch(w, optime.mch);
    data_write_np(w, optime.np);
    data_write_q_sum(w, optime.q_sum);
    data_write_tpchr_size(w, int(tpchr_count));
    data_write_tp_size(w, int(tp_count));
    // The closes must follow this order: LLItable ends before the load and overload charts, and
    // TableList ends before the frame lists.
    xml_close_element(w);  // LLItable
    data_write_load_classes(w, &cycles);
    data_write_overload_classes_trips(w, &blocks);
    xml_close_element(w);  // TableList
    // Frame lists are written only when the dump opened. dump_close is still reached on both
    // paths.
    if (dump) data_write_frame_lists(w, dump, kit);
    xml_finish(w);
    dump_close(dump);
}
