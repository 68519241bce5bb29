// Text cleaning, number forms, archive names and the progress counters.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "kit/archive_name.h"
#include "kit/progress.h"
#include "kit/text.h"
#include "kit_test_util.h"

using kit_test::w1251;

namespace {

// Each case pairs an input with the text clean_dump_text must give. Trailing blanks are trimmed
// and leading ones kept, an empty or all-blank text becomes "0", control bytes become '_', and XML
// specials become entities.
TEST(DumpText, SanitizeAndEscape) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Trace of the last case: 0x98 becomes '_' and the trailing blank is trimmed after it, so the
    // underscore stays at the end of "\x97\x99_".
    const Case cases[] = {
        {"KS-55713", "KS-55713"},
        {"Name   ", "Name"},
        {"   ", "0"},
        {"", "0"},
        {"a\x01\x1F" "b", "a__b"},
        {"  lead", "  lead"},
        {"A&B <x> \"q\"", "A&amp;B &lt;x&gt; &quot;q&quot;"},
        {"\xCA\xF0\xE0\xED", "\xCA\xF0\xE0\xED"},  // Cyrillic bytes stay
        {"\x98" "A\x98", "_A_"},                    // no windows-1251 character: as a control byte
        {"\x97\x99\x98 ", "\x97\x99_"},
    };
    for (const Case& c : cases) {
        // clean_dump_text takes no length, so CLEAN_TEXT_ROOM is the room every caller must give
        // it.
        char out[CLEAN_TEXT_ROOM];
        clean_dump_text(c.in, out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Escaping also replaces the bytes that cannot stand in the documents.
    char out[CLEAN_TEXT_ROOM];
    // Unlike clean_dump_text, xml_escape takes the room as an argument. Here 0x98, 0x01 and the
    // tab each become '_' and '<' becomes "&lt;", so five input bytes give "a___&lt;".
    xml_escape("a\x98\x01\t<", out, sizeof out);
    EXPECT_STREQ(out, "a___&lt;");
    // An escaped text is cut at a whole entity.
    char small[8];
    // Eight bytes of room hold seven characters and the terminator. "ab" plus "&amp;" is exactly
    // seven, so the entity fits whole and "cd" is dropped.
    xml_escape("ab&cd", small, sizeof small);
    EXPECT_STREQ(small, "ab&amp;");
    // "abc" plus "&amp;" would be eight characters, leaving no byte for the terminator, so the
    // whole entity is left out rather than cut to a partial "&am".
    xml_escape("abc&d", small, sizeof small);
    EXPECT_STREQ(small, "abc");
}

// Rounding is half away from zero at one decimal, and a negative value that rounds to zero prints
// with no sign. 1234567.4 giving 1234567.0 shows that digits past the seventh significant one are
// dropped. From 1E7 up the text becomes a mantissa of up to seven significant digits with trailing
// zeros removed, followed by E and the exponent.
TEST(NumberForms, FixedOneDecimalLikeTheClassLibrary) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {25.0, "25.0"},
        {0.0, "0.0"},
        {0.125, "0.1"},
        {0.05, "0.1"},
        {double(0.05f), "0.1"},
        {0.25, "0.3"},           // exact tie: half away from zero
        {1234.5, "1234.5"},
        {5678.25, "5678.3"},
        {-12.25, "-12.3"},
        {-0.04, "0.0"},
        {999999.96, "1000000.0"},
        {1234567.4, "1234567.0"},
        {1234567.5, "1234568.0"},
        {9999999.5, "1E7"},
        {4294975.0, "4294975.0"},
        {429496736.0, "4.294967E8"},
        {12345678.0, "1.234568E7"},
        {100000000.0, "1E8"},
        {-429496736.0, "-4.294967E8"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {3.4028234663852886e38, "3.402823E38"},
    };
    for (const Case& c : cases) {
        char out[64];
        format_float_fixed1(c.value, out);
        EXPECT_STREQ(out, c.text) << c.value;
    }
}

// format_fixed2 and snprintf with "%*.2f" format each value at the same width, and the two texts
// must match byte for byte. Any difference in rounding, padding or sign therefore fails.
TEST(NumberForms, FixedTwoDecimalsMatchPrintf) {
    auto check = [](double v, int width) {
        char fast[FRAME_VALUE_ROOM], ref[512];
        format_fixed2(fast, v, width);
        std::snprintf(ref, sizeof ref, "%*.2f", width, v);
        ASSERT_STREQ(fast, ref) << v;
    };
    // Every value the VTK500_14 records can hold, and the ties among them.
    for (int k = 0; k < 65536; ++k) {
        // k/256 is exact in binary, so exact ties reach the formatter and must round as snprintf
        // does. For example, k = 32 gives 0.125. The mask keeps the signed and scaled ramps within
        // 15 bits.
        check(k / 256.0, 5);
        check((k & 0x7FFF) / 256.0 - 128, 5);
        check((k & 0x7FFF) / 256.0 * 6.25, 5);
    }
    // The fixed seed gives the same values on every run, and i % 9 cycles the width from 0 to 8,
    // covering both padded and unpadded output.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> any(-1e7, 1e7);
    for (int i = 0; i < 20000; ++i) check(any(rng), i % 9);
    // Negative zero and -0.001 test the sign of a value that prints as zero. 0.005 and 0.015 are
    // near-ties whose binary value decides the rounding. 1e16 and -3.4e38 give long integer parts,
    // and NaN and infinity must match snprintf's spelling.
    const double specials[] = {0.0, -0.0, -0.001, 0.005, 0.015, 0.125, -0.125, 1e16, -3.4e38,
                               std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double v : specials) check(v, 5);
    char out[FRAME_VALUE_ROOM];
    // -1e300 needs over 300 digits. The returned length must stop one below FRAME_VALUE_ROOM,
    // leaving the last byte for the terminator.
    EXPECT_EQ(format_fixed2(out, -1e300, 5), FRAME_VALUE_ROOM - 1);  // cut, never past the room
    // This is the most negative 32-bit value. The long long literal keeps the negation from
    // overflowing, and its 11 characters include the minus sign.
    EXPECT_EQ(format_int(out, -2147483648LL), 11);
    EXPECT_STREQ(out, "-2147483648");
}

// Each builder writes name, a space, the number sign and number, then the date and time as
// "YYYY.MM.DD hh-mm" and ".qvd". The seconds field never appears.
TEST(ArchiveName, BuildersAndCleaning) {
    const Time_fields t = {12, 36, 4, 14, 3, 28};  // 2014-03-28 04:36:12
    struct Case {
        Archive_name_builder builder;
        const char* name;
        const char* number;
        std::string expected;
    };
    const std::string no = w1251("№");
    // A blank name and an empty number each become "0". build_archive_name turns : / < > " | ?
    // into '_'. The narrow builder keeps < > " | but still replaces : / ? *. The trimmed builder
    // leaves an empty number empty.
    const Case cases[] = {
        {build_archive_name, "KS-55713", "0815", "KS-55713 " + no + "0815 2014.03.28 04-36.qvd"},
        {build_archive_name, "   ", "", "0 " + no + "0 2014.03.28 04-36.qvd"},
        {build_archive_name, "a:b/c<d>e\"f|g", "1?2", "a_b_c_d_e_f_g " + no + "1_2 2014.03.28 04-36.qvd"},
        {build_archive_name_narrow, "a:b/c<d>e\"f|g", "1*2", "a_b_c<d>e\"f|g " + no + "1_2 2014.03.28 04-36.qvd"},
        {build_archive_name, "x\x01y  ", "7\x1F", "x_y " + no + "7_ 2014.03.28 04-36.qvd"},
        {build_archive_name_trimmed, "Kran/1 ", "", "Kran_1 " + no + " 2014.03.28 04-36.qvd"},
    };
    for (const Case& c : cases) {
        char out[ARCHIVE_NAME_ROOM];
        c.builder(out, c.name, c.number, &t);
        EXPECT_EQ(std::string(out), c.expected) << c.name;
    }
    // After conversion to windows-1251, "№" is the single byte 0xB9, the byte the conversion tests
    // write as "\xB9".
    EXPECT_EQ(static_cast<unsigned char>(no[0]), 0xB9);
    // Long texts and out-of-range date bytes stay within the room.
    const std::string long_text(63, 'W');
    const Time_fields wild = {255, 255, 255, 255, 255, 255};
    char out[ARCHIVE_NAME_ROOM];
    build_archive_name(out, long_text.c_str(), long_text.c_str(), &wild);
    EXPECT_LT(std::strlen(out), std::size_t(ARCHIVE_NAME_ROOM));
}

// The counters live in the shared kit_progress, so each block sets the total and resets before
// stepping. The percent is done * 100 / total, rounded down.
TEST(Progress, CountersAndPercentages) {
    // With a total of zero the percent must stay 0 even after a step.
    progress_set_total(0);
    progress_reset();
    EXPECT_EQ(progress_percent(), 0);
    progress_step();
    EXPECT_EQ(progress_percent(), 0);  // nothing expected, nothing counted

    // Three records, the second rejected: 33, 50, 100.
    progress_set_total(3);
    // 1 * 100 / 3 = 33.3, rounded down to 33.
    progress_reset();
    progress_step();
    EXPECT_EQ(progress_percent(), 33);
    // Dropping a frame lowers the total from 3 to 2 with one done, so 1 * 100 / 2 = 50.
    progress_drop_frame();
    EXPECT_EQ(progress_percent(), 50);
    progress_step();
    EXPECT_EQ(progress_percent(), 100);
    progress_step();  // done == total: no change
    EXPECT_EQ(kit_progress.done.load(), 2u);
    EXPECT_EQ(progress_percent(), 100);

    // All rejected.
    progress_set_total(2);
    progress_reset();
    // Three drops against a total of 2 must stop the total at 0 instead of wrapping, and a total
    // of 0 again gives 0 percent.
    progress_drop_frame();
    progress_drop_frame();
    progress_drop_frame();
    EXPECT_EQ(kit_progress.total.load(), 0u);
    EXPECT_EQ(progress_percent(), 0);

    // Totals far above 2^32 / 100 do not wrap.
    progress_set_total(100000000u);
    progress_reset();
    for (int i = 0; i < 3; ++i) progress_step();
    // 100000000 * 100 exceeds 2^32. 99999999 * 100 / 100000000 = 99.999999, which gives 99 only if
    // the product does not wrap in 32 bits.
    kit_progress.done.store(99999999u);
    EXPECT_EQ(progress_percent(), 99);
}

} // namespace
