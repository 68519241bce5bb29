// Locks where the file system refuses them (file_lock).
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_test_util.h"
#include "interpose.h"
#include "output_target.h"
#include "sign_list.h"
#include "stale_temporaries.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

// Where the file system takes an exclusive lock only through a descriptor
// open for writing (NFS), or gives no locks at all, a run still makes,
// locks as far as it can and removes its temporaries, and takes its output
// folder's lock (through the lock file opened for writing); it says when it
// could not lock the folder. The leftovers of an ended run are removed
// where their locks can be seen free, and never where they cannot.
TEST(HostLocks, WhereTheFileSystemRefusesALockARunStillWorksAndStaysSafe) {
    struct Case { const char* what; Locks locks; bool folder_locked, leftovers_removed; };
    const Case cases[] = {
        {"an exclusive lock only for writing (NFS)", Locks::kNfs, true, true},
        {"no locks at all", Locks::kNone, false, false},
    };
    struct LocksAsGiven {
        ~LocksAsGiven() { g_locks = Locks::kLocal; }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ::chmod(dir.path().c_str(), 0755);
        ::mkdir((dir / "set").c_str(), 0755);
        // An ended run's leftovers: a file, and a folder its holder records.
        const std::string ended = std::to_string(EndedProcess());
        const std::string file = dir / (".qvbconv-" + ended + "-FiLe00"), folder = dir / (".qvbconv-" + ended + "-FoLd00");
        WriteFile(file, "left");
        ::chmod(file.c_str(), 01600);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 01700), 0);
        WriteFile(folder + "/root.xml", "left");
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        const std::string holder = dir / (".qvbconv-lock-.qvbconv-" + ended + "-FoLd00");
        WriteFile(holder, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
        g_locks = c.locks;
        const FolderRef held = OpenFolder(dir.path());
        std::string made;
        {
            TempDir temporary(held, ".qvbconv-");
            TempFile copy(temporary.folder(), ".qvbconv-");
            made = temporary.name();
            std::fputs("new", copy.stream());
            copy.commit("root.xml");
            for (const char* target : {"set", "newset"}) {
                SCOPED_TRACE(target);
                OutputFolderLock lock(held, target, ".qvbconv-", {});
                EXPECT_EQ(lock.unlocked().empty(), c.folder_locked) << lock.unlocked();
                const std::string lock_file = std::string(target) == "set" ? dir / "set/.qvbconv-lock" : dir / ".qvbconv-lock-newset";
                if (c.folder_locked) {
                    EXPECT_FALSE(LockFreeFor(lock_file)) << "held";
                }
            }
            RemoveStaleTemporaries(*held, ".qvbconv-");
            EXPECT_TRUE(Exists(dir / made)) << "the run's own";
        }
        EXPECT_FALSE(Exists(dir / made)) << "removed by its run";
        EXPECT_FALSE(Exists(dir / (".qvbconv-lock-" + made))) << "its holder too";
        EXPECT_EQ(Exists(file), !c.leftovers_removed);
        EXPECT_EQ(Exists(folder), !c.leftovers_removed);
        EXPECT_EQ(Exists(holder), !c.leftovers_removed);
        g_locks = Locks::kLocal;
        EXPECT_EQ(ListDir(dir / "set"), std::vector<std::string>{}) << "no lock file left";
    }
}

} // namespace
} // namespace qvx::host::test
