// Failed output: every output file of the kit layer records the first
// failed create, write, flush, close or rename with its errno and the
// file's name, and the conversion then reports failure.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/data_xml.h"
#include "kit/items.h"
#include "kit/kit.h"
#include "kit/output.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "kit/xml.h"
#include "kit_test_util.h"
#include "output_limits.h"

using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;

namespace {

// Names only the errno values these tests expect. Any other value comes out as "other", so an
// unexpected cause fails a comparison with readable text.
const char* errno_name(int e) {
    switch (e) {
    case 0: return "ok";
    case EFBIG: return "EFBIG";
    case EISDIR: return "EISDIR";
    case ENOENT: return "ENOENT";
    case ENOSPC: return "ENOSPC";
    case EBUSY: return "EBUSY";
    case ENAMETOOLONG: return "ENAMETOOLONG";
    case EIO: return "EIO";
    default: return "other";
    }
}

// "<result> <errno name> <recorded file below dir>", e.g. "false EFBIG data.xml".
std::string outcome(bool result, const std::string& dir) {
    // Reads the recorded errno and file path. The path is cut to its part below dir, so expected
    // strings don't depend on the random folder name, and a path elsewhere is marked "outside:".
    char path[KIT_PATH_SIZE];
    const int error = kit_output_error(path, sizeof path);
    std::string file = path;
    if (file.compare(0, dir.size(), dir) == 0) file = file.substr(dir.size());
    else if (!file.empty()) file = "outside:" + file;
    std::string s = std::string(result ? "true" : "false") + " " + errno_name(error);
    // With nothing recorded the path is empty, and the text ends after the errno name, as in "true
    // ok".
    if (!file.empty()) s += " " + file;
    return s;
}

std::string repeat_line(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

int one_value(char* out, u8 n, const u8* r) {
    if (n == 1) return std::sprintf(out, "%d", r[4]);
    out[0] = 0;
    return 0;
}

// A kit using the standard data and root writers, one_value for both frame kinds, the memory
// writer and the rest of the standard templates.
Kit_definition standard_kit() {
    Kit_definition k;
    k.name = "test_kit";
    k.write_data_xml = write_data_xml_standard;
    k.write_root_xml = write_root_xml_standard;
    k.tpchr = {one_value, no_frame_attributes, nullptr};
    k.tp = {one_value, nullptr, nullptr};
    k.has_fram_writer = true;
    k.templates = STD_TEMPLATE_TABLE_REST;
    k.template_count = STD_TEMPLATE_REST_COUNT;
    return k;
}

// A dump for every writer of the kit layer: frames enough for three frame
// files, and event, firmware and memory sections larger than the limit of
// the tests below.
DumpBuilder full_dump() {
    DumpBuilder b = qvx::test::sample_dump_qvb004(1, 1200, 40);
    std::vector<qvx::test::EventRecord> events;
    // 400 records of 32 bytes make 12800 bytes. The seconds cycle through 0 to 59, so every time
    // is valid.
    for (int i = 0; i < 400; ++i) events.push_back({{2014, 3, 1, 8, 5, i % 60}, std::uint16_t(i), "event text"});
    b.event(32, events);
    qvx::test::ProgramRecord program;
    program.index = 1;
    program.installed = {2013, 11, 7, 9, 5, 0};
    program.version = 0x0102;
    program.build_date = "Mar 28 2014";
    program.system_name = "VTK500";
    // 200 records of 52 bytes make 10400 bytes, and 20000 bytes of memory follow, each well past
    // the 4096-byte limit.
    b.bios_log("PLATFORM", 0x0102, 0x0304, 52, std::vector<qvx::test::ProgramRecord>(200, program));
    Bytes memory(20000);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = u8(i * 13);
    b.fram(u32(memory.size()), memory);
    return b;
}

// One writer of the kit layer, run on out (a prefix ending in '/') with the
// dump at dump; returns the writer's own result (true for those without).
struct Writer_case {
    const char* what;
    const char* file;  // the file it writes, below out
    std::function<bool(const std::string& dump, const std::string& out)> write;
};

// The dump writers return nothing, so this always returns true and any failure shows only in the
// record.
bool with_dump(const std::string& dump, void (*writer)(Dump_file, const char*), const std::string& out) {
    Dump_file d = dump_open(dump.c_str());
    writer(d, out.c_str());
    dump_close(d);
    return true;
}

// Cases that need no dump ignore it. The two XML cases differ in size, 3000 items against 200
// shorter ones.
std::vector<Writer_case> writer_cases() {
    return {
        {"XML document written as it goes", "doc.xml",
         [](const std::string&, const std::string& out) {
             Xml_writer* w = xml_create((out + "doc.xml").c_str());
             if (!w) return false;
             xml_open_element(w, "Data");
             for (int i = 0; i < 3000; ++i) xml_write_val_item(w, "Item", "12345", "some text of the item");
             xml_finish(w);
             return true;
         }},
        {"XML document written when it is closed", "small.xml",
         [](const std::string&, const std::string& out) {
             Xml_writer* w = xml_create((out + "small.xml").c_str());
             if (!w) return false;
             xml_open_element(w, "Data");
             for (int i = 0; i < 200; ++i) xml_write_val_item(w, "Item", "12345", "some text");
             xml_finish(w);
             return true;
         }},
        {"data.xml", "data.xml",
         [](const std::string& dump, const std::string& out) {
             // The data.xml writer takes its dump name and output prefix from shared kit state
             // rather than from arguments, so both are set before it opens.
             kit_set_qvb_name(dump.c_str());
             std::strcpy(kit_state.output_prefix, out.c_str());
             Xml_writer* w = data_xml_open();
             if (!w) return false;
             for (int i = 0; i < 3000; ++i) xml_write_val_item(w, "Item", "1", "a long-term value");
             xml_finish(w);
             return true;
         }},
        {"event list", "event.txt", [](const std::string& d, const std::string& o) { return with_dump(d, write_event_txt, o); }},
        {"firmware history", "bios_log.txt",
         [](const std::string& d, const std::string& o) { return with_dump(d, write_bios_log_txt, o); }},
        {"memory image", "fram.bin", [](const std::string& d, const std::string& o) { return with_dump(d, write_fram_bin, o); }},
        {"template", "page.htm",
         [](const std::string&, const std::string& out) {
             std::vector<std::string> text(300, "<tr><td>a line of a report page</td></tr>");
             std::vector<const char*> lines;
             for (const auto& t : text) lines.push_back(t.c_str());
             char name[TEMPLATE_NAME_ROOM];
             // 1 is the template writer's success value, and any other result makes the case
             // report false.
             return write_text_file(out.c_str(), "page.htm", lines.data(), lines.size(), name) == 1;
         }},
        {"report layout", "layout.xml",
         [](const std::string&, const std::string& out) {
             std::vector<Report_frame> frames(200, Report_frame{"page_of_the_report.htm", true, "A caption of the page"});
             char name[TEMPLATE_NAME_ROOM];
             return write_report_layout(out.c_str(), "layout.xml", frames.data(), frames.size(), name) == 1;
         }},
    };
}

class OutputFailure : public ::testing::Test {
protected:
    // Saves the full dump for each test and clears the failure record, so nothing left by an
    // earlier test is read.
    void SetUp() override {
        full_dump().save(dir_.file("d.qvb"));
        kit_output_reset();
    }
    std::string dump() const { return dir_.file("d.qvb"); }
    kit_test::TempDir dir_;
};

TEST_F(OutputFailure, AWriteBeyondTheFileSizeLimitIsRecordedWithItsFile) {
    for (const auto& c : writer_cases()) {
        SCOPED_TRACE(c.what);
        kit_test::TempDir out;
        // Each writer runs under a 4096-byte file size limit. The record is cleared inside the
        // run, so only this writer's failure counts.
        const std::string got = qvx::test::run_with_file_size_limit(4096, [&] {
            kit_output_reset();
            return outcome(c.write(dump(), out.prefix()), out.prefix());
        });
        // The writers that report a result report the failure too.
        const bool reports = std::string(c.what) == "template" || std::string(c.what) == "report layout";
        EXPECT_EQ(got, std::string(reports ? "false" : "true") + " EFBIG " + c.file);
    }
}

TEST_F(OutputFailure, AFileThatCannotBeCreatedIsRecordedWithItsFile) {
    for (const auto& c : writer_cases()) {
        SCOPED_TRACE(c.what);
        kit_test::TempDir out;
        // A folder holds the file's name: it cannot be created (also as root).
        ASSERT_EQ(::mkdir(out.file(c.file).c_str(), 0755), 0);
        kit_output_reset();
        // With a folder under the file's name, creating the file fails with EISDIR.
        const bool result = c.write(dump(), out.prefix());
        // The three dump writers go through with_dump and return true whatever happens.
        const bool reports = std::string(c.what) != "event list" && std::string(c.what) != "firmware history" &&
                             std::string(c.what) != "memory image";
        EXPECT_EQ(outcome(result, out.prefix()), std::string(reports ? "false" : "true") + " EISDIR " + c.file);

        // A folder that is not there.
        kit_output_reset();
        const std::string missing = out.prefix() + "missing/";
        // Writing into a folder that doesn't exist fails with ENOENT. outcome still gets out's
        // prefix, so the recorded name keeps "missing/".
        const bool missing_result = c.write(dump(), missing);
        EXPECT_EQ(outcome(missing_result, out.prefix()),
                  std::string(reports ? "false" : "true") + " ENOENT missing/" + c.file);
    }
}

TEST_F(OutputFailure, WritersThatSucceedRecordNothing) {
    for (const auto& c : writer_cases()) {
        SCOPED_TRACE(c.what);
        kit_test::TempDir out;
        kit_output_reset();
        // With nothing in the way, every writer succeeds, records no failure and leaves its file.
        EXPECT_EQ(outcome(c.write(dump(), out.prefix()), out.prefix()), "true ok");
        EXPECT_TRUE(kit_test::file_exists(out.file(c.file)));
    }
}

// ---------------------------------------------------------------------------
// Placeholder substitution: its copy and the rename over the template.

const Tag_entry kTags[1] = {{"%SYSTEM_NAME%", [](char* out) { std::strcpy(out, "ONK-160"); }}};

// Gives substitute_tags a char buffer of the full KIT_PATH_SIZE, zero-filled after the path.
std::vector<char> path_buffer(const std::string& path) {
    std::vector<char> buf(path.begin(), path.end());
    buf.resize(KIT_PATH_SIZE, 0);
    return buf;
}

// The copy is named after the template with "$" appended. A failed copy is recorded under that
// name, substitute_tags returns 0, and the written template is left as it was.
TEST_F(OutputFailure, SubstitutionCopyThatFailsIsRecordedAndTheTemplateKept) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> block;  // makes the copy fail
        bool size_limit;
        std::string expected;
    };
    // One title line and 400 rows come to over 10000 bytes, so the copy runs past the 4096-byte
    // limit.
    const std::string content = "<Title>%SYSTEM_NAME%</Title>\r\n" + repeat_line("<Row>some row text</Row>\r\n", 400);
    const std::vector<Case> cases = {
        {"copy cannot be created", [](const std::string& p) { ::mkdir((p + "$").c_str(), 0755); }, false,
         "0 EISDIR t.xml$"},
        {"copy cannot be written", [](const std::string&) {}, true, "0 EFBIG t.xml$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit_test::TempDir out;
        const std::string path = out.file("t.xml");
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        c.block(path);
        auto run = [&] {
            kit_output_reset();
            auto buf = path_buffer(path);
            const int r = substitute_tags(buf.data(), kTags, 1);
            // outcome(true, ...) starts with "true", and substr(4) drops it. The return value goes
            // in front, giving e.g. "0 EISDIR t.xml$".
            return std::to_string(r) + outcome(true, out.prefix()).substr(4);
        };
        const std::string got = c.size_limit ? qvx::test::run_with_file_size_limit(4096, run) : run();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(kit_test::read_file(path), content) << "the written template stays as it was";
        // Checked only under the size limit, because in the first case t.xml$ is the blocking
        // folder itself.
        if (c.size_limit) {
            EXPECT_FALSE(kit_test::file_exists(path + "$")) << "no copy is left";
        }
    }
}

TEST_F(OutputFailure, SubstitutionRenameThatFailsIsRecorded) {
    // Mounting needs root, so without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root (a bind mount makes the rename fail)";
    kit_test::TempDir out;
    const std::string path = out.file("t.xml");
    const std::string other = dir_.file("other.xml");
    for (const auto& p : {path, other}) {
        std::FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("<T>%SYSTEM_NAME%</T>", f);
        std::fclose(f);
    }
    // A mount point cannot be renamed over.
    if (::mount(other.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mount: " << std::strerror(errno);
    kit_output_reset();
    auto buf = path_buffer(path);
    const int r = substitute_tags(buf.data(), kTags, 1);
    const std::string got = std::to_string(r) + outcome(true, out.prefix()).substr(4);
    ::umount2(path.c_str(), MNT_DETACH);
    // The copy can be written here, so the rename over the mount point is what fails, with EBUSY,
    // recorded under the template's own name.
    EXPECT_EQ(got, "0 EBUSY t.xml");
    EXPECT_FALSE(kit_test::file_exists(path + "$")) << "no copy is left";
}

// ---------------------------------------------------------------------------
// The conversion: its result, the first failure, the record's reset.

class DriverOutputFailure : public OutputFailure {
protected:
    // Runs the whole conversion with the standard kit. convert clears no record itself, so any
    // clearing between conversions comes from kit_generate_files.
    std::string convert(const std::string& prefix) {
        kit_set_qvb_name(dump().c_str());
        const Kit_definition kit = standard_kit();
        return outcome(kit_generate_files(&kit, prefix.c_str()), prefix);
    }
};

TEST_F(DriverOutputFailure, AnyFileThatCannotBeWrittenFailsTheConversion) {
    struct Case {
        std::vector<std::string> blocked;  // names held by folders
        std::string expected;
    };
    // Each case puts folders under one or two output names. An empty list must convert with no
    // failure.
    const std::vector<Case> cases = {
        {{}, "true ok"},
        {{"data.xml"}, "false EISDIR data.xml"},
        {{"tpchr_002.xml"}, "false EISDIR tpchr_002.xml"},
        {{"tp_001.xml"}, "false EISDIR tp_001.xml"},
        {{"root.xml"}, "false EISDIR root.xml"},
        {{"fram.bin"}, "false EISDIR fram.bin"},
        {{"std_styles.css"}, "false EISDIR std_styles.css"},
        {{"std_basic_info_qmax.xsl$"}, "false EISDIR std_basic_info_qmax.xsl$"},
        // The first failure is kept: bios_log.txt is written before event.txt.
        {{"event.txt", "bios_log.txt"}, "false EISDIR bios_log.txt"},
        {{"std_tail.htm", "root.xml"}, "false EISDIR root.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        kit_test::TempDir out;
        for (const auto& name : c.blocked) ASSERT_EQ(::mkdir(out.file(name).c_str(), 0755), 0);
        EXPECT_EQ(convert(out.prefix()), c.expected);
    }
}

TEST_F(DriverOutputFailure, AWriteFailureFailsTheConversionWithItsCause) {
    kit_test::TempDir out;
    // The whole conversion runs under the 4096-byte limit.
    const std::string got = qvx::test::run_with_file_size_limit(4096, [&] { return convert(out.prefix()); });
    // The first frame file is the first to grow past the limit.
    EXPECT_EQ(got, "false EFBIG tpchr_001.xml");
}

TEST_F(DriverOutputFailure, EachConversionStartsWithAClearRecord) {
    kit_test::TempDir bad, good;
    ASSERT_EQ(::mkdir(bad.file("root.xml").c_str(), 0755), 0);
    EXPECT_EQ(convert(bad.prefix()), "false EISDIR root.xml");
    // The middle run shows an earlier failure doesn't carry over, and the last run shows a failure
    // is recorded again after a success.
    EXPECT_EQ(convert(good.prefix()), "true ok");
    EXPECT_EQ(convert(bad.prefix()), "false EISDIR root.xml");
}

TEST_F(DriverOutputFailure, AnOutputFolderTooLongForThePrefixFailsTheConversion) {
    // A folder name of KIT_PATH_SIZE characters cannot fit in a path buffer of that size, so the
    // conversion must fail.
    const std::string long_dir = dir_.prefix() + std::string(KIT_PATH_SIZE, 'd') + "/";
    kit_set_qvb_name(dump().c_str());
    const Kit_definition kit = standard_kit();
    EXPECT_FALSE(kit_generate_files(&kit, long_dir.c_str()));
    // Called with no buffer, kit_output_error is only used for the recorded errno.
    EXPECT_EQ(kit_output_error(nullptr, 0), ENAMETOOLONG);
}

// A full disk: the errno recorded is ENOSPC, the cause, not one of the
// failures that follow from it.
TEST_F(DriverOutputFailure, AFullDiskIsRecordedAsNoSpace) {
    // Three sizes run out of space at different points of the conversion. Only the first 13
    // characters, "false ENOSPC ", are compared, since the file that meets the full disk differs.
    for (const char* size : {"16k", "64k", "256k"}) {
        SCOPED_TRACE(size);
        qvx::test::Small_tmpfs fs(size);
        // Without a mountable small tmpfs, the test is skipped.
        if (!fs.mounted()) GTEST_SKIP() << "no small tmpfs: " << fs.reason();
        const std::string got = convert(fs.path() + "/");
        EXPECT_EQ(got.substr(0, 13), "false ENOSPC ") << got;
    }
}

} // namespace
