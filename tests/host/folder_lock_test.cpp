// The lock file of an output folder (folder_lock).
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

#include "cleanup.h"
#include "conversion.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "output_target.h"
#include "qvbconv_fixture.h"
#include "sign_digest.h"
#include "sign_list.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

// A lock file may be opened (read and written, as an exclusive lock on NFS
// wants), and so locked, exactly by the users who may write and search the
// folder it lies in: a user who may only read the folder can never hold it
// and block the runs into the folder. Made by root in another user's
// folder, it is that user's. Needs root for the folders of others.
TEST(HostFolderLock, ALockFileIsReadableExactlyByThoseWhoMayWriteItsFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "folders of other users need root";
    struct Case {
        const char* what;
        bool existing;
        mode_t folder_mode;
        int folder_owner, folder_group;
        mode_t lock_mode;
        int lock_owner, lock_group;
    };
    const Case cases[] = {
        {"the caller's folder", true, 0755, 0, 0, 0600, 0, 0},
        {"the caller's folder, a new set", false, 0755, 0, 0, 0600, 0, 0},
        {"a folder its group may write to", true, 0775, 0, 100, 0660, 0, 100},
        {"a sticky folder all may write to, a new set", false, 01777, 0, 0, 0666, 0, 0},
        {"a folder only others may write to", true, 0703, 0, 0, 0606, 0, 0},
        {"a folder its group may write to but not search", true, 0765, 0, 100, 0600, 0, 0},
        {"another user's folder", true, 0755, kNobody, kNogroup, 0600, kNobody, 0},
        {"another user's folder, a new set", false, 0755, kNobody, kNogroup, 0600, kNobody, 0},
    };
    ScratchDir scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "folder";
        RemoveAll(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), uid_t(c.folder_owner), gid_t(c.folder_group)), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        const std::string lock_file = c.existing ? folder + "/.qvbconv-lock" : folder + "/.qvbconv-lock-set";
        {
            OutputFolderLock lock(OpenFolder(c.existing ? scratch.path() : folder), c.existing ? "folder" : "set",
                                  ".qvbconv-", {});
            EXPECT_EQ(lock.folder_exists(), c.existing);
            struct stat st {};
            ASSERT_EQ(::lstat(lock_file.c_str(), &st), 0) << lock_file;
            EXPECT_EQ(st.st_mode & 07777, c.lock_mode) << std::oct << (st.st_mode & 07777);
            EXPECT_EQ(int(st.st_uid), c.lock_owner);
            EXPECT_EQ(int(st.st_gid), c.lock_group);
        }
        EXPECT_FALSE(Exists(lock_file)) << "removed by the run that held it";
    }
}

// What stands at a lock file's name is used as the lock only when it is a
// lock file the writers of the folder share, and removed (once its run is
// done, or when others may open it too) only when that cannot cost anyone
// anything: the caller's own, empty, without another link. Another user
// may rename any file of the caller's, or of a third user, to that name in
// a folder they may write: it is never emptied or removed, and a run that
// cannot use it says whose it is and who may remove it. Needs root.
TEST(HostFolderLock, AFileAtTheLockFilesNameIsNeverEmptiedOrRemoved) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    struct Case {
        const char* what;
        mode_t folder_mode;
        const char* content;
        mode_t mode;
        int owner;
        bool linked;  // with another link
        bool refused, kept;
    };
    const Case cases[] = {
        {"the caller's empty lock file", 0755, "", 0600, 0, false, false, false},
        {"the caller's file, not empty", 0755, "the caller's data", 0600, 0, false, true, true},
        {"the caller's file others may read, not empty", 0755, "the caller's data", 0644, 0, false, true, true},
        {"the caller's empty file others may read", 0755, "", 0644, 0, false, false, false},
        {"the caller's empty file with another link", 0755, "", 0600, 0, true, false, true},
        {"another user's empty file, where all may write", 0777, "", 0666, kNobody, false, false, true},
        {"another user's empty file others may read", 0755, "", 0644, kNobody, false, true, true},
    };
    ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "set";
        RemoveAll(folder);
        ::unlink((scratch / "link").c_str());
        ASSERT_EQ(::mkdir(folder.c_str(), c.folder_mode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        const std::string lock = folder + "/.qvbconv-lock";
        WriteFile(lock, c.content);
        ASSERT_EQ(::chown(lock.c_str(), uid_t(c.owner), gid_t(c.owner == kNobody ? kNogroup : 0)), 0);
        ASSERT_EQ(::chmod(lock.c_str(), c.mode), 0);
        if (c.linked) {
            ASSERT_EQ(::link(lock.c_str(), (scratch / "link").c_str()), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(lock.c_str(), &before), 0);
        std::string refusal;
        try {
            OutputFolderLock held(OpenFolder(scratch.path()), "set", ".qvbconv-", {});
            EXPECT_FALSE(LockFreeFor(lock)) << "held";
        } catch (const FileError& e) {
            refusal = e.what();
        }
        EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
        if (c.refused) {
            EXPECT_EQ(refusal.rfind(lock + " is ", 0), 0u) << refusal;
            EXPECT_NE(refusal.find(c.owner == kNobody ? "nobody" : "root"), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("may remove it"), std::string::npos) << refusal;
        }
        struct stat after {};
        EXPECT_EQ(::stat(lock.c_str(), &after) == 0 && SameInode(before, after), c.kept);
        if (c.kept) {
            EXPECT_EQ(ReadFile(lock), c.content) << "never emptied";
        }
    }
}

// ---- qvbconv as users run it ------------------------------------------------

// A fake dump whose frame files differ from seed to seed.
qvx::test::DumpBuilder SeededDump(int seed) {
    qvx::test::DumpBuilder b;
    b.format("TEST", 999, 1);
    std::vector<qvx::test::Bytes> recs;
    for (int i = 0; i < 12; ++i) recs.push_back(qvx::test::Bytes(8, std::uint8_t(i * 17 + seed)));
    b.frames("tpchr", 8, recs);
    return b;
}

// Runs into one folder follow one another: twenty at once, all creating it,
// all succeed, and the folder ends with one whole set.
TEST_F(HostQvbconvTest, RunsIntoOneFolderTakeTurnsAndLeaveOneWholeSet) {
    constexpr int kRuns = 20;
    for (int i = 0; i < kRuns; ++i) SaveDump(SeededDump(i), "d" + std::to_string(i) + ".qvb");
    std::vector<RunResult> results(kRuns);
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.emplace_back([&, i] {
            results[std::size_t(i)] = RunProgram(QvbconvPath(),
                                                 {"--kits", TestKitsDir(), work / ("d" + std::to_string(i) + ".qvb"),
                                                  "--dir", work / "log"},
                                                 {"TMPDIR=" + tmp.path()}, 120000, SIGKILL);
        });
    for (auto& t : runs) t.join();
    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(results[std::size_t(i)].code, 0) << i << ": " << results[std::size_t(i)].err;
    EXPECT_EQ(AsSet(ListDir(work / "log")), kFakeSet);
    const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
    EXPECT_TRUE(faults.empty()) << Faults(faults);
    EXPECT_TRUE(ListDir(tmp.path()).empty());
    for (const auto& n : ListDir(work.path())) EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
}

// A run into a folder another run is writing waits for it, and says so on
// its standard error, terminal or not (a batch job's log shows why it
// waits), naming the lock file the other run holds: the folder's own, or that of
// a folder still to be made.
TEST_F(HostQvbconvTest, ARunWaitsForTheRunWritingItsFolder) {
    using Stderr = RunOptions::Stderr;
    struct Case { const char* what; bool existing; Stderr err; };
    const Case cases[] = {
        {"existing folder, terminal", true, Stderr::kTerminal},
        {"existing folder, not a terminal", true, Stderr::kCaptured},
        {"new folder, terminal", false, Stderr::kTerminal},
        {"new folder, not a terminal", false, Stderr::kCaptured},
    };
    const std::string slow = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string dump = SaveDump(SeededDump(5));
    ASSERT_EQ(Run({dump, "--dir", work / "alone"}).code, 0);
    const bool terminals = PseudoTerminalsAvailable();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.err == Stderr::kTerminal && !terminals) continue;  // no pseudo-terminals here
        RemoveAll(work / "log");
        if (c.existing) {
            ASSERT_EQ(Run({SaveDump(FakeDump(), "plain.qvb"), "--dir", work / "log"}).code, 0);
        }
        // The first run is ended by SIGTERM once the second waits for its
        // lock (or after a minute, when it never does).
        const std::string held = c.existing ? work / "log/.qvbconv-lock" : work / ".qvbconv-lock-log";
        // The first run can end only after its signal, which comes once
        // the second waits; the second can write only once the first ended.
        RunResult first;
        std::atomic<std::chrono::steady_clock::time_point> first_signalled{std::chrono::steady_clock::time_point::max()};
        std::thread running([&] {
            const RunOptions slow_run = SignalledOnceThere(tmp.path(), SIGTERM, [&] {
                if (!SomeoneWaitsForTheLockOn(held)) return false;
                first_signalled = std::chrono::steady_clock::now();
                return true;
            });
            first = RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), slow, "--dir", work / "log"}, slow_run);
            if (first_signalled.load() == std::chrono::steady_clock::time_point::max())
                first_signalled = std::chrono::steady_clock::now();
        });
        for (int i = 0; i < 1000 && ListDir(tmp.path()).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(ListDir(tmp.path()).empty()) << "the first run converts";
        RunOptions options;
        options.err = c.err;
        const RunResult second = Run({dump, "--dir", work / "log"}, options);
        const auto second_ended = std::chrono::steady_clock::now();
        running.join();
        EXPECT_EQ(first.code, 128 + SIGTERM) << first.err;
        EXPECT_EQ(second.code, 0) << second.err;
        EXPECT_GT(second_ended, first_signalled.load()) << "the second run did not wait";
        EXPECT_NE(second.err.find("qvbconv: waiting for another run writing into " + work / "log" +
                                  ": it holds the lock on " + held),
                  std::string::npos)
            << second.err;
        const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        EXPECT_EQ(ReadFile(work / "log/sign.txt"), ReadFile(work / "alone/sign.txt")) << "the second run's set";
    }
}

// A run waiting for another one's folder ends at a signal like any other,
// and leaves the other run alone.
TEST_F(HostQvbconvTest, ARunWaitingForItsFolderEndsAtASignal) {
    const std::string slow = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string dump = SaveDump(FakeDump());
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing folder" : "new folder");
        RemoveAll(work / "log");
        if (existing) {
            ASSERT_EQ(Run({dump, "--dir", work / "log"}).code, 0);
        }
        // The second run gets SIGINT once it waits for the first run's lock,
        // the first SIGTERM once the second has ended.
        const std::string held = existing ? work / "log/.qvbconv-lock" : work / ".qvbconv-lock-log";
        std::atomic<bool> second_ended{false};
        RunResult first;
        std::thread running([&] {
            const RunOptions slow_run = SignalledOnceThere(tmp.path(), SIGTERM, [&] { return second_ended.load(); });
            first = RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), slow, "--dir", work / "log"}, slow_run);
        });
        // Its work folder and that folder's holder.
        for (int i = 0; i < 1000 && ListDir(tmp.path()).size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(ListDir(tmp.path()).size(), 2u) << "the first run converts";
        const auto workfolders = ListDir(tmp.path());
        const RunOptions waiting =
            SignalledOnceThere(tmp.path(), SIGINT, [&] { return SomeoneWaitsForTheLockOn(held); });
        const RunResult second =
            RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), dump, "--dir", work / "log"}, waiting);
        second_ended = true;
        EXPECT_EQ(second.code, 128 + SIGINT) << second.err;
        EXPECT_NE(second.err.find("waiting for another run"), std::string::npos) << second.err;
        EXPECT_EQ(ListDir(tmp.path()), workfolders) << "the first run's working folder stays";
        running.join();
        EXPECT_EQ(first.code, 128 + SIGTERM) << first.err;
        EXPECT_TRUE(ListDir(tmp.path()).empty());
        for (const auto& n : ListDir(work.path())) EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
        if (existing) {
            const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        } else {
            EXPECT_FALSE(Exists(work / "log"));
        }
    }
}

// A killed run leaves the lock file of a folder it was making; another
// user's run into that folder takes the lock over and makes the folder.
TEST_F(HostSharedFolderTest, AnotherUsersLeftoverLockFileNeverBlocks) {
    const std::string shared = Folder("sticky", 01777, 0);
    const std::string hang = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string lock = shared + "/.qvbconv-lock-set";
    RunOptions killing;
    killing.env = {"TMPDIR=" + tmp.path()};
    killing.signal = SIGKILL;
    killing.signal_after_ms = 60000;
    killing.signal_when = [&] { return Exists(lock) && !ListDir(tmp.path()).empty(); };
    const RunResult killed = RunProgram(program, {"--kits", kits, hang, "--dir", shared + "/set"}, killing);
    ASSERT_EQ(killed.code, 128 + SIGKILL) << killed.err;
    ASSERT_TRUE(Exists(lock));
    for (const auto& n : ListDir(tmp.path())) RemoveAll(tmp / n);
    for (const auto& n : ListDir(shared)) if (n != ".qvbconv-lock-set") RemoveAll(shared + "/" + n);
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    RunOptions as_nobody;
    as_nobody.env = {"TMPDIR=" + tmp.path()};
    as_nobody.uid = kNobody, as_nobody.gid = kNogroup;
    as_nobody.signal = SIGKILL;
    as_nobody.signal_after_ms = 60000;
    const RunResult r = RunProgram(program, {"--kits", kits, dump, "--dir", shared + "/set"}, as_nobody);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(AsSet(ListDir(shared + "/set")), kFakeSet);
}

// Another writer's stale entry at a lock file's name, of mode 0600, that no
// process holds: a file that is not empty, a FIFO, a socket, a folder, a
// link, or an empty file the caller may not open. None is a lock file the
// run may take (nor one it may judge free): the run into that folder ends
// with exit code 9, naming the entry, its kind, its owner and who may
// remove it, and leaves it as it is.
TEST_F(HostSharedFolderTest, AnotherWritersStaleEntryAtTheLockFilesNameIsNamedWithWhoMayRemoveIt) {
    struct Case { const char* what; mode_t kind; const char* content; bool new_set; const char* says; };
    const Case cases[] = {
        {"a file of two bytes", S_IFREG, "ab", false, "is a file of daemon that is not empty"},
        {"a file of two bytes, for a new set", S_IFREG, "ab", true, "is a file of daemon that is not empty"},
        {"an empty file", S_IFREG, "", false, "is a lock file of daemon that this user may not open"},
        {"an empty file, for a new set", S_IFREG, "", true, "is a lock file of daemon that this user may not open"},
        {"a FIFO", S_IFIFO, nullptr, false, "is a FIFO of daemon"},
        {"a socket", S_IFSOCK, nullptr, false, "is a socket of daemon"},
        {"a folder", S_IFDIR, nullptr, false, "is a folder of daemon"},
        {"a link", S_IFLNK, nullptr, false, "is a symbolic link of daemon"},
        {"a link, for a new set", S_IFLNK, nullptr, true, "is a symbolic link of daemon"},
    };
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "shared");
        const std::string shared = Folder("shared", 0777, 0);
        const std::string set = shared + "/set";
        if (!c.new_set) {
            ASSERT_EQ(::mkdir(set.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(set.c_str(), 0777), 0);
        }
        const std::string lock = c.new_set ? shared + "/.qvbconv-lock-set" : set + "/.qvbconv-lock";
        switch (c.kind) {
        case S_IFREG: WriteFile(lock, c.content); break;
        case S_IFIFO: ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); break;
        case S_IFDIR: ASSERT_EQ(::mkdir(lock.c_str(), 0600), 0); break;
        case S_IFLNK: ASSERT_EQ(::symlink("elsewhere", lock.c_str()), 0); break;
        case S_IFSOCK: {
            const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            ASSERT_LT(lock.size(), sizeof addr.sun_path);
            std::memcpy(addr.sun_path, lock.c_str(), lock.size() + 1);
            ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
            ::close(sock);
            break;
        }
        }
        Own(lock, kDaemonUser, kDaemonGroup);
        if (c.kind != S_IFLNK) {
            ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
        }
        const std::string before = State(lock);
        RunOptions options;
        options.env = {"TMPDIR=" + tmp.path()};
        options.uid = kNobody, options.gid = kNogroup;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        const RunResult r = RunProgram(program, {"--kits", kits, dump, "--dir", set}, options);
        EXPECT_EQ(r.code, 9) << r.err;
        EXPECT_EQ(r.err.rfind("qvbconv: cannot write output folder " + set + ": " + lock + " " + c.says, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("left as it is; anyone who may write " + (c.new_set ? shared : set) + " may remove it"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(State(lock), before);
    }
}

// A run that cannot write into its output folder (or the folder that is to
// hold a new one) says so at once, rather than first waiting for another
// run that holds the folder.
TEST_F(HostSharedFolderTest, AnUnwritableFolderFailsAtOnceEvenWhileAnotherRunHoldsIt) {
    struct Case { const char* what; bool existing; };
    const Case cases[] = {{"an existing folder", true}, {"a new folder in one", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string ro = Folder("ro", 0755, 0);
        const std::string held = c.existing ? ro + "/.qvbconv-lock" : ro + "/.qvbconv-lock-new";
        WriteFile(held, "");
        ::chmod(held.c_str(), 0444);
        const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        const std::string dump = SaveDump(FakeDump(), "sample.qvb");
        RunOptions options;
        options.env = {"TMPDIR=" + tmp.path()};
        options.uid = kNobody, options.gid = kNogroup;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        options.signal_when = [&] { return SomeoneWaitsForTheLockOn(held); };
        const RunResult r =
            RunProgram(program, {"--kits", kits, dump, "--dir", c.existing ? ro : ro + "/new"}, options);
        ::close(fd);
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("waiting for another run"), std::string::npos) << r.err;
    }
}

// A user who may read a folder but not write it cannot block the runs into
// it: not by an flock on the folder, nor on a lock file left behind there
// (a leftover readable by all, as an older host made them). The run goes
// on, and does not wait.
TEST_F(HostSharedFolderTest, AUserWhoMayNotWriteTheFolderCannotBlockItsRuns) {
    struct Case { const char* what; const char* held; const char* dir; const char* leftover; };
    const Case cases[] = {
        {"the existing folder itself", "rootout/set", "rootout/set", nullptr},
        {"a leftover lock file of an existing folder", "rootout/set/.qvbconv-lock", "rootout/set",
         "rootout/set/.qvbconv-lock"},
        {"a leftover lock file of a new folder", "rootout/.qvbconv-lock-newset", "rootout/newset",
         "rootout/.qvbconv-lock-newset"},
        {"the folder that is to hold a new one", "rootout", "rootout/newset", nullptr},
    };
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "rootout");
        Folder("rootout", 0755, 0);
        ASSERT_EQ(RunAs(0, {dump, "--dir", work / "rootout/set"}).code, 0);
        if (c.leftover) {
            WriteFile(work / c.leftover, "");
            ASSERT_EQ(::chmod((work / c.leftover).c_str(), 0444), 0);
        }
        // The reader: nobody, holding a shared lock on what it may open.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const std::string held = work / c.held;
        const pid_t reader = ::fork();
        if (reader == 0) {
            char ok = 0;
            if (::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0) {
                const int fd = ::open(held.c_str(), O_RDONLY);
                ok = fd >= 0 && ::flock(fd, LOCK_SH) == 0;
            }
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 0;
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        ::close(ready[0]);
        ASSERT_TRUE(ok) << "nobody holds " << held;
        RunOptions options;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        options.signal_when = [&] { return SomeoneWaitsForTheLockOn(held); };
        const RunResult r = Run({dump, "--dir", work / c.dir}, options);
        ::kill(reader, SIGKILL);
        ::waitpid(reader, nullptr, 0);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("waiting for another run"), std::string::npos) << r.err;
        EXPECT_EQ(AsSet(ListDir(work / c.dir)), kFakeSet);
    }
}

// Whether nobody may open the file at path for reading.
bool NobodyMayOpen(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0 &&
                        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) >= 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Who may open a lock file, and so hold it, follows the folder's access
// list, not its mode bits alone: a user given only read and search on the
// folder by an entry of its list cannot open the lock file a killed run
// left, even where the mask lets the folder's group read it, and cannot
// block the runs into the folder; a user given write by an entry can open
// it and takes it over (and leaves it: it is not theirs to remove). One
// made before (which only its owner may open, so that whether a run holds
// it cannot be seen) is not taken over: the run says whose it is and who
// may remove it. Needs setfacl.
TEST_F(HostSharedFolderTest, ALockFileOpensForThoseTheFoldersAccessListLetsWrite) {
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl is not installed";
    const std::string probe = work / "probe";
    WriteFile(probe, "");
    if (std::system(("setfacl -m u:nobody:r-- " + probe + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no access lists on this file system";
    ::unlink(probe.c_str());
    struct Case {
        const char* what;
        mode_t mode;      // of the folder that holds the lock file
        const char* acl;  // given to it
        bool existing;    // the folder of the set exists (its lock file is in it)
        bool older;       // the lock file is an older host's, only its owner may open it; else a killed run's
        bool nobody_opens;
    };
    const Case cases[] = {
        {"a reader by name, a set's folder its group may write", 0775, "u:nobody:r-x,d:u:nobody:r-x", true, false, false},
        {"a reader by name, a new set in a folder its group may write", 0775, "u:nobody:r-x,d:u:nobody:r-x", false, false,
         false},
        {"a writer by name, a set's folder", 0755, "u:nobody:rwx", true, false, true},
        {"a writer by name, a new set", 0755, "u:nobody:rwx", false, false, true},
        {"a writer by name, an older host's lock file", 0755, "u:nobody:rwx", true, true, false},
        {"a writer by name, an older host's lock file of a new set", 0755, "u:nobody:rwx", false, true, false},
    };
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    const std::string hang = SaveDump(FakeDump("hang"), "hang.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "shared");
        const std::string shared = Folder("shared", c.existing ? 0755 : c.mode, 0);
        const std::string set = shared + "/set";
        if (c.existing) {
            ASSERT_EQ(RunAs(0, {dump, "--dir", set}).code, 0);
            ASSERT_EQ(::chmod(set.c_str(), c.mode), 0);
        }
        const std::string acl_folder = c.existing ? set : shared;
        ASSERT_EQ(std::system(("setfacl -m " + std::string(c.acl) + " " + acl_folder).c_str()), 0);
        const std::string lock = c.existing ? set + "/.qvbconv-lock" : shared + "/.qvbconv-lock-set";
        if (c.older) {
            WriteFile(lock, "");
            ASSERT_EQ(::chmod(lock.c_str(), 0400), 0);
        } else {
            RunOptions killing;
            killing.env = {"TMPDIR=" + tmp.path()};
            killing.signal = SIGKILL;
            killing.signal_after_ms = 60000;
            killing.signal_when = [&] { return Exists(lock) && !ListDir(tmp.path()).empty(); };
            ASSERT_EQ(RunProgram(program, {"--kits", kits, hang, "--dir", set}, killing).code, 128 + SIGKILL);
            ASSERT_TRUE(Exists(lock));
            // Its other leftovers aside (they are not the point here).
            for (const auto& n : ListDir(tmp.path())) RemoveAll(tmp / n);
            for (const auto& n : ListDir(shared))
                if (n != "set" && n != ".qvbconv-lock-set") RemoveAll(shared + "/" + n);
            for (const auto& n : ListDir(set))
                if (c.existing && n.rfind(".qvbconv-", 0) == 0 && n != ".qvbconv-lock") RemoveAll(set + "/" + n);
        }
        EXPECT_EQ(NobodyMayOpen(lock), c.nobody_opens);
        // A reader cannot hold it; a writer's run goes on, through it or in
        // its place.
        const bool writer = std::string(c.acl).find("rwx") != std::string::npos;
        RunOptions options;
        options.env = {"TMPDIR=" + tmp.path()};
        if (writer) options.uid = kNobody, options.gid = kNogroup;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        options.signal_when = [&] { return SomeoneWaitsForTheLockOn(lock); };
        const RunResult r = RunProgram(program, {"--kits", kits, dump, "--dir", set}, options);
        EXPECT_EQ(r.err.find("waiting for another run"), std::string::npos) << r.err;
        EXPECT_TRUE(ListDir(tmp.path()).empty());
        if (c.older) {
            EXPECT_EQ(r.code, 9) << r.err;
            EXPECT_NE(r.err.find(lock + " is a lock file of root that this user may not open: left as it is; anyone who "
                                        "may write " +
                                 acl_folder + " may remove it"),
                      std::string::npos)
                << r.err;
            EXPECT_TRUE(Exists(lock));
            continue;
        }
        EXPECT_EQ(r.code, 0) << r.err;
        std::set<std::string> expected = kFakeSet;
        if (c.existing && writer) expected.insert(".qvbconv-lock");
        EXPECT_EQ(AsSet(ListDir(set)), expected);
        EXPECT_EQ(Exists(lock), writer) << "removed by its owner's run, left by another's";
    }
}

} // namespace
} // namespace qvx::host::test
