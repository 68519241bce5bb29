// Whole conversions by the six kit libraries: the complete file set, the
// root.xml and data.xml forms and the archive-name builder of each kit, and
// dumps with records or a "blocks" section shorter than the device writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "family1_kits.h"

using namespace family1;
using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;

namespace {

// The report files every kit of the family writes besides its parameter
// description.
const std::vector<std::string>& std_template_files() {
    static const std::vector<std::string> names = {
        "front_page.htm", "std_basic_info_MaxQ.xsl", "std_basic_info_qmax.xsl",
        "std_blocks3_ovr_tbl1.xsl", "std_blocks3_sw_tbl1.xsl", "std_chart_opr.htm",
        "std_cycles5.xsl", "std_cycles12.xsl", "std_cycles13_1.xsl", "std_cycles13.xsl",
        "std_head.htm", "std_kran_optime_bMch_bQ_bNp.xsl", "std_kran_optime_Mch_qsum_Np.xsl",
        "std_pagebreak.htm", "std_param_analog.xsl", "std_param_digital.xsl",
        "std_param_list_2p.htm", "std_param_list.htm", "std_report_header.xsl",
        "report_pl2p.xml", "std_report_sign.xsl", "std_report.xml", "std_styles.css",
        "std_table_opr.htm", "std_table_ovr.htm", "std_tail.htm"};
    return names;
}
const char* const QVB001_EXTRA_SHEET = "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl";

std::set<std::string> files_in(const std::filesystem::path& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

class Family1Conversion : public ::testing::TestWithParam<Kit> {
protected:
    void SetUp() override {
        lib_ = std::make_unique<Kit_library>(GetParam().name);
        ASSERT_TRUE(lib_->loaded()) << lib_->error();
        std::filesystem::create_directory(dir_.path() / "out");
    }

    // Converts the dump into dir/out/.
    void convert(const DumpBuilder& dump) {
        dump.save(dir_.file("in.qvb"));
        ASSERT_TRUE(lib_->convert(dir_.file("in.qvb"), out()));
    }
    std::string out() const { return dir_.prefix() + "out/"; }
    std::string out(const std::string& name) const { return out() + name; }

    Temp_dir dir_;
    std::unique_ptr<Kit_library> lib_;
};

TEST_P(Family1Conversion, SampleDumpGivesTheCompleteFileSet) {
    const Kit& k = GetParam();
    convert(qvx::test::sample_dump_family1(k.format(), 520, 30));
    EXPECT_EQ(lib_->progress(), 100);

    std::set<std::string> expected = {"root.xml", "data.xml", "tpchr_001.xml", "tpchr_002.xml", "tp_001.xml",
                                      "event.txt", "bios_log.txt", "fram.bin", std::string(k.number) + ".xml"};
    for (const auto& n : std_template_files()) expected.insert(n);
    if (k.template_count == 28) expected.insert(QVB001_EXTRA_SHEET);
    EXPECT_EQ(int(expected.size()) - 8, k.template_count);
    EXPECT_EQ(files_in(dir_.path() / "out"), expected);

    // Every XML document and style sheet is well-formed.
    for (const auto& name : expected) {
        if (name.ends_with(".xml") || name.ends_with(".xsl")) {
            Xml_doc doc(out(name));
            EXPECT_NE(doc.doc, nullptr) << name << " does not parse";
        }
    }

    // root.xml refers to the kit's own description, data.xml and the layout.
    Xml_doc root(out("root.xml"));
    EXPECT_EQ(attr(child(root.root(), "flDevParamDescr"), "fname"), std::string(k.number) + ".xml");
    EXPECT_EQ(attr(child(root.root(), "flDevData"), "fname"), "data.xml");
    EXPECT_EQ(attr(child(root.root(), "flDevReport"), "fname"), "std_report.xml");
    EXPECT_EQ(attr(child(root.root(), "devOpTime"), "BeginDT"), "2015/03/30 07:30:00");

    // The description after placeholder substitution.
    Xml_doc descr(out(std::string(k.number) + ".xml"));
    EXPECT_EQ(attr(descr.root(), "Mdf"), k.number);
    EXPECT_EQ(text(child(descr.root(), "Title")), k.format().id == 1 ? "ОНК-160С" : "ОНК-160С-16");

    // data.xml lists the two operating-data files and the overload file;
    // every frame holds the parameters 1..N.
    Xml_doc data(out("data.xml"));
    EXPECT_EQ(children(child(data.root(), "DataFileList"), "File").size(), 2u);
    EXPECT_EQ(children(child(data.root(), "RstFileList"), "File").size(), 1u);
    const auto frames = read_frames(out("tpchr_002.xml"));
    ASSERT_EQ(frames.size(), 20u);
    for (const auto& f : frames) {
        ASSERT_EQ(int(f.pars.size()), k.param_count);
        EXPECT_EQ(f.pars.back().first, k.param_count);
    }
    EXPECT_EQ(read_frames(out("tp_001.xml")).size(), 30u);

    // The service files: events newest first, the memory image byte for byte.
    const std::string events = read_file(out("event.txt"));
    EXPECT_EQ(events.find(cp("Считывание")) < events.find(cp("Включение")), true);
    EXPECT_EQ(read_file(out("fram.bin")).size(), 256u);
    EXPECT_NE(read_file(out("bios_log.txt")).find("v.01.07"), std::string::npos);
}

// Items of root.xml and data.xml that differ between the forms: numbers cut
// to 9 characters or whole, setup date with year byte 0, the two-part crane
// name, the "blocks" captions and the no-value patterns of Np and q_sum.
TEST_P(Family1Conversion, RootAndDataFollowTheKitsForms) {
    const Kit& k = GetParam();
    const auto& f = k.format();
    DumpBuilder b;
    b.format("VTK", std::uint16_t(f.id), std::uint16_t(f.ver));
    const DumpTime install{2013, 4, 2, 0, 0, 0}, setup{2000, 4, 20, 0, 0, 0}, read{2015, 6, 17, 14, 5, 40};
    if (f.basic_info_114)
        b.basic_info_114(qvx::test::cp1251("КС-3577"), qvx::test::cp1251("Ивановец"), "123456789012",
                         "D-0000000001", install, setup, read);
    else
        b.basic_info_82(qvx::test::cp1251("КС-3577"), "123456789012", "D-0000000001", install, setup, read);
    b.max_val(25.0f);
    b.cycles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    b.kran_optime(2345.5f, 429496736.0f, 4294975.0f);   // no "blocks" section
    b.frames("tpchr", f.record_size, {qvx::test::sample_family1_record(f, 0, DumpTime{})});
    convert(b);

    Xml_doc root(out("root.xml"));
    ASSERT_NE(root.doc, nullptr);
    const bool uncut = k.root == Root_form::uncut;
    EXPECT_EQ(attr(child(root.root(), "KranName"), "val"),
              k.root == Root_form::two_part_name ? "КС-3577 Ивановец" : "КС-3577");
    EXPECT_EQ(attr(child(root.root(), "KranNumber"), "val"), uncut ? "123456789012" : "123456789");
    EXPECT_EQ(attr(child(root.root(), "DeviceNumber"), "val"), uncut ? "D-0000000001" : "D-0000000");
    EXPECT_EQ(attr(child(root.root(), "devSetupDate"), "val"), uncut ? "20.04.2000" : "02.04.2013");
    EXPECT_EQ(attr(child(root.root(), "ImportDT"), "val"), "17.06.2015 14:05:40");

    Xml_doc data(out("data.xml"));
    ASSERT_NE(data.root(), nullptr);
    const xmlNodePtr tables = child(data.root(), "TableList");
    const xmlNodePtr lli = child(tables, "LLItable");
    const bool trips = k.data == Data_form::trip_count;
    EXPECT_EQ(text(child(lli, "b_sum")),
              trips ? "Количество срабатываний ПБ" : "Количество рабочих циклов с перегрузкой");
    EXPECT_EQ(attr(child(lli, "b_sum"), "val"), "0");
    EXPECT_EQ(attr(child(lli, "c_sum"), "val"), "91");
    const xmlNodePtr ld1 = child(tables, "LDtable1");
    ASSERT_NE(ld1, nullptr);
    EXPECT_EQ(attr(ld1, "Title"), trips ? "Количество срабатываний ПБ" : "Циклы с перегрузкой");
    EXPECT_EQ(attr(ld1, "Ylabel"), trips ? "кол-во срабатываний" : "кол-во циклов");
    for (const char* cls : {"B1", "B2", "B3"}) EXPECT_EQ(attr(child(ld1, cls), "val"), "0") << cls;
    // Np and q_sum: as stored in the trip-count form, 0 for the no-value patterns otherwise.
    const std::string np = attr(child(lli, "Np"), "val");
    const std::string q_sum = attr(child(lli, "q_sum"), "val");
    if (trips) {
        EXPECT_EQ(np.substr(0, 7), "4294975");
        EXPECT_EQ(q_sum.substr(0, 1), "4");
    } else {
        EXPECT_TRUE(np == "0.0" || np == "0,0") << np;
        EXPECT_TRUE(q_sum == "0.0" || q_sum == "0,0") << q_sum;
    }
}

// qvb015_01 keeps < > " | in the proposed archive name; the others replace them.
TEST_P(Family1Conversion, ArchiveNameUsesTheKitsBuilder) {
    const Kit& k = GetParam();
    const auto& f = k.format();
    DumpBuilder b;
    b.format("VTK", std::uint16_t(f.id), std::uint16_t(f.ver));
    const DumpTime t{2014, 3, 28, 4, 36, 0};
    if (f.basic_info_114)
        b.basic_info_114("A<B>:\"C\"|?", "second", "12/3", "9", t, t, t);
    else
        b.basic_info_82("A<B>:\"C\"|?", "12/3", "9", t, t, t);
    b.save(dir_.file("in.qvb"));
    const std::string expected = k.narrow_archive_name ? "A<B>_\"C\"|_ \xB9" "12_3 2014.03.28 04-36.qvd"
                                                       : "A_B___C___ \xB9" "12_3 2014.03.28 04-36.qvd";
    EXPECT_EQ(lib_->qvd_name(dir_.file("in.qvb")), expected);
}

// Records shorter than the device's record are read within bounds: the
// missing bytes count as zeros, also after a section of longer records.
TEST_P(Family1Conversion, ShortRecordsReadTheMissingBytesAsZeros) {
    const Kit& k = GetParam();
    const auto& f = k.format();
    const std::uint32_t short_size = 20;   // below every model's record size
    DumpBuilder b = qvx::test::sample_dump_family1_head(f);
    std::vector<Bytes> full, cut;
    for (std::uint32_t i = 0; i < 5; ++i) {
        Bytes r = qvx::test::sample_family1_record(f, i, qvx::test::add_minutes(DumpTime{}, i));
        for (std::size_t j = short_size; j < r.size(); ++j) r[j] = 0xA5;
        full.push_back(r);
        r.resize(short_size);
        cut.push_back(r);
    }
    b.frames("tpchr", f.record_size, full);
    b.frames("tp", short_size, cut);
    convert(b);

    const auto frames = read_frames(out("tp_001.xml"));
    ASSERT_EQ(frames.size(), cut.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
        ASSERT_EQ(int(frames[i].pars.size()), k.param_count);
        for (int n = 1; n <= k.param_count; ++n)
            EXPECT_EQ(frames[i].pars[std::size_t(n - 1)].second, frame_value(k, cut[i], n))
                << "frame " << i << " Par " << n;
    }
    // And the full records are unaffected.
    const auto ops = read_frames(out("tpchr_001.xml"));
    ASSERT_EQ(ops.size(), full.size());
    for (int n = 1; n <= k.param_count; ++n)
        EXPECT_EQ(ops[4].pars[std::size_t(n - 1)].second, frame_value(k, full[4], n)) << "Par " << n;
}

// A "blocks" section shorter than its form: the counts it holds are read,
// the missing bytes count as zeros, and the next section is read right.
TEST_P(Family1Conversion, ShortBlocksSectionReadsTheMissingBytesAsZeros) {
    const Kit& k = GetParam();
    const auto& f = k.format();
    DumpBuilder b;
    const DumpTime t{2015, 6, 17, 14, 5, 40};
    b.format("VTK", std::uint16_t(f.id), std::uint16_t(f.ver));
    if (f.basic_info_114) b.basic_info_114("K", "", "1", "2", t, t, t);
    else b.basic_info_82("K", "1", "2", t, t, t);
    b.max_val(25.0f);
    b.cycles({});
    b.section("blocks", Bytes{5, 0, 0, 0, 7, 1, 0, 0, 9, 0});
    b.kran_optime(2345.5f, 12.5f, 0.25f);
    b.frames("tpchr", f.record_size, {});
    convert(b);

    Xml_doc data(out("data.xml"));
    const xmlNodePtr tables = child(data.root(), "TableList");
    const xmlNodePtr ld1 = child(tables, "LDtable1");
    const bool form16 = k.data == Data_form::trip_count;
    const std::vector<std::string> want = form16 ? std::vector<std::string>{"263", "9", "0"}
                                                 : std::vector<std::string>{"5", "263", "9"};
    EXPECT_EQ(attr(child(ld1, "B1"), "val"), want[0]);
    EXPECT_EQ(attr(child(ld1, "B2"), "val"), want[1]);
    EXPECT_EQ(attr(child(ld1, "B3"), "val"), want[2]);
    EXPECT_EQ(attr(child(child(tables, "LLItable"), "b_sum"), "val"), form16 ? "272" : "277");
    const std::string mch = attr(child(child(tables, "LLItable"), "Mch"), "val");
    EXPECT_TRUE(mch == "2345.5" || mch == "2345,5") << mch;
}

INSTANTIATE_TEST_SUITE_P(Kits, Family1Conversion, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
