// root.xml, the index document, and its element writers.

#include "kit/root_xml.h"

#include <cstdio>
#include <cstring>

#include "kit/cp1251.h"
#include "kit/kit.h"
#include "kit/text.h"

// Written as the signature attribute of the root Device element.
const char* const ROOT_SIGNATURE = "$5EC01A37";

// Returns nullptr when the path under the output prefix is too long (kit_output_path then records
// ENAMETOOLONG) or when the writer cannot be created. On success the Device element is left open
// for the caller's items, and root_xml_finish must close the document.
Xml_writer* root_xml_begin() {
    char path[KIT_PATH_SIZE + 256];
    if (!kit_output_path(path, sizeof path, "root.xml")) return nullptr;
    Xml_writer* w = xml_create(path);
    if (!w) return nullptr;
    xml_open_element(w, "Device");
    xml_add_attribute(w, "signature", ROOT_SIGNATURE);
    return w;
}

// The period comes from kit_state, so this needs the data period filled first. The standard driver
// resets it to {0,0} and calls write_data_xml before write_root_xml.
void root_xml_finish(Xml_writer* w, u16 format_id, u16 format_ver, const char* layout_name) {
    root_write_param_descr_ref(w, format_id, format_ver);
    root_write_data_ref(w);
    root_write_report_ref(w, layout_name);
    root_write_op_time(w, kit_state.data_period.begin, kit_state.data_period.end);
    xml_finish(w);
}

namespace {

// clean_dump_text turns control bytes into '_', drops trailing blanks, writes "0" for an empty
// text and escapes the XML specials before the item is written.
void write_clean_item(Xml_writer* w, const char* element, const char* text, const char* caption) {
    char val[CLEAN_TEXT_ROOM];
    clean_dump_text(text, val);
    xml_write_val_item(w, element, val, caption);
}

void format_date(char* out, std::size_t room, const Time_fields* t) {
    // The stored year is an offset from 2000, so 24 prints as 2024.
    std::snprintf(out, room, "%02d.%02d.%4d", t->day, t->month, t->year + 2000);
}

// The first `n` bytes of a text.
void cut_text(char* out, std::size_t room, const char* in, std::size_t n) {
    // Copying stops at the text's end, after n bytes, or when only the terminator's byte is left
    // in out. With n 9, "ABCDEFGHIJK" becomes "ABCDEFGHI".
    std::size_t i = 0;
    while (in[i] && i < n && i + 1 < room) {
        out[i] = in[i];
        ++i;
    }
    out[i] = 0;
}

} // namespace

void root_write_kran_name(Xml_writer* w, const char* text) {
    write_clean_item(w, "KranName", text, CP1251("Наименование крана"));
}

void root_write_kran_number(Xml_writer* w, const char* text) {
    write_clean_item(w, "KranNumber", text, CP1251("Номер крана"));
}

void root_write_device_number(Xml_writer* w, const char* text) {
    write_clean_item(w, "DeviceNumber", text, CP1251("Номер прибора"));
}

void root_write_device_name(Xml_writer* w, const char* text) {
    write_clean_item(w, "DeviceName", text, CP1251("Наименование прибора"));
}

void root_write_q_max(Xml_writer* w, float q_max) {
    char val[64];
    // One decimal, rounded half up: 12.25 gives "12.3". Values with more than 7 integer digits
    // come out in scientific form.
    format_float_fixed1(q_max, val);
    xml_write_val_item(w, "q_max", val, CP1251("Максимальная грузоподъёмность, т"));
}

void root_write_import_dt(Xml_writer* w, const Time_fields* t) {
    char val[64];
    // Unlike the val items, this element carries the value and its DTformat as attributes, with
    // the caption as its text.
    std::snprintf(val, sizeof val, "%02d.%02d.%4d %02d:%02d:%02d", t->day, t->month, t->year + 2000, t->hour,
                  t->minute, t->second);
    if (!xml_open_element(w, "ImportDT")) return;
    xml_add_attribute(w, "val", val);
    xml_add_attribute(w, "DTformat", "dd.MM.yyyy hh:mm:ss");
    xml_add_text(w, CP1251("Дата и время считывания"));
    xml_close_element(w);
}

void root_write_install_date(Xml_writer* w, const Time_fields* t) {
    char val[64];
    format_date(val, sizeof val, t);
    xml_write_val_item(w, "devInstallDate", val, CP1251("Дата установки прибора"));
}

void root_write_setup_date(Xml_writer* w, const Time_fields* t) {
    char val[64];
    format_date(val, sizeof val, t);
    xml_write_val_item(w, "devSetupDate", val, CP1251("Дата настройки прибора"));
}

void root_write_param_descr_ref(Xml_writer* w, u16 format_id, u16 format_ver) {
    char fname[32];
    // Example: format_id 7 and version 3 give "007-03.xml".
    std::snprintf(fname, sizeof fname, "%03d-%02d.xml", format_id, format_ver);
    if (!xml_open_element(w, "flDevParamDescr")) return;
    xml_add_attribute(w, "fname", fname);
    xml_close_element(w);
}

void root_write_data_ref(Xml_writer* w) {
    if (!xml_open_element(w, "flDevData")) return;
    xml_add_attribute(w, "fname", "data.xml");
    xml_close_element(w);
}

void root_write_report_ref(Xml_writer* w, const char* layout_name) {
    if (!xml_open_element(w, "flDevReport")) return;
    xml_add_attribute(w, "fname", layout_name);
    xml_close_element(w);
}

void root_write_op_time(Xml_writer* w, double begin, double end) {
    char b[64], e[64];
    int y, mo, d, h, mi, s;
    datetime_to_parts(begin, &y, &mo, &d, &h, &mi, &s);
    std::snprintf(b, sizeof b, "%04u/%02u/%02u %02u:%02u:%02u", unsigned(y), unsigned(mo), unsigned(d), unsigned(h),
                  unsigned(mi), unsigned(s));
    datetime_to_parts(end, &y, &mo, &d, &h, &mi, &s);
    std::snprintf(e, sizeof e, "%04u/%02u/%02u %02u:%02u:%02u", unsigned(y), unsigned(mo), unsigned(d), unsigned(h),
                  unsigned(mi), unsigned(s));
    if (!xml_open_element(w, "devOpTime")) return;
    xml_add_attribute(w, "BeginDT", b);
    xml_add_attribute(w, "EndDT", e);
    xml_add_attribute(w, "DTformat", "yyyy/MM/dd hh:mm:ss");
    xml_close_element(w);
}

void root_join_two_part_name(const Basic_info* info, char* out, u32 room) {
    // name2 is cut to 31 characters and joined to name with one blank: "A" and "B" give "A B".
    std::snprintf(out, room, "%s %.31s", info->name, info->name2);
}

namespace {

enum Root_form { ROOT_STANDARD, ROOT_TWO_PART_NAME, ROOT_UNCUT, ROOT_UTF8_NAME };

void write_root_xml_form(const Kit_definition* kit, Root_form form) {
    // Only the two-part form reads the 114 layout; the other forms use the 82 layout.
    const Basic_info_layout* layout = form == ROOT_TWO_PART_NAME ? &BASIC_INFO_114 : &BASIC_INFO_82;
    Basic_info info;
    float q_max = 0;
    Format_info format;
    // The dump is read completely and closed before root.xml is created.
    Dump_file dump = kit_open_dump();
    read_basic_info(dump, layout, &info);
    read_max_val(dump, &q_max);
    read_format_info(dump, &format);
    dump_close(dump);

    Xml_writer* w = root_xml_begin();
    // If root.xml cannot be made, no item is written; the failure is already recorded for the
    // output check.
    if (!w) return;

    char name[2 * BASIC_TEXT_ROOM + 2];
    if (form == ROOT_TWO_PART_NAME) root_join_two_part_name(&info, name, sizeof name);
    else if (form == ROOT_UTF8_NAME) kit_cp1251::utf8_to_cp1251(info.name, name, sizeof name);
    else std::snprintf(name, sizeof name, "%s", info.name);
    root_write_kran_name(w, name);
    root_write_q_max(w, q_max);
    root_write_import_dt(w, &info.import_dt);
    char number[BASIC_TEXT_ROOM], device[BASIC_TEXT_ROOM];
    // Every form except the uncut one keeps the first 9 bytes of the number and device texts.
    // cut_text still bounds the result by the buffer.
    const std::size_t cut = form == ROOT_UNCUT ? BASIC_TEXT_ROOM : 9;
    cut_text(number, sizeof number, info.number, cut);
    cut_text(device, sizeof device, info.device, cut);
    root_write_kran_number(w, number);
    root_write_device_number(w, device);
    root_write_install_date(w, &info.install_date);
    const Time_fields* setup = &info.setup_date;
    // A setup date with year 0 falls back to the install date, except in the uncut form, which
    // writes it as stored.
    if (form != ROOT_UNCUT && info.setup_date.year == 0) setup = &info.install_date;
    root_write_setup_date(w, setup);
    root_xml_finish(w, format.format_id, format.format_ver, "std_report.xml");
}

} // namespace

// The four entry points differ only in the form passed to the shared writer.
void write_root_xml_standard(const Kit_definition* kit) { write_root_xml_form(kit, ROOT_STANDARD); }
void write_root_xml_two_part_name(const Kit_definition* kit) { write_root_xml_form(kit, ROOT_TWO_PART_NAME); }
void write_root_xml_uncut(const Kit_definition* kit) { write_root_xml_form(kit, ROOT_UNCUT); }
void write_root_xml_utf8_name(const Kit_definition* kit) { write_root_xml_form(kit, ROOT_UTF8_NAME); }
