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
#include "output_target.h"
#include "progress.h"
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

} // namespace
} // namespace qvx::host::test
