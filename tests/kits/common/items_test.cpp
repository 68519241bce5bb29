// event.txt, bios_log.txt and fram.bin.

#include <gtest/gtest.h>

#include "kit/items.h"
#include "kit_test_util.h"

using kit_test::crlf;
using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;

namespace {

// Keeps the dump and the writers' output in two separate temporary folders, so each test can look
// at the output folder on its own.
class ItemsTest : public ::testing::Test {
protected:
    // Saves the builder as d.qvb, opens it and runs one writer with the output folder's prefix.
    // Each call overwrites d.qvb, while files written by earlier calls stay in the output folder.
    void run(const DumpBuilder& b, void (*writer)(Dump_file, const char*)) {
        b.save(dir_.file("d.qvb"));
        Dump_file d = dump_open(dir_.file("d.qvb").c_str());
        writer(d, out_.prefix().c_str());
        dump_close(d);
    }
    std::string out(const char* name) { return kit_test::read_file(out_.file(name)); }
    bool exists(const char* name) { return kit_test::file_exists(out_.file(name)); }
    kit_test::TempDir dir_, out_;
};

// The month-13 record is left out and the others come out newest first: the 2100 record is stored
// last but printed ahead of the 2014 one. Codes such as 40000 are printed in decimal.
TEST_F(ItemsTest, EventsNewestFirstAndInvalidDatesLeftOut) {
    DumpBuilder b;
    b.event(24, {{{2014, 3, 1, 8, 5, 9}, 40000, "50% load"},
                 {{2014, 13, 1, 0, 0, 0}, 2, "bad month"},
                 {{2100, 12, 31, 23, 59, 59}, 3, "last " + qvx::test::cp1251("Сброс")}});
    run(b, write_event_txt);
    EXPECT_EQ(out("event.txt"), crlf({"Перечень событий:", "", "31.12.2100 23:59:59   3 last Сброс",
                                      "01.03.2014 08:05:09   40000 50% load"}));
}

TEST_F(ItemsTest, EventTextBoundedByItsRecord) {
    // Texts fill their field without terminator; the record's last byte
    // counts as 0. Record sizes below 9 give empty texts.
    DumpBuilder b;
    // A 12-byte record leaves four text bytes after the time and the code. The last of them counts
    // as 0, so "ABCDEFGH" shows as "ABC".
    b.event(12, {{{2014, 3, 1, 0, 0, 0}, 1, "ABCDEFGH"}});
    run(b, write_event_txt);
    EXPECT_EQ(out("event.txt"), crlf({"Перечень событий:", "", "01.03.2014 00:00:00   1 ABC"}));

    DumpBuilder small;
    // With 7 bytes only the low byte of 0x1234 fits, so the code is 0x34, printed as 52.
    small.event(7, {{{2014, 3, 1, 0, 0, 0}, 0x1234, ""}});  // the code's high byte is cut off
    run(small, write_event_txt);
    EXPECT_EQ(out("event.txt"), crlf({"Перечень событий:", "", "01.03.2014 00:00:00   52 "}));

    // A record count beyond the section: only the records it holds.
    Bytes data{16, 0, 0xFF, 0xFF};
    Bytes rec(16, 0);
    qvx::test::put_time_fields(rec, 0, {2014, 3, 2, 0, 0, 0});
    data.insert(data.end(), rec.begin(), rec.end());
    DumpBuilder many;
    many.section("event", data);
    run(many, write_event_txt);
    EXPECT_EQ(out("event.txt"), crlf({"Перечень событий:", "", "02.03.2014 00:00:00   0 "}));

    // A record size of 0 with a count of 10 yields no records, only the heading and the blank
    // line.
    DumpBuilder zero;
    zero.section("event", {0, 0, 10, 0});  // record size 0
    run(zero, write_event_txt);
    EXPECT_EQ(out("event.txt"), crlf({"Перечень событий:", ""}));
}

// The skipped copy differs from good only in its build date, and only good is printed, so that
// date alone makes the writer drop a record. Versions print as two decimal bytes, high byte first:
// 0x0A0B gives v.10.11 and 0x020A gives v.02.10. The install time is printed without its seconds.
TEST_F(ItemsTest, FirmwareHistory) {
    qvx::test::ProgramRecord good;
    good.index = 3;
    good.installed = {2013, 11, 7, 9, 5, 0};
    good.version = 0x020A;
    good.build_date = "Mar 28 2014";
    good.system_name = "VTK500";
    qvx::test::ProgramRecord skipped = good;
    skipped.build_date = "1ar 28 2014";
    DumpBuilder b;
    b.bios_log("PLATFO", 0x0102, 0x0A0B, 60, {skipped, good});
    run(b, write_bios_log_txt);
    EXPECT_EQ(out("bios_log.txt"), crlf({"Платформа:",
                                         "PLATFO:             v.01.02",
                                         "BIOS:               v.10.11",
                                         "",
                                         "История программ:",
                                         "Индекс:             3",
                                         "Дата установки:     07.11.2013 09:05",
                                         "Система:            VTK500",
                                         "Версия программы:   v.02.10",
                                         "Дата программы:     Mar 28 2014",
                                         ""}));
}

TEST_F(ItemsTest, FirmwareFieldsWithoutTerminators) {
    qvx::test::ProgramRecord p;
    p.build_date = "Mar 28 2014";
    p.system_name = std::string(40, 'S');  // fills its 30 bytes
    DumpBuilder b;
    b.bios_log(std::string(30, 'P'), 0, 0, 52, {p});
    run(b, write_bios_log_txt);
    const auto lines = kit_test::split_crlf(out("bios_log.txt"));
    ASSERT_GE(lines.size(), 8u);
    // The 30-byte platform name is cut to 18 characters. The colon and one space still bring the
    // value to column 20, like "PLATFO:" with its padding.
    EXPECT_EQ(lines[1], std::string(18, 'P') + ": v.00.00");
    // lines[7] is the system line. Before it come the platform heading, the platform and BIOS
    // lines, the blank line, the history heading, the index and the install date.
    EXPECT_EQ(lines[7], kit_test::w1251("Система:            ") + std::string(30, 'S'));

    // Records shorter than 52 bytes and a count beyond the section.
    Bytes data(26, 0);
    qvx::test::put_u16(data, 22, 20);
    data[24] = 200;
    data.resize(26 + 40, 'A');
    DumpBuilder odd;
    odd.section("bios_log", data);
    run(odd, write_bios_log_txt);
    // The five lines are the platform heading, its two version lines, the blank line and the
    // history heading. No program record follows them.
    EXPECT_EQ(kit_test::split_crlf(out("bios_log.txt")).size(), 5u);
}

TEST_F(ItemsTest, MemoryImage) {
    Bytes memory(96);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = u8(i * 7);
    DumpBuilder b;
    b.fram(1000, memory);  // section of 100 bytes, length field 1000
    run(b, write_fram_bin);
    // The length field asks for 1000 bytes but only 96 follow it, so the image holds those 96.
    EXPECT_EQ(out("fram.bin"), std::string(memory.begin(), memory.end()));

    DumpBuilder shorter;
    shorter.fram(10, memory);
    run(shorter, write_fram_bin);
    // A length field of 10 takes only the first 10 of the 96 bytes.
    EXPECT_EQ(out("fram.bin"), std::string(memory.begin(), memory.begin() + 10));

    // A fresh folder is needed because out_ still holds fram.bin from the runs above, which would
    // hide a file that is never written.
    kit_test::TempDir other;
    // A length of 0, and a 3-byte section too short for the 4-byte length field, each leave
    // fram.bin unwritten.
    for (const DumpBuilder& d : {DumpBuilder().fram(0, memory), DumpBuilder().section("fram", {1, 2, 3})}) {
        d.save(dir_.file("e.qvb"));
        Dump_file f = dump_open(dir_.file("e.qvb").c_str());
        write_fram_bin(f, other.prefix().c_str());
        dump_close(f);
        EXPECT_FALSE(kit_test::file_exists(other.file("fram.bin")));
    }
}

// The dump has only a format section, and none of the three writers creates any file in the output
// folder.
TEST_F(ItemsTest, MissingSectionsWriteNothing) {
    DumpBuilder b;
    b.format("X", 1, 1);
    run(b, write_event_txt);
    run(b, write_bios_log_txt);
    run(b, write_fram_bin);
    EXPECT_TRUE(kit_test::list_dir(out_.path()).empty());
}

} // namespace
