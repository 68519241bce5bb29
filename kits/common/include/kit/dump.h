// Raw dump (.qvb) reader: a 7-byte header, then named sections
// (u8 name length, name, u32 little-endian data length, data).
//
// Every reader opens the dump anew by its path, finds its section by name
// (first match wins) and reads a fixed-size record right after the lookup.
// Records are decoded from bytes into plain structs; bytes the section does
// not hold read as zero, so a missing or short section gives zero fields.
#pragma once

#include <cstdio>

#include "kit/types.h"

// A buffered binary read stream on the dump (C stdio).
typedef std::FILE* Dump_file;

// Offset of the first section head.
enum { DUMP_HEADER_SIZE = 7 };

// Opens the dump for binary reading; null when the file cannot be opened or
// is no regular file (a FIFO or a device is not opened, and the open never
// waits). Close with dump_close.
Dump_file dump_open(const char* path);
void dump_close(Dump_file dump);

// Finds the first section called name. On success the stream stands at the
// section's first data byte, *size is the data length and the result is
// true; otherwise *size is 0 and the result is false. A run of zero bytes
// where a head is expected is a run of empty sections (5 bytes each); it is
// stepped over in one go, holes unread, and while a stream of dump_open is
// open the later lookups step over it without reading it again.
bool dump_find_section_sized(const char* name, Dump_file dump, u32* size);
bool dump_find_section(const char* name, Dump_file dump);

// Data bytes of the section the stream stands in that the file really holds:
// the smaller of the data length and what is left of the file. Call right
// after a successful lookup, before reading.
u32 dump_section_available(Dump_file dump, u32 data_length);

// Reads n bytes into buf; bytes past the end of the file (or past `limit`
// available bytes, when limit < n) are zero. Returns the bytes really read.
u32 dump_read_bytes(Dump_file dump, void* buf, u32 n, u32 limit);

// Finds the section and reads its first n bytes into buf (zero-filled when
// the section is missing or shorter). True when the section exists.
bool dump_read_section(Dump_file dump, const char* name, void* buf, u32 n);

// Little-endian field access in a byte record.
inline u16 get_u16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
inline u32 get_u32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
float get_f32(const u8* p);

// Copies a text field of `width` bytes into out (room >= width + 1): up to
// the first zero byte, never past the field; always terminated.
void copy_text_field(char* out, const u8* field, u32 width);

// Date and time as the dump stores them.
struct Time_fields {
    u8 second, minute, hour, year, month, day;  // year is year - 2000
};
Time_fields get_time_fields(const u8* p);

// Section "format" (36 bytes).
enum { FORMAT_INFO_SIZE = 36, SYSTEM_NAME_WIDTH = 32 };
struct Format_info {
    char system_name[SYSTEM_NAME_WIDTH + 1];
    u16 format_id;
    u16 format_ver;
};
bool read_format_info(Dump_file dump, Format_info* out);

// Where the fields of one "basic_info" layout lie. A width of 0 means the
// layout has no such field.
struct Basic_info_layout {
    u16 size;                           // bytes read
    u16 name_offset, name_width;        // crane name (first part)
    u16 name2_offset, name2_width;      // second part of the crane name, or 0
    u16 number_offset, number_width;    // crane number
    u16 device_offset, device_width;    // device number
    u16 install_offset;                 // devInstallDate
    u16 setup_offset;                   // devSetupDate
    u16 import_offset;                  // ImportDT
};
// 82 bytes: name 0/32, number 32/16, device 48/16, dates 64, 70, 76.
extern const Basic_info_layout BASIC_INFO_82;
// 114 bytes, crane name in two 32-byte parts: 0/32 + 32/31, number 64/16,
// device 80/16, dates 96, 102, 108.
extern const Basic_info_layout BASIC_INFO_114;
// 114 bytes, one name field: name 0/32, number 32/48, device 80/16, dates 96, 102, 108.
extern const Basic_info_layout BASIC_INFO_114_SINGLE_NAME;

enum { BASIC_TEXT_ROOM = 64 };
struct Basic_info {
    char name[BASIC_TEXT_ROOM];         // first part (or the only name field)
    char name2[BASIC_TEXT_ROOM];        // second part, empty when the layout has none
    char number[BASIC_TEXT_ROOM];
    char device[BASIC_TEXT_ROOM];
    Time_fields install_date;
    Time_fields setup_date;
    Time_fields import_dt;
};
bool read_basic_info(Dump_file dump, const Basic_info_layout* layout, Basic_info* out);

// Section "max_val" (16 bytes): q_max at 0.
bool read_max_val(Dump_file dump, float* q_max);

// Section "cycles" (52 bytes): 13 load classes.
enum { CYCLE_CLASSES = 13 };
struct Cycle_counts { u32 count[CYCLE_CLASSES]; };
bool read_cycle_counts(Dump_file dump, Cycle_counts* out);

// Section "blocks": 12-byte form (counts at 0, 4, 8) or 16-byte form
// (counts at 4, 8, 12). False when the section is missing (counts 0).
struct Overload_counts { u32 count[3]; };
bool read_overload_counts_12(Dump_file dump, Overload_counts* out);
bool read_overload_counts_16(Dump_file dump, Overload_counts* out);

// Section "kran_optime" (16 bytes): Mch at 0, q_sum at 4, Np at 8.
struct Kran_optime { float mch, q_sum, np; };
bool read_kran_optime(Dump_file dump, Kran_optime* out);

// Frame section head (8 bytes), with the count bounded by the data the
// section really holds: record_count never exceeds available / record_size,
// and is 0 when record_size is 0.
struct Frame_section_header {
    u32 record_size;
    u32 record_count;      // usable records
    u32 stored_count;      // the count as stored
};
// Finds the section and reads its head; the stream then stands at the first
// record. False (zeros) when the section is missing.
bool read_frame_section_header(Dump_file dump, const char* name, Frame_section_header* out);
// Usable record count of a section, 0 when it is missing.
u32 frame_section_count(Dump_file dump, const char* name);
