// Section lookup and the common records of the raw dump.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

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

// Section "tp" appears twice and is also the front of "tpchr", yet the lookup returns the first
// "tp" (1 byte, "C"), never the later 3-byte one or the prefix match. After a successful lookup
// the stream sits at the section's data, which is why read_str sees its bytes.
TEST_F(DumpTest, FirstSectionOfANameWinsAndNamesMatchExactly) {
    DumpBuilder b;
    b.section("tpchr", {'A', 'B'}).section("tp", {'C'}).section("tp", {'D', 'E', 'F'}).section("x", {});
    Dump_file d = open(b);
    // 99 is a sentinel: the lookups must overwrite it, with 0 when nothing is found.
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
    // "t" is a prefix of both names but matches neither, and a failed lookup still writes 0 to the
    // size.
    EXPECT_FALSE(dump_find_section_sized("t", d, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(dump_find_section("TP", d));
    // A section with no data is still found, with size 0.
    ASSERT_TRUE(dump_find_section_sized("x", d, &size));
    EXPECT_EQ(size, 0u);
}

// Going by these bytes, a section is a 1-byte name length, the name, a 4-byte little-endian data
// length and the data. A lookup that meets a cut or impossible head stops there: sections before
// the break are found, those after it are not.
TEST_F(DumpTest, BrokenContainersEndTheLookup) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool found_a, found_b;
    };
    // Seven header bytes, then the sections.
    const Bytes header{'Q', 'V', 'B', 0, 0, 0, 0};
    auto with = [&](Bytes tail) {
        Bytes b = header;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // In the "ends inside a name" case, section "a" holds one byte 'x', then a name length of 5 is
    // followed by a lone 'b'. In the "zero name length" case, the empty name with an empty body is
    // an ordinary section and is stepped over, so "b" after it is found.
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
        // Each case opened through open_bytes left its handle in dump_, so it is closed here and
        // dump_ is cleared to keep TearDown from closing it a second time.
        dump_close(d);
        dump_ = nullptr;
    }
}

// A record section shorter than its layout still reads as true, with the missing tail as zeros. An
// absent section returns false.
TEST_F(DumpTest, ShortOrMissingRecordsReadAsZero) {
    DumpBuilder b;
    b.format("ABC", 4, 1);
    Bytes partial(40, 0);
    qvx::test::put_text(partial, 0, 32, "KRAN");
    // The name sits at offset 0 with a width of 32; number and the dates lie past byte 40 and so
    // fall in the missing part.
    b.section("basic_info", partial);  // 82 expected, 40 held
    b.section("max_val", {0, 0});     // 16 expected
    Dump_file d = open(b);
    Format_info f;
    ASSERT_TRUE(read_format_info(d, &f));
    EXPECT_STREQ(f.system_name, "ABC");
    EXPECT_EQ(f.format_id, 4);
    EXPECT_EQ(f.format_ver, 1);
    Basic_info info;
    // 0x55 fills every byte, so the zeros checked below show that the reader wrote them rather
    // than finding them there.
    std::memset(&info, 0x55, sizeof info);
    EXPECT_TRUE(read_basic_info(d, &BASIC_INFO_82, &info));
    EXPECT_STREQ(info.name, "KRAN");
    EXPECT_STREQ(info.number, "");
    EXPECT_EQ(info.import_dt.year, 0);
    EXPECT_EQ(info.import_dt.day, 0);
    float q = 1;
    EXPECT_TRUE(read_max_val(d, &q));
    EXPECT_EQ(q, 0.0f);
    // k starts nonzero: a missing kran_optime section returns false and still clears its fields.
    Kran_optime k{1, 2, 3};
    EXPECT_FALSE(read_kran_optime(d, &k));
    EXPECT_EQ(k.mch, 0.0f);
    EXPECT_EQ(k.np, 0.0f);
}

// The name (32 bytes at offset 0), number (16 at 32) and device (16 at 48) are filled to full
// width with no zero byte. Reading back exactly 32 or 16 characters shows the reader terminates
// each field after its width.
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

// The 114-byte layout adds a second name and install, setup and read dates. import_dt.year holds
// the year less 2000, so 2014 reads as 14.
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

// The section data is a u32 record size at offset 0, a u32 stored count at 4, then the records.
// record_count is the stored count bounded by the whole records the data holds. For example, 77
// bytes of 26-byte records give floor(77 / 26) = 2. A size of 0 gives 0. A size of 0xFFFFFFFF with
// 100 bytes gives 100 / 0xFFFFFFFF = 0. stored_count is reported as written.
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

// The section head claims more bytes than the file holds, so the count is bounded by what actually
// follows: 52 bytes of 26-byte records give 2, not the stored 100. A name that is absent counts 0.
TEST_F(DumpTest, SectionLengthPastTheEndIsBoundedByTheFile) {
    Bytes data;
    qvx::test::put_u32(data, 0, 26);
    qvx::test::put_u32(data, 4, 100);
    data.resize(8 + 26 * 2, 0);
    DumpBuilder b;
    // Name length 5, "tpchr", then the little-endian length 0x00001000 = 4096.
    b.raw({5, 't', 'p', 'c', 'h', 'r', 0x00, 0x10, 0, 0});  // claims 4096 bytes
    b.raw(data);
    Dump_file d = open(b);
    EXPECT_EQ(frame_section_count(d, "tpchr"), 2u);
    EXPECT_EQ(frame_section_count(d, "tp"), 0u);
}

// Bytes and read calls of this process so far.
struct Io_counts {
    // Linux /proc/self/io: rchar is the bytes passed through read calls, syscr the number of those
    // calls.
    std::uint64_t rchar = 0, syscr = 0;
};

// Reads the key/value pairs and keeps only the two keys needed. If the file cannot be read, both
// counts stay 0.
Io_counts process_io() {
    Io_counts io;
    std::ifstream f("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (f >> key >> value) {
        if (key == "rchar:") io.rchar = value;
        if (key == "syscr:") io.syscr = value;
    }
    return io;
}

// Runs fn in a child process that may take `seconds`; its exit status, or
// 128 + the signal that ended it (SIGALRM when it took too long).
int run_bounded(unsigned seconds, const std::function<int()>& fn) {
    // The function runs in a child so a lookup that hangs or reads without end is stopped by the
    // alarm and never stalls the test runner.
    const pid_t pid = fork();
    if (pid == 0) {
        // SIGALRM's default action ends the child, which the parent reports as 128 + SIGALRM.
        alarm(seconds);
        // _exit skips exit handlers and stdio flushing, so buffers copied from the parent are not
        // written a second time. The status keeps only the low 8 bits of fn's result.
        _exit(fn());
    }
    int status = 0;
    // Retried when a signal interrupts the wait, so status is read from the child's real end.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Opens without truncating: bytes beyond the write stay, and an offset past the end leaves a hole
// before the written bytes.
void write_at(const std::string& path, const Bytes& bytes, std::uint64_t offset) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), off_t(offset)), ssize_t(bytes.size()));
    close(fd);
}

void truncate_to(const std::string& path, std::uint64_t size) {
    // Growing a file this way adds a hole, with no data written.
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0) << path;
}

// Drops the dump header so these sections can be appended behind another dump's bytes.
Bytes sections_only(const DumpBuilder& b) {
    const Bytes all = b.bytes();
    return Bytes(all.begin() + DUMP_HEADER_SIZE, all.end());
}

// A zero byte where a section head is expected is an empty name length,
// five of them an empty section: runs of zeros, written or holes, are runs
// of empty sections, found and stepped over as such.
TEST_F(DumpTest, ZeroRunsAreRunsOfEmptySections) {
    const Bytes header{'Q', 'V', 'B', 0, 0, 0, 0};
    const Bytes front = DumpBuilder().section("x", {'A', 'B'}).section("tp", {'C'}).bytes();
    const Bytes later = sections_only(DumpBuilder().section("tpchr", {'D', 'E'}).section("tp", {'F'}));
    // 5 MiB is a multiple of five, so a hole of exactly this size is a run of whole 5-byte empty
    // sections.
    constexpr std::uint64_t kHole = 5u << 20;
    auto then = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto zeros = [](std::size_t n) { return Bytes(n, 0); };
    struct Lookup {
        const char* name;
        bool found;
        std::string data;  // the first bytes at the stream when found
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::vector<Lookup> lookups;
        // Set for holes: the lookups must step over the hole without reading it.
        bool hole_unread = false;
    };
    auto plain = [](Bytes b) {
        // b is captured by value, so the writer keeps its bytes after the temporary argument is
        // gone.
        return [b](const std::string& path) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        };
    };
    // 5000 zeros are exactly 1000 empty sections. 5003 zeros end 3 bytes into a head, which stops
    // the lookup. With 5002, the two spare zeros and the first bytes of `later` form a head with
    // an empty name and the length bytes 0,0,5,'t'. That length lies far past the end, so "tpchr"
    // is never reached.
    const std::vector<Case> cases = {
        {"zero tail of whole sections", plain(then(front, zeros(5000))),
         {{"tp", true, "C"}, {"x", true, "AB"}, {"tpchr", false, ""}, {"", true, ""}}},
        {"zero tail ending inside a head", plain(then(front, zeros(5003))),
         {{"tpchr", false, ""}, {"tp", true, "C"}}},
        {"zeros of whole sections, then sections", plain(then(then(front, zeros(5000)), later)),
         {{"tpchr", true, "DE"}, {"tp", true, "C"}, {"event", false, ""}}},
        {"zeros of no whole section, then sections", plain(then(then(front, zeros(5002)), later)),
         {{"tpchr", false, ""}, {"tp", true, "C"}}},
        {"zeros, a head cut at the end", plain(then(then(front, zeros(10)), {3, 't'})), {{"tpchr", false, ""}}},
        {"nothing but zeros", plain(then(header, zeros(500))), {{"tp", false, ""}, {"", true, ""}}},
        {"a hole after the sections",
         [&](const std::string& path) { plain(front)(path); truncate_to(path, front.size() + kHole + 3); },
         {{"tpchr", false, ""}, {"tp", true, "C"}}, true},
        {"a hole, then sections",
         [&](const std::string& path) {
             plain(front)(path);
             // The sections land kHole bytes after the front, so the hole divides into whole empty
             // sections and the heads after it line up.
             write_at(path, later, front.size() + kHole);
         },
         {{"tpchr", true, "DE"}, {"event", false, ""}}, true},
        {"a hole, zeros, then sections",
         [&](const std::string& path) {
             plain(front)(path);
             // 5 * 4096 written zeros are 4096 more empty sections between the hole and the
             // sections.
             write_at(path, then(zeros(5 * 4096), later), front.size() + kHole);
         },
         {{"tpchr", true, "DE"}, {"event", false, ""}}, true},
        {"a hole, then sections one byte off",
         [&](const std::string& path) {
             plain(front)(path);
             // One byte past a whole run, the heads are misread and "tpchr" is lost, while "tp"
             // before the hole is still found.
             write_at(path, later, front.size() + kHole + 1);
         },
         {{"tpchr", false, ""}, {"tp", true, "C"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.file("z.qvb");
        // write_at never truncates, so the previous case's file would otherwise leave its length
        // and bytes behind.
        unlink(path.c_str());
        c.make(path);
        // Counts are taken before dump_open so both opening and the lookups count against the
        // limit below.
        const Io_counts before = process_io();
        Dump_file d = dump_open(path.c_str());
        ASSERT_NE(d, nullptr);
        for (const Lookup& l : c.lookups) {
            SCOPED_TRACE(l.name);
            u32 size = 99;
            ASSERT_EQ(dump_find_section_sized(l.name, d, &size), l.found);
            EXPECT_EQ(size, l.data.size());
            if (l.found) {
                EXPECT_EQ(read_str(d, l.data.size()), l.data);
            }
        }
        dump_close(d);
        if (c.hole_unread) {
            // kHole / 4 is 1.25 MiB, far less than the 5 MiB a read of the whole hole would cost.
            EXPECT_LT(process_io().rchar - before.rchar, kHole / 4) << "the hole was read";
        }
    }
}

// Megabytes of zeros after the sections are read once while the dump is
// open, however many lookups pass them on however many streams; once every
// stream is closed, the file is read afresh.
TEST_F(DumpTest, AZeroTailIsReadOnceWhileTheDumpIsOpen) {
    const Bytes front = DumpBuilder().format("A", 4, 1).section("tp", {'C'}).bytes();
    // 5 << 21 bytes is 10 MiB of zeros after the one real section.
    constexpr std::size_t kTail = 5u << 21;
    Bytes all = front;
    all.resize(front.size() + kTail, 0);
    const std::string path = dir_.file("tail.qvb");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_EQ(std::fwrite(all.data(), 1, all.size(), f), all.size());
        std::fclose(f);
    }
    const Io_counts before = process_io();
    Dump_file first = dump_open(path.c_str());
    // Each of these lookups fails only after passing the whole tail, including a repeat of
    // "tpchr".
    for (const char* name : {"tpchr", "event", "bios_log", "fram", "blocks", "tpchr"}) EXPECT_FALSE(dump_find_section(name, first)) << name;
    // A second stream is opened on the same file while the first is still open.
    Dump_file second = dump_open(path.c_str());
    for (const char* name : {"tpchr", "event"}) EXPECT_FALSE(dump_find_section(name, second)) << name;
    EXPECT_TRUE(dump_find_section("tp", second));
    dump_close(second);
    // The first stream is used again after the second is closed; while it stays open the tail must
    // not be read again.
    EXPECT_FALSE(dump_find_section("fram", first));
    const Io_counts after = process_io();
    // Nine lookups pass the tail, yet the bytes read may exceed one pass of it by at most 1 MiB.
    EXPECT_LE(after.rchar - before.rchar, kTail + (1u << 20));
    // At most 2000 read calls for 10 MiB means about 5 KiB or more per call on average.
    EXPECT_LE(after.syscr - before.syscr, 2000u);
    dump_close(first);

    // The same file, size and all, with a section where the zeros were.
    write_at(path, sections_only(DumpBuilder().section("tpchr", {'D'})), front.size());
    Dump_file again = dump_open(path.c_str());
    EXPECT_TRUE(dump_find_section("tpchr", again));
    EXPECT_EQ(read_str(again, 1), "D");
    dump_close(again);
}

// Lookups in a sparse dump of 10 GiB read none of its hole.
TEST_F(DumpTest, LookupsInAHugeSparseDumpReadNoHole) {
    const Bytes front = DumpBuilder().format("A", 4, 1).section("tp", {'C'}).bytes();
    const std::string path = dir_.file("sparse.qvb");
    write_at(path, front, 0);
    // Extending to 10 GiB makes all but the front a hole.
    truncate_to(path, std::uint64_t(10) << 30);
    // Each failure has its own code: 1 the open failed, 2 an absent name was found, 3 "tp" was
    // missed, 4 one MiB or more was read. A child stopped by the 60-second alarm reports 128 +
    // SIGALRM.
    const int status = run_bounded(60, [&] {
        const Io_counts before = process_io();
        Dump_file d = dump_open(path.c_str());
        if (!d) return 1;
        for (const char* name : {"tpchr", "event", "bios_log"})
            if (dump_find_section(name, d)) return 2;
        if (!dump_find_section("tp", d)) return 3;
        dump_close(d);
        return process_io().rchar - before.rchar < (1u << 20) ? 0 : 4;
    });
    EXPECT_EQ(status, 0) << "128 + 14: stopped by the bound";
}

// A dump that is no regular file is not opened, and opening never waits
// (a FIFO without a writer would keep a plain open waiting for good).
TEST_F(DumpTest, OnlyRegularFilesAreOpened) {
    const std::string fifo = dir_.file("fifo.qvb");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // A FIFO, a directory and a character device: none is a regular file.
    for (const std::string& path : {fifo, dir_.path(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // The child returns 0 when dump_open refuses the path and 1 when it opens it. A blocking
        // open of the writerless FIFO would instead end by the alarm.
        const int status = run_bounded(30, [&] {
            Dump_file d = dump_open(path.c_str());
            if (!d) return 0;
            dump_close(d);
            return 1;
        });
        EXPECT_EQ(status, 0) << "128 + 14: the open waited";
    }
}

} // namespace
