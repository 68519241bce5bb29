// Temporaries of ended runs: removed only where they are provably an
// ended run's own and no live run holds them (stale_temporaries).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <thread>

#include "cleanup.h"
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
#include "stale_temporaries.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

// Another run, in a process of its own: it may hold its output folder (as a
// run writing a set there does), and has a temporary there, locked (as the
// archive being written is) or closed (as a member's copy waiting for its
// rename is). It lives until end() or ends at once.
class OtherRun {
public:
    OtherRun(const std::string& folder, bool holds_folder, bool temporary_locked, bool ends_at_once) {
        int ready[2], stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            // A run holds its output folder through the lock file in it.
            const int dir = holds_folder ? ::open((folder + "/.qvbconv-lock").c_str(), O_RDONLY | O_CREAT, 0400) : 0;
            if (holds_folder && ::flock(dir, LOCK_EX) != 0) ::_exit(1);
            const std::string temp = folder + "/.qvbconv-" + std::to_string(::getpid()) + "-AbC123";
            // As a run makes its temporaries: locked, then given their mode.
            const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd < 0) ::_exit(1);
            if (temporary_locked) ::flock(fd, LOCK_EX);
            if (::fchmod(fd, 01600) != 0) ::_exit(1);
            if (!temporary_locked) ::close(fd);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            if (!ends_at_once) (void)!::read(stop[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        stop_ = stop[1];
        char c;
        if (::read(ready[0], &c, 1) != 1) throw std::runtime_error("the other run did not start");
        ::close(ready[0]);
        temporary_ = folder + "/.qvbconv-" + std::to_string(pid_) + "-AbC123";
        if (ends_at_once) end();
    }
    ~OtherRun() { end(); }
    void end() {
        if (pid_ <= 0) return;
        ::close(stop_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    const std::string& temporary() const { return temporary_; }

private:
    pid_t pid_ = 0;
    int stop_ = -1;
    std::string temporary_;
};

// A temporary is another run's as long as that run lives and holds its
// temporary or the folder, however old it is; only then is it removed.
TEST(HostStaleTemporaries, RemovedOnlyWhenNoLiveRunHoldsThemOrTheirFolder) {
    struct Case { const char* what; bool holds_folder, locked, ended; bool removed; };
    const Case cases[] = {
        {"a live run's closed copy in the folder it holds", true, false, false, false},
        {"a live run's locked temporary", false, true, false, false},
        {"a live run's locked temporary in the folder it holds", true, true, false, false},
        {"an ended run's temporary", false, false, true, true},
        {"an ended run's locked temporary", false, true, true, true},
        {"an ended run's copy in the folder it held", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        OtherRun other(dir.path(), c.holds_folder, c.locked, c.ended);
        RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
        EXPECT_EQ(!Exists(other.temporary()), c.removed);
        if (!c.removed) {
            other.end();
            RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
            EXPECT_FALSE(Exists(other.temporary())) << "removed once the run has ended";
        }
    }
}

// The lock file of a folder being made: kept while a run holds it, removed
// once it is free (a killed run's) when that cannot cost anyone anything:
// the caller's own, empty, without another link. A file of another kind of
// that name is no lock file, and another user's is theirs.
TEST(HostStaleTemporaries, AFolderLockFileIsRemovedOnlyWhenFree) {
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string lock = dir / ".qvbconv-lock-log";
    WriteFile(lock, "");
    WriteFile(dir / ".qvbconv-lock-notes", "not empty");
    WriteFile(dir / ".qvbconv-lock-linked", "");
    ASSERT_EQ(::link((dir / ".qvbconv-lock-linked").c_str(), (dir / "elsewhere").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        WriteFile(dir / ".qvbconv-lock-others", "");
        ASSERT_EQ(::chown((dir / ".qvbconv-lock-others").c_str(), uid_t(kNobody), gid_t(kNogroup)), 0);
    }
    const int held = ::open(lock.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
    EXPECT_TRUE(Exists(lock)) << "held by a run";
    ::close(held);
    RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
    EXPECT_FALSE(Exists(lock)) << "free";
    EXPECT_TRUE(Exists(dir / ".qvbconv-lock-notes"));
    EXPECT_TRUE(Exists(dir / ".qvbconv-lock-linked"));
    if (root) {
        EXPECT_TRUE(Exists(dir / ".qvbconv-lock-others"));
    }
}

// Only what is provably an ended run's own leftover is removed, on evidence
// no other user can forge: it is the caller's, of the mode the host gives
// its temporaries (the sticky bit, which only the owner may set and no file
// or folder a user keeps has), a file with no other link and its lock free;
// a folder with its lock free and a holder beside it that is the caller's,
// may be written by the caller alone, has no other link, records that very
// folder and whose lock is free. Another user who may rename entries in a
// shared folder can give any file or folder of the caller's a temporary's
// name, and rewrite a file of the caller's they may write (such as a lock
// file, which every writer of the folder may write) into a holder's record.
// What is the caller's and cannot be proven is said, once; another user's
// is never touched nor said (it is theirs to remove). Needs root (files and
// folders of another user).
TEST(HostTemporaries, StaleOnesAreRemovedOnlyWhereTheyAreProvablyAnEndedRunsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    enum class Holder {
        kNone,
        kNoneYet,           // none, and the folder empty: its run was killed before it made one
        kRecording,         // the caller's, 0644, one link, recording the folder
        kOfAnotherUser,     // another user's
        kOfAnotherFolder,   // recording another folder
        kGroupWritable,     // 0664: its group may write it
        kAnotherLink,       // with a second link
        kALockFile,         // the folder's lock file as a run makes it where all may write (0666)
        kHeld,              // recording it, and its lock held by a live run
    };
    struct Case {
        const char* what;
        int folder_owner;
        mode_t folder_mode;
        bool is_dir;
        mode_t mode;
        int owner;
        Holder holder;
        bool removed, said;
    };
    const Case cases[] = {
        {"a temporary file in the caller's folder", 0, 0755, false, 01600, 0, Holder::kNone, true, false},
        {"a temporary file given its final mode", 0, 0755, false, 01644, 0, Holder::kNone, true, false},
        {"a temporary file where all may rename", 0, 0777, false, 01600, 0, Holder::kNone, true, false},
        {"a temporary file in a sticky folder all may write to", 0, 01777, false, 01600, 0, Holder::kNone, true, false},
        {"a temporary file in another user's folder", kNobody, 0777, false, 01600, 0, Holder::kNone, true, false},
        {"a private file of the caller's given a temporary's name", 0, 0777, false, 0600, 0, Holder::kNone, false, true},
        {"a file of the caller's of another mode given a temporary's name", 0, 0775, false, 0644, 0, Holder::kNone, false,
         true},
        {"another user's temporary file", 0, 0777, false, 01600, kNobody, Holder::kNone, false, false},
        {"another user's private file", 0, 0777, false, 0600, kNobody, Holder::kNone, false, false},
        {"another user's temporary file in a sticky folder", 0, 01777, false, 01600, kNobody, Holder::kNone, false, false},
        {"a temporary folder its holder records", 0, 0755, true, 01700, 0, Holder::kRecording, true, false},
        {"a temporary folder its holder records, where all may rename", 0, 0777, true, 01700, 0, Holder::kRecording, true,
         false},
        {"a temporary folder its holder records, in a sticky folder", 0, 01777, true, 01700, 0, Holder::kRecording, true,
         false},
        {"a temporary folder whose holder a live run holds", 0, 0777, true, 01700, 0, Holder::kHeld, false, false},
        {"a temporary folder without a holder", 0, 0755, true, 01700, 0, Holder::kNone, false, true},
        {"an empty temporary folder without a holder", 0, 0777, true, 01700, 0, Holder::kNoneYet, true, false},
        {"an empty private folder without a holder", 0, 0777, true, 0700, 0, Holder::kNoneYet, false, true},
        {"another user's empty temporary folder", 0, 0777, true, 01700, kNobody, Holder::kNoneYet, false, false},
        {"a private folder without a holder", 0, 0755, true, 0700, 0, Holder::kNone, false, true},
        {"a private folder its holder records", 0, 0777, true, 0700, 0, Holder::kRecording, false, true},
        {"a set given its usual mode, its holder recording it", 0, 0775, true, 02775, 0, Holder::kRecording, false, true},
        {"a holder of another user", 0, 0777, true, 01700, 0, Holder::kOfAnotherUser, false, true},
        {"a holder that records another folder", 0, 0777, true, 01700, 0, Holder::kOfAnotherFolder, false, true},
        {"a holder its group may write", 0, 0775, true, 01700, 0, Holder::kGroupWritable, false, true},
        {"a holder with another link", 0, 0777, true, 01700, 0, Holder::kAnotherLink, false, true},
        {"the folder's lock file rewritten into a holder", 0, 0777, true, 0755, 0, Holder::kALockFile, false, true},
        {"another user's folder its holder records", 0, 0777, true, 01700, kNobody, Holder::kRecording, false, false},
        {"another user's folder in a sticky folder", 0, 01777, true, 01700, kNobody, Holder::kRecording, false, false},
    };
    ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);
    const std::string name = ".qvbconv-" + std::to_string(EndedProcess()) + "-AbCdEf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "folder";
        RemoveAll(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string left = folder + "/" + name;
        const gid_t group = gid_t(c.owner == kNobody ? kNogroup : 0);
        if (c.is_dir) {
            ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
            // What a run made in its folder is its own.
            if (c.holder != Holder::kNoneYet) {
                WriteFile(left + "/root.xml", "the owner's own");
                ASSERT_EQ(::chown((left + "/root.xml").c_str(), uid_t(c.owner), group), 0);
            }
        } else {
            WriteFile(left, "the owner's own");
        }
        ASSERT_EQ(::chown(left.c_str(), uid_t(c.owner), group), 0);
        ASSERT_EQ(::chmod(left.c_str(), c.mode), 0);
        const std::string holder = folder + "/.qvbconv-lock-" + name;
        int held = -1;
        if (c.holder != Holder::kNone && c.holder != Holder::kNoneYet) {
            struct stat st {};
            ASSERT_EQ(::stat(c.holder == Holder::kOfAnotherFolder ? folder.c_str() : left.c_str(), &st), 0);
            WriteFile(holder, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
            const int holder_owner = c.holder == Holder::kOfAnotherUser ? kNobody : c.owner;
            ASSERT_EQ(::chown(holder.c_str(), uid_t(holder_owner), gid_t(holder_owner == kNobody ? kNogroup : 0)), 0);
            const mode_t holder_mode = c.holder == Holder::kGroupWritable ? 0664 : c.holder == Holder::kALockFile ? 0666 : 0644;
            ASSERT_EQ(::chmod(holder.c_str(), holder_mode), 0);
            if (c.holder == Holder::kAnotherLink) {
                ASSERT_EQ(::link(holder.c_str(), (scratch / "link").c_str()), 0);
            }
            if (c.holder == Holder::kHeld) {
                held = ::open(holder.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(::flock(held, LOCK_EX), 0);
            }
        }
        ASSERT_EQ(::chown(folder.c_str(), uid_t(c.folder_owner), gid_t(c.folder_owner == kNobody ? kNogroup : 0)), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        CleanupRegistry::instance().take_notes();
        RemoveStaleTemporaries(*OpenFolder(folder), ".qvbconv-");
        RemoveStaleTemporaries(*OpenFolder(folder), ".qvbconv-");  // said once
        if (held >= 0) ::close(held);
        ::unlink((scratch / "link").c_str());
        EXPECT_EQ(Exists(left), !c.removed);
        if (!c.removed && c.holder != Holder::kNoneYet) {
            EXPECT_EQ(ReadFile(c.is_dir ? left + "/root.xml" : left), "the owner's own") << "nothing of it emptied";
        }
        if (c.holder != Holder::kNone && c.holder != Holder::kNoneYet) {
            EXPECT_EQ(Exists(holder), !c.removed) << "the holder goes with its folder, and only then";
        }
        const auto notes = CleanupRegistry::instance().take_notes();
        EXPECT_EQ(notes.size(), c.said ? 1u : 0u) << (notes.empty() ? "" : notes[0]);
        if (c.said && !notes.empty()) {
            EXPECT_EQ(notes[0].rfind(left + " has the name of a leftover of an ended run but cannot be proven one: left as it is (", 0),
                      0u)
                << notes[0];
        }
    }
}

// What a run leaves of the caller's in a folder is said once per folder
// and run, in one line with the count, however many there are and however
// often the folder is looked at; another user's are not this run's to say.
// Needs root for the other user's.
TEST(HostTemporaries, WhatIsLeftInAFolderIsSaidInOneLine) {
    struct Case { const char* what; int own, others; const char* said; };
    const Case cases[] = {
        {"one of the caller's", 1, 0, " has the name of a leftover of an ended run but cannot be proven one: left as it is ("},
        {"300 of the caller's", 300, 0, "300 entries in "},
        {"300 of another user's", 0, 300, nullptr},
        {"2 of the caller's, 300 of another user's", 2, 300, "2 entries in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.others > 0 && ::geteuid() != 0) continue;
        ScratchDir scratch;
        ::chmod(scratch.path().c_str(), 0777);
        // Private folders of a temporary's name, as another writer could
        // make or rename them, and no holders.
        std::string first;
        for (int i = 0; i < c.own + c.others; ++i) {
            const std::string path = scratch / (".qvbconv-" + std::to_string(30000 + i) + "-AAAAAA");
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            if (i >= c.own) {
                ASSERT_EQ(::chown(path.c_str(), uid_t(kNobody), gid_t(kNogroup)), 0);
            } else if (first.empty()) {
                first = path;
            }
        }
        CleanupRegistry::instance().take_notes();
        for (int pass = 0; pass < 3; ++pass) RemoveStaleTemporaries(*OpenFolder(scratch.path()), ".qvbconv-");
        const auto notes = CleanupRegistry::instance().take_notes();
        EXPECT_EQ(ListDir(scratch.path()).size(), std::size_t(c.own + c.others)) << "all left";
        if (!c.said) {
            EXPECT_EQ(notes.size(), 0u) << (notes.empty() ? "" : notes[0]);
            continue;
        }
        std::string all;
        for (const auto& n : notes) all += n + "\n";
        ASSERT_EQ(notes.size(), 1u) << all;
        if (c.own == 1) {
            EXPECT_EQ(notes[0].rfind(first + c.said, 0), 0u) << notes[0];
        } else {
            EXPECT_EQ(notes[0].rfind(c.said + scratch.path() +
                                         " have the names of leftovers of ended runs but cannot be proven ones: left as "
                                         "they are (such as ",
                                     0),
                      0u)
                << notes[0];
        }
    }
}

// A leftover folder is emptied only of what its run made: entries of its
// owner, the caller. A folder that another user moved into it (where they
// may write) stays, with what it holds, and so does the leftover, said
// once. Needs root.
TEST(HostTemporaries, ALeftoverIsEmptiedOnlyOfWhatItsRunMade) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    struct Case { const char* what; int inner_owner; bool kept; };
    const Case cases[] = {
        {"another user's folder moved in", kNobody, true},
        {"a third user's folder moved in", kDaemonUser, true},
        {"the caller's own folder (a new set)", 0, false},
    };
    ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);
    const std::string name = ".qvbconv-" + std::to_string(EndedProcess()) + "-AbCdEf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "folder";
        RemoveAll(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        const std::string left = folder + "/" + name;
        ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(left.c_str(), 01700), 0);
        WriteFile(left + "/root.xml", "the run's own");
        const std::string inner = left + "/inner";
        ASSERT_EQ(::mkdir(inner.c_str(), 0770), 0);
        ASSERT_EQ(::mkdir((inner + "/private").c_str(), 0700), 0);
        WriteFile(inner + "/private/keep.txt", "not the run's");
        for (const std::string& p : {inner + "/private/keep.txt", inner + "/private", inner})
            ASSERT_EQ(::chown(p.c_str(), uid_t(c.inner_owner), gid_t(c.inner_owner == kNobody ? kNogroup : 0)), 0);
        struct stat st {};
        ASSERT_EQ(::stat(left.c_str(), &st), 0);
        const std::string holder = folder + "/.qvbconv-lock-" + name;
        WriteFile(holder, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
        ASSERT_EQ(::chmod(holder.c_str(), 0644), 0);
        CleanupRegistry::instance().take_notes();
        RemoveStaleTemporaries(*OpenFolder(folder), ".qvbconv-");
        RemoveStaleTemporaries(*OpenFolder(folder), ".qvbconv-");  // said once
        EXPECT_EQ(Exists(inner + "/private/keep.txt"), c.kept);
        EXPECT_EQ(Exists(left), c.kept);
        EXPECT_FALSE(Exists(left + "/root.xml")) << "what the run made goes";
        const auto notes = CleanupRegistry::instance().take_notes();
        EXPECT_EQ(notes.size(), c.kept ? 1u : 0u) << (notes.empty() ? "" : notes[0]);
        if (c.kept && !notes.empty()) {
            EXPECT_EQ(notes[0].rfind(left + " has the name of a leftover of an ended run but cannot be proven one: left as it is", 0),
                      0u)
                << notes[0];
        }
    }
}

// ---- qvbconv as users run it ------------------------------------------------

// kill -9 leaves the working folder in TMPDIR and the partial archive (or
// the staging folder) beside the target; the next run removes them.
TEST_F(HostQvbconvTest, LeftoversOfAKilledRunAreRemovedByTheNextRun) {
    const std::string hang = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string dump = SaveDump(FakeDump());
    const std::vector<std::vector<std::string>> outputs = {{}, {"--dir", work / "log"}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.empty() ? "archive" : "folder");
        std::vector<std::string> args{"--kits", TestKitsDir(), hang};
        args.insert(args.end(), output.begin(), output.end());
        // Killed once it converts: its working folder made, the output claimed.
        const RunOptions killing =
            SignalledOnceThere(tmp.path(), SIGKILL, [&] { return !ListDir(tmp.path()).empty(); });
        const RunResult killed = RunProgram(QvbconvPath(), args, killing);
        ASSERT_EQ(killed.code, 128 + SIGKILL) << killed.err;
        ASSERT_FALSE(ListDir(tmp.path()).empty()) << "the killed run had its working folder";
        const auto names = ListDir(work.path());
        ASSERT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind(".qvbconv-", 0) == 0; }))
            << "the killed run had its temporary output beside the target";
        args = {dump};
        args.insert(args.end(), output.begin(), output.end());
        const RunResult r = Run(args);  // checks that nothing temporary is left
        ASSERT_EQ(r.code, 0) << r.err;
    }
}

// A run killed outright while it replaces the set in the caller's own
// folder leaves the old sign.txt set aside and copies of members given
// their mode (0644, not the private 0600): the next run removes them all
// and writes its set whole.
TEST_F(HostQvbconvTest, AKilledReplacementOfASetLeavesNothingTheNextRunKeeps) {
    const std::string many = SaveDump(FakeDump("many"), "many.qvb");
    const std::string dump = SaveDump(FakeDump());
    ASSERT_EQ(Run({dump, "--dir", work / "log"}).code, 0);
    {
        // Killed once a temporary of another mode than the private one is there.
        const RunOptions killing = SignalledOnceThere(tmp.path(), SIGKILL, [&] {
            for (const auto& n : ListDir(work / "log")) {
                struct stat st {};
                if (n.rfind(".qvbconv-", 0) == 0 && n.find("lock") == std::string::npos &&
                    ::lstat((work / "log/" + n).c_str(), &st) == 0 && (st.st_mode & 07777) != 0600)
                    return true;
            }
            return false;
        });
        const RunResult killed = RunProgram(program, {"--kits", kits, many, "--dir", work / "log"}, killing);
        ASSERT_EQ(killed.code, 128 + SIGKILL) << killed.err;
        for (const auto& n : ListDir(tmp.path())) RemoveAll(tmp / n);
        const RunResult r = Run({dump, "--dir", work / "log"});  // checks that nothing temporary is left
        ASSERT_EQ(r.code, 0) << r.err;
        const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
    }
}

// Two hosts at once: the second one leaves the first one's files alone.
TEST_F(HostQvbconvTest, ARunningHostsFilesAreNotRemoved) {
    const std::string hang = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string dump = SaveDump(FakeDump());
    RunResult first;
    std::thread running([&] {
        first = RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), hang}, {"TMPDIR=" + tmp.path()}, 5000, SIGTERM);
    });
    auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& n : ListDir(tmp.path())) found.push_back(tmp / n);
        for (const auto& n : ListDir(work.path()))
            if (n.rfind(".qvbconv-", 0) == 0) found.push_back(work / n);
        return found;
    };
    std::vector<std::string> before;
    for (int i = 0; i < 400 && before.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        before = temporaries();
    }
    ASSERT_EQ(before.size(), 3u) << "the first host has its working folder, its holder and temporary archive";
    const RunResult second =
        RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), dump}, {"TMPDIR=" + tmp.path()}, 30000, SIGKILL);
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_TRUE(Exists(work / "sample.qvd"));
    for (const auto& p : before) EXPECT_TRUE(Exists(p)) << p << " removed under the running host";
    running.join();
    EXPECT_EQ(first.code, 128 + SIGTERM) << first.err;
    EXPECT_TRUE(temporaries().empty());
}

// A --dir run into a folder a group shares (2775) is killed outright while
// it writes: the next run of the same user removes every leftover of it,
// whatever its mode (the copies still private or given their final mode,
// the folder of a new set and its holder, the lock file). Another member's
// run writes its set all the same and leaves them as they are, without a
// word: they are not that user's to remove (any member could have given a
// file of theirs such a name); the owner's next run removes them.
TEST_F(HostSharedFolderTest, AKilledRunsLeftoversInAGroupsFolderAreRemovedByItsUsersNextRunOnly) {
    struct Case { const char* what; bool new_set; int next; };
    const Case cases[] = {
        {"a set's folder, the owner's next run", false, 0},
        {"a set's folder, another member's next run", false, kNobody},
        {"a new set, the owner's next run", true, 0},
        {"a new set, another member's next run", true, kNobody},
    };
    const std::string many = SaveDump(FakeDump("many"), "many.qvb");
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    auto temporaries = [](const std::string& dir) {
        std::vector<std::string> found;
        for (const auto& n : ListDir(dir))
            if (n.find(".qvbconv-") != std::string::npos) found.push_back(n);
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "group");
        const std::string group = Folder("group", 02775, 0, kNogroup);
        const std::string set = c.new_set ? group + "/set" : group;
        if (!c.new_set) {
            ASSERT_EQ(RunAs(0, {dump, "--dir", set}).code, 0);
        }
        // Killed once it has many of its files in place.
        RunOptions killing;
        killing.env = {"TMPDIR=" + tmp.path()};
        killing.signal = SIGKILL;
        killing.signal_after_ms = 60000;
        killing.signal_when = [&] {
            // The copies wait in a private folder of the run's: in the
            // set's folder, or the new set's own in the group's folder.
            const std::string in = c.new_set ? group : set;
            for (const auto& n : temporaries(in)) {
                struct stat st {};
                if (::lstat((in + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                    ListDir(in + "/" + n + (c.new_set ? "/set" : "")).size() > 50)
                    return true;
            }
            return false;
        };
        ASSERT_EQ(RunProgram(program, {"--kits", kits, many, "--dir", set}, killing).code, 128 + SIGKILL);
        for (const auto& n : ListDir(tmp.path())) RemoveAll(tmp / n);
        ASSERT_FALSE(temporaries(group).empty());
        RunOptions next;
        next.env = {"TMPDIR=" + tmp.path()};
        if (c.next != 0) next.uid = c.next, next.gid = kNogroup;
        next.umask = 002;
        const RunResult r = RunProgram(program, {"--kits", kits, dump, "--dir", set}, next);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto faults = CheckSignedSet(set, kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        EXPECT_EQ(r.err, "");
        if (c.next == 0) {
            EXPECT_EQ(temporaries(group), std::vector<std::string>{}) << r.err;
            EXPECT_EQ(temporaries(set), std::vector<std::string>{}) << r.err;
            continue;
        }
        // The owner's leftovers stay, until the owner's next run.
        EXPECT_FALSE(temporaries(group).empty());
        const RunResult owners = RunAs(0, {dump, "--dir", set});
        EXPECT_EQ(owners.code, 0) << owners.err;
        EXPECT_EQ(owners.err, "");
        EXPECT_EQ(temporaries(group), std::vector<std::string>{}) << owners.err;
        EXPECT_EQ(temporaries(set), std::vector<std::string>{}) << owners.err;
    }
}

// A user who may write a shared folder without the sticky bit (a group
// member, an access list's writer) can rename another user's folder there
// to a temporary's name, and rewrite a file of that user that they may
// write (one made under umask 002) into the record of that folder, renamed
// beside it as its holder, just as a killed run leaves them. The victim's
// next run into that folder, of every kind, leaves the folder and what it
// holds as they are, and says so once.
TEST_F(HostSharedFolderTest, AForgedHolderNeverMakesTheVictimsRunRemoveTheirFolder) {
    struct Case { const char* what; const char* prefix; bool dir_output, tmpdir_there; };
    const Case cases[] = {
        {"an archive beside the dump", ".qvbconv-", false, false},
        {"a set into a folder there", ".qvbconv-", true, false},
        {"TMPDIR there", "qvbconv-", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "shared");
        const std::string shared = Folder("shared", 0777, 0);
        const std::string photos = shared + "/photos";
        ASSERT_EQ(::mkdir(photos.c_str(), 0755), 0);
        WriteFile(photos + "/crane.jpg", "the victim's own");
        WriteFile(shared + "/notes.txt", "the victim's notes");
        ASSERT_EQ(::chmod((shared + "/notes.txt").c_str(), 0664), 0);
        for (const std::string& p : {photos, photos + "/crane.jpg", shared + "/notes.txt"}) Own(p, kNobody);
        // The attacker's part.
        struct stat st {};
        ASSERT_EQ(::stat(photos.c_str(), &st), 0);
        WriteFile(shared + "/notes.txt", std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
        const std::string forged = std::string(c.prefix) + "30001-AAAAAA";
        ASSERT_EQ(::rename(photos.c_str(), (shared + "/" + forged).c_str()), 0);
        ASSERT_EQ(::rename((shared + "/notes.txt").c_str(), (shared + "/" + c.prefix + "lock-" + forged).c_str()), 0);
        // The victim's run.
        const std::string dump = shared + "/v.qvb";
        FakeDump().save(dump);
        Own(dump, kNobody);
        RunOptions options;
        options.env = {"TMPDIR=" + (c.tmpdir_there ? shared : tmp.path())};
        options.uid = kNobody, options.gid = kNogroup;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        std::vector<std::string> args{"--kits", kits, dump};
        if (c.dir_output) args.insert(args.end(), {"--dir", shared + "/out"});
        if (c.tmpdir_there) args.insert(args.end(), {"-o", shared + "/elsewhere.qvd"});
        const RunResult r = RunProgram(program, args, options);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadFile(shared + "/" + forged + "/crane.jpg"), "the victim's own") << r.err;
        EXPECT_TRUE(Exists(shared + "/" + c.prefix + "lock-" + forged));
        EXPECT_NE(r.err.find(shared + "/" + forged + " has the name of a leftover of an ended run but cannot be proven one"),
                  std::string::npos)
            << r.err;
    }
}

// Runs that share a folder from two pid namespaces (as containers do) see
// neither each other's processes nor each other's locks in /proc/locks,
// and their process ids repeat. A run of one user converts into a shared
// output folder while another user's run from another namespace waits
// there with its archive half written: the waiting run's temporary stays,
// and both runs end well. Needs unshare and setpriv.
TEST_F(HostSharedFolderTest, RunsInTwoPidNamespacesLeaveEachOthersTemporariesAlone) {
    std::string unshare;
    for (const char* dir : {"/usr/bin", "/bin"})
        if (unshare.empty() && Exists(std::string(dir) + "/unshare")) unshare = std::string(dir) + "/unshare";
    if (unshare.empty() || std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare or setpriv is not installed";
    // A /proc of its own where the system lets it be mounted; in a chroot,
    // whose root is no mount, the namespace keeps the /proc it sees.
    std::vector<std::string> pid_namespace{"--pid", "--fork", "--mount-proc"};
    auto can_make = [&](const std::vector<std::string>& args) {
        std::string command = unshare;
        for (const std::string& a : args) command += " " + a;
        return std::system((command + " true >/dev/null 2>&1").c_str()) == 0;
    };
    if (!can_make(pid_namespace)) pid_namespace.pop_back();
    if (!can_make(pid_namespace)) GTEST_SKIP() << "this system makes no pid namespace";
    // The program runs as user:group in a pid namespace of its own, behind
    // as many process ids as taken before it (so that its own differs from
    // the other run's, and is no process there).
    auto in_namespace = [&](int user, int group, int taken, std::vector<std::string> args, std::vector<std::string> env) {
        static const char kScript[] =
            "i=0; while [ $i -lt $1 ]; do true & i=$((i+1)); done; wait; "
            "u=$2; g=$3; shift 3; setpriv --reuid=\"$u\" --regid=\"$g\" --clear-groups -- \"$@\"; exit $?";
        std::vector<std::string> all = pid_namespace;
        for (const std::string& a : {std::string("/bin/sh"), std::string("-c"), std::string(kScript), std::string("sh"),
                                     std::to_string(taken), std::to_string(user), std::to_string(group), program,
                                     std::string("--kits"), kits})
            all.push_back(a);
        all.insert(all.end(), args.begin(), args.end());
        RunOptions options;
        options.env = std::move(env);
        options.env.push_back("TMPDIR=" + tmp.path());
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        return RunProgram(unshare, all, options);
    };
    const std::string shared = Folder("shared", 0777, 0);
    const std::string notes = Folder("notes", 01777, 0);
    FakeDump("wait").save(shared + "/first.qvb");
    FakeDump().save(shared + "/second.qvb");
    Own(shared + "/first.qvb", kNobody);
    Own(shared + "/second.qvb", kDaemonUser, kDaemonGroup);
    const std::string note = notes + "/first";
    RunResult first;
    std::thread running(
        [&] { first = in_namespace(kNobody, kNogroup, 100, {shared + "/first.qvb"}, {"FAKE_KIT_NOTE=" + note}); });
    for (int i = 0; i < 30000 && !Exists(note); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<std::string> temporaries;
    for (const auto& n : ListDir(shared))
        if (n.rfind(".qvbconv-", 0) == 0) temporaries.push_back(shared + "/" + n);
    const bool waiting = Exists(note);
    EXPECT_TRUE(waiting) << "the first run's kit did not start";
    EXPECT_EQ(temporaries.size(), 1u) << "the first run's archive, half written";
    const RunResult second = in_namespace(kDaemonUser, kDaemonGroup, 200, {shared + "/second.qvb"}, {});
    EXPECT_EQ(second.code, 0) << second.err;
    for (const auto& t : temporaries) EXPECT_TRUE(Exists(t)) << t << " removed under the first run";
    ::unlink(note.c_str());
    running.join();
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_TRUE(Exists(shared + "/first.qvd"));
    EXPECT_TRUE(Exists(shared + "/second.qvd"));
}


// A --dir run into a sticky folder a group shares took over the lock file
// another member's killed run left there; that member removes it (the
// owner of a file may, in a sticky folder) while the run's copies wait for
// their places. The same user's next run into the folder, of either kind,
// finds no lock there: it leaves the waiting run's files alone all the
// same, and the waiting run puts its set in place, saying nothing of files
// moved away.
TEST_F(HostSharedFolderTest, ARemovedLockFileNeverMakesTheNextRunRemoveALiveRunsCopies) {
    struct Case { const char* what; bool dir_output; };
    const Case cases[] = {{"an archive into the folder", false}, {"a set into the folder", true}};
    const std::string many = SaveDump(FakeDump("many"), "many.qvb");
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    // The run's closed copies, wherever in the folder they wait.
    std::function<std::size_t(const std::string&)> copies = [&](const std::string& dir) {
        std::size_t n = 0;
        for (const auto& name : ListDir(dir)) {
            if (name.rfind(".qvbconv-", 0) != 0 || name.find("lock") != std::string::npos) continue;
            struct stat st {};
            if (::lstat((dir + "/" + name).c_str(), &st) != 0) continue;
            n += S_ISDIR(st.st_mode) ? ListDir(dir + "/" + name).size() : 1;
        }
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "out");
        const std::string out = Folder("out", 03775, 0, kNogroup);
        ASSERT_EQ(RunAs(0, {dump, "--dir", out}).code, 0);
        const std::string lock = out + "/.qvbconv-lock";
        RemoveAll(lock);
        WriteFile(lock, "");
        Own(lock, kNobody, kNogroup);
        ASSERT_EQ(::chmod(lock.c_str(), 0660), 0);
        RunOptions first;
        first.env = {"TMPDIR=" + tmp.path()};
        first.signal = SIGSTOP;
        first.signal_after_ms = 60000;
        first.signal_when = [&] { return copies(out) > 50; };
        RunResult second;
        first.signalled = [&](int pid) {
            siginfo_t info {};
            ASSERT_EQ(::waitid(P_PID, id_t(pid), &info, WSTOPPED | WNOWAIT), 0);
            ASSERT_EQ(::unlink(lock.c_str()), 0);  // its owner removes it
            std::vector<std::string> args{"--kits", kits, dump};
            if (c.dir_output) args.insert(args.end(), {"--dir", out});
            else args.insert(args.end(), {"-o", out + "/x.qvd"});
            RunOptions next;
            next.env = {"TMPDIR=" + tmp.path()};
            next.signal = SIGKILL;
            next.signal_after_ms = 60000;
            second = RunProgram(program, args, next);
            ::kill(pid, SIGCONT);
        };
        const RunResult r = RunProgram(program, {"--kits", kits, many, "--dir", out}, first);
        EXPECT_EQ(second.code, 0) << second.err;
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("is gone"), std::string::npos) << r.err;
        EXPECT_TRUE(Exists(out + "/sign.txt"));
        if (!c.dir_output) {
            const auto faults = CheckSignedSet(out, kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        }
    }
}

} // namespace
} // namespace qvx::host::test
