// Temporaries of ended runs: removed only where they are provably an
// ended run's own and no live run holds them (stale_temporaries).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "output_target.h"
#include "progress.h"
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
            EXPECT_EQ(notes[0].rfind(left + " is a leftover of an ended run that cannot be removed safely: left as it is (", 0),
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
        {"one of the caller's", 1, 0, " is a leftover of an ended run that cannot be removed safely: left as it is ("},
        {"300 of the caller's", 300, 0, "300 leftovers of ended runs in "},
        {"300 of another user's", 0, 300, nullptr},
        {"2 of the caller's, 300 of another user's", 2, 300, "2 leftovers of ended runs in "},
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
            EXPECT_EQ(notes[0].rfind(c.said + scratch.path() + " cannot be removed safely: left as they are (such as ", 0),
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
            EXPECT_EQ(notes[0].rfind(left + " is a leftover of an ended run that cannot be removed safely: left as it is", 0),
                      0u)
                << notes[0];
        }
    }
}

} // namespace
} // namespace qvx::host::test
