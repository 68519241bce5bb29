// The lock file of an output folder (folder_lock).
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_test_util.h"
#include "output_target.h"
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

} // namespace
} // namespace qvx::host::test
