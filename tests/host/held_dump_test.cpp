// The dump held for a run: a copy of one dump, and every change to it
// found (held_dump).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cleanup.h"
#include "dump_probe.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "output_target.h"
#include "progress.h"
#include "qvbconv_fixture.h"
#include "sign_digest.h"
#include "sign_list.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

using qvx::test::Bytes;
using qvx::test::DumpBuilder;

// A dump that a writer holds open (a copying tool, an editor, "sleep 60
// >>dump") gets no read lease; as long as nothing is written, it is copied
// all the same, checked against the dump read once more, and the snapshot
// holds the dump.
TEST(HostHeldDump, ADumpHeldOpenForWritingIsCopiedWhenNothingIsWritten) {
    struct Case { const char* what; int flags; bool other_process; };
    const Case cases[] = {
        {"open for appending", O_WRONLY | O_APPEND, false},
        {"open for writing", O_WRONLY, false},
        {"open for reading and writing", O_RDWR, false},
        {"open for appending in another process", O_WRONLY | O_APPEND, true},
    };
    ScratchDir dir;
    const std::string path = dir / "d.qvb";
    FakeDump().save(path);
    const std::string bytes = ReadFile(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int writer = ::open(path.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        pid_t holder = -1;
        if (c.other_process) {
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            holder = ::fork();
            if (holder == 0) {
                const int fd = ::open(path.c_str(), c.flags);
                (void)!::write(ready[1], "x", 1);
                ::pause();
                ::_exit(fd >= 0 ? 0 : 1);
            }
            ::close(ready[1]);
            char x;
            ASSERT_EQ(::read(ready[0], &x, 1), 1);
            ::close(ready[0]);
            ::close(writer);
            writer = -1;
        }
        try {
            const HeldDump dump(path);
            std::string taken(bytes.size() + 1, '\0');
            taken.resize(std::size_t(std::max<ssize_t>(0, ::pread(dump.fd(), taken.data(), taken.size(), 0))));
            EXPECT_TRUE(taken == bytes);
            EXPECT_EQ(ProbeDump(dump).format_id, 999);
        } catch (const HostError& e) {
            ADD_FAILURE() << e.what();
        }
        if (writer >= 0) ::close(writer);
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    }
}

// The dump's identity, taken when it is opened, is compared by the path and
// by the descriptor; every change of the file or of what its name leads to
// is found, and the comparison reads nothing of the dump.
TEST(HostHeldDump, EveryChangeIsFoundAndAnUntouchedDumpIsNotReadAgain) {
    struct Case { const char* what; std::function<void(const std::string&)> change; const char* message; };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, nullptr},
        {"replaced by another file",
         [](const std::string& p) {
             WriteFile(p + ".new", ReadFile(p));
             ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
         },
         "another file took its name"},
        {"removed", [](const std::string& p) { ::unlink(p.c_str()); }, "it was removed"},
        {"written in place, same size",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_EQ(::pwrite(fd, "\1", 1, 8), 1);
             ::close(fd);
         },
         "it was modified"},
        {"modification time set back",
         [](const std::string& p) {
             struct stat st {};
             ASSERT_EQ(::stat(p.c_str(), &st), 0);
             const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_EQ(::pwrite(fd, "\1", 1, 8), 1);
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::futimens(fd, times), 0);
             ::close(fd);
         },
         "it was modified"},
        {"cut short", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 20), 0); }, "its size went from "},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        FakeDump().save(path);
        const HeldDump dump(path);
        ProbeDump(dump);
        // The change comes later than the file's last one, in the clock's steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change(path);
        const IoCounts before = ProcessIo();
        const std::uint64_t looking = ProcessIo().syscr - before.syscr;  // the reads of ProcessIo itself
        const IoCounts start = ProcessIo();
        try {
            dump.check_unchanged();
            EXPECT_EQ(c.message, nullptr) << "not found";
        } catch (const HostError& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_EQ(e.code(), kExitDump);
            EXPECT_NE(std::string(e.what()).find("the dump changed while it was converted (" + std::string(c.message)),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(ProcessIo().syscr - start.syscr, looking) << "the check read something";
    }
}

// On a file system whose times go by whole seconds (ext4 with 128-byte
// inodes), a dump written in place while its snapshot is taken keeps its
// size and times: the snapshot is still of one dump, or the run fails as
// for a changed dump. The writes start at the start of a second, so that
// they end within it. Needs a loop mount (root).
TEST(HostHeldDump, ASnapshotIsOfOneDumpWhenTheDumpIsWrittenInPlaceWithinOneTick) {
    const CoarseTimesMount card("64M");
    if (!card.skip_reason().empty()) GTEST_SKIP() << card.skip_reason();
    const std::string& mnt = card.path();
    constexpr std::size_t kSize = 8 << 20;
    // Two dumps of one size and chain, one of 'a's, one of 'b's.
    auto dump_of = [](char c) {
        const Bytes start = DumpBuilder().format("A", 4, 1).bytes();
        Bytes b = DumpBuilder().format("A", 4, 1).section("x", Bytes(kSize - start.size() - 6, std::uint8_t(c))).bytes();
        return std::string(b.begin(), b.end());
    };
    const std::string a = dump_of('a'), b = dump_of('b');
    const std::string dump = mnt + "/crane.qvb";
    auto put = [&](const std::string& bytes) {
        const int fd = ::open(dump.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::pwrite(fd, bytes.data() + at, std::min<std::size_t>(1 << 20, bytes.size() - at), off_t(at));
            ASSERT_GT(n, 0);
            at += std::size_t(n);
        }
        ::close(fd);
    };
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::this_thread::sleep_for(std::chrono::nanoseconds(1'020'000'000 - now.tv_nsec));
        put(a);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int i = 0; !done; ++i) put(i % 2 == 0 ? b : a);
            put(a);
        });
        std::string taken, error;
        try {
            const HeldDump held(dump);
            taken.resize(kSize + 1);
            const ssize_t n = ::pread(held.fd(), taken.data(), taken.size(), 0);
            taken.resize(n > 0 ? std::size_t(n) : 0);
        } catch (const HostError& e) {
            error = e.what();
        }
        done = true;
        writer.join();
        if (error.empty()) {
            EXPECT_TRUE(taken == a || taken == b) << "a snapshot of "
                                                  << std::count(taken.begin(), taken.end(), 'a') << " bytes of one dump and "
                                                  << std::count(taken.begin(), taken.end(), 'b') << " of the other";
        } else {
            EXPECT_NE(error.find("the dump changed while it was converted"), std::string::npos) << error;
        }
    }
}

// ---- qvbconv as users run it ------------------------------------------------

// A dump that changes while it is converted - replaced by another file
// under its name, written in place, cut short - fails the run with exit
// code 4 and writes nothing: an older archive, or the set in an output
// folder, stays as it was. The kit reads the file the run opened, never
// one that took its name.
TEST_F(HostQvbconvTest, ADumpThatChangesWhileItIsConvertedFailsTheRunAndWritesNothing) {
    ASSERT_EQ(Run({SaveDump(FakeDump(), "plain.qvb"), "--dir", work / "log"}).code, 0);
    ::unlink((work / "plain.qvb").c_str());
    const std::string old_sign = ReadFile(work / "log/sign.txt");
    ScratchDir records;
    struct Case { const char* mode; std::vector<std::string> output; const char* reason; };
    const Case cases[] = {
        {"replace_dump", {}, "another file took its name"},
        {"replace_dump", {"--dir", work / "log"}, "another file took its name"},
        {"rewrite_dump", {}, "it was modified"},
        {"rewrite_dump", {"--dir", work / "log"}, "it was modified"},
        {"truncate_dump", {}, "its size went from "},
        {"truncate_dump", {"--dir", work / "log"}, "its size went from "},
        {"replace_dump_naming", {"--name"}, "another file took its name"},
        // After the kit, while the host reads its files.
        {"replace_dump_late", {}, "another file took its name"},
        {"replace_dump_late", {"--dir", work / "log"}, "another file took its name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.output.empty() ? ", archive" : ", " + c.output[0]));
        WriteFile(work / "sample.qvd", "an older archive");
        std::vector<std::string> args{SaveDump(FakeDump(c.mode))};
        args.insert(args.end(), c.output.begin(), c.output.end());
        RunOptions options;
        options.env.push_back("FAKE_KIT_DUMP=" + work / "sample.qvb");
        options.env.push_back("FAKE_KIT_RECORD=" + records / "read");
        ::unlink((records / "read").c_str());
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.code, kExitDump) << r.err;
        // A replaced dump is not read: the kit reads the file the run holds,
        // as it was when the run began (a dump written in place too).
        if ((std::string(c.mode).rfind("replace", 0) == 0 && std::string(c.mode) != "replace_dump_late") ||
            std::string(c.mode) == "rewrite_dump") {
            EXPECT_EQ(ReadFile(records / "read"), "the same dump");
        }
        EXPECT_NE(r.err.find("the dump changed while it was converted"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(ReadFile(work / "sample.qvd") == "an older archive") << "the older archive was replaced";
        EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"log", "sample.qvb", "sample.qvd"}));
        EXPECT_EQ(ReadFile(work / "log/sign.txt"), old_sign);
        const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
    }
}

// A dump that a writer holds open without writing (a copying tool that has
// not closed it yet, an editor, "sleep 60 >>dump") converts as it does
// alone: exit code 0 and the same members. The run gets no read lease on
// it then, and compares its copy with the dump read once more instead.
TEST_F(HostQvbconvTest, ADumpHeldOpenByAWriterIsConvertedWhenNothingIsWritten) {
    const std::string dump = SaveDump(FakeDump());
    ASSERT_EQ(Run({dump, "--dir", work / "alone"}).code, 0);
    const RunResult name_alone = Run({dump, "--name"});
    ASSERT_EQ(name_alone.code, 0);
    const std::vector<std::string> members = ListDir(work / "alone");
    auto same_set = [&](const std::string& dir) {
        ASSERT_EQ(ListDir(dir), members);
        for (const auto& m : members) EXPECT_TRUE(ReadFile(dir + "/" + m) == ReadFile(work / "alone/" + m)) << m;
    };
    struct Case { const char* what; int flags; std::vector<std::string> output; };
    const Case cases[] = {
        {"open for appending, archive", O_WRONLY | O_APPEND, {}},
        {"open for appending, folder", O_WRONLY | O_APPEND, {"--dir", work / "log"}},
        {"open for appending, name", O_WRONLY | O_APPEND, {"--name"}},
        {"open for reading and writing, archive", O_RDWR, {}},
        {"open for writing, folder", O_WRONLY, {"--dir", work / "log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "log");
        RemoveAll(work / "extracted");
        ::unlink((work / "sample.qvd").c_str());
        const int writer = ::open(dump.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        std::vector<std::string> args{dump};
        args.insert(args.end(), c.output.begin(), c.output.end());
        const RunResult r = Run(args);
        ::close(writer);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (c.output.empty()) same_set(Extract(work / "sample.qvd"));
        else if (c.output[0] == "--dir") same_set(work / "log");
        else EXPECT_EQ(r.out, name_alone.out);
    }
}

// A dump still being written (a copy under way, "cat >>dump") ends inside
// a section or its head: refused as truncated, exit code 4, and, while a
// writer holds it open, the message says that it may still be being
// written; a dump cut short that nobody holds open is said truncated alone.
TEST_F(HostQvbconvTest, ADumpCutShortWhileAWriterHoldsItOpenMayStillBeBeingWritten) {
    const qvx::test::Bytes whole = FakeDump().bytes();
    const std::string hint = " (a writer holds the dump open: it may still be being written)\n";
    // The dump and the first bytes of one more section's head, or the dump
    // without its last four bytes.
    const qvx::test::Bytes head_cut = [&] {
        qvx::test::Bytes b = whole;
        b.insert(b.end(), {3, 'e', 'v'});
        return b;
    }();
    const qvx::test::Bytes section_cut(whole.begin(), whole.end() - 4);
    const std::string in_head = ": truncated: the section head at offset " + std::to_string(whole.size()) +
                                " runs past the end of the file";
    struct Case { const char* what; const qvx::test::Bytes& bytes; bool writer; std::string message; };
    const Case cases[] = {
        {"cut in a section head, held open", head_cut, true, in_head},
        {"cut in a section, held open", section_cut, true, ": truncated: section \""},
        {"cut in a section head, alone", head_cut, false, in_head},
        {"cut in a section, alone", section_cut, false, ": truncated: section \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dump = work / "growing.qvb";
        WriteFile(dump, std::string(c.bytes.begin(), c.bytes.end()));
        const int writer = c.writer ? ::open(dump.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
        if (c.writer) {
            ASSERT_GE(writer, 0);
        }
        const RunResult r = Run({dump});
        if (writer >= 0) ::close(writer);
        EXPECT_EQ(r.code, kExitDump) << r.err;
        EXPECT_NE(r.err.find("qvbconv: dump " + dump + c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(hint) != std::string::npos, c.writer) << r.err;
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"growing.qvb"});
    }
}

// The kit reads the dump as it was when the run began, with the dump's own
// modification time: a kit that dates its log by that time (the file's
// time is the device's) sees the dump's.
TEST_F(HostQvbconvTest, TheKitSeesTheDumpsModificationTime) {
    ScratchDir records;
    for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log"}}) {
        SCOPED_TRACE(output.empty() ? "archive" : "folder");
        const std::string dump = SaveDump(FakeDump("dump_mtime"));
        const timespec times[2] = {{1400000000, 0}, {1400000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dump.c_str(), times, 0), 0);
        std::vector<std::string> args{dump};
        args.insert(args.end(), output.begin(), output.end());
        RunOptions options;
        options.env.push_back("FAKE_KIT_RECORD=" + records / "mtime");
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadFile(records / "mtime"), "1400000000");
    }
}

// On a file system whose times go by whole seconds (ext4 with 128-byte
// inodes, as memory cards and old images have; vfat is coarser still), a
// dump written in place within the same second keeps its size and times;
// the run sees the write all the same (the dump is watched for writes from
// its copy on) and ends with exit code 4, "the dump changed while it was
// converted", writing nothing, and the kit read one dump, the one the run
// began with. Every time, whenever in the second the write comes. Needs a
// loop mount (root).
TEST_F(HostQvbconvTest, ADumpWrittenInPlaceOnCoarseTimesGivesALogOfOneDump) {
    const CoarseTimesMount card("16M");
    if (!card.skip_reason().empty()) GTEST_SKIP() << card.skip_reason();
    const std::string& mnt = card.path();
    ScratchDir records;
    std::vector<std::vector<std::string>> outputs;
    for (int round = 0; round < 4; ++round) outputs.insert(outputs.end(), {{}, {"--dir", work / "log"}});
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.empty() ? "archive" : "folder");
        const std::string dump = mnt + "/crane.qvb";
        FakeDump("rewrite_dump").save(dump);
        std::vector<std::string> args{dump};
        if (output.empty()) args.insert(args.end(), {"-o", work / "crane.qvd"});
        args.insert(args.end(), output.begin(), output.end());
        RunOptions options;
        options.env.push_back("FAKE_KIT_DUMP=" + dump);
        options.env.push_back("FAKE_KIT_RECORD=" + records / "read");
        ::unlink((records / "read").c_str());
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.code, kExitDump) << r.err;
        EXPECT_NE(r.err.find("the dump changed while it was converted"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(work / "crane.qvd"));
        EXPECT_FALSE(Exists(work / "log"));
        EXPECT_EQ(ReadFile(records / "read"), "the same dump");
        RemoveAll(work / "log");
        ::unlink((work / "crane.qvd").c_str());
    }
}

} // namespace
} // namespace qvx::host::test
