// An output's place: a set put into an existing folder and what was put
// at a name meanwhile (output_target).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "cleanup.h"
#include "dump_probe.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "new_file_access.h"
#include "output_target.h"
#include "progress.h"
#include "sign_list.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

// A member that cannot take its place (a folder that is not empty stands
// there, left out of the comparison): the folder keeps its old set whole
// while nothing was replaced, else holds no sign.txt; the message says
// which. Nothing temporary stays.
// The new members' copies in folder, each written whole: "new a" for a.xml.
std::vector<std::unique_ptr<TempFile>> NewMemberCopies(const FolderRef& folder, const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<TempFile>> copies;
    for (const auto& n : names) {
        copies.push_back(std::make_unique<TempFile>(folder, ".qvbconv-"));
        std::fputs(("new " + n.substr(0, 1)).c_str(), copies.back()->stream());
        copies.back()->close(false);
    }
    return copies;
}

TEST(HostFolderCommit, TheOldSetWholeOrNoSignFile) {
    struct Case { const char* what; bool old_sign; const char* blocked; std::map<std::string, std::string> after; const char* message; };
    const Case cases[] = {
        {"all goes well", true, nullptr, {{"a.xml", "new a"}, {"b.xml", "new b"}, {"c.xml", "new c"}, {"sign.txt", "NEW"}}, nullptr},
        {"the first member fails", true, "a.xml", {{"b.xml", "old b"}, {"sign.txt", "OLD"}}, "is left as it was"},
        {"a later member fails", true, "c.xml", {{"a.xml", "new a"}, {"b.xml", "new b"}}, "holds no sign.txt now"},
        {"the first member fails, no old sign.txt", false, "a.xml", {{"b.xml", "old b"}}, "is left as it was"},
        {"a later member fails, no old sign.txt", false, "b.xml", {{"a.xml", "new a"}}, "holds no sign.txt now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        WriteFile(dir / "a.xml", "old a");
        WriteFile(dir / "b.xml", "old b");
        if (c.old_sign) WriteFile(dir / "sign.txt", "OLD");
        if (c.blocked) {
            ::unlink((dir / c.blocked).c_str());
            ::mkdir((dir / c.blocked).c_str(), 0755);
            WriteFile(dir / c.blocked + "/inside", "");
        }
        const std::vector<std::string> names = {"a.xml", "b.xml", "c.xml"};
        {
            const FolderRef folder = OpenFolder(dir.path());
            std::vector<std::unique_ptr<TempFile>> copies = NewMemberCopies(folder, names);
            TempFile sign(folder, ".qvbconv-");
            std::fputs("NEW", sign.stream());
            sign.close(false);
            try {
                CommitFolderSet(folder, names, copies, sign, ".qvbconv-",
                                NewFileAccessIn(folder->fd(), folder->shown()));
                EXPECT_EQ(c.message, nullptr);
            } catch (const HostError& e) {
                EXPECT_EQ(e.code(), kExitOutput);
                ASSERT_NE(c.message, nullptr) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(dir.path()), std::string::npos) << e.what();
            }
        }
        std::map<std::string, std::string> after;
        for (const auto& n : ListDir(dir.path()))
            if (!c.blocked || n != c.blocked) after[n] = ReadFile(dir / n);
        EXPECT_EQ(after, c.after);
    }
}

// What was put at a name of the set while its members were written (after
// the names were checked) is checked again before anything is replaced:
// something other than a regular file, and a file the run may not take
// over (another user's in a sticky folder all may write to, as
// fs.protected_regular has it), are refused with the folder left as it
// was, and what was put there keeps its owner, mode and content. Needs root
// (files of another user).
TEST(HostFolderCommit, WhatWasPutAtANameMeanwhileIsCheckedAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    enum class Put { kNothing, kFile, kFifo, kLink };
    struct Case { const char* what; mode_t folder_mode; int folder_owner; const char* name; Put put; bool refused; };
    const Case cases[] = {
        {"nothing", 01777, 0, "a.xml", Put::kNothing, false},
        {"another user's file at a member's name in a sticky folder all may write to", 01777, 0, "a.xml", Put::kFile,
         true},
        {"another user's sign.txt there", 01777, 0, "sign.txt", Put::kFile, true},
        {"the folder owner's file there", 01777, kNobody, "a.xml", Put::kFile, false},
        {"another user's file in a folder all may write to, not sticky", 0777, 0, "a.xml", Put::kFile, false},
        {"a FIFO at a member's name", 0755, 0, "b.xml", Put::kFifo, true},
        {"a symbolic link as sign.txt", 0755, 0, "sign.txt", Put::kLink, true},
    };
    const std::vector<std::string> names = {"a.xml", "b.xml"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        ::chmod(scratch.path().c_str(), 0755);
        const std::string dir = scratch / "set";
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        WriteFile(dir + "/a.xml", "old a");
        WriteFile(dir + "/b.xml", "old b");
        WriteFile(dir + "/sign.txt", "OLD");
        ASSERT_EQ(::chown(dir.c_str(), uid_t(c.folder_owner), gid_t(c.folder_owner)), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.folder_mode), 0);
        const FolderRef folder = OpenFolder(dir);
        // The names were checked before the members were written.
        CheckFolderMembers(*folder, {"a.xml", "b.xml", "sign.txt"}, scratch / "no dump");
        {
            std::vector<std::unique_ptr<TempFile>> copies = NewMemberCopies(folder, names);
            TempFile sign(folder, ".qvbconv-");
            std::fputs("NEW", sign.stream());
            sign.close(false);
            // Meanwhile: put there by another user.
            const std::string at = dir + "/" + c.name;
            ::unlink(at.c_str());
            if (c.put == Put::kFile) {
                WriteFile(at, "put there meanwhile");
                ASSERT_EQ(::chown(at.c_str(), uid_t(kNobody), gid_t(kNogroup)), 0);
                ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
            } else if (c.put == Put::kFifo) {
                ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
            } else if (c.put == Put::kLink) {
                ASSERT_EQ(::symlink("a.xml", at.c_str()), 0);
            } else {
                WriteFile(at, "old " + std::string(c.name).substr(0, 1));
            }
            const std::string before = AccessState(at);
            const int code = ExitCodeOf([&] {
                CommitFolderSet(folder, names, copies, sign, ".qvbconv-", NewFileAccessIn(folder->fd(), folder->shown()));
            });
            if (c.refused) {
                EXPECT_EQ(code, kExitOutput);
                EXPECT_EQ(AccessState(at), before) << "what was put there keeps its owner and mode";
                std::map<std::string, std::string> left;
                for (const auto& n : ListDir(dir)) {
                    struct stat st {};
                    if (n.find(".qvbconv-") != 0 && ::lstat((dir + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                        left[n] = ReadFile(dir + "/" + n);
                }
                std::map<std::string, std::string> as_it_was = {{"a.xml", "old a"}, {"b.xml", "old b"}, {"sign.txt", "OLD"}};
                if (c.put == Put::kFile) as_it_was[c.name] = "put there meanwhile";
                else as_it_was.erase(c.name);
                EXPECT_EQ(left, as_it_was) << "the folder is left as it was";
            } else {
                EXPECT_EQ(code, kExitOk);
                EXPECT_EQ(ReadFile(dir + "/sign.txt"), "NEW");
                EXPECT_EQ(ReadFile(dir + "/a.xml"), "new a");
            }
        }
        for (const auto& n : ListDir(dir)) EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
    }
}

// The same as each file takes its name: what another user puts at a name
// of the set after that check, while the members take their places, is
// refused, left as it is and never lends a member its owner, mode or access
// list (a sign.txt of another user's, put there in that moment in a sticky
// folder all may write to, made root's sign.txt that user's, mode 0666); the
// folder owner's file, and one in a folder that is not sticky, are replaced
// as before. Needs root (files of another user, the watch that puts the
// file there at the first opening in the folder during the commit).
TEST(HostFolderCommit, WhatIsPutAtANameWhileTheSetTakesItsPlaceIsCheckedToo) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    enum class Put { kFile, kFifo };
    struct Case { const char* what; mode_t folder_mode; int folder_owner; const char* name; Put put; bool refused; };
    const Case cases[] = {
        {"another user's sign.txt in a sticky folder all may write to", 01777, 0, "sign.txt", Put::kFile, true},
        {"another user's file at a new member's name there", 01777, 0, "c.xml", Put::kFile, true},
        {"a FIFO as sign.txt", 0755, 0, "sign.txt", Put::kFifo, true},
        {"a FIFO at a new member's name", 0755, 0, "c.xml", Put::kFifo, true},
        {"the folder owner's sign.txt", 01777, kNobody, "sign.txt", Put::kFile, false},
        {"another user's sign.txt in a folder all may write to, not sticky", 0777, 0, "sign.txt", Put::kFile, false},
    };
    const std::vector<std::string> names = {"a.xml", "b.xml", "c.xml"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        ::chmod(scratch.path().c_str(), 0755);
        const std::string dir = scratch / "set";
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        WriteFile(dir + "/a.xml", "old a");
        WriteFile(dir + "/b.xml", "old b");
        ASSERT_EQ(::chown(dir.c_str(), uid_t(c.folder_owner), gid_t(c.folder_owner)), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.folder_mode), 0);
        const FolderRef folder = OpenFolder(dir);
        CheckFolderMembers(*folder, {"a.xml", "b.xml", "c.xml", "sign.txt"}, scratch / "no dump");
        const std::string at = dir + "/" + c.name;
        int code = -1;
        struct stat put {};
        {
            std::vector<std::unique_ptr<TempFile>> copies = NewMemberCopies(folder, names);
            TempFile sign(folder, ".qvbconv-");
            std::fputs("NEW", sign.stream());
            sign.close(false);
            const NewFileAccess fresh = NewFileAccessIn(folder->fd(), folder->shown());
            // Put there by another user once the commit has begun (its
            // check is done by then).
            WhenOpenedIn meanwhile(dir, [&](const std::string&) {
                if (c.put == Put::kFifo) {
                    ::mkfifo(at.c_str(), 0666);
                } else if (::mknod(at.c_str(), S_IFREG | 0666, 0) == 0) {
                    (void)!::chown(at.c_str(), uid_t(kNobody), gid_t(kNogroup));
                    ::chmod(at.c_str(), 0666);
                }
                ::lstat(at.c_str(), &put);
                return true;
            });
            if (!meanwhile.ok()) GTEST_SKIP() << "no fanotify watch here: " << std::strerror(errno);
            code = ExitCodeOf([&] { CommitFolderSet(folder, names, copies, sign, ".qvbconv-", fresh); });
            ASSERT_TRUE(meanwhile.acted());
        }
        struct stat now {};
        ASSERT_EQ(::lstat(at.c_str(), &now), 0);
        if (c.refused) {
            EXPECT_EQ(code, kExitOutput);
            EXPECT_TRUE(SameInode(now, put)) << "what was put there stays";
            EXPECT_EQ(now.st_mode, put.st_mode);
            EXPECT_EQ(now.st_uid, put.st_uid);
            if (S_ISREG(now.st_mode)) {
                EXPECT_EQ(ReadFile(at), "");
            }
        } else {
            EXPECT_EQ(code, kExitOk);
            EXPECT_EQ(ReadFile(dir + "/sign.txt"), "NEW");
            EXPECT_EQ(ReadFile(dir + "/c.xml"), "new c");
        }
        // No file of the run is another user's, or open to all to write.
        for (const auto& n : ListDir(dir)) {
            EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
            struct stat st {};
            const std::string p = dir + "/" + n;
            if (::lstat(p.c_str(), &st) != 0 || (SameInode(st, put) && c.refused)) continue;
            if (c.folder_owner == 0 && (c.folder_mode & S_ISVTX)) {
                EXPECT_EQ(st.st_uid, 0u) << n;
                EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << n;
            }
        }
    }
}

// What was put at the archive's place while the run went on is checked
// again before the archive takes that place: something other than a
// regular file, and a file that the run may not take over (another user's
// in a sticky folder all may write to, as fs.protected_regular has it) are
// refused. Needs root (files of another user).
TEST(HostArchiveTarget, WhatWasPutInItsPlaceMeanwhileIsCheckedAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    struct Case { const char* what; mode_t folder_mode; int folder_owner; int file_owner; bool fifo; bool refused; };
    const Case cases[] = {
        {"nothing", 01777, 0, -1, false, false},
        {"another user's file in a sticky folder all may write to", 01777, 0, kNobody, false, true},
        {"the folder owner's file there", 01777, kNobody, kNobody, false, false},
        {"another user's file in a folder all may write to, not sticky", 0777, 0, kNobody, false, false},
        {"another user's file in a sticky folder its group may write to", 01775, 0, kNobody, false, false},
        {"a FIFO", 0755, 0, 0, true, true},
    };
    ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "folder";
        RemoveAll(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string target = folder + "/out.qvd";
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
        } else if (c.file_owner >= 0) {
            WriteFile(target, "put there meanwhile");
            ASSERT_EQ(::chown(target.c_str(), uid_t(c.file_owner), gid_t(c.file_owner)), 0);
        }
        ASSERT_EQ(::chown(folder.c_str(), uid_t(c.folder_owner), gid_t(c.folder_owner)), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        const FolderRef held = OpenFolder(folder);
        EXPECT_EQ(ExitCodeOf([&] { CheckArchiveTargetAgain(*held, "out.qvd"); }), c.refused ? kExitOutput : kExitOk);
    }
}

} // namespace
} // namespace qvx::host::test
