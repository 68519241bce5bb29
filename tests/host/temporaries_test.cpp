// A run's own temporaries: locked, marked and private until they take
// their place (temporaries).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "interpose.h"
#include "output_target.h"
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

} // namespace
} // namespace qvx::host::test
