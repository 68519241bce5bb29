// Section lookup and the common records of the raw dump.

#include <gtest/gtest.h>

#include <cstring>

#include "kit/dump.h"
#include "kit_test_util.h"

using qvx::test::Bytes;
using qvx::test::DumpBuilder;

namespace {

class DumpTest : public ::testing::Test {
protected:
    // Saves the dump and opens it.
    Dump_file open(const DumpBuilder& b) { return open_bytes(b.bytes()); }
    Dump_file open_bytes(const Bytes& bytes) {
        const std::string path = dir_.file("d.qvb");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        dump_ = dump_open(path.c_str());
        return dump_;
    }
    void TearDown() override { dump_close(dump_); }

    kit_test::TempDir dir_;
    Dump_file dump_ = nullptr;
};

std::string read_str(Dump_file d, std::size_t n) {
    std::string s(n, '\0');
    s.resize(std::fread(s.data(), 1, n, d));
    return s;
}

TEST_F(DumpTest, FirstSectionOfANameWinsAndNamesMatchExactly) {
    DumpBuilder b;
    b.section("tpchr", {'A', 'B'}).section("tp", {'C'}).section("tp", {'D', 'E', 'F'}).section("x", {});
    Dump_file d = open(b);
    u32 size = 99;
    ASSERT_TRUE(dump_find_section_sized("tp", d, &size));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(read_str(d, 1), "C");
    ASSERT_TRUE(dump_find_section_sized("tpchr", d, &size));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(read_str(d, 2), "AB");
    // Lookups start again from the front, in any order.
    ASSERT_TRUE(dump_find_section("tp", d));
    EXPECT_EQ(read_str(d, 1), "C");
    EXPECT_FALSE(dump_find_section_sized("t", d, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(dump_find_section("TP", d));
    ASSERT_TRUE(dump_find_section_sized("x", d, &size));
    EXPECT_EQ(size, 0u);
}

TEST_F(DumpTest, BrokenContainersEndTheLookup) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool found_a, found_b;
    };
    const Bytes header{'Q', 'V', 'B', 0, 0, 0, 0};
    auto with = [&](Bytes tail) {
        Bytes b = header;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const Case cases[] = {
        {"header only", header, false, false},
        {"shorter than the header", Bytes{'Q', 'V'}, false, false},
        {"ends inside a name", with({1, 'a', 1, 0, 0, 0, 'x', 5, 'b'}), true, false},
        {"ends inside a length", with({1, 'a', 0, 0, 0, 0, 1, 'b', 1, 0}), true, false},
        {"length past the end", with({1, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 1, 'b', 0, 0, 0, 0}), true, false},
        {"zero name length", with({0, 0, 0, 0, 0, 1, 'b', 0, 0, 0, 0}), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dump_file d = open_bytes(c.bytes);
        EXPECT_EQ(dump_find_section("a", d), c.found_a);
        EXPECT_EQ(dump_find_section("b", d), c.found_b);
        dump_close(d);
        dump_ = nullptr;
    }
}

TEST_F(DumpTest, ShortOrMissingRecordsReadAsZero) {
    DumpBuilder b;
    b.format("ABC", 4, 1);
    Bytes partial(40, 0);
    qvx::test::put_text(partial, 0, 32, "KRAN");
    b.section("basic_info", partial);  // 82 expected, 40 held
    b.section("max_val", {0, 0});     // 16 expected
    Dump_file d = open(b);
    Format_info f;
    ASSERT_TRUE(read_format_info(d, &f));
    EXPECT_STREQ(f.system_name, "ABC");
    EXPECT_EQ(f.format_id, 4);
    EXPECT_EQ(f.format_ver, 1);
    Basic_info info;
    std::memset(&info, 0x55, sizeof info);
    EXPECT_TRUE(read_basic_info(d, &BASIC_INFO_82, &info));
    EXPECT_STREQ(info.name, "KRAN");
    EXPECT_STREQ(info.number, "");
    EXPECT_EQ(info.import_dt.year, 0);
    EXPECT_EQ(info.import_dt.day, 0);
    float q = 1;
    EXPECT_TRUE(read_max_val(d, &q));
    EXPECT_EQ(q, 0.0f);
    Kran_optime k{1, 2, 3};
    EXPECT_FALSE(read_kran_optime(d, &k));
    EXPECT_EQ(k.mch, 0.0f);
    EXPECT_EQ(k.np, 0.0f);
}

TEST_F(DumpTest, TextFieldsWithoutTerminatorStopAtTheirWidth) {
    DumpBuilder b;
    Bytes bi;
    qvx::test::put_text(bi, 0, 32, std::string(32, 'N'));
    qvx::test::put_text(bi, 32, 16, std::string(16, '7'));
    qvx::test::put_text(bi, 48, 16, std::string(16, 'D'));
    bi.resize(82, 0);
    b.section("basic_info", bi);
    Dump_file d = open(b);
    Basic_info info;
    read_basic_info(d, &BASIC_INFO_82, &info);
    EXPECT_EQ(std::string(info.name), std::string(32, 'N'));
    EXPECT_EQ(std::string(info.number), std::string(16, '7'));
    EXPECT_EQ(std::string(info.device), std::string(16, 'D'));
}

TEST_F(DumpTest, BasicInfoLayouts) {
    const qvx::test::DumpTime install{2012, 5, 14, 0, 0, 0}, setup{2012, 6, 1, 0, 0, 0}, read{2014, 3, 28, 4, 36, 12};
    DumpBuilder b;
    b.basic_info_114("NAME1", "NAME2", "0815", "12345", install, setup, read);
    Dump_file d = open(b);
    Basic_info info;
    read_basic_info(d, &BASIC_INFO_114, &info);
    EXPECT_STREQ(info.name, "NAME1");
    EXPECT_STREQ(info.name2, "NAME2");
    EXPECT_STREQ(info.number, "0815");
    EXPECT_STREQ(info.device, "12345");
    EXPECT_EQ(info.install_date.month, 5);
    EXPECT_EQ(info.setup_date.month, 6);
    EXPECT_EQ(info.import_dt.year, 14);
    EXPECT_EQ(info.import_dt.minute, 36);
    EXPECT_EQ(info.import_dt.second, 12);
}

TEST_F(DumpTest, FrameCountIsBoundedByTheSectionData) {
    struct Case {
        const char* what;
        u32 record_size, stored_count, data_bytes, expected;
    };
    const Case cases[] = {
        {"well formed", 26, 3, 78, 3},
        {"count larger than the data", 26, 1000000, 78, 3},
        {"partial last record", 26, 3, 77, 2},
        {"record size 0", 0, 5, 10, 0},
        {"record size above the buffer", 2000, 2, 4000, 2},
        {"huge record size", 0xFFFFFFFFu, 2, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data;
        qvx::test::put_u32(data, 0, c.record_size);
        qvx::test::put_u32(data, 4, c.stored_count);
        data.resize(8 + c.data_bytes, 0);
        DumpBuilder b;
        b.section("tpchr", data);
        Dump_file d = open(b);
        Frame_section_header h;
        ASSERT_TRUE(read_frame_section_header(d, "tpchr", &h));
        EXPECT_EQ(h.record_size, c.record_size);
        EXPECT_EQ(h.stored_count, c.stored_count);
        EXPECT_EQ(h.record_count, c.expected);
        dump_close(d);
        dump_ = nullptr;
    }
}

TEST_F(DumpTest, SectionLengthPastTheEndIsBoundedByTheFile) {
    Bytes data;
    qvx::test::put_u32(data, 0, 26);
    qvx::test::put_u32(data, 4, 100);
    data.resize(8 + 26 * 2, 0);
    DumpBuilder b;
    b.raw({5, 't', 'p', 'c', 'h', 'r', 0x00, 0x10, 0, 0});  // claims 4096 bytes
    b.raw(data);
    Dump_file d = open(b);
    EXPECT_EQ(frame_section_count(d, "tpchr"), 2u);
    EXPECT_EQ(frame_section_count(d, "tp"), 0u);
}

} // namespace
