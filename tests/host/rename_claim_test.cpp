// A name taken only while it is free, also where the file system refuses
// RENAME_NOREPLACE: each way of taking it (the flag, a link, an empty
// claim; for a folder the flag or an empty claim) moves the file or folder
// itself to a free name, mode and all, and leaves a name that something
// holds (a file, a folder, a link, a dangling link, a FIFO) as it is,
// failing with EEXIST.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_util.h"
#include "host_test_util.h"
#include "rename_claim.h"

namespace qvx::host::test {
namespace {

struct Way {
    const char* what;
    std::function<int(int dirfd, const std::string& from, const std::string& to)> take;
};

// What can hold the name wanted: made at path.
struct Holder {
    const char* what;
    std::function<void(const std::string& path)> make;
};

const std::vector<Holder>& Holders() {
    static const std::vector<Holder> holders = {
        {"a file", [](const std::string& p) { WriteFile(p, "another's"); }},
        {"an empty file", [](const std::string& p) { WriteFile(p, ""); }},
        {"an empty folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
        {"a folder with a file",
         [](const std::string& p) {
             ASSERT_EQ(::mkdir(p.c_str(), 0755), 0);
             WriteFile(p + "/f", "x");
         }},
        {"a link", [](const std::string& p) { ASSERT_EQ(::symlink("/etc/hostname", p.c_str()), 0); }},
        {"a dangling link", [](const std::string& p) { ASSERT_EQ(::symlink("nowhere", p.c_str()), 0); }},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    };
    return holders;
}

struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(HostRenameClaim, TheFlagIsTakenForRefusedOnlyWhereTheSystemRefusesIt) {
    for (const int err : {EINVAL, ENOSYS, EPERM}) EXPECT_TRUE(RenameFlagsRefused(err)) << err;
    for (const int err : {EEXIST, EACCES, EXDEV, ENOENT, ENOTEMPTY, EBUSY}) EXPECT_FALSE(RenameFlagsRefused(err)) << err;
}

TEST(HostRenameClaim, AFileTakesAFreeNameOnlyWhileItIsFree) {
    const Way ways[] = {
        {"the flag", [](int d, const std::string& f, const std::string& t) { return RenameFileNoReplace(d, f, t); }},
        {"a link", [](int d, const std::string& f, const std::string& t) { return LinkFileNoReplace(d, f, t); }},
        {"an empty claim", ClaimThenRenameFile},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        {
            ScratchDir dir;
            WriteFile(dir / ".tmp", "the archive");
            ASSERT_EQ(::chmod((dir / ".tmp").c_str(), 0640), 0);
            const struct stat made = Lstat(dir / ".tmp");
            const FolderRef folder = OpenFolder(dir.path());
            ASSERT_EQ(way.take(folder->fd(), ".tmp", "out.qvd"), 0);
            EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out.qvd"});
            const struct stat moved = Lstat(dir / "out.qvd");
            EXPECT_TRUE(SameInode(moved, made));
            EXPECT_EQ(moved.st_mode, made.st_mode);
            EXPECT_EQ(moved.st_nlink, 1u);
            EXPECT_EQ(ReadFile(dir / "out.qvd"), "the archive");
        }
        for (const auto& holder : Holders()) {
            SCOPED_TRACE(holder.what);
            ScratchDir dir;
            WriteFile(dir / ".tmp", "the archive");
            holder.make(dir / "out.qvd");
            const struct stat made = Lstat(dir / ".tmp"), there = Lstat(dir / "out.qvd");
            const FolderRef folder = OpenFolder(dir.path());
            EXPECT_EQ(way.take(folder->fd(), ".tmp", "out.qvd"), EEXIST);
            EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{".tmp", "out.qvd"}));
            EXPECT_TRUE(SameInode(Lstat(dir / ".tmp"), made));
            const struct stat now = Lstat(dir / "out.qvd");
            EXPECT_TRUE(SameInode(now, there));
            EXPECT_EQ(now.st_size, there.st_size);
        }
    }
}

TEST(HostRenameClaim, AFolderTakesAFreeNameOnlyWhileItIsFree) {
    const Way ways[] = {
        {"the flag",
         [](int d, const std::string& f, const std::string& t) { return RenameFolderNoReplace(d, f, d, t); }},
        {"an empty claim",
         [](int d, const std::string& f, const std::string& t) { return ClaimThenRenameFolder(d, f, d, t); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        {
            ScratchDir dir;
            ASSERT_EQ(::mkdir((dir / ".tmp").c_str(), 02750), 0);
            WriteFile(dir / ".tmp/root.xml", "<Device/>");
            const struct stat made = Lstat(dir / ".tmp");
            const FolderRef folder = OpenFolder(dir.path());
            ASSERT_EQ(way.take(folder->fd(), ".tmp", "log"), 0);
            EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"log"});
            const struct stat moved = Lstat(dir / "log");
            EXPECT_TRUE(SameInode(moved, made));
            EXPECT_EQ(moved.st_mode, made.st_mode);
            EXPECT_EQ(ReadFile(dir / "log/root.xml"), "<Device/>");
        }
        for (const auto& holder : Holders()) {
            SCOPED_TRACE(holder.what);
            ScratchDir dir;
            ASSERT_EQ(::mkdir((dir / ".tmp").c_str(), 0755), 0);
            WriteFile(dir / ".tmp/root.xml", "<Device/>");
            holder.make(dir / "log");
            const struct stat made = Lstat(dir / ".tmp"), there = Lstat(dir / "log");
            const FolderRef folder = OpenFolder(dir.path());
            EXPECT_EQ(way.take(folder->fd(), ".tmp", "log"), EEXIST);
            EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{".tmp", "log"}));
            EXPECT_TRUE(SameInode(Lstat(dir / ".tmp"), made));
            EXPECT_TRUE(SameInode(Lstat(dir / "log"), there));
            EXPECT_EQ(ListDir(dir / ".tmp"), std::vector<std::string>{"root.xml"});
        }
    }
}

// A folder moves into another folder of the same file system by its claim
// too.
TEST(HostRenameClaim, AFolderTakesItsNameInAnotherFolderByItsClaim) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir((dir / "private").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "private/log").c_str(), 0755), 0);
    const struct stat made = Lstat(dir / "private/log");
    const FolderRef from = OpenFolder(dir / "private");
    const FolderRef to = OpenFolder(dir.path());
    ASSERT_EQ(ClaimThenRenameFolder(from->fd(), "log", to->fd(), "log"), 0);
    EXPECT_TRUE(ListDir(dir / "private").empty());
    EXPECT_TRUE(SameInode(Lstat(dir / "log"), made));
}

} // namespace
} // namespace qvx::host::test
