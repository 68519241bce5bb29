// An output's place: a set put into an existing folder and what was put
// at a name meanwhile (output_target).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <functional>
#include <set>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include "cleanup.h"
#include "conversion.h"
#include "dump_probe.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "new_file_access.h"
#include "output_limits.h"
#include "output_target.h"
#include "progress.h"
#include "qvbconv_fixture.h"
#include "sign_digest.h"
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
                CommitFolderSet(folder, folder, names, copies, sign, ".qvbconv-",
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
                CommitFolderSet(folder, folder, names, copies, sign, ".qvbconv-", NewFileAccessIn(folder->fd(), folder->shown()));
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
            code = ExitCodeOf([&] { CommitFolderSet(folder, folder, names, copies, sign, ".qvbconv-", fresh); });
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

// ---- qvbconv as users run it ------------------------------------------------

// What stands at the output's place and is not a regular file (a FIFO, a
// socket, a device, a folder; in --dir also a symbolic link) is refused with
// the reason, before converting where the name is known in advance, and is
// left as it is; so is the dump, which no output replaces. A --dir that
// leads nowhere (a dangling link, a folder that does not exist on the way)
// is refused before converting too.
TEST_F(HostQvbconvTest, OutputPlacesThatAreNoRegularFileOrTheDumpAreRefusedAndKept) {
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> setup;  // the output arguments
        std::string message;
        bool known_in_advance;  // refused before converting
        const char* place;      // checked to be of the same kind afterwards (lstat)
    };
    auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
    auto link = [](const std::string& target, const std::string& p) { ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0); };
    auto folder_with_set = [&] {
        ASSERT_EQ(Run({SaveDump(FakeDump(), "plain.qvb"), "--dir", work / "log"}).code, 0);
        ::unlink((work / "plain.qvb").c_str());
    };
    const Case cases[] = {
        {"a FIFO", [&] { fifo(work / "out.qvd"); return std::vector<std::string>{"-o", work / "out.qvd"}; },
         "is a FIFO", true, "out.qvd"},
        {"a socket",
         [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (work / "out.qvd").c_str());
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
             return std::vector<std::string>{"-o", work / "out.qvd"};
         },
         "is a socket", true, "out.qvd"},
        {"a symbolic link to a FIFO",
         [&] {
             fifo(work / "fifo");
             link("fifo", work / "out.qvd");
             return std::vector<std::string>{"-o", work / "out.qvd"};
         },
         "is a FIFO", true, "fifo"},
        {"a loop of symbolic links",
         [&] {
             link("b.qvd", work / "a.qvd");
             link("a.qvd", work / "b.qvd");
             return std::vector<std::string>{"-o", work / "a.qvd"};
         },
         "Too many levels of symbolic links", true, "a.qvd"},
        {"a symbolic link to the dump",
         [&] {
             link("sample.qvb", work / "out.qvd");
             return std::vector<std::string>{"-o", work / "out.qvd"};
         },
         "would overwrite the dump", true, "out.qvd"},
        {"--dir: root.xml a FIFO",
         [&] {
             folder_with_set();
             ::unlink((work / "log/root.xml").c_str());
             fifo(work / "log/root.xml");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "root.xml is a FIFO", true, "log/root.xml"},
        {"--dir: sign.txt a folder",
         [&] {
             folder_with_set();
             ::unlink((work / "log/sign.txt").c_str());
             ::mkdir((work / "log/sign.txt").c_str(), 0755);
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "sign.txt is a folder", true, "log/sign.txt"},
        {"--dir: data.xml a symbolic link",
         [&] {
             folder_with_set();
             WriteFile(work / "elsewhere.xml", "not to be written");
             ::unlink((work / "log/data.xml").c_str());
             link("../elsewhere.xml", work / "log/data.xml");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "data.xml is a symbolic link", true, "log/data.xml"},
        {"--dir: a frame file a FIFO",
         [&] {
             folder_with_set();
             ::unlink((work / "log/tp_0001.xml").c_str());
             fifo(work / "log/tp_0001.xml");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "tp_0001.xml is a FIFO", false, "log/tp_0001.xml"},
        {"--dir: a frame file a symbolic link to a file",
         [&] {
             folder_with_set();
             WriteFile(work / "elsewhere.xml", "not to be written");
             ::unlink((work / "log/tpchr_0002.xml").c_str());
             link(work / "elsewhere.xml", work / "log/tpchr_0002.xml");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "tpchr_0002.xml is a symbolic link", false, "log/tpchr_0002.xml"},
        {"--dir: a dangling symbolic link",
         [&] {
             link("nowhere", work / "log");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "output folder " + work / "log" + " leads to " + work / "nowhere" + ", which does not exist", true, "log"},
        {"--dir: below a folder that does not exist",
         [&] { return std::vector<std::string>{"--dir", work / "missing/log"}; },
         "cannot write output folder " + work / "missing/log" + ": the folder " + work / "missing" + " does not exist",
         true, "missing"},
        {"--dir: below a dangling symbolic link",
         [&] {
             link("nowhere", work / "gone");
             return std::vector<std::string>{"--dir", work / "gone/log/"};
         },
         "cannot write output folder " + work / "gone/log" + ": the folder " + work / "gone" + " does not exist", true,
         "gone"},
        {"--dir: the dump as data.xml",
         [&] {
             ::mkdir((work / "log").c_str(), 0755);
             ::rename((work / "sample.qvb").c_str(), (work / "log/data.xml").c_str());
             EXPECT_EQ(::symlink("log/data.xml", (work / "sample.qvb").c_str()), 0);
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "data.xml would overwrite the dump", true, "log/data.xml"},
        {"--dir: the dump as sign.txt",
         [&] {
             ::mkdir((work / "log").c_str(), 0755);
             EXPECT_EQ(::link((work / "sample.qvb").c_str(), (work / "log/sign.txt").c_str()), 0);
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "sign.txt would overwrite the dump", true, "log/sign.txt"},
        {"--dir: the dump as a member named by the kit",
         [&] {
             folder_with_set();
             ::unlink((work / "log/fram.bin").c_str());
             EXPECT_EQ(::link((work / "sample.qvb").c_str(), (work / "log/fram.bin").c_str()), 0);
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "fram.bin would overwrite the dump", false, "log/fram.bin"},
    };
    auto kind = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? int(st.st_mode & S_IFMT) : -1;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        // A kit that takes 10 s: a place known in advance is refused at once.
        const std::string dump = SaveDump(FakeDump(c.known_in_advance ? "hang" : ""));
        const std::string dump_bytes = ReadFile(dump);
        std::vector<std::string> args{dump};
        for (const auto& a : c.setup()) args.push_back(a);
        // The folder's files by name: the content of the regular ones, the kind of the others.
        auto folder = [&] {
            std::map<std::string, std::string> files;
            for (const auto& n : ListDir(work / "log"))
                files[n] = kind(work / "log/" + n) == S_IFREG ? ReadFile(work / "log/" + n) : std::to_string(kind(work / "log/" + n));
            return files;
        };
        const auto before = folder();
        const int kind_before = kind(work / c.place);
        const RunResult r = Run(args, 5000, SIGKILL);
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(kind(work / c.place), kind_before);
        EXPECT_EQ(ReadFile(dump), dump_bytes);
        EXPECT_TRUE(folder() == before) << "the folder changed";
        if (Exists(work / "elsewhere.xml")) {
            EXPECT_EQ(ReadFile(work / "elsewhere.xml"), "not to be written");
        }
    }
}

// A device is refused like a FIFO (one made in a private folder: the real
// ones are never touched).
TEST_F(HostQvbconvTest, ADeviceAsTheOutputIsRefusedAndKept) {
    if (::mknod((work / "null.qvd").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
    const RunResult r = Run({SaveDump(FakeDump("hang")), "-o", work / "null.qvd"}, 5000, SIGKILL);
    EXPECT_EQ(r.code, kExitOutput) << r.err;
    EXPECT_NE(r.err.find("is a character device"), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat((work / "null.qvd").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
}

// -o through symbolic links: the archive is written where they lead (a new
// file where a dangling one points), and the links stay.
TEST_F(HostQvbconvTest, AnArchiveGoesWhereTheSymbolicLinksLeadAndTheLinksStay) {
    struct Case { const char* what; std::vector<std::pair<std::string, std::string>> links; const char* target; };
    const Case cases[] = {
        {"one link to an older archive", {{"out.qvd", "real/log.qvd"}}, "real/log.qvd"},
        {"a chain, relative and absolute", {{"out.qvd", "chain.qvd"}, {"chain.qvd", "@real/log.qvd"}}, "real/log.qvd"},
        {"a dangling link", {{"out.qvd", "real/new.qvd"}}, "real/new.qvd"},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "real");
        ::mkdir((work / "real").c_str(), 0755);
        WriteFile(work / "real/log.qvd", "an older archive");
        for (const auto& [name, target] : c.links) {
            ::unlink((work / name).c_str());
            const std::string t = target[0] == '@' ? work / target.substr(1) : target;
            ASSERT_EQ(::symlink(t.c_str(), (work / name).c_str()), 0);
        }
        const RunResult r = Run({dump, "-o", work / "out.qvd"});
        ASSERT_EQ(r.code, 0) << r.err;
        for (const auto& [name, target] : c.links) {
            struct stat st {};
            ASSERT_EQ(::lstat((work / name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        }
        const auto faults = CheckSignedSet(Extract(work / c.target), kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        RemoveAll(work / "extracted");
    }
}

// --dir into an existing folder on a disk that runs full somewhere among
// the copies and sign.txt (a small tmpfs at many sizes; root only): the run
// either writes the whole signed set or fails with exit code 9 and leaves
// the folder as it was - never new members beside the old sign.txt.
TEST_F(HostQvbconvTest, AFullDiskNeverLeavesNewMembersBesideTheOldSign) {
    const std::string dump = SaveDump(FakeDump());
    bool failed = false, succeeded = false;
    for (int kib = 24; kib <= 64; kib += 4) {
        SCOPED_TRACE(std::to_string(kib) + "k");
        qvx::test::Small_tmpfs fs(std::to_string(kib) + "k");
        if (!fs.mounted()) GTEST_SKIP() << "no small tmpfs: " << fs.reason();
        const std::string dir = fs.path() + "/log";
        ::mkdir(dir.c_str(), 0755);
        WriteFile(dir + "/sign.txt", "old sign");
        WriteFile(dir + "/notes.txt", "mine");
        const RunResult r = Run({dump, "--dir", dir});
        if (r.code == 0) {
            succeeded = true;
            std::set<std::string> expected = kFakeSet;
            expected.insert("notes.txt");
            EXPECT_EQ(AsSet(ListDir(dir)), expected);
            const auto faults = CheckSignedSet(dir, kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        } else {
            failed = true;
            EXPECT_EQ(r.code, kExitOutput) << r.err;
            EXPECT_NE(r.err.find(": No space left on device"), std::string::npos) << r.err;
            // Named by the folder, with what it keeps: the copies that
            // filled the disk are gone.
            EXPECT_NE(r.err.find("cannot write output folder " + dir +
                                 ": No space left on device; the files in it are kept as they were\n"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find(".qvbconv-"), std::string::npos) << r.err;
            EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"notes.txt", "sign.txt"}));
            EXPECT_EQ(ReadFile(dir + "/sign.txt"), "old sign");
        }
    }
    EXPECT_TRUE(failed && succeeded) << "the sizes span the set's need";
}

TEST_F(HostQvbconvTest, UnwritableFolderIsReportedBeforeConverting) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ::mkdir((work / "ro").c_str(), 0555);
    const std::string dump = SaveDump(FakeDump());
    RunResult r = Run({dump, "-o", work / "ro/out.qvd"});
    EXPECT_EQ(r.code, kExitOutput) << r.err;
    r = Run({dump, "--dir", work / "ro"});
    EXPECT_EQ(r.code, kExitOutput) << r.err;
    EXPECT_TRUE(ListDir(work / "ro").empty());
}

// A set that cannot be put in place whole (a member's place is busy: a
// mount point) leaves the folder with its old set whole, when nothing was
// replaced yet, or without sign.txt; the message says which.
TEST_F(HostQvbconvTest, AFolderSetThatCannotBeReplacedWholeLeavesTheOldSetOrNoSignFile) {
    struct Case { const char* busy; bool old_set_kept; const char* message; };
    const Case cases[] = {
        {"999-01.xml", true, "left as it was"},  // the first to be renamed
        {"root.xml", false, "holds no sign.txt"},
    };
    const std::string dump = SaveDump(FakeDump("many"), "many.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        RemoveAll(work / "log");
        ASSERT_EQ(Run({SaveDump(FakeDump()), "--dir", work / "log"}).code, 0);
        const std::string old_sign = ReadFile(work / "log/sign.txt");
        const std::string place = work / "log/" + c.busy;
        WriteFile(work / "mounted", ReadFile(place));
        if (::mount((work / "mounted").c_str(), place.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "a bind mount needs root";
        struct Unmount {
            std::string at;
            ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
        } unmount{place};
        const RunResult r = Run({dump, "--dir", work / "log"});
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find("Device or resource busy"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.old_set_kept) {
            EXPECT_EQ(ReadFile(work / "log/sign.txt"), old_sign);
            const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        } else {
            EXPECT_FALSE(Exists(work / "log/sign.txt"));
        }
    }
}

// The same for a file that another user puts in the archive's place in
// the moment it takes that place (after the last check: the watch puts it
// there while the run opens its finished temporary to give it what a new
// file gets): refused with exit 9, left as it is, no archive of the
// caller's becomes that user's; the folder owner's file is replaced.
TEST_F(HostSharedFolderTest, AFilePutInTheArchivesPlaceAsItTakesItIsCheckedToo) {
    struct Case { const char* what; int put_by, folder_owner; bool refused; };
    const Case cases[] = {
        {"another user's file", kNobody, 0, true},
        {"the folder owner's file", kNobody, kNobody, false},
    };
    // Also on file systems without RENAME_NOREPLACE, or without links either.
    struct Refusal { const char* rename_error; const char* link_error; };
    const Refusal refusals[] = {{"", ""}, {"EINVAL", ""}, {"EPERM", "EPERM"}};
    for (const auto& refusal : refusals) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (*refusal.rename_error ? ", without RENAME_NOREPLACE " : "") +
                         refusal.link_error);
            for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
            const std::string shared = Folder("shared", 01777, c.folder_owner);
            const std::string dump = SaveDump(FakeDump(), "sample.qvb");
            const std::string out = shared + "/out.qvd";
            std::map<std::string, int> opened;
            struct stat put {};
            WhenOpenedIn meanwhile(shared, [&](const std::string& path) {
                // The run's temporary, opened a second time: finished.
                if (path.substr(path.rfind('/') + 1).rfind(".qvbconv-", 0) != 0 || ++opened[path] < 2) return false;
                if (::mknod(out.c_str(), S_IFREG | 0666, 0) != 0) return false;
                (void)!::chown(out.c_str(), uid_t(c.put_by), gid_t(kNogroup));
                ::chmod(out.c_str(), 0666);
                ::lstat(out.c_str(), &put);
                return true;
            });
            if (!meanwhile.ok()) GTEST_SKIP() << "no fanotify watch here: " << std::strerror(errno);
            RunOptions options;
            options.signal = SIGKILL;
            options.signal_after_ms = 5000;
            ScratchDir notes;
            if (*refusal.rename_error) RefuseRenameFlags(options, refusal.rename_error, refusal.link_error, notes / "refused");
            const RunResult r = Run({dump, "-o", out}, options);
            ASSERT_TRUE(meanwhile.acted()) << r.err;
            struct stat now {};
            ASSERT_EQ(::lstat(out.c_str(), &now), 0);
            if (c.refused) {
                EXPECT_EQ(r.code, kExitOutput) << r.err;
                EXPECT_NE(r.err.find(out + " belongs to another user in the sticky folder " + shared +
                                     " that all may write to: not taken over"),
                          std::string::npos)
                    << r.err;
                EXPECT_TRUE(now.st_dev == put.st_dev && now.st_ino == put.st_ino) << "what was put there stays";
                EXPECT_EQ(now.st_size, 0);
                EXPECT_EQ(now.st_mode, put.st_mode);
            } else {
                ASSERT_EQ(r.code, 0) << r.err;
                EXPECT_GT(now.st_size, 0);
            }
            for (const auto& n : ListDir(shared)) EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
        }
    }
}

// Another user who owns a folder on the output's way, or TMPDIR, swaps it
// (or the run's own folder in it) for a link to a private folder while the
// kit converts. The run goes on in the folder it checked and holds, or
// fails; it never writes nor removes anything in the private folder.
TEST_F(HostSharedFolderTest, AFolderSwappedForALinkWhileTheKitRunsNeverRedirectsTheRun) {
    enum class Swapped { kOutputFolder, kStagingFolder, kWorkFolder };
    struct Case { const char* what; Swapped swapped; };
    const Case cases[] = {
        {"--dir: the other user's output folder itself", Swapped::kOutputFolder},
        {"--dir: the run's new folder, made in the other user's folder", Swapped::kStagingFolder},
        {"TMPDIR: the run's work folder in the other user's folder", Swapped::kWorkFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string priv = Folder("private", 0700, 0);
        ::mkdir((priv + "/folder").c_str(), 0755);
        WriteFile(priv + "/folder/keep.txt", "mine");
        const std::string shared = Folder("sticky", 01777, 0);
        const std::string nb = shared + "/nb";
        ASSERT_EQ(::mkdir(nb.c_str(), 0755), 0);
        Own(nb, kNobody);
        const std::string dump = SaveDump(FakeDump("slow"), "sample.qvb");
        std::vector<std::string> args{"--kits", kits, dump};
        RunOptions options;
        options.env = {"TMPDIR=" + (c.swapped == Swapped::kWorkFolder ? nb : tmp.path())};
        if (c.swapped == Swapped::kOutputFolder) args.insert(args.end(), {"--dir", nb});
        else if (c.swapped == Swapped::kStagingFolder) args.insert(args.end(), {"--dir", nb + "/newset"});
        else args.insert(args.end(), {"-o", work / "out.qvd"});
        // As the other user would, once the kit converts: the folder moved
        // away and a link to the private folder put in its place.
        const std::string work_root = c.swapped == Swapped::kWorkFolder ? nb : tmp.path();
        bool swapped = false;
        options.signal = 0;
        options.signal_when = [&] {
            if (swapped) return false;
            std::string name;
            for (const auto& n : ListDir(work_root))
                if (n.rfind("qvbconv-", 0) == 0) name = n;
            if (name.empty()) return false;
            std::string victim = nb;
            if (c.swapped == Swapped::kStagingFolder) {
                victim.clear();
                for (const auto& n : ListDir(nb)) {
                    struct stat st;
                    if (n.rfind(".qvbconv-", 0) == 0 && ::lstat((nb + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                        victim = nb + "/" + n;
                }
                if (victim.empty()) return false;
            } else if (c.swapped == Swapped::kWorkFolder) {
                victim = nb + "/" + name;
            }
            swapped = ::rename(victim.c_str(), (shared + "/away").c_str()) == 0 &&
                      ::symlink((priv + "/folder").c_str(), victim.c_str()) == 0;
            if (swapped) Own(victim, kNobody);
            return false;
        };
        const std::string before = State(priv);
        const RunResult r = RunProgram(program, args, options);
        ASSERT_TRUE(swapped) << r.err;
        EXPECT_EQ(State(priv), before) << r.code << " " << r.err;
        RemoveAll(shared + "/away");
    }
}

// A folder the run may not write into is named in the message, the current
// folder too (by its path: "." names nothing a user could look for).
TEST_F(HostSharedFolderTest, AFolderThatCannotBeWrittenIsNamed) {
    const std::string ro = Folder("ro", 0755, 0);
    const std::string dump = SaveDump(FakeDump(), "ro/crane.qvb");
    ASSERT_EQ(::chmod(dump.c_str(), 0644), 0);
    struct Case { const char* what; std::string cwd; std::vector<std::string> args; std::string named; };
    const Case cases[] = {
        {"beside the dump, in the current folder", ro, {"crane.qvb"}, ro},
        {"-o into the current folder", ro, {"crane.qvb", "-o", "out.qvd"}, ro},
        {"-o into a folder named", work.path(), {"ro/crane.qvb", "-o", "ro/out.qvd"}, "ro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.uid = kNobody, options.gid = kNogroup;
        options.cwd = c.cwd;
        const RunResult r = Run(c.args, options);
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find("cannot create a file in " + c.named + ": Permission denied"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace qvx::host::test
