// Setting changes: the value rule over the code tables, statch.txt in its
// two forms, and the time conversions of the lift kits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include <cerrno>

#include "kit/output.h"
#include "kit_test_util.h"
#include "output_limits.h"
#include "qvb011.h"
#include "stat11_kits.h"

namespace {

using qvx::test::Bytes;
using qvx::test::DumpBuilder;

// One row of the value-rule table. variant picks which of the two statch_table tables is searched,
// code is looked up in it, and raw is the stored value formatted through the entry found. A null
// name means the code must be absent, and text then checks how raw prints with no entry.
struct Rule_case {
    bool variant;
    std::uint32_t code;
    std::uint32_t raw;
    const char* name;       // entry name, null when the code is in no table
    const char* text;
};

class Stat11StatchRule : public ::testing::TestWithParam<Rule_case> {};

// The code is looked up first, and raw is then formatted with whatever statch_find returned, so
// one call covers both a table entry and a null one. The buffer is sized by STATCH_TEXT_ROOM, the
// room the formatter writes into.
TEST_P(Stat11StatchRule, Text) {
    const Rule_case& c = GetParam();
    const qvb011::Statch_param* e = qvb011::statch_find(qvb011::statch_table(c.variant), c.code);
    if (c.name) {
        // The assert ends the case when an expected entry is missing, so formatting never runs on
        // a null entry in a case that names one.
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->name, c.name);
    } else {
        EXPECT_FALSE(e);
    }
    char out[qvb011::STATCH_TEXT_ROOM];
    qvb011::statch_value_text(c.raw, e, out);
    EXPECT_STREQ(out, c.text);
}

// In the variant table, W1 with raw 0xFFFFFFFF and FRQ with raw 128 both give empty text, while
// the other table gives "1.000" for FRQ 128. An unknown code prints raw as a plain integer ("7"),
// and L8 keeps all ten digits of 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Codes, Stat11StatchRule,
    ::testing::Values(Rule_case{false, 0x80004132u, 10, "A2", "135"},
                      Rule_case{false, 0x80005231u, 1500, "R1", "1.500"},
                      Rule_case{false, 0x80005732u, 100, "W2", "11.250"},
                      Rule_case{false, 0x8052504Du, 5, "RPM", "101000"},
                      Rule_case{false, 0x80004C38u, 4294967295u, "L8", "4294967295"},
                      Rule_case{false, 0x80004C32u, 2500, "L1", "2.500"},
                      Rule_case{false, 0x80004832u, 1000, "H2", "1.032"},
                      Rule_case{false, 0x80005731u, 0, "W1", "1.562"},
                      Rule_case{true, 0x80005731u, 0xFFFFFFFFu, "W1", ""},
                      Rule_case{false, 0x80465251u, 128, "FRQ", "1.000"},
                      Rule_case{true, 0x80465251u, 128, "FRQ", ""},
                      Rule_case{false, 0x80493031u, 2500, "I11", "2.500"},
                      Rule_case{false, 0x80493534u, 1, "I64", "0.001"},
                      Rule_case{false, 0x80000001u, 7, nullptr, "7"}));

// Pins positions 26, 49 and 50 of the non-variant table, so any entry added or removed before them
// moves these indices. Units are compared with w1251 bytes because the table holds them in that
// encoding.
TEST(Stat11StatchTable, CurrentUnitsAndSize) {
    const qvb011::Statch_param* t = qvb011::statch_table(false);
    EXPECT_STREQ(t[26].name, "I11");
    EXPECT_EQ(t[26].unit, kit_test::w1251("А"));
    EXPECT_STREQ(t[49].name, "I64");
    EXPECT_EQ(t[49].unit, kit_test::w1251("А/с"));
    EXPECT_STREQ(t[50].name, "FRQ");
}

// statch.txt of a kit over a dump holding the given "statch" section bytes
// (none when empty).
std::string statch_txt(const char* kit_number, const Bytes& section, bool with_section = true) {
    // Each call builds a fresh dump in its own folder, so no statch.txt carries over between
    // cases. with_section false leaves the section out entirely, which is not the same as an empty
    // section built from no records.
    const stat11::Kit& k = stat11::kit(kit_number);
    kit_test::TempDir dir;
    DumpBuilder d;
    if (with_section) d.section("statch", section);
    d.save(dir.file("d.qvb"));
    Dump_file dump = dump_open(dir.file("d.qvb").c_str());
    qvb011::write_statch_txt(qvb011::config_of(k.definition), dump, dir.prefix().c_str());
    dump_close(dump);
    return kit_test::read_file(dir.file("statch.txt"));
}

TEST(Stat11StatchTxt, TableFormLines) {
    const std::string got = statch_txt("011-02", qvx::test::stat11_statch({{1396000000, 0x80004132u, 10},
                                                                          {1396000060, 0x80005231u, 1500},
                                                                          {1396000120, 0x80000001u, 7}}));
    EXPECT_EQ(got, "28.03.14 09:46:40  A2 = 135\r\n\r\n"
                   "28.03.14 09:47:40  R1 = 1.500\r\n\r\n"
                   "28.03.14 09:48:40  2147483649 = 7\r\n\r\n");
}

TEST(Stat11StatchTxt, VariantTableAndUnixTimes) {
    // qvb011_03: W1 in the bit form with a negative count gives no digits;
    // a time before 2000 keeps its year.
    const std::string got = statch_txt("011-03", qvx::test::stat11_statch({{0, 0x80005731u, 5}}));
    // In the table form, time 0 reads as 1 January 1970; the letter form below prints a small time
    // as all zeros instead.
    EXPECT_EQ(got, "01.01.70 00:00:00  W1 = \r\n\r\n");
}

TEST(Stat11StatchTxt, EmptyMissingAndOversizedSections) {
    const std::string none = kit_test::crlf({"Нет данных"});
    EXPECT_EQ(statch_txt("011-02", qvx::test::stat11_statch({})), none);
    EXPECT_EQ(statch_txt("011-01", qvx::test::stat11_statch_letters({})), none);
    EXPECT_EQ(statch_txt("011-01", {}, false), none);
    // Letter form: a count the section cannot hold.
    Bytes big = qvx::test::stat11_statch_letters({{1396000000, {'L', '1'}, 3, 5}});
    // Byte 4 is overwritten so the stated count exceeds the one record present; the letter form
    // then rejects the whole section.
    big[4] = 2;
    EXPECT_EQ(statch_txt("011-01", big), none);
    // Table form: only the records the section holds.
    Bytes cut = qvx::test::stat11_statch({{1396000000, 0x80004C38u, 4}});
    // Bytes 4 and 5 set to 0xFF push the stated count far past the data. Even so, the table form
    // still writes the one record it holds.
    cut[4] = 0xFF;
    cut[5] = 0xFF;
    EXPECT_EQ(statch_txt("011-06", cut), "28.03.14 09:46:40  L8 = 4\r\n\r\n");
}

// The type byte decides how the value reads. Type 1 takes 0xF6 as −10, type 2 takes 0xFFFF as −1,
// and type 3 takes 0xFFFFFFFE as −2. Type 4 reads 0x3FC00000 as float bits (1.5, printed "1.500"),
// and type 7 prints "---".
TEST(Stat11StatchTxt, LetterFormByType) {
    const std::string got = statch_txt(
        "011-01", qvx::test::stat11_statch_letters({{1396000000, {'L', '1'}, 2, 0xFFFF},
                                                    {1396000000, {'A', '2'}, 1, 0xF6},
                                                    {1396000000, {'H', '5'}, 3, 0xFFFFFFFEu},
                                                    {1396000000, {'W', '2'}, 4, 0x3FC00000u},
                                                    {1396000000, {'R', '1'}, 7, 0},
                                                    {100, {'R', '2'}, 1, 1}}));
    EXPECT_EQ(got, "28.03.14 09:46:40  L1 = -1\r\n\r\n"
                   "28.03.14 09:46:40  A2 = -10\r\n\r\n"
                   "28.03.14 09:46:40  H5 = -2\r\n\r\n"
                   "28.03.14 09:46:40  W2 = 1.500\r\n\r\n"
                   "28.03.14 09:46:40  R1 = ---\r\n\r\n"
                   "00.00.00 00:00:00  R2 = 1\r\n\r\n");
}

// statch.txt that cannot be created or written: the cause and the file are
// recorded, and the kit's conversion (its own driver) reports failure.
TEST(Stat11StatchTxt, FailedWritesAreRecorded) {
    // 200 records of about 31 bytes each make roughly 6 KB of output, far past the 512-byte limit
    // of the second case.
    std::vector<qvx::test::Stat11_change> changes;
    for (std::uint32_t i = 0; i < 200; ++i) changes.push_back({1396000000 + i, 0x80004132u, i});
    struct Case {
        const char* what;
        bool blocked;           // a folder holds the name statch.txt
        unsigned long limit;    // file size limit (0: none)
        int error;
    };
    const Case cases[] = {
        {"cannot be created", true, 0, EISDIR},
        {"cannot be written", false, 512, EFBIG},
        {"written", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const stat11::Kit& k = stat11::kit("011-02");
        kit_test::TempDir dir;
        DumpBuilder d;
        d.section("statch", qvx::test::stat11_statch(changes));
        d.save(dir.file("d.qvb"));
        if (c.blocked) {
            ASSERT_EQ(::mkdir(dir.file("statch.txt").c_str(), 0755), 0);
        }
        // kit_output_reset clears the recorded error so a case never sees the previous one's
        // error. The result joins the error number with the path (only when the error is
        // non-zero), so one comparison checks both.
        auto write = [&] {
            kit_output_reset();
            Dump_file dump = dump_open(dir.file("d.qvb").c_str());
            qvb011::write_statch_txt(qvb011::config_of(k.definition), dump, dir.prefix().c_str());
            dump_close(dump);
            char path[KIT_PATH_SIZE];
            const int error = kit_output_error(path, sizeof path);
            return std::to_string(error) + (error ? std::string(" ") + path : "");
        };
        const std::string got = c.limit ? qvx::test::run_with_file_size_limit(c.limit, write) : write();
        EXPECT_EQ(got, std::to_string(c.error) + (c.error ? " " + dir.file("statch.txt") : ""));
    }

    // Through the kit library: its own conversion driver reports it.
    for (const auto& k : stat11::kits()) {
        // Skipped because it writes no statch.txt, so a blocked name could not make its conversion
        // fail.
        if (std::string(k.number) == "011-04") continue;  // writes no statch.txt
        SCOPED_TRACE(k.name);
        kit_test::TempDir dir;
        qvx::test::sample_dump_stat11(k.format(), 20).save(dir.file("d.qvb"));
        ASSERT_EQ(::mkdir(dir.file("statch.txt").c_str(), 0755), 0);
        stat11::Kit_library lib(k.name);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        // The library's own driver must return false and record the same EISDIR and path as the
        // direct call above.
        EXPECT_FALSE(lib.convert(dir.file("d.qvb"), dir.prefix()));
        std::string path;
        EXPECT_EQ(lib.output_error(&path), EISDIR);
        EXPECT_EQ(path, dir.file("statch.txt"));
    }
}

// Fields as Time_fields holds them: the year has two digits (2000 gives 0, 1901 gives 1), and
// month and day count from 1.
struct Unix_case {
    std::uint32_t seconds;
    int year, month, day, hour, minute, second;
};

// The last two cases sit on either side of the sign bit. 0x7FFFFFFF is 2038-01-19 03:14:07, while
// 0x80000000 is taken as negative and goes back to 1901-12-13.
TEST(Stat11UnixTime, WholeCalendar) {
    const Unix_case cases[] = {
        {0, 70, 1, 1, 0, 0, 0},
        {1396000000u, 14, 3, 28, 9, 46, 40},
        {951782400u, 0, 2, 29, 0, 0, 0},          // 2000-02-29
        {946684799u, 99, 12, 31, 23, 59, 59},
        {0x7FFFFFFFu, 38, 1, 19, 3, 14, 7},
        {0x80000000u, 1, 12, 13, 20, 45, 52},     // 1901-12-13, read as signed
    };
    for (const Unix_case& c : cases) {
        Time_fields t;
        qvb011::unix_time_to_time_fields(c.seconds, &t);
        EXPECT_EQ(t.year, c.year) << c.seconds;
        EXPECT_EQ(t.month, c.month) << c.seconds;
        EXPECT_EQ(t.day, c.day) << c.seconds;
        EXPECT_EQ(t.hour, c.hour) << c.seconds;
        EXPECT_EQ(t.minute, c.minute) << c.seconds;
        EXPECT_EQ(t.second, c.second) << c.seconds;
    }
    int y, m, d;
    // unix_time_to_date gives the four-digit year, unlike the two-digit year in Time_fields.
    qvb011::unix_time_to_date(0, &y, &m, &d);
    EXPECT_EQ(y, 1970);
}

TEST(Stat11FileTime, PackedWordsGiveTimeFields) {
    // 28 March 2014, 04:36:07 in the two-second form (07 -> 06).
    const u16 date = u16(((2014 - 1980) << 9) | (3 << 5) | 28);
    // Hours sit in bits 11 and up, minutes in bits 5–10, and halved seconds in bits 0–4: 8192 +
    // 1152 + 3 = 9347. The 3 reads back as 6, so an odd second is lost.
    const u16 time = u16((4 << 11) | (36 << 5) | (7 / 2));
    Time_fields t;
    qvb011::time_fields_from_packed(date, time, &t);
    EXPECT_EQ(t.year, 14);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 28);
    EXPECT_EQ(t.hour, 4);
    EXPECT_EQ(t.minute, 36);
    EXPECT_EQ(t.second, 6);
}

} // namespace
