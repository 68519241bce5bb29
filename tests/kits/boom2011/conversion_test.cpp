// Whole conversions by the six kit libraries (and the second build of
// qvb002_041): the complete file set, key lines of root.xml, data.xml,
// feat.txt and koord.txt byte for byte, the order of the long-term tables,
// the archive-name forms, and dumps with sections missing or cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "boom_kits.h"
#include "kit/kit.h"
#include "kit_test_util.h"
#include "output_limits.h"
#include "qvb002/documents.h"

using namespace boom2011;
using kit_test::w1251;
using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;

namespace {

// The templates written by every kit, plus the kit's own parameter description file: 28 names in
// all. 002-05 adds kran_optime.xsl to make 29, which SampleDumpGivesTheCompleteFileSet checks
// against template_count.
std::vector<std::string> template_files(const Kit& k) {
    std::vector<std::string> names = {
        "front_page.htm", "std_basic_info_MaxQ.xsl", "std_basic_info_qmax.xsl", "std_blocks3_ovr_tbl1.xsl",
        "std_blocks3_sw_tbl1.xsl", "std_chart_opr.htm", "std_cycles5.xsl", "std_cycles12.xsl", "std_cycles13_1.xsl",
        "std_cycles13.xsl", "std_head.htm", "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl",
        "std_kran_optime_bMch_bQ_bNp.xsl", "std_kran_optime_Mch_qsum_Np.xsl", "std_pagebreak.htm",
        "std_param_analog.xsl", "std_param_digital.xsl", "std_param_list_2p.htm", "std_param_list.htm",
        "std_report_header.xsl", "report_pl2p.xml", "std_report_sign.xsl", "std_report.xml", "std_styles.css",
        "std_table_opr.htm", "std_table_ovr.htm", "std_tail.htm", k.descr_file};
    // Kit::number is a const char*, so it is wrapped in std::string to compare the text and not
    // the pointer.
    if (k.number == std::string("002-05")) names.push_back("kran_optime.xsl");
    return names;
}

// Direct element children in document order, so the tests check the order of elements as well as
// their names.
std::vector<std::string> element_names(xmlNodePtr node) {
    std::vector<std::string> out;
    for (xmlNodePtr c : children(node)) out.push_back(node_name(c));
    return out;
}

// Splits on single spaces: "a b" gives {"a","b"}, "a  b" gives {"a","","b"}, a trailing space adds
// no empty word, and "" gives no words.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < s.size()) {
        const std::size_t e = s.find(' ', p);
        out.push_back(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
        if (e == std::string::npos) break;
        p = e + 1;
    }
    return out;
}

// The documents are written in windows-1251, so the expected UTF-8 line is converted with w1251
// first. Lines must match whole, tabs included.
bool has_line(const std::vector<std::string>& lines, const std::string& utf8) {
    return std::find(lines.begin(), lines.end(), w1251(utf8)) != lines.end();
}

// What each kit writes into data.xml.
struct Data_shape {
    // Format number; 002-02 has no entry of its own and is looked up as 002-01.
    const char* number;
    // Element names expected inside the first table (LLItable), in order.
    const char* llitable;
    // Names of the TableList children, in order. Kits whose list runs past five entries also carry
    // the LDTable load charts.
    const char* tables;
    // The names that follow LIMITS7 in the fourth table.
    const char* limits;
    std::vector<const char*> lines;   // whole lines of data.xml (UTF-8)
};

// The third table of the kits without a boom head sensor; it has angle_str after type_str.
const char* const TECH_WITH_ANGLE = "MaxQ MinQ MaxR MedR MinR MaxH1 MaxH2 MinH MaxS MaxV type_str angle_str MaxQ1 MaxQ2 MaxQ3";
// The third table of 002-04 and 002-041, the same as above but with no angle_str.
const char* const TECH_HEAD = "MaxQ MinQ MaxR MedR MinR MaxH1 MaxH2 MinH MaxS MaxV type_str MaxQ1 MaxQ2 MaxQ3";
// The seven limits at the start of the fourth table for every kit.
const char* const LIMITS7 = "ogr_ugaz_left ogr_ugaz_right ogr_r ogr_up ogr_down ogr_h_platform1 ogr_h_platform2";

// Five shapes cover the six kits, because 002-02 writes the same data.xml as 002-01.
const std::vector<Data_shape>& data_shapes() {
    static const std::vector<Data_shape> shapes = {
        {"002-01", "c_sum bMch bKm bQ bNp bU bA TPCHR TP", "LLItable LDtable LDtable4 LDtable3 LDtable2",
         "fkoord_hook fkoord_str fdatput fdatleb2 ffeat_func_on ffeat2_on",
         {"\t\t\t<bMch val=\"1234.0\">Моточасы</bMch>", "\t\t\t<bQ val=\"0.5\">Коэффициент распределения нагрузок</bQ>",
          "\t\t\t<angle_str val=\"30\">Угол балочной стрелы, °</angle_str>",
          "\t\t\t<MaxS val=\"50.0\">Максимальный путь, м</MaxS>",
          "\t\t\t<ffeat2_on val=\"откл.\">ГХ для 2-х запасовки</ffeat2_on>",
          "\t\t\t<In2 val=\"запасовка\">Вход 2</In2>"}},
        {"002-03", "c_sum bMch bKm bQ bNp bU bA TPCHR TP", "LLItable LDtable LDtable4 LDtable3 LDtable2",
         "fkoord_hook fkoord_str fdatput fdatleb2 ffeat_func_on_0 ffeat_func_on_1 ffeat2_on fin3 fin3",
         {"\t\t\t<angle_str val=\"15\">Угол балочной стрелы, °</angle_str>",
          "\t\t\t<ffeat2_on val=\"откл.\">Дополнительная ГХ (вход 2)</ffeat2_on>",
          "\t\t\t<In2 val=\"изм. запасовки и доп. ГХ (вход 2)\">Вход 2</In2>",
          "\t\t\t<In3 val=\"дополнительная ГХ (вход 3)\">Вход 3</In3>"}},
        {"002-05", "c_sum bMch bMch_R bMch_H bMch_AZ bMch_S bKm bQ bNp bU bA_fact bA_pasport TPCHR TP",
         "LLItable LDtable LDtable4 LDtable3 LDtable2 LDTable LDTable LDTable LDTable LDTable",
         "fkoord_hook fkoord_str fdatput fdatleb2 ffeat_func_on_0 ffeat_func_on_1 ffeat2_on fin3 fin3",
         {"\t\t\t<bMch val=\"1234.0\">Моточасы общей работы крана</bMch>",
          "\t\t\t<bMch_S val=\"78.0\">Моточасы работы механизма передвижения</bMch_S>",
          "\t\t\t<bQ val=\"0.125\">Коэффициент распределения нагрузок</bQ>",
          "\t\t\t<bA_fact val=\"A5\">Фактическая группа режима работы крана</bA_fact>",
          "\t\t\t<bA_pasport val=\"A3\">Паспортная группа режима работы крана</bA_pasport>",
          "\t\t<LDTable Title=\"Грузовые характеристики 2х\" Ylabel=\"Вылет, м\" Xlabel=\"Грузоподъёмность, т\">",
          "\t\t\t<point val=\"25.00\">3.00</point>"}},
        {"002-04", "c_sum bMch bKm bQ bNp bU bA TPCHR TP",
         "LLItable LDtable LDtable4 LDtable3 LDTable LDTable LDTable LDTable LDTable",
         "fkoord_hook fkoord_str fdatput ffeat_func_on_0 ffeat_func_on_1 ffeat2_on",
         {"\t\t\t<bMch val=\"1234.0\">Моточасы</bMch>",
          "\t\t\t<MaxS val=\"50.0\">Максимальный угол оголовка, °</MaxS>",
          "\t\t\t<fdatput val=\"вкл.\">Датчик оголовка</fdatput>",
          "\t\t\t<ffeat2_on val=\"откл.\">Дополнительная ГХ</ffeat2_on>",
          "\t\t<LDTable Title=\"Грузовые характеристики 4х\" type=\"characteristic\" Ylabel=\"Вылет, м\" "
          "Xlabel=\"Грузоподъёмность, т\">"}},
        {"002-041", "c_sum bMch bMchR bMchH bMchAz bKm bQ bNp bU bA TPCHR TP",
         "LLItable LDtable LDtable4 LDtable3 LDTable LDTable LDTable LDTable LDTable",
         "fkoord_hook fkoord_str fdatput ffeat_func_on_0 ffeat_func_on_1 ffeat2_on",
         {"\t\t\t<bMch val=\"1234\">Моточасы</bMch>",
          "\t\t\t<bMchR val=\"321\">Моточасы механизма изменения вылета</bMchR>",
          "\t\t\t<bMchAz val=\"456\">Моточасы механизма изменения азимута</bMchAz>"}},
    };
    return shapes;
}

const Data_shape& shape_of(const Kit& k) {
    // Maps 002-02 onto 002-01; any number without a shape throws, so a new kit needs a shape entry
    // before LongTermDocument can run.
    const std::string n = k.number == std::string("002-02") ? "002-01" : k.number;
    for (const auto& s : data_shapes())
        if (n == s.number) return s;
    throw std::logic_error("no shape");
}

class Boom2011Conversion : public ::testing::TestWithParam<Kit> {
protected:
    // Each test gets a freshly loaded library, so state held by the library between conversions
    // does not carry from one test to the next.
    void SetUp() override {
        lib_ = std::make_unique<Kit_library>(GetParam().name);
        ASSERT_TRUE(lib_->loaded()) << lib_->error();
    }
    // Writes the dump as in.qvb and converts it into out/. The mkdir assertion fails if out/
    // already exists, so a test may call this only once.
    void convert(const DumpBuilder& dump) {
        dump.save(dir_.file("in.qvb"));
        ASSERT_EQ(::mkdir(dir_.file("out").c_str(), 0700), 0);
        ASSERT_TRUE(lib_->convert(dir_.file("in.qvb"), out()));
    }
    // With no name this is the output folder with a trailing slash, the form given to the library
    // as its output prefix.
    std::string out(const std::string& name = "") const { return dir_.prefix() + "out/" + name; }
    // The output is split at CR LF, so a line ending in a bare LF would stay joined to the next
    // line.
    std::vector<std::string> lines(const std::string& name) const {
        return kit_test::split_crlf(kit_test::read_file(out(name)));
    }

    kit_test::TempDir dir_;
    std::unique_ptr<Kit_library> lib_;
};

// The sample has 520 frames and 30 overloads. This gives the two frame files and the single
// overload file listed below.
TEST_P(Boom2011Conversion, SampleDumpGivesTheCompleteFileSet) {
    const Kit& k = GetParam();
    convert(qvx::test::sample_dump_boom2011(k.format(), 520, 30));
    // The library reports 100 once a conversion has finished.
    EXPECT_EQ(lib_->progress(), 100);

    std::set<std::string> expected = {"root.xml", "data.xml", "tpchr_001.xml", "tpchr_002.xml", "tp_001.xml",
                                      "event.txt", "bios_log.txt"};
    const auto templates = template_files(k);
    // Keeps template_files and the kit table in step: 28, or 29 for 002-05.
    EXPECT_EQ(int(templates.size()), k.template_count);
    expected.insert(templates.begin(), templates.end());
    if (!k.older_build) expected.insert("fram.bin");   // the older build carries no memory image
    if (k.feat_koord_txt) {
        expected.insert("feat.txt");
        expected.insert("koord.txt");
    }
    // Compares as a set, so the test fails on a missing file and on an extra one alike.
    EXPECT_EQ(kit_test::list_dir(out()), expected);

    for (const auto& name : expected) {
        if (name.ends_with(".xml") || name.ends_with(".xsl")) {
            Xml_doc doc(out(name));
            EXPECT_NE(doc.doc, nullptr) << name << " does not parse";
        }
        // Every text file ends its lines with CR LF.
        if (name.ends_with(".xml") || name.ends_with(".xsl") || name.ends_with(".htm") || name.ends_with(".txt")) {
            const std::string text = kit_test::read_file(out(name));
            EXPECT_TRUE(text.ends_with("\r\n")) << name;
            // Every LF must be preceded by CR: the count of "\n" equals the count of "\r\n" only
            // when no bare LF is present.
            EXPECT_EQ(kit_test::count_of(text, "\n"), kit_test::count_of(text, "\r\n")) << name;
        }
    }
}

TEST_P(Boom2011Conversion, RootDocument) {
    const Kit& k = GetParam();
    convert(qvx::test::sample_dump_boom2011(k.format(), 520, 30));
    const auto& f = k.format();
    // The description file name is built from the format's ver, zero-padded to two digits: ver 1
    // gives "002-01.xml".
    char descr[16];
    std::snprintf(descr, sizeof descr, "%03d-%02d.xml", 2, f.ver);
    // Each value below comes from the sample dump, which is the same for every kit. Only the
    // description file name differs from kit to kit.
    const std::vector<std::string> expected = {
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
        "<Device signature=\"$5EC01A37\">",
        w1251("\t<KranName val=\"КС-55713-1В\">Наименование крана</KranName>"),
        w1251("\t<MaxQ val=\"25.0\">Максимальная грузоподъемность, т</MaxQ>"),
        w1251("\t<ImportDT val=\"09.02.2016 10:21:33\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время считывания</ImportDT>"),
        w1251("\t<KranNumber val=\"0345\">Номер крана</KranNumber>"),
        w1251("\t<DeviceNumber val=\"40-1107\">Номер прибора</DeviceNumber>"),
        w1251("\t<devInstallDate val=\"14.05.2012\">Дата установки прибора</devInstallDate>"),
        w1251("\t<devSetupDate val=\"20.05.2012\">Дата настройки прибора</devSetupDate>"),
        std::string("\t<flDevParamDescr fname=\"") + descr + "\"/>",
        "\t<flDevData fname=\"data.xml\"/>",
        "\t<flDevReport fname=\"std_report.xml\"/>",
        "\t<devOpTime BeginDT=\"2015/11/28 22:15:00\" EndDT=\"2015/11/29 06:54:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>",
        "</Device>",
    };
    // Whole lines, compared in order, so an extra, missing or reordered line fails the test.
    EXPECT_EQ(lines("root.xml"), expected);
}

TEST_P(Boom2011Conversion, LongTermDocument) {
    const Kit& k = GetParam();
    convert(qvx::test::sample_dump_boom2011(k.format(), 520, 30));
    const Data_shape& shape = shape_of(k);
    Xml_doc doc(out("data.xml"));
    ASSERT_NE(doc.doc, nullptr);
    // The root holds exactly these three elements, in this order.
    EXPECT_EQ(element_names(doc.root()), words("TableList DataFileList RstFileList"));
    const auto tables = children(children(doc.root(), "TableList").at(0));
    std::vector<std::string> table_names;
    for (xmlNodePtr t : tables) table_names.push_back(node_name(t));
    ASSERT_EQ(table_names, words(shape.tables));
    EXPECT_EQ(element_names(tables[0]), words(shape.llitable));
    // 002-04 and 002-041 have a head sensor and write TECH_HEAD without the angle; all other kits
    // write TECH_WITH_ANGLE.
    const bool head = k.number == std::string("002-04") || k.number == std::string("002-041");
    EXPECT_EQ(element_names(tables[2]), words(head ? TECH_HEAD : TECH_WITH_ANGLE));
    EXPECT_EQ(element_names(tables[3]), words(std::string(LIMITS7) + " " + shape.limits));
    // LDTable charts appear in 002-05's ten-table list, where they start at index 5, and in the
    // head kits' nine-table list, where they start at index 4. Kits with five tables skip this
    // check.
    if (table_names.size() > 5 || head) {
        const std::size_t first = head ? 4 : 5;
        // The first two charts hold 40 points each, and the fourth holds 16.
        EXPECT_EQ(children(tables[first], "point").size(), 40u);
        EXPECT_EQ(children(tables[first + 1], "point").size(), 40u);
        EXPECT_EQ(children(tables[first + 3], "point").size(), 16u);
        // Only the head kits mark the fourth chart with type="characteristic"; the other kits are
        // expected to give an empty value.
        EXPECT_EQ(attr(tables[first + 3], "type"), head ? "characteristic" : "");
    }

    const auto all = lines("data.xml");
    // Lines that every kit writes identically for this sample, such as 766 cycles, 520 frames and
    // 30 overloads.
    for (const char* l : {"\t\t\t<c_sum val=\"766\">Общее количество рабочих циклов</c_sum>",
                          "\t\t\t<TPCHR val=\"520\">Размер ТПЧР</TPCHR>", "\t\t\t<TP val=\"30\">Размер ТП</TP>",
                          "\t\t\t<bKm val=\"Q2\">Режим нагружения</bKm>",
                          "\t\t\t<bNp val=\"12345.0\">Характеристическое число</bNp>",
                          "\t\t\t<MaxQ val=\"25.0\">Максимальная грузоподъемность, т</MaxQ>",
                          "\t\t\t<ogr_ugaz_left val=\"-10\">Ограничение азимута влево, °</ogr_ugaz_left>",
                          "\t\t\t<ogr_ugaz_right val=\"откл.\">Ограничение азимут вправо, °</ogr_ugaz_right>",
                          "\t\t\t<ogr_r val=\"12.5\">Ограничение по вылету, м</ogr_r>",
                          "\t\t\t<fkoord_hook val=\"вкл.\">Коорд. защита крюка</fkoord_hook>",
                          "\t\t<LDtable Title=\"Распределение рабочих циклов\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
                          "Ylabel=\"кол-во циклов\">",
                          "\t\t\t<C5 val=\"3\">&gt;100</C5>"})
        EXPECT_TRUE(has_line(all, l)) << l;
    for (const char* l : shape.lines) EXPECT_TRUE(has_line(all, l)) << l;
    // With 520 frames the first file holds 500, so the second file covers the last frames, 06:35
    // to 06:54.
    EXPECT_TRUE(has_line(all, "\t\t<File fname=\"tpchr_002.xml\" BeginDT=\"29.11.15 06:35:00\" EndDT=\"29.11.15 06:54:00\" "
                              "DTformat=\"dd.MM.yy hh:mm:ss\">"));

    // Frames carry the DT attribute only, and Par IDs 1..count.
    Xml_doc frames(out("tpchr_001.xml"));
    const auto list = children(frames.root(), "Frame");
    ASSERT_EQ(list.size(), 500u);
    for (xmlNodePtr f : list) {
        // A frame carries at most one attribute: the next attribute after the first must be null.
        ASSERT_EQ(f->properties ? f->properties->next : nullptr, nullptr);
        const auto pars = children(f, "Par");
        ASSERT_EQ(int(pars.size()), k.param_count);
        // Par IDs run from 1 to param_count with no gaps, for example 1..16 for 002-041 and 1..11
        // for the others.
        for (std::size_t i = 0; i < pars.size(); ++i) ASSERT_EQ(attr(pars[i], "ID"), std::to_string(i + 1));
    }
}

TEST_P(Boom2011Conversion, LoadChartAndCoordinateTexts) {
    const Kit& k = GetParam();
    // A short sample with 10 frames and no overloads is enough here, since only the chart and
    // coordinate sections matter.
    convert(qvx::test::sample_dump_boom2011(k.format(), 10, 0));
    if (!k.feat_koord_txt) {
        // The dump holds both sections, but the kit writes neither file.
        EXPECT_FALSE(kit_test::file_exists(out("feat.txt")));
        EXPECT_FALSE(kit_test::file_exists(out("koord.txt")));
        return;
    }
    const auto feat = lines("feat.txt");
    // 39 lines: a title and a blank line, then for each of the 2-fold and 4-fold reeving a
    // heading, a column header and 16 rows [00]..[15], with a blank line between the two.
    ASSERT_EQ(feat.size(), 39u);
    EXPECT_EQ(feat[0], w1251("Грузовые характеристики"));
    EXPECT_EQ(feat[1], "");
    EXPECT_EQ(feat[2], w1251("ГХ для 2-х кратной запасовки"));
    EXPECT_EQ(feat[3], w1251("\tR, м\tQ, т"));
    // The radius and the load are right-aligned to width 4 with one decimal: 3.0 becomes " 3.0".
    EXPECT_EQ(feat[4], "[00]:\t 3.0\t25.0");
    EXPECT_EQ(feat[7], "[03]:\t 7.5\t20.5");
    EXPECT_EQ(feat[19], "[15]:\t25.5\t 2.5");
    EXPECT_EQ(feat[20], "");
    EXPECT_EQ(feat[21], w1251("ГХ для 4-х кратной запасовки"));
    EXPECT_EQ(feat[23], "[00]:\t 3.0\t40.0");
    EXPECT_EQ(feat[38], "[15]:\t18.0\t10.0");

    const auto koord = lines("koord.txt");
    ASSERT_EQ(koord.size(), 97u);
    EXPECT_EQ(koord[0], w1251("Параметры координатной защиты"));
    EXPECT_EQ(koord[2], w1251("Координатная защита стрелы"));
    EXPECT_EQ(koord[3], w1251("\tx, м\ty, м"));
    // Coordinates are whole numbers right-aligned to width 4.
    EXPECT_EQ(koord[4], "[00]:\t -10\t  20");
    EXPECT_EQ(koord[43], "[39]:\t   0\t   0");
    EXPECT_EQ(koord[45], w1251("Координатная защита крюка"));
    EXPECT_EQ(koord[48], "[01]:\t  -1\t   6");
    EXPECT_EQ(koord[88], w1251("Площадка-1"));
    EXPECT_EQ(koord[90], "[00]:\t  -5\t   2");
    EXPECT_EQ(koord[91], "[01]:\t   5\t   8");
    EXPECT_EQ(koord[93], w1251("Площадка-2"));
    EXPECT_EQ(koord[95], "[00]:\t  10\t  -3");
    EXPECT_EQ(koord[96], "[01]:\t  20\t   4");
}

// feat.txt or koord.txt that cannot be created fails the conversion, with
// the cause and the file recorded (a kit that writes neither is not
// concerned by a folder of that name).
TEST_P(Boom2011Conversion, LoadChartAndCoordinateTextsThatCannotBeWrittenFailTheConversion) {
    const Kit& k = GetParam();
    qvx::test::sample_dump_boom2011(k.format(), 10, 0).save(dir_.file("in.qvb"));
    for (const char* name : {"feat.txt", "koord.txt"}) {
        SCOPED_TRACE(name);
        // Each file gets its own output folder, with a directory already standing at the file's
        // name, so creating the file fails with EISDIR.
        const std::string o = dir_.prefix() + "blocked_" + name + "/";
        ASSERT_EQ(::mkdir(o.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((o + name).c_str(), 0700), 0);
        // Kits that write neither file do not touch the blocking directory, so they succeed and
        // record no error (0) and no path.
        EXPECT_EQ(lib_->convert(dir_.file("in.qvb"), o), !k.feat_koord_txt);
        std::string path;
        EXPECT_EQ(lib_->output_error(&path), k.feat_koord_txt ? EISDIR : 0);
        EXPECT_EQ(path, k.feat_koord_txt ? o + name : "");
    }
}

TEST_P(Boom2011Conversion, ArchiveNameForm) {
    const Kit& k = GetParam();
    DumpBuilder b;
    // The header names the device and format version, so the library accepts the dump as its own.
    b.format("VTK500-40", 2, std::uint16_t(k.format().ver));
    // The crane name holds a '/' and a '<' and ends in a space; the crane number "7  " has
    // trailing blanks. The third time, 2011-09-05 14:07, is the one that appears in the name.
    b.basic_info_82(w1251("Кран/1<") + " ", "7  ", "1", DumpTime{}, DumpTime{}, DumpTime{2011, 9, 5, 14, 7, 0});
    b.save(dir_.file("n.qvb"));
    // The older build replaces only \ / ? * : and keeps < > " |.
    EXPECT_EQ(lib_->qvd_name(dir_.file("n.qvb")),
              w1251(k.older_build ? "Кран_1< №7 2011.09.05 14-07.qvd" : "Кран_1_ №7 2011.09.05 14-07.qvd"));
}

TEST_P(Boom2011Conversion, DumpWithoutOverloadsOrOptionalSections) {
    const Kit& k = GetParam();
    DumpBuilder b;
    b.format("VTK500-40", 2, std::uint16_t(k.format().ver));
    // An all-blank crane number, and a device number with a control byte after "A17".
    b.basic_info_82("A", "   ", std::string("A17\x01Z", 5), DumpTime{}, DumpTime{2012, 5, 20, 0, 0, 0}, DumpTime{});
    // kran_life is only two bytes long here.
    b.section("kran_life", Bytes{1, 0});       // cut short: the rest reads as zero
    std::vector<Bytes> recs;
    // Three frame records and no overload section: TP is 0, tp_001.xml is missing, and data.xml
    // has no RstFileList or LDTable.
    for (int i = 0; i < 3; ++i) recs.push_back(qvx::test::sample_boom2011_record(k.format(), i, DumpTime{}));
    b.frames("tpchr", k.format().record_size, recs);
    convert(b);
    const auto data = lines("data.xml");
    EXPECT_TRUE(has_line(data, "\t\t\t<TP val=\"0\">Размер ТП</TP>"));
    EXPECT_EQ(kit_test::count_of(kit_test::read_file(out("data.xml")), "RstFileList"), 0u);
    EXPECT_EQ(kit_test::count_of(kit_test::read_file(out("data.xml")), "<LDTable"), 0u);
    EXPECT_TRUE(has_line(data, "\t\t\t<MaxQ val=\"0.0\">Максимальная грузоподъемность, т</MaxQ>"));
    EXPECT_FALSE(kit_test::file_exists(out("feat.txt")));
    EXPECT_FALSE(kit_test::file_exists(out("koord.txt")));
    EXPECT_FALSE(kit_test::file_exists(out("tp_001.xml")));
    Xml_doc doc(out("data.xml"));
    EXPECT_NE(doc.doc, nullptr);

    const auto root = lines("root.xml");
    // An all-blank crane number comes out as "0".
    EXPECT_TRUE(has_line(root, "\t<KranNumber val=\"0\">Номер крана</KranNumber>"));
    // The older build ends the device number at the control byte; the current one replaces the
    // byte with '_'.
    EXPECT_TRUE(has_line(root, k.older_build ? "\t<DeviceNumber val=\"A17\">Номер прибора</DeviceNumber>"
                                             : "\t<DeviceNumber val=\"A17_Z\">Номер прибора</DeviceNumber>"));
    // The setup date is taken as stored, never replaced by the installation date.
    EXPECT_TRUE(has_line(root, "\t<devSetupDate val=\"20.05.2012\">Дата настройки прибора</devSetupDate>"));
    EXPECT_TRUE(has_line(root, "\t<devInstallDate val=\"28.03.2014\">Дата установки прибора</devInstallDate>"));
}

// Dumps cut anywhere, and frame sections whose head promises more than the
// file holds or records larger than the frame buffer: the conversion ends
// with well-formed documents.
TEST_P(Boom2011Conversion, CutAndOversizedDumpsStayBounded) {
    const Kit& k = GetParam();
    const Bytes whole = qvx::test::sample_dump_boom2011(k.format(), 40, 5).bytes();
    ASSERT_EQ(::mkdir(dir_.file("out").c_str(), 0700), 0);
    // Cuts run from inside the header to five bytes short of the end. Each cut must still convert
    // without failing.
    for (std::size_t cut : {std::size_t(3), std::size_t(60), std::size_t(200), std::size_t(700), whole.size() - 900,
                            whole.size() - 5}) {
        const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(std::min(cut, whole.size())));
        DumpBuilder b;
        // An empty header followed by the raw truncated bytes, so the file holds only the cut-off
        // part of the original dump.
        b.header({}).raw(part);
        b.save(dir_.file("cut.qvb"));
        ASSERT_TRUE(lib_->convert(dir_.file("cut.qvb"), out()));
        // A cut inside the header may leave no data.xml. It is parsed only when written; later
        // cuts overwrite it in the same out/.
        if (kit_test::file_exists(out("data.xml"))) {
            Xml_doc doc(out("data.xml"));
            EXPECT_NE(doc.doc, nullptr) << "cut at " << cut;
        }
    }
    // A frame section head of 3000-byte records, 1000 of them, over 10 bytes.
    DumpBuilder b = qvx::test::sample_dump_boom2011_head(k.format());
    // The first 8 bytes are overwritten with a 3000-byte record size and a count of 1000, leaving
    // 10 filler bytes: far less than the 3,000,000 bytes promised.
    Bytes head(8 + 10, 0x41);
    qvx::test::put_u32(head, 0, 3000);
    qvx::test::put_u32(head, 4, 1000);
    b.section("tpchr", head);
    b.save(dir_.file("big.qvb"));
    ASSERT_TRUE(lib_->convert(dir_.file("big.qvb"), out()));
    Xml_doc doc(out("data.xml"));
    ASSERT_NE(doc.doc, nullptr);
    // A frame section that cannot hold even one promised record gives zero frames.
    EXPECT_TRUE(has_line(lines("data.xml"), "\t\t\t<TPCHR val=\"0\">Размер ТПЧР</TPCHR>"));
}

// kit_test_name gives each instance its short label, such as "qvb002_041".
INSTANTIATE_TEST_SUITE_P(Kits, Boom2011Conversion, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

// The older root.xml form: the device number ends at a letter of the upper
// half of the code page; the crane number is kept whole.
// A write of feat.txt or koord.txt that fails (the file may not grow past
// 256 bytes) is recorded with its cause and file.
TEST(Boom2011ExtraTexts, WritesThatFailAreRecorded) {
    kit_test::TempDir dir;
    // One dump is shared by both cases; only feat.txt or koord.txt is written, so the 256-byte
    // limit applies to that file alone.
    qvx::test::sample_dump_boom2011(kit("002-01").format(), 10, 0).save(dir.file("in.qvb"));
    struct Case {
        const char* file;
        void (*writer)(const Kit_definition*);
    };
    const Case cases[] = {{"feat.txt", qvb002::write_feat_txt}, {"koord.txt", qvb002::write_koord_txt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string got = qvx::test::run_with_file_size_limit(256, [&] {
            // Calls the writer directly, without a whole conversion. The dump name, output prefix
            // and a cleared output record have to be set first, in this order.
            kit_set_qvb_name(dir.file("in.qvb").c_str());
            std::strcpy(kit_state.output_prefix, dir.prefix().c_str());
            kit_output_reset();
            // The writers are called with a null kit definition here.
            c.writer(nullptr);
            char path[KIT_PATH_SIZE];
            // Gives the errno of the failed write and the path of the file it was writing.
            const int error = kit_output_error(path, sizeof path);
            return std::to_string(error) + " " + path;
        });
        // EFBIG, with the full path of the file being written when the limit was passed.
        EXPECT_EQ(got, std::to_string(EFBIG) + " " + dir.file(c.file));
    }
}

TEST(Boom2011OlderRoot, NumbersAreTrimmedAndCut) {
    Kit_library lib("qvb002_02_VTK500_40");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    kit_test::TempDir dir;
    DumpBuilder b;
    b.format("VTK500-40", 2, 2);
    // The literal is split after \x02 because "\x022" would read as one hex escape. The crane name
    // has quotes and trailing blanks, and the device number has Ж in its middle.
    b.basic_info_82(w1251("Кран \"Б\"  "), "1234567890\x02" "2  ", w1251("12Ж34"), DumpTime{}, DumpTime{}, DumpTime{});
    b.save(dir.file("in.qvb"));
    ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.prefix()));
    const auto root = kit_test::split_crlf(kit_test::read_file(dir.file("root.xml")));
    // Trailing blanks are trimmed and the quotes are escaped as &quot;.
    EXPECT_TRUE(has_line(root, "\t<KranName val=\"Кран &quot;Б&quot;\">Наименование крана</KranName>"));
    // The control byte becomes '_' and the trailing blanks are dropped, while the number is kept
    // at its full length.
    EXPECT_TRUE(has_line(root, "\t<KranNumber val=\"1234567890_2\">Номер крана</KranNumber>"));
    // The number ends before the Ж, so "12Ж34" becomes "12".
    EXPECT_TRUE(has_line(root, "\t<DeviceNumber val=\"12\">Номер прибора</DeviceNumber>"));
    Xml_doc doc(dir.file("root.xml"));
    EXPECT_NE(doc.doc, nullptr);
}

// Templates: the older texts of qvb002_01..03 and 05 and the current ones
// of qvb002_04, each with the system name substituted.
TEST(Boom2011Templates, OlderAndCurrentTexts) {
    for (const char* kit_name : {"qvb002_03_VTK500_40", "qvb002_04_VTK500_40"}) {
        // 002-03 stands for the older texts and 002-04 for the current ones.
        const bool older = std::string(kit_name) == "qvb002_03_VTK500_40";
        Kit_library lib(kit_name);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        kit_test::TempDir dir;
        qvx::test::sample_dump_boom2011(*qvx::test::find_boom2011_format(older ? "002-03" : "002-04"), 5, 1)
            .save(dir.file("in.qvb"));
        ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.prefix()));
        const std::string maxq = kit_test::read_file(dir.file("std_basic_info_MaxQ.xsl"));
        // The older texts spell грузоподъемность with е, the current ones with ё.
        EXPECT_NE(maxq.find(w1251(older ? "Максимальная грузоподъемность, т:" : "Максимальная грузоподъёмность, т:")),
                  std::string::npos)
            << kit_name;
        // The system name VTK500-40 appears in both template sets.
        EXPECT_NE(maxq.find(w1251("<td>VTK500-40; №<xsl:value-of select=\"Device/DeviceNumber/@val\"/></td>")),
                  std::string::npos);
        // bitlist_values occurs only in the current stylesheet, and @Length only in the older
        // digital-parameter sheet.
        EXPECT_EQ(kit_test::count_of(kit_test::read_file(dir.file("std_styles.css")), "bitlist_values"), older ? 0u : 1u);
        const std::string digital = kit_test::read_file(dir.file("std_param_digital.xsl"));
        EXPECT_EQ(kit_test::count_of(digital, "@Length"), older ? 1u : 0u);
        const std::string front = kit_test::read_file(dir.file("front_page.htm"));
        EXPECT_NE(front.find("<#apply_xsl src=data template=std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl>"),
                  std::string::npos);
        EXPECT_NE(front.find("<#apply_xsl src=root template=std_basic_info_MaxQ.xsl>"), std::string::npos);
        const std::string descr = kit_test::read_file(dir.file(older ? "002-03.xml" : "002-04.xml"));
        EXPECT_NE(descr.find("<Pribor Mdf=\"002-0"), std::string::npos);
        EXPECT_NE(descr.find("<Title>VTK500-40</Title>"), std::string::npos);
    }
}

TEST(Boom2011Templates, Qvb002_05FrontPageAndMotorHours) {
    Kit_library lib("qvb002_05_VTK500_40");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    kit_test::TempDir dir;
    qvx::test::sample_dump_boom2011(*qvx::test::find_boom2011_format("002-05"), 5, 1).save(dir.file("in.qvb"));
    ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.prefix()));
    const std::string front = kit_test::read_file(dir.file("front_page.htm"));
    // 002-05's front page applies its own kran_optime.xsl where the other kits apply the
    // std_kran_optime sheets.
    EXPECT_NE(front.find("<#apply_xsl src=data template=kran_optime.xsl>"), std::string::npos);
    EXPECT_NE(front.find("<#apply_xsl src=data template=std_cycles5.xsl>"), std::string::npos);
    const std::string sheet = kit_test::read_file(dir.file("kran_optime.xsl"));
    // The eleven LLItable values of 002-05's data.xml shape, each read by the sheet.
    for (const char* item : {"bMch", "bMch_R", "bMch_H", "bMch_AZ", "bMch_S", "bKm", "bQ", "bNp", "bU", "bA_fact",
                             "bA_pasport"})
        EXPECT_NE(sheet.find(std::string("Data/TableList/LLItable/") + item + "/@val"), std::string::npos) << item;
    EXPECT_NE(sheet.find(w1251("\"Моточасы работы механизма поворота\", час:")), std::string::npos);
}

// The second build of qvb002_041: other description and one motor-hour sheet.
TEST(Boom2011SecondBuild, WritesItsOwnTemplateSet) {
    // The second build is loaded from its own folder under the same library name.
    Kit_library lib("qvb002_041_VTK500_40", "kits_qvb002_041_second");
    ASSERT_TRUE(lib.loaded()) << lib.error();
    kit_test::TempDir dir;
    ::mkdir(dir.file("out").c_str(), 0700);
    const auto& f = *qvx::test::find_boom2011_format("002-041");
    qvx::test::sample_dump_boom2011(f, 20, 2).save(dir.file("in.qvb"));
    ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.file("out/")));
    // 28 common templates, minus the three std_kran_optime sheets, plus its own sheet, gives 26
    // templates.
    const auto names = kit_test::list_dir(dir.file("out"));
    EXPECT_TRUE(names.count("std_kran_optime_bMch_bMchR_bMchS_bMchAz.xsl"));
    EXPECT_FALSE(names.count("std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl"));
    EXPECT_FALSE(names.count("std_kran_optime_bMch_bQ_bNp.xsl"));
    EXPECT_FALSE(names.count("std_kran_optime_Mch_qsum_Np.xsl"));
    // root, data, 2 frame files, event, bios_log, fram, feat, koord + 26 templates.
    EXPECT_EQ(names.size(), 9u + 26u);
    EXPECT_NE(kit_test::read_file(dir.file("out/front_page.htm"))
                  .find("<#apply_xsl src=data template=std_kran_optime_bMch_bMchR_bMchS_bMchAz.xsl>"),
              std::string::npos);
    const std::string sheet = kit_test::read_file(dir.file("out/std_kran_optime_bMch_bMchR_bMchS_bMchAz.xsl"));
    EXPECT_NE(sheet.find("Data/TableList/LLItable/bMchH/@val"), std::string::npos);
    // Despite its file name, the sheet refers to no bMchS value.
    EXPECT_EQ(sheet.find("bMchS/"), std::string::npos);
    EXPECT_NE(kit_test::read_file(dir.file("out/002-041.xml")).find("<Pribor Mdf=\"002-041\">"), std::string::npos);
    Xml_doc doc(dir.file("out/std_kran_optime_bMch_bMchR_bMchS_bMchAz.xsl"));
    EXPECT_NE(doc.doc, nullptr);
}

} // namespace
