// root.xml and data.xml of the 2011-2016 boom-crane kits.

#include "qvb002/documents.h"

#include <cstdio>
#include <cstring>

#include "kit/cp1251.h"
#include "kit/data_xml.h"
#include "kit/output.h"
#include "kit/root_xml.h"
#include "kit/text.h"
#include "qvb002/elements.h"
#include "qvb002/sections.h"

namespace qvb002 {

namespace {

// Only spaces are removed, not tabs or other blanks.
void trim_trailing_blanks(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

// A dump text as an attribute value, escaped (bytes unfit for XML as '_').
void write_safe_item(Xml_writer* w, const char* name, const char* text, const char* caption) {
    // The escaped copy is limited to CLEAN_TEXT_ROOM bytes.
    char val[CLEAN_TEXT_ROOM];
    xml_escape(text, val, sizeof val);
    xml_write_val_item(w, name, val, caption);
}

} // namespace

// ---------------------------------------------------------------------------
// root.xml

void root_write_kran_name_trimmed(Xml_writer* w, const char* text) {
    // The copy is cut to BASIC_TEXT_ROOM - 1 bytes before trimming.
    char t[BASIC_TEXT_ROOM];
    std::snprintf(t, sizeof t, "%s", text);
    trim_trailing_blanks(t);
    write_safe_item(w, "KranName", t, CP1251("Наименование крана"));
}

void root_write_kran_number_trim(Xml_writer* w, const char* text) {
    char t[BASIC_TEXT_ROOM];
    std::snprintf(t, sizeof t, "%s", text);
    trim_trailing_blanks(t);
    // A number that is empty or all blanks is written as "0", so the value is never empty.
    if (!t[0]) std::strcpy(t, "0");
    write_safe_item(w, "KranNumber", t, CP1251("Номер крана"));
}

// Keeps only the leading run of printable ASCII bytes. For example "A12\x01xyz" becomes "A12", and
// a leading control byte gives "0".
void root_write_device_number_cut(Xml_writer* w, const char* text) {
    char t[BASIC_TEXT_ROOM];
    std::size_t n = 0;
    for (; text[n] && n + 1 < sizeof t; ++n) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        if (c < 0x20 || c >= 0x80) break;
        t[n] = char(c);
    }
    t[n] = 0;
    trim_trailing_blanks(t);
    if (!t[0]) std::strcpy(t, "0");
    write_safe_item(w, "DeviceNumber", t, CP1251("Номер прибора"));
}

namespace {

enum Root_form { ROOT_OLDER, ROOT_MAXQ_UNCUT };

// All sections are read and the dump is closed before writing begins. Read results are not
// checked, so a missing param_val section gives MaxQ 0.
void write_root(Root_form form) {
    Basic_info info;
    Param_val_62 param;
    Format_info format;
    Dump_file dump = kit_open_dump();
    read_basic_info(dump, &BASIC_INFO_82, &info);
    read_param_val_62(dump, &param);
    read_format_info(dump, &format);
    dump_close(dump);

    Xml_writer* w = root_xml_begin();
    // The dump is already closed, so returning here leaves nothing open.
    if (!w) return;
    if (form == ROOT_OLDER) root_write_kran_name_trimmed(w, info.name);
    else root_write_kran_name(w, info.name);
    write_MaxQ(w, param.MaxQ);
    root_write_import_dt(w, &info.import_dt);
    if (form == ROOT_OLDER) {
        root_write_kran_number_trim(w, info.number);
        root_write_device_number_cut(w, info.device);
    } else {
        root_write_kran_number(w, info.number);
        root_write_device_number(w, info.device);
    }
    root_write_install_date(w, &info.install_date);
    root_write_setup_date(w, &info.setup_date);
    // The format id and version read from the dump go into the finished root.xml together with the
    // report name.
    root_xml_finish(w, format.format_id, format.format_ver, "std_report.xml");
}

} // namespace

void write_root_xml_older(const Kit_definition*) { write_root(ROOT_OLDER); }
void write_root_xml_maxq_uncut(const Kit_definition*) { write_root(ROOT_MAXQ_UNCUT); }

// ---------------------------------------------------------------------------
// data.xml

namespace {

enum Data_form { DATA_01, DATA_03, DATA_05, DATA_04, DATA_041 };

// The caller closes each table with xml_close_element after writing its items.
void open_table(Xml_writer* w, const char* name, const char* title) {
    xml_open_element(w, name);
    xml_add_attribute(w, "Title", title);
}

void write_tech_table(Xml_writer* w, const Param_val_62& p, Data_form form) {
    const bool head_angle = form == DATA_04 || form == DATA_041;
    open_table(w, "LDtable4", CP1251("Технические параметры"));
    write_MaxQ(w, p.MaxQ);
    write_MinQ(w, p.MinQ);
    write_MaxR(w, p.MaxR);
    write_MedR(w, p.MedR);
    write_MinR(w, p.MinR);
    write_MaxH1(w, p.MaxH1);
    write_MaxH2(w, p.MaxH2);
    write_MinH(w, p.MinH);
    write_MaxS(w, p.MaxS, head_angle ? MAX_S_HEAD_ANGLE : MAX_S_PATH);
    write_MaxV(w, p.MaxV);
    write_type_str(w, p.type_str);
    // Type 0 (beam boom) writes the angle: as a flag in form 01, coded in 03 and 05, and not at
    // all in 04 and 041. Any other type writes the two boom constants.
    if (p.type_str != 0) {
        write_const_str_nomove(w, p.const_str_nomove);
        write_const_str_move(w, p.const_str_move);
    } else if (form == DATA_01) {
        write_angle_str_flag(w, p.angle_str);
    } else if (form == DATA_03 || form == DATA_05) {
        write_angle_str_coded(w, p.angle_str);
    }
    write_MaxQ1(w, p.MaxQ1);
    write_MaxQ2(w, p.MaxQ2);
    write_MaxQ3(w, p.MaxQ3);
    xml_close_element(w);
}

void write_limits_table(Xml_writer* w, const Ogr& o, Data_form form) {
    const bool head = form == DATA_04 || form == DATA_041;
    open_table(w, "LDtable3", CP1251("Ограничения движений"));
    write_ogr_limits(w, o);
    write_fkoord_hook(w, o);
    write_fkoord_str(w, o);
    write_fdatput(w, o, head ? FDATPUT_HEAD : FDATPUT_PATH);
    // The boom-head forms write the inverted/normal func_on pair and the plain extra chart, and
    // have no fdatleb2.
    if (head) {
        write_ffeat_func_on_pair(w, o);
        write_ffeat2_on(w, o, FFEAT2_PLAIN);
    } else if (form == DATA_01) {
        write_fdatleb2(w, o);
        write_ffeat_func_on(w, o);
        write_ffeat2_on(w, o, FFEAT2_REEVING);
    } else {
        write_fdatleb2(w, o);
        write_ffeat_func_on_pair(w, o);
        write_ffeat2_on(w, o, FFEAT2_INPUT2);
        write_fin3_pair(w, o);
    }
    xml_close_element(w);
}

void write_io_table(Xml_writer* w, const Ogr& o, Data_form form) {
    open_table(w, "LDtable2", CP1251("Входы/выходы"));
    // Form 01 has no input 3 and a two-way In2; forms 03 and 05 use the three-way In2 and In3.
    if (form == DATA_01) {
        write_In2_two_way(w, o);
    } else {
        write_In2_three_way(w, o);
        write_In3(w, o);
    }
    write_outputs(w, o);
    xml_close_element(w);
}

// When the dump cannot be opened, nothing is written.
void write_data(const Kit_definition* kit, Data_form form) {
    Dump_file dump = kit_open_dump();
    if (!dump) return;
    Kran_life_44 life44;       // 38 bytes read into its base for the 38-byte forms
    Kran_life_46 life46;
    // Zeroing first keeps the record that is not read (life46 outside form 05) and the three
    // counters of life44 beyond the 38 bytes at zero.
    std::memset(&life44, 0, sizeof life44);
    std::memset(&life46, 0, sizeof life46);
    // Form 05 reads the 46-byte record, 041 the 44-byte one, and all other forms the 38-byte one
    // into life44.base.
    if (form == DATA_05) read_kran_life_46(dump, &life46);
    else if (form == DATA_041) read_kran_life_44(dump, &life44);
    else read_kran_life_38(dump, &life44.base);
    Ogr ogr;
    Param_val_62 param;
    read_ogr(dump, &ogr);
    read_param_val_62(dump, &param);
    const u32 tpchr_count = frame_section_count(dump, "tpchr");
    const u32 tp_count = frame_section_count(dump, "tp");

    Xml_writer* w = data_xml_open();
    // The dump has to be closed on this path too, since it stays open until the frame lists are
    // written.
    if (!w) {
        dump_close(dump);
        return;
    }
    const Kran_life_38& life = life44.base;
    // The same five class counters feed both the sum in the counter table and the cycle chart
    // below.
    const u32* classes = form == DATA_05 ? life46.load_class : life.load_class;
    data_write_c_sum(w, classes, LOAD_CLASS_COUNT);
    // Form 05 takes every counter from the 46-byte record, prints bQ with three decimals and
    // splits bA into the actual and passport halves.
    if (form == DATA_05) {
        write_motor_hours_46(w, life46);
        write_bKm(w, life46.bKm);
        write_bQ_fixed3(w, life46.bQ);
        write_bNp(w, life46.bNp);
        write_bU(w, life46.bU);
        write_bA_fact(w, life46.bA);
        write_bA_pasport(w, life46.bA);
    } else {
        // Form 041 prints motor hours as an integer and adds the R, H and Az counters. All other
        // forms print one fixed-1 motor-hour value.
        if (form == DATA_041) {
            write_bMch_int(w, life.bMch);
            write_bMchR(w, life44.bMchR);
            write_bMchH(w, life44.bMchH);
            write_bMchAz(w, life44.bMchAz);
        } else {
            write_bMch_fixed1(w, life.bMch);
        }
        write_bKm(w, life.bKm);
        write_bQ_fixed1(w, life.bQ);
        write_bNp(w, life.bNp);
        write_bU(w, life.bU);
        write_bA(w, life.bA);
    }
    data_write_tpchr_size(w, int(tpchr_count));
    data_write_tp_size(w, int(tp_count));
    // The counter table ends after the frame section counts, before the cycle chart opens its own
    // table.
    xml_close_element(w);  // LLItable
    data_write_load_classes_5(w, classes);
    write_tech_table(w, param, form);
    write_limits_table(w, ogr, form);
    // The boom-head forms 04 and 041 have no inputs/outputs table.
    if (form == DATA_01 || form == DATA_03 || form == DATA_05) write_io_table(w, ogr, form);
    if (form == DATA_05 || form == DATA_04 || form == DATA_041) {
        write_ldtables_koord_168(dump, w);
        // Forms 04 and 041 write the typed load charts and form 05 the untyped ones; forms 01 and
        // 03 write neither charts nor coordinate tables.
        write_ldtables_feat_256(dump, w, form != DATA_05);
    }
    xml_close_element(w);  // TableList
    // The frame lists are written after TableList closes and still read from the open dump.
    data_write_frame_lists(w, dump, kit);
    xml_finish(w);
    dump_close(dump);
}

} // namespace

void write_data_xml_qvb002_01(const Kit_definition* kit) { write_data(kit, DATA_01); }
void write_data_xml_qvb002_03(const Kit_definition* kit) { write_data(kit, DATA_03); }
void write_data_xml_qvb002_05(const Kit_definition* kit) { write_data(kit, DATA_05); }
void write_data_xml_qvb002_04(const Kit_definition* kit) { write_data(kit, DATA_04); }
void write_data_xml_qvb002_041(const Kit_definition* kit) { write_data(kit, DATA_041); }

// ---------------------------------------------------------------------------
// feat.txt and koord.txt

namespace {

// Lines end in CR LF.
void put_line(Kit_file* f, const char* text) {
    kit_file_puts(f, text);
    kit_file_puts(f, "\r\n");
}

void put_points_head(Kit_file* f, const char* title, const char* head) {
    put_line(f, title);
    put_line(f, head);
}

} // namespace

void write_feat_txt(const Kit_definition*) {
    Feat_256 feat;
    Dump_file dump = kit_open_dump();
    const bool found = read_feat_256(dump, &feat);
    dump_close(dump);
    if (!found) return;  // no load charts in the dump: no file
    Kit_file out;
    Kit_file* f = &out;
    if (!kit_open_output(f, "feat.txt")) return;
    put_line(f, CP1251("Грузовые характеристики"));
    put_line(f, "");
    // Chart 1 comes from q1/r1 and chart 2 from q2/r2, printed with R before Q although the record
    // stores Q first.
    const char* const titles[2] = {CP1251("ГХ для 2-х кратной запасовки"), CP1251("ГХ для 4-х кратной запасовки")};
    const float* const reach[2] = {feat.r1, feat.r2};
    const float* const capacity[2] = {feat.q1, feat.q2};
    for (int c = 0; c < 2; ++c) {
        if (c) put_line(f, "");
        put_points_head(f, titles[c], CP1251("\tR, м\tQ, т"));
        // Sixteen rows per chart, numbered from 00. For example R 12.5 and Q 4 print as
        // "[03]:\t12.5\t 4.0".
        for (int i = 0; i < FEAT_POINTS; ++i)
            kit_file_printf(f, "[%02d]:\t%4.1f\t%4.1f\r\n", i, double(reach[c][i]), double(capacity[c][i]));
    }
    kit_file_close(f);
}

void write_koord_txt(const Kit_definition*) {
    Koord_168 k;
    Dump_file dump = kit_open_dump();
    const bool found = read_koord_168(dump, &k);
    dump_close(dump);
    if (!found) return;  // no coordinate protection in the dump: no file
    Kit_file out;
    Kit_file* f = &out;
    if (!kit_open_output(f, "koord.txt")) return;
    const char* const head = CP1251("\tx, м\ty, м");
    put_line(f, CP1251("Параметры координатной защиты"));
    put_line(f, "");
    const char* const titles[2] = {CP1251("Координатная защита стрелы"), CP1251("Координатная защита крюка")};
    const i8* const xs[2] = {k.boom_x, k.hook_x};
    const i8* const ys[2] = {k.boom_y, k.hook_y};
    for (int t = 0; t < 2; ++t) {
        if (t) put_line(f, "");
        put_points_head(f, titles[t], head);
        // Forty rows per table, the signed whole-metre bytes printed as integers.
        for (int i = 0; i < KOORD_POINTS; ++i) kit_file_printf(f, "[%02d]:\t%4d\t%4d\r\n", i, int(xs[t][i]), int(ys[t][i]));
    }
    const char* const platforms[2] = {CP1251("Площадка-1"), CP1251("Площадка-2")};
    const i8* const corners[2] = {k.platform1, k.platform2};  // x1, x2, y1, y2
    for (int p = 0; p < 2; ++p) {
        put_line(f, "");
        put_points_head(f, platforms[p], head);
        // Corners are stored as x1, x2, y1, y2 and printed as points (x1, y1) and (x2, y2). For
        // example {-3, 5, 2, 9} prints rows -3 2 and 5 9.
        kit_file_printf(f, "[%02d]:\t%4d\t%4d\r\n", 0, int(corners[p][0]), int(corners[p][2]));
        kit_file_printf(f, "[%02d]:\t%4d\t%4d\r\n", 1, int(corners[p][1]), int(corners[p][3]));
    }
    kit_file_close(f);
}

// Each writer opens its own dump, so a missing feat or koord section skips only its own file.
void write_feat_koord_txt(const Kit_definition* kit) {
    write_feat_txt(kit);
    write_koord_txt(kit);
}

} // namespace qvb002
