// Frame series files, frame times, periods and the month index.

#include "kit/frames.h"

#include <sys/types.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kit/kit.h"
#include "kit/progress.h"
#include "kit/text.h"

namespace {

// Matches the text format_dt writes when all its fields are below 100.
const char kDtFormat[] = "dd.MM.yy hh:mm:ss";

// Date-time value of the period resets.
const double kPeriodBeginReset = 365245.0;  // 2900-01-01 00:00:00
// Begin starts above any frame time and end starts below, so the first accepted frame replaces
// both. Values count days from 1899-12-30, with the time of day as a fraction.
const double kPeriodEndReset = 2.0;         // 1900-01-01 00:00:00
// Written for a file without any accepted frame when the section has none
// either: 2000-01-01 00:00:00.
const double kEmptyPeriodValue = 36526.0;

// The file period covers one frame file and is reset for each file; the list period covers a whole
// series.
Date_period g_file_period = {kPeriodBeginReset, kPeriodEndReset};
Date_period g_list_period = {kPeriodBeginReset, kPeriodEndReset};
u32 g_file_frames = 0;   // accepted frames of the current file
u32 g_list_frames = 0;   // accepted frames of the current list

// Holds one entry per month run of the current file, in the order frames arrive.
Month_days g_months[MONTH_INDEX_SIZE];
int g_month_fill = -1;        // index of the last filled entry
// Keys of the last accounted frame; a frame on the same day as the one before it changes nothing
// in the index.
u16 g_last_month_key = 0;
u32 g_last_day_key = 0;

// Days since 1970-01-01 of a civil date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Shifts the year to begin on 1 March so the leap day falls last. An era is a 400-year cycle
    // of 146097 days, and 719468 is the day of 1970-01-01 counted from 0000-03-01. For 2000-03-01:
    // era 5, doe 0, so 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

// Inverse of days_from_civil: 11017 gives 2000, 3, 1.
void civil_from_days(long long z, int* year, int* month, int* day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = int(y + (*month <= 2));
}

// Day numbers (since 1970-01-01) of the last day of February of 1999..2080.
enum { FEB_TABLE_FIRST_YEAR = 1999, FEB_TABLE_SIZE = 82 };
// Built at compile time: entry i is the day number of the last day of February in year 1999 + i.
// For 2000, 1 March is day 11017, so the entry is 11016.
struct Feb_table {
    i32 day[FEB_TABLE_SIZE];
    constexpr Feb_table() : day() {
        for (int i = 0; i < FEB_TABLE_SIZE; ++i) {
            const int y = FEB_TABLE_FIRST_YEAR + i;
            // days_from_civil(y, 3, 1) - 1, written out for constant evaluation
            long long yy = y;
            const long long era = yy / 400;
            const unsigned yoe = unsigned(yy - era * 400);
            const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100;  // 1 March of y
            day[i] = i32(era * 146097 + (long long)doe - 719468 - 1);
        }
    }
};
// kMonthOffsets gives days from 1 March to the first of each month from March to February.
constexpr Feb_table kFebEnd;
// Offsets of the months from 1 March.
constexpr int kMonthOffsets[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};

// "%02u" into p; returns the end.
inline char* put2(char* p, unsigned v) {
    // Values below 100 get exactly two digits, so 0 gives "00".
    if (v < 100) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
        return p + 2;
    }
    // Larger values get all their digits, so 123 gives "123" and the text grows past two
    // characters.
    char tmp[12];
    int n = 0;
    while (v) {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    }
    while (n) *p++ = tmp[--n];
    return p;
}

// "%02u.%02u.%02u %02u:%02u:%02u" of day, month, yy, hour, minute, second.
void format_dt(char* out, unsigned day, unsigned month, unsigned yy, unsigned hour, unsigned minute,
               unsigned second) {
    // With every field below 100 it writes 17 characters plus the terminator.
    char* p = put2(out, day);
    *p++ = '.';
    p = put2(p, month);
    *p++ = '.';
    p = put2(p, yy);
    *p++ = ' ';
    p = put2(p, hour);
    *p++ = ':';
    p = put2(p, minute);
    *p++ = ':';
    p = put2(p, second);
    *p = 0;
}

void format_dt_value(char* out, double v) {
    int y, mo, d, h, mi, s;
    datetime_to_parts(v, &y, &mo, &d, &h, &mi, &s);
    // The year is printed as years since 2000.
    format_dt(out, unsigned(d), unsigned(mo), unsigned(y - 2000), unsigned(h), unsigned(mi), unsigned(s));
}

} // namespace

// ---------------------------------------------------------------------------
// Frame times

void unpack_frame_time(Time_fields* out, const u8* b) {
    // Year is the low 6 bits of b[0]. Month takes its high two bits from the top of b[0] and its
    // low two from the top of b[1]. Second and minute are the low 6 bits of b[1] and b[2]. Day
    // takes two bits from the top of b[2] and three from bits 5 to 7 of b[3]. Hour is the low 5
    // bits of b[3].
    out->year = u8(b[0] & 0x3F);
    out->month = u8(((b[0] >> 6) & 3) << 2 | ((b[1] >> 6) & 3));
    out->second = u8(b[1] & 0x3F);
    out->minute = u8(b[2] & 0x3F);
    out->day = u8(((b[2] >> 6) & 3) << 3 | ((b[3] >> 5) & 7));
    out->hour = u8(b[3] & 0x1F);
}

// Binary search of an ascending table: returns the index of value, or else the first entry above
// it, or count if every entry is smaller.
int search_day_table(const i32* table, int count, i32 value) {
    int lo = 0, hi = count;  // answer in [lo, hi]
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (table[mid] == value) return mid;
        if (table[mid] < value) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Treats seconds as counted from 1970-01-01. For 11017 * 86400 + 3661: the search finds 2001's
// entry (11381), so base is 1 (2000), offset 11017 - 11016 - 1 = 0, m 0, and the result is
// 2000-03-01 01:01:01.
void seconds_to_time_fields(u32 seconds, Time_fields* out) {
    *out = Time_fields{0, 0, 0, 0, 0, 0};
    const i32 days = i32(seconds / 86400u);
    const u32 rem = seconds % 86400u;
    // Days up to the end of February 1999 or after February 2080 leave all fields zero; month 0 is
    // then rejected by frame_time_valid.
    if (days <= kFebEnd.day[0] || days > kFebEnd.day[FEB_TABLE_SIZE - 1]) return;
    // Entry i is the first one not below days: February of that year ends on
    // or after the day, so the day lies in the year from 1 March of year i - 1.
    const int i = search_day_table(kFebEnd.day, FEB_TABLE_SIZE, days);
    const int base = i - 1;
    const int offset = days - kFebEnd.day[base] - 1;  // from 1 March
    int m = 11;
    while (m > 0 && kMonthOffsets[m] > offset) --m;
    int year = FEB_TABLE_FIRST_YEAR + base;
    int month = m + 3;
    // January and February close a March-based year, so they belong to the next calendar year.
    if (month > 12) {
        month -= 12;
        ++year;
    }
    // March to December 1999 also give zero fields.
    if (year < 2000) return;
    out->year = u8(year - 2000);
    out->month = u8(month);
    out->day = u8(offset - kMonthOffsets[m] + 1);
    out->hour = u8(rem / 3600);
    out->minute = u8(rem / 60 % 60);
    out->second = u8(rem % 60);
}

void frame_time_packed(const u8* record, Time_fields* out) { unpack_frame_time(out, record); }

void frame_time_seconds(const u8* record, Time_fields* out) { seconds_to_time_fields(get_u32(record), out); }

bool frame_time_valid(const Time_fields* t) {
    if (t->month < 1 || t->month > 12) return false;
    if (t->day < 1 || t->day > 31) return false;
    if ((t->month == 4 || t->month == 6 || t->month == 9 || t->month == 11) && t->day > 30) return false;
    if (t->month == 2) {
        if (t->day > 29) return false;
        // Year counts from 2000, and every year divisible by four is taken as a leap year.
        if (t->day == 29 && t->year % 4 != 0) return false;
    }
    return t->hour <= 23 && t->minute <= 59 && t->second <= 59;
}

double time_fields_to_datetime(const Time_fields* t) {
    // 25569 is 1970-01-01 in these day units; 2000-01-01 gives 10957 + 25569 = 36526.
    const long long days = days_from_civil(2000 + t->year, t->month, t->day) + 25569;
    return double(days) + (t->hour * 3600.0 + t->minute * 60.0 + t->second) / 86400.0;
}

void datetime_to_parts(double v, int* year, int* month, int* day, int* hour, int* minute, int* second) {
    // A non-finite value is read as 0, which is 1899-12-30 00:00:00.
    if (!std::isfinite(v)) v = 0;
    const long long total = std::llround(v * 86400.0);
    long long days = total / 86400;
    long long rem = total % 86400;
    // Division truncates toward zero, so a value before the epoch is moved back a day. For -0.25:
    // total is -21600, rem becomes 64800 and days -1, giving 1899-12-29 18:00:00.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    civil_from_days(days - 25569, year, month, day);
    *hour = int(rem / 3600);
    *minute = int(rem / 60 % 60);
    *second = int(rem % 60);
}

// ---------------------------------------------------------------------------
// Periods and the month index

void reset_file_period() {
    // Called at the start of each frame file. Clearing the keys means the first valid frame always
    // opens a month entry, since a valid month is never 0.
    g_file_period = Date_period{kPeriodBeginReset, kPeriodEndReset};
    g_file_frames = 0;
    std::memset(g_months, 0, sizeof g_months);
    g_month_fill = -1;
    g_last_month_key = 0;
    g_last_day_key = 0;
}

void reset_list_period() {
    g_list_period = Date_period{kPeriodBeginReset, kPeriodEndReset};
    g_list_frames = 0;
}

Date_period get_file_period() { return g_file_period; }
Date_period get_list_period() { return g_list_period; }
double get_list_period_begin() { return g_list_period.begin; }
double get_list_period_end() { return g_list_period.end; }
int month_index_count() { return g_month_fill + 1; }
const Month_days* month_index_entry(int i) { return (i >= 0 && i <= g_month_fill) ? &g_months[i] : nullptr; }

// Rejects invalid times and counts nothing for them. Otherwise it widens both periods, counts the
// frame and records its day. A month that comes back after another month gets a second entry.
bool account_frame_time(const Time_fields* t) {
    if (!frame_time_valid(t)) return false;
    const double v = time_fields_to_datetime(t);
    if (v < g_file_period.begin) g_file_period.begin = v;
    if (v > g_file_period.end) g_file_period.end = v;
    if (v < g_list_period.begin) g_list_period.begin = v;
    if (v > g_list_period.end) g_list_period.end = v;
    ++g_file_frames;
    ++g_list_frames;

    // Year 3 and month 7 give key 307, and day 15 gives day key 30715.
    const u16 month_key = u16(t->year * 100 + t->month);
    const u32 day_key = u32(month_key) * 100 + t->day;
    if (day_key == g_last_day_key) return true;
    g_last_day_key = day_key;
    if (month_key != g_last_month_key) {
        g_last_month_key = month_key;
        // A file holds at most MONTH_INDEX_SIZE frames, so the index never
        // fills up; should it ever, further months are left out rather than
        // written over the last entry.
        if (g_month_fill >= MONTH_INDEX_SIZE - 1) return true;
        ++g_month_fill;
        g_months[g_month_fill].year = t->year;
        g_months[g_month_fill].month = t->month;
        g_months[g_month_fill].day_mask = 0;
    }
    // After the index is full, the last entry holds an earlier month, so this check keeps a later
    // month's days out of it.
    if (g_month_fill >= 0 && g_months[g_month_fill].year == t->year && g_months[g_month_fill].month == t->month)
        g_months[g_month_fill].day_mask |= u32(1) << (t->day - 1);
    return true;
}

// Adds BeginDT, EndDT and DTformat to the element that is open, then one Month child per index
// entry. Days lists two-digit day numbers, each followed by a space: a mask with bits 0 and 2
// gives "01 03 ".
void write_file_period(Xml_writer* w) {
    char begin[40], end[40];
    if (g_file_frames > 0) {
        format_dt_value(begin, g_file_period.begin);
        format_dt_value(end, g_file_period.end);
    } else {
        // A file without frames: its period is the last frame time of the
        // section so far (or 2000-01-01 when there is none), never the reset
        // values, whose years have no two-digit form.
        const double v = g_list_frames > 0 ? g_list_period.end : kEmptyPeriodValue;
        format_dt_value(begin, v);
        format_dt_value(end, v);
    }
    xml_add_attribute(w, "BeginDT", begin);
    xml_add_attribute(w, "EndDT", end);
    xml_add_attribute(w, "DTformat", kDtFormat);
    for (int i = 0; i <= g_month_fill && i < MONTH_INDEX_SIZE; ++i) {
        const Month_days& m = g_months[i];
        // The 31 days at three characters each, plus the terminator, fill at most 94 of the 97
        // bytes.
        char number[12], year[12], days[32 * 3 + 1];
        std::snprintf(number, sizeof number, "%02u", unsigned(m.month));
        std::snprintf(year, sizeof year, "%04u", unsigned(m.year) + 2000u);
        char* p = days;
        for (int d = 1; d <= 31; ++d) {
            if (m.day_mask & (u32(1) << (d - 1))) {
                p = put2(p, unsigned(d));
                *p++ = ' ';
            }
        }
        *p = 0;
        if (!xml_open_element(w, "Month")) continue;
        xml_add_attribute(w, "Number", number);
        xml_add_attribute(w, "Year", year);
        xml_add_attribute(w, "Days", days);
        xml_close_element(w);
    }
}

// Adds one to the first run of digits and writes it with at least three digits, keeping the text
// around it. "tp_001.xml" becomes "tp_002.xml", and "tp_999.xml" becomes "tp_1000.xml". A name
// without digits gets "001" appended. Only 18 digits are parsed, so the number fits in 64 bits.
void next_series_file_name(char* name, u32 room) {
    const std::size_t len = std::strlen(name);
    std::size_t start = 0;
    while (start < len && (name[start] < '0' || name[start] > '9')) ++start;
    std::size_t stop = start;
    while (stop < len && name[stop] >= '0' && name[stop] <= '9') ++stop;
    unsigned long long number = 0;
    for (std::size_t i = start; i < stop && i < start + 18; ++i) number = number * 10 + unsigned(name[i] - '0');
    char digits[32];
    std::snprintf(digits, sizeof digits, "%03llu", number + 1);
    char rest[256];
    // The tail is copied out first, because the write below overlaps it in name.
    std::snprintf(rest, sizeof rest, "%s", name + stop);
    std::snprintf(name + start, room > start ? room - start : 0, "%s%s", digits, rest);
}

char* int_to_text(int value, char* text) {
    format_int(text, value);
    return text;
}

// ---------------------------------------------------------------------------
// Frames

void no_frame_attributes(char* value_out, char* name_out, u8, const u8*) {
    value_out[0] = 0;
    name_out[0] = 0;
}

// Gets the time through time_fn, packed by default. An invalid time returns false and writes
// nothing. Otherwise it writes a Frame with DT, then calls attr_fn and value_fn with n = 1, 2, ...
// until one gives an empty value. Attributes go on the Frame; values become Par children with ID
// n.
bool write_frame_element_with(Xml_writer* w, const u8* record, const Frame_series* s) {
    Time_fields t;
    (s->time_fn ? s->time_fn : frame_time_packed)(record, &t);
    if (!account_frame_time(&t)) return false;
    char dt[40];
    format_dt(dt, t.day, t.month, t.year, t.hour, t.minute, t.second);
    // The frame is already counted in the periods, so it still reports as taken.
    if (!xml_open_element(w, "Frame")) return true;
    xml_add_attribute(w, "DT", dt);
    if (s->attr_fn) {
        for (int n = 1; n <= 255; ++n) {
            char value[FRAME_VALUE_ROOM] = {0};
            char name[FRAME_ATTR_NAME_ROOM] = {0};
            s->attr_fn(value, name, u8(n), record);
            // Forcing the last byte to zero makes a callback that fills the buffer still yield a
            // terminated string.
            value[FRAME_VALUE_ROOM - 1] = 0;
            name[FRAME_ATTR_NAME_ROOM - 1] = 0;
            if (!value[0]) break;
            xml_add_attribute(w, name, value);
        }
    }
    if (s->value_fn) {
        for (int n = 1; n <= 255; ++n) {
            char value[FRAME_VALUE_ROOM];
            value[0] = 0;
            s->value_fn(value, u8(n), record);
            value[FRAME_VALUE_ROOM - 1] = 0;
            if (!value[0]) break;
            char id[12];
            format_int(id, n);
            if (!xml_open_element(w, "Par")) break;
            xml_add_attribute(w, "ID", id);
            xml_add_text(w, value);
            xml_close_element(w);
        }
    }
    xml_close_element(w);
    return true;
}

bool write_frame_element(Xml_writer* w, const u8* record, const Frame_series* series, bool seconds_time) {
    Frame_series s = *series;
    s.time_fn = seconds_time ? frame_time_seconds : frame_time_packed;
    return write_frame_element_with(w, record, &s);
}

bool write_frame_series_with(const Frame_series* s, Xml_writer* data_xml, Dump_file dump, const char* prefix) {
    Frame_section_header h;
    if (!read_frame_section_header(dump, s->section_name, &h)) return false;
    // The stream stands at the first record.
    const u32 read_size = h.record_size < u32(FRAME_RECORD_BUFFER) ? h.record_size : u32(FRAME_RECORD_BUFFER);
    const u32 skip = h.record_size - read_size;
    u8 record[FRAME_RECORD_BUFFER];
    // Zeroed so that bytes past read_size are zero for every record.
    std::memset(record, 0, sizeof record);

    char name[256];
    std::snprintf(name, sizeof name, "%s_001.xml", s->section_name);
    xml_open_element(data_xml, s->list_name);
    u32 remaining = h.record_count;
    while (remaining > 0) {
        char path[KIT_PATH_SIZE + 256];
        Xml_writer* file = nullptr;
        const int plen = std::snprintf(path, sizeof path, "%s%s", prefix ? prefix : "", name);
        // A path that does not fit KIT_PATH_SIZE is reported, and its records are read with no
        // file made.
        if (plen > 0 && plen < KIT_PATH_SIZE) file = xml_create(path);
        else kit_output_fail(name, ENAMETOOLONG);
        if (file) {
            xml_open_element(file, "Data");
            xml_add_attribute(file, "DTformat", kDtFormat);
        }
        reset_file_period();
        u32 accepted = 0;
        // Only accepted frames count toward FRAMES_PER_FILE, so rejected records do not shorten a
        // file; remaining still drops by one for each record read.
        while (remaining > 0 && accepted < FRAMES_PER_FILE) {
            const u32 got = u32(std::fread(record, 1, read_size, dump));
            // A short read leaves the unread tail zero instead of holding the previous record.
            if (got < read_size) std::memset(record + got, 0, read_size - got);
            if (skip) fseeko(dump, off_t(skip), SEEK_CUR);
            bool taken;
            if (file) {
                taken = write_frame_element_with(file, record, s);
            } else {
                // The frame file could not be created: the records are still
                // handled, so the periods and the progress come out right.
                Time_fields t;
                (s->time_fn ? s->time_fn : frame_time_packed)(record, &t);
                taken = account_frame_time(&t);
            }
            if (taken) {
                ++accepted;
                progress_step();
            } else {
                progress_drop_frame();
            }
            --remaining;
        }
        if (file) {
            xml_finish(file);
            // Only a file that exists is listed.
            if (xml_open_element(data_xml, "File")) {
                xml_add_attribute(data_xml, "fname", name);
                write_file_period(data_xml);
                xml_close_element(data_xml);
            }
        }
        // The name advances even when no file was made, so later files keep their places in the
        // numbering.
        next_series_file_name(name, sizeof name);
    }
    xml_close_element(data_xml);
    return true;
}

bool write_frame_series(const Frame_series* series, Xml_writer* data_xml, Dump_file dump, const char* prefix,
                        bool seconds_time) {
    Frame_series s = *series;
    s.time_fn = seconds_time ? frame_time_seconds : frame_time_packed;
    return write_frame_series_with(&s, data_xml, dump, prefix);
}

bool write_frame_series_packed(const Frame_series* series, Xml_writer* data_xml, Dump_file dump,
                               const char* prefix) {
    return write_frame_series(series, data_xml, dump, prefix, false);
}

bool write_frame_series_simple(const Frame_series* series, Xml_writer* data_xml, Dump_file dump,
                               const char* prefix) {
    Frame_series s = *series;
    s.attr_fn = nullptr;
    s.time_fn = frame_time_packed;
    return write_frame_series_with(&s, data_xml, dump, prefix);
}

bool write_data_file_list(Xml_writer* data_xml, Dump_file dump, const char* prefix, Frame_value_fn value_fn,
                          Frame_attr_fn attr_fn, Frame_time_fn time_fn) {
    // Reads section "tpchr" into a "DataFileList" element.
    const Frame_series s = {"tpchr", "DataFileList", value_fn, attr_fn, time_fn};
    reset_list_period();
    if (!write_frame_series_with(&s, data_xml, dump, prefix)) return false;
    // If no frame was accepted, this stores the reset period.
    kit_state.data_period = Date_period{get_list_period_begin(), get_list_period_end()};
    return true;
}

bool write_rst_file_list(Xml_writer* data_xml, Dump_file dump, const char* prefix, Frame_value_fn value_fn,
                         Frame_attr_fn attr_fn, Frame_time_fn time_fn) {
    // Reads section "tp" into a "RstFileList" element, then stores its period in
    // kit_state.rst_period.
    const Frame_series s = {"tp", "RstFileList", value_fn, attr_fn, time_fn};
    reset_list_period();
    if (!write_frame_series_with(&s, data_xml, dump, prefix)) return false;
    kit_state.rst_period = Date_period{get_list_period_begin(), get_list_period_end()};
    return true;
}
