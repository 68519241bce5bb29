// Code shared by the aerial-lift statistics kits qvb011_01 to qvb011_06:
// the statistics record "lstat", the seconds-time conversions, the archive
// name from the dump file's date, the conversion driver, root.xml and
// data.xml with the setting table, statch.txt, the table-driven frame values
// and parameter descriptions, and the lift templates.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kit/dump.h"
#include "kit/kit.h"
#include "kit/types.h"
#include "kit/xml.h"

namespace qvb011 {

// ---------------------------------------------------------------------------
// Statistics record.

enum Lstat_form : u8 {
    LSTAT_100,   // qvb011_03, _04, _05
    LSTAT_92,    // qvb011_01
    LSTAT_148,   // qvb011_06
    LSTAT_96,    // qvb011_02
};

enum { LSTAT_TEXT_ROOM = 32 };

struct Lstat {
    char device_number[LSTAT_TEXT_ROOM];
    char lift_number[LSTAT_TEXT_ROOM];
    u32 blockings;          // u16 or u32 by form
    u32 wind_warnings;      // LSTAT_148 only
    u32 motor_seconds;      // raw 32 bits (signed or unsigned by kit)
    u32 lift_classes[12];
    u32 crane_classes[12];  // LSTAT_148 only
    u32 install_time;
    u32 setup_time;
};

u32 lstat_size(Lstat_form form);
// Decodes a record of the form from its bytes (lstat_size(form) of them).
void decode_lstat(Lstat_form form, const u8* bytes, Lstat* out);
// Finds "lstat" and reads the record (missing bytes read as zero).
bool read_lstat(Dump_file dump, Lstat_form form, Lstat* out);

// ---------------------------------------------------------------------------
// Times.

// Signed 32-bit seconds since 1970-01-01 00:00:00 UTC, proleptic Gregorian
// calendar, no time zone; the year field is year mod 100.
void unix_time_to_time_fields(u32 seconds, Time_fields* out);
// The same calendar with the full year.
void unix_time_to_date(u32 seconds, int* year, int* month, int* day);
void frame_time_unix(const u8* record, Time_fields* out);
// The file-time packing of the platform (local time, two-second
// resolution) turned into Time_fields; false when the time cannot be read.
bool file_modification_time(const char* path, Time_fields* out);
// Packed date and time words of a broken-down local time.
void time_fields_from_packed(u16 date_word, u16 time_word, Time_fields* out);

// ---------------------------------------------------------------------------
// Setting changes.

struct Statch_param {
    const char* name;
    u32 code;
    double scale;
    double offset;     // bit count in the bit form (scale 0)
    const char* unit;  // windows-1251, never null
};
enum { STATCH_TABLE_SIZE = 51, STATCH_TEXT_ROOM = 1024 };
// The standard code table and the variant of qvb011_03 and qvb011_05.
const Statch_param* statch_table(bool variant);
// First entry of the table with the code, or null.
const Statch_param* statch_find(const Statch_param* table, u32 code);
// The value rule (no unit); out has STATCH_TEXT_ROOM bytes.
void statch_value_text(u32 raw, const Statch_param* entry, char* out);

enum Statch_form : u8 { STATCH_NONE, STATCH_LETTERS, STATCH_TABLE };

// ---------------------------------------------------------------------------
// Device tables.

enum Source : u8 { SRC_S8, SRC_U8, SRC_S16, SRC_U16 };
enum Analog_format : u8 { FMT_D, FMT_U, FMT_TENTH };   // "%d", "%u", "%.1f" of x 0.1
enum Digital_form : u8 {
    DIG_FIELDS,        // each field's value as a digit
    DIG_ZERO_IS_ONE,   // '1' when the field is 0
    DIG_ODD_STATE,     // '0' when the field is 0 or 2, else '1'
    DIG_ONE_HOT,       // selector values 3, 2, 1, 0
    DIG_CODES,         // '1' when the code stands in any of six bytes
};

struct Field { u8 byte, bit, width; };

struct Param {
    bool digital = {};
    // Analog.
    Source source = {};
    u8 offset = {};
    Analog_format format = {};
    bool wind_dash = {};         // 16380 or more: "-" (the wind speed of qvb011_05 only)
    const char* kind = {};       // "Calc" or null
    const char* min = {};
    const char* max = {};
    const char* wmax = {};
    const char* short_name = {};
    const char* ei = {};
    // Both: the full name (analog) or the bit group title (digital).
    const char* title = {};
    // Digital.
    Digital_form form = {};
    const char* length = {};     // Length attribute, null: absent
    const Field* fields = {};    // first character first
    const u8* codes = {};        // DIG_CODES: code of each character
    u8 count = {};               // characters
    u8 selector_mask = {};       // DIG_ONE_HOT: 0x0F or 0xFF (byte in `offset`)
    const char* const* bits = {};  // captions by Position (count of them)
};

struct Device_table {
    const char* file_name;
    bool utf8;
    const char* mdf;
    const char* title;
    const Param* params;
    u8 count;
};

// Frame_value_fn run from a table (texts in UTF-8 of the tables are all ASCII).
int table_frame_value(const Device_table& t, char* out, u8 n, const u8* record);
// The description lines (UTF-8 or windows-1251 by the table).
std::vector<std::string> table_param_descr_lines(const Device_table& t);
int table_write_param_descr(const Device_table& t, const char* dir, char* name_out);

extern const Device_table QVB011_01_TABLE;
extern const Device_table QVB011_02_TABLE;
extern const Device_table QVB011_03_TABLE;
extern const Device_table QVB011_04_TABLE;
extern const Device_table QVB011_05_TABLE;
extern const Device_table QVB011_06_TABLE;

// ---------------------------------------------------------------------------
// A kit.

enum Date_form : u8 { DATE_SECONDS, DATE_UNIX, DATE_UTC_FULL_YEAR };

struct Kit_config {
    Lstat_form lstat;
    const char* lift_name;       // fixed lift model text ("" in qvb011_05)
    bool unix_frames;            // frame and statch times: unix (else seconds_to_time_fields)
    Date_form dates;
    Statch_form statch;
    bool variant_codes;          // W1 and FRQ in the bit form
    bool setting_table;          // LDTable2 in data.xml
    bool signed_motor;
    bool tpchr_item;
    bool printable_lift_number;  // bytes outside 0x20..0x7E become '_'
};

inline const Kit_config* config_of(const Kit_definition* kit) {
    return static_cast<const Kit_config*>(kit->extra);
}

void qvd_name(const Kit_definition* kit, char* out);
bool generate_files(const Kit_definition* kit, const char* dir);
void write_root_xml_lstat(const Kit_definition* kit);
void write_data_xml_lstat(const Kit_definition* kit);
void write_statch_txt(const Kit_config* cfg, Dump_file dump, const char* prefix);
void data_write_statch_table(Xml_writer* w, Dump_file dump, const Kit_config* cfg);
void data_write_count_item(Xml_writer* w, const char* name, const char* caption, u32 value);
void data_write_load_classes_12(Xml_writer* w, const u32 counts[12]);

// Template writers of the lift set.
int write_tpl_basic_info_xsl(const char* dir, char* name_out);
int write_tpl_blocks_xsl(const char* dir, char* name_out);
int write_tpl_front_page_htm(const char* dir, char* name_out);
int write_tpl_front_page_11_6_htm(const char* dir, char* name_out);
int write_tpl_kran_optime_xsl(const char* dir, char* name_out);
int write_tpl_kran_optime_11_6_xsl(const char* dir, char* name_out);
int write_tpl_report_header_xsl(const char* dir, char* name_out);
// std_blocks3_ovr_tbl1.xsl applied only when data.xml holds LDtable1.
int write_tpl_std_blocks3_ovr_tbl1_if_xsl(const char* dir, char* name_out);

enum { TEMPLATE_REST_COUNT = 31, TEMPLATE_REST_COUNT_11_6 = 28 };
extern const Template_writer TEMPLATE_REST[TEMPLATE_REST_COUNT];
extern const Template_writer TEMPLATE_REST_03[TEMPLATE_REST_COUNT];
extern const Template_writer TEMPLATE_REST_11_6[TEMPLATE_REST_COUNT_11_6];

extern const char* const LIFT_MODEL_A;   // 9 characters
extern const char* const LIFT_MODEL_B;   // 7 characters

extern const Kit_definition qvb011_01_kit;
extern const Kit_definition qvb011_02_kit;
extern const Kit_definition qvb011_03_kit;
extern const Kit_definition qvb011_04_kit;
extern const Kit_definition qvb011_05_kit;
extern const Kit_definition qvb011_06_kit;

} // namespace qvb011

// Plug-ins of the kits.
int qvb011_01_frame_value(char* out, u8 n, const u8* record);
int qvb011_02_frame_value(char* out, u8 n, const u8* record);
int qvb011_03_frame_value(char* out, u8 n, const u8* record);
int qvb011_04_frame_value(char* out, u8 n, const u8* record);
int qvb011_05_frame_value(char* out, u8 n, const u8* record);
int qvb011_06_frame_value(char* out, u8 n, const u8* record);
int qvb011_01_write_param_descr(const char* dir, char* name_out);
int qvb011_02_write_param_descr(const char* dir, char* name_out);
int qvb011_03_write_param_descr(const char* dir, char* name_out);
int qvb011_04_write_param_descr(const char* dir, char* name_out);
int qvb011_05_write_param_descr(const char* dir, char* name_out);
int qvb011_06_write_param_descr(const char* dir, char* name_out);
