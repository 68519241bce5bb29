// Whole conversions by the kit libraries qvb009_01..03, qvb012_01 and
// qvb019_01 (loaded as the host loads them): the file set, key lines of
// root.xml and data.xml byte for byte, the archive name, frame files
// carrying the value function's texts, and the edge cases of the names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "crane4_kits.h"
#include "diesel9_kits.h"
#include "dump_builder.h"
#include "kit_test_util.h"
#include "samples_diesel9.h"

using qvx::test::Bytes;
using qvx::test::DumpTime;

namespace {

// One row per kit for the parameterised conversion tests. The vectors hold UTF-8 literals that are
// converted to windows-1251 before comparison. `file_lines` has a default initializer, so the
// 009-03 and 019-01 rows can leave it out and get an empty list.
struct Kit_case {
    const char* number;                     // "NNN-VV"
    std::size_t file_count;                 // files of the sample conversion
    bool fram;                              // fram.bin written
    const char* archive_name;               // proposed archive name (UTF-8)
    std::vector<const char*> root_lines;    // whole lines of root.xml (UTF-8)
    // Checked as substrings of the raw root.xml bytes, not as whole lines. For 009-01 this rejects
    // the spelling with "ё" while its root_lines require the one with "е"; 009-02 expects the
    // reverse.
    std::vector<const char*> absent;        // texts root.xml must not hold
    std::vector<const char*> data_lines;    // whole lines of data.xml (UTF-8)
    std::vector<const char*> files;         // some of the template files
    std::vector<std::pair<const char*, const char*>> file_lines{}; // {template file, whole line}
};
// gtest calls this to print the parameter in failure messages, so a failing case shows only its
// kit number instead of the struct's bytes.
void PrintTo(const Kit_case& c, std::ostream* os) { *os << c.number; }

// Lines shared by root.xml of every kit, expanded inside each row's root_lines. The ImportDT time
// 17.05.2024 15:08:44 is the same moment that ends each archive name as "2024.05.17 15-08".
#define ROOT_TAIL_LINES                                                                                      \
    "\t<ImportDT val=\"17.05.2024 15:08:44\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время считывания</ImportDT>", \
        "\t<DeviceNumber val=\"0912-004517\">Номер прибора</DeviceNumber>",                                 \
        "\t<devSetupDate val=\"09.04.2000\">Дата настройки прибора</devSetupDate>",                          \
        "\t<flDevReport fname=\"std_report.xml\"/>",                                                         \
        "\t<devOpTime BeginDT=\"2024/05/06 07:00:00\" EndDT=\"2024/05/06 16:59:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>"

// data.xml lines of the 009 kits. TPCHR 600 and TP 5 are the two counts passed to
// sample_dump_diesel9(*format, 600, 5) in the file-set test.
#define COMPACT_DATA_LINES                                                                         \
    "\t\t\t<c_sum val=\"390\">Общее количество рабочих циклов</c_sum>",                           \
        "\t\t\t<b_sum val=\"7\">Количество рабочих циклов с перегрузкой</b_sum>",                 \
        "\t\t\t<Mch val=\"1534.5\">Моточасы</Mch>",                                                \
        "\t\t\t<Np val=\"4294975.0\">Характеристическое число</Np>",                               \
        "\t\t\t<q_sum val=\"8812.3\">Суммарная приведённая масса поднятых грузов</q_sum>",        \
        "\t\t\t<TPCHR val=\"600\">Размер ТПЧР</TPCHR>", "\t\t\t<TP val=\"5\">Размер ТП</TP>",        \
        "\t\t\t<B3 val=\"1\">&gt;125%</B3>"

// data.xml lines of the 012-01 and 019-01 kits. They hold only Mch and TPCHR inside LLItable,
// followed by the closing tags of LLItable and TableList.
#define MOTOR_HOURS_DATA_LINES                                                                              \
    "\t\t<LLItable Title=\"Долговрем. информ.\">", "\t\t\t<Mch val=\"987.3\">Моточасы</Mch>",                \
        "\t\t\t<TPCHR val=\"600\">Размер ТПЧР</TPCHR>", "\t\t</LLItable>", "\t</TableList>"

// A function-local static, so the rows are built once, on the first call made by
// INSTANTIATE_TEST_SUITE_P. In archive names the '/' of "KR-1957/03" always becomes '_'. The '"'
// around "Урал" survives only in 009-01 and 009-02.
const std::vector<Kit_case>& kit_cases() {
    static const std::vector<Kit_case> cases = {
        {"009-01", 35, false, "ДЭК-251 \"Урал\" №KR-1957_03 2024.05.17 15-08.qvd",
         {"\t<KranName val=\"ДЭК-251 &quot;Урал&quot;\">Наименование крана</KranName>",
          "\t<q_max val=\"25.0\">Максимальная грузоподъемность, т</q_max>",
          "\t<KranNumber val=\"KR-1957/03\">Номер крана</KranNumber>",
          "\t<DeviceName val=\"ОНК-500 ДЭК\">Наименование прибора</DeviceName>",
          "\t<flDevParamDescr fname=\"009-01.xml\"/>", ROOT_TAIL_LINES},
         {"грузоподъёмность"},
         {COMPACT_DATA_LINES},
         {"009-01.xml", "std_basic_info_MaxQ.xsl", "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl", "front_page.htm"},
         {{"std_basic_info_qmax.xsl", "\t\t\t<th>Максимальная грузоподъемность, т:</th>"},
          {"std_basic_info_MaxQ.xsl", "\t\t\t<th>Максимальная грузоподъемность, т:</th>"}}},
        {"009-02", 35, false, "ДЭК-251 \"Урал\" №KR-1957_03 2024.05.17 15-08.qvd",
         {"\t<q_max val=\"25.0\">Максимальная грузоподъёмность, т</q_max>",
          "\t<KranNumber val=\"KR-1957/03\">Номер крана</KranNumber>",
          "\t<DeviceName val=\"ОНК-500 ДЭК\">Наименование прибора</DeviceName>",
          "\t<flDevParamDescr fname=\"009-02.xml\"/>", ROOT_TAIL_LINES},
         {},
         {COMPACT_DATA_LINES},
         {"009-02.xml", "std_basic_info_qmax.xsl", "std_report.xml", "report_pl2p.xml"},
         {{"std_basic_info_qmax.xsl", "\t\t\t<th>Максимальная грузоподъёмность, т:</th>"}}},
        {"009-03", 36, true, "ДЭК-251 _Урал_ №KR-1957_03 2024.05.17 15-08.qvd",
         {"\t<q_max val=\"25.0\">Максимальная грузоподъёмность, т</q_max>",
          "\t<DeviceName val=\"ОНК-500 ДЭК\">Наименование прибора</DeviceName>",
          "\t<flDevParamDescr fname=\"009-03.xml\"/>", ROOT_TAIL_LINES},
         {},
         {COMPACT_DATA_LINES},
         {"009-03.xml", "std_styles.css", "std_tail.htm"}},
        {"012-01", 38, true, "БКМ-317 _буровая_ №KR-1957_03 2024.05.17 15-08.qvd",
         {"\t<KranName val=\"БКМ-317 &lt;буровая&gt;\">Наименование машины</KranName>",
          "\t<KranNumber val=\"KR-1957/03\">Номер машины</KranNumber>",
          "\t<flDevParamDescr fname=\"012-01.xml\"/>", ROOT_TAIL_LINES},
         {"q_max", "DeviceName"},
         {MOTOR_HOURS_DATA_LINES},
         {"012-01.xml", "basic_info.xsl", "kran_optime.xsl", "std_kran_optime_Mch_qsum_Np.xsl"},
         {{"basic_info.xsl", "\t\t\t<td>ОНК-70; №<xsl:value-of select=\"Device/DeviceNumber/@val\"/></td>"},
          {"basic_info.xsl", "\t\t\t<th>Дата установки прибора безопасности на машину:</th>"},
          {"kran_optime.xsl", "\t\t\t<tr><th colspan=\"2\">Наработка машины</th></tr>"},
          {"kran_optime.xsl", "\t\t\t<th>\"Моточасы\", час:</th>"},
          {"front_page.htm", "\t<#apply_xsl src=data template=kran_optime.xsl>"},
          {"front_page.htm", ""}}},
        {"019-01", 35, true, "ДЭК-251 _Урал_ №KR-1957_03 2024.05.17 15-08.qvd",
         {"\t<KranName val=\"ДЭК-251 &quot;Урал&quot;\">Наименование крана</KranName>",
          "\t<KranNumber val=\"KR-1957/03\">Номер крана</KranNumber>",
          "\t<flDevParamDescr fname=\"019-01.xml\"/>", ROOT_TAIL_LINES},
         {"q_max", "DeviceName", "std_kran_optime"},
         {MOTOR_HOURS_DATA_LINES},
         {"019-01.xml", "basic_info.xsl", "kran_optime.xsl", "front_page.htm"}},
    };
    return cases;
}

// Matches whole lines only: the text is split on CR LF and each piece is compared with the
// windows-1251 form of the expected line. A prefix or substring never counts, and an expected ""
// matches an empty line.
bool has_line(const std::string& text, const std::string& utf8_line) {
    for (const auto& l : kit_test::split_crlf(text))
        if (l == kit_test::w1251(utf8_line)) return true;
    return false;
}

// Each test gets a fresh fixture: its own temporary directory, its own loaded kit library and a
// conversion counter starting at zero.
class Diesel9Conversion : public ::testing::TestWithParam<Kit_case> {
protected:
    // The format is looked up by the parameter's kit number. A failed ASSERT here stops the test
    // before its body runs, so the bodies may dereference kit and format without checks.
    void SetUp() override {
        format = &qvx::test::diesel9_format(GetParam().number);
        kit = std::make_unique<crane4::Kit_library>(format->kit);
        ASSERT_TRUE(kit->loaded()) << kit->error();
    }
    // Each call writes to a new directory out1/, out2/, …, numbered by runs, so two conversions in
    // one test never mix files. The mkdir check would fail if the directory already existed. The
    // member out is updated here, and read() depends on it.
    std::string convert(const qvx::test::DumpBuilder& b) {
        b.save(dir.file("in.qvb"));
        out = dir.path() + "/out" + std::to_string(++runs) + "/";
        EXPECT_EQ(::mkdir(out.c_str(), 0755), 0);
        EXPECT_TRUE(kit->convert(dir.file("in.qvb"), out));
        return out;
    }
    // Reads from the output directory of the latest convert() call, so convert() must run first.
    std::string read(const std::string& name) const { return kit_test::read_file(out + name); }
    // A dump of the sample form with the given name and number texts.
    qvx::test::DumpBuilder named_dump(const std::string& name, const std::string& number,
                                      const std::string& device, const std::string& system_name) const {
        // The dump holds only the format header and basic info, with no long-term sections or
        // frames. MissingSectionsGiveZerosAndNoLists relies on that.
        qvx::test::DumpBuilder b;
        b.format(system_name, format->id, format->ver);
        // All three basic-info times are this moment, which appears as "2024.01.02 03-04" in the
        // expected archive names.
        const DumpTime t{2024, 1, 2, 3, 4, 5};
        // Kits with basic_114 take basic info as a raw section; the others use the builder's 82
        // form.
        if (format->basic_114)
            b.section("basic_info", qvx::test::basic_info_114_single(name, number, device, t, t, t));
        else
            b.basic_info_82(name, number, device, t, t, t);
        return b;
    }

    const qvx::test::Diesel9_format* format = nullptr;
    std::unique_ptr<crane4::Kit_library> kit;
    kit_test::TempDir dir;
    std::string out;
    // Counts convert() calls, so the first call writes to out1/.
    int runs = 0;
};

// Runs the full sample conversion and checks, in turn, the file set, the chosen template lines,
// root.xml and data.xml line by line, that both parse, and the first frame's values.
TEST_P(Diesel9Conversion, SampleDumpGivesTheDocumentsAndTheFileSet) {
    const Kit_case& c = GetParam();
    // 600 frame records and 5 for the second count. 600 records fill tpchr_001.xml with 500
    // frames, which is why tpchr_002.xml must exist too.
    convert(qvx::test::sample_dump_diesel9(*format, 600, 5));
    const auto names = kit_test::list_dir(out);
    // file_count counts every written file, fram.bin included where the kit writes it.
    EXPECT_EQ(names.size(), c.file_count);
    for (const char* n : {"root.xml", "data.xml", "tpchr_001.xml", "tpchr_002.xml", "tp_001.xml", "event.txt",
                          "bios_log.txt"})
        EXPECT_TRUE(names.count(n)) << n;
    for (const char* n : c.files) EXPECT_TRUE(names.count(n)) << n;
    // For 012-01 the pair {"front_page.htm", ""} requires that template to contain an empty line.
    for (const auto& [file, line] : c.file_lines) EXPECT_TRUE(has_line(read(file), line)) << file << ": " << line;
    EXPECT_EQ(names.count("fram.bin"), c.fram ? 1u : 0u);

    const std::string root = read("root.xml");
    for (const char* l : c.root_lines) EXPECT_TRUE(has_line(root, l)) << l << "\n" << root;
    for (const char* a : c.absent) EXPECT_EQ(root.find(kit_test::w1251(a)), std::string::npos) << a;
    const std::string data = read("data.xml");
    for (const char* l : c.data_lines) EXPECT_TRUE(has_line(data, l)) << l;
    // A non-null root means the file parsed as XML.
    crane4::Xml_doc root_doc(out + "root.xml"), data_doc(out + "data.xml");
    EXPECT_NE(root_doc.root(), nullptr);
    EXPECT_NE(data_doc.root(), nullptr);

    // DeviceName, where written, follows DeviceNumber.
    const auto dn = root.find("<DeviceName ");
    // The order is checked only where DeviceName is written; 012-01 and 019-01 list it as absent.
    if (dn != std::string::npos) {
        EXPECT_LT(root.find("<DeviceNumber "), dn);
    }

    // The first frame carries the value function's texts of record 0.
    crane4::Xml_doc frames(out + "tpchr_001.xml");
    ASSERT_NE(frames.root(), nullptr);
    const auto all = crane4::children(frames.root(), "Frame");
    ASSERT_EQ(all.size(), 500u);
    const auto& d = diesel9::device(c.number);
    // Rebuilds record 0 with the time the sample uses. It matches devOpTime BeginDT 2024/05/06
    // 07:00:00.
    const Bytes rec0 = qvx::test::sample_diesel9_record(*format, 0, DumpTime{2024, 5, 6, 7, 0, 0});
    const auto pars = crane4::children(all[0], "Par");
    ASSERT_EQ(int(pars.size()), d.param_count);
    // Parameter numbers are 1-based for frame_value, while Par elements are indexed from 0, hence
    // n - 1.
    for (int n = 1; n <= d.param_count; ++n)
        EXPECT_EQ(crane4::text(pars[std::size_t(n - 1)]), crane4::frame_value(d.value_fn, rec0, n)) << n;
}

// A three-record dump gives the same expected name as the 600-record sample, so only the kit's
// archive-name function is exercised, with no conversion.
TEST_P(Diesel9Conversion, ArchiveNameOfTheSample) {
    qvx::test::sample_dump_diesel9(*format, 3, 0).save(dir.file("in.qvb"));
    EXPECT_EQ(kit->qvd_name(dir.file("in.qvb")), kit_test::w1251(GetParam().archive_name));
}

// Five characters replaced in qvb009_01/_02, nine in the others; an empty
// name gives the system name.
TEST_P(Diesel9Conversion, ArchiveNameReplacesTheKitsCharacters) {
    // True only for 009-01 and 009-02. In the first case the narrow set keeps `< > | "` and
    // replaces only '?', giving "A<B>|\"C_". The wide set turns all five into '_'. The number
    // "1:2" becomes "1_2" in both.
    const bool narrow = format->id == 9 && format->ver != 3;
    struct Case {
        const char* name;
        const char* expected_narrow;
        const char* expected_wide;
    } const cases[] = {
        {"A<B>|\"C?", "A<B>|\"C_ №1_2 2024.01.02 03-04.qvd", "A_B___C_ №1_2 2024.01.02 03-04.qvd"},
        {"", "S|S №1_2 2024.01.02 03-04.qvd", "S_S №1_2 2024.01.02 03-04.qvd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // in.qvb is overwritten on each pass, and qvd_name reads only that file.
        named_dump(c.name, "1:2", "D", "S|S").save(dir.file("in.qvb"));
        EXPECT_EQ(kit->qvd_name(dir.file("in.qvb")),
                  kit_test::w1251(narrow ? c.expected_narrow : c.expected_wide));
    }
}

// Without the long-term sections the documents are still whole: zero
// counts (b_sum and LDtable1 always in the compact form), no frame lists.
TEST_P(Diesel9Conversion, MissingSectionsGiveZerosAndNoLists) {
    // named_dump has no long-term sections and no frames, so every count must come out as zero and
    // no file lists may be written.
    convert(named_dump("X", "1", "2", "S"));
    const std::string data = read("data.xml");
    crane4::Xml_doc doc(out + "data.xml");
    ASSERT_NE(doc.root(), nullptr) << data;
    EXPECT_TRUE(has_line(data, "\t\t\t<TPCHR val=\"0\">Размер ТПЧР</TPCHR>"));
    EXPECT_EQ(data.find("DataFileList"), std::string::npos);
    EXPECT_EQ(data.find("RstFileList"), std::string::npos);
    // Formats with motor_hours_only write no b_sum or B-bucket lines, so these checks apply to the
    // compact form only.
    if (!format->motor_hours_only) {
        EXPECT_TRUE(has_line(data, "\t\t\t<b_sum val=\"0\">Количество рабочих циклов с перегрузкой</b_sum>"));
        EXPECT_TRUE(has_line(data, "\t\t\t<B1 val=\"0\">(100%;110%]</B1>"));
    }
    // No fram.bin even for kits that write one for the sample, so whether it is written depends on
    // the dump's contents.
    EXPECT_FALSE(kit_test::file_exists(out + "fram.bin"));
}

// Records shorter than the bytes the value function reads: the missing
// bytes read as zeros, every frame keeps all its values.
TEST_P(Diesel9Conversion, ShortRecordsReadZerosPastTheirEnd) {
    // Builds two identical 20-byte frames from sample record 3 and checks the second one.
    const auto& d = diesel9::device(GetParam().number);
    qvx::test::DumpBuilder b = named_dump("X", "1", "2", "S");
    Bytes r = qvx::test::sample_diesel9_record(*format, 3, DumpTime{2024, 5, 1, 10, 0, 0});
    // Bytes 4..19 get 0xFF so that bytes kept in the record differ from the zeros read past byte
    // 20; a value reading across the cut then shows both.
    for (std::size_t i = 4; i < r.size(); ++i) r[i] = 0xFF;
    r.resize(20);
    b.frames("tpchr", 20, {r, r});
    convert(b);
    crane4::Xml_doc frames(out + "tpchr_001.xml");
    ASSERT_NE(frames.root(), nullptr);
    const auto all = crane4::children(frames.root(), "Frame");
    ASSERT_EQ(all.size(), 2u);
    const auto pars = crane4::children(all[1], "Par");
    ASSERT_EQ(int(pars.size()), d.param_count);
    for (int n = 1; n <= d.param_count; ++n)
        EXPECT_EQ(crane4::text(pars[std::size_t(n - 1)]), crane4::frame_value(d.value_fn, r, n)) << n;
}

INSTANTIATE_TEST_SUITE_P(Kits, Diesel9Conversion, ::testing::ValuesIn(kit_cases()),
                         [](const auto& info) { return "qvb" + std::string(info.param.number).replace(3, 1, "_"); });

// --- Names of root.xml --------------------------------------------------------

struct Name_case {
    const char* number;          // kit
    // Converted with cp1251 before going into the dump, as are kran_number and system_name.
    const char* name;            // stored texts (UTF-8 here, windows-1251 in the dump)
    const char* kran_number;
    const char* system_name;
    // std::string rather than const char*, so a line can be built from long_number.
    std::vector<std::string> lines;   // expected whole lines of root.xml
};

// Each case loads its own kit and converts into its own directory. Examples: for 009-02 an empty
// system name gives DeviceName "0". For 009-03, "ОНК\x01500  " gives "ОНК_500": the control byte
// becomes '_' and trailing blanks are dropped.
TEST(Diesel9RootNames, CleaningPerKit) {
    const std::string long_number(40, '7');
    // The system name "ОНК\x01" "500  " is split into two literals so that the \x01 escape does
    // not absorb the following hex digits "500".
    const Name_case cases[] = {
        // Device-name form: DeviceName cleaned like the other texts.
        {"009-02", "A", "1", "", {"\t<DeviceName val=\"0\">Наименование прибора</DeviceName>"}},
        {"009-03", "A", "1", "ОНК\x01" "500  ", {"\t<DeviceName val=\"ОНК_500\">Наименование прибора</DeviceName>"}},
        // qvb009_01: the number is the 48-byte field at 32, written whole.
        {"009-01", "A", long_number.c_str(), "S",
         {"\t<KranNumber val=\"" + long_number + "\">Номер крана</KranNumber>"}},
        // qvb012_01: blanks only give an empty name and the number "0";
        // control bytes become '_' (XML cannot hold them).
        {"012-01", "   ", "  ", "S",
         {"\t<KranName val=\"\">Наименование машины</KranName>",
          "\t<KranNumber val=\"0\">Номер машины</KranNumber>"}},
        {"012-01", "Б\x02М ", "N\x03 ", "S",
         {"\t<KranName val=\"Б_М\">Наименование машины</KranName>",
          "\t<KranNumber val=\"N_\">Номер машины</KranNumber>"}},
        // qvb019_01 cleans as the kit layer does.
        {"019-01", "   ", "N\x03", "S",
         {"\t<KranName val=\"0\">Наименование крана</KranName>",
          "\t<KranNumber val=\"N_\">Номер крана</KranNumber>"}},
    };
    for (const Name_case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.name);
        const auto& f = qvx::test::diesel9_format(c.number);
        crane4::Kit_library kit(f.kit);
        ASSERT_TRUE(kit.loaded()) << kit.error();
        qvx::test::DumpBuilder b;
        b.format(qvx::test::cp1251(c.system_name), f.id, f.ver);
        const DumpTime t{2024, 1, 2, 3, 4, 5};
        const std::string name = qvx::test::cp1251(c.name), number = qvx::test::cp1251(c.kran_number);
        // The basic info form follows basic_114, as in named_dump.
        if (f.basic_114) b.section("basic_info", qvx::test::basic_info_114_single(name, number, "D", t, t, t));
        else b.basic_info_82(name, number, "D", t, t, t);
        kit_test::TempDir dir;
        b.save(dir.file("in.qvb"));
        ASSERT_TRUE(kit.convert(dir.file("in.qvb"), dir.prefix()));
        const std::string root = kit_test::read_file(dir.file("root.xml"));
        for (const std::string& l : c.lines) EXPECT_TRUE(has_line(root, l)) << l << "\n" << root;
    }
}

} // namespace
