// Whole conversions by the four MRDA701 kit libraries: the complete file
// set, root.xml and data.xml byte for byte, the frame files, the archive
// name, and dumps without "blocks", with no-value counters or with records
// shorter than the device writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control7_kits.h"
#include "dump_builder.h"
#include "kit_test_util.h"
#include "mrda701.h"

using namespace control7;
using kit_test::crlf;
using kit_test::w1251;
using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;

namespace {

// Report files of the 28-entry template table besides the description.
const std::vector<std::string>& template_files() {
    // TableWritesTheFilesInOrder compares this list in order; the full-set test uses it only as a
    // set.
    static const std::vector<std::string> names = {
        "front_page.htm", "std_basic_info_MaxQ.xsl", "std_basic_info_qmax.xsl",
        "std_blocks3_ovr_tbl1.xsl", "std_blocks3_sw_tbl1.xsl", "std_chart_opr.htm",
        "std_cycles5.xsl", "std_cycles12.xsl", "std_cycles13_1.xsl", "std_cycles13.xsl",
        "std_head.htm", "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl",
        "std_kran_optime_bMch_bQ_bNp.xsl", "std_kran_optime_Mch_qsum_Np.xsl",
        "std_pagebreak.htm", "std_param_analog.xsl", "std_param_digital.xsl",
        "std_param_list_2p.htm", "std_param_list.htm", "std_report_header.xsl",
        "report_pl2p.xml", "std_report_sign.xsl", "std_report.xml", "std_styles.css",
        "std_table_opr.htm", "std_table_ovr.htm", "std_tail.htm"};
    return names;
}

// The 27 entries after the description write their files in table order.
TEST(Control7Templates, TableWritesTheFilesInOrder) {
    kit_test::TempDir dir;
    std::vector<std::string> written;
    // Each writer writes its file under the folder prefix, returns 1, and puts the file name into
    // name.
    for (const Template_writer writer : MRDA701_TEMPLATE_TABLE_REST) {
        // The name starts zeroed, so the failure message shows an empty name rather than stale
        // bytes.
        char name[TEMPLATE_NAME_ROOM] = {};
        EXPECT_EQ(writer(dir.prefix().c_str(), name), 1) << name;
        written.emplace_back(name);
    }
    EXPECT_EQ(written, template_files());
}

// One instance runs per kit. SetUp loads that kit's library, and each test saves its dump as
// in.qvb in a fresh temporary folder and converts it into out/.
class Control7Conversion : public ::testing::TestWithParam<Kit> {
protected:
    void SetUp() override {
        lib_ = std::make_unique<Kit_library>(GetParam().name);
        // An ASSERT failing in SetUp stops the test, so every test body can use lib_.
        ASSERT_TRUE(lib_->loaded()) << lib_->error();
    }
    void convert(const DumpBuilder& dump) {
        dump.save(dir_.file("in.qvb"));
        // The test creates out/ itself. mkdir fails if out/ already exists, so convert can run
        // only once per test.
        ASSERT_EQ(::mkdir(out().c_str(), 0755), 0);
        ASSERT_TRUE(lib_->convert(dir_.file("in.qvb"), out()));
    }
    // The folder path ends in '/', so out(name) just appends the file name.
    std::string out() const { return dir_.prefix() + "out/"; }
    std::string out(const std::string& name) const { return out() + name; }
    std::string read(const std::string& name) const { return kit_test::read_file(out(name)); }

    kit_test::TempDir dir_;
    std::unique_ptr<Kit_library> lib_;
};

TEST_P(Control7Conversion, SampleDumpGivesTheCompleteFileSet) {
    const Kit& k = GetParam();
    // The dump holds 520 tpchr records at one-minute steps from 22:15 (22:15 + 519 minutes =
    // 06:54, the devOpTime end) and 12 tp records.
    convert(qvx::test::sample_dump_control7(k.format(), 520, 12));
    // A complete conversion must leave the progress counter at 100.
    EXPECT_EQ(lib_->progress(), 100);

    std::set<std::string> expected = {"root.xml",   "data.xml",  "tpchr_001.xml", "tpchr_002.xml",
                                      "tp_001.xml", "event.txt", "bios_log.txt",  std::string(k.number) + ".xml"};
    // The second version carries no memory-image writer, whatever the dump holds.
    if (k.writes_fram) expected.insert("fram.bin");
    expected.insert(template_files().begin(), template_files().end());
    // The set must match exactly, so an extra file fails as well as a missing one.
    EXPECT_EQ(kit_test::list_dir(dir_.file("out")), expected);
    for (const auto& name : expected) {
        // Every XML or XSL output must parse.
        if (name.ends_with(".xml") || name.ends_with(".xsl")) {
            Xml_doc doc(out(name));
            EXPECT_NE(doc.doc, nullptr) << name << " does not parse";
        }
        // Every file except fram.bin must use only CR LF, checked by equal counts of "\n" and
        // "\r\n".
        if (!name.ends_with(".bin")) {
            const std::string text = read(name);
            EXPECT_EQ(kit_test::count_of(text, "\n"), kit_test::count_of(text, "\r\n")) << name;
        }
    }

    // root.xml: the uncut form naming the two-page layout.
    EXPECT_EQ(read("root.xml"),
              crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                    "<Device signature=\"$5EC01A37\">",
                    "\t<KranName val=\"РДК-250-3\">Наименование крана</KranName>",
                    "\t<q_max val=\"25.0\">Максимальная грузоподъёмность, т</q_max>",
                    "\t<ImportDT val=\"23.11.2017 15:42:17\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время "
                    "считывания</ImportDT>",
                    "\t<KranNumber val=\"0704\">Номер крана</KranNumber>",
                    "\t<DeviceNumber val=\"MR-701-10045\">Номер прибора</DeviceNumber>",
                    "\t<devInstallDate val=\"05.09.2016\">Дата установки прибора</devInstallDate>",
                    "\t<devSetupDate val=\"12.09.2016\">Дата настройки прибора</devSetupDate>",
                    "\t<flDevParamDescr fname=\"" + std::string(k.number) + ".xml\"/>",
                    "\t<flDevData fname=\"data.xml\"/>",
                    "\t<flDevReport fname=\"report_pl2p.xml\"/>",
                    "\t<devOpTime BeginDT=\"2017/10/30 22:15:00\" EndDT=\"2017/10/31 06:54:00\" "
                    "DTformat=\"yyyy/MM/dd hh:mm:ss\"/>",
                    "</Device>"}));

    // data.xml: the long-term tables with the safety-device trip chart.
    const std::string data = read("data.xml");
    // The start of data.xml is compared exactly up to the C1 line. The C2 to C12 lines after it
    // are not compared.
    const std::string tables =
        crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
              "<Data>",
              "\t<TableList>",
              "\t\t<LLItable Title=\"Долговрем. информ.\">",
              "\t\t\t<c_sum val=\"2340\">Общее количество рабочих циклов</c_sum>",
              "\t\t\t<b_sum val=\"15\">Количество рабочих циклов с перегрузкой</b_sum>",
              "\t\t\t<Mch val=\"4321.5\">Моточасы</Mch>",
              "\t\t\t<Np val=\"0.5\">Характеристическое число</Np>",
              "\t\t\t<q_sum val=\"876.3\">Суммарная приведённая масса поднятых грузов</q_sum>",
              "\t\t\t<TPCHR val=\"520\">Размер ТПЧР</TPCHR>",
              "\t\t\t<TP val=\"12\">Размер ТП</TP>",
              "\t\t</LLItable>",
              "\t\t<LDtable Title=\"Распределение рабочих циклов\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
              "Ylabel=\"кол-во циклов\">",
              "\t\t\t<C1 val=\"300\">(5;15)</C1>"});
    EXPECT_EQ(data.substr(0, tables.size()), tables);
    const std::string trips =
        crlf({"\t\t\t<C13 val=\"60\">&gt;125%</C13>",
              "\t\t</LDtable>",
              "\t\t<LDtable1 Title=\"Количество срабатываний ПБ\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
              "Ylabel=\"кол-во срабатываний\">",
              "\t\t\t<B1 val=\"9\">(100%;110%]</B1>",
              "\t\t\t<B2 val=\"4\">(110%;125%]</B2>",
              "\t\t\t<B3 val=\"2\">&gt;125%</B3>",
              "\t\t</LDtable1>",
              "\t</TableList>",
              "\t<DataFileList>"});
    // The trip chart block must appear whole, from the last cycle line to the start of
    // DataFileList.
    EXPECT_NE(data.find(trips), std::string::npos);
    // The second file holds the last 20 records: 06:35 to 06:54 inclusive is 20 one-minute stamps.
    // The day list is written as "31 ", with the trailing space.
    EXPECT_NE(data.find(crlf({"\t\t<File fname=\"tpchr_002.xml\" BeginDT=\"31.10.17 06:35:00\" "
                              "EndDT=\"31.10.17 06:54:00\" DTformat=\"dd.MM.yy hh:mm:ss\">",
                              "\t\t\t<Month Number=\"10\" Year=\"2017\" Days=\"31 \"/>"})),
              std::string::npos);

    // Frame files: every value is the kit's value of the stored record; the
    // first frame's key lines byte for byte.
    const auto& f = k.format();
    // 500 frames in the first file leave 520 - 500 = 20 for tpchr_002, checked below.
    const auto frames = read_frame_values(out("tpchr_001.xml"));
    ASSERT_EQ(frames.size(), 500u);
    // Only frames 0, 1, 77 and 499 are rebuilt. Each must hold one value per parameter, equal to
    // the kit's own value function applied to the same sample record.
    for (std::uint32_t i : {0u, 1u, 77u, 499u}) {
        const Bytes record = qvx::test::sample_control7_record(f, i, {});
        ASSERT_EQ(int(frames[i].size()), k.param_count()) << "frame " << i;
        for (int n = 1; n <= k.param_count(); ++n)
            EXPECT_EQ(frames[i][std::size_t(n - 1)], frame_value(k, record, n)) << "frame " << i << " Par " << n;
    }
    const std::string frame_file = read("tpchr_001.xml");
    // The power parameter's ID differs by kit, so it is looked up by name. Its value has eight bit
    // characters from format version 3 on and seven before.
    const std::string power = std::to_string(k.id("Питание"));
    for (const std::string& line :
         {std::string("\t<Frame DT=\"30.10.17 22:15:00\">\r\n\t\t<Par ID=\"1\">30.50</Par>\r\n"),
          std::string("\t\t<Par ID=\"7\"> 2.25</Par>\r\n"),
          "\t\t<Par ID=\"" + power + "\">" + (f.ver >= 3 ? "10000001" : "0000001") + "</Par>\r\n\t</Frame>\r\n"})
        EXPECT_NE(frame_file.find(line), std::string::npos) << line;
    // All 12 tp records fit in the single file tp_001.
    EXPECT_EQ(read_frame_values(out("tpchr_002.xml")).size(), 20u);
    EXPECT_EQ(read_frame_values(out("tp_001.xml")).size(), 12u);

    // The description with its placeholders filled; the two layouts.
    Xml_doc descr(out(std::string(k.number) + ".xml"));
    // The conversion fills the description's placeholders: Mdf becomes the kit number, and Title
    // and Description get the system name.
    EXPECT_EQ(attr(descr.root(), "Mdf"), k.number);
    EXPECT_EQ(text(child(descr.root(), "Title")), "MRDA701");
    EXPECT_EQ(text(child(descr.root(), "Description")), "Система управления MRDA701");
    Xml_doc pl2p(out("report_pl2p.xml"));
    // Both layouts have five frames. The fifth (index 4) is the parameter list: the two-page form
    // in report_pl2p.xml, the report root.xml names, and the one-page form in std_report.xml.
    const auto pages = children(child(pl2p.root(), "template"), "frame");
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(attr(pages[4], "fname"), "std_param_list_2p.htm");
    Xml_doc std_layout(out("std_report.xml"));
    EXPECT_EQ(attr(children(child(std_layout.root(), "template"), "frame").at(4), "fname"), "std_param_list.htm");

    // The service files.
    EXPECT_NE(read("event.txt").find(w1251("Считывание")), std::string::npos);
    EXPECT_NE(read("bios_log.txt").find("MRDA701"), std::string::npos);
    // fram.bin is checked only for kits that write it, and from the sample dump it is 512 bytes.
    if (k.writes_fram) {
        EXPECT_EQ(read("fram.bin").size(), 512u);
    }
}

// Without "blocks" the overload counts are 0 (b_sum and the trip chart are
// still written); Np and q_sum are written as stored, also the no-value
// patterns; long numbers are written whole.
TEST_P(Control7Conversion, MissingBlocksAndStoredCountersAreWrittenAsTheyCome) {
    const Kit& k = GetParam();
    DumpBuilder b;
    // The same time is used for reading and install, while the setup date gets month and day 0.
    const DumpTime t{2018, 2, 3, 4, 5, 6};
    b.format("MRDA701", 7, std::uint16_t(k.format().ver));
    // The 13-character crane number and 15-character device number must come through whole.
    b.basic_info_82("K", "1234567890123", "ABCDEFGHIJKLMNO", t, DumpTime{2000, 0, 0, 0, 0, 0}, t);
    b.max_val(16.5f);
    // Empty cycle counts and no blocks section at all, so b_sum and every B value must be 0.
    b.cycles({});
    // The arguments are Mch, q_sum and Np. 12.25 gives "12.3" (a tie, rounded away from zero),
    // 429496736 gives "4.294967E8", and 4294975 stays "4294975.0", as the NumberForms cases pin.
    b.kran_optime(12.25f, 429496736.0f, 4294975.0f);
    // A single tpchr record and no tp section, so TP is 0.
    b.frames("tpchr", k.format().record_size, {qvx::test::sample_control7_record(k.format(), 3, t)});
    convert(b);

    const std::string data = read("data.xml");
    // Each line is converted to windows-1251 before the search, and "\r\n" makes the match end
    // where the line ends.
    for (const char* line : {"\t\t\t<b_sum val=\"0\">Количество рабочих циклов с перегрузкой</b_sum>",
                             "\t\t\t<Mch val=\"12.3\">Моточасы</Mch>",
                             "\t\t\t<Np val=\"4294975.0\">Характеристическое число</Np>",
                             "\t\t\t<q_sum val=\"4.294967E8\">Суммарная приведённая масса поднятых грузов</q_sum>",
                             "\t\t\t<TP val=\"0\">Размер ТП</TP>",
                             "\t\t<LDtable1 Title=\"Количество срабатываний ПБ\" View=\"chart\" "
                             "Xlabel=\"степень нагрузки, %\" Ylabel=\"кол-во срабатываний\">",
                             "\t\t\t<B3 val=\"0\">&gt;125%</B3>"})
        EXPECT_NE(data.find(w1251(line) + "\r\n"), std::string::npos) << line;
    EXPECT_EQ(data.find("RstFileList"), std::string::npos);

    const std::string root = read("root.xml");
    // The zero month and day appear as "00.00.2000", and the numbers are not shortened.
    for (const char* line : {"\t<KranNumber val=\"1234567890123\">Номер крана</KranNumber>",
                             "\t<DeviceNumber val=\"ABCDEFGHIJKLMNO\">Номер прибора</DeviceNumber>",
                             "\t<devSetupDate val=\"00.00.2000\">Дата настройки прибора</devSetupDate>",
                             "\t<q_max val=\"16.5\">Максимальная грузоподъёмность, т</q_max>"})
        EXPECT_NE(root.find(w1251(line) + "\r\n"), std::string::npos) << line;
}

// qvb007_02 keeps < > " | in the proposed archive name; the others replace them.
TEST_P(Control7Conversion, ArchiveNameUsesTheKitsBuilder) {
    const Kit& k = GetParam();
    DumpBuilder b;
    const DumpTime t{2014, 3, 28, 4, 36, 0};
    b.format("MRDA701", 7, std::uint16_t(k.format().ver));
    // The broad builder turns < > : " | ? into '_', giving "A_B___C___". The narrow one keeps < >
    // " | and gives "A<B>_\"C\"|_". Both turn "12/3" into "12_3".
    b.basic_info_82("A<B>:\"C\"|?", "12/3", "9", t, t, t);
    // qvd_name reads the saved dump directly, so no conversion and no out/ folder are needed here.
    b.save(dir_.file("in.qvb"));
    const std::string expected = k.narrow_archive_name ? "A<B>_\"C\"|_ \xB9" "12_3 2014.03.28 04-36.qvd"
                                                       : "A_B___C___ \xB9" "12_3 2014.03.28 04-36.qvd";
    EXPECT_EQ(lib_->qvd_name(dir_.file("in.qvb")), expected);

    // A dump without a crane name proposes the system name.
    DumpBuilder unnamed;
    unnamed.format("MRDA701", 7, std::uint16_t(k.format().ver));
    unnamed.basic_info_82("", "", "9", t, t, t);
    unnamed.save(dir_.file("unnamed.qvb"));
    // An empty crane name yields "MRDA701" instead of the "0" that build_archive_name gives a
    // blank name, while an empty number still gives "0".
    EXPECT_EQ(lib_->qvd_name(dir_.file("unnamed.qvb")), "MRDA701 \xB9" "0 2014.03.28 04-36.qvd");
}

// Records shorter than the bytes the value function reads: the missing
// bytes count as zeros, after a section of full records as well.
TEST_P(Control7Conversion, ShortRecordsReadTheMissingBytesAsZeros) {
    const Kit& k = GetParam();
    const auto& f = k.format();
    // 21 bytes is shorter than a full record, so the value functions read past the end of each cut
    // record.
    const std::uint32_t short_size = 21;
    DumpBuilder b = qvx::test::sample_dump_control7_head(f);
    std::vector<Bytes> full, cut;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Record i + 1 is stamped i minutes after 2017-01-01 00:00, giving four distinct times.
        Bytes r = qvx::test::sample_control7_record(f, i + 1, qvx::test::add_minutes(DumpTime{2017, 1, 1}, i));
        full.push_back(r);
        // Only the copies for the tp section are cut; the tpchr section keeps the full records.
        r.resize(short_size);
        cut.push_back(r);
    }
    // Each section declares its own record size, so the full tpchr section comes first and the
    // 21-byte tp section follows it.
    b.frames("tpchr", f.record_size, full);
    b.frames("tp", short_size, cut);
    convert(b);

    // Each cut record must give exactly the values the kit's function gives for the same 21 bytes.
    const auto overloads = read_frame_values(out("tp_001.xml"));
    ASSERT_EQ(overloads.size(), cut.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
        ASSERT_EQ(int(overloads[i].size()), k.param_count());
        for (int n = 1; n <= k.param_count(); ++n)
            EXPECT_EQ(overloads[i][std::size_t(n - 1)], frame_value(k, cut[i], n)) << "frame " << i << " Par " << n;
    }
    // Bytes past the record are zeros: no current and the flags of byte 11 only.
    EXPECT_EQ(overloads[0][std::size_t(k.id("I2") - 1)], "0");
    EXPECT_EQ(overloads[0][std::size_t(k.id("АУРСП") - 1)], "00000000");
    // The last full record still matches, so the cut section does not disturb the section before
    // it.
    const auto ops = read_frame_values(out("tpchr_001.xml"));
    ASSERT_EQ(ops.size(), full.size());
    for (int n = 1; n <= k.param_count(); ++n)
        EXPECT_EQ(ops[3][std::size_t(n - 1)], frame_value(k, full[3], n)) << "Par " << n;
}

// Runs every test once per kit from kits(), with a name suffix such as "qvb007_01".
INSTANTIATE_TEST_SUITE_P(Kits, Control7Conversion, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
