// Frame series: a frame section ("tpchr", "tp", ...) written as numbered
// files of at most 500 accepted frames (<section>_001.xml, _002.xml, ...),
// each listed in data.xml with its period and the days it covers.
#pragma once

#include "kit/dump.h"
#include "kit/types.h"
#include "kit/xml.h"

enum { FRAMES_PER_FILE = 500 };
// One entry per month change; a file holds at most FRAMES_PER_FILE frames,
// so it never meets more months than that.
enum { MONTH_INDEX_SIZE = FRAMES_PER_FILE };

// Reads the time at the start of a frame record.
typedef void (*Frame_time_fn)(const u8* record, Time_fields* out);
void frame_time_packed(const u8* record, Time_fields* out);    // 4 packed bytes
void frame_time_seconds(const u8* record, Time_fields* out);   // u32 seconds since 1970, 2000..2080

struct Frame_series {
    const char* section_name;   // also the stem of the file names
    const char* list_name;      // "DataFileList" or "RstFileList"
    Frame_value_fn value_fn;
    Frame_attr_fn attr_fn;      // null: no extra attributes
    Frame_time_fn time_fn;      // null: packed time
};

// Days since 1899-12-30 00:00, the fraction being the time of day.
struct Date_period { double begin, end; };

struct Month_days {
    u16 year;        // year - 2000
    u16 month;
    u32 day_mask;    // bit d - 1: day d holds a frame
};

// Writes no attribute (the standard attribute function of "tpchr").
void no_frame_attributes(char* value_out, char* name_out, u8 n, const u8* record);

// Writes the series of one section into the frame files and its list
// element into data.xml. False when the section is missing (nothing written).
bool write_frame_series_with(const Frame_series* series, Xml_writer* data_xml, Dump_file dump,
                             const char* prefix);
bool write_frame_series(const Frame_series* series, Xml_writer* data_xml, Dump_file dump,
                        const char* prefix, bool seconds_time);
bool write_frame_series_packed(const Frame_series* series, Xml_writer* data_xml, Dump_file dump,
                               const char* prefix);
// The older series: packed time, no attribute function.
bool write_frame_series_simple(const Frame_series* series, Xml_writer* data_xml, Dump_file dump,
                               const char* prefix);

// One Frame element; false (nothing written) when the time is rejected.
bool write_frame_element(Xml_writer* frame_file, const u8* record, const Frame_series* series,
                         bool seconds_time);
bool write_frame_element_with(Xml_writer* frame_file, const u8* record, const Frame_series* series);

// DataFileList series of "tpchr" ({value_fn, attr_fn}) and RstFileList series
// of "tp" ({value_fn, no attribute function}); each stores its list period
// (kit_state.data_period / rst_period) when its section exists.
bool write_data_file_list(Xml_writer* data_xml, Dump_file dump, const char* prefix,
                          Frame_value_fn value_fn, Frame_attr_fn attr_fn, Frame_time_fn time_fn);
bool write_rst_file_list(Xml_writer* data_xml, Dump_file dump, const char* prefix,
                         Frame_value_fn value_fn, Frame_attr_fn attr_fn, Frame_time_fn time_fn);

// Frame times.
void unpack_frame_time(Time_fields* out, const u8* packed4);
void seconds_to_time_fields(u32 seconds, Time_fields* out);
// Index of an entry equal to value, or else the number of entries below it.
int search_day_table(const i32* table, int count, i32 value);
bool frame_time_valid(const Time_fields* t);
// Validates t, widens the file and list periods and marks its day in the
// month index of the current file.
bool account_frame_time(const Time_fields* t);
double time_fields_to_datetime(const Time_fields* t);
// Splits a date-time value (rounded to the second) into its parts.
void datetime_to_parts(double v, int* year, int* month, int* day, int* hour, int* minute, int* second);

// Periods and month index.
void reset_file_period();       // also empties the month index
void reset_list_period();
Date_period get_file_period();
Date_period get_list_period();
double get_list_period_begin();
double get_list_period_end();
int month_index_count();
const Month_days* month_index_entry(int i);
// Writes BeginDT, EndDT, DTformat and the Month children of the open File.
void write_file_period(Xml_writer* data_xml);

// tpchr_009.xml -> tpchr_010.xml, tpchr_999.xml -> tpchr_1000.xml (in place;
// room is the size of name).
void next_series_file_name(char* name, u32 room);
// Signed decimal; returns text.
char* int_to_text(int value, char* text);
