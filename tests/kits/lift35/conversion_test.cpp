// Whole conversions by qvb003_01_MRDA610_20 and qvb005_01_MRDA600 through
// their libraries: the complete file set, root.xml and data.xml byte for
// byte, the frame files, the template sets, the archive name, and dumps with
// no-value counters, without "tp", with odd numbers or with short records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "kit_test_util.h"
#include "lift35_kits.h"
#include "mrda_lift/mrda_lift.h"

using namespace lift35;
using kit_test::crlf;
using kit_test::w1251;
using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;

namespace {

// Report files after the description, in table order.
std::vector<std::string> template_files(const Kit& k) {
    // Lists the report files in the order the kit's rest table writes them.
    // TablesWriteTheFilesInOrder compares this list element by element, so its order matters as
    // well as its contents.
    std::vector<std::string> names;
    // The older build writes basic_info.xsl ahead of every other file, so it must come first here.
    if (k.older_build) names.push_back("basic_info.xsl");
    for (const char* n :
         {"front_page.htm", "std_basic_info_MaxQ.xsl", "std_basic_info_qmax.xsl", "std_blocks3_ovr_tbl1.xsl",
          "std_blocks3_sw_tbl1.xsl", "std_chart_opr.htm", "std_cycles5.xsl", "std_cycles12.xsl",
          "std_cycles13_1.xsl", "std_cycles13.xsl", "std_head.htm", "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl",
          "std_kran_optime_bMch_bQ_bNp.xsl", "std_kran_optime_Mch_qsum_Np.xsl", "std_pagebreak.htm",
          "std_param_analog.xsl", "std_param_digital.xsl", "std_param_list_2p.htm", "std_param_list.htm",
          "std_report_header.xsl", "report_pl2p.xml", "std_report_sign.xsl", "std_report.xml", "std_styles.css",
          "std_table_opr.htm", "std_table_ovr.htm", "std_tail.htm"})
        names.emplace_back(n);
    return names;
}

// Each test is run once for each kit in kits(). The fixture loads that kit's library and gives the
// test a fresh temporary directory.
class Lift35Conversion : public ::testing::TestWithParam<Kit> {
protected:
    // A fatal failure in SetUp stops gtest from running the test body, so no body ever runs with a
    // library that did not load.
    void SetUp() override {
        lib_ = std::make_unique<Kit_library>(GetParam().name);
        ASSERT_TRUE(lib_->loaded()) << lib_->error();
    }
    void convert(const DumpBuilder& dump) {
        dump.save(dir_.file("in.qvb"));
        // mkdir fails when out/ already exists, so convert can be called only once in each test.
        ASSERT_EQ(::mkdir(out().c_str(), 0755), 0);
        ASSERT_TRUE(lib_->convert(dir_.file("in.qvb"), out()));
    }
    // The trailing slash matters: lib_->convert takes this string as the output prefix.
    std::string out() const { return dir_.prefix() + "out/"; }
    std::string out(const std::string& name) const { return out() + name; }
    std::string read(const std::string& name) const { return kit_test::read_file(out(name)); }
    // Each line (UTF-8, CR LF added) is in the file.
    void expect_lines(const std::string& name, const std::vector<std::string>& lines) const {
        const std::string text = read(name);
        for (const auto& l : lines) EXPECT_NE(text.find(w1251(l) + "\r\n"), std::string::npos) << name << ": " << l;
    }

    kit_test::TempDir dir_;
    std::unique_ptr<Kit_library> lib_;
};

// Converts a sample dump of 520 operating frames and 12 overloads, then checks the output in this
// order: the exact file set, well-formed XML with CR LF line ends throughout, the exact root.xml,
// the head of data.xml, the frame files, the description and the service files.
TEST_P(Lift35Conversion, SampleDumpGivesTheCompleteFileSet) {
    const Kit& k = GetParam();
    convert(qvx::test::sample_dump_lift35(k.format(), 520, 12));
    // Once a conversion finishes, the library reports its progress as 100.
    EXPECT_EQ(lib_->progress(), 100);

    std::set<std::string> expected = {"root.xml",   "data.xml",  "tpchr_001.xml", "tpchr_002.xml",
                                      "tp_001.xml", "event.txt", "bios_log.txt",  std::string(k.number) + ".xml"};
    // The older build carries no memory-image writer, whatever the dump holds.
    if (!k.older_build) expected.insert("fram.bin");
    for (const auto& n : template_files(k)) expected.insert(n);
    // Compares the two sets for equality, so an extra file fails the test just as a missing one
    // does.
    EXPECT_EQ(kit_test::list_dir(dir_.file("out")), expected);
    for (const auto& name : expected) {
        // Only .xml and .xsl files are parsed; .htm and .css pages are checked only for their line
        // ends.
        if (name.ends_with(".xml") || name.ends_with(".xsl")) {
            Xml_doc doc(out(name));
            EXPECT_NE(doc.doc, nullptr) << name << " does not parse";
        }
        // fram.bin is binary, so a 0x0A byte in it is not a line end and would break the count.
        if (!name.ends_with(".bin")) {
            const std::string text = read(name);
            // The count of "\n" equals the count of "\r\n" only when every line feed follows a CR,
            // so one bare LF anywhere fails the check.
            EXPECT_EQ(kit_test::count_of(text, "\n"), kit_test::count_of(text, "\r\n")) << name;
        }
    }

    // root.xml: no crane name and the two-page layout in qvb003_01; the
    // crane name and numbers whole in qvb005_01; MaxQ from "max_val" in both.
    const std::string tail =
        crlf({"\t<flDevParamDescr fname=\"" + std::string(k.number) + ".xml\"/>",
              "\t<flDevData fname=\"data.xml\"/>",
              k.older_build ? "\t<flDevReport fname=\"report_pl2p.xml\"/>" : "\t<flDevReport fname=\"std_report.xml\"/>",
              "\t<devOpTime BeginDT=\"2010/05/31 23:30:00\" EndDT=\"2010/06/01 08:09:00\" "
              "DTformat=\"yyyy/MM/dd hh:mm:ss\"/>",
              "</Device>"});
    // These lines are shared by both builds. root.xml is compared whole, so every element must
    // appear in exactly this order.
    const std::string import_dt =
        "\t<ImportDT val=\"08.06.2010 11:05:44\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время считывания</ImportDT>";
    const std::string dates = "\t<devInstallDate val=\"14.04.2009\">Дата установки прибора</devInstallDate>";
    const std::string setup = "\t<devSetupDate val=\"20.04.2009\">Дата настройки прибора</devSetupDate>";
    // The older build has no KranName line and writes MaxQ 0.3; the newer build writes KranName
    // and MaxQ 25.0.
    if (k.older_build) {
        EXPECT_EQ(read("root.xml"),
                  crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<Device signature=\"$5EC01A37\">",
                        "\t<MaxQ val=\"0.3\">Максимальная грузоподъемность, т</MaxQ>", import_dt,
                        "\t<KranNumber val=\"2217\">Номер крана</KranNumber>",
                        "\t<DeviceNumber val=\"610-0381\">Номер прибора</DeviceNumber>", dates, setup}) +
                      tail);
    } else {
        EXPECT_EQ(read("root.xml"),
                  crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<Device signature=\"$5EC01A37\">",
                        "\t<KranName val=\"КС-55713\">Наименование крана</KranName>",
                        "\t<MaxQ val=\"25.0\">Максимальная грузоподъемность, т</MaxQ>", import_dt,
                        "\t<KranNumber val=\"1508\">Номер крана</KranNumber>",
                        "\t<DeviceNumber val=\"600-0042\">Номер прибора</DeviceNumber>", dates, setup}) +
                      tail);
    }

    // data.xml: the counters as stored and the cycle chart under LDtable1.
    const std::string data = read("data.xml");
    // The first part of data.xml, from the declaration down to the first chart column C1, which
    // counts 510 cycles.
    const std::string tables = crlf({
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
        "<Data>",
        "\t<TableList>",
        "\t\t<LLItable Title=\"Долговрем. информ.\">",
        "\t\t\t<c_sum val=\"2825\">Общее количество рабочих циклов</c_sum>",
        "\t\t\t<bMch val=\"2350.8\">Моточасы</bMch>",
        "\t\t\t<bNp val=\"0.4\">Характеристическое число</bNp>",
        "\t\t\t<bQ val=\"1234.5\">Суммарная приведённая масса поднятых грузов</bQ>",
        "\t\t\t<Np_TO val=\"800.0\">Порог характеристического числа для следующего ТО</Np_TO>",
        "\t\t\t<TPCHR val=\"520\">Размер ТПЧР</TPCHR>",
        "\t\t\t<TP val=\"12\">Размер ТП</TP>",
        "\t\t</LLItable>",
        "\t\t<LDtable1 Title=\"Распределение рабочих циклов\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
        "Ylabel=\"кол-во циклов\">",
        "\t\t\t<C1 val=\"510\">(5;15)</C1>",
    });
    // Compares only a prefix of the file, since the rest of the chart and the file lists come
    // after it.
    EXPECT_EQ(data.substr(0, tables.size()), tables);
    // Frames are one minute apart from 31.05 23:30. Frame 499 is therefore at 23:30 + 499 minutes,
    // which is 01.06 07:49, so tpchr_001 spans two months and lists each month with its days.
    EXPECT_NE(data.find(crlf({"\t\t\t<C13 val=\"5\">&gt;125%</C13>", "\t\t</LDtable1>", "\t</TableList>",
                              "\t<DataFileList>",
                              "\t\t<File fname=\"tpchr_001.xml\" BeginDT=\"31.05.10 23:30:00\" "
                              "EndDT=\"01.06.10 07:49:00\" DTformat=\"dd.MM.yy hh:mm:ss\">",
                              "\t\t\t<Month Number=\"05\" Year=\"2010\" Days=\"31 \"/>",
                              "\t\t\t<Month Number=\"06\" Year=\"2010\" Days=\"01 \"/>"})),
              std::string::npos);
    EXPECT_NE(data.find(crlf({"\t<RstFileList>", "\t\t<File fname=\"tp_001.xml\" BeginDT=\"31.05.10 23:30:00\" "
                                                   "EndDT=\"01.06.10 17:17:00\" DTformat=\"dd.MM.yy hh:mm:ss\">"})),
              std::string::npos);

    // Frame files: every value is the kit's value of the stored record; the
    // first frame's key lines byte for byte.
    const auto& f = k.format();
    // Of the 520 frames, the first file holds 500 and tpchr_002 holds the other 20, as checked
    // further down.
    const auto frames = read_frame_values(out("tpchr_001.xml"));
    ASSERT_EQ(frames.size(), 500u);
    for (std::uint32_t i : {0u, 1u, 77u, 499u}) {
        // Rebuilds the record the sample dump stored for frame i and compares every Par with
        // frame_value of that record. The file therefore has to agree with the value function, not
        // with hand-typed texts.
        const Bytes record = qvx::test::sample_lift35_record(f, i, {});
        ASSERT_EQ(int(frames[i].size()), k.param_count()) << "frame " << i;
        for (int n = 1; n <= k.param_count(); ++n)
            EXPECT_EQ(frames[i][std::size_t(n - 1)], frame_value(k, record, n)) << "frame " << i << " Par " << n;
    }
    // The older build's first Par values are -14.50 and 5.00; the newer build's are 20.25 and
    // 12.00. In both, the frame line must be followed directly by Par 1 and Par 2.
    const std::string first =
        k.older_build ? crlf({"\t<Frame DT=\"31.05.10 23:30:00\">", "\t\t<Par ID=\"1\">-14.50</Par>",
                              "\t\t<Par ID=\"2\"> 5.00</Par>"})
                      : crlf({"\t<Frame DT=\"31.05.10 23:30:00\">", "\t\t<Par ID=\"1\">20.25</Par>",
                              "\t\t<Par ID=\"2\">12.00</Par>"});
    const std::string last =
        k.older_build ? crlf({"\t\t<Par ID=\"26\">0000</Par>", "\t\t<Par ID=\"27\">0000</Par>", "\t</Frame>"})
                      : crlf({"\t\t<Par ID=\"14\">1001</Par>", "\t\t<Par ID=\"15\">000</Par>",
                              "\t\t<Par ID=\"16\">000</Par>", "\t</Frame>"});
    const std::string frame_file = read("tpchr_001.xml");
    // The offset found must equal the length of the declaration line plus the Data line, so the
    // first frame has to start right after the two-line header, with nothing in between.
    EXPECT_EQ(frame_file.find(first), std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                                  "<Data DTformat=\"dd.MM.yy hh:mm:ss\">\r\n")
                                          .size());
    EXPECT_NE(frame_file.find(last), std::string::npos);
    // Only the older build writes a negative integer Par, -73 in parameter 16.
    if (k.older_build) {
        EXPECT_NE(frame_file.find("\t\t<Par ID=\"16\">-73</Par>\r\n"), std::string::npos);
    }
    // 520 operating frames minus the 500 in the first file leaves 20 here; the 12 overloads go to
    // tp_001.
    EXPECT_EQ(read_frame_values(out("tpchr_002.xml")).size(), 20u);
    EXPECT_EQ(read_frame_values(out("tp_001.xml")).size(), 12u);

    // The description with its placeholders filled.
    Xml_doc descr(out(std::string(k.number) + ".xml"));
    // The Mdf attribute and the Title text are the description's filled placeholders: the kit
    // number and the format's system name.
    EXPECT_EQ(attr(descr.root(), "Mdf"), k.number);
    EXPECT_EQ(text(child(descr.root(), "Title")), f.system_name);

    // The service files.
    EXPECT_NE(read("event.txt").find(w1251("Считывание")), std::string::npos);
    EXPECT_NE(read("bios_log.txt").find(f.system_name), std::string::npos);
    // The newer build writes a 256-byte memory image; the older build writes no fram.bin at all.
    if (!k.older_build) {
        EXPECT_EQ(read("fram.bin").size(), 256u);
    }
}

// Counters are written as stored, also the no-value patterns the kit layer
// replaces by 0; without "tp" there is no RstFileList; a setup date without
// a year falls back to the installation date; the numbers are never cut
// (qvb003_01 trims the crane number and ends the device number at the first
// control byte or upper-half letter).
TEST_P(Lift35Conversion, StoredCountersMissingOverloadsAndOddNumbers) {
    // Builds a dump by hand with odd numbers, counters that have no tp section, and a single
    // frame. It then checks only selected lines of the output, using expect_lines.
    const Kit& k = GetParam();
    const DumpTime install{2018, 2, 3, 0, 0, 0}, read_time{2018, 5, 6, 7, 8, 9};
    DumpBuilder b;
    b.format(k.format().system_name, std::uint16_t(k.format().id), 1);
    // The older build gets a crane number with trailing blanks and a device number that has a
    // windows-1251 letter in the middle. The newer build gets a control byte in the crane name and
    // long numbers.
    if (k.older_build)
        b.basic_info_82("K", "12345678901  ", "12" + w1251("Ф") + "34", install, DumpTime{2000, 7, 7, 0, 0, 0},
                        read_time);
    else
        b.basic_info_82("K\x01", "1234567890123", "ABCDEFGHIJKLMNO", install, DumpTime{2000, 7, 7, 0, 0, 0},
                        read_time);
    // Written as 16.25 but expected back as "16.3", because MaxQ is given one decimal.
    b.max_val(16.25f);
    // The stored cycle counts 1, 2 and 3 are expected back as c_sum 6.
    b.cycles({1, 2, 3});
    // The four floats sit at offsets 0, 4, 8 and 12. The expected lines map them to bMch, bQ, bNp
    // and Np_TO in that order, and 12.25 comes back as "12.3".
    Bytes optime(16, 0);
    qvx::test::put_f32(optime, 0, 12.25f);
    // 429496736 is expected as "4.294967E8", while 4294975 at offset 8 stays in fixed form as
    // "4294975.0".
    qvx::test::put_f32(optime, 4, 429496736.0f);
    qvx::test::put_f32(optime, 8, 4294975.0f);
    qvx::test::put_f32(optime, 12, 15000.5f);
    b.section("kran_optime", optime);
    // A single tpchr record and no tp section: this gives TPCHR 1, TP 0, no RstFileList and no
    // tp_001.xml.
    b.frames("tpchr", k.format().record_size,
             {qvx::test::sample_lift35_record(k.format(), 3, DumpTime{2018, 5, 1, 10, 0, 0})});
    convert(b);

    expect_lines("data.xml", {"\t\t\t<c_sum val=\"6\">Общее количество рабочих циклов</c_sum>",
                              "\t\t\t<bMch val=\"12.3\">Моточасы</bMch>",
                              "\t\t\t<bNp val=\"4294975.0\">Характеристическое число</bNp>",
                              "\t\t\t<bQ val=\"4.294967E8\">Суммарная приведённая масса поднятых грузов</bQ>",
                              "\t\t\t<Np_TO val=\"15000.5\">Порог характеристического числа для следующего ТО</Np_TO>",
                              "\t\t\t<TPCHR val=\"1\">Размер ТПЧР</TPCHR>", "\t\t\t<TP val=\"0\">Размер ТП</TP>",
                              "\t</DataFileList>", "</Data>"});
    EXPECT_EQ(read("data.xml").find("RstFileList"), std::string::npos);
    EXPECT_FALSE(kit_test::file_exists(out("tp_001.xml")));

    // The setup date was passed as 2000-07-07 but is expected as the installation date,
    // 03.02.2018.
    const std::string setup = "\t<devSetupDate val=\"03.02.2018\">Дата настройки прибора</devSetupDate>";
    const std::string max_q = "\t<MaxQ val=\"16.3\">Максимальная грузоподъемность, т</MaxQ>";
    if (k.older_build) {
        // "12345678901  " loses its trailing blanks, and the device number stops before the
        // windows-1251 letter, so only "12" is left.
        expect_lines("root.xml", {max_q, "\t<KranNumber val=\"12345678901\">Номер крана</KranNumber>",
                                  "\t<DeviceNumber val=\"12\">Номер прибора</DeviceNumber>", setup});
        EXPECT_EQ(read("root.xml").find("KranName"), std::string::npos);
    } else {
        // The control byte in "K\x01" comes out as "_". The 13-digit and 15-letter numbers are
        // kept whole.
        expect_lines("root.xml", {"\t<KranName val=\"K_\">Наименование крана</KranName>", max_q,
                                  "\t<KranNumber val=\"1234567890123\">Номер крана</KranNumber>",
                                  "\t<DeviceNumber val=\"ABCDEFGHIJKLMNO\">Номер прибора</DeviceNumber>", setup});
    }
}

// qvb003_01 proposes the older trimmed name (only \ / ? * : replaced, the
// number's trailing blanks cut); qvb005_01 the kit layer's name.
TEST_P(Lift35Conversion, ArchiveNameUsesTheKitsBuilder) {
    // qvd_name reads only the saved dump, so no conversion or out/ directory is needed.
    const Kit& k = GetParam();
    const DumpTime t{2011, 9, 5, 14, 7, 0};
    DumpBuilder b;
    b.format(k.format().system_name, std::uint16_t(k.format().id), 1);
    // In the crane name "Кран/1 <\"|>", "/" becomes "_" in both builds. Only the newer build also
    // replaces < " | >. The number "7 " loses its blank, giving "№7".
    b.basic_info_82(w1251("Кран/1 ") + "<\"|>", "7 ", "9", t, t, t);
    b.save(dir_.file("in.qvb"));
    const std::string expected = k.older_build ? w1251("Кран_1 <\"|> №7 2011.09.05 14-07.qvd")
                                               : w1251("Кран_1 ____ №7 2011.09.05 14-07.qvd");
    EXPECT_EQ(lib_->qvd_name(dir_.file("in.qvb")), expected);

    // A dump without a crane name proposes the system name.
    DumpBuilder unnamed;
    unnamed.format(k.format().system_name, std::uint16_t(k.format().id), 1);
    unnamed.basic_info_82("", "12", "9", t, t, t);
    unnamed.save(dir_.file("unnamed.qvb"));
    EXPECT_EQ(lib_->qvd_name(dir_.file("unnamed.qvb")),
              std::string(k.format().system_name) + w1251(" №12 2011.09.05 14-07.qvd"));
}

// Records shorter than the bytes the value function reads: the missing bytes
// count as zeros, never as bytes of the next record.
TEST_P(Lift35Conversion, ShortRecordsReadTheMissingBytesAsZeros) {
    const Kit& k = GetParam();
    // 20 bytes is shorter than the offsets some parameters read, for example the u16 at 20 and
    // byte 27.
    const std::uint32_t short_size = 20;
    std::vector<Bytes> records;
    for (int i = 0; i < 3; ++i) {
        // Every byte is 0xFF, so any value taken from inside the record shows the all-ones
        // pattern. A zero can only come from a byte past the end.
        Bytes r(short_size, 0xFF);
        qvx::test::put_packed_time(r, 0, qvx::test::add_minutes(DumpTime{2017, 1, 1, 0, 0, 0}, i));
        records.push_back(r);
    }
    DumpBuilder b = qvx::test::sample_dump_lift35_head(k.format());
    b.frames("tpchr", short_size, records);
    // The same short records are used for both sections, so both frame writers are checked.
    b.frames("tp", short_size, records);
    convert(b);
    for (const char* file : {"tpchr_001.xml", "tp_001.xml"}) {
        const auto frames = read_frame_values(out(file));
        ASSERT_EQ(frames.size(), 3u) << file;
        for (const auto& values : frames) {
            ASSERT_EQ(int(values.size()), k.param_count()) << file;
            // Checks a value read from inside the record next to the values read from past its
            // end, so a zero-fill that spread over real bytes would also be caught.
            if (k.older_build) {
                EXPECT_EQ(values[8], " 0.00");      // u16 at 20
                EXPECT_EQ(values[9], "0");          // u16 at 22
                EXPECT_EQ(values[15], "0");         // byte 27
                EXPECT_EQ(values[26], "0000");      // bytes 26 and 35
                EXPECT_EQ(values[7], "1023");       // u16 at 18, in the record
            } else {
                EXPECT_EQ(values[10], " 0.00");     // u16 at 20
                EXPECT_EQ(values[12], "0");         // byte 24
                EXPECT_EQ(values[8], "256.00");     // u16 at 16, in the record
            }
        }
    }
}

// A dump that lacks the counter sections and whose frame section claims far
// more records than it holds, cut off inside a last section: the documents
// are written from zeros and the records really present, nothing more.
TEST_P(Lift35Conversion, BrokenDumpGivesDocumentsOfWhatItHolds) {
    // The frame section claims 1000000 records of record_size bytes but holds only 2, and no
    // counter sections are written.
    const Kit& k = GetParam();
    const std::uint32_t size = k.format().record_size;
    Bytes frames(8, 0);
    qvx::test::put_u32(frames, 0, size);
    qvx::test::put_u32(frames, 4, 1000000);
    for (int i = 0; i < 2; ++i) {
        const Bytes r = qvx::test::sample_lift35_record(k.format(), std::uint32_t(i), DumpTime{2019, 3, 4, 5, 6, 0});
        frames.insert(frames.end(), r.begin(), r.end());
    }
    DumpBuilder b;
    b.format(k.format().system_name, std::uint16_t(k.format().id), 1);
    b.section("tpchr", frames);
    b.raw({2, 't', 'p', 0xFF, 0xFF, 0xFF, 0x7F, 8, 0});
    convert(b);

    Xml_doc root(out("root.xml"));
    ASSERT_NE(root.doc, nullptr);
    // With no basic info, the crane number comes from zeros and is written as "0".
    EXPECT_EQ(attr(child(root.root(), "KranNumber"), "val"), "0");
    expect_lines("data.xml", {"\t\t\t<c_sum val=\"0\">Общее количество рабочих циклов</c_sum>",
                              "\t\t\t<bMch val=\"0.0\">Моточасы</bMch>",
                              "\t\t\t<TPCHR val=\"2\">Размер ТПЧР</TPCHR>"});
    Xml_doc data(out("data.xml"));
    ASSERT_NE(data.doc, nullptr);
    // Both documents must still parse, and the frame file must hold exactly the two records that
    // are present.
    EXPECT_EQ(read_frame_values(out("tpchr_001.xml")).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Kits, Lift35Conversion, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

// The template tables write their files in table order; the kits' own
// pages and the older texts of qvb003_01.
TEST(Lift35Templates, TablesWriteTheFilesInOrder) {
    // Pairs a kit with its rest template table by position in kits(), so this order must match the
    // order of kits().
    struct Table {
        const Kit& kit;
        const Template_writer* rest;
        std::size_t count;
    };
    const Table tables[] = {
        {kits()[0], mrda_lift::QVB003_TEMPLATE_TABLE_REST, mrda_lift::QVB003_TEMPLATE_REST_COUNT},
        {kits()[1], mrda_lift::QVB005_TEMPLATE_TABLE_REST, mrda_lift::QVB005_TEMPLATE_REST_COUNT},
    };
    for (const auto& t : tables) {
        kit_test::TempDir dir;
        std::vector<std::string> written;
        for (std::size_t i = 0; i < t.count; ++i) {
            // The name buffer starts zeroed. Each writer returns 1 and fills in the name of the
            // file it wrote.
            char name[TEMPLATE_NAME_ROOM] = {};
            EXPECT_EQ(t.rest[i](dir.prefix().c_str(), name), 1) << name;
            written.emplace_back(name);
        }
        // The written names must match template_files for that kit, in the same order.
        EXPECT_EQ(written, template_files(t.kit)) << t.kit.name;
    }
}

TEST_P(Lift35Conversion, OwnPagesAndOlderTexts) {
    const Kit& k = GetParam();
    // The head-only sample dump is enough here, because these pages do not depend on frame data.
    convert(qvx::test::sample_dump_lift35_head(k.format()));
    const std::string spacer = "\t<tr><td colspan=\"2\">&nbsp;</td></tr>";
    const std::string basic = k.older_build ? "basic_info.xsl" : "std_basic_info_MaxQ.xsl";
    // The older build's table tag keeps a semicolon after each attribute and links basic_info.xsl
    // in place of std_basic_info_MaxQ.xsl. Apart from that, the two front pages are the same.
    EXPECT_EQ(read("front_page.htm"),
              crlf({k.older_build ? "<table class=\"main_report\"; align=\"center\";>"
                                  : "<table class=\"main_report\" align=\"center\">",
                    "\t<#apply_xsl src=root template=std_report_header.xsl>", spacer,
                    "\t<#apply_xsl src=root template=" + basic + ">", spacer,
                    "\t<#apply_xsl src=data template=std_cycles13_1.xsl>", spacer,
                    "\t<#apply_xsl src=data template=std_kran_optime_bMch_bQ_bNp.xsl>", spacer,
                    "\t<#apply_xsl src=data template=std_report_sign.xsl>", "</table>"}));
    const std::string maxq = read("std_basic_info_MaxQ.xsl");
    const std::string styles = read("std_styles.css");
    if (k.older_build) {
        expect_lines("basic_info.xsl",
                     {"\t\t\t<th>Тип машины; заводской номер:</th>",
                      "\t\t\t<td>Подъемник; №<xsl:value-of select=\"Device/KranNumber/@val\"/></td>",
                      "\t\t\t<th>Прибор безопасности:</th>",
                      "\t\t\t<td>MRDA610.20; №<xsl:value-of select=\"Device/DeviceNumber/@val\"/></td>",
                      "\t\t\t<th>Дата установки прибора безопасности на машину:</th>",
                      "\t\t\t<td><xsl:value-of select=\"Device/devInstallDate/@val\"/></td>"});
        // The two builds differ by one letter in this word, е in the older build and ё in the
        // newer one, so each search matches only its own build.
        EXPECT_NE(maxq.find(w1251("грузоподъемность")), std::string::npos);
        EXPECT_EQ(styles.find("bitlist_values"), std::string::npos);
        // Only the older build's std_styles.css lacks bitlist_values, and its digital page reads
        // the @Length attribute.
        EXPECT_NE(read("std_param_digital.xsl").find("@Length"), std::string::npos);
    } else {
        EXPECT_NE(maxq.find(w1251("грузоподъёмность")), std::string::npos);
        EXPECT_NE(styles.find("bitlist_values"), std::string::npos);
    }
}

} // namespace
