/*
 * Writes root.xml and data.xml for the four newer boom-crane kits. Each writer reads its records
 * from the dump before it opens an XML writer. A Newer_form value picks the per-kit differences:
 * the motor-hour record size, counters for one or two hoists, the load-class layout, and the
 * boom-kind text forms. data.xml is written in a fixed order: the counters and frame sizes,
 * closing LLItable, the load classes, then tables 4, 5 (018-01 only), 3 and 2, the koord and feat
 * tables, closing TableList, and last the frame lists.
 */
#include "boom_documents.h"

#include "boom_elements.h"
#include "boom_records.h"
#include "boom_typed_tables.h"
#include "kit/cp1251.h"
#include "kit/data_xml.h"
#include "kit/root_xml.h"
#include "qvb002/elements.h"

namespace boom_newer {

// Every record is read and the dump closed before the writer opens, so the early return on a
// failed writer leaves no dump open.
void write_root_xml_custom(const Kit_definition*) {
    Basic_info info;
    Param_val_94 param;
    Format_info format;
    Dump_file dump = kit_open_dump();
    read_basic_info(dump, &BASIC_INFO_82, &info);
    read_param_val_94(dump, &param);
    read_format_info(dump, &format);
    dump_close(dump);

    Xml_writer* w = root_xml_begin();
    if (!w) return;
    root_write_kran_name(w, info.name);
    qvb002::write_MaxQ(w, param.base.MaxQ);
    root_write_import_dt(w, &info.import_dt);
    root_write_kran_number(w, info.number);
    root_write_device_number(w, info.device);
    root_write_install_date(w, &info.install_date);
    root_write_setup_date(w, &info.setup_date);
    // The format id and version read from the dump go out with custom_report.xml as the layout
    // name.
    root_xml_finish(w, format.format_id, format.format_ver, "custom_report.xml");
}

namespace {

// One value for each kit that shares this data.xml writer.
enum Newer_form { FORM_002_06, FORM_002_07, FORM_017_01, FORM_018_01 };

// Only 017-01 and 018-01 use the boom-kind texts, the output scheme and the scheme-dependent
// outputs.
bool boom_kind_form(Newer_form form) { return form == FORM_017_01 || form == FORM_018_01; }

// Writes LDtable4 from the base part of param_val. Which boom elements it writes depends on
// type_str.
void write_technical_parameters(Xml_writer* w, const qvb002::Param_val_62& p, Newer_form form) {
    xml_open_element(w, "LDtable4");
    xml_add_attribute(w, "Title", CP1251("Технические параметры"));
    qvb002::write_MaxQ(w, p.MaxQ);
    qvb002::write_MinQ(w, p.MinQ);
    qvb002::write_MaxR(w, p.MaxR);
    qvb002::write_MedR(w, p.MedR);
    qvb002::write_MinR(w, p.MinR);
    qvb002::write_MaxH1(w, p.MaxH1);
    qvb002::write_MaxH2(w, p.MaxH2);
    qvb002::write_MinH(w, p.MinH);
    qvb002::write_MaxS(w, p.MaxS, qvb002::MAX_S_PATH);
    qvb002::write_MaxV(w, p.MaxV);
    if (boom_kind_form(form)) write_type_str_kind(w, p.type_str);
    else qvb002::write_type_str(w, p.type_str);
    // When type_str is 0, only angle_str is written. Any other value writes the two const_str
    // values in its place.
    if (p.type_str == 0) {
        if (boom_kind_form(form)) write_angle_str_kind(w, p.angle_str);
        else qvb002::write_angle_str_coded(w, p.angle_str);
    } else {
        qvb002::write_const_str_nomove(w, p.const_str_nomove);
        qvb002::write_const_str_move(w, p.const_str_move);
    }
    qvb002::write_MaxQ1(w, p.MaxQ1);
    qvb002::write_MaxQ2(w, p.MaxQ2);
    qvb002::write_MaxQ3(w, p.MaxQ3);
    xml_close_element(w);
}

// The scheme limit is 5 for 018-01 and 4 for 017-01. A scheme above the limit is shown as "?".
void write_movement_limits(Xml_writer* w, const qvb002::Ogr& ogr, Newer_form form) {
    xml_open_element(w, "LDtable3");
    xml_add_attribute(w, "Title", CP1251("Ограничения движений"));
    qvb002::write_ogr_limits(w, ogr);
    qvb002::write_fkoord_hook(w, ogr);
    qvb002::write_fkoord_str(w, ogr);
    qvb002::write_fdatput(w, ogr, qvb002::FDATPUT_PATH);
    qvb002::write_fdatleb2(w, ogr);
    qvb002::write_ffeat_func_on_pair(w, ogr);
    qvb002::write_ffeat2_on(w, ogr, qvb002::FFEAT2_INPUT2);
    if (boom_kind_form(form)) write_fin3_ffeat3_scheme(w, ogr, form == FORM_018_01 ? 5 : 4);
    else qvb002::write_fin3_pair(w, ogr);
    xml_close_element(w);
}

// Writes LDtable2: input 2 in its three-way form, input 3, then the outputs in the form of the
// kit.
void write_inputs_outputs(Xml_writer* w, const qvb002::Ogr& ogr, Newer_form form) {
    xml_open_element(w, "LDtable2");
    xml_add_attribute(w, "Title", CP1251("Входы/выходы"));
    qvb002::write_In2_three_way(w, ogr);
    qvb002::write_In3(w, ogr);
    if (boom_kind_form(form)) write_outputs_by_scheme(w, ogr);
    else qvb002::write_outputs(w, ogr);
    xml_close_element(w);
}

// Writes the whole data.xml for one kit. The dump stays open until the end, because the koord,
// feat and frame-list writers read from it after the tables.
void write_data_xml_form(const Kit_definition* kit, Newer_form form) {
    Dump_file dump = kit_open_dump();
    Kran_life_newer life;
    qvb002::Ogr ogr;
    Param_val_94 param;
    // 002-06 reads the 56-byte life record and 002-07 the 88-byte one. 017-01 and 018-01 both read
    // 160 bytes.
    const u32 life_size = form == FORM_002_06   ? KRAN_LIFE_56_SIZE
                          : form == FORM_002_07 ? KRAN_LIFE_88_SIZE
                                                : KRAN_LIFE_160_SIZE;
    read_kran_life_newer(dump, life_size, &life);
    qvb002::read_ogr(dump, &ogr);
    read_param_val_94(dump, &param);
    // The frame counts are taken now because their sizes go into LLItable, which closes before the
    // frame lists are written.
    const u32 tpchr_count = frame_section_count(dump, "tpchr");
    const u32 tp_count = frame_section_count(dump, "tp");

    Xml_writer* w = data_xml_open();
    // The dump is closed here because the normal close at the end is never reached.
    if (!w) {
        dump_close(dump);
        return;
    }
    // Only 018-01 writes the two-hoist counter set.
    if (form == FORM_018_01) write_counters_two_hoists(w, life);
    else write_counters_one_hoist(w, life);
    data_write_tpchr_size(w, int(tpchr_count));
    data_write_tp_size(w, int(tp_count));
    // The counters and both frame sizes must come before this close.
    xml_close_element(w);  // LLItable

    // 002-06 uses five load classes. 018-01 writes separate "main" and "aux" distributions. 002-07
    // and 017-01 fall to the typed form.
    switch (form) {
    case FORM_002_06: qvb002::data_write_load_classes_5(w, life.load_class); break;
    case FORM_018_01:
        data_write_load_classes_lift(w, life.load_class, CP1251("Распределение рабочих циклов"), "main");
        data_write_load_classes_lift(w, life.aux_class,
                                     CP1251("Распределение рабочих циклов вспомогательного подъёма"), "aux");
        break;
    default: data_write_load_classes_typed(w, life.load_class); break;
    }
    write_technical_parameters(w, param.base, form);
    if (form == FORM_018_01) write_aux_parameters(w, param);
    write_movement_limits(w, ogr, form);
    write_inputs_outputs(w, ogr, form);
    // Without a dump, the koord, feat and frame-list parts are left out, and the rest is still
    // written from the records read above.
    if (dump) {
        write_ldtables_koord(dump, w);
        write_ldtables_feat(dump, w);
    }
    // TableList closes before the frame lists, which follow as its siblings.
    xml_close_element(w);  // TableList
    if (dump) data_write_frame_lists(w, dump, kit);
    xml_finish(w);
    dump_close(dump);
}

} // namespace

// Each kit's entry point only fixes the form.
void write_data_xml_newer_002_06(const Kit_definition* kit) { write_data_xml_form(kit, FORM_002_06); }
void write_data_xml_newer_002_07(const Kit_definition* kit) { write_data_xml_form(kit, FORM_002_07); }
void write_data_xml_newer_017_01(const Kit_definition* kit) { write_data_xml_form(kit, FORM_017_01); }
void write_data_xml_newer_018_01(const Kit_definition* kit) { write_data_xml_form(kit, FORM_018_01); }

} // namespace boom_newer
