// A run's own temporaries: locked, marked and private until they take
// their place (temporaries).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>

#include "cleanup.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "interpose.h"
#include "kit_library.h"
#include "output_limits.h"
#include "output_target.h"
#include "qvbconv_fixture.h"
#include "sign_list.h"
#include "stale_temporaries.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

// A temporary folder or file is locked from the moment it exists, also when
// another run's stale-temporaries check holds its lock for a moment as it is
// made: the run waits for that moment to pass, and holds it from then on.
TEST(HostTemporaries, AreLockedEvenWhenTheirLockIsBusyAtFirst) {
    ScratchDir dir;
    struct Case { const char* what; std::function<std::string()> make; };
    std::optional<TempDir> folder;
    std::optional<TempFile> file;
    const Case cases[] = {
        {"a folder", [&] { folder.emplace(OpenFolder(dir.path()), "qvbconv-"); return dir / folder->name(); }},
        {"a file", [&] { file.emplace(OpenFolder(dir.path()), ".qvbconv-"); return dir / file->name(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_flock_busy_tries = 1;
        const std::string path = c.make();
        g_flock_busy_tries = 0;
        EXPECT_FALSE(LockFreeFor(path)) << path;
    }
}

// A temporary is never taken for an ended run's leftover in the moment
// between its making and its lock: another run of the same user that looks
// for leftovers right then (a run of qvbconv that writes its archive and
// its work folder there, at the temporary's first lock) leaves it alone,
// file or folder.
TEST(HostTemporaries, AreNeverTakenForLeftoversBeforeTheyAreLocked) {
    ScratchDir dir;
    const std::string dump = dir / "other.qvb";
    FakeDump().save(dump);
    struct Case { const char* what; std::function<std::string()> make; };
    std::optional<TempDir> folder;
    std::optional<TempFile> file;
    const Case cases[] = {
        {"a folder", [&] { folder.emplace(OpenFolder(dir.path()), "qvbconv-"); return dir / folder->name(); }},
        {"a file", [&] { file.emplace(OpenFolder(dir.path()), ".qvbconv-"); return dir / file->name(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult other;
        g_before_next_lock = [&] {
            other = RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), dump, "-o", dir / "other.qvd"}, {"TMPDIR=" + dir.path()});
        };
        const std::string path = c.make();
        g_before_next_lock = nullptr;
        EXPECT_EQ(other.code, 0) << other.err;
        EXPECT_TRUE(Exists(path)) << "removed by the other run";
        EXPECT_FALSE(LockFreeFor(path)) << path;
    }
}

// Where the file system refuses the temporaries' mark on a file, a run
// still makes, fills and commits its files, with the modes they are to
// have; only, a leftover of such a run cannot be proven one: the next run
// leaves it and says so.
TEST(HostTemporaries, WhereTheFileSystemRefusesTheMarkARunStillWorks) {
    struct Refusing {
        Refusing() { g_refuse_sticky_files = true; }
        ~Refusing() { g_refuse_sticky_files = false; }
    } refusing;
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);
    std::string left;
    {
        TempFile file(OpenFolder(dir.path()), ".qvbconv-");
        ASSERT_GE(std::fputs("new", file.stream()), 0);
        file.commit("out.xml");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out.xml").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~ProcessUmask()) << std::oct << (st.st_mode & 07777);
        // One as a killed run leaves it (not removed by its run here).
        TempFile other(OpenFolder(dir.path()), ".qvbconv-");
        left = dir / other.name();
        ASSERT_EQ(::stat(left.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
        ASSERT_EQ(::link(left.c_str(), (dir / "kept").c_str()), 0);
    }
    ASSERT_EQ(::rename((dir / "kept").c_str(), left.c_str()), 0);
    CleanupRegistry::instance().take_notes();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Another run's look for leftovers.
        RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
        ::_exit(Exists(left) && CleanupRegistry::instance().take_notes().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "left, and said";
}

// A temporary file is private (0600, with the sticky bit that marks the
// host's temporaries) until it takes its place: a copy waiting in a shared
// folder is never readable by more users than the file it replaces. Then
// it takes the replaced file's mode (but the sticky bit, which means
// nothing on a file), or, new, the usual one (0666 less the umask), and the
// mark goes.
TEST(HostTemporaries, AFileStaysPrivateUntilItTakesItsPlace) {
    ScratchDir dir;
    const mode_t usual = 0666 & ~ProcessUmask();
    struct Case { const char* what; bool sync; int old_mode; mode_t after; };
    const Case cases[] = {
        {"a new file, synced", true, -1, usual},
        {"a new file, not synced", false, -1, usual},
        {"replacing a private file", false, 0600, 0600},
        {"replacing a file of the owner and its group", true, 0640, 0640},
        // The mark a killed run's file may keep at its final name goes.
        {"replacing a file with the sticky bit", false, 01644, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string final_path = dir / "out.xml";
        ::unlink(final_path.c_str());
        if (c.old_mode >= 0) {
            WriteFile(final_path, "old");
            ASSERT_EQ(::chmod(final_path.c_str(), mode_t(c.old_mode)), 0);
        }
        TempFile file(OpenFolder(dir.path()), ".qvbconv-");
        ASSERT_GE(std::fputs("new", file.stream()), 0);
        file.close(c.sync);
        struct stat st {};
        ASSERT_EQ(::stat((dir / file.name()).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 01600u) << std::oct << (st.st_mode & 07777);
        file.commit("out.xml");
        ASSERT_EQ(::stat(final_path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << (st.st_mode & 07777);
    }
}

// ---- qvbconv as users run it ------------------------------------------------

// The name of the run's temporary in dir that kind (S_IFDIR, S_IFREG)
// and prefix describe, or "" while there is none.
std::string TemporaryIn(const std::string& dir, const std::string& prefix, mode_t kind) {
    for (const auto& n : ListDir(dir)) {
        struct stat st {};
        if (n.rfind(prefix, 0) == 0 && n.find("lock") == std::string::npos &&
            ::lstat((dir + "/" + n).c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind)
            return n;
    }
    return "";
}

// A run's temporaries lie in a folder where others may rename entries (one
// its group may write to, without the sticky bit), used as TMPDIR, as the
// folder of a new --dir set or of the archive. Another member of the group
// moves the run's temporary away and gives one of the caller's own folders
// or files its name; then a signal ends the run, or it ends on its own (a
// set or archive whose temporary is no longer its own is not put in
// place). The run removes only what is still its own: the caller's folder
// or file stays whole, and the run says what it left and where.
TEST_F(HostQvbconvTest, ARunRemovesOnlyWhatIsStillItsOwn) {
    enum class Place { kWorkFolder, kNewSet, kArchive };
    struct Case { const char* what; Place place; };
    const Case cases[] = {
        {"the work folder in TMPDIR", Place::kWorkFolder},
        {"the new --dir set under its temporary name", Place::kNewSet},
        {"the archive's temporary file", Place::kArchive},
    };
    for (const auto& c : cases) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXCPU, 0}) {
            SCOPED_TRACE(std::string(c.what) + (sig ? ", signal " + std::to_string(sig) : ", the run ends on its own"));
            ScratchDir scratch;
            const std::string shared = scratch / "shared";
            ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
            const bool folder = c.place != Place::kArchive;
            const std::string mine = shared + "/mine";
            if (folder) {
                ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
                for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteFile(mine + "/" + n, n);
            } else {
                WriteFile(mine, "the caller's own file");
                ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
            }
            const std::string before = ReadFile(folder ? mine + "/b.txt" : mine);
            std::vector<std::string> args{"--kits", kits, SaveDump(FakeDump("wait"))};
            RunOptions options;
            // The kit makes this file and waits while it is there.
            const std::string converting = scratch / "converting";
            options.env = {"TMPDIR=" + (c.place == Place::kWorkFolder ? shared : tmp.path()),
                           "FAKE_KIT_NOTE=" + converting};
            switch (c.place) {
            case Place::kWorkFolder: args.insert(args.end(), {"-o", work / "out.qvd"}); break;
            case Place::kNewSet: args.insert(args.end(), {"--dir", shared + "/set"}); break;
            case Place::kArchive: args.insert(args.end(), {"-o", shared + "/out.qvd"}); break;
            }
            // As the other member would, while the run converts.
            std::string taken;
            options.signal = sig ? sig : SIGKILL;
            options.signal_after_ms = 60000;
            options.signal_when = [&] {
                if (!taken.empty() || !Exists(converting)) return false;
                const std::string prefix = c.place == Place::kWorkFolder ? "qvbconv-" : ".qvbconv-";
                const std::string name = TemporaryIn(shared, prefix, folder ? S_IFDIR : S_IFREG);
                EXPECT_FALSE(name.empty()) << "no temporary while the run converts";
                // A folder the run holds (its holder is made then).
                EXPECT_TRUE(!folder || Exists(shared + "/" + prefix + "lock-" + name));
                EXPECT_EQ(::rename((shared + "/" + name).c_str(), (shared + "/away").c_str()), 0) << name;
                EXPECT_EQ(::rename(mine.c_str(), (shared + "/" + name).c_str()), 0) << name;
                taken = name;
                if (sig != 0) return true;
                ::unlink(converting.c_str());  // the kit goes on
                return false;
            };
            const RunResult r = RunProgram(program, args, options);
            ASSERT_FALSE(taken.empty()) << r.err;
            if (sig) {
                EXPECT_EQ(r.code, 128 + sig) << r.err;
                // What was left said first: the run's last word stays its last line.
                EXPECT_EQ(r.err.rfind("\nqvbconv: ", 0), 0u) << r.err;
                const std::string last = "qvbconv: interrupted, nothing written\n";
                EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), last.size())), last) << r.err;
            } else if (c.place == Place::kWorkFolder) {
                EXPECT_EQ(r.code, 0) << r.err;
            } else {
                EXPECT_EQ(r.code, kExitOutput) << r.err;
                // The failure is the last line.
                const auto last = r.err.rfind("\nqvbconv: ", r.err.size() - 2);
                EXPECT_NE(r.err.find(std::string("not the ") + (folder ? "folder" : "file") + " this run made: ",
                                     last == std::string::npos ? 0 : last),
                          std::string::npos)
                    << r.err;
            }
            const std::string kept = shared + "/" + taken;
            EXPECT_EQ(ReadFile(folder ? kept + "/b.txt" : kept), before) << "the caller's own " << (folder ? "folder" : "file");
            if (folder) {
                EXPECT_EQ(ListDir(kept), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
            }
            EXPECT_NE(r.err.find("qvbconv: " + kept + " is not the " + (folder ? "folder" : "file") +
                                 " this run made any more: left as it is"),
                      std::string::npos)
                << r.err;
            if (folder) {
                EXPECT_TRUE(ListDir(shared + "/away").empty()) << "the run's own folder is emptied";
                EXPECT_NE(r.err.find("this run's folder, emptied, is now " + shared + "/away"), std::string::npos)
                    << r.err;
            }
        }
    }
}

// Another member of the group takes the name of the run's work folder the
// moment the run has made it in a TMPDIR where they may rename entries,
// before the run opens it: they move the folder away and leave nothing, a
// symbolic link, or one of the caller's own folders (empty and private,
// with files, or another run's work folder just made) in its place. The
// run works in no folder but one it made itself: it leaves what stands at
// that name as it is, says so, and converts in a folder made anew.
TEST_F(HostQvbconvTest, AWorkFolderReplacedAsSoonAsItIsMadeIsNeitherWorkedInNorRemoved) {
    struct Case {
        const char* what;
        const char* put;           // what the other puts in its place ("" nothing, "link", "empty", "files", "run")
        const char* note;          // what the run says of the name
    };
    const Case cases[] = {
        {"moved away", "", " is gone: this run's folder was moved away"},
        {"a symbolic link to the caller's folder", "link", " is not the folder this run made any more: left as it is"},
        {"the caller's empty private folder", "empty", " is not the folder this run made any more: left as it is"},
        {"the caller's folder with files", "files", " is not the folder this run made any more: left as it is"},
        {"another run's work folder, just made", "run", " is not the folder this run made any more: left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        const std::string shared = scratch / "shared", mine = scratch / "mine";
        ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
        if (std::string(c.put) == "files")
            for (const char* n : {"a.txt", "b.txt"}) WriteFile(mine + "/" + n, n);
        // A run holds its work folder locked from the moment it has opened it.
        UniqueFd other_run;
        if (std::string(c.put) == "run") {
            ASSERT_EQ(::chmod(mine.c_str(), 01700), 0);
            other_run.reset(::open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_EQ(::flock(other_run.get(), LOCK_EX), 0);
        }
        ::unlink((work / "out.qvd").c_str());
        RunOptions options;
        options.env = {"TMPDIR=" + shared};
        const std::string held = scratch / "held";
        PauseAt(options, "mkdirat", "qvbconv-*", held);
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        std::string taken;
        options.signal_when = [&] {
            if (!taken.empty() || !Exists(held)) return false;
            taken = TemporaryIn(shared, "qvbconv-", S_IFDIR);
            EXPECT_FALSE(taken.empty()) << "held, but no folder made";
            const std::string place = shared + "/" + taken;
            EXPECT_EQ(::rename(place.c_str(), (scratch / "away").c_str()), 0);
            const std::string put = c.put;
            if (put == "link") {
                EXPECT_EQ(::symlink(mine.c_str(), place.c_str()), 0);
            } else if (!put.empty()) {
                EXPECT_EQ(::rename(mine.c_str(), place.c_str()), 0);
            }
            ::unlink(held.c_str());  // the run goes on
            return false;
        };
        const RunResult r = RunProgram(program, {"--kits", kits, SaveDump(FakeDump()), "-o", work / "out.qvd"}, options);
        ASSERT_FALSE(taken.empty()) << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(Exists(work / "out.qvd"));
        const std::string place = shared + "/" + taken;
        EXPECT_NE(r.err.find("qvbconv: " + place + c.note + "\n"), std::string::npos) << r.err;
        // What stands at the name is as the other left it.
        std::vector<std::string> left{taken};
        if (std::string(c.put).empty()) left.clear();
        EXPECT_EQ(ListDir(shared), left) << "the run's own folder is removed";
        const std::string put = c.put;
        if (put == "link") {
            EXPECT_EQ(Exists(mine), true);
            struct stat st {};
            EXPECT_EQ(::lstat(place.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        } else if (put == "empty" || put == "run") {
            EXPECT_TRUE(Exists(place)) << "the caller's empty folder is removed";
        } else if (put == "files") {
            EXPECT_EQ(ListDir(place), (std::vector<std::string>{"a.txt", "b.txt"}));
            EXPECT_EQ(ReadFile(place + "/b.txt"), "b.txt");
        }
    }
}

// Another user moves TMPDIR itself away while the run converts (it may, in
// a folder the group may write to): the run's work folder is removed from
// where TMPDIR went, at the end of the run and at a signal alike.
TEST_F(HostQvbconvTest, TheWorkFolderIsRemovedWhereverTmpdirWasMovedTo) {
    struct Case { const char* what; int signal; };
    const Case cases[] = {
        {"the run ends on its own", 0},
        {"a signal ends the run", SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
        const std::string tmpdir = scratch / "tmpdir", moved = scratch / "moved";
        ASSERT_EQ(::mkdir(tmpdir.c_str(), 0777), 0);
        ::unlink((work / "sample.qvd").c_str());
        RunOptions options;
        // The kit makes this file and waits while it is there.
        const std::string converting = scratch / "converting";
        options.env = {"TMPDIR=" + tmpdir, "FAKE_KIT_NOTE=" + converting};
        options.signal = c.signal != 0 ? c.signal : SIGKILL;
        options.signal_after_ms = 60000;
        bool done = false;
        options.signal_when = [&] {
            if (done || !Exists(converting)) return false;
            EXPECT_FALSE(ListDir(tmpdir).empty()) << "no work folder while the run converts";
            done = ::rename(tmpdir.c_str(), moved.c_str()) == 0;
            EXPECT_TRUE(done) << std::strerror(errno);
            if (c.signal != 0) return true;
            ::unlink(converting.c_str());  // the kit goes on
            return false;
        };
        const RunResult r = RunProgram(program, {"--kits", kits, SaveDump(FakeDump("wait"))}, options);
        ASSERT_TRUE(done) << r.err;
        EXPECT_EQ(r.code, c.signal != 0 ? 128 + c.signal : 0) << r.err;
        EXPECT_EQ(ListDir(moved), std::vector<std::string>{}) << "the work folder is left in the moved TMPDIR";
        EXPECT_EQ(Exists(work / "sample.qvd"), c.signal == 0);
    }
}

// A TMPDIR where the caller may not make the work folder is named as it
// was given: the root folder as "/" (it was "/.").
TEST_F(HostSharedFolderTest, ATempRootThatCannotTakeTheWorkFolderIsNamedAsGiven) {
    struct Case { const char* tmpdir; const char* shown; };
    const Case cases[] = {
        {"/", "/"},
        {"/proc/", "/proc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir);
        RunOptions options;
        options.uid = kNobody;
        options.gid = kNogroup;
        options.env = {std::string("TMPDIR=") + c.tmpdir};
        const RunResult r = RunProgram(program, {"--kits", kits, SaveDump(FakeDump()), "-o", tmp / "out.qvd"}, options);
        EXPECT_EQ(r.code, kExitConversion) << r.err;
        EXPECT_NE(r.err.find(std::string("cannot create a temporary folder in ") + c.shown + ": "), std::string::npos)
            << r.err;
    }
}

} // namespace
} // namespace qvx::host::test
