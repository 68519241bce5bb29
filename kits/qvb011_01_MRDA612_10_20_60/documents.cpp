// Statistics record, seconds times, archive name, conversion driver,
// root.xml and data.xml of the lift kits.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kit/cp1251.h"
#include "kit/data_xml.h"
#include "kit/frames.h"
#include "kit/items.h"
#include "kit/output.h"
#include "kit/progress.h"
#include "kit/root_xml.h"
#include "kit/text.h"
#include "qvb011.h"

namespace qvb011 {

// ---------------------------------------------------------------------------
// Statistics record.

u32 lstat_size(Lstat_form form) {
    // Byte length of the "lstat" section for each layout. Any form other than the three named
    // ones, LSTAT_100 included, takes 100 bytes, which is where that layout's last field
    // (setup_time at offset 96) ends.
    switch (form) {
    case LSTAT_92: return 92;
    case LSTAT_148: return 148;
    case LSTAT_96: return 96;
    default: return 100;
    }
}

namespace {

void copy_text(char* out, const u8* field, u32 width) {
    // width < LSTAT_TEXT_ROOM in every form
    copy_text_field(out, field, width);
}

// Reads twelve consecutive 32-bit counters (48 bytes), so a class table ends 48 bytes after its
// start offset in each layout.
void get_classes(const u8* p, u32* out) {
    for (int i = 0; i < 12; ++i) out[i] = get_u32(p + 4 * i);
}

} // namespace

// Clearing the whole record first leaves at zero any field a layout does not carry. crane_classes
// and wind_warnings are filled only for LSTAT_148, so the other forms report zero crane cycles and
// zero warnings.
void decode_lstat(Lstat_form form, const u8* b, Lstat* out) {
    std::memset(out, 0, sizeof *out);
    // The layouts store the same fields in different orders and widths. blockings is 32 bits only
    // in LSTAT_100 and 16 bits elsewhere, and the lift number takes 16 bytes in LSTAT_92 but 18 in
    // the rest.
    switch (form) {
    case LSTAT_100:
        copy_text(out->device_number, b + 0, 10);
        copy_text(out->lift_number, b + 10, 18);
        out->blockings = get_u32(b + 28);
        out->motor_seconds = get_u32(b + 36);
        get_classes(b + 44, out->lift_classes);
        out->install_time = get_u32(b + 92);
        out->setup_time = get_u32(b + 96);
        break;
    case LSTAT_92:
        out->motor_seconds = get_u32(b + 0);
        get_classes(b + 8, out->lift_classes);
        out->blockings = get_u16(b + 56);
        copy_text(out->device_number, b + 58, 10);
        copy_text(out->lift_number, b + 68, 16);
        out->install_time = get_u32(b + 84);
        out->setup_time = get_u32(b + 88);
        break;
    case LSTAT_148:
        out->motor_seconds = get_u32(b + 0);
        get_classes(b + 12, out->lift_classes);
        get_classes(b + 60, out->crane_classes);
        out->blockings = get_u16(b + 108);
        out->wind_warnings = get_u16(b + 110);
        copy_text(out->device_number, b + 112, 10);
        copy_text(out->lift_number, b + 122, 18);
        out->install_time = get_u32(b + 140);
        out->setup_time = get_u32(b + 144);
        break;
    case LSTAT_96:
        copy_text(out->device_number, b + 0, 10);
        copy_text(out->lift_number, b + 10, 18);
        out->blockings = get_u16(b + 28);
        out->motor_seconds = get_u32(b + 32);
        get_classes(b + 40, out->lift_classes);
        out->install_time = get_u32(b + 88);
        out->setup_time = get_u32(b + 92);
        break;
    }
}

bool read_lstat(Dump_file dump, Lstat_form form, Lstat* out) {
    // Zeroed and sized for the largest layout (148 bytes), so every form fits and a missing dump
    // or section decodes as an all-zero record.
    u8 bytes[148] = {};
    const bool found = dump && dump_read_section(dump, "lstat", bytes, lstat_size(form));
    // Decoding runs even when nothing was read, so out is always filled; the return value only
    // tells whether the section was found.
    decode_lstat(form, bytes, out);
    return found;
}

// ---------------------------------------------------------------------------
// Times.

namespace {

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void civil_from_days(long long z, int* year, int* month, int* day) {
    // Shifts the count so eras start on 0000-03-01. With the leap day at the end of the year, the
    // month formula below can ignore February; 146097 is the number of days in a 400-year
    // Gregorian cycle.
    z += 719468;
    // Floor division for negative counts, so days before an era start fall into the previous era.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Year within the era, 0..399; the three correction terms account for the 4-, 100- and
    // 400-year leap rules.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index counted from March (0 = March, 11 = February). Worked: z = 0 gives era 4, doe
    // 135080, yoe 369, doy 306 and mp 10, so day 1, month 1 and year 1969 + 1 = 1970.
    const long long mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = int(y + (*month <= 2));
}

void split_unix(u32 seconds, int* year, int* month, int* day, int* rem) {
    // The u32 is read as a signed 32-bit value, so times at or above 2^31 fall before 1970:
    // 0xFFFFFFFF becomes -1.
    const long long s = i32(seconds);
    long long days = s / 86400;
    long long r = s % 86400;
    // Division truncates toward zero, so a negative remainder is moved into 0..86399 by borrowing
    // a day. For example, -1 becomes day -1 (1969-12-31) with 86399 seconds, which is 23:59:59.
    if (r < 0) {
        r += 86400;
        --days;
    }
    civil_from_days(days, year, month, day);
    *rem = int(r);
}

} // namespace

void unix_time_to_time_fields(u32 seconds, Time_fields* out) {
    int year, month, day, rem;
    split_unix(seconds, &year, &month, &day, &rem);
    // Keeps only the last two digits of the year, 0..99; adding 100 keeps the result non-negative
    // even for a negative remainder.
    out->year = u8(((year % 100) + 100) % 100);
    out->month = u8(month);
    out->day = u8(day);
    out->hour = u8(rem / 3600);
    out->minute = u8(rem / 60 % 60);
    out->second = u8(rem % 60);
}

// Same split, but the full year is kept and the time of day is dropped.
void unix_time_to_date(u32 seconds, int* year, int* month, int* day) {
    int rem;
    split_unix(seconds, year, month, day, &rem);
}

// In unix-time kits a frame record starts with a 32-bit Unix time.
void frame_time_unix(const u8* record, Time_fields* out) { unix_time_to_time_fields(get_u32(record), out); }

// Unpacks a packed date and time pair. Seconds are stored halved in 5 bits, minutes in 6 and hours
// in the top 5; the day takes 5 bits, the month 4 and the year from 1980 the top 7.
void time_fields_from_packed(u16 date_word, u16 time_word, Time_fields* out) {
    out->second = u8((time_word & 31) * 2);
    out->minute = u8((time_word >> 5) & 63);
    out->hour = u8(time_word >> 11);
    out->day = u8(date_word & 31);
    out->month = u8((date_word >> 5) & 15);
    // Subtracting 20 turns years from 1980 into years from 2000; for example, a year field of 43
    // gives 23.
    out->year = u8((date_word >> 9) - 20);
}

// The result passes through the packed form, so odd seconds are rounded down (59 becomes 58) and
// the year is kept as years from 2000. On any failure out stays all zero and false is returned.
bool file_modification_time(const char* path, Time_fields* out) {
    *out = Time_fields{0, 0, 0, 0, 0, 0};
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return false;
    const std::time_t t = st.st_mtime;
    std::tm local;
    // Converts to local time, not UTC.
    if (!localtime_r(&t, &local)) return false;
    // The packed date counts years from 1980; dates before it do not fit.
    const int y = local.tm_year + 1900 - 1980;
    // Seven bits hold 0..127, so only the years 1980..2107 can be packed.
    if (y < 0 || y > 127) return false;
    const u16 date_word = u16((y << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    const u16 time_word = u16((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    time_fields_from_packed(date_word, time_word, out);
    return true;
}

// ---------------------------------------------------------------------------
// Archive name and driver.

void qvd_name(const Kit_definition* kit, char* out) {
    // Reads the lift number from the dump and takes the dump file's modification time. If either
    // is missing, the zeroed record or zeroed time fields are used as they are.
    const Kit_config* cfg = config_of(kit);
    Lstat lstat;
    Dump_file dump = kit_open_dump();
    read_lstat(dump, cfg->lstat, &lstat);
    Time_fields t;
    file_modification_time(kit_state.dump_path, &t);
    dump_close(dump);
    // Built in a local buffer and copied with its terminator, so out needs room for the whole
    // name, up to ARCHIVE_NAME_ROOM bytes.
    char built[ARCHIVE_NAME_ROOM];
    build_archive_name(built, cfg->lift_name, lstat.lift_number, &t);
    std::memcpy(out, built, std::strlen(built) + 1);
}

bool generate_files(const Kit_definition* kit, const char* dir) {
    const Kit_config* cfg = config_of(kit);
    // Progress and both periods are reset before the dump is checked, so a missing dump leaves no
    // values from an earlier run.
    progress_reset();
    kit_state.data_period = Date_period{0, 0};
    kit_state.rst_period = Date_period{0, 0};
    Dump_file dump = kit_open_dump();
    // Without a dump nothing is written, and the call still reports success with a progress total
    // of zero.
    if (!dump) {
        progress_set_total(0);
        return true;
    }
    // Progress counts the frames of the "statact" section, which is the series data.xml writes.
    progress_set_total(frame_section_count(dump, "statact"));
    kit_state.output_prefix[0] = 0;
    // A null dir is given the length KIT_PATH_SIZE, so the same check that refuses an overlong
    // path refuses it too.
    const std::size_t len = dir ? strnlen(dir, KIT_PATH_SIZE) : std::size_t(KIT_PATH_SIZE);
    if (len >= KIT_PATH_SIZE) {
        // An output directory that does not fit the prefix buffer is refused:
        // no file can be written under it.
        kit_output_fail(dir, ENAMETOOLONG);
        dump_close(dump);
        return false;
    }
    // The prefix must be set before any writer runs, because each writer puts its files under
    // kit_state.output_prefix.
    std::memcpy(kit_state.output_prefix, dir, len + 1);
    // data.xml goes first and also stores the frame period in kit_state.data_period. Each writer
    // opens the dump again for itself.
    write_data_xml_lstat(kit);
    write_root_xml_lstat(kit);
    // statch.txt is written only when the kit's config names a statch mode.
    if (cfg->statch != STATCH_NONE) write_statch_txt(cfg, dump, kit_state.output_prefix);
    write_bios_log_txt(dump, kit_state.output_prefix);
    write_event_txt(dump, kit_state.output_prefix);
    dump_close(dump);
    // Templates are written after the dump is closed. The returned status comes from kit_output_ok
    // once all writers have run.
    kit_write_templates(kit, kit_state.output_prefix);
    return kit_output_ok();
}

// ---------------------------------------------------------------------------
// root.xml.

namespace {

void convert_date(const Kit_config* cfg, u32 seconds, char* out, std::size_t room) {
    // DATE_UTC_FULL_YEAR prints the full year from the Unix split; the other modes go through
    // two-digit Time_fields and add 2000. With seconds = 0, the first gives "01.01.1970" while
    // DATE_UNIX gives "01.01.2070".
    if (cfg->dates == DATE_UTC_FULL_YEAR) {
        int year, month, day;
        unix_time_to_date(seconds, &year, &month, &day);
        std::snprintf(out, room, "%02d.%02d.%4d", day, month, year);
        return;
    }
    Time_fields t;
    if (cfg->dates == DATE_UNIX) unix_time_to_time_fields(seconds, &t);
    else seconds_to_time_fields(seconds, &t);
    std::snprintf(out, room, "%02d.%02d.%4d", t.day, t.month, t.year + 2000);
}

} // namespace

void write_root_xml_lstat(const Kit_definition* kit) {
    const Kit_config* cfg = config_of(kit);
    Dump_file dump = kit_open_dump();
    Format_info format;
    Lstat lstat;
    // Both records are read and the dump is closed before the writer opens. If root_xml_begin
    // fails, nothing is written.
    read_format_info(dump, &format);
    read_lstat(dump, cfg->lstat, &lstat);
    dump_close(dump);

    Xml_writer* w = root_xml_begin();
    if (!w) return;

    char val[CLEAN_TEXT_ROOM];
    xml_escape(cfg->lift_name, val, sizeof val);
    xml_write_val_item(w, "KranName", val, CP1251("Наименование подъемника"));
    char number[LSTAT_TEXT_ROOM];
    // Works on a copy so the replacing and cleaning below leave lstat unchanged.
    std::memcpy(number, lstat.lift_number, sizeof number);
    // With printable_lift_number set, every byte outside 0x20..0x7E up to the first NUL becomes
    // '_', so non-ASCII letters are replaced too.
    if (cfg->printable_lift_number)
        for (char* p = number; *p; ++p)
            if (u8(*p) < 0x20 || u8(*p) > 0x7E) *p = '_';
    clean_dump_text(number, val);
    xml_write_val_item(w, "KranNumber", val, CP1251("Номер подъемника"));
    root_write_device_number(w, lstat.device_number);
    root_write_device_name(w, format.system_name);
    char date[32];
    // One buffer serves both dates; each item is written before the buffer is overwritten.
    convert_date(cfg, lstat.install_time, date, sizeof date);
    xml_write_val_item(w, "devInstallDate", date, CP1251("Дата установки прибора"));
    convert_date(cfg, lstat.setup_time, date, sizeof date);
    xml_write_val_item(w, "devSetupDate", date, CP1251("Дата настройки прибора"));
    root_xml_finish(w, format.format_id, format.format_ver, "std_report.xml");
}

// ---------------------------------------------------------------------------
// data.xml.

void data_write_count_item(Xml_writer* w, const char* name, const char* caption, u32 value) {
    // 16 bytes hold the up to ten decimal digits of a u32 plus the terminator.
    char val[16];
    std::snprintf(val, sizeof val, "%u", value);
    xml_write_val_item(w, name, val, caption);
}

void data_write_load_classes_12(Xml_writer* w, const u32 counts[12]) {
    // Load-class ranges in percent; the last caption is already XML-escaped.
    static const char* const captions[12] = {"(5;15)",  "[15;25)", "[25;35)",  "[35;45)",
                                             "[45;55)", "[55;65)", "[65;75)",  "[75;85)",
                                             "[85;95)", "[95;105)", "[105;115)", "&gt;115%"};
    // An LDtable shown as a chart, with items C1..C12, one per class count.
    xml_open_element(w, "LDtable");
    xml_add_attribute(w, "Title", CP1251("Распределение рабочих циклов"));
    xml_add_attribute(w, "View", "chart");
    xml_add_attribute(w, "Xlabel", CP1251("степень нагрузки, %"));
    xml_add_attribute(w, "Ylabel", CP1251("кол-во циклов"));
    for (int i = 0; i < 12; ++i) {
        char name[8], val[16];
        std::snprintf(name, sizeof name, "C%d", i + 1);
        std::snprintf(val, sizeof val, "%d", int(counts[i]));
        xml_write_val_item(w, name, val, captions[i]);
    }
    xml_close_element(w);
}

namespace {

u32 sum12(const u32* c) {
    u32 s = 0;
    for (int i = 0; i < 12; ++i) s += c[i];
    return s;
}

} // namespace

void write_data_xml_lstat(const Kit_definition* kit) {
    const Kit_config* cfg = config_of(kit);
    Dump_file dump = kit_open_dump();
    // With no dump, data.xml is not opened at all and kit_state.data_period keeps its previous
    // value.
    if (!dump) return;
    Lstat lstat;
    read_lstat(dump, cfg->lstat, &lstat);
    const u32 statact_count = frame_section_count(dump, "statact");

    Xml_writer* w = data_xml_open();
    // If the writer cannot be opened, the dump is still closed before returning.
    if (!w) {
        dump_close(dump);
        return;
    }
    const char* blockings = CP1251("Блокировки по зоне обслуживания");
    // Only LSTAT_148 has crane classes. c_sum is therefore the sum of both tables, and each mode
    // also gets its own count.
    if (cfg->lstat == LSTAT_148) {
        // Cycles of each mode: all twelve counters of the mode.
        const u32 lift = sum12(lstat.lift_classes);
        const u32 crane = sum12(lstat.crane_classes);
        data_write_count_item(w, "c_sum", CP1251("Общее количество рабочих циклов"), lift + crane);
        data_write_count_item(w, "lf_cyc", CP1251("Количество циклов, режим подъемника"), lift);
        data_write_count_item(w, "cr_cyc", CP1251("Количество циклов, режим крана"), crane);
        data_write_count_item(w, "b_sum", blockings, lstat.blockings);
        data_write_count_item(w, "wind_warn_sum", CP1251("Предупреждения по скорости ветра"),
                              lstat.wind_warnings);
    } else {
        // Other layouts have lift classes only, and data_write_c_sum totals their twelve counters.
        data_write_c_sum(w, lstat.lift_classes, 12);
        data_write_count_item(w, "b_sum", blockings, lstat.blockings);
        // In LSTAT_100 the wind_warn_sum item repeats the blockings counter under a service-zone
        // caption.
        if (cfg->lstat == LSTAT_100)
            data_write_count_item(w, "wind_warn_sum", CP1251("Предупреждения по зоне обслуживания"),
                                  lstat.blockings);
    }
    // With signed_motor the counter is read as a signed 32-bit value, so 0xFFFFFFFF is -1 second;
    // otherwise it is read as unsigned. Hours are seconds / 3600, so 7200 gives 2.0.
    const long double seconds =
        cfg->signed_motor ? (long double)i32(lstat.motor_seconds) : (long double)lstat.motor_seconds;
    data_write_mch(w, float(seconds / 3600.0L));
    // The tpchr item reports the number of statact frames.
    if (cfg->tpchr_item) data_write_tpchr_size(w, int(statact_count));
    xml_close_element(w);   // LLItable
    // The load-class chart follows the closed LLItable. The statch table, when the config asks for
    // it, comes next, before TableList is closed.
    data_write_load_classes_12(w, lstat.lift_classes);
    if (cfg->setting_table) data_write_statch_table(w, dump, cfg);
    xml_close_element(w);   // TableList

    // Lists the statact frames under DataFileList. Values come from the kit's tpchr function, and
    // frame times are read as Unix times or as seconds according to unix_frames.
    const Frame_series series = {"statact", "DataFileList", kit->tpchr.value_fn, nullptr,
                                 cfg->unix_frames ? frame_time_unix : frame_time_seconds};
    // The list period is reset here so the stored period covers only this series.
    reset_list_period();
    write_frame_series_with(&series, w, dump, kit_state.output_prefix);
    // Stored whether or not the section exists.
    kit_state.data_period = Date_period{get_list_period_begin(), get_list_period_end()};
    xml_finish(w);
    dump_close(dump);
}

} // namespace qvb011
