// A replaced file keeps its mode and owner; set-id bits are not carried
// over (file_metadata).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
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

// A file that the output replaces passes on its mode, and, when the run is
// root's, its owner and group, as an editor saving in place does; a new
// file follows the umask.
TEST_F(HostSharedFolderTest, AReplacedFileKeepsItsModeAndOwnerANewOneFollowsTheUmask) {
    struct Old { const char* name; mode_t mode; int owner, group; };
    struct Case {
        const char* what;
        int caller;
        bool to_dir;           // else the archive out.qvd
        std::vector<Old> old;  // in the folder "out", the caller's
        mode_t umask;
    };
    const Case cases[] = {
        {"root replaces another user's private archive", 0, false, {{"out.qvd", 0600, kNobody, kNogroup}}, 022},
        {"root replaces its archive of another group", 0, false, {{"out.qvd", 0640, 0, 100}}, 022},
        {"a user replaces a private archive of its own", kNobody, false, {{"out.qvd", 0600, kNobody, kNogroup}}, 022},
        {"a new archive", 0, false, {}, 027},
        {"--dir: a private root.xml and another user's sign.txt", 0, true,
         {{"root.xml", 0600, 0, 0}, {"sign.txt", 0640, kNobody, 100}}, 027},
        {"--dir: a user's private data.xml", kNobody, true, {{"data.xml", 0600, kNobody, kNogroup}}, 022},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "out");
        const std::string out = Folder("out", 0755, c.caller);
        if (c.to_dir) {
            // An older set, with two of the names still to come.
            ASSERT_EQ(RunAs(c.caller, {dump, "--dir", out}).code, 0);
            ::unlink((out + "/fram.bin").c_str());
            ::unlink((out + "/event.txt").c_str());
        }
        for (const auto& o : c.old) {
            if (!c.to_dir) WriteFile(out + "/" + o.name, "an older archive");
            Own(out + "/" + o.name, o.owner, o.group);
            ASSERT_EQ(::chmod((out + "/" + o.name).c_str(), o.mode), 0);
        }
        std::map<std::string, struct stat> before;
        for (const auto& n : ListDir(out)) ::lstat((out + "/" + n).c_str(), &before[n]);
        std::vector<std::string> args{dump};
        if (c.to_dir) args.insert(args.end(), {"--dir", out});
        else args.insert(args.end(), {"-o", out + "/out.qvd"});
        RunOptions options;
        if (c.caller != 0) options.uid = c.caller, options.gid = kNogroup;
        options.umask = int(c.umask);
        const RunResult r = Run(args, options);
        ASSERT_EQ(r.code, 0) << r.err;
        for (const auto& n : ListDir(out)) {
            SCOPED_TRACE(n);
            struct stat st {};
            ASSERT_EQ(::lstat((out + "/" + n).c_str(), &st), 0);
            const auto old = before.find(n);
            EXPECT_NE(old != before.end() ? old->second.st_ino : 0, st.st_ino) << "replaced";
            EXPECT_EQ(st.st_mode & 07777, old != before.end() ? old->second.st_mode & 07777 : 0666 & ~c.umask);
            EXPECT_EQ(int(st.st_uid), old != before.end() ? int(old->second.st_uid) : c.caller);
            EXPECT_EQ(int(st.st_gid), old != before.end() ? int(old->second.st_gid) : c.caller == 0 ? 0 : kNogroup);
        }
        EXPECT_EQ(ListDir(out).size(), c.to_dir ? kFakeSet.size() : 1u);
        const auto faults = CheckSignedSet(c.to_dir ? out : Extract(out + "/out.qvd"), kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        RemoveAll(work / "extracted");
    }
}

// The set-user-id and set-group-id bits go with the owner and the group a
// replaced file had: a run that cannot keep them (a user replacing another
// user's file in a folder they share) does not put the bits on its own
// file, as cp -p does.
TEST_F(HostSharedFolderTest, SetIdBitsAreNotCarriedOntoAnotherOwnersFile) {
    struct Case { const char* what; int caller; int old_owner, old_group; mode_t old_mode, expected; };
    const Case cases[] = {
        {"a user replaces another user's 6777 file", kNobody, 0, 100, 06777, 0777},
        {"a user replaces another user's setgid file of its group", kNobody, 0, kNogroup, 02775, 0775},
        {"root keeps owner and group, and the bits", 0, kNobody, 100, 06755, 06755},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "shared");
        const std::string shared = Folder("shared", 0777, 0);
        const std::string file = shared + "/out.qvd";
        WriteFile(file, "an older archive");
        Own(file, c.old_owner, c.old_group);
        ASSERT_EQ(::chmod(file.c_str(), c.old_mode), 0);
        RunOptions options;
        if (c.caller != 0) options.uid = c.caller, options.gid = kNogroup;
        const RunResult r = Run({dump, "-o", file}, options);
        ASSERT_EQ(r.code, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (st.st_mode & 07777);
        if (c.caller != 0) {
            EXPECT_EQ(int(st.st_uid), c.caller);
        }
    }
}

} // namespace
} // namespace qvx::host::test
