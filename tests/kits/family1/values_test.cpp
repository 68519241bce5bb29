// Frame values of the six kits: records with hand-worked values (scales,
// offsets, the all-ones no-value pattern, digital bit orders) checked
// against the value function and against the Par texts of the frame file
// that a whole conversion by the kit library writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump_builder.h"
#include "family1_kits.h"

using namespace family1;
using qvx::test::Bytes;
using qvx::test::DumpTime;

namespace {

struct Poke {
    std::uint8_t offset;
    std::uint16_t value;
    bool word;
};
Poke W(std::uint8_t offset, std::uint16_t v) { return {offset, v, true}; }
Poke B(std::uint8_t offset, std::uint8_t v) { return {offset, v, false}; }

struct Value_case {
    const char* kit;            // "NNN-VV"
    std::vector<Poke> record;   // bytes set in an otherwise zero record
    int n;                      // parameter number
    const char* expected;       // "" = no such parameter
};

// Values worked out by hand from the record layouts.
const std::vector<Value_case>& value_cases() {
    static const std::vector<Value_case> cases = {
        // qvb001_01: angle above 115 wraps to angle - 128; bit 15 is no part of it.
        {"001-01", {W(4, 0x7300)}, 1, "115.00"},
        {"001-01", {W(4, 0x7380)}, 1, "-12.50"},
        {"001-01", {W(4, 0x0500)}, 1, " 5.00"},
        {"001-01", {W(4, 0x8500)}, 1, " 5.00"},
        {"001-01", {W(6, 0xCA00)}, 2, "10.00"},
        {"001-01", {W(8, 0x0368)}, 3, "360"},
        {"001-01", {W(10, 0x8064)}, 4, "100"},
        {"001-01", {B(23, 0x14)}, 5, "4"},
        {"001-01", {B(23, 0x14)}, 6, "1"},
        {"001-01", {B(12, 0xFD)}, 7, "5"},
        {"001-01", {W(14, 0x0A80)}, 8, "10.50"},
        {"001-01", {W(14, 0xFFFF)}, 8, "256.00"},   // no no-value rule in this model
        {"001-01", {W(20, 0xFA00), B(22, 77)}, 12, "0"},
        {"001-01", {W(20, 0xF9FF), B(22, 77)}, 12, "77"},
        {"001-01", {B(24, 0x02)}, 13, "00000001"},
        {"001-01", {B(24, 0x40)}, 13, "10000000"},
        {"001-01", {B(9, 0x08)}, 14, "10000000000"},
        {"001-01", {B(25, 0x80)}, 14, "00000000001"},
        {"001-01", {B(25, 0x01)}, 14, "00000010000"},
        {"001-01", {B(9, 0x10)}, 15, "0100"},
        {"001-01", {B(7, 0x80)}, 15, "1000"},
        {"001-01", {B(9, 0x40)}, 16, "01"},
        {"001-01", {B(9, 0x80)}, 16, "10"},
        {"001-01", {}, 17, ""},

        // qvb015_01: angle - 20, all ones = no value, speed x 10, temperature - 40, tilt.
        {"015-01", {W(4, 0x0A00)}, 1, "-10.00"},
        {"015-01", {W(4, 0x8A00)}, 1, "-10.00"},
        {"015-01", {W(4, 0x1400)}, 1, " 0.00"},
        {"015-01", {W(10, 0x8400)}, 4, "25.00"},
        {"015-01", {W(12, 0x0100)}, 5, " 6.25"},
        {"015-01", {B(9, 0x3A)}, 7, "3"},
        {"015-01", {B(9, 0x3A)}, 8, "5"},
        {"015-01", {W(14, 0xFFFF)}, 9, " 0.00"},
        {"015-01", {W(20, 0xFFFF)}, 12, " 0.00"},
        {"015-01", {B(22, 0xFF)}, 13, "0"},
        {"015-01", {B(24, 120)}, 14, "1200"},
        {"015-01", {B(24, 0xFF)}, 14, "0"},
        {"015-01", {B(25, 0)}, 15, "-40"},
        {"015-01", {B(25, 0xFF)}, 15, "0"},
        {"015-01", {B(25, 110)}, 15, "70"},
        {"015-01", {B(26, 130)}, 16, "0.50"},
        {"015-01", {B(26, 0)}, 16, "-12.50"},
        {"015-01", {B(26, 0xFF)}, 16, "0.00"},
        {"015-01", {B(27, 120)}, 17, "-0.50"},
        {"015-01", {B(28, 0x40)}, 18, "100000000000"},
        {"015-01", {B(29, 0x08)}, 18, "000000000001"},
        {"015-01", {B(23, 0x80)}, 19, "0000100000000000"},
        {"015-01", {B(31, 0x02)}, 19, "0000000000000001"},
        {"015-01", {W(4, 0x8000)}, 20, "0000100"},
        {"015-01", {B(23, 0x10)}, 20, "0000001"},
        {"015-01", {B(11, 0x80)}, 21, "10"},
        {"015-01", {B(13, 0x80)}, 21, "01"},
        {"015-01", {}, 22, ""},

        // qvb016_01: force and wind have no no-value rule; basket reach before its max. load.
        {"016-01", {W(4, 0x1E00)}, 1, "10.00"},
        {"016-01", {W(14, 0xFFFF)}, 6, "65535"},
        {"016-01", {B(25, 0x34)}, 7, "4"},
        {"016-01", {B(25, 0x34)}, 10, "3"},
        {"016-01", {W(16, 0xFFFF)}, 11, " 0.00"},
        {"016-01", {W(30, 0x0A80)}, 16, "10.50"},
        {"016-01", {W(34, 0x0100), W(32, 0x0200)}, 17, " 1.00"},
        {"016-01", {W(34, 0x0100), W(32, 0x0200)}, 18, " 2.00"},
        {"016-01", {B(38, 0xFF)}, 19, "0"},
        {"016-01", {W(36, 0xFFFF)}, 20, "256.00"},
        {"016-01", {B(26, 0xFF)}, 21, "0"},
        {"016-01", {B(29, 135)}, 24, "1.00"},
        {"016-01", {B(39, 0x10)}, 25, "10000000"},
        {"016-01", {B(40, 0x04)}, 26, "100000000000000000"},
        {"016-01", {B(25, 0x80)}, 26, "000000000000000100"},
        {"016-01", {B(41, 0x80)}, 26, "000000000000000001"},
        {"016-01", {W(4, 0x8000)}, 27, "001"},
        {"016-01", {B(13, 0x80)}, 28, "01"},
        {"016-01", {B(42, 0xE4)}, 29, "01230000"},
        {"016-01", {B(43, 0xC0)}, 29, "00000003"},
        {"016-01", {}, 30, ""},

        // qvb016_02: the basket flag of byte 44 leads the flags.
        {"016-02", {B(44, 0x01)}, 27, "0001"},
        {"016-02", {B(44, 0xFE)}, 27, "0000"},
        {"016-02", {W(4, 0x8000)}, 27, "0010"},
        {"016-02", {W(30, 0x0A80)}, 16, "10.50"},
        {"016-02", {B(42, 0xE4)}, 29, "01230000"},
        {"016-02", {}, 30, ""},

        // qvb020_01
        {"020-01", {W(4, 0x8000)}, 18, "000000001"},
        {"020-01", {B(24, 0x10)}, 18, "100000000"},
        {"020-01", {B(23, 0x80)}, 19, "100000000000"},
        {"020-01", {B(25, 0x04)}, 19, "000000000001"},
        {"020-01", {B(23, 0x35)}, 6, "5"},
        {"020-01", {B(23, 0x35)}, 19, "000001100000"},
        {"020-01", {B(22, 0xFF)}, 13, "0"},
        {"020-01", {B(26, 100)}, 14, "1000"},
        {"020-01", {B(27, 0xFF)}, 15, "0"},
        {"020-01", {B(28, 0xFF)}, 16, "0.00"},
        {"020-01", {B(7, 0x80)}, 20, "01"},
        {"020-01", {B(13, 0x80)}, 21, "01"},
        {"020-01", {}, 22, ""},

        // qvb020_02: counterweight word at 22, everything after it two bytes on.
        {"020-02", {W(22, 0x0A80)}, 18, "10.50"},
        {"020-02", {W(22, 0xFFFF)}, 18, "0.00"},
        {"020-02", {B(24, 55)}, 13, "55"},
        {"020-02", {B(25, 0x05)}, 6, "5"},
        {"020-02", {B(28, 100)}, 14, "1000"},
        {"020-02", {B(31, 135)}, 17, "1.00"},
        {"020-02", {W(4, 0x8000)}, 19, "000000001"},
        {"020-02", {B(26, 0x10)}, 19, "100000000"},
        {"020-02", {B(24, 0x10)}, 19, "000000000"},
        {"020-02", {B(25, 0x80)}, 20, "100000000000"},
        {"020-02", {B(27, 0x04)}, 20, "000000000001"},
        {"020-02", {}, 23, ""},
    };
    return cases;
}

Bytes record_of(const Kit& k, const Value_case& c, const DumpTime& t) {
    Bytes r(k.format().record_size, 0);
    qvx::test::put_packed_time(r, 0, t);
    for (const Poke& p : c.record) {
        if (p.word) qvx::test::put_u16(r, p.offset, p.value);
        else qvx::test::put_u8(r, p.offset, std::uint8_t(p.value));
    }
    return r;
}

std::vector<const Value_case*> cases_of(const Kit& k) {
    std::vector<const Value_case*> out;
    for (const auto& c : value_cases())
        if (std::string(c.kit) == k.number) out.push_back(&c);
    return out;
}

std::string describe(const Value_case& c) {
    std::string s = std::string(c.kit) + " parameter " + std::to_string(c.n) + " of record {";
    char buf[32];
    for (const Poke& p : c.record) {
        std::snprintf(buf, sizeof buf, p.word ? " u16@%u=0x%04X" : " u8@%u=0x%02X", p.offset, p.value);
        s += buf;
    }
    return s + " }";
}

class Family1Values : public ::testing::TestWithParam<Kit> {};

TEST_P(Family1Values, ValueFunctionGivesTheWorkedOutTexts) {
    const Kit& k = GetParam();
    const auto cases = cases_of(k);
    ASSERT_FALSE(cases.empty());
    for (const Value_case* c : cases) {
        SCOPED_TRACE(describe(*c));
        Bytes r = record_of(k, *c, DumpTime{});
        EXPECT_EQ(frame_value(k, r, c->n), c->expected);
    }
    // Parameter 0 and the first number past the last are empty.
    EXPECT_EQ(frame_value(k, Bytes{}, 0), "");
    EXPECT_EQ(frame_value(k, Bytes{}, k.param_count + 1), "");
    EXPECT_EQ(frame_value(k, Bytes{}, 255), "");
}

// The same records converted by the kit library: frame i of tpchr_001.xml
// holds exactly the parameters 1..N and Par n shows the expected text.
TEST_P(Family1Values, FrameFileParsCarryTheSameTexts) {
    const Kit& k = GetParam();
    const auto cases = cases_of(k);
    const auto& f = k.format();
    std::vector<Bytes> records;
    const DumpTime start{2016, 2, 28, 23, 58, 0};
    for (std::size_t i = 0; i < cases.size(); ++i)
        records.push_back(record_of(k, *cases[i], qvx::test::add_minutes(start, long(i))));
    Temp_dir dir;
    qvx::test::DumpBuilder b = qvx::test::sample_dump_family1_head(f);
    b.frames("tpchr", f.record_size, records);
    b.save(dir.file("in.qvb"));

    Kit_library lib(k.name);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    std::filesystem::create_directory(dir.path() / "out");
    ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.prefix() + "out/"));

    const auto frames = read_frames(dir.file("out/tpchr_001.xml"));
    ASSERT_EQ(frames.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(describe(*cases[i]));
        const Frame& fr = frames[i];
        ASSERT_EQ(int(fr.pars.size()), k.param_count);
        for (int n = 1; n <= k.param_count; ++n) EXPECT_EQ(fr.pars[std::size_t(n - 1)].first, n);
        if (*cases[i]->expected) {
            EXPECT_EQ(fr.pars[std::size_t(cases[i]->n - 1)].second, cases[i]->expected);
        }
        // Every Par equals the value function's text of the same record.
        for (int n = 1; n <= k.param_count; ++n)
            EXPECT_EQ(fr.pars[std::size_t(n - 1)].second, frame_value(k, records[i], n)) << "Par " << n;
    }
    // Frames across midnight of 28/29 February 2016 keep their times.
    EXPECT_EQ(frames.front().dt, "28.02.16 23:58:00");
    ASSERT_GT(frames.size(), 3u);
    EXPECT_EQ(frames[3].dt, "29.02.16 00:01:00");
}

INSTANTIATE_TEST_SUITE_P(Kits, Family1Values, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
