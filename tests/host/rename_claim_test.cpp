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
#include <csignal>
#include <cstring>
#include <set>

#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"
#include "rename_claim.h"
#include "temporaries.h"
#include "sign_digest.h"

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
        {"an empty claim", [](int d, const std::string& f, const std::string& t) { return ClaimThenRenameFile(d, f, t); }},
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

// ---- qvbconv as users run it ------------------------------------------------

// A file system without RENAME_NOREPLACE (NFS, FUSE, CephFS, older ZFS:
// EINVAL; a seccomp filter: ENOSYS, EPERM), also one without hard links:
// something put at the name of a new --dir folder while the run converts
// (a folder, a file, a link) keeps that name, as elsewhere: the run fails
// with exit code 9 saying the name is taken, leaves what was put there as
// it is and nothing of its own.
TEST_F(HostQvbconvTest, ANameTakenWhileANewFolderIsMadeIsLeftAlsoWithoutRenameNoReplace) {
    const std::string dump = SaveDump(FakeDump(), "crane.qvb");
    struct Case { const char* rename_error; const char* link_error; std::string put; };
    const Case cases[] = {
        {"", "", "folder"},      {"EINVAL", "", "folder"}, {"EINVAL", "", "file"},       {"EINVAL", "", "link"},
        {"ENOSYS", "", "folder"}, {"EPERM", "", "file"},   {"EINVAL", "EPERM", "folder"},
    };
    for (const auto& c : cases) {
        const std::string& put = c.put;
        SCOPED_TRACE(std::string(c.rename_error) + " " + c.link_error + ": " + put);
        const std::string log = work / "log";
        RemoveAll(log);
        ScratchDir notes;
        RunOptions options;
        if (*c.rename_error) RefuseRenameFlags(options, c.rename_error, c.link_error, notes / "refused");
        const std::string held = notes / "held";
        PauseAt(options, "unlinkat", "fram.bin", held);
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        bool acted = false;
        options.signal_when = [&] {
            if (acted || !Exists(held)) return false;
            acted = true;
            if (put == "folder") {
                EXPECT_EQ(::mkdir(log.c_str(), 0755), 0);
                WriteFile(log + "/mine.txt", "mine");
            } else if (put == "file") {
                WriteFile(log, "mine");
            } else {
                EXPECT_EQ(::symlink("nowhere", log.c_str()), 0);
            }
            ::unlink(held.c_str());  // the run goes on
            return false;
        };
        const RunResult r = Run({dump, "--dir", log}, options);
        ASSERT_TRUE(acted) << r.err;
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find("cannot write " + log + ": already exists"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("already exists: "), std::string::npos) << r.err;
        struct stat st {};
        ASSERT_EQ(::lstat(log.c_str(), &st), 0);
        if (put == "folder") {
            EXPECT_EQ(ListDir(log), std::vector<std::string>{"mine.txt"});
        } else if (put == "file") {
            EXPECT_EQ(ReadFile(log), "mine");
        } else {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"crane.qvb", "log"}));
        if (*c.rename_error) {
            EXPECT_NE(ReadFile(notes / "refused").find("renameat2 log\n"), std::string::npos) << "the flag was not refused";
        }
    }
}

// On a file system without RENAME_NOREPLACE (NFS, FUSE, CephFS, older ZFS:
// EINVAL; a seccomp filter: ENOSYS, EPERM), also on one without hard links,
// a new archive, a new --dir set and the members a set adds to an existing
// folder take their names as on any other: the run succeeds, and each gets
// what touch and mkdir give in its folder (a setgid folder of another
// group, with or without a default access list), the archive and the sets
// whole and signed, nothing temporary left.
TEST_F(HostSharedFolderTest, WithoutRenameNoReplaceTheOutputTakesItsNamesAsElsewhere) {
    const bool lists = AccessListsWork(work.path());
    struct Case { const char* rename_error; const char* link_error; const char* defaults; };
    const Case cases[] = {
        {"EINVAL", "", nullptr},     {"ENOSYS", "", nullptr},
        {"EPERM", "", nullptr},      {"EINVAL", "EPERM", nullptr},
        {"ENOSYS", "EOPNOTSUPP", nullptr},
        {"EINVAL", "", "d:u::rwx,d:g::rw-,d:o::---"},
        {"EPERM", "ENOSYS", "d:u::rwx,d:g::rw-,d:o::---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rename_error) + " " + c.link_error + ", defaults " + (c.defaults ? c.defaults : "none"));
        if (c.defaults && !lists) continue;
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string f = Folder("f", 02775, 0, 100);
        if (c.defaults) {
            ASSERT_EQ(std::system(("setfacl -m " + std::string(c.defaults) + " " + f).c_str()), 0);
        }
        const std::string dump = SaveDump(FakeDump(), "f/crane.qvb");
        RunOptions options;
        options.umask = 027;
        const RunResult made = RunProgram(
            "/bin/sh", {"-c", "touch " + f + "/file && mkdir " + f + "/folder " + f + "/old && touch " + f +
                                  "/folder/file " + f + "/old/file"},
            options);
        ASSERT_EQ(made.code, 0) << made.err;
        ScratchDir notes;
        RefuseRenameFlags(options, c.rename_error, c.link_error, notes / "refused");
        const RunResult archive = Run({dump, "-o", f + "/out.qvd"}, options);
        ASSERT_EQ(archive.code, 0) << archive.err;
        EXPECT_EQ(AccessState(f + "/out.qvd"), AccessState(f + "/file"));
        const std::string extracted = Extract(f + "/out.qvd");
        EXPECT_TRUE(CheckSignedSet(extracted, kDefaultSignKey, kDefaultSignSalt).empty());
        const RunResult set = Run({dump, "--dir", f + "/set"}, options);
        ASSERT_EQ(set.code, 0) << set.err;
        EXPECT_EQ(AccessState(f + "/set"), AccessState(f + "/folder"));
        EXPECT_EQ(AsSet(ListDir(f + "/set")), kFakeSet);
        for (const auto& n : kFakeSet) EXPECT_EQ(AccessState(f + "/set/" + n), AccessState(f + "/folder/file")) << n;
        EXPECT_TRUE(CheckSignedSet(f + "/set", kDefaultSignKey, kDefaultSignSalt).empty());
        const RunResult added = Run({dump, "--dir", f + "/old"}, options);
        ASSERT_EQ(added.code, 0) << added.err;
        std::set<std::string> old_set = kFakeSet;
        old_set.insert("file");
        EXPECT_EQ(AsSet(ListDir(f + "/old")), old_set);
        for (const auto& n : kFakeSet) EXPECT_EQ(AccessState(f + "/old/" + n), AccessState(f + "/old/file")) << n;
        EXPECT_TRUE(CheckSignedSet(f + "/old", kDefaultSignKey, kDefaultSignSalt).empty());
        // Each took its name the other way.
        const std::string refused = ReadFile(notes / "refused");
        for (const std::string name : {"out.qvd", "set", "root.xml", "sign.txt"}) {
            EXPECT_NE(refused.find("renameat2 " + name + "\n"), std::string::npos) << name << " took no other way";
        }
        if (*c.link_error) {
            EXPECT_NE(refused.find("linkat out.qvd\n"), std::string::npos) << refused;
        }
    }
}

// Where RENAME_NOREPLACE is refused, a run killed between making its claim
// at the output's name and the rename onto it leaves the claim there. The
// next run takes the name as a free one: the new archive or set gets what
// a new one gets there, as one made where the flag is given does.
TEST_F(HostQvbconvTest, AClaimAKilledRunLeftAtTheOutputsNameIsAFreeName) {
    const std::string dump = SaveDump(FakeDump());
    ScratchDir notes;
    // What a new archive and set get here.
    ASSERT_EQ(Run({dump, "-o", work / "fresh.qvd"}).code, 0);
    ASSERT_EQ(Run({dump, "--dir", work / "fresh"}).code, 0);
    struct stat fresh_file {}, fresh_folder {};
    ASSERT_EQ(::stat((work / "fresh.qvd").c_str(), &fresh_file), 0);
    ASSERT_EQ(::stat((work / "fresh").c_str(), &fresh_folder), 0);
    // The claims as such a run leaves them.
    ASSERT_EQ(::mkdir((work / "set").c_str(), 01700), 0);
    WriteFile(work / "new.qvd", "");
    ASSERT_EQ(::chmod((work / "new.qvd").c_str(), kTemporaryFileMode), 0);
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "without RENAME_NOREPLACE" : "with it");
        RunOptions options;
        if (refused) RefuseRenameFlags(options, "EINVAL", "EPERM", notes / "refused");
        const RunResult archive = Run({dump, "-o", work / "new.qvd"}, options);
        ASSERT_EQ(archive.code, 0) << archive.err;
        const RunResult set = Run({dump, "--dir", work / "set"}, options);
        ASSERT_EQ(set.code, 0) << set.err;
        struct stat file {}, folder {};
        ASSERT_EQ(::stat((work / "new.qvd").c_str(), &file), 0);
        ASSERT_EQ(::stat((work / "set").c_str(), &folder), 0);
        EXPECT_EQ(file.st_mode, fresh_file.st_mode) << std::oct << file.st_mode;
        EXPECT_EQ(folder.st_mode, fresh_folder.st_mode) << std::oct << folder.st_mode;
        const auto faults = CheckSignedSet(work / "set", kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        // Once more from a claim, for the other way.
        RemoveAll(work / "set");
        ASSERT_EQ(::mkdir((work / "set").c_str(), 01700), 0);
        ASSERT_EQ(::unlink((work / "new.qvd").c_str()), 0);
        WriteFile(work / "new.qvd", "");
        ASSERT_EQ(::chmod((work / "new.qvd").c_str(), kTemporaryFileMode), 0);
    }
}

} // namespace
} // namespace qvx::host::test
