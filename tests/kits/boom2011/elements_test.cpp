// Section records and long-term element writers: decoding of the device
// sections (signed fields, unaligned floats, short sections), the value
// forms and the rows and tables written into data.xml.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/xml.h"
#include "kit_test_util.h"
#include "qvb002/elements.h"
#include "qvb002/sections.h"
#include "samples_boom2011.h"

using namespace qvb002;
using kit_test::w1251;
using qvx::test::Bytes;

namespace {

// Lines written by fn inside a root element <T>, without the declaration
// and the root's own lines; UTF-8 expectations are compared as windows-1251.
std::vector<std::string> written(const std::function<void(Xml_writer*)>& fn) {
    // The directory lives for the whole call, so the file is still there when it is read back
    // below.
    kit_test::TempDir dir;
    Xml_writer* w = xml_create(dir.file("t.xml").c_str());
    // EXPECT_NE only records the failure and keeps going, so a null writer returns an empty list;
    // the caller's comparison then fails instead of crashing.
    EXPECT_NE(w, nullptr);
    if (!w) return {};
    // The root <T> is opened before fn runs, so every element fn writes sits one level down and
    // its line starts with a single tab, as all expectations in this file assume.
    xml_open_element(w, "T");
    fn(w);
    xml_finish(w);
    auto lines = kit_test::split_crlf(kit_test::read_file(dir.file("t.xml")));
    // The first two lines (declaration and <T>) and the last (</T>) are dropped; with fewer than
    // three lines there is no body, so an empty list is returned.
    if (lines.size() < 3) return {};
    return std::vector<std::string>(lines.begin() + 2, lines.end() - 1);
}

// Expectations are written in UTF-8 source text and converted line by line, so each one compares
// byte for byte with the windows-1251 file.
std::vector<std::string> w1251_lines(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* l : utf8) out.push_back(w1251(l));
    return out;
}

// Builds an OGR_SIZE buffer of zeros, sets only the listed offsets and decodes it, so every field
// not named reads as zero.
Ogr ogr_of(std::initializer_list<std::pair<int, u8>> bytes) {
    Bytes b(OGR_SIZE, 0);
    for (const auto& [off, v] : bytes) b[std::size_t(off)] = v;
    Ogr o;
    decode_ogr(b.data(), &o);
    return o;
}

TEST(Boom2011Sections, SignedAndUnalignedFields) {
    const Bytes ogr = qvx::test::sample_boom2011_ogr();
    Ogr o;
    decode_ogr(ogr.data(), &o);
    EXPECT_EQ(o.ogr_ugaz_left, -10);
    EXPECT_EQ(o.ogr_ugaz_right, 90);
    EXPECT_FLOAT_EQ(o.ogr_down, -2.0f);

    const Bytes pv = qvx::test::sample_boom2011_param_val(1, 0);
    Param_val_62 p;
    decode_param_val_62(pv.data(), &p);
    EXPECT_FLOAT_EQ(p.const_str_nomove, 12.5f);  // offset 42
    EXPECT_FLOAT_EQ(p.const_str_move, 8.0f);     // 46
    EXPECT_FLOAT_EQ(p.MaxQ3, 3.0f);              // 58
    EXPECT_EQ(p.type_str, 1);

    // Only the first and last bytes are set: 0xFE becomes boom_x[0] = -2 and 0xF6 at offset 167
    // becomes platform2[3] = -10, so both ends of the section decode as signed bytes.
    Bytes kb(KOORD_168_SIZE, 0);
    kb[0] = 0xFE;
    kb[167] = 0xF6;
    Koord_168 k;
    decode_koord_168(kb.data(), &k);
    EXPECT_EQ(k.boom_x[0], -2);
    EXPECT_EQ(k.platform2[3], -10);

    // Byte 45 = 0x35 lands whole in bA (low nibble 5, high nibble 3), and byte 14 = 7 is the first
    // load_class counter.
    Bytes lb(KRAN_LIFE_46_SIZE, 0);
    lb[45] = 0x35;
    lb[14] = 7;
    Kran_life_46 l;
    decode_kran_life_46(lb.data(), &l);
    EXPECT_EQ(l.bA & 0x0F, 5);
    EXPECT_EQ(l.bA >> 4, 3);
    EXPECT_EQ(l.load_class[0], 7u);
}

TEST(Boom2011Sections, ShortOrMissingSectionsReadAsZero) {
    kit_test::TempDir dir;
    qvx::test::DumpBuilder b;
    b.section("kran_life", Bytes{0x10, 0x00, 0, 0, 0, 0, 5});  // 7 of 38 bytes
    b.section("ogr", Bytes(OGR_SIZE, 0xFF));
    b.save(dir.file("d.qvb"));
    Dump_file dump = dump_open(dir.file("d.qvb").c_str());
    ASSERT_NE(dump, nullptr);
    // Filling with 0xAB first proves the zeros checked below were written by the read, not left
    // from the stack.
    Kran_life_44 k;
    std::memset(&k, 0xAB, sizeof k);
    // The short section still reads as present: bytes 0x10 0x00 give bMch 16, byte 6 gives
    // load_class[0] 5, and everything past byte 7 comes back zero.
    EXPECT_TRUE(read_kran_life_44(dump, &k));
    EXPECT_EQ(k.base.bMch, 16);
    EXPECT_EQ(k.base.load_class[0], 5u);
    EXPECT_EQ(k.base.bNp, 0u);
    EXPECT_EQ(k.bMchAz, 0);
    Param_val_62 p;
    std::memset(&p, 0xAB, sizeof p);
    // No param_val section was saved, so the read reports false yet still clears the struct.
    EXPECT_FALSE(read_param_val_62(dump, &p));
    EXPECT_EQ(p.MaxQ, 0.0f);
    EXPECT_EQ(p.type_str, 0);
    Koord_168 c;
    EXPECT_FALSE(read_koord_168(dump, &c));
    Ogr o;
    EXPECT_TRUE(read_ogr(dump, &o));
    // All-0xFF bytes give -1, since the azimuth limit is signed.
    EXPECT_EQ(o.ogr_ugaz_left, -1);
    dump_close(dump);
}

// The cases show rounding to four significant digits, then printing with three decimals: 12.3456 →
// 12.35 → "12.350", 9.9996 → 10.00 → "10.000". At 12345.0 the output switches to the exponent form
// "1.235E4".
TEST(Boom2011ValueForms, Fixed3HasFourSignificantDigits) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.125, "0.125"}, {0.5, "0.500"},   {1.23456, "1.235"}, {12.3456, "12.350"}, {123.456, "123.500"},
        {0.0, "0.000"},   {-0.25, "-0.250"}, {9.9996, "10.000"}, {1234.5, "1235.000"}, {12345.0, "1.235E4"},
        {0.0004, "0.000"}, {0.0005, "0.001"},
    };
    for (const auto& c : cases) {
        char out[64];
        format_float_fixed3(c.v, out);
        EXPECT_STREQ(out, c.text) << c.v;
    }
}

TEST(Boom2011Elements, LimitsShowTheirValueOnlyWhenEnabled) {
    // Bytes 0 and 1 (0xF6 0xFF) give the left azimuth -10 and leave the right one 0. Byte 24 =
    // 0x7F keeps every value shown; ogr_r is set after decoding so one float limit is non-zero.
    Ogr on = ogr_of({{0, 0xF6}, {1, 0xFF}, {24, 0x7F}});
    on.ogr_r = 12.5f;
    EXPECT_EQ(written([&](Xml_writer* w) { write_ogr_limits(w, on); }),
              w1251_lines({"\t<ogr_ugaz_left val=\"-10\">Ограничение азимута влево, °</ogr_ugaz_left>",
                           "\t<ogr_ugaz_right val=\"0\">Ограничение азимут вправо, °</ogr_ugaz_right>",
                           "\t<ogr_r val=\"12.5\">Ограничение по вылету, м</ogr_r>",
                           "\t<ogr_up val=\"0.0\">Ограничение по вверху, м</ogr_up>",
                           "\t<ogr_down val=\"0.0\">Ограничение по низу, м</ogr_down>",
                           "\t<ogr_h_platform1 val=\"0.0\">Ограничение по высоте \"Площадка-1\", м</ogr_h_platform1>",
                           "\t<ogr_h_platform2 val=\"0.0\">Ограничение по высоте \"Площадка-2\", м</ogr_h_platform2>"}));
    // Only byte 24 changes, to 0x80, and all seven elements switch to the disabled text instead of
    // their numbers.
    const Ogr off = ogr_of({{0, 0xF6}, {1, 0xFF}, {24, 0x80}});
    const auto lines = written([&](Xml_writer* w) { write_ogr_limits(w, off); });
    ASSERT_EQ(lines.size(), 7u);
    for (const auto& l : lines) EXPECT_NE(l.find(w1251("val=\"откл.\"")), std::string::npos) << l;
}

TEST(Boom2011Elements, SwitchPairsAndInputTexts) {
    // 0x04 in byte 26 selects the main chart; the all-zero section below gives the opposite pair,
    // so exactly one of the two is always on.
    const Ogr main_chart = ogr_of({{26, 0x04}});
    EXPECT_EQ(written([&](Xml_writer* w) { write_ffeat_func_on_pair(w, main_chart); }),
              w1251_lines({"\t<ffeat_func_on_0 val=\"откл.\">Функция ГХ (по 3-м точкам)</ffeat_func_on_0>",
                           "\t<ffeat_func_on_1 val=\"вкл.\">Основная ГХ</ffeat_func_on_1>"}));
    const Ogr three_point = ogr_of({});
    EXPECT_EQ(written([&](Xml_writer* w) { write_ffeat_func_on_pair(w, three_point); }),
              w1251_lines({"\t<ffeat_func_on_0 val=\"вкл.\">Функция ГХ (по 3-м точкам)</ffeat_func_on_0>",
                           "\t<ffeat_func_on_1 val=\"откл.\">Основная ГХ</ffeat_func_on_1>"}));
    // Both fin3 elements share one name and are told apart only by order and caption; 0x20 in byte
    // 26 turns on the second.
    EXPECT_EQ(written([&](Xml_writer* w) { write_fin3_pair(w, ogr_of({{26, 0x20}})); }),
              w1251_lines({"\t<fin3 val=\"откл.\">Коррекция пути</fin3>",
                           "\t<fin3 val=\"вкл.\">Дополнительная ГХ (вход 3)</fin3>"}));

    const struct {
        u8 b25, b26;
        const char* text;
    } in2[] = {
        {0x00, 0x18, "доп. ГХ (вход 2) и корректировка высоты (наклонная стрела)"},
        {0x01, 0x10, "корректировка высоты (наклонная стрела)"},
        {0x01, 0x00, "изм. запасовки и доп. ГХ (вход 2)"},
        {0x00, 0x08, "наличие 3х фаз"},
    };
    // Each case sets only bytes 25 and 26, and exactly one In2 line with the matching text is
    // expected for every combination listed.
    for (const auto& c : in2) {
        const auto lines = written([&](Xml_writer* w) { write_In2_three_way(w, ogr_of({{25, c.b25}, {26, c.b26}})); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], w1251(std::string("\t<In2 val=\"") + c.text + "\">Вход 2</In2>"));
    }
    // 0x42 in byte 25, with the rest zero, yields these six outputs and no others.
    EXPECT_EQ(written([&](Xml_writer* w) { write_outputs(w, ogr_of({{25, 0x42}})); }),
              w1251_lines({"\t<Out1 val=\"уставка Q3\">Выход 1</Out1>",
                           "\t<Out3 val=\"огр. по азимуту\">Выход 3</Out3>",
                           "\t<Out10 val=\"огр. движения назад\">Выход 10</Out10>",
                           "\t<Out11 val=\"огр. движения вперед\">Выход 11</Out11>",
                           "\t<Out12 val=\"огр. движения вниз\">Выход 12</Out12>",
                           "\t<Out13 val=\"макс. груз\">Выход 13</Out13>"}));
}

TEST(Boom2011Elements, CodedBoomAngle) {
    const struct {
        u8 code;
        int degrees;
    } cases[] = {{0, 0}, {1, 30}, {2, 15}, {3, 1}, {40, 38}, {255, 253}};
    // In these cases codes 0, 1 and 2 map to 0, 30 and 15, while from 3 up the angle is the code
    // minus 2: 3 → 1, 40 → 38, 255 → 253.
    for (const auto& c : cases) EXPECT_EQ(angle_str_coded_value(c.code), c.degrees) << int(c.code);
    // Both writers emit the same angle_str element: the flag form writes 30 for argument 7, the
    // coded form writes 38 for code 40.
    EXPECT_EQ(written([](Xml_writer* w) {
                  write_angle_str_flag(w, 7);
                  write_angle_str_coded(w, 40);
              }),
              w1251_lines({"\t<angle_str val=\"30\">Угол балочной стрелы, °</angle_str>",
                           "\t<angle_str val=\"38\">Угол балочной стрелы, °</angle_str>"}));
}

TEST(Boom2011Elements, Counters) {
    // The writers add their letter prefixes (Q, U, A). bMch appears once with one decimal and once
    // as an integer. bNp 16777217 comes out with seven significant digits in exponent form,
    // 1.677722E7.
    EXPECT_EQ(written([](Xml_writer* w) {
                  write_bKm(w, 7);
                  write_bU(w, 3);
                  write_bA(w, 5);
                  write_bMch_fixed1(w, 65535);
                  write_bMch_int(w, 65535);
                  write_bNp(w, 16777217u);
                  write_bQ_fixed3(w, 0.125f);
              }),
              w1251_lines({"\t<bKm val=\"Q7\">Режим нагружения</bKm>", "\t<bU val=\"U3\">Класс использования</bU>",
                           "\t<bA val=\"A5\">Группа режимов работы крана</bA>", "\t<bMch val=\"65535.0\">Моточасы</bMch>",
                           "\t<bMch val=\"65535\">Моточасы</bMch>",
                           "\t<bNp val=\"1.677722E7\">Характеристическое число</bNp>",
                           "\t<bQ val=\"0.125\">Коэффициент распределения нагрузок</bQ>"}));
    // The low nibble of bA is the actual group and the high nibble the rated one (0x53 → A3 and
    // A5). A zero nibble writes the not-set text instead of A0.
    const struct {
        u8 bA;
        const char* fact;
        const char* pasport;
    } groups[] = {{0x53, "A3", "A5"}, {0x05, "A5", "Не установлена"}, {0x50, "Не установлена", "A5"},
                  {0x00, "Не установлена", "Не установлена"}};
    for (const auto& g : groups) {
        EXPECT_EQ(written([&](Xml_writer* w) {
                      write_bA_fact(w, g.bA);
                      write_bA_pasport(w, g.bA);
                  }),
                  w1251_lines({(std::string("\t<bA_fact val=\"") + g.fact +
                                "\">Фактическая группа режима работы крана</bA_fact>")
                                   .c_str(),
                               (std::string("\t<bA_pasport val=\"") + g.pasport +
                                "\">Паспортная группа режима работы крана</bA_pasport>")
                                   .c_str()}))
            << int(g.bA);
    }
}

TEST(Boom2011Tables, CoordinateTablesAlwaysHoldEveryPoint) {
    Koord_168 k;
    const Bytes kb = qvx::test::sample_boom2011_koord();
    decode_koord_168(kb.data(), &k);
    const auto lines = written([&](Xml_writer* w) { write_ldtables_koord(w, k); });
    // Each table has a header, 40 points and a closing line, as the indices 40 and 43 imply. Then
    // come four lines for the platform table: header, two platforms, close. 2 × 42 + 4 = 88.
    ASSERT_EQ(lines.size(), 2u * (KOORD_POINTS + 2) + 4);
    EXPECT_EQ(lines[0], w1251("\t<LDTable Title=\"Координатная защита стрелы\" Ylabel=\"Точка\" Xlabel=\"Координаты, м\">"));
    EXPECT_EQ(lines[1], "\t\t<point val=\"-10, 20\">1</point>");
    // The last point is written even though it is all zeros, so the table length never depends on
    // the data.
    EXPECT_EQ(lines[40], "\t\t<point val=\"0, 0\">40</point>");
    EXPECT_EQ(lines[43], "\t\t<point val=\"0, 5\">1</point>");
    EXPECT_EQ(lines[84], w1251("\t<LDTable Title=\"Площадки\" Xlabel=\"Координаты, м\">"));
    EXPECT_EQ(lines[85], w1251("\t\t<platform1 val=\"(-5, 2), (5, 8)\">Площадка-1</platform1>"));
    EXPECT_EQ(lines[86], w1251("\t\t<platform2 val=\"(10, -3), (20, 4)\">Площадка-2</platform2>"));
}

TEST(Boom2011Tables, LoadChartsTypedAndUntyped) {
    const float reach[2] = {12.0f, 1234.5f};
    const float capacity[2] = {2.5f, 0.125f};
    // The title "none" writes nothing at all, not even the LDTable lines. The untyped form only
    // drops the type attribute. Each point puts the capacity in val and the reach as text, both
    // with two decimals, so 0.125 prints as "0.12".
    EXPECT_EQ(written([&](Xml_writer* w) {
                  write_ldtable_characteristic(w, "X", reach, capacity, 2);
                  write_ldtable_characteristic(w, "none", reach, capacity, 1);
                  write_ldtable_characteristic_untyped(w, "Y", reach, capacity, 1);
              }),
              w1251_lines({"\t<LDTable Title=\"X\" type=\"characteristic\" Ylabel=\"Вылет, м\" Xlabel=\"Грузоподъёмность, т\">",
                           "\t\t<point val=\"2.50\">12.00</point>", "\t\t<point val=\"0.12\">1234.50</point>", "\t</LDTable>",
                           "\t<LDTable Title=\"Y\" Ylabel=\"Вылет, м\" Xlabel=\"Грузоподъёмность, т\">",
                           "\t\t<point val=\"2.50\">12.00</point>", "\t</LDTable>"}));
}

TEST(Boom2011Tables, FiveLoadClasses) {
    // The last counter is all ones and is printed as a signed 32-bit value, -1. The element name
    // here is LDtable with a lower-case t, unlike the other tables, and ">100" comes out escaped
    // as &gt;100.
    const u32 counts[5] = {1, 2, 3, 4, 0xFFFFFFFFu};
    EXPECT_EQ(written([&](Xml_writer* w) { data_write_load_classes_5(w, counts); }),
              w1251_lines({"\t<LDtable Title=\"Распределение рабочих циклов\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
                           "Ylabel=\"кол-во циклов\">",
                           "\t\t<C1 val=\"1\">[3;12.5)</C1>", "\t\t<C2 val=\"2\">[12.5;25)</C2>",
                           "\t\t<C3 val=\"3\">[25;50)</C3>", "\t\t<C4 val=\"4\">[50;100)</C4>",
                           "\t\t<C5 val=\"-1\">&gt;100</C5>", "\t</LDtable>"}));
}

} // namespace
