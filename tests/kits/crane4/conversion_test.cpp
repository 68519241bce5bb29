// Whole conversions by the kit library qvb022_01_KX (loaded as the host
// loads it): the file set, root.xml with the crane name converted from
// UTF-8, the frame files carrying the value function's texts, and short
// records read within their bounds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "crane4_kits.h"
#include "dump_builder.h"
#include "kit_test_util.h"
#include "qvb022_device.h"
#include "samples_crane4.h"

using namespace crane4;
using qvx::test::Bytes;
using qvx::test::DumpTime;

namespace {

class Qvb022Conversion : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kit.loaded()) << kit.error(); }
    std::string convert(const qvx::test::DumpBuilder& b) {
        b.save(dir.file("in.qvb"));
        out = dir.path() + "/out/";
        EXPECT_EQ(::mkdir(out.c_str(), 0755), 0);
        EXPECT_TRUE(kit.convert(dir.file("in.qvb"), out));
        return out;
    }
    std::string read(const std::string& name) { return kit_test::read_file(out + name); }
    Kit_library kit{"qvb022_01_KX"};
    kit_test::TempDir dir;
    std::string out;
};

TEST_F(Qvb022Conversion, SampleDumpGivesTheCompleteFileSet) {
    convert(qvx::test::sample_dump_qvb022(600, 20));
    const auto names = kit_test::list_dir(out);
    for (const char* n : {"root.xml", "data.xml", "tpchr_001.xml", "tpchr_002.xml", "tp_001.xml", "022-01.xml",
                          "event.txt", "bios_log.txt", "fram.bin", "std_report.xml", "report_pl2p.xml",
                          "std_styles.css", "front_page.htm", "std_param_digital.xsl"})
        EXPECT_TRUE(names.count(n)) << n;
    // root, data, three frame files, 27 template entries, three service files.
    EXPECT_EQ(names.size(), 5u + 27u + 3u);

    const std::string root = read("root.xml");
    EXPECT_NE(root.find(kit_test::w1251("\t<KranName val=\"АКП-32 Пожарный\">Наименование крана</KranName>\r\n")),
              std::string::npos)
        << root;
    EXPECT_NE(root.find("\t<KranNumber val=\"0317\">"), std::string::npos);
    EXPECT_NE(root.find("\t<DeviceNumber val=\"KX-220118\">"), std::string::npos);   // cut to 9 characters
    EXPECT_NE(root.find("\t<flDevParamDescr fname=\"022-01.xml\"/>\r\n"), std::string::npos);
    EXPECT_NE(root.find("\t<flDevReport fname=\"std_report.xml\"/>\r\n"), std::string::npos);
    EXPECT_NE(root.find("BeginDT=\"2022/12/30 09:00:00\" EndDT=\"2022/12/30 18:59:00\""), std::string::npos);

    // The description with its placeholders filled from "format".
    const std::string descr = read("022-01.xml");
    EXPECT_NE(descr.find("<Pribor Mdf=\"022-01\">\r\n"), std::string::npos);
    EXPECT_NE(descr.find(kit_test::w1251("\t<Description>Прибор безопасности крана КХ-КМ</Description>\r\n")),
              std::string::npos);

    // The first frame carries the value function's texts of record 0.
    Xml_doc frames(out + "tpchr_001.xml");
    ASSERT_NE(frames.root(), nullptr);
    const auto all = children(frames.root(), "Frame");
    ASSERT_EQ(all.size(), 500u);
    const Bytes rec0 = qvx::test::sample_qvb022_record(0, DumpTime{2022, 12, 30, 9, 0, 0});
    const auto pars = children(all[0], "Par");
    ASSERT_EQ(pars.size(), 18u);
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(attr(pars[std::size_t(n - 1)], "ID"), std::to_string(n));
        EXPECT_EQ(text(pars[std::size_t(n - 1)]),
                  frame_value(qvb022_01_frame_value, rec0, n));
    }
}

// The archive name keeps the stored bytes of the crane name; only root.xml converts them.
TEST_F(Qvb022Conversion, ArchiveNameKeepsTheStoredNameBytes) {
    qvx::test::sample_dump_qvb022(3, 0).save(dir.file("in.qvb"));
    EXPECT_EQ(kit.qvd_name(dir.file("in.qvb")),
              std::string(qvx::test::QVB022_SAMPLE_KRAN_NAME) + kit_test::w1251(" №0317 2023.02.08 10-42.qvd"));
}

struct Name_case {
    const char* stored;     // bytes of the crane-name field
    const char* expected;   // val of KranName (UTF-8 here, windows-1251 in the file)
};

TEST_F(Qvb022Conversion, CraneNameIsConvertedFromUtf8ThenCleaned) {
    const Name_case cases[] = {
        {"Ёлка-5 №2", "Ёлка-5 №2"},
        {"KX-27   ", "KX-27"},
        {"", "0"},
        {"\xC0\xFF" "AB", "??AB"},            // no valid UTF-8: one '?' per bad byte
        {"A\x01" "B", "A_B"},                 // control bytes cleaned after the conversion
        {"Цвет ✓", "Цвет ?"},                 // no windows-1251 character
    };
    for (const Name_case& c : cases) {
        SCOPED_TRACE(c.expected);
        qvx::test::DumpBuilder d;
        d.format("KX", 22, 1);
        d.basic_info_82(c.stored, "1", "2", DumpTime{}, DumpTime{}, DumpTime{});
        d.max_val(1.0f);
        kit_test::TempDir sub;
        d.save(sub.file("in.qvb"));
        ASSERT_TRUE(kit.convert(sub.file("in.qvb"), sub.prefix()));
        const std::string root = kit_test::read_file(sub.file("root.xml"));
        EXPECT_NE(root.find("<KranName val=\"" + kit_test::w1251(c.expected) + "\">"), std::string::npos) << root;
    }
}

// Records shorter than the 37 bytes the value function reads: the missing
// bytes read as zeros, every frame keeps its 18 values.
TEST_F(Qvb022Conversion, ShortRecordsReadZerosPastTheirEnd) {
    qvx::test::DumpBuilder b;
    b.format("KX", 22, 1);
    b.basic_info_82("KX", "1", "2", DumpTime{}, DumpTime{}, DumpTime{});
    b.max_val(1.0f);
    Bytes r = qvx::test::sample_qvb022_record(1, DumpTime{2022, 5, 1, 10, 0, 0});
    r.resize(24);
    b.frames("tpchr", 24, {r, r});
    convert(b);
    Xml_doc frames(out + "tpchr_001.xml");
    ASSERT_NE(frames.root(), nullptr);
    const auto all = children(frames.root(), "Frame");
    ASSERT_EQ(all.size(), 2u);
    const auto pars = children(all[1], "Par");
    ASSERT_EQ(pars.size(), 18u);
    EXPECT_EQ(text(pars[8]), "0");          // rpm at 24
    EXPECT_EQ(text(pars[15]), "0000000");   // byte 36
    EXPECT_EQ(text(pars[7]), frame_value(qvb022_01_frame_value, r, 8));
}

} // namespace
