// root.xml and data.xml forms, the archive-name proposal and the driver.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "kit/data_xml.h"
#include "kit/kit.h"
#include "kit/progress.h"
#include "kit/root_xml.h"
#include "kit_test_util.h"

using kit_test::crlf;
using kit_test::w1251;
using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;

namespace {

// Frame value function for the test kit: parameter 1 is byte 4 of the record in decimal, returning
// the printed length; any other n gives an empty string and 0, so each frame carries one value.
int one_value(char* out, u8 n, const u8* r) {
    if (n == 1) return std::sprintf(out, "%d", r[4]);
    out[0] = 0;
    return 0;
}

// Assembles a kit from the two document writers and a basic-info layout, BASIC_INFO_82 unless
// given; both frame sections use one_value, tpchr with no_frame_attributes, and the memory-image
// writer is on. Null writers are passed only in the archive-name cases, where no conversion runs.
Kit_definition make_kit(Kit_writer data, Kit_writer root, const Basic_info_layout* layout = &BASIC_INFO_82) {
    Kit_definition k;
    k.name = "test_kit";
    k.basic_info = layout;
    k.build_archive_name = build_archive_name;
    k.write_data_xml = data;
    k.write_root_xml = root;
    k.tpchr = {one_value, no_frame_attributes, nullptr};
    k.tp = {one_value, nullptr, nullptr};
    k.has_fram_writer = true;
    return k;
}

// kRead 2014-03-28 04:36:12 comes back as ImportDT 28.03.2014 04:36:12 and as 2014.03.28 04-36 in
// archive names, seconds dropped.
const DumpTime kInstall{2012, 5, 14, 0, 0, 0}, kSetup{2012, 6, 1, 0, 0, 0}, kRead{2014, 3, 28, 4, 36, 12};

// An 8-byte frame record, matching the record size given to frames(): the packed time is written
// from offset 0 and v at byte 4, the byte one_value prints.
Bytes frame(const DumpTime& t, u8 v) {
    Bytes r(8, 0);
    qvx::test::put_packed_time(r, 0, t);
    r[4] = v;
    return r;
}

class DocumentsTest : public ::testing::Test {
protected:
    // Saves the dump, swaps in a new output folder so files of earlier conversions are not read
    // back, registers the input path and only then runs the driver, which reads the dump by that
    // registered name.
    void convert(const DumpBuilder& b, const Kit_definition& kit) {
        b.save(dir_.file("d.qvb"));
        out_ = std::make_unique<kit_test::TempDir>();
        kit_set_qvb_name(dir_.file("d.qvb").c_str());
        EXPECT_TRUE(kit_generate_files(&kit, out_->prefix().c_str()));
    }
    // Reads from the folder of the latest convert, so it needs a convert call first; out_ is empty
    // until then.
    std::string out(const std::string& name) const { return kit_test::read_file(out_->file(name)); }
    // Lines 3.. of a document without the declaration and document element.
    std::vector<std::string> lines(const std::string& name) const { return kit_test::split_crlf(out(name)); }

    kit_test::TempDir dir_;
    std::unique_ptr<kit_test::TempDir> out_;
};

TEST_F(DocumentsTest, RootStandardForm) {
    DumpBuilder b;
    b.format(w1251("ОНК-140"), 4, 1)
        .basic_info_82(w1251("КС-55713-1К"), "123456789012", "A&B<C>\"D\"", kInstall, DumpTime{2000, 0, 0, 0, 0, 0}, kRead)
        .max_val(25.0f)
        .frames("tpchr", 8, {frame({2014, 1, 10, 8, 0, 0}, 1), frame({2014, 2, 3, 17, 5, 9}, 2)});
    convert(b, make_kit(write_data_xml_standard, write_root_xml_standard));
    EXPECT_EQ(out("root.xml"),
              crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                    "<Device signature=\"$5EC01A37\">",
                    "\t<KranName val=\"КС-55713-1К\">Наименование крана</KranName>",
                    "\t<q_max val=\"25.0\">Максимальная грузоподъёмность, т</q_max>",
                    "\t<ImportDT val=\"28.03.2014 04:36:12\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время "
                    "считывания</ImportDT>",
                    "\t<KranNumber val=\"123456789\">Номер крана</KranNumber>",
                    "\t<DeviceNumber val=\"A&amp;B&lt;C&gt;&quot;D&quot;\">Номер прибора</DeviceNumber>",
                    "\t<devInstallDate val=\"14.05.2012\">Дата установки прибора</devInstallDate>",
                    "\t<devSetupDate val=\"14.05.2012\">Дата настройки прибора</devSetupDate>",
                    "\t<flDevParamDescr fname=\"004-01.xml\"/>",
                    "\t<flDevData fname=\"data.xml\"/>",
                    "\t<flDevReport fname=\"std_report.xml\"/>",
                    "\t<devOpTime BeginDT=\"2014/01/10 08:00:00\" EndDT=\"2014/02/03 17:05:09\" "
                    "DTformat=\"yyyy/MM/dd hh:mm:ss\"/>",
                    "</Device>"}));
}

// Uncut form: a blank crane name becomes 0, the 15-digit crane number stays whole, the setup date
// 09.07.2000 is used as given, and a tpchr section whose only frame has the invalid date April 31
// leaves devOpTime at its starting bounds, begin 2900/01/01 and end 1900/01/01.
TEST_F(DocumentsTest, RootUncutAndTwoPartForms) {
    DumpBuilder b;
    b.format("SYS", 1, 1)
        .basic_info_82("  ", "123456789012345", "DEV4567890", kInstall, DumpTime{2000, 7, 9, 0, 0, 0}, kRead)
        .frames("tpchr", 8, {frame({2014, 4, 31, 0, 0, 0}, 1)});  // present, no valid frame
    convert(b, make_kit(write_data_xml_standard, write_root_xml_uncut));
    std::string root = out("root.xml");
    EXPECT_NE(root.find("<KranName val=\"0\">"), std::string::npos);
    EXPECT_NE(root.find("<KranNumber val=\"123456789012345\">"), std::string::npos);
    EXPECT_NE(root.find("<DeviceNumber val=\"DEV4567890\">"), std::string::npos);
    EXPECT_NE(root.find("<devSetupDate val=\"09.07.2000\">"), std::string::npos);
    EXPECT_NE(root.find("<devOpTime BeginDT=\"2900/01/01 00:00:00\" EndDT=\"1900/01/01 00:00:00\""),
              std::string::npos)
        << root;
    EXPECT_NE(root.find("<flDevParamDescr fname=\"001-01.xml\"/>"), std::string::npos);

    // Two-part names joined by a space: an empty second part leaves the first alone, both empty
    // give 0, the control byte 0x01 turns into _, and a 32-character second part is cut to 31.
    struct Case {
        std::string first, second, val;
    };
    const Case cases[] = {{"KS-1", "Galich", "KS-1 Galich"}, {"KS-1", "", "KS-1"}, {"", "", "0"},
                          {"KS\x01", std::string(32, 'x'), "KS_ " + std::string(31, 'x')}};
    for (const Case& c : cases) {
        DumpBuilder t;
        t.format("SYS", 4, 2).basic_info_114(c.first, c.second, "1234567890AB", "D", kInstall, kSetup, kRead);
        convert(t, make_kit(write_data_xml_standard, write_root_xml_two_part_name, &BASIC_INFO_114));
        root = out("root.xml");
        EXPECT_NE(root.find("<KranName val=\"" + c.val + "\">"), std::string::npos) << root;
        // With layout 114 too, the 12-character number 1234567890AB is cut to nine.
        EXPECT_NE(root.find("<KranNumber val=\"123456789\">"), std::string::npos);
        EXPECT_NE(root.find("<devSetupDate val=\"01.06.2012\">"), std::string::npos);
        // No "tpchr": the stored period stays 0.
        EXPECT_NE(root.find("<devOpTime BeginDT=\"1899/12/30 00:00:00\" EndDT=\"1899/12/30 00:00:00\""),
                  std::string::npos);
    }
}

// Shared long-term dump: a first cycle class of 0xFFFFFFFF is expected as c_sum and C1 of -1,
// blocks12(5, 2, 1) as b_sum 8, and two March tpchr frames and one tp frame give one file each,
// tpchr_001.xml and tp_001.xml.
DumpBuilder long_term_dump(bool with_blocks) {
    DumpBuilder b;
    b.format("SYS", 4, 1).basic_info_82("K", "1", "2", kInstall, kSetup, kRead).max_val(12.5f);
    b.cycles({0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    if (with_blocks) b.blocks12(5, 2, 1);
    b.kran_optime(1234.5f, 429496736.0f, 4294975.0f);
    b.frames("tpchr", 8, {frame({2014, 3, 1, 0, 0, 0}, 1), frame({2014, 3, 31, 0, 0, 0}, 2)});
    b.frames("tp", 8, {frame({2014, 3, 2, 0, 0, 0}, 3)});
    return b;
}

// In the standard form Mch shows 1234.5 while Np and q_sum print 0.0, unlike the trip-count form
// below; Days lists each frame's day followed by a space, "01 31 ".
TEST_F(DocumentsTest, DataStandardFormWithBlocks) {
    convert(long_term_dump(true), make_kit(write_data_xml_standard, write_root_xml_standard));
    EXPECT_EQ(out("data.xml"),
              crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                    "<Data>",
                    "\t<TableList>",
                    "\t\t<LLItable Title=\"Долговрем. информ.\">",
                    "\t\t\t<c_sum val=\"-1\">Общее количество рабочих циклов</c_sum>",
                    "\t\t\t<b_sum val=\"8\">Количество рабочих циклов с перегрузкой</b_sum>",
                    "\t\t\t<Mch val=\"1234.5\">Моточасы</Mch>",
                    "\t\t\t<Np val=\"0.0\">Характеристическое число</Np>",
                    "\t\t\t<q_sum val=\"0.0\">Суммарная приведённая масса поднятых грузов</q_sum>",
                    "\t\t\t<TPCHR val=\"2\">Размер ТПЧР</TPCHR>",
                    "\t\t\t<TP val=\"1\">Размер ТП</TP>",
                    "\t\t</LLItable>",
                    "\t\t<LDtable Title=\"Распределение рабочих циклов\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
                    "Ylabel=\"кол-во циклов\">",
                    "\t\t\t<C1 val=\"-1\">(5;15)</C1>",
                    "\t\t\t<C2 val=\"0\">[15;25)</C2>",
                    "\t\t\t<C3 val=\"0\">[25;35)</C3>",
                    "\t\t\t<C4 val=\"0\">[35;45)</C4>",
                    "\t\t\t<C5 val=\"0\">[45;55)</C5>",
                    "\t\t\t<C6 val=\"0\">[55;65)</C6>",
                    "\t\t\t<C7 val=\"0\">[65;75)</C7>",
                    "\t\t\t<C8 val=\"0\">[75;85)</C8>",
                    "\t\t\t<C9 val=\"0\">[85;95)</C9>",
                    "\t\t\t<C10 val=\"0\">[95;105)</C10>",
                    "\t\t\t<C11 val=\"0\">[105;115)</C11>",
                    "\t\t\t<C12 val=\"0\">[115;125]</C12>",
                    "\t\t\t<C13 val=\"0\">&gt;125%</C13>",
                    "\t\t</LDtable>",
                    "\t\t<LDtable1 Title=\"Циклы с перегрузкой\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
                    "Ylabel=\"кол-во циклов\">",
                    "\t\t\t<B1 val=\"5\">(100%;110%]</B1>",
                    "\t\t\t<B2 val=\"2\">(110%;125%]</B2>",
                    "\t\t\t<B3 val=\"1\">&gt;125%</B3>",
                    "\t\t</LDtable1>",
                    "\t</TableList>",
                    "\t<DataFileList>",
                    "\t\t<File fname=\"tpchr_001.xml\" BeginDT=\"01.03.14 00:00:00\" EndDT=\"31.03.14 00:00:00\" "
                    "DTformat=\"dd.MM.yy hh:mm:ss\">",
                    "\t\t\t<Month Number=\"03\" Year=\"2014\" Days=\"01 31 \"/>",
                    "\t\t</File>",
                    "\t</DataFileList>",
                    "\t<RstFileList>",
                    "\t\t<File fname=\"tp_001.xml\" BeginDT=\"02.03.14 00:00:00\" EndDT=\"02.03.14 00:00:00\" "
                    "DTformat=\"dd.MM.yy hh:mm:ss\">",
                    "\t\t\t<Month Number=\"03\" Year=\"2014\" Days=\"02 \"/>",
                    "\t\t</File>",
                    "\t</RstFileList>",
                    "</Data>"}));
}

// Three data writers over the same dump without blocks: the standard one drops b_sum and LDtable1,
// blocks-always writes them as zeros, and trip-count sums blocks16 as 7 + 8 + 9 = 24 under its own
// titles.
TEST_F(DocumentsTest, DataFormsWithoutBlocks) {
    convert(long_term_dump(false), make_kit(write_data_xml_standard, write_root_xml_standard));
    std::string data = out("data.xml");
    EXPECT_EQ(data.find("b_sum"), std::string::npos);
    EXPECT_EQ(data.find("LDtable1"), std::string::npos);
    EXPECT_EQ(kit_test::count_of(data, "\t\t\t<"), 6u + 13u + 2u);  // six items, 13 classes, two Month

    convert(long_term_dump(false), make_kit(write_data_xml_blocks_always, write_root_xml_standard));
    data = out("data.xml");
    EXPECT_NE(data.find(w1251("\t\t\t<b_sum val=\"0\">Количество рабочих циклов с перегрузкой</b_sum>")),
              std::string::npos);
    EXPECT_NE(data.find("\t\t\t<B3 val=\"0\">&gt;125%</B3>"), std::string::npos);
    EXPECT_NE(data.find("<Np val=\"0.0\">"), std::string::npos);

    DumpBuilder trips = long_term_dump(false);
    trips.blocks16(7, 8, 9);
    convert(trips, make_kit(write_data_xml_trip_count, write_root_xml_uncut));
    data = out("data.xml");
    EXPECT_NE(data.find(w1251("\t\t\t<b_sum val=\"24\">Количество срабатываний ПБ</b_sum>")), std::string::npos);
    EXPECT_NE(data.find(w1251("<LDtable1 Title=\"Количество срабатываний ПБ\" View=\"chart\" Xlabel=\"степень "
                              "нагрузки, %\" Ylabel=\"кол-во срабатываний\">")),
              std::string::npos);
    EXPECT_NE(data.find("<B1 val=\"7\">"), std::string::npos);
    EXPECT_NE(data.find("<Np val=\"4294975.0\">"), std::string::npos);
    // q_sum keeps seven significant digits, here in exponent form as 4.294967E8, while Np keeps
    // one decimal.
    EXPECT_NE(data.find("<q_sum val=\"4.294967E8\">"), std::string::npos);
}

// NaN for Np and q_sum prints as 0.0; three cycle classes of 1, 2 and 3 sum to 6, and with no tp
// section TP is 0 and RstFileList is left out.
TEST_F(DocumentsTest, NoTpSectionAndNanValues) {
    DumpBuilder b;
    b.format("SYS", 4, 1).cycles({1, 2, 3}).kran_optime(0.0f, std::nanf(""), std::nanf(""));
    b.frames("tpchr", 8, {frame({2014, 3, 1, 0, 0, 0}, 1)});
    convert(b, make_kit(write_data_xml_standard, write_root_xml_standard));
    const std::string data = out("data.xml");
    EXPECT_NE(data.find("<TP val=\"0\">"), std::string::npos);
    EXPECT_EQ(data.find("RstFileList"), std::string::npos);
    EXPECT_NE(data.find("<Np val=\"0.0\">"), std::string::npos);
    EXPECT_NE(data.find("<q_sum val=\"0.0\">"), std::string::npos);
    EXPECT_NE(data.find("<c_sum val=\"6\">"), std::string::npos);
}

// With only the header the driver still writes data.xml and root.xml from defaults: crane name 0,
// an all-zero read time printed with year 2000, description 000-00.xml, TPCHR 0; progress stays at
// 0.
TEST_F(DocumentsTest, EmptyDumpStillGivesACompleteSet) {
    DumpBuilder b;  // header only: every mandatory section missing
    convert(b, make_kit(write_data_xml_standard, write_root_xml_standard));
    EXPECT_EQ(kit_test::list_dir(out_->path()), (std::set<std::string>{"data.xml", "root.xml"}));
    const std::string root = out("root.xml");
    EXPECT_NE(root.find("<KranName val=\"0\">"), std::string::npos);
    EXPECT_NE(root.find("<ImportDT val=\"00.00.2000 00:00:00\""), std::string::npos);
    EXPECT_NE(root.find("<flDevParamDescr fname=\"000-00.xml\"/>"), std::string::npos);
    EXPECT_NE(root.find("</Device>\r\n"), std::string::npos);
    EXPECT_NE(out("data.xml").find("<TPCHR val=\"0\">"), std::string::npos);
    EXPECT_EQ(progress_percent(), 0);
}

// A full dump gives both documents, one file per frame section, event.txt, bios_log.txt and
// fram.bin, and progress reaches 100.
TEST_F(DocumentsTest, DriverOutputsAndRefusals) {
    DumpBuilder b = long_term_dump(true);
    b.event(16, {{kRead, 1, "ev"}}).bios_log("P", 0x0102, 0x0304, 52, {}).fram(4, {1, 2, 3, 4});
    convert(b, make_kit(write_data_xml_standard, write_root_xml_standard));
    EXPECT_EQ(kit_test::list_dir(out_->path()),
              (std::set<std::string>{"data.xml", "root.xml", "tpchr_001.xml", "tp_001.xml", "event.txt",
                                     "bios_log.txt", "fram.bin"}));
    EXPECT_EQ(progress_percent(), 100);

    // Without the memory-image writer, fram.bin is not written.
    Kit_definition no_fram = make_kit(write_data_xml_standard, write_root_xml_standard);
    no_fram.has_fram_writer = false;
    convert(b, no_fram);
    EXPECT_FALSE(kit_test::file_exists(out_->file("fram.bin")));

    // A second conversion starts its progress anew.
    kit_progress.done.store(77);
    convert(b, no_fram);
    EXPECT_EQ(kit_progress.done.load(), 3u);

    // A path that does not fit is refused; nothing is written for it.
    const std::string long_path(KIT_PATH_SIZE, 'p');
    // A path of KIT_PATH_SIZE characters is refused with an empty result, and the driver then
    // returns true with nothing written.
    EXPECT_STREQ(kit_set_qvb_name(long_path.c_str()), "");
    kit_test::TempDir target;
    EXPECT_TRUE(kit_generate_files(&no_fram, target.prefix().c_str()));
    EXPECT_TRUE(kit_test::list_dir(target.path()).empty());

    const std::string ok_path = dir_.file("d.qvb");
    EXPECT_STREQ(kit_set_qvb_name(ok_path.c_str()), ok_path.c_str());
    // An output folder that does not fit: nothing can be written, the
    // conversion fails.
    const std::string long_dir = target.prefix() + std::string(KIT_PATH_SIZE, 'd') + "/";
    // An output folder longer than KIT_PATH_SIZE makes the driver return false, and
    // kit_output_error, asked without a buffer, reports ENAMETOOLONG.
    EXPECT_FALSE(kit_generate_files(&no_fram, long_dir.c_str()));
    EXPECT_EQ(kit_output_error(nullptr, 0), ENAMETOOLONG);
    EXPECT_TRUE(kit_test::list_dir(target.path()).empty());
}

// Names are crane name, №, number, then the read date and time to the minute and .qvd. Layout 82
// with an empty crane name takes the system name ОНК-140 and keeps 0815 with its leading zero;
// layout 114 uses only the first name part, whose < build_archive_name turns into _ while the
// narrow builder keeps it.
TEST_F(DocumentsTest, ArchiveNameProposal) {
    struct Case {
        const Basic_info_layout* layout;
        Archive_name_builder builder;
        DumpBuilder dump;
        std::string expected;
    };
    const std::string no = w1251("№");
    std::vector<Case> cases;
    {
        DumpBuilder d;
        d.format(w1251("ОНК-140"), 4, 1).basic_info_82("", "0815", "1", kInstall, kSetup, kRead);
        cases.push_back({&BASIC_INFO_82, build_archive_name, d, w1251("ОНК-140 ") + no + "0815 2014.03.28 04-36.qvd"});
    }
    {
        DumpBuilder d;
        d.format("S", 4, 2).basic_info_114("A<B", "SECOND", "12345678901234", "1", kInstall, kSetup, kRead);
        cases.push_back({&BASIC_INFO_114, build_archive_name, d, "A_B " + no + "12345678901234 2014.03.28 04-36.qvd"});
        cases.push_back(
            {&BASIC_INFO_114, build_archive_name_narrow, d, "A<B " + no + "12345678901234 2014.03.28 04-36.qvd"});
    }
    for (const Case& c : cases) {
        c.dump.save(dir_.file("n.qvb"));
        kit_set_qvb_name(dir_.file("n.qvb").c_str());
        Kit_definition k = make_kit(nullptr, nullptr, c.layout);
        k.build_archive_name = c.builder;
        char out[ARCHIVE_NAME_ROOM];
        kit_get_qvd_name(&k, out);
        EXPECT_EQ(std::string(out), c.expected);
    }
}

} // namespace
