// Links and names in folders shared with other users, by the system's
// rules for sticky folders (sticky_folder).
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"
#include "sign_digest.h"

namespace qvx::host::test {
namespace {

// A symbolic link at the output's place is followed only where the system's
// rule for links in shared folders would follow it: not when it lies in a
// sticky folder that all may write to and belongs neither to the caller
// nor to the folder's owner, at whatever step of a chain of links. Such a
// link is refused before converting, with its name and why, and everything
// stays as it is; the caller's own links and those of the folder's owner
// are followed, and so are links in other folders.
TEST_F(HostSharedFolderTest, ALinkIsFollowedOnlyWhereTheSystemsRuleForSharedFoldersFollowsIt) {
    enum class Output { kBesideTheDump, kArchive, kFolder };
    struct Case {
        const char* what;
        mode_t mode;  // of the folder holding the link
        int folder_owner, link_owner;
        Output output;
        bool chain;  // the output named by the caller's own link to that link
        bool followed;
    };
    const Case cases[] = {
        {"another user's link beside the dump", 01777, 0, kNobody, Output::kBesideTheDump, false, false},
        {"another user's link as -o", 01777, 0, kNobody, Output::kArchive, false, false},
        {"another user's link as --dir", 01777, 0, kNobody, Output::kFolder, false, false},
        {"another user's link further along a chain", 01777, 0, kNobody, Output::kArchive, true, false},
        {"another user's link further along a chain, --dir", 01777, 0, kNobody, Output::kFolder, true, false},
        {"the caller's own link", 01777, kNobody, 0, Output::kArchive, false, true},
        {"the caller's own link as --dir", 01777, kNobody, 0, Output::kFolder, false, true},
        {"the folder owner's link beside the dump", 01777, kNobody, kNobody, Output::kBesideTheDump, false, true},
        {"the folder owner's link along a chain", 01777, kNobody, kNobody, Output::kArchive, true, true},
        {"a folder that all may write to, not sticky", 0777, 0, kNobody, Output::kArchive, false, true},
        {"a sticky folder that only its group may write to", 01775, 0, kNobody, Output::kFolder, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string priv = Folder("private", 0700, 0);
        WriteFile(priv + "/private.conf", "secret");
        ::chmod((priv + "/private.conf").c_str(), 0600);
        ::mkdir((priv + "/folder").c_str(), 0700);
        WriteFile(priv + "/folder/keep.txt", "mine");
        const std::string shared = Folder("shared", c.mode, c.folder_owner);
        const bool to_dir = c.output == Output::kFolder;
        const std::string target = priv + (to_dir ? "/folder" : "/private.conf");
        const std::string link = shared + (c.output == Output::kBesideTheDump ? "/crane.qvd" : to_dir ? "/set" : "/out.qvd");
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        Own(link, c.link_owner);
        std::string named = link;
        if (c.chain) {
            Folder("first", 01777, 0);
            named = work / "first/out";
            ASSERT_EQ(::symlink(link.c_str(), named.c_str()), 0);
        }
        const std::string dump = SaveDump(FakeDump(c.followed ? "" : "hang"),
                                          c.output == Output::kBesideTheDump ? "shared/crane.qvb" : "sample.qvb");
        std::vector<std::string> args{dump};
        if (c.output != Output::kBesideTheDump) args.insert(args.end(), {to_dir ? "--dir" : "-o", named});
        const std::string before = State(priv), links_before = State(link) + State(named);
        const RunResult r = RunAs(0, args, 5000);
        EXPECT_EQ(State(link) + State(named), links_before) << "the links stay";
        if (c.followed) {
            ASSERT_EQ(r.code, 0) << r.err;
            const std::string x = to_dir ? target : Extract(target);
            const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        } else {
            EXPECT_EQ(r.code, kExitOutput) << r.err;
            EXPECT_NE(r.err.find(link + " is a symbolic link of another user in the sticky folder " + shared +
                                 " that all may write to: not followed"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(State(priv), before);
        }
    }
}

// The folder of a refused link is named by its path, also where the
// output was named relative to the current folder ("sticky folder ." names
// no folder anyone could look for).
TEST_F(HostSharedFolderTest, TheStickyFolderOfARefusedLinkIsNamedByItsPath) {
    struct Case { const char* what; const char* option; const char* name; };
    const Case cases[] = {
        {"-o", "-o", "out.qvd"},
        {"--dir", "--dir", "set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string shared = Folder("shared", 01777, 0);
        const std::string link = shared + "/" + c.name;
        ASSERT_EQ(::symlink((work / "elsewhere").c_str(), link.c_str()), 0);
        Own(link, kNobody);
        RunOptions options;
        options.cwd = shared;
        const RunResult r = Run({SaveDump(FakeDump()), c.option, c.name}, options);
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find(std::string(c.name) + " is a symbolic link of another user in the sticky folder " + shared +
                             " that all may write to: not followed"),
                  std::string::npos)
            << r.err;
    }
}

// In a sticky folder a name can be replaced only by its owner, the folder's
// owner or root. A run that could not replace one of its names there is
// refused before anything is touched: before converting for the names known
// in advance (the archive, sign.txt, root.xml, data.xml), the others as soon
// as the kit has named them; the older archive or set stays whole.
TEST_F(HostSharedFolderTest, ANameThatCannotBeReplacedInAStickyFolderIsRefusedBeforeAnythingIsTouched) {
    enum class Output { kBesideTheDump, kArchive, kFolder };
    struct Case {
        const char* what;
        Output output;
        const char* name;  // the file of another owner
        int name_owner, folder_owner, caller;
        bool refused, known_in_advance;
    };
    const Case cases[] = {
        {"-o onto another user's archive", Output::kArchive, "out.qvd", 0, 0, kNobody, true, true},
        {"beside the dump, onto another user's archive", Output::kBesideTheDump, "crane.qvd", 0, 0, kNobody, true, true},
        {"--dir: another user's sign.txt", Output::kFolder, "sign.txt", 0, 0, kNobody, true, true},
        {"--dir: another user's root.xml", Output::kFolder, "root.xml", 0, 0, kNobody, true, true},
        {"--dir: another user's data.xml", Output::kFolder, "data.xml", 0, 0, kNobody, true, true},
        {"--dir: another user's frame file", Output::kFolder, "tp_0001.xml", 0, 0, kNobody, true, false},
        {"-o onto the caller's own archive", Output::kArchive, "out.qvd", kNobody, 0, kNobody, false, false},
        {"root, onto another user's archive", Output::kArchive, "out.qvd", kNobody, kNobody, 0, false, false},
        {"root, --dir: another user's member", Output::kFolder, "tp_0001.xml", kNobody, kNobody, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const bool to_dir = c.output == Output::kFolder;
        const std::string shared = Folder("shared", 01777, c.folder_owner);
        const std::string dump = SaveDump(FakeDump(c.known_in_advance ? "hang" : ""),
                                          c.output == Output::kBesideTheDump ? "shared/crane.qvb" : "sample.qvb");
        if (to_dir) {
            // An older set of the caller's, but for one member.
            ASSERT_EQ(RunAs(c.caller, {SaveDump(FakeDump(), "plain.qvb"), "--dir", shared}).code, 0);
            ::unlink((work / "plain.qvb").c_str());
        } else {
            WriteFile(shared + "/" + c.name, "an older archive");
        }
        Own(shared + "/" + c.name, c.name_owner);
        std::vector<std::string> args{dump};
        if (c.output == Output::kArchive) args.insert(args.end(), {"-o", shared + "/out.qvd"});
        if (to_dir) args.insert(args.end(), {"--dir", shared});
        const std::string before = State(shared);
        const RunResult r = RunAs(c.caller, args, 5000);
        if (c.refused) {
            EXPECT_EQ(r.code, kExitOutput) << r.err;
            EXPECT_NE(r.err.find(shared + "/" + c.name + " belongs to another user in the sticky folder " + shared +
                                 ": it cannot be replaced"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(State(shared), before);
        } else {
            ASSERT_EQ(r.code, 0) << r.err;
            const auto faults = CheckSignedSet(to_dir ? shared : Extract(shared + "/" + c.name), kDefaultSignKey,
                                               kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
            RemoveAll(work / "extracted");
        }
    }
}

// In a sticky folder that all may write to, no run takes over a file that
// belongs neither to the caller nor to the folder's owner, root's and the
// folder owner's included, as the system's rule for such files
// (fs.protected_regular) has it for opening them: otherwise the output
// would keep that user's ownership (root's run), and the user could go on
// writing to it. Refused before anything is touched, with exit 9; the
// rule's other folders and owners are replaced as before.
TEST_F(HostSharedFolderTest, AThirdUsersFileInAStickyFolderAllMayWriteToIsNotTakenOver) {
    enum class Output { kBesideTheDump, kArchive, kFolder };
    constexpr int kDaemon = 1;
    struct Case {
        const char* what;
        Output output;
        const char* name;
        int name_owner, folder_owner, caller;
        mode_t folder_mode;
        bool refused;
    };
    const Case cases[] = {
        {"root's -o", Output::kArchive, "out.qvd", kNobody, 0, 0, 01777, true},
        {"root's archive beside the dump", Output::kBesideTheDump, "crane.qvd", kNobody, 0, 0, 01777, true},
        {"root's --dir: sign.txt", Output::kFolder, "sign.txt", kNobody, 0, 0, 01777, true},
        {"root's --dir: a frame file", Output::kFolder, "tp_0001.xml", kNobody, 0, 0, 01777, true},
        {"the folder owner's -o", Output::kArchive, "out.qvd", kDaemon, kNobody, kNobody, 01777, true},
        {"the folder owner's --dir: root's frame file", Output::kFolder, "tp_0001.xml", 0, kNobody, kNobody, 01777,
         true},
        {"the folder owner's --dir in a sticky folder only its group may write to", Output::kFolder, "tp_0001.xml", 0,
         kNobody, kNobody, 01775, false},
        {"root's -o onto the folder owner's file", Output::kArchive, "out.qvd", kNobody, kNobody, 0, 01777, false},
        {"root's -o in a sticky folder only its group may write to", Output::kArchive, "out.qvd", kNobody, 0, 0, 01775,
         false},
        {"root's -o in a folder all may write to, not sticky", Output::kArchive, "out.qvd", kNobody, 0, 0, 0777, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const bool to_dir = c.output == Output::kFolder;
        const std::string shared = Folder("shared", 0755, c.folder_owner);
        const std::string dump =
            SaveDump(FakeDump(), c.output == Output::kBesideTheDump ? "shared/crane.qvb" : "sample.qvb");
        if (to_dir) ASSERT_EQ(RunAs(c.caller, {SaveDump(FakeDump(), "plain.qvb"), "--dir", shared}).code, 0);
        else WriteFile(shared + "/" + c.name, "an older archive");
        ::unlink((work / "plain.qvb").c_str());
        Own(shared + "/" + c.name, c.name_owner);
        ASSERT_EQ(::chmod((shared + "/" + c.name).c_str(), 0666), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
        std::vector<std::string> args{dump};
        if (c.output == Output::kArchive) args.insert(args.end(), {"-o", shared + "/out.qvd"});
        if (to_dir) args.insert(args.end(), {"--dir", shared});
        const std::string before = State(shared);
        const RunResult r = RunAs(c.caller, args, 5000);
        if (c.refused) {
            EXPECT_EQ(r.code, kExitOutput) << r.err;
            EXPECT_NE(r.err.find(shared + "/" + c.name + " belongs to another user in the sticky folder " + shared +
                                 " that all may write to: not taken over"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(State(shared), before);
        } else {
            ASSERT_EQ(r.code, 0) << r.err;
            struct stat st {};
            ASSERT_EQ(::stat((shared + "/" + c.name).c_str(), &st), 0);
            EXPECT_EQ(int(st.st_uid), c.caller == 0 ? c.name_owner : c.caller)
                << "root keeps the owner of what it replaces";
        }
    }
}

// A folder on the way to the output, or TMPDIR, that is another user's link
// in a sticky folder all may write to is refused as the last part of the
// path is: not followed, nothing written, whatever the link leads to. The
// caller's own links on the way are followed.
TEST_F(HostSharedFolderTest, ALinkInAFolderOnTheWayIsFollowedOnlyWhereTheRuleFollowsIt) {
    enum class Output { kBesideTheDump, kArchive, kFolder, kTempRoot };
    struct Case { const char* what; Output output; int link_owner; bool followed; };
    const Case cases[] = {
        {"-o through another user's folder link", Output::kArchive, kNobody, false},
        {"--dir through another user's folder link", Output::kFolder, kNobody, false},
        {"the dump's own folder through another user's link", Output::kBesideTheDump, kNobody, false},
        {"TMPDIR through another user's link", Output::kTempRoot, kNobody, false},
        {"-o through the caller's own folder link", Output::kArchive, 0, true},
        {"--dir through the caller's own folder link", Output::kFolder, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string priv = Folder("private", 0700, 0);
        ::mkdir((priv + "/folder").c_str(), 0755);
        WriteFile(priv + "/folder/keep.txt", "mine");
        const std::string shared = Folder("sticky", 01777, 0);
        const std::string link = shared + "/evil";
        ASSERT_EQ(::symlink((priv + "/folder").c_str(), link.c_str()), 0);
        Own(link, c.link_owner);
        const std::string dump = SaveDump(FakeDump(c.followed ? "" : "hang"), "sample.qvb");
        std::vector<std::string> args{"--kits", kits};
        RunOptions options;
        options.signal = SIGKILL;
        options.signal_after_ms = 5000;
        options.env = {"TMPDIR=" + (c.output == Output::kTempRoot ? link : tmp.path())};
        switch (c.output) {
        case Output::kArchive: args.insert(args.end(), {dump, "-o", link + "/x.qvd"}); break;
        case Output::kFolder: args.insert(args.end(), {dump, "--dir", link + "/set"}); break;
        case Output::kBesideTheDump: {
            WriteFile(priv + "/folder/crane.qvb", ReadFile(dump));
            args.push_back(link + "/crane.qvb");
            break;
        }
        case Output::kTempRoot: args.insert(args.end(), {dump, "-o", work / "out.qvd"}); break;
        }
        const std::string before = State(priv);
        const RunResult r = RunProgram(program, args, options);
        if (c.followed) {
            EXPECT_EQ(r.code, 0) << r.err;
            for (const auto& n : ListDir(priv + "/folder")) EXPECT_EQ(n.find("qvbconv-"), std::string::npos) << n;
        } else {
            EXPECT_EQ(r.code, c.output == Output::kTempRoot ? kExitConversion : kExitOutput) << r.err;
            EXPECT_NE(r.err.find(link + " is a symbolic link of another user in the sticky folder " + shared +
                                 " that all may write to: not followed"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(State(priv), before);
        }
    }
}

} // namespace
} // namespace qvx::host::test
