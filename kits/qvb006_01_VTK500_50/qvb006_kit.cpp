/*
 * Reads the qvb006 kits' device records from the dump into plain structs and turns them into the
 * kit's data.xml and root.xml. write_data_xml_winches drives data.xml. It opens the dump and fills
 * a Data_sources from "kran_life", "param_val" and the two frame sections. It then writes the
 * long-term items, the per-winch cycle tables and the technical table in that order, and one bool
 * picks the two- or three-winch captions and extra items. write_root_xml_device_date reads every
 * record and closes the dump before it creates root.xml. The element names written here are the
 * paths the report templates read back.
 */
#include "qvb006_kit.h"

#include <cstdio>
#include <cstring>

#include "boom_records.h"
#include "kit/cp1251.h"
#include "kit/data_xml.h"
#include "kit/frames.h"
#include "kit/kit.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "kit/text.h"

// Element count of a true array. Applied to a pointer it would divide the pointer size instead, so
// it is only used on the local tables declared in this file.
#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

// ---------------------------------------------------------------------------
// Device records.

const Basic_info_layout BASIC_INFO_88 = {
    BASIC_INFO_88_SIZE, 0, 32, 0, 0, 32, 16, 54, 16, 70, 76, 82,
};

// Reads the common fields through the shared layout. It then reads the whole section again into a
// local buffer to get the commissioning date, which has no slot in BASIC_INFO_88. The result only
// tells whether the first read found the section.
bool read_basic_info_88(Dump_file dump, Basic_info_88* out) {
    const bool found = read_basic_info(dump, &BASIC_INFO_88, &out->info);
    u8 b[BASIC_INFO_88_SIZE];
    dump_read_section(dump, "basic_info", b, sizeof b);
    // The packed time starts at byte 48, between the crane number (32, 16 bytes) and the device
    // number at 54.
    out->device_date = get_time_fields(b + 48);
    return found;
}

// Copies the 56-byte "param_val" section field by field at fixed offsets. The same struct serves
// both kits: the winch-3 fields sit at the end (46, 48, 52), and byte 3 is skipped so that the
// first float is at 4.
bool read_param_val_56(Dump_file dump, Param_val_56* out) {
    u8 b[PARAM_VAL_56_SIZE];
    const bool found = dump_read_section(dump, "param_val", b, sizeof b);
    out->mode_work = b[0];
    out->number_dat_q1 = b[1];
    out->number_dat_q2 = b[2];
    out->max_q1 = get_f32(b + 4);
    out->max_q2 = get_f32(b + 8);
    out->sum_q = get_f32(b + 12);
    out->console_q = get_f32(b + 16);
    out->hook_q1 = get_f32(b + 20);
    out->hook_q2 = get_f32(b + 24);
    out->zahvat_q = get_f32(b + 28);
    out->spad_kanat_q = get_f32(b + 32);
    out->max_v = get_f32(b + 36);
    out->time_wind = b[40];
    out->delta_q = b[41];
    out->f_bvn = b[42];
    out->f_dsv = b[43];
    out->f_block_on = b[44];
    out->f_button_on = b[45];
    out->number_dat_q3 = b[46];
    // max_q3 and hook_q3 close the record: 52 + 4 = 56 = PARAM_VAL_56_SIZE.
    out->max_q3 = get_f32(b + 48);
    out->hook_q3 = get_f32(b + 52);
    return found;
}

// Reads the 208-byte "kran_life" section: the engine-hour count, three arrays of 13 load-class
// counters and the b_ service values between and after them.
bool read_kran_life_208(Dump_file dump, Kran_life_208* out) {
    u8 b[KRAN_LIFE_208_SIZE];
    const bool found = dump_read_section(dump, "kran_life", b, sizeof b);
    out->mch = get_u16(b);
    // Each winch's 13 u32 counters are contiguous: winch 1 at 6..57, winch 2 at 62..113, winch 3
    // at 152..203. For example, class 13 of winch 3 (i = 12) is read at 152 + 48 = 200.
    for (int i = 0; i < WINCH_CLASSES; ++i) {
        out->cycles1[i] = get_u32(b + 6 + 4 * i);
        out->cycles2[i] = get_u32(b + 62 + 4 * i);
        out->cycles3[i] = get_u32(b + 152 + 4 * i);
    }
    // b_to starts right after winch 2's counters end at 113.
    out->b_to = get_u16(b + 114);
    out->b_kp = get_f32(b + 116);
    out->b_np1 = get_f32(b + 120);
    out->b_np2 = get_f32(b + 124);
    out->b_q = b[128];
    out->b_u = b[129];
    out->b_a = b[130];
    out->b_mch_q1 = get_u16(b + 132);
    out->b_mch_q2 = get_u16(b + 134);
    out->b_mch_car = get_u16(b + 136);
    out->b_mch_move_kran = get_u16(b + 138);
    out->b_num_q1 = get_u32(b + 140);
    out->b_num_q2 = get_u32(b + 144);
    // b_np3 lies after the third counter array at 204 and fills the last four of the 208 bytes.
    out->b_np3 = get_f32(b + 204);
    return found;
}

// Maps mode_work to caption text. Index 0 and the last entry are "?", and any value past the table
// is clamped to the last index, so an unknown mode also prints "?".
const char* mode_work_text(u8 mode_work, bool three_winches) {
    static const char* const two[] = {
        "?",
        CP1251("одна лебедка"),
        CP1251("две лебедки"),
        CP1251("сумма с двух лебедок"),
        CP1251("защита от перекоса при подъеме контейнера"),
        "?",
    };
    // The three-winch table spells with ё and adds modes 5 and 6, so its "?" moves to index 7.
    static const char* const three[] = {
        "?",
        CP1251("одна лебёдка"),
        CP1251("две лебёдки"),
        CP1251("сумма с двух лебёдок №1 и №2"),
        CP1251("защита лебёдки №1 от перекоса при подъёме контейнера"),
        CP1251("три лебёдки"),
        CP1251("сумма с трёх лебёдок №1, №2, №3"),
        "?",
    };
    // Example: mode_work 6 gives the three-winch sum caption in the three-winch kit. In the
    // two-winch kit, 6 is not below COUNT_OF(two) = 6, so index 5 is used and the text is "?".
    if (three_winches) return three[mode_work < COUNT_OF(three) ? mode_work : COUNT_OF(three) - 1];
    return two[mode_work < COUNT_OF(two) ? mode_work : COUNT_OF(two) - 1];
}

// ---------------------------------------------------------------------------
// data.xml.

namespace {

// Load classes of a winch table (stored escaped).
const char* const LOAD_CLASS_CAPTIONS[WINCH_CLASSES] = {
    "&lt;10",   "[10;20)",  "[20;30)",  "[30;40)",   "[40;50)",   "[50;60)", "[60;70)",
    "[70;80)",  "[80;90)",  "[90;100)", "[100;115)", "[115;125]", "&gt;125",
};

// Formats v in decimal. The 32 bytes hold any long long, which has at most 19 digits plus a sign.
void int_item(Xml_writer* w, const char* name, long long v, const char* caption) {
    char val[32];
    std::snprintf(val, sizeof val, "%lld", v);
    xml_write_val_item(w, name, val, caption);
}

// Writes v with the given number of decimal places through format_float_fixed. The bNp, MaxQ and
// weight items use 1 place; bKp uses 2.
void fixed_item(Xml_writer* w, const char* name, float v, int digits, const char* caption) {
    char val[64];
    format_float_fixed(v, 7, digits, val);
    xml_write_val_item(w, name, val, caption);
}

// Writes prefix followed by v in decimal: prefix "U" and v 5 give "U5". With the empty or
// one-letter prefixes used here, the text is at most four characters.
void prefixed_item(Xml_writer* w, const char* name, const char* prefix, u8 v, const char* caption) {
    char val[16];
    std::snprintf(val, sizeof val, "%s%u", prefix, unsigned(v));
    xml_write_val_item(w, name, val, caption);
}

// Yes/no text for a flag byte; any nonzero value counts as yes.
const char* yes_no(u8 v) { return v ? CP1251("да") : CP1251("нет"); }

// Everything data.xml needs from the dump, collected before data.xml is opened.
struct Data_sources {
    Kran_life_208 life;
    Param_val_56 param;
    // Entry counts of the "tpchr" and "tp" frame sections, written as the two size items at the
    // end of LLItable.
    u32 tpchr_count, tp_count;
};

// Captions of the items whose spelling differs between the two kits.
struct Winch_captions {
    const char* c_sum1;
    const char* c_sum2;
    // Captions of bNp1 and bNp2. Winch 3's caption is inline at its only use, since only the
    // three-winch kit writes it.
    const char* np1;
    const char* np2;
    const char* dat_q1;
    const char* dat_q2;
    const char* max_q1;
    const char* max_q2;
    const char* sum_q;
    const char* hook_q1;
    const char* hook_q2;
};

// Captions of the two-winch kit, which mostly spell with е.
const Winch_captions TWO_WINCH = {
    CP1251("Количество рабочих циклов лебедки №1"),
    CP1251("Количество рабочих циклов лебедки №2"),
    CP1251("Характеристическое число лебедки №1"),
    CP1251("Характеристическое число лебедки №2"),
    CP1251("Количество датчиков лебедки №1"),
    CP1251("Количество датчиков лебедки №2"),
    CP1251("Грузоподъемность лебедки №1, т"),
    CP1251("Грузоподъемность лебедки №2, т"),
    CP1251("Cуммарная грузоподъёмность двух лебёдок, т"),   // Latin C first
    CP1251("Вес крюка лебедки №1, т"),
    CP1251("Вес крюка лебедки №2, т"),
};

// Captions of the three-winch kit, spelled with ё. The hook weights are captioned as load-handling
// devices instead of hooks.
const Winch_captions THREE_WINCH = {
    CP1251("Количество рабочих циклов лебёдки №1"),
    CP1251("Количество рабочих циклов лебёдки №2"),
    CP1251("Характеристическое число лебёдки №1"),
    CP1251("Характеристическое число лебёдки №2"),
    CP1251("Количество датчиков лебёдки №1"),
    CP1251("Количество датчиков лебёдки №2"),
    CP1251("Грузоподъёмность лебёдки №1, т"),
    CP1251("Грузоподъёмность лебёдки №2, т"),
    CP1251("Cуммарная грузоподъёмность лебёдок, т"),   // Latin C first
    CP1251("Вес грузозахватного приспособления лебёдки №1, т"),
    CP1251("Вес грузозахватного приспособления лебёдки №2, т"),
};

// Writes the LLItable items in this order: cycle totals, engine hours, service values, then the
// frame section sizes. The names must match the LLI() paths in the templates; for example,
// "bMchQ1" is read back as Data/TableList/LLItable/bMchQ1/@val.
void write_lli_items(Xml_writer* w, const Data_sources& s, bool three) {
    const Kran_life_208& k = s.life;
    const Winch_captions& c = three ? THREE_WINCH : TWO_WINCH;
    if (three) {
        // Each total is the sum of that winch's 13 class counters, computed by
        // boom_newer::sum_counters.
        int_item(w, "c_sum1", boom_newer::sum_counters(k.cycles1, WINCH_CLASSES), c.c_sum1);
        int_item(w, "c_sum2", boom_newer::sum_counters(k.cycles2, WINCH_CLASSES), c.c_sum2);
        int_item(w, "c_sum3", boom_newer::sum_counters(k.cycles3, WINCH_CLASSES),
                 CP1251("Количество рабочих циклов лебёдки №3"));
    } else {
        // The two-winch totals go through the exported writers, which carry captions spelled with
        // е.
        data_write_c_sum1(w, k.cycles1, WINCH_CLASSES);
        data_write_c_sum2(w, k.cycles2, WINCH_CLASSES);
    }
    // data_write_mch takes a float, so the u16 engine-hour count is converted.
    data_write_mch(w, float(k.mch));
    int_item(w, "bTO", k.b_to, CP1251("Время до ТО"));
    fixed_item(w, "bKp", k.b_kp, 2, CP1251("Коэфф. распределения нагрузок"));
    fixed_item(w, "bNp1", k.b_np1, 1, c.np1);
    fixed_item(w, "bNp2", k.b_np2, 1, c.np2);
    // bNp3 follows bNp2 only in the three-winch kit, matching the extra row of qvb006_02's
    // kran_optime.xsl.
    if (three) fixed_item(w, "bNp3", k.b_np3, 1, CP1251("Характеристическое число лебёдки №3"));
    prefixed_item(w, "bQ", "", k.b_q, CP1251("Режим нагружения"));
    prefixed_item(w, "bU", "U", k.b_u, CP1251("Класс использования"));
    prefixed_item(w, "bA", "A", k.b_a, CP1251("Группа режимов работы крана"));
    int_item(w, "bMchQ1", k.b_mch_q1, CP1251("Моточасы работы лебёдки №1"));
    int_item(w, "bMchQ2", k.b_mch_q2, CP1251("Моточасы работы лебёдки №2"));
    int_item(w, "bMchCAR", k.b_mch_car, CP1251("Моточасы мех.передвиж. грузовой тележки"));
    int_item(w, "bMchMoveKRAN", k.b_mch_move_kran, CP1251("Моточасы мех.передвиж. крана"));
    int_item(w, "bNumQ1", i32(k.b_num_q1), CP1251("Количество включений лебёдки №1"));
    int_item(w, "bNumQ2", i32(k.b_num_q2), CP1251("Количество включений лебёдки №2"));
    data_write_tpchr_size(w, int(s.tpchr_count));
    data_write_tp_size(w, int(s.tp_count));
}

// Writes the LDtable2 items that kran_tech.xsl reads through TECH(). The winch-3 items are
// inserted right after their winch-2 siblings, and only in the three-winch kit.
void write_tech_items(Xml_writer* w, const Param_val_56& p, bool three) {
    const Winch_captions& c = three ? THREE_WINCH : TWO_WINCH;
    // mode_work is written as its caption text, not as a number.
    xml_write_val_item(w, "mode_work", mode_work_text(p.mode_work, three), CP1251("Режим работы крана:"));
    int_item(w, "number_dat_q1", p.number_dat_q1, c.dat_q1);
    int_item(w, "number_dat_q2", p.number_dat_q2, c.dat_q2);
    if (three) int_item(w, "number_dat_q3", p.number_dat_q3, CP1251("Количество датчиков лебёдки №3"));
    fixed_item(w, "MaxQ1", p.max_q1, 1, c.max_q1);
    fixed_item(w, "MaxQ2", p.max_q2, 1, c.max_q2);
    if (three) fixed_item(w, "MaxQ3", p.max_q3, 1, CP1251("Грузоподъёмность лебёдки №3, т"));
    fixed_item(w, "SumQ", p.sum_q, 1, c.sum_q);
    fixed_item(w, "ConsoleQ", p.console_q, 1, CP1251("Грузоподъёмность на консоли, т"));
    fixed_item(w, "HookQ1", p.hook_q1, 1, c.hook_q1);
    fixed_item(w, "HookQ2", p.hook_q2, 1, c.hook_q2);
    if (three) fixed_item(w, "HookQ3", p.hook_q3, 1, CP1251("Вес грузозахватного приспособления лебёдки №3, т"));
    fixed_item(w, "ZahvatQ", p.zahvat_q, 1, CP1251("Вес для контроля захвата, т"));
    fixed_item(w, "SpadKanatQ", p.spad_kanat_q, 1, CP1251("Вес для контроля спадания канатов, т"));
    fixed_item(w, "MaxV", p.max_v, 1, CP1251("Максимальная скорость ветра, м/с"));
    int_item(w, "TimeWind", p.time_wind, CP1251("Усреднение показаний времени ДСВ, сек"));
    int_item(w, "DeltaQ", p.delta_q, CP1251("Перекос между группами датчиков (режим №4), %"));
    xml_write_val_item(w, "f_bvn", yes_no(p.f_bvn), CP1251("Наличие БВН:"));
    xml_write_val_item(w, "f_dsv", yes_no(p.f_dsv), CP1251("Наличие ДСВ:"));
    xml_write_val_item(w, "f_BlockOn", yes_no(p.f_block_on), CP1251("Наличие блокировки:"));
    // Unlike the other flags, f_ButtonOn reads as on/off rather than yes/no.
    xml_write_val_item(w, "f_ButtonOn", p.f_button_on ? CP1251("вкл.") : CP1251("откл."),
                       CP1251("Включение кнопки для снятия блокировки:"));
}

// The close after write_lli_items ends LLItable and the close after LDtable2 ends TableList, as
// their comments mark. The cycle tables and the technical table must therefore be written between
// those two closes, in this order.
void write_data_xml_winches(const Kit_definition* kit, bool three) {
    Dump_file dump = kit_open_dump();
    Data_sources s;
    read_kran_life_208(dump, &s.life);
    read_param_val_56(dump, &s.param);
    s.tpchr_count = frame_section_count(dump, "tpchr");
    s.tp_count = frame_section_count(dump, "tp");

    Xml_writer* w = data_xml_open();
    // If data.xml can't be created, the dump is still closed and nothing is written.
    if (!w) {
        dump_close(dump);
        return;
    }
    write_lli_items(w, s, three);
    xml_close_element(w);  // LLItable
    // The three-winch kit adds LDtable3. cycles_all3.xsl reads LDtable, LDtable1 and LDtable3 side
    // by side.
    if (three) {
        data_write_winch_cycles(w, "LDtable", CP1251("Рабочие циклы лебёдки №1"), s.life.cycles1);
        data_write_winch_cycles(w, "LDtable1", CP1251("Рабочие циклы лебёдки №2"), s.life.cycles2);
        data_write_winch_cycles(w, "LDtable3", CP1251("Рабочие циклы лебёдки №3"), s.life.cycles3);
    } else {
        data_write_winch_cycles(w, "LDtable", CP1251("Рабочие циклы лебедки №1"), s.life.cycles1);
        data_write_winch_cycles(w, "LDtable1", CP1251("Рабочие циклы лебедки №2"), s.life.cycles2);
    }
    // If LDtable2 can't be opened, its items are skipped but TableList is still closed.
    if (xml_open_element(w, "LDtable2")) {
        xml_add_attribute(w, "Title", CP1251("Технические параметры"));
        write_tech_items(w, s.param, three);
        xml_close_element(w);
    }
    xml_close_element(w);  // TableList
    // Frame lists need the dump, so they are left out when kit_open_dump returned nothing.
    if (dump) data_write_frame_lists(w, dump, kit);
    xml_finish(w);
    dump_close(dump);
}

} // namespace

// Writes the sum of winch 1's n class counters as "c_sum1", with the two-winch caption.
void data_write_c_sum1(Xml_writer* w, const u32* counts, u8 n) {
    int_item(w, "c_sum1", boom_newer::sum_counters(counts, n), CP1251("Количество рабочих циклов лебедки №1"));
}

void data_write_c_sum2(Xml_writer* w, const u32* counts, u8 n) {
    int_item(w, "c_sum2", boom_newer::sum_counters(counts, n), CP1251("Количество рабочих циклов лебедки №2"));
}

// Writes one cycle table as a chart: the element's attributes, then items C1 to C13 with the
// load-class captions. counts must hold WINCH_CLASSES values, because the loop always runs 13
// times.
void data_write_winch_cycles(Xml_writer* w, const char* element, const char* title, const u32* counts) {
    if (!xml_open_element(w, element)) return;
    xml_add_attribute(w, "Title", title);
    xml_add_attribute(w, "View", "chart");
    xml_add_attribute(w, "Xlabel", CP1251("степень нагрузки, %"));
    xml_add_attribute(w, "Ylabel", CP1251("кол-во циклов"));
    for (int i = 0; i < WINCH_CLASSES; ++i) {
        char name[8];
        // Names start at 1, so counts[0] becomes "C1" and counts[12] becomes "C13", the names that
        // CLASS_ROWS and ALL3_ROW read.
        std::snprintf(name, sizeof name, "C%u", unsigned(i + 1));
        int_item(w, name, i32(counts[i]), LOAD_CLASS_CAPTIONS[i]);
    }
    xml_close_element(w);
}

// Entry points for Kit_definition::write_data_xml; the qvb006_01 kit uses the two-winch one.
void write_data_xml_two_winch(const Kit_definition* kit) { write_data_xml_winches(kit, false); }
void write_data_xml_three_winch(const Kit_definition* kit) { write_data_xml_winches(kit, true); }

// ---------------------------------------------------------------------------
// root.xml.

void root_write_device_date(Xml_writer* w, const Time_fields* t) {
    // The year is stored as an offset from 2000: day 5, month 3, year 21 print as "05.03.2021".
    char val[32];
    std::snprintf(val, sizeof val, "%02d.%02d.%4d", t->day, t->month, t->year + 2000);
    xml_write_val_item(w, "device_date", val, CP1251("Дата ввода крана в экплуатацию"));
}

// Reads basic_info, param_val and the format info, then closes the dump before root.xml is
// created, so the writing below never touches the dump.
void write_root_xml_device_date(const Kit_definition* kit) {
    (void)kit;
    Basic_info_88 basic;
    Param_val_56 param;
    Format_info format;
    Dump_file dump = kit_open_dump();
    read_basic_info_88(dump, &basic);
    read_param_val_56(dump, &param);
    read_format_info(dump, &format);
    dump_close(dump);

    char path[KIT_PATH_SIZE + 256];
    // If the output path doesn't fit or the file can't be created, no root.xml is written.
    if (!kit_output_path(path, sizeof path, "root.xml")) return;
    Xml_writer* w = xml_create(path);
    if (!w) return;
    const Basic_info& info = basic.info;
    xml_open_element(w, "Device");
    xml_add_attribute(w, "signature", ROOT_SIGNATURE);
    root_write_kran_name(w, info.name);
    // q_max is winch 1's capacity max_q1.
    root_write_q_max(w, param.max_q1);
    root_write_import_dt(w, &info.import_dt);
    root_write_kran_number(w, info.number);
    // This is the element basic_info.xsl reads as Device/device_date/@val.
    root_write_device_date(w, &basic.device_date);
    root_write_device_number(w, info.device);
    root_write_install_date(w, &info.install_date);
    root_write_setup_date(w, &info.setup_date);
    // The format id and version come from the dump, and the report file named is "std_report.xml".
    root_xml_finish(w, format.format_id, format.format_ver, "std_report.xml");
}
