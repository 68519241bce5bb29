// Whole conversions through the kit libraries: the file set, the key lines
// of root.xml and data.xml byte for byte, the archive name from the dump
// file's date, and the cases where the kits differ.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <set>
#include <string>
#include <vector>

#include "kit_test_util.h"
#include "stat11_kits.h"

namespace {

using kit_test::crlf;
using kit_test::w1251;
using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::Stat11_lstat;

// A dump of the kit's format with the given statistics record and frames.
DumpBuilder dump_with(const stat11::Kit& k, const Stat11_lstat& l, const std::vector<Bytes>& frames,
                      bool with_statact = true) {
    // Lays out a minimal dump of the kit's format: the header, then lstat, then statact with the
    // given frames, then an empty statch. When with_statact is false, the statact section is left
    // out rather than written empty.
    DumpBuilder d;
    d.format("MRDA-LIFT", 11, std::uint16_t(k.format().ver));
    d.section("lstat", qvx::test::stat11_lstat(k.format(), l));
    if (with_statact) d.frames("statact", k.format().record_size, frames);
    // The kit's format decides which statch builder applies; both get no entries, so the setting
    // tables stay empty.
    if (k.format().letter_statch) d.section("statch", qvx::test::stat11_statch_letters({}));
    else d.section("statch", qvx::test::stat11_statch({}));
    return d;
}

// Plain substring test, used where only part of a generated file is pinned.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Per-kit texts that differ between kits; the rest of root.xml and data.xml is shared and written
// inline in the tests.
struct Expected {
    const char* kit;
    const char* lift_name;
    const char* install_line;   // devInstallDate of install_time 0
    std::vector<std::string> items;   // LLItable lines of the sample dump (UTF-8)
};

// Built once on first use. The three install_line forms show that the kits render a zero install
// time differently. 011-05 writes an empty lift name, 011-04 has no TPCHR line, and 011-06 splits
// c_sum 602 into lf_cyc 556 and cr_cyc 46.
const std::vector<Expected>& expectations() {
    static const std::vector<Expected> all = {
        {"011-01", "AGP-18/04", "01.01.1970",
         {"\t\t\t<c_sum val=\"556\">Общее количество рабочих циклов</c_sum>",
          "\t\t\t<b_sum val=\"7\">Блокировки по зоне обслуживания</b_sum>", "\t\t\t<Mch val=\"1.5\">Моточасы</Mch>",
          "\t\t\t<TPCHR val=\"30\">Размер ТПЧР</TPCHR>", "\t\t</LLItable>"}},
        {"011-02", "AGP-18/04", "00.00.2000",
         {"\t\t\t<c_sum val=\"556\">Общее количество рабочих циклов</c_sum>",
          "\t\t\t<b_sum val=\"7\">Блокировки по зоне обслуживания</b_sum>", "\t\t\t<Mch val=\"1.5\">Моточасы</Mch>",
          "\t\t\t<TPCHR val=\"30\">Размер ТПЧР</TPCHR>", "\t\t</LLItable>"}},
        {"011-03", "AGP-18/04", "01.01.2070",
         {"\t\t\t<c_sum val=\"556\">Общее количество рабочих циклов</c_sum>",
          "\t\t\t<b_sum val=\"7\">Блокировки по зоне обслуживания</b_sum>",
          "\t\t\t<wind_warn_sum val=\"7\">Предупреждения по зоне обслуживания</wind_warn_sum>",
          "\t\t\t<Mch val=\"1.5\">Моточасы</Mch>", "\t\t\t<TPCHR val=\"30\">Размер ТПЧР</TPCHR>", "\t\t</LLItable>"}},
        {"011-04", "AGP-18/04", "01.01.2070",
         {"\t\t\t<c_sum val=\"556\">Общее количество рабочих циклов</c_sum>",
          "\t\t\t<b_sum val=\"7\">Блокировки по зоне обслуживания</b_sum>",
          "\t\t\t<wind_warn_sum val=\"7\">Предупреждения по зоне обслуживания</wind_warn_sum>",
          "\t\t\t<Mch val=\"1.5\">Моточасы</Mch>", "\t\t</LLItable>"}},
        {"011-05", "", "00.00.2000",
         {"\t\t\t<c_sum val=\"556\">Общее количество рабочих циклов</c_sum>",
          "\t\t\t<b_sum val=\"7\">Блокировки по зоне обслуживания</b_sum>",
          "\t\t\t<wind_warn_sum val=\"7\">Предупреждения по зоне обслуживания</wind_warn_sum>",
          "\t\t\t<Mch val=\"1.5\">Моточасы</Mch>", "\t\t\t<TPCHR val=\"30\">Размер ТПЧР</TPCHR>", "\t\t</LLItable>"}},
        {"011-06", "AGP-280", "01.01.2070",
         {"\t\t\t<c_sum val=\"602\">Общее количество рабочих циклов</c_sum>",
          "\t\t\t<lf_cyc val=\"556\">Количество циклов, режим подъемника</lf_cyc>",
          "\t\t\t<cr_cyc val=\"46\">Количество циклов, режим крана</cr_cyc>",
          "\t\t\t<b_sum val=\"7\">Блокировки по зоне обслуживания</b_sum>",
          "\t\t\t<wind_warn_sum val=\"3\">Предупреждения по скорости ветра</wind_warn_sum>",
          "\t\t\t<Mch val=\"1.5\">Моточасы</Mch>", "\t\t\t<TPCHR val=\"30\">Размер ТПЧР</TPCHR>", "\t\t</LLItable>"}},
    };
    return all;
}

// Linear search by kit number. A kit in stat11::kits() without a row here throws logic_error, so
// every test that uses that kit fails until its row is added.
const Expected& expected(const stat11::Kit& k) {
    for (const Expected& e : expectations())
        if (std::string(e.kit) == k.number) return e;
    throw std::logic_error("no expectation");
}

class Stat11Conversion : public ::testing::TestWithParam<stat11::Kit> {
protected:
    // Fixes the zone before each test, so times the library turns into local dates come out as
    // UTC, e.g. 1395981367 as 04:36. The 1 passed to setenv overwrites any inherited TZ, and tzset
    // makes the C library reread it.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_P(Stat11Conversion, SampleDump) {
    const stat11::Kit& k = GetParam();
    const Expected& e = expected(k);
    kit_test::TempDir dir;
    // The sample has 30 frames, matched by the frame count checked below.
    qvx::test::sample_dump_stat11(k.format(), 30).save(dir.file("d.qvb"));
    // The library is loaded by name; on failure error() says why, and the test stops before
    // convert.
    stat11::Kit_library lib(k.name);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    // The output directory is created here and handed to convert with a trailing slash.
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0700), 0);
    ASSERT_TRUE(lib.convert(dir.file("d.qvb"), dir.path() + "/out/"));
    // A finished conversion must leave progress at 100.
    EXPECT_EQ(lib.progress(), 100);

    const std::string out = dir.path() + "/out/";
    const auto files = kit_test::list_dir(out);
    const bool six = std::string(k.number) == "011-06";
    const bool four = std::string(k.number) == "011-04";
    // The template count is 29 for 011-06 and 32 otherwise, plus five fixed files, plus statch.txt
    // for every kit but 011-04. That gives 38 files for 011-01, 37 for 011-04 and 35 for 011-06.
    EXPECT_EQ(files.size(), (six ? 29u : 32u) + 5u + (four ? 0u : 1u));
    for (const char* n : {"root.xml", "data.xml", "statact_001.xml", "event.txt", "bios_log.txt", "basic_info.xsl",
                          "blocks.xsl", "front_page.htm", "report_header.xsl", "std_report.xml", "report_pl2p.xml"})
        EXPECT_TRUE(files.count(n)) << n;
    EXPECT_TRUE(files.count(std::string(k.number) + ".xml"));
    EXPECT_EQ(files.count("statch.txt"), four ? 0u : 1u);
    // 011-06 writes kran_optime_11_6.xsl in place of kran_optime.xsl, and no
    // std_kran_optime_Mch_qsum_Np.xsl.
    EXPECT_EQ(files.count("kran_optime.xsl"), six ? 0u : 1u);
    EXPECT_EQ(files.count("kran_optime_11_6.xsl"), six ? 1u : 0u);
    EXPECT_EQ(files.count("std_kran_optime_Mch_qsum_Np.xsl"), six ? 0u : 1u);
    // These kits write no fram.bin.
    EXPECT_FALSE(files.count("fram.bin"));

    const std::string root = kit_test::read_file(out + "root.xml");
    // root.xml is compared whole, so any change in line order, line ends or attribute text fails;
    // only KranName and flDevParamDescr vary by kit.
    EXPECT_EQ(root, crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                          "<Device signature=\"$5EC01A37\">",
                          std::string("\t<KranName val=\"") + e.lift_name + "\">Наименование подъемника</KranName>",
                          "\t<KranNumber val=\"12345\">Номер подъемника</KranNumber>",
                          "\t<DeviceNumber val=\"7712\">Номер прибора</DeviceNumber>",
                          "\t<DeviceName val=\"MRDA-LIFT\">Наименование прибора</DeviceName>",
                          "\t<devInstallDate val=\"28.03.2014\">Дата установки прибора</devInstallDate>",
                          "\t<devSetupDate val=\"29.03.2014\">Дата настройки прибора</devSetupDate>",
                          std::string("\t<flDevParamDescr fname=\"") + k.number + ".xml\"/>",
                          "\t<flDevData fname=\"data.xml\"/>",
                          "\t<flDevReport fname=\"std_report.xml\"/>",
                          "\t<devOpTime BeginDT=\"2014/03/28 04:36:00\" EndDT=\"2014/03/28 05:05:00\" "
                          "DTformat=\"yyyy/MM/dd hh:mm:ss\"/>",
                          "</Device>"}));

    const std::string data = kit_test::read_file(out + "data.xml");
    std::vector<std::string> head = {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<Data>", "\t<TableList>",
                                     "\t\t<LLItable Title=\"Долговрем. информ.\">"};
    // The expected start of data.xml: the fixed head, the kit's LLItable rows, then the opening of
    // the load-distribution table and its first row.
    head.insert(head.end(), e.items.begin(), e.items.end());
    head.push_back("\t\t<LDtable Title=\"Распределение рабочих циклов\" View=\"chart\" "
                   "Xlabel=\"степень нагрузки, %\" Ylabel=\"кол-во циклов\">");
    head.push_back("\t\t\t<C1 val=\"100\">(5;15)</C1>");
    std::string want;
    // Each line is encoded to windows-1251 and ended with CRLF, matching the file's declared
    // encoding.
    for (const auto& l : head) want += w1251(l) + "\r\n";
    // Only this prefix is pinned; the rest of the file is checked piecewise by the contains calls
    // below.
    EXPECT_EQ(data.substr(0, want.size()), want);
    EXPECT_TRUE(contains(data, "\t\t\t<C12 val=\"1\">&gt;115%</C12>\r\n\t\t</LDtable>\r\n"));
    // Every kit but 011-01 writes the LDTable2 setting table.
    EXPECT_EQ(contains(data, "<LDTable2"), std::string(k.number) != "011-01");
    // Frame file dates use dd.MM.yy, while root.xml's devOpTime gives the same span as yyyy/MM/dd.
    EXPECT_TRUE(contains(data, "\t\t<File fname=\"statact_001.xml\" BeginDT=\"28.03.14 04:36:00\" "
                               "EndDT=\"28.03.14 05:05:00\" DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"));
    EXPECT_FALSE(contains(data, "RstFileList"));

    // The frames carry every parameter of the description.
    stat11::Xml_doc frames(out + "statact_001.xml");
    // There is one Frame per sample record, and the first carries exactly param_count Par
    // elements, the same count as the description's Param list.
    const auto all = stat11::children(frames.root(), "Frame");
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(int(stat11::children(all[0], "Par").size()), k.param_count);

    // Templates: the placeholders hold the dump's system name.
    const std::string basic = kit_test::read_file(out + "basic_info.xsl");
    // The expected line holds '№', so it is matched in its windows-1251 bytes.
    EXPECT_TRUE(contains(basic, w1251("<td>MRDA-LIFT; №<xsl:value-of select=\"Device/DeviceNumber/@val\"/></td>")));
    const std::string front = kit_test::read_file(out + "front_page.htm");
    // front_page.htm must point at whichever kran_optime template this kit wrote.
    EXPECT_TRUE(contains(front, six ? "template=kran_optime_11_6.xsl>" : "template=kran_optime.xsl>"));
}

// The proposed name is the model with '/' made '_', then '№', then the lift number with ':' made
// '_' and trailing blanks dropped, then the dump file's modification time to the minute. 011-05,
// whose root.xml has an empty lift name, shows 0 in place of the model.
TEST_P(Stat11Conversion, ArchiveNameFromFileTime) {
    const stat11::Kit& k = GetParam();
    kit_test::TempDir dir;
    Stat11_lstat l;
    l.lift_number = "12:45   ";
    dump_with(k, l, {}).save(dir.file("d.qvb"));
    struct utimbuf times = {1395981367, 1395981367};   // 2014-03-28 04:36:07 UTC
    // The date comes from the file's modification time, not from the dump's contents, so it is set
    // here; 04:36:07 appears as 04-36.
    ASSERT_EQ(utime(dir.file("d.qvb").c_str(), &times), 0);
    stat11::Kit_library lib(k.name);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    const std::string name = std::string(k.number) == "011-05" ? "0"
                             : std::string(k.number) == "011-06" ? "AGP-280"
                                                                 : "AGP-18_04";
    EXPECT_EQ(lib.qvd_name(dir.file("d.qvb")), name + w1251(" №12_45 2014.03.28 04-36.qvd"));

    // A lift number of blanks only falls back to 0.
    l.lift_number = "      ";
    dump_with(k, l, {}).save(dir.file("e.qvb"));
    // The same stamp goes on the second file, so only the number differs.
    utime(dir.file("e.qvb").c_str(), &times);
    EXPECT_EQ(lib.qvd_name(dir.file("e.qvb")), name + w1251(" №0 2014.03.28 04-36.qvd"));
}

// Zero install and setup times, an all-blank lift number and no statact section at all; the
// conversion must still succeed and fill every root.xml field.
TEST_P(Stat11Conversion, DatesBlankNumberAndMissingFrames) {
    const stat11::Kit& k = GetParam();
    kit_test::TempDir dir;
    Stat11_lstat l;
    l.install_time = 0;
    l.setup_time = 0;
    l.lift_number = "   ";
    dump_with(k, l, {}, false).save(dir.file("d.qvb"));
    stat11::Kit_library lib(k.name);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    // Output goes straight into the temp directory, so root.xml and data.xml are read from its
    // top.
    ASSERT_TRUE(lib.convert(dir.file("d.qvb"), dir.path() + "/"));
    const std::string root = kit_test::read_file(dir.file("root.xml"));
    const std::string date = expected(k).install_line;
    EXPECT_TRUE(contains(root, w1251("\t<KranNumber val=\"0\">Номер подъемника</KranNumber>\r\n")));
    EXPECT_TRUE(contains(root, w1251("\t<devInstallDate val=\"" + date + "\">Дата установки прибора</devInstallDate>\r\n")));
    EXPECT_TRUE(contains(root, w1251("\t<devSetupDate val=\"" + date + "\">Дата настройки прибора</devSetupDate>\r\n")));
    // With no frames, devOpTime keeps a begin of 2900 and an end of 1900, so the begin is later
    // than the end.
    EXPECT_TRUE(contains(root, "\t<devOpTime BeginDT=\"2900/01/01 00:00:00\" EndDT=\"1900/01/01 00:00:00\" "
                               "DTformat=\"yyyy/MM/dd hh:mm:ss\"/>\r\n"));
    const std::string data = kit_test::read_file(dir.file("data.xml"));
    // Without statact, no frame file list is written at all.
    EXPECT_FALSE(contains(data, "DataFileList"));
    if (std::string(k.number) != "011-01") {
        // The empty statch leaves LDTable2 with only its title row.
        EXPECT_TRUE(contains(data, "\t\t\t</TitleRow>\r\n\t\t</LDTable2>\r\n"));
    }
}

// One instance per kit, named by kit_test_name, e.g. qvb011_03.
INSTANTIATE_TEST_SUITE_P(Kits, Stat11Conversion, ::testing::ValuesIn(stat11::kits()),
                         [](const auto& info) { return stat11::kit_test_name(info.param); });

TEST(Stat11ConversionCases, FramesBefore2000DroppedOrKept) {
    // Two frames of 1999 and one of 2014: qvb011_05 drops the old ones,
    // qvb011_04 keeps them with the year byte 99.
    for (const char* number : {"011-05", "011-04"}) {
        const stat11::Kit& k = stat11::kit(number);
        kit_test::TempDir dir;
        const std::vector<Bytes> frames = {qvx::test::sample_stat11_record(k.format(), 0, 946684700u),
                                           qvx::test::sample_stat11_record(k.format(), 1, 946684760u),
                                           qvx::test::sample_stat11_record(k.format(), 2, 1396000000u)};
        dump_with(k, Stat11_lstat{}, frames).save(dir.file("d.qvb"));
        stat11::Kit_library lib(k.name);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        ASSERT_TRUE(lib.convert(dir.file("d.qvb"), dir.path() + "/"));
        stat11::Xml_doc doc(dir.file("statact_001.xml"));
        const auto all = stat11::children(doc.root(), "Frame");
        const bool keeps = std::string(number) == "011-04";
        ASSERT_EQ(all.size(), keeps ? 3u : 1u) << number;
        // The first Frame is a 1999 record when old ones are kept, and the 2014 one when they are
        // dropped.
        EXPECT_EQ(stat11::attr(all[0], "DT"), keeps ? "31.12.99 23:58:20" : "28.03.14 09:46:40");
        EXPECT_EQ(lib.progress(), 100);
    }
}

TEST(Stat11ConversionCases, PrintableLiftNumberAndSignedMotorTime) {
    {
        const stat11::Kit& k = stat11::kit("011-01");
        kit_test::TempDir dir;
        Stat11_lstat l;
        // The bytes 0x80 and 0xB9 each become '_', giving 12__5, while the digits pass through.
        l.lift_number = "12\x80\xB9" "5";
        dump_with(k, l, {}).save(dir.file("d.qvb"));
        stat11::Kit_library lib(k.name);
        ASSERT_TRUE(lib.convert(dir.file("d.qvb"), dir.path() + "/"));
        EXPECT_TRUE(contains(kit_test::read_file(dir.file("root.xml")),
                             w1251("\t<KranNumber val=\"12__5\">Номер подъемника</KranNumber>\r\n")));
    }
    for (const char* number : {"011-05", "011-03"}) {
        const stat11::Kit& k = stat11::kit(number);
        kit_test::TempDir dir;
        Stat11_lstat l;
        // 0xFFFFEC78 is 4294962296 read unsigned. 011-05 reads it as -5000 seconds: -5000/3600 =
        // -1.39 hours, printed -1.4. 011-03 reads it unsigned: 4294962296/3600 = 1193045.08,
        // printed 1193045.0.
        l.motor_seconds = 0xFFFFEC78u;   // -5000 read as signed
        dump_with(k, l, {}).save(dir.file("d.qvb"));
        stat11::Kit_library lib(k.name);
        ASSERT_TRUE(lib.convert(dir.file("d.qvb"), dir.path() + "/"));
        const std::string want = std::string(number) == "011-05" ? "-1.4" : "1193045.0";
        EXPECT_TRUE(contains(kit_test::read_file(dir.file("data.xml")),
                             w1251("\t\t\t<Mch val=\"" + want + "\">Моточасы</Mch>\r\n")))
            << number;
    }
}

TEST(Stat11ConversionCases, SettingTableRows) {
    const stat11::Kit& k = stat11::kit("011-03");
    kit_test::TempDir dir;
    DumpBuilder d = dump_with(k, Stat11_lstat{}, {});
    // The first "statch" wins: put ours in front through a fresh builder.
    DumpBuilder e;
    // Version 3 matches kit 011-03, and this builder writes statch before lstat, so the kit reads
    // these three entries.
    e.format("MRDA-LIFT", 11, 3);
    // Entries are (time, code, value). The third code, 0x80000001, appears as its decimal value
    // 2147483649, with the bare value 7.
    e.section("statch", qvx::test::stat11_statch({{1396000000, 0x80004132u, 10},
                                                  {1396000000, 0x80465251u, 3},
                                                  {1396000000, 0x80000001u, 7}}));
    e.section("lstat", qvx::test::stat11_lstat(k.format(), Stat11_lstat{}));
    e.save(dir.file("d.qvb"));
    stat11::Kit_library lib(k.name);
    ASSERT_TRUE(lib.convert(dir.file("d.qvb"), dir.path() + "/"));
    const std::string data = kit_test::read_file(dir.file("data.xml"));
    EXPECT_TRUE(contains(data, crlf({"\t\t\t<Row>", "\t\t\t\t<Date>28.03.14 09:46:40</Date>",
                                     "\t\t\t\t<Parameter>A2</Parameter>", "\t\t\t\t<Value>135 град.</Value>",
                                     "\t\t\t</Row>", "\t\t\t<Row>", "\t\t\t\t<Date>28.03.14 09:46:40</Date>",
                                     "\t\t\t\t<Parameter>FRQ</Parameter>", "\t\t\t\t<Value>NULL Гц</Value>",
                                     "\t\t\t</Row>", "\t\t\t<Row>", "\t\t\t\t<Date>28.03.14 09:46:40</Date>",
                                     "\t\t\t\t<Parameter>2147483649</Parameter>", "\t\t\t\t<Value>7</Value>",
                                     "\t\t\t</Row>", "\t\t</LDTable2>"})));
    // This template tests for an LDtable1 node of data.xml.
    EXPECT_TRUE(contains(kit_test::read_file(dir.file("std_blocks3_ovr_tbl1.xsl")),
                         "<xsl:if test=\"/Data/TableList/LDtable1\">"));
}

TEST(Stat11ConversionCases, CutAndOversizedSections) {
    // A short "lstat", a "statact" head claiming far more and far larger
    // records than the file holds, and "statch" heads with huge counts.
    for (const stat11::Kit& k : stat11::kits()) {
        kit_test::TempDir dir;
        // Each section head is two 32-bit words put at offsets 0 and 4, ahead of filler bytes that
        // hold far fewer records than the head claims.
        Bytes statact(8 + 40, 0x11);
        qvx::test::put_u32(statact, 0, 0xFFFFFFF0u);
        qvx::test::put_u32(statact, 4, 1000000000u);
        Bytes statch(8 + 20, 0x22);
        // The first statch word is 0 for letter-format kits and 16 for the others; the second is
        // the largest 32-bit count.
        qvx::test::put_u32(statch, 0, k.format().letter_statch ? 0u : 16u);
        qvx::test::put_u32(statch, 4, 0xFFFFFFFFu);
        DumpBuilder d;
        d.format("MRDA-LIFT", 11, std::uint16_t(k.format().ver));
        d.section("lstat", Bytes{'1', '2', '3'});
        d.section("statact", statact);
        d.section("statch", statch);
        d.save(dir.file("d.qvb"));
        stat11::Kit_library lib(k.name);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        // The conversion must succeed despite the cut sections, and both XML files must still
        // parse.
        ASSERT_TRUE(lib.convert(dir.file("d.qvb"), dir.path() + "/")) << k.name;
        stat11::Xml_doc data(dir.file("data.xml"));
        EXPECT_TRUE(data.root()) << k.name;
        stat11::Xml_doc root(dir.file("root.xml"));
        EXPECT_TRUE(root.root()) << k.name;
        if (std::string(k.number) != "011-04") {
            const std::string statch_text = kit_test::read_file(dir.file("statch.txt"));
            // At most the one whole record the section holds.
            EXPECT_LE(kit_test::count_of(statch_text, "\r\n\r\n"), 1u) << k.name;
        }
        if (std::string(k.number) != "011-01") {
            // LDTable2 likewise lists at most one row.
            EXPECT_LE(stat11::children(stat11::child(stat11::child(data.root(), "TableList"), "LDTable2"), "Row").size(),
                      1u);
        }
    }
}

} // namespace
