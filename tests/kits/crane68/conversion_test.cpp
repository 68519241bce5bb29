// Whole conversions of the sample dump by each of the seven kit libraries:
// the file set, the file references of root.xml, the frame files carrying
// the value function's texts, style sheets that compile and run over the
// documents they are made for, and dumps cut short.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "crane68_test_util.h"

using namespace crane68;
using kit_test::w1251;

namespace {

// Each test instance builds its own Converter in SetUp from the parameter's kit library, so output
// folders and the run counter start fresh for every kit and every test.
class Crane68Conversion : public ::testing::TestWithParam<Kit_case> {
protected:
    void SetUp() override {
        conv = std::make_unique<Converter>(GetParam().kit);
        // An assertion in SetUp ends the test before its body runs when the library fails to load,
        // and the failure message carries the library's own error text.
        ASSERT_TRUE(conv->loaded()) << conv->error();
    }
    std::unique_ptr<Converter> conv;
};

TEST_P(Crane68Conversion, SampleDumpGivesTheCompleteFileSet) {
    const Kit_case& k = GetParam();
    // The arguments 600 and 20 are the record counts that FramesCarryTheValueFunctionTexts expects
    // to see split into 500 and 100 frames over tpchr_001 and tpchr_002, and 20 frames in tp_001.
    const auto sample = qvx::test::sample_dump_crane68(format_of(k), 600, 20);
    ASSERT_TRUE(conv->convert(sample));
    const auto names = kit_test::list_dir(conv->out());
    for (const std::string& n : {std::string(k.number) + ".xml", std::string("root.xml"), std::string("data.xml"),
                                std::string("tpchr_001.xml"), std::string("tpchr_002.xml"), std::string("tp_001.xml"),
                                std::string("event.txt"), std::string("bios_log.txt"), std::string("front_page.htm"),
                                std::string("std_report.xml"), std::string("report_pl2p.xml"),
                                std::string("std_styles.css"), std::string("std_tail.htm")})
        EXPECT_TRUE(names.count(n)) << n;
    // fram.bin is expected only for kits whose case sets fram. With the size check below, 006-01
    // gives 5 + 33 + 2 = 40 files, and 008-02 gives 5 + 28 + 2 + 1 = 36.
    EXPECT_EQ(names.count("fram.bin"), k.fram ? 1u : 0u);
    // root, data, three frame files, the template table, event and firmware lists.
    EXPECT_EQ(names.size(), 5u + std::size_t(k.templates) + 2u + (k.fram ? 1u : 0u));

    const std::string root = conv->read("root.xml");
    // The three file references must come in this order, each on its own tab-indented CRLF line.
    // The report layout is taken from the kit case, so 008-03 must name report_pl2p.xml.
    EXPECT_NE(root.find("\t<flDevParamDescr fname=\"" + std::string(k.number) + ".xml\"/>\r\n\t<flDevData "
                        "fname=\"data.xml\"/>\r\n\t<flDevReport fname=\"" + k.layout + "\"/>\r\n"),
              std::string::npos)
        << root;
    // The sample's tpchr records are stamped one minute apart from 22:00. Record 599, the last of
    // 600, is 599 minutes later, which gives the 07:59 end of the period.
    EXPECT_NE(root.find("\t<devOpTime BeginDT=\"2025/01/30 22:00:00\" EndDT=\"2025/01/31 07:59:00\" "
                        "DTformat=\"yyyy/MM/dd hh:mm:ss\"/>\r\n</Device>\r\n"),
              std::string::npos);
    // The expected archive name goes through w1251 before the comparison. The 008-02 and 008-05
    // cases expect underscores where the other qvb008 kits keep quotation marks.
    EXPECT_EQ(conv->qvd_name(sample), w1251(k.qvd_name));

    // Every placeholder of the template set is filled from "format".
    for (const std::string& n : names) {
        // Every output file is read and searched, fram.bin and the text files included.
        const std::string text = conv->read(n);
        EXPECT_EQ(text.find("%SYSTEM_NAME%"), std::string::npos) << n;
        EXPECT_EQ(text.find("%BBOX_FORMAT"), std::string::npos) << n;
    }
    // The description file is named after the kit number and must open a Pribor element whose Mdf
    // attribute repeats that number.
    EXPECT_NE(conv->read(std::string(k.number) + ".xml").find("<Pribor Mdf=\"" + std::string(k.number) + "\">\r\n"),
              std::string::npos);
}

TEST_P(Crane68Conversion, FramesCarryTheValueFunctionTexts) {
    const Kit_case& k = GetParam();
    const auto& f = format_of(k);
    ASSERT_TRUE(conv->convert(qvx::test::sample_dump_crane68(f, 600, 20)));
    // The crane4 device with the same number supplies both the expected parameter count and the
    // value function, so the frame texts are checked against the crane4 value functions.
    const crane4::Device& d = crane4::device(k.number);
    struct File_case {
        const char* name;
        std::size_t frames;
        std::uint32_t index;   // sample index of the first frame
    };
    // tpchr_001 starts at record 0 and tpchr_002 at record 500. The first tp frame is expected to
    // hold sample record 3.
    for (const File_case& c : {File_case{"tpchr_001.xml", 500, 0}, File_case{"tpchr_002.xml", 100, 500},
                               File_case{"tp_001.xml", 20, 3}}) {
        SCOPED_TRACE(c.name);
        crane4::Xml_doc doc(conv->out() + c.name);
        ASSERT_NE(doc.root(), nullptr);
        const auto frames = crane4::children(doc.root(), "Frame");
        ASSERT_EQ(frames.size(), c.frames);
        const auto first = crane4::children(frames[0], "Par");
        ASSERT_EQ(first.size(), std::size_t(d.param_count));
        // The first tp frame is rebuilt with the start time. A tpchr file's first frame is rebuilt
        // with the start time plus its record index in minutes, so the bytes match what was
        // written.
        const auto t = std::string(c.name) == "tp_001.xml"
                           ? qvx::test::DumpTime{2025, 1, 30, 22, 0, 0}
                           : qvx::test::add_minutes(qvx::test::DumpTime{2025, 1, 30, 22, 0, 0}, c.index);
        const auto rec = qvx::test::sample_crane68_record(f, c.index, t);
        for (int n = 1; n <= d.param_count; ++n) {
            // Par elements must carry IDs 1..param_count in document order, and each must hold the
            // value function's text for that ID.
            EXPECT_EQ(crane4::attr(first[std::size_t(n - 1)], "ID"), std::to_string(n));
            EXPECT_EQ(crane4::text(first[std::size_t(n - 1)]), crane4::frame_value(d.value_fn, rec, n)) << n;
        }
        // The packed time is the only attribute of a frame.
        EXPECT_TRUE(crane4::has_attr(frames[0], "DT"));
        // properties is libxml2's attribute list. A null next after the first attribute means the
        // frame has exactly one attribute.
        EXPECT_EQ(frames[0]->properties->next, nullptr);
    }
}

// Each sheet compiles and runs over the document the report engine gives it.
TEST_P(Crane68Conversion, StyleSheetsRunOverTheirDocuments) {
    // A small dump of 30 and 3 records keeps this test short, because every sheet is parsed and
    // applied.
    ASSERT_TRUE(conv->convert(qvx::test::sample_dump_crane68(format_of(GetParam()), 30, 3)));
    int sheets = 0;
    for (const std::string& n : kit_test::list_dir(conv->out())) {
        const std::string ext = n.substr(n.size() - 4);
        // Every .xml and .xsl output is parsed, so each sheet must also be well-formed XML before
        // it is compiled.
        if (ext == ".xml" || ext == ".xsl") {
            crane4::Xml_doc doc(conv->out() + n);
            EXPECT_NE(doc.root(), nullptr) << n << " is not well-formed";
        }
        if (ext != ".xsl") continue;
        ++sheets;
        // The basic_info sheets and std_report_header.xsl are applied to root.xml, and every other
        // sheet to data.xml.
        const bool on_root = n.find("basic_info") != std::string::npos || n == "std_report_header.xsl";
        const std::string html = conv->transform(n, on_root ? "root.xml" : "data.xml");
        // Only a sheet that fails to compile gives "<no sheet>". Empty output from a failed apply
        // still passes this check.
        EXPECT_NE(html, "<no sheet>") << n;
    }
    EXPECT_GE(sheets, 12);
}

// A dump cut anywhere converts without a crash, and root.xml stays well-formed.
TEST_P(Crane68Conversion, DumpsCutShortStillConvert) {
    const auto full = qvx::test::sample_dump_crane68(format_of(GetParam()), 12, 2).bytes();
    // The step size/23 + 1 is larger than size/23, so at most 23 cut points are tried, starting at
    // 0.
    for (std::size_t cut = 0; cut < full.size(); cut += full.size() / 23 + 1) {
        SCOPED_TRACE(cut);
        qvx::test::DumpBuilder b;
        // At most the first 7 bytes go in as the header, and the rest up to the cut goes in as raw
        // bytes. A cut inside those 7 bytes therefore yields a shortened header and no body.
        b.header(qvx::test::Bytes(full.begin(), full.begin() + std::ptrdiff_t(std::min<std::size_t>(cut, 7))));
        if (cut > 7) b.raw(qvx::test::Bytes(full.begin() + 7, full.begin() + std::ptrdiff_t(cut)));
        // convert must report success for every cut, and both root.xml and data.xml must still
        // parse.
        ASSERT_TRUE(conv->convert(b));
        crane4::Xml_doc root(conv->out() + "root.xml");
        EXPECT_NE(root.root(), nullptr);
        crane4::Xml_doc data(conv->out() + "data.xml");
        EXPECT_NE(data.root(), nullptr);
    }
}

// case_name keeps the first 9 characters of the kit name, such as "qvb006_01", as the test name
// suffix.
INSTANTIATE_TEST_SUITE_P(Kits, Crane68Conversion, ::testing::ValuesIn(KITS), case_name);

} // namespace
