// Long-term documents of the four kits from dumps whose device sections
// differ from the sample in one respect each: boom kinds, function bits,
// output schemes, short or missing "koord" and "feat", point counts, the
// auxiliary hoist, counter sums; and the float forms these documents use.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boom_newer_kits.h"
#include "kit/text.h"
#include "kit_test_util.h"

namespace {

using namespace boom_newer_test;
using qvx::test::Boom_newer_sections;
using qvx::test::put_u32;
using qvx::test::put_u8;

// One row of the table: the kit by its "NNN-VV" number, a change made to the sample device
// sections before the dump is built, and substrings that data.xml must and must not contain. The
// texts stay in UTF-8 here and are turned into windows-1251 only when searched, so each row reads
// as the document shows it.
struct Doc_case {
    const char* what;
    const char* kit;                                   // "NNN-VV"
    // Runs on the test's own copy of the sample sections; an empty lambda leaves the sample as it
    // is, so that case checks rows the sample itself already produces.
    std::function<void(Boom_newer_sections&)> tweak;
    std::vector<std::string> present;                  // UTF-8 texts that data.xml holds
    std::vector<std::string> absent;                   // and texts it does not
};
// Lets gtest name a failing case by its what text instead of dumping the bytes of the struct.
void PrintTo(const Doc_case& c, std::ostream* os) { *os << c.what; }

// Builds one row as data.xml writes it, without indentation or line end, so it matches inside any
// line: item("fin3", "вкл.", "Коррекция пути") gives <fin3 val="вкл.">Коррекция пути</fin3>.
// Nothing is escaped here, so captions holding markup characters are passed already escaped, as
// "115&gt;".
std::string item(const std::string& name, const std::string& val, const std::string& caption) {
    return "<" + name + " val=\"" + val + "\">" + caption + "</" + name + ">";
}
// The two values of the on/off rows.
const std::string ON = "вкл.", OFF = "откл.";

// Cases grouped by the byte they change: param_val[40] and [41] choose the boom kind and so which
// length or angle rows appear; bits 0x20 and 0x40 of ogr[26] drive the input-3 rows, where 0x20
// alone turns the chart row on in qvb002_07 but leaves both rows off in qvb017_01, and 0x60 turns
// ffeat3 on; ogr[27] is the output scheme, 0 shown as 1, and 5 shown as "?" by qvb017_01 but as 5
// by qvb018_01; short or empty koord and feat drop their tables; kran_life bytes give counters and
// duty groups.
const Doc_case CASES[] = {
    {"articulated boom: lengths, no angle", "017-01", [](auto& s) { s.param_val[40] = 2; },
     {item("type_str", "шарнирная", "Тип стрелы"),
      item("const_str_nomove", "8.0", "Длина неподвижной части подъёмной стрелы, м")},
     {"<angle_str"}},
    {"unnamed boom kind", "018-01", [](auto& s) { s.param_val[40] = 7; }, {item("type_str", "", "Тип стрелы")}, {"<angle_str"}},
    {"horizontal beam boom", "017-01", [](auto& s) { s.param_val[41] = 0; },
     {item("angle_str", "горизонтальная", "Тип балочной стрелы")}, {"<const_str_move"}},
    {"coded beam-boom angle", "002-06", [](auto&) {}, {item("angle_str", "15", "Угол балочной стрелы, °")},
     {"<const_str_nomove"}},
    {"lifting boom of qvb002_07", "002-07", [](auto& s) { s.param_val[40] = 2; },
     {item("type_str", "подъёмная", "Тип стрелы"),
      item("const_str_move", "12.0", "Длина подвижной части подъёмной стрелы, м")},
     {"<angle_str"}},
    {"two fin3 rows of qvb002_07", "002-07", [](auto& s) { s.ogr[26] = 0x20; },
     {item("fin3", OFF, "Коррекция пути"), item("fin3", ON, "Дополнительная ГХ (вход 3)")}, {"<ffeat3"}},
    {"input 3 on, chart bit off", "017-01", [](auto& s) { s.ogr[26] = 0x20; },
     {item("fin3", OFF, "Коррекция пути"), item("ffeat3", OFF, "Дополнительная ГХ (вход 3)")}, {}},
    {"input 3 chart on", "017-01", [](auto& s) { s.ogr[26] = 0x60; },
     {item("fin3", OFF, "Коррекция пути"), item("ffeat3", ON, "Дополнительная ГХ (вход 3)")}, {}},
    {"path correction", "018-01", [](auto& s) { s.ogr[26] = 0x40; },
     {item("fin3", ON, "Коррекция пути"), item("ffeat3", OFF, "Дополнительная ГХ (вход 3)")}, {}},
    {"scheme 0 reads as 1", "017-01", [](auto& s) { s.ogr[27] = 0; },
     {item("num_config_out", "1", "Номер схемы выходов"), item("Out1", "превышение макс. ветра", "Выход 1")},
     {"val=\"-\""}},
    {"scheme 4: fixed outputs", "018-01", [](auto& s) { s.ogr[27] = 4; },
     {item("num_config_out", "4", "Номер схемы выходов"), item("Out13", "-", "Выход 13")}, {}},
    {"scheme 5 above the limit of qvb017_01", "017-01", [](auto& s) { s.ogr[27] = 5; },
     {item("num_config_out", "?", "Номер схемы выходов"), item("Out3", "огр. по азимуту", "Выход 3")}, {"val=\"-\""}},
    {"scheme 5 within the limit of qvb018_01", "018-01", [](auto& s) { s.ogr[27] = 5; },
     {item("num_config_out", "5", "Номер схемы выходов")}, {"val=\"-\""}},
    {"bits 3-7 of byte 27 ignored", "018-01", [](auto& s) { s.ogr[27] = 0x0F; },
     {item("num_config_out", "?", "Номер схемы выходов")}, {"val=\"-\""}},
    {"short koord: charts only", "017-01", [](auto& s) { s.koord.resize(670); },
     {"<LDTable Title=\"Основная ГХ\" type=\"characteristic\""}, {"koord_points", "koord_platforms"}},
    {"short koord in qvb002_06 is skipped too", "002-06", [](auto& s) { s.koord.resize(673); },
     {"type=\"characteristic\""}, {"koord_points", "koord_platforms"}},
    {"no feat, no koord", "002-07", [](auto& s) { s.feat.clear(); s.koord.clear(); },
     {"</LDtable2>\r\n\t</TableList>"}, {"<LDTable"}},
    {"main chart of one point", "018-01", [](auto& s) { s.feat[385] = 0; },
     {"Дополнительная ГХ (вход 3)\" type=\"characteristic\""}, {"Основная ГХ\" type"}},
    {"polygon points", "002-06", [](auto&) {},
     {item("point", "10.00, 0.00", "1"), item("point", "12.50, -1.00", "2"), item("point", "15.00, -2.00", "3"),
      item("platform1", "(1.00, -2.00), (5.50, 3.25)", "Площадка-1")},
     {">4</point>", "Координатная защита крюка"}},
    {"all-zero load classes", "002-07", [](auto& s) { std::fill(s.kran_life.begin() + 24, s.kran_life.begin() + 76, 0); },
     {item("c_sum", "0", "Общее количество рабочих циклов"), item("C13", "0", "115&gt;"), item("C1", "0", "&lt;10")}, {}},
    {"signed sums", "018-01",
     [](auto& s) {
         // Class words sit every four bytes from 24: 0x7FFFFFFF plus 1 in the next class and zeros
         // in the other eleven make 0x80000000, which the expected c_sum_main shows as
         // -2147483648, so the sum wraps and is printed as a signed 32-bit value.
         put_u32(s.kran_life, 24, 0x7FFFFFFF);
         put_u32(s.kran_life, 28, 1);
         for (int i = 2; i < 13; ++i) put_u32(s.kran_life, 24 + 4 * i, 0);
         // The expected c_sum_aux of -1 for this all-ones word shows the auxiliary sum printed
         // signed in the same way.
         put_u32(s.kran_life, 92, 0xFFFFFFFF);
     },
     {item("c_sum_main", "-2147483648", "Общее количество рабочих циклов основного подъёма"),
      item("c_sum_aux", "-1", "Общее количество рабочих циклов вспомогательного подъёма")},
     {}},
    {"auxiliary hoist all zero", "018-01",
     [](auto& s) {
         // Zeroing kran_life from byte 88 and param_val from 62 to their ends clears the
         // auxiliary-hoist block; the expected rows are the zero form of each kind: 0 for counts,
         // 0.0 and 0.000 for floats, Q0 and U0 for the modes, "Не установлена" for the duty group.
         std::fill(s.kran_life.begin() + 88, s.kran_life.end(), 0);
         std::fill(s.param_val.begin() + 62, s.param_val.end(), 0);
     },
     {item("c_sum_aux", "0", "Общее количество рабочих циклов вспомогательного подъёма"),
      item("bMch_H_hook2", "0.0", "Моточасы работы механизма грузовой лебёдки вспомогательного подъёма"),
      item("bNp_hook2", "0.0", "Характеристическое число вспомогательного подъёма"),
      item("bQ_hook2", "0.000", "Коэффициент распределения нагрузок вспомогательного подъёма"),
      item("bKm_hook2", "Q0", "Режим нагружения вспомогательного подъёма"),
      item("bU_hook2", "U0", "Класс использования вспомогательного подъёма"),
      item("bA_fact_hook2", "Не установлена", "Фактическая группа режима работы вспомогательного подъёма"),
      item("MaxQ_hook2", "0", "Максимальная грузоподъемность, т"), item("C13", "0", "115&gt;")},
     {}},
    {"auxiliary duty group is the whole byte", "018-01", [](auto& s) { put_u8(s.kran_life, 158, 12); },
     {item("bA_fact_hook2", "A12", "Фактическая группа режима работы вспомогательного подъёма")}, {}},
    {"duty groups from one byte", "002-06", [](auto& s) { put_u8(s.kran_life, 55, 0x05); },
     {item("bA_fact", "A5", "Фактическая группа режима работы крана"),
      item("bA_pasport", "Не установлена", "Паспортная группа режима работы крана")},
     {}},
    {"missing kran_life, param_val and ogr read as zeros", "017-01",
     [](auto& s) { s.kran_life.clear(); s.param_val.clear(); s.ogr.clear(); },
     {item("c_sum", "0", "Общее количество рабочих циклов"), item("MaxQ", "0.0", "Максимальная грузоподъемность, т"),
      item("num_config_out", "1", "Номер схемы выходов")},
     {}},
};

// Holds no state; each case builds its own sections, dump and output folder.
class BoomDocument : public ::testing::TestWithParam<Doc_case> {};

// Sample sections from the kit's format, then the tweak, then a dump saved as in.qvb; the kit
// library loaded by name converts it into the temporary folder. The searches work on raw bytes,
// and the closing parse still fails a case whose substrings all match but whose document is not
// well-formed.
TEST_P(BoomDocument, DataXmlRows) {
    const Doc_case& c = GetParam();
    const Kit& k = kit(c.kit);
    Boom_newer_sections s = qvx::test::sample_boom_newer_sections(k.format());
    c.tweak(s);
    Temp_dir dir;
    qvx::test::sample_dump_boom_newer(k.format(), s, 5, 2).save(dir.file("in.qvb"));
    Kit_library lib(k.name);
    // A library that does not load stops the case here, printing its error text, before convert is
    // ever called on it.
    ASSERT_TRUE(lib.loaded()) << lib.error();
    ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.prefix()));
    const std::string data = qvx::test::read_file(dir.file("data.xml"));
    // data.xml is windows-1251, so each UTF-8 expectation is converted before the byte search; the
    // streamed text names the string that was missing or unwanted.
    for (const auto& p : c.present) EXPECT_NE(data.find(kit_test::w1251(p)), std::string::npos) << p;
    for (const auto& a : c.absent) EXPECT_EQ(data.find(kit_test::w1251(a)), std::string::npos) << a;
    Xml_doc doc(dir.file("data.xml"));
    EXPECT_NE(doc.doc, nullptr);
}

// Cases are numbered by index; PrintTo supplies their readable names in failure messages.
INSTANTIATE_TEST_SUITE_P(Sections, BoomDocument, ::testing::ValuesIn(CASES));

// Last-index bytes of 255: every chart has 16 points, every polygon 40.
TEST(BoomDocumentPoints, IndexBytesAreCapped) {
    // Bytes 384 to 386 of feat and 672 to 673 of koord all get 255, far past what the counts below
    // allow.
    const Kit& k = kit("002-07");
    Boom_newer_sections s = qvx::test::sample_boom_newer_sections(k.format());
    s.feat[384] = s.feat[385] = s.feat[386] = 255;
    s.koord[672] = s.koord[673] = 255;
    Temp_dir dir;
    qvx::test::sample_dump_boom_newer(k.format(), s, 3, 0).save(dir.file("in.qvb"));
    Kit_library lib(k.name);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.prefix()));
    const std::string data = qvx::test::read_file(dir.file("data.xml"));
    // Three charts clipped to 16 points and two polygons clipped to 40: 3 × 16 + 2 × 40 = 128
    // point rows.
    EXPECT_EQ(kit_test::count_of(data, "<point "), 3u * 16 + 2 * 40);
    // Exactly two rows end in >40</point>, one per polygon, its last point.
    EXPECT_EQ(kit_test::count_of(data, ">40</point>"), 2u);
    // No "tp" section: TP 0 and no RstFileList.
    EXPECT_NE(data.find(kit_test::w1251("<TP val=\"0\">Размер ТП</TP>")), std::string::npos);
    EXPECT_EQ(data.find("RstFileList"), std::string::npos);
}

// A value and the two texts expected from it; float literals such as 0.1f are widened to double,
// so the general form shows the float's exact binary value, 0.100000001490116.
struct Number_case {
    double value;
    const char* fixed3;     // precision 4, three decimals
    const char* general;    // 15 significant digits
};

// Fixed form with precision 4 and three decimals keeps four significant digits and pads to three
// decimals: 12.3456 rounds to 12.35 and prints 12.350, 0.9996 becomes 1.000, 1e-6 becomes 0.000,
// and 123456, with more integer digits than the precision, switches to 1.235E5. The general form
// keeps up to 15 significant digits, drops trailing zeros and writes exponents as E20 or E-6 with
// no plus sign or padding.
TEST(BoomNumberForms, FixedAndGeneral) {
    const Number_case cases[] = {
        {0.125f, "0.125", "0.125"},
        {0.1f, "0.100", "0.100000001490116"},
        {6.3f, "6.300", "6.30000019073486"},
        {12.5f, "12.500", "12.5"},
        {12.3456, "12.350", "12.3456"},
        {3.0, "3.000", "3"},
        {-2.5, "-2.500", "-2.5"},
        {0.0, "0.000", "0"},
        {0.9996, "1.000", "0.9996"},
        {123456.0, "1.235E5", "123456"},
        {1e-6, "0.000", "1E-6"},
        {1e20, "1E20", "1E20"},
    };
    for (const auto& c : cases) {
        char out[64];
        format_float_fixed(c.value, 4, 3, out);
        EXPECT_STREQ(out, c.fixed3) << c.value;
        format_float_general15(c.value, out);
        EXPECT_STREQ(out, c.general) << c.value;
        char a[64], b[64];
        // For every value in the table, format_float_fixed1 must print exactly what the fixed form
        // gives with precision 7 and one decimal.
        format_float_fixed(c.value, 7, 1, a);
        format_float_fixed1(c.value, b);
        EXPECT_STREQ(a, b) << c.value;
    }
}

} // namespace

namespace {

// A dump cut anywhere (inside a device section, a frame section, a section
// head) still converts: every read stays within what the file holds.
TEST(BoomTruncatedDump, EveryKitConvertsWhatIsLeft) {
    // Each kit's sample dump is cut at 0, 61, 122 and onward below its length, so cut 0 is an
    // empty file; every cut converts in a fresh Temp_dir so no file of an earlier cut can pass the
    // checks, while one loaded library serves all cuts of that kit.
    for (const Kit& k : kits()) {
        const qvx::test::Bytes whole = qvx::test::sample_dump_boom_newer(k.format(), 40, 5).bytes();
        Kit_library lib(k.name);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        for (std::size_t cut = 0; cut < whole.size(); cut += 61) {
            Temp_dir dir;
            {
                std::FILE* f = std::fopen(dir.file("in.qvb").c_str(), "wb");
                ASSERT_NE(f, nullptr);
                std::fwrite(whole.data(), 1, cut, f);
                std::fclose(f);
            }
            // Conversion must report success for every cut and both data.xml and root.xml must
            // parse; each message names the kit and the cut offset.
            ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.prefix())) << k.name << " cut " << cut;
            EXPECT_NE(Xml_doc(dir.file("data.xml")).doc, nullptr) << k.name << " cut " << cut;
            EXPECT_NE(Xml_doc(dir.file("root.xml")).doc, nullptr) << k.name << " cut " << cut;
        }
    }
}

} // namespace
