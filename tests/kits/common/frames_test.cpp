// Frame times, validity, periods, month index and the frame series files.

#include <gtest/gtest.h>

#include <cstring>

#include "kit/frames.h"
#include "kit/progress.h"
#include "kit_test_util.h"

using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;

namespace {

// The fields are filled in the order second, minute, hour, year less 2000, month, day, with the
// time defaulting to midnight.
Time_fields tf(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Time_fields{u8(s), u8(mi), u8(h), u8(y - 2000), u8(mo), u8(d)};
}

// Compares every byte, so each field must match.
bool same(const Time_fields& a, const Time_fields& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each packed time is written into bytes and unpacked, and must return the same fields, across
// 2000 to 2063 and 29 February.
TEST(FrameTime, PackedTimeUnpacks) {
    const DumpTime times[] = {{2014, 3, 28, 4, 36, 12}, {2000, 1, 1, 0, 0, 0}, {2063, 12, 31, 23, 59, 59},
                              {2016, 2, 29, 13, 7, 45}, {2011, 9, 5, 14, 7, 0}};
    for (const DumpTime& t : times) {
        Bytes b;
        qvx::test::put_packed_time(b, 0, t);
        Time_fields out;
        unpack_frame_time(&out, b.data());
        EXPECT_TRUE(same(out, tf(t.year, t.month, t.day, t.hour, t.minute, t.second))) << t.year << "-" << t.month;
    }
}

// Seconds times convert through a day table. Inside 2000-01-01 to 2080-02-29 each time converts
// exactly. Outside it, including 0xFFFFFFFF, the result is all zeros, which frame_time_valid
// rejects.
TEST(FrameTime, SecondsTimeCoversTheTableRange) {
    Time_fields out;
    const DumpTime inside[] = {{2000, 1, 1, 0, 0, 0},    {2014, 3, 28, 9, 46, 40}, {2016, 2, 29, 23, 59, 59},
                               {2016, 3, 1, 0, 0, 0},    {2000, 2, 29, 12, 0, 0},  {2079, 12, 31, 23, 59, 59},
                               {2080, 2, 29, 23, 59, 59}, {2023, 12, 31, 1, 2, 3}};
    for (const DumpTime& t : inside) {
        seconds_to_time_fields(qvx::test::seconds_time(t), &out);
        EXPECT_TRUE(same(out, tf(t.year, t.month, t.day, t.hour, t.minute, t.second))) << t.year << "-" << t.month
                                                                                          << "-" << t.day;
    }
    seconds_to_time_fields(1396000000u, &out);  // 2014-03-28 09:46:40
    EXPECT_TRUE(same(out, tf(2014, 3, 28, 9, 46, 40)));
    const DumpTime outside[] = {{1999, 12, 31, 23, 59, 59}, {1999, 3, 1, 0, 0, 0}, {2080, 3, 1, 0, 0, 0},
                                {1970, 1, 1, 0, 0, 0}};
    for (const DumpTime& t : outside) {
        seconds_to_time_fields(qvx::test::seconds_time(t), &out);
        EXPECT_TRUE(same(out, Time_fields{0, 0, 0, 0, 0, 0})) << t.year;
        EXPECT_FALSE(frame_time_valid(&out));
    }
    seconds_to_time_fields(0xFFFFFFFFu, &out);
    EXPECT_TRUE(same(out, Time_fields{0, 0, 0, 0, 0, 0}));
}

// The function returns the index of the first entry not below the value: 20 gives 1, 25 gives 2,
// and 31, above every entry, gives the count 3.
TEST(FrameTime, SearchDayTable) {
    const i32 table[] = {10, 20, 30};
    EXPECT_EQ(search_day_table(table, 3, 20), 1);
    EXPECT_EQ(search_day_table(table, 3, 5), 0);
    EXPECT_EQ(search_day_table(table, 3, 25), 2);
    EXPECT_EQ(search_day_table(table, 3, 31), 3);
}

// The checks cover leap days (2016 and 2000 have one, 2015 does not), 30-day months, and the
// limits second < 60, minute < 60, hour < 24, month 1 to 12 and day from 1.
TEST(FrameTime, Validity) {
    struct Case {
        Time_fields t;
        bool valid;
    };
    const Case cases[] = {
        {tf(2016, 2, 29), true},          {tf(2015, 2, 29), false},   {tf(2000, 2, 29), true},
        {tf(2014, 4, 31), false},         {tf(2014, 4, 30), true},    {tf(2014, 1, 31), true},
        {tf(2014, 3, 1, 0, 0, 60), false}, {tf(2014, 3, 1, 24), false}, {tf(2014, 3, 1, 23, 60), false},
        {tf(2014, 13, 1), false},         {tf(2014, 0, 1), false},    {tf(2014, 3, 0), false},
        {tf(2014, 3, 32), false},         {tf(2014, 11, 31), false},  {tf(2014, 12, 31, 23, 59, 59), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_time_valid(&c.t), c.valid) << int(c.t.year) << "-" << int(c.t.month) << "-" << int(c.t.day);
}

TEST(FrameSeries, NextFileName) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The number before the extension is incremented and written with at least three digits: 009
    // becomes 010, 999 becomes 1000, and a lone 1 becomes 002.
    const Case cases[] = {{"tpchr_001.xml", "tpchr_002.xml"}, {"tpchr_009.xml", "tpchr_010.xml"},
                          {"tpchr_999.xml", "tpchr_1000.xml"}, {"tp_099.xml", "tp_100.xml"},
                          {"statact_1.xml", "statact_002.xml"}};
    for (const Case& c : cases) {
        char name[64];
        std::strcpy(name, c.in);
        next_series_file_name(name, sizeof name);
        EXPECT_STREQ(name, c.out);
    }
    char small[8] = "ab_999";
    // "ab_1000" needs 8 bytes with its terminator, but only 7 are allowed, so the name is cut to
    // "ab_100".
    next_series_file_name(small, 7);
    EXPECT_STREQ(small, "ab_100");  // cut to its room, never past it
}

// Writes the File element of the current file period into a document.
std::string file_period_text(kit_test::TempDir& dir) {
    // The XML declaration is dropped by returning the text from "<File" on.
    const std::string p = dir.file("period.xml");
    Xml_writer* w = xml_create(p.c_str());
    xml_open_element(w, "File");
    write_file_period(w);
    xml_finish(w);
    const std::string text = kit_test::read_file(p);
    return text.substr(text.find("<File"));
}

// Frames are accounted in order. A new month entry starts at each month change, so March, April
// and March again make three entries. Days repeat once per entry ("01" once for two frames). The
// invalid 2015-02-30 adds nothing. BeginDT is the earliest frame and EndDT the latest (2 April),
// not the last (5 March).
TEST(MonthIndex, DaysAndMonthsInFrameOrder) {
    kit_test::TempDir dir;
    reset_list_period();
    reset_file_period();
    const Time_fields frames[] = {tf(2014, 3, 1, 10), tf(2014, 3, 1, 11), tf(2014, 3, 31, 8),
                                  tf(2014, 4, 2),     tf(2014, 3, 5),     tf(2015, 2, 30)};
    for (const Time_fields& t : frames) account_frame_time(&t);
    EXPECT_EQ(month_index_count(), 3);
    EXPECT_EQ(file_period_text(dir),
              "<File BeginDT=\"01.03.14 10:00:00\" EndDT=\"02.04.14 00:00:00\" DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"
              "\t<Month Number=\"03\" Year=\"2014\" Days=\"01 31 \"/>\r\n"
              "\t<Month Number=\"04\" Year=\"2014\" Days=\"02 \"/>\r\n"
              "\t<Month Number=\"03\" Year=\"2014\" Days=\"05 \"/>\r\n"
              "</File>\r\n");
}

TEST(MonthIndex, YearTwoThousandAndMoreThan48Months) {
    kit_test::TempDir dir;
    reset_list_period();
    reset_file_period();
    // 60 month changes within one file: every month keeps its own days.
    for (int i = 0; i < 60; ++i) {
        // Month i carries day i % 28 + 1. For i = 47 (December 2003) that is 20, for i = 48
        // (January 2004) it is 21, and for i = 59 (December 2004) it is 4, matching the checks
        // below.
        const Time_fields t = tf(2000 + i / 12, i % 12 + 1, i % 28 + 1);
        ASSERT_TRUE(account_frame_time(&t));
    }
    ASSERT_EQ(month_index_count(), 60);
    const std::string text = file_period_text(dir);
    EXPECT_NE(text.find("<Month Number=\"01\" Year=\"2000\" Days=\"01 \"/>"), std::string::npos);
    EXPECT_NE(text.find("<Month Number=\"12\" Year=\"2003\" Days=\"20 \"/>"), std::string::npos);
    EXPECT_NE(text.find("<Month Number=\"01\" Year=\"2004\" Days=\"21 \"/>"), std::string::npos);
    EXPECT_NE(text.find("<Month Number=\"12\" Year=\"2004\" Days=\"04 \"/>"), std::string::npos);
    EXPECT_EQ(kit_test::count_of(text, "<Month "), 60u);
}

TEST(MonthIndex, FileWithoutFramesGetsAValidPeriod) {
    kit_test::TempDir dir;
    reset_list_period();
    reset_file_period();
    // With no frames, both times are 01.01.00 00:00:00 and the element has no Month children.
    EXPECT_EQ(file_period_text(dir),
              "<File BeginDT=\"01.01.00 00:00:00\" EndDT=\"01.01.00 00:00:00\" DTformat=\"dd.MM.yy hh:mm:ss\"/>\r\n");
    const Time_fields t = tf(2014, 3, 28, 4, 36, 12);
    account_frame_time(&t);
    // After a frame, a reset period with no new frames takes that frame's time as both begin and
    // end.
    reset_file_period();
    EXPECT_EQ(file_period_text(dir),
              "<File BeginDT=\"28.03.14 04:36:12\" EndDT=\"28.03.14 04:36:12\" DTformat=\"dd.MM.yy hh:mm:ss\"/>\r\n");
}

// A value function of two parameters: the record's byte 4 and "ab".
int two_values(char* out, u8 n, const u8* r) {
    // n is the parameter number and the return is the length written. For any other number the
    // value is empty and 0 is returned; the files show only parameters 1 and 2.
    if (n == 1) return std::sprintf(out, "%d", r[4]);
    if (n == 2) return std::sprintf(out, "ab");
    out[0] = 0;
    return 0;
}

void one_attribute(char* value, char* name, u8 n, const u8* r) {
    // Attribute 1 is "Kind" with byte 5 as its value. A zero byte leaves the value empty, and the
    // frame is then written without the attribute.
    if (n == 1 && r[5] != 0) {
        std::sprintf(value, "%d", r[5]);
        std::strcpy(name, "Kind");
    } else {
        value[0] = 0;
    }
}

// run saves the dump, opens data.xml with a Data root, sets the progress total to the section's
// record count and resets progress and the list period. It then writes the series: one XML file
// per group of frames under the directory prefix, and the list element into data.xml.
class FrameSeriesTest : public ::testing::Test {
protected:
    // Runs the series of section "tpchr" of the dump and returns the list
    // element written into data.xml.
    std::string run(const DumpBuilder& b, Frame_series series, bool* found = nullptr) {
        b.save(dir_.file("d.qvb"));
        Dump_file d = dump_open(dir_.file("d.qvb").c_str());
        const std::string data = dir_.file("data.xml");
        Xml_writer* w = xml_create(data.c_str());
        xml_open_element(w, "Data");
        u32 total = frame_section_count(d, series.section_name);
        progress_set_total(total);
        progress_reset();
        reset_list_period();
        const bool ok = write_frame_series_with(&series, w, d, dir_.prefix().c_str());
        if (found) *found = ok;
        xml_finish(w);
        dump_close(d);
        return kit_test::read_file(data);
    }
    // An 8-byte record: the packed time from offset 0, the value at byte 4 and the attribute at
    // byte 5.
    static Bytes rec(const DumpTime& t, u8 v, u8 a = 0) {
        Bytes r(8, 0);
        qvx::test::put_packed_time(r, 0, t);
        r[4] = v;
        r[5] = a;
        return r;
    }
    kit_test::TempDir dir_;
};

TEST_F(FrameSeriesTest, FrameElementsAndAttributes) {
    DumpBuilder b;
    // The second record's month 13 is invalid, so that frame is dropped from the file and from the
    // period.
    b.frames("tpchr", 8, {rec({2014, 3, 28, 4, 36, 12}, 7, 3), rec({2014, 13, 1, 0, 0, 0}, 1),
                          rec({2014, 3, 29, 0, 0, 5}, 255, 0)});
    const std::string list = run(b, Frame_series{"tpchr", "DataFileList", two_values, one_attribute, nullptr});
    EXPECT_NE(list.find("\t<DataFileList>\r\n"
                        "\t\t<File fname=\"tpchr_001.xml\" BeginDT=\"28.03.14 04:36:12\" EndDT=\"29.03.14 00:00:05\" "
                        "DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"
                        "\t\t\t<Month Number=\"03\" Year=\"2014\" Days=\"28 29 \"/>\r\n"
                        "\t\t</File>\r\n"
                        "\t</DataFileList>\r\n"),
              std::string::npos)
        << list;
    EXPECT_EQ(kit_test::read_file(dir_.file("tpchr_001.xml")),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
              "<Data DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"
              "\t<Frame DT=\"28.03.14 04:36:12\" Kind=\"3\">\r\n"
              "\t\t<Par ID=\"1\">7</Par>\r\n"
              "\t\t<Par ID=\"2\">ab</Par>\r\n"
              "\t</Frame>\r\n"
              "\t<Frame DT=\"29.03.14 00:00:05\">\r\n"
              "\t\t<Par ID=\"1\">255</Par>\r\n"
              "\t\t<Par ID=\"2\">ab</Par>\r\n"
              "\t</Frame>\r\n"
              "</Data>\r\n");
    EXPECT_EQ(progress_percent(), 100);
    // The total was set to the 3 records, yet ends at the 2 accepted frames, with the percentage
    // at 100.
    EXPECT_EQ(kit_progress.total.load(), 2u);
}

// 1001 valid frames and one invalid frame after the eleventh. Files close after every 500 accepted
// frames, giving 500, 500 and 1; the rejected frame shifts no boundary.
TEST_F(FrameSeriesTest, FilesOf500AcceptedFrames) {
    std::vector<Bytes> recs;
    const DumpTime start{2014, 1, 10, 8, 0, 0};
    for (int i = 0; i < 1001; ++i) {
        recs.push_back(rec(qvx::test::add_minutes(start, i), u8(i)));
        if (i == 10) recs.push_back(rec({2015, 2, 29, 0, 0, 0}, 0));  // rejected, not counted
    }
    DumpBuilder b;
    b.frames("tpchr", 8, recs);
    const std::string list = run(b, Frame_series{"tpchr", "DataFileList", two_values, nullptr, nullptr});
    const std::size_t counts[] = {500, 500, 1};
    const char* names[] = {"tpchr_001.xml", "tpchr_002.xml", "tpchr_003.xml"};
    for (int i = 0; i < 3; ++i) {
        const std::string f = kit_test::read_file(dir_.file(names[i]));
        EXPECT_EQ(kit_test::count_of(f, "<Frame "), counts[i]) << names[i];
        EXPECT_NE(list.find(std::string("fname=\"") + names[i] + "\""), std::string::npos);
    }
    EXPECT_FALSE(kit_test::file_exists(dir_.file("tpchr_004.xml")));
    // 8:00 + 1000 minutes = 00:40 of the next day.
    EXPECT_NE(list.find("fname=\"tpchr_003.xml\" BeginDT=\"11.01.14 00:40:00\" EndDT=\"11.01.14 00:40:00\""),
              std::string::npos);
    EXPECT_EQ(get_list_period_begin() < get_list_period_end(), true);
    EXPECT_EQ(progress_percent(), 100);
}

TEST_F(FrameSeriesTest, TrailingFileWithoutValidFrame) {
    std::vector<Bytes> recs;
    const DumpTime start{2014, 1, 10, 8, 0, 0};
    for (int i = 0; i < 500; ++i) recs.push_back(rec(qvx::test::add_minutes(start, i), 1));
    // 30 April is the last day, so these three frames are all invalid.
    for (int i = 0; i < 3; ++i) recs.push_back(rec({2014, 4, 31, 0, 0, 0}, 1));
    DumpBuilder b;
    b.frames("tpchr", 8, recs);
    const std::string list = run(b, Frame_series{"tpchr", "DataFileList", two_values, nullptr, nullptr});
    // A file is still opened after the 500th valid frame, but it receives no frame, so it holds
    // only an empty Data element.
    EXPECT_EQ(kit_test::read_file(dir_.file("tpchr_002.xml")),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data DTformat=\"dd.MM.yy hh:mm:ss\"/>\r\n");
    // 8:00 + 499 minutes = 16:19; the empty file shows the last frame time.
    EXPECT_NE(list.find("<File fname=\"tpchr_002.xml\" BeginDT=\"10.01.14 16:19:00\" EndDT=\"10.01.14 16:19:00\" "
                        "DTformat=\"dd.MM.yy hh:mm:ss\"/>"),
              std::string::npos)
        << list;
}

TEST_F(FrameSeriesTest, MissingEmptyAndOddSections) {
    bool found = true;
    DumpBuilder none;
    none.format("X", 4, 1);
    // With no "tpchr" section the call returns false and no list element is written.
    std::string list = run(none, Frame_series{"tpchr", "DataFileList", two_values, nullptr, nullptr}, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(list.find("DataFileList"), std::string::npos);

    DumpBuilder empty;
    empty.frames("tp", 26, {});
    // A present section with no records returns true and writes an empty, self-closed list.
    list = run(empty, Frame_series{"tp", "RstFileList", two_values, nullptr, nullptr}, &found);
    EXPECT_TRUE(found);
    EXPECT_NE(list.find("\t<RstFileList/>\r\n"), std::string::npos);

    // Records larger than the record buffer: the first 1024 bytes are used
    // and the rest skipped, so every record is found in its place.
    std::vector<Bytes> big;
    for (int i = 0; i < 3; ++i) {
        Bytes r = rec({2014, 3, 1 + i, 0, 0, 0}, u8(10 + i));
        r.resize(1500, 0xEE);
        big.push_back(r);
    }
    DumpBuilder large;
    large.frames("tpchr", 1500, big);
    run(large, Frame_series{"tpchr", "DataFileList", two_values, nullptr, nullptr});
    const std::string f = kit_test::read_file(dir_.file("tpchr_001.xml"));
    // The third record (day 3, value 12) is found at 2 × 1500 bytes, so the skipped tails kept the
    // records aligned.
    EXPECT_NE(f.find("<Frame DT=\"03.03.14 00:00:00\">\r\n\t\t<Par ID=\"1\">12</Par>"), std::string::npos) << f;

    // A record count far beyond the data and a record size of 0 end.
    Bytes data;
    qvx::test::put_u32(data, 0, 0);
    qvx::test::put_u32(data, 4, 0xFFFFFFFFu);
    DumpBuilder zero;
    zero.section("tpchr", data);
    // Record size 0 with a stored count of 0xFFFFFFFF yields no frames, and the run ends with an
    // empty list.
    list = run(zero, Frame_series{"tpchr", "DataFileList", two_values, nullptr, nullptr});
    EXPECT_NE(list.find("<DataFileList/>"), std::string::npos);
}

TEST_F(FrameSeriesTest, SecondsTimes) {
    std::vector<Bytes> recs;
    for (const DumpTime& t : {DumpTime{2014, 3, 28, 9, 46, 40}, DumpTime{1970, 1, 1, 0, 0, 0}}) {
        Bytes r(8, 0);
        qvx::test::put_u32(r, 0, qvx::test::seconds_time(t));
        r[4] = 9;
        recs.push_back(r);
    }
    DumpBuilder b;
    b.frames("statact", 8, recs);
    // frame_time_seconds reads the first four bytes as seconds. The 1970 record falls outside the
    // day table, becomes an invalid zero time and is dropped, which leaves one frame.
    run(b, Frame_series{"statact", "DataFileList", two_values, nullptr, frame_time_seconds});
    const std::string f = kit_test::read_file(dir_.file("statact_001.xml"));
    EXPECT_EQ(kit_test::count_of(f, "<Frame "), 1u);
    EXPECT_NE(f.find("<Frame DT=\"28.03.14 09:46:40\">"), std::string::npos);
}

} // namespace
