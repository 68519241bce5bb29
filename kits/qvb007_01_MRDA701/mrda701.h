// Code shared by the four MRDA701 control-system kits qvb007_01 to qvb007_04:
// their root.xml and data.xml writers, their template table, and the device
// code of the four record-format versions (frame value functions and
// parameter descriptions).
#pragma once

#include "kit/kit.h"
#include "kit/types.h"

// ---------------------------------------------------------------------------
// Documents.

// root.xml: the uncut form (crane and device numbers whole, devSetupDate as
// stored) naming the two-page layout "report_pl2p.xml" in flDevReport.
void write_root_xml_report_pl2p(const Kit_definition* kit);

// data.xml with the frame files: c_sum, b_sum with the standard caption
// (12-byte "blocks", zero counts when it is missing), Mch, Np and q_sum as
// stored, TPCHR, TP, the load-class chart and the overload chart titled as
// safety-device trips; then the frame lists of the kit's frame sources.
void write_data_xml_trips(const Kit_definition* kit);

// Entries 1..27 of the 28-entry template table (entry 0 is the kit's
// parameter description): the standard set with the sheet
// std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl after std_head.htm and the
// standard front page. Kept in its own object (template_table.cpp) so that
// kits of other families with the same table link only it.
enum { MRDA701_TEMPLATE_REST_COUNT = 27 };
extern const Template_writer MRDA701_TEMPLATE_TABLE_REST[MRDA701_TEMPLATE_REST_COUNT];

// ---------------------------------------------------------------------------
// Device code.

namespace mrda701 {

// An analog value of a record; tight is true for the first record version
// (qvb007_01), which packs the electrical values one byte tighter. Writes the
// text into out (FRAME_VALUE_ROOM bytes) and returns its length.
typedef int (*Analog_value_fn)(char* out, const u8* record, bool tight);

struct Analog_param {
    const char* kind;        // Kind ("Calc") or null
    const char* min;         // limits, null when absent
    const char* max;
    const char* wmax;
    const char* short_name;  // ShortName of the Title
    const char* ei;          // EI of the Title
    const char* title;       // the parameter's full name
    Analog_value_fn value;
};

// One bit position of a digital parameter: its caption and its record bit
// (byte number as in the later record versions).
struct Bit_ref {
    const char* caption;
    u8 byte;
    u8 bit;
};

struct Digital_param {
    const char* length;      // the Length attribute
    const char* title;
    const Bit_ref* bits;     // in ascending Position
    u8 bit_count;
};

struct Device_table {
    const char* file_name;                 // "007-01.xml" ...
    const Analog_param* const* analog;     // IDs 1..analog_count
    u8 analog_count;
    const Digital_param* const* digital;   // IDs analog_count + 1 ...
    u8 digital_count;
    // The first record version: bytes from 27 up are one lower.
    bool tight_record;
};

extern const Device_table QVB007_01_TABLE;
extern const Device_table QVB007_02_TABLE;
extern const Device_table QVB007_03_TABLE;
extern const Device_table QVB007_04_TABLE;

inline u8 parameter_count(const Device_table& t) { return u8(t.analog_count + t.digital_count); }

// Byte of the record that holds what the later versions hold at `later`.
inline u8 record_byte(const Device_table& t, u8 later) {
    return (t.tight_record && later >= 27) ? u8(later - 1) : later;
}

// Frame_value_fn run from a table (record: FRAME_RECORD_BUFFER bytes, zero
// past the record's size): an empty text for n = 0 or n past the last
// parameter.
int table_frame_value(const Device_table& t, char* out, u8 n, const u8* record);

// Room of one line of a parameter description, terminator included, and the
// most lines one holds.
enum { DESCR_LINE_ROOM = 160, DESCR_MAX_LINES = 200 };
// The lines of the parameter description (without line ends); 0 when they
// do not fit.
std::size_t table_param_descr_lines(const Device_table& t, char (*lines)[DESCR_LINE_ROOM],
                                    std::size_t max_lines);
// Template_writer run from a table: writes dir + t.file_name.
int table_write_param_descr(const Device_table& t, const char* dir, char* name_out);

} // namespace mrda701

// The kits' plug-ins.
int qvb007_01_frame_value(char* out, u8 n, const u8* record);
int qvb007_02_frame_value(char* out, u8 n, const u8* record);
int qvb007_03_frame_value(char* out, u8 n, const u8* record);
int qvb007_04_frame_value(char* out, u8 n, const u8* record);
int qvb007_01_write_param_descr(const char* dir, char* name_out);
int qvb007_02_write_param_descr(const char* dir, char* name_out);
int qvb007_03_write_param_descr(const char* dir, char* name_out);
int qvb007_04_write_param_descr(const char* dir, char* name_out);
