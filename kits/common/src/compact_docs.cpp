// root.xml with the device name and the compact long-term document.

#include "kit/compact_docs.h"

#include <cstdio>

#include "kit/cp1251.h"
#include "kit/data_xml.h"
#include "kit/kit.h"
#include "kit/root_xml.h"
#include "kit/text.h"

// q_max is written with one decimal, rounded half away from zero: 16 becomes "16.0".
void root_write_q_max_captioned(Xml_writer* w, float q_max, const char* caption) {
    char val[64];
    format_float_fixed1(q_max, val);
    xml_write_val_item(w, "q_max", val, caption);
}

// kit is unused. All three reads share one opened dump, which is closed before root.xml is begun,
// so a failed begin returns with no dump left open.
void write_root_xml_device_name_with(const Kit_definition* kit, const Basic_info_layout* layout,
                                     const char* q_max_caption) {
    (void)kit;
    Basic_info info;
    float q_max = 0;
    Format_info format;
    Dump_file dump = kit_open_dump();
    read_basic_info(dump, layout, &info);
    read_max_val(dump, &q_max);
    read_format_info(dump, &format);
    dump_close(dump);

    Xml_writer* w = root_xml_begin();
    if (!w) return;
    // The call order fixes the order of the elements in root.xml.
    root_write_kran_name(w, info.name);
    root_write_q_max_captioned(w, q_max, q_max_caption);
    root_write_import_dt(w, &info.import_dt);
    root_write_kran_number(w, info.number);
    root_write_device_number(w, info.device);
    root_write_device_name(w, format.system_name);
    root_write_install_date(w, &info.install_date);
    root_write_setup_date(w, &info.setup_date);
    root_xml_finish(w, format.format_id, format.format_ver, "std_report.xml");
}

void write_root_xml_device_name(const Kit_definition* kit) {
    write_root_xml_device_name_with(kit, &BASIC_INFO_82, CP1251("Максимальная грузоподъёмность, т"));
}

// Differs from write_root_xml_device_name only in the basic-info layout and in the caption, spelt
// with е instead of ё.
void write_root_xml_device_name_114(const Kit_definition* kit) {
    write_root_xml_device_name_with(kit, &BASIC_INFO_114_SINGLE_NAME, CP1251("Максимальная грузоподъемность, т"));
}

void write_data_xml_compact_with(const Kit_definition* kit, u32 optime_bytes) {
    Dump_file dump = kit_open_dump();
    Cycle_counts cycles;
    Overload_counts blocks;
    read_cycle_counts(dump, &cycles);
    read_overload_counts_12(dump, &blocks);
    // The buffer is zero-filled and the read is bounded to its 16 bytes, so a float past
    // optime_bytes reads as 0. With 8 bytes, Np at offset 8 is 0.
    u8 optime[16] = {};
    if (optime_bytes > sizeof optime) optime_bytes = sizeof optime;
    dump_read_section(dump, "kran_optime", optime, optime_bytes);
    const u32 tpchr_count = frame_section_count(dump, "tpchr");
    const u32 tp_count = frame_section_count(dump, "tp");

    Xml_writer* w = data_xml_open();
    if (!w) {
        dump_close(dump);
        return;
    }
    // Unlike write_data_xml_standard, b_sum and LDtable1 are always written, and Np and q_sum go
    // out as read, without data_np_value and data_q_sum_value.
    data_write_c_sum(w, cycles.count, CYCLE_CLASSES);
    data_write_b_sum(w, blocks.count, 3);
    // The floats lie at offsets 0 (Mch), 4 (q_sum) and 8 (Np), but Np is written before q_sum.
    data_write_mch(w, get_f32(optime));
    data_write_np(w, get_f32(optime + 8));
    data_write_q_sum(w, get_f32(optime + 4));
    data_write_tpchr_size(w, int(tpchr_count));
    data_write_tp_size(w, int(tp_count));
    xml_close_element(w);  // LLItable
    data_write_load_classes(w, &cycles);
    data_write_overload_classes(w, &blocks);
    xml_close_element(w);  // TableList
    // The frame lists follow the closed TableList and are written only when the dump was opened.
    if (dump) data_write_frame_lists(w, dump, kit);
    xml_finish(w);
    dump_close(dump);
}

// 12 bytes cover exactly the three floats.
void write_data_xml_compact(const Kit_definition* kit) { write_data_xml_compact_with(kit, 12); }
