// Whole conversions by the qvb010_01 kit library: the complete file set,
// root.xml byte for byte, the key lines of data.xml, the frame files, the
// archive name, and dumps without "blocks", with short records or cut off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control7_kits.h"
#include "dump_builder.h"
#include "kit_test_util.h"
#include "qvb010_device.h"
#include "samples_qvb010.h"

using control7::Kit_library;
using control7::Xml_doc;
using kit_test::crlf;
using kit_test::w1251;
using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;

namespace {

// Copies at most sizeof buffer bytes of the record and leaves the rest zero, so both short and
// long records are accepted. The output is zero-filled, so an unwritten value reads as empty.
std::string value_of(const Bytes& record, int n) {
    u8 buffer[FRAME_RECORD_BUFFER] = {};
    for (std::size_t i = 0; i < record.size() && i < sizeof buffer; ++i) buffer[i] = record[i];
    char out[FRAME_VALUE_ROOM] = {};
    qvb010_01_frame_value(out, u8(n), buffer);
    return out;
}

// Each test gets its own temporary directory and a freshly loaded kit library. The ASSERT in SetUp
// ends the test before it runs if the library fails to load.
class Qvb010Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = std::make_unique<Kit_library>(qvx::test::QVB010_KIT);
        ASSERT_TRUE(lib_->loaded()) << lib_->error();
    }
    // Saves the dump as in.qvb and converts it into out/. mkdir must return 0, so out/ must not
    // exist yet: convert can be called at most once per test.
    void convert(const DumpBuilder& dump) {
        dump.save(dir_.file("in.qvb"));
        ASSERT_EQ(::mkdir(out().c_str(), 0755), 0);
        ASSERT_TRUE(lib_->convert(dir_.file("in.qvb"), out()));
    }
    // The result ends with a slash, so out(name) can append a file name directly.
    std::string out() const { return dir_.prefix() + "out/"; }
    std::string out(const std::string& name) const { return out() + name; }
    std::string read(const std::string& name) const { return kit_test::read_file(out(name)); }

    kit_test::TempDir dir_;
    std::unique_ptr<Kit_library> lib_;
};

// The sample has 520 tpchr records and 12 tp records. That count is checked below as TPCHR 520 and
// TP 12, and as the frame files: 500 frames in tpchr_001, the remaining 20 in tpchr_002, and 12 in
// tp_001.
TEST_F(Qvb010Conversion, SampleDumpGivesTheCompleteFileSet) {
    convert(qvx::test::sample_dump_qvb010(520, 12));
    // Progress must read 100 once the conversion has returned.
    EXPECT_EQ(lib_->progress(), 100);

    std::set<std::string> expected = {
        "root.xml", "data.xml", "tpchr_001.xml", "tpchr_002.xml", "tp_001.xml", "event.txt", "bios_log.txt",
        "fram.bin", "010-01.xml",
        // The MRDA701 template table after the description.
        "front_page.htm", "std_basic_info_MaxQ.xsl", "std_basic_info_qmax.xsl", "std_blocks3_ovr_tbl1.xsl",
        "std_blocks3_sw_tbl1.xsl", "std_chart_opr.htm", "std_cycles5.xsl", "std_cycles12.xsl",
        "std_cycles13_1.xsl", "std_cycles13.xsl", "std_head.htm", "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl",
        "std_kran_optime_bMch_bQ_bNp.xsl", "std_kran_optime_Mch_qsum_Np.xsl", "std_pagebreak.htm",
        "std_param_analog.xsl", "std_param_digital.xsl", "std_param_list_2p.htm", "std_param_list.htm",
        "std_report_header.xsl", "report_pl2p.xml", "std_report_sign.xsl", "std_report.xml", "std_styles.css",
        "std_table_opr.htm", "std_table_ovr.htm", "std_tail.htm"};
    EXPECT_EQ(kit_test::list_dir(dir_.file("out")), expected);
    // Every .xml and .xsl file must parse. Every file other than the binary one must use only CRLF
    // line ends. Equal counts of "\n" and "\r\n" mean no bare LF is left.
    for (const auto& name : expected) {
        if (name.ends_with(".xml") || name.ends_with(".xsl")) {
            Xml_doc doc(out(name));
            EXPECT_NE(doc.doc, nullptr) << name << " does not parse";
        }
        if (!name.ends_with(".bin")) {
            const std::string text = read(name);
            EXPECT_EQ(kit_test::count_of(text, "\n"), kit_test::count_of(text, "\r\n")) << name;
        }
    }

    // root.xml: the device-name form naming the standard layout.
    EXPECT_EQ(read("root.xml"),
              crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                    "<Device signature=\"$5EC01A37\">",
                    "\t<KranName val=\"ДЭК-251\">Наименование крана</KranName>",
                    "\t<q_max val=\"25.0\">Максимальная грузоподъёмность, т</q_max>",
                    "\t<ImportDT val=\"06.04.2021 08:17:45\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время "
                    "считывания</ImportDT>",
                    "\t<KranNumber val=\"0318\">Номер крана</KranNumber>",
                    "\t<DeviceNumber val=\"MR600-10-0077\">Номер прибора</DeviceNumber>",
                    "\t<DeviceName val=\"MRDA600\">Наименование прибора</DeviceName>",
                    "\t<devInstallDate val=\"02.04.2019\">Дата установки прибора</devInstallDate>",
                    "\t<devSetupDate val=\"09.04.2019\">Дата настройки прибора</devSetupDate>",
                    "\t<flDevParamDescr fname=\"010-01.xml\"/>",
                    "\t<flDevData fname=\"data.xml\"/>",
                    "\t<flDevReport fname=\"std_report.xml\"/>",
                    "\t<devOpTime BeginDT=\"2021/03/31 23:50:00\" EndDT=\"2021/04/01 08:29:00\" "
                    "DTformat=\"yyyy/MM/dd hh:mm:ss\"/>",
                    "</Device>"}));

    // data.xml: the compact document; the 16-byte motor-hour record gives
    // what its first 12 bytes hold.
    const std::string data = read("data.xml");
    // The expected start of data.xml, up to its first distribution line, must match byte for byte.
    const std::string tables =
        crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
              "<Data>",
              "\t<TableList>",
              "\t\t<LLItable Title=\"Долговрем. информ.\">",
              "\t\t\t<c_sum val=\"3770\">Общее количество рабочих циклов</c_sum>",
              "\t\t\t<b_sum val=\"11\">Количество рабочих циклов с перегрузкой</b_sum>",
              "\t\t\t<Mch val=\"8765.5\">Моточасы</Mch>",
              "\t\t\t<Np val=\"0.5\">Характеристическое число</Np>",
              "\t\t\t<q_sum val=\"1234.5\">Суммарная приведённая масса поднятых грузов</q_sum>",
              "\t\t\t<TPCHR val=\"520\">Размер ТПЧР</TPCHR>",
              "\t\t\t<TP val=\"12\">Размер ТП</TP>",
              "\t\t</LLItable>",
              "\t\t<LDtable Title=\"Распределение рабочих циклов\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
              "Ylabel=\"кол-во циклов\">",
              "\t\t\t<C1 val=\"410\">(5;15)</C1>"});
    // If data.xml is shorter than the prefix, substr returns the whole text and the comparison
    // fails rather than throwing.
    EXPECT_EQ(data.substr(0, tables.size()), tables);
    // The overload rows B1 to B3 must close their table and be followed directly by the data file
    // list.
    EXPECT_NE(data.find(crlf({"\t\t\t<B1 val=\"7\">(100%;110%]</B1>", "\t\t\t<B2 val=\"3\">(110%;125%]</B2>",
                              "\t\t\t<B3 val=\"1\">&gt;125%</B3>", "\t\t</LDtable1>", "\t</TableList>",
                              "\t<DataFileList>"})),
              std::string::npos);
    // The second frame file's time range is written in the short date form dd.MM.yy.
    EXPECT_NE(data.find(crlf({"\t\t<File fname=\"tpchr_002.xml\" BeginDT=\"01.04.21 08:10:00\" "
                              "EndDT=\"01.04.21 08:29:00\" DTformat=\"dd.MM.yy hh:mm:ss\">"})),
              std::string::npos);

    // Frame files: every value is the kit's value of the stored record.
    const auto frames = control7::read_frame_values(out("tpchr_001.xml"));
    // The first frame file holds exactly 500 frames; the other 20 of the 520 go into tpchr_002.
    ASSERT_EQ(frames.size(), 500u);
    // The indices sampled include the first and the last frame of the first file. The record is
    // rebuilt with a default time, because only the Par values are compared here, not the frame's
    // DT.
    for (std::uint32_t i : {0u, 1u, 8u, 77u, 499u}) {
        const Bytes record = qvx::test::sample_qvb010_record(i, {});
        // Each frame carries 19 values for Par 1 to 19, stored at index n - 1.
        ASSERT_EQ(frames[i].size(), 19u) << "frame " << i;
        for (int n = 1; n <= 19; ++n)
            EXPECT_EQ(frames[i][std::size_t(n - 1)], value_of(record, n)) << "frame " << i << " Par " << n;
    }
    // The first frame's key lines, worked by hand: boom angle 20.25 with the
    // flag bit set, Q 1.25, boom length flag "всп.подъем", limitation "потолок" only, every sensor fault.
    const std::string frame_file = read("tpchr_001.xml");
    // Each expected fragment must appear somewhere in the file, so the frames keep their exact
    // indentation, CRLF ends and Par order.
    for (const std::string& line :
         {std::string("\t<Frame DT=\"31.03.21 23:50:00\">\r\n\t\t<Par ID=\"1\">20.25</Par>\r\n"),
          std::string("\t\t<Par ID=\"9\">1.25</Par>\r\n"),
          std::string("\t\t<Par ID=\"14\">00000001000000000</Par>\r\n\t\t<Par ID=\"15\">11000000</Par>\r\n"),
          std::string("\t\t<Par ID=\"18\">1111111</Par>\r\n\t\t<Par ID=\"19\">00000</Par>\r\n\t</Frame>\r\n")})
        EXPECT_NE(frame_file.find(line), std::string::npos) << line;
    EXPECT_EQ(control7::read_frame_values(out("tpchr_002.xml")).size(), 20u);
    EXPECT_EQ(control7::read_frame_values(out("tp_001.xml")).size(), 12u);

    // The description with its placeholders filled.
    Xml_doc descr(out("010-01.xml"));
    // The placeholders of the raw description (%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER% and
    // %SYSTEM_NAME%) are replaced in the output, giving "010-01" and the device name.
    EXPECT_EQ(control7::attr(descr.root(), "Mdf"), "010-01");
    EXPECT_EQ(control7::text(control7::child(descr.root(), "Title")), "MRDA600");
    EXPECT_EQ(control7::text(control7::child(descr.root(), "Description")),
              "Прибор безопасности дизель-электрического крана");

    EXPECT_NE(read("event.txt").find(w1251("Считывание")), std::string::npos);
    EXPECT_NE(read("bios_log.txt").find("MRDA600"), std::string::npos);
    // fram.bin is written with exactly 256 bytes.
    EXPECT_EQ(read("fram.bin").size(), 256u);
}

// A dump holding only the head is enough to name the archive. The name is built from the crane
// name, the crane number and the import date and time.
TEST_F(Qvb010Conversion, ArchiveNameFromTheBasicInformation) {
    qvx::test::sample_dump_qvb010_head().save(dir_.file("in.qvb"));
    EXPECT_EQ(lib_->qvd_name(dir_.file("in.qvb")), w1251("ДЭК-251 №0318 2021.04.06 08-17.qvd"));

    // Nine characters not allowed in file names are replaced.
    DumpBuilder b;
    const DumpTime t{2022, 1, 2, 3, 4, 5};
    b.format("MRDA600", 10, 1);
    // The crane name and the crane number both carry characters that file names may not hold.
    b.basic_info_82("A<B>C", "1|2\"3", "9", t, t, t);
    b.save(dir_.file("odd.qvb"));
    const std::string name = lib_->qvd_name(dir_.file("odd.qvb"));
    // None of <, >, | or " may remain anywhere in the name.
    EXPECT_EQ(name.find_first_of("<>|\""), std::string::npos) << name;
    // The time goes down to the minute only: t = 2022-01-02 03:04:05 gives "2022.01.02 03-04", and
    // the 5 seconds are dropped.
    EXPECT_TRUE(name.ends_with(" 2022.01.02 03-04.qvd")) << name;
}

// Without "blocks" the overload counts are 0 and still written; a setup
// date with a zero year byte, long numbers and the no-value pattern of Np
// are written as stored; a 12-byte motor-hour record gives its three values.
TEST_F(Qvb010Conversion, MissingBlocksAndStoredFieldsAreWrittenAsTheyCome) {
    DumpBuilder b;
    const DumpTime t{2018, 2, 3, 4, 5, 6};
    b.format("MRDA600", 10, 1);
    // A 13-character crane number and a 15-character device number must come out in full. The
    // setup date 2000-07-08 must come out as 08.07.2000.
    b.basic_info_82("K", "1234567890123", "ABCDEFGHIJKLMNO", t, DumpTime{2000, 7, 8, 0, 0, 0}, t);
    b.max_val(16.5f);
    b.cycles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    // A motor-hour record of 12 bytes only: the bytes read past it are zeros.
    Bytes optime(12, 0);
    // The floats at offsets 0, 4 and 8 come out as Mch 10.5, q_sum 20.5 and Np 4294975.0, in that
    // order of offsets. The bytes from 12 onward are read as zeros.
    qvx::test::put_f32(optime, 0, 10.5f);
    qvx::test::put_f32(optime, 4, 20.5f);
    qvx::test::put_f32(optime, 8, 4294975.0f);
    b.section("kran_optime", optime);
    // The tail section holds eight 0xFF bytes.
    b.section("tail", Bytes(8, 0xFF));
    convert(b);
    const std::string root = read("root.xml");
    for (const char* line : {"\t<KranNumber val=\"1234567890123\">Номер крана</KranNumber>",
                                    "\t<DeviceNumber val=\"ABCDEFGHIJKLMNO\">Номер прибора</DeviceNumber>",
                                    "\t<devSetupDate val=\"08.07.2000\">Дата настройки прибора</devSetupDate>"})
        EXPECT_NE(root.find(crlf({line})), std::string::npos) << line;
    const std::string data = read("data.xml");
    EXPECT_NE(data.find(crlf({"\t\t\t<b_sum val=\"0\">Количество рабочих циклов с перегрузкой</b_sum>"})),
              std::string::npos);
    EXPECT_NE(data.find(crlf({"\t\t\t<Mch val=\"10.5\">Моточасы</Mch>",
                              "\t\t\t<Np val=\"4294975.0\">Характеристическое число</Np>",
                              "\t\t\t<q_sum val=\"20.5\">Суммарная приведённая масса поднятых грузов</q_sum>"})),
              std::string::npos);
    // With no "blocks" section, both b_sum and B3 are still written, as 0.
    EXPECT_NE(data.find(crlf({"\t\t\t<B3 val=\"0\">&gt;125%</B3>"})), std::string::npos);
    // This dump has no frames, so neither file list is written. It also yields no fram.bin.
    EXPECT_EQ(data.find("DataFileList"), std::string::npos);
    EXPECT_EQ(data.find("RstFileList"), std::string::npos);
    EXPECT_FALSE(kit_test::file_exists(out("fram.bin")));
}

// Records shorter than the 30 bytes the value function reads: the missing
// bytes count as zeros.
TEST_F(Qvb010Conversion, ShortRecordsReadTheMissingBytesAsZeros) {
    DumpBuilder b = qvx::test::sample_dump_qvb010_head();
    // Each record is cut to 20 bytes, fewer than the 30 that the value function reads.
    const std::uint32_t short_size = 20;
    std::vector<Bytes> cut;
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Records are numbered from 1 and their times are one minute apart, starting at
        // 2021-01-01.
        Bytes r = qvx::test::sample_qvb010_record(i + 1, qvx::test::add_minutes(DumpTime{2021, 1, 1}, i));
        r.resize(short_size);
        cut.push_back(r);
    }
    // The declared record size is the cut size of 20, so the converter sees complete 20-byte
    // records.
    b.frames("tpchr", short_size, cut);
    convert(b);
    const auto frames = control7::read_frame_values(out("tpchr_001.xml"));
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].size(), 19u);
        for (int n = 1; n <= 19; ++n) EXPECT_EQ(frames[i][std::size_t(n - 1)], value_of(cut[i], n)) << n;
        // Par 13 reads byte 24, past the 20 bytes kept, so it comes out "0". Par 18 reads byte 29
        // and comes out as seven zeros.
        EXPECT_EQ(frames[i][12], "0");        // load degree at 24
        EXPECT_EQ(frames[i][17], "0000000");  // sensor faults at 29
    }
}

// A dump cut off inside its frames still converts into well-formed documents.
TEST_F(Qvb010Conversion, DumpCutInsideTheFramesStillConverts) {
    // The full dump has 40 tpchr records and no tp records. It is cut once at half its size and
    // once 300 bytes before its end.
    const Bytes whole = qvx::test::sample_dump_qvb010(40, 0).bytes();
    for (const std::size_t keep : {whole.size() / 2, whole.size() - 300}) {
        SCOPED_TRACE(keep);
        // A fresh directory per cut keeps the outputs of the two conversions apart. Converting
        // straight into dir.prefix() avoids the fixture's single out/ directory.
        kit_test::TempDir dir;
        DumpBuilder b;
        // The kept prefix of the whole dump's bytes is written raw, after a header built from
        // empty arguments.
        b.header({}).raw(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(keep)));
        b.save(dir.file("in.qvb"));
        // The conversion must still report success, and each of the three core documents must
        // parse.
        ASSERT_TRUE(lib_->convert(dir.file("in.qvb"), dir.prefix()));
        for (const char* name : {"root.xml", "data.xml", "010-01.xml"}) {
            Xml_doc doc(dir.file(name));
            EXPECT_NE(doc.doc, nullptr) << name;
        }
    }
}

} // namespace
