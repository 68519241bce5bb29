// What a new file or folder gets in its folder (new_file_access).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "new_file_access.h"
#include "output_limits.h"
#include "output_target.h"
#include "qvbconv_fixture.h"
#include "sign_list.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

// What a new file and a new folder get in a folder, worked out from its
// default access list as the system does it (where the file system makes
// no file without a name to ask), is what touch and mkdir get there, under
// every umask; and what the system gives an unnamed file there, given to a
// private file, makes it the same as touch's. Needs setfacl.
TEST(HostNewFileAccess, IsWhatTouchAndMkdirGetInTheFolder) {
    ScratchDir scratch;
    if (!AccessListsWork(scratch.path())) GTEST_SKIP() << "no setfacl, or no access lists on this file system";
    ::chmod(scratch.path().c_str(), 0755);
    auto list = [](const std::string& path, const char* name) {
        std::string bytes(4096, '\0');
        const ssize_t n = ::lgetxattr(path.c_str(), name, bytes.data(), bytes.size());
        bytes.resize(n > 0 ? std::size_t(n) : 0);
        return bytes;
    };
    auto mode_of = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    const char* const lists[] = {
        nullptr,
        "d:u::rwx,d:g::---,d:o::---",
        "d:u::rwx,d:g::rw-,d:o::---",
        "d:u::rwx,d:g::r-x,d:g:users:rw-,d:m::rwx,d:o::---",
        "d:u::rwx,d:u:nobody:r--,d:g::r-x,d:o::r-x",
        "d:u::r-x,d:u:nobody:rwx,d:g::rwx,d:m::r--,d:o::rwx",
        "d:u::rw-,d:g::r--,d:o::r--",
    };
    for (const char* defaults : lists) {
        for (const mode_t umask : {mode_t(022), mode_t(077), mode_t(002), mode_t(0)}) {
            SCOPED_TRACE(std::string(defaults ? defaults : "no default list") + ", umask " + std::to_string(umask));
            const std::string folder = scratch / "folder";
            RemoveAll(folder);
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            if (defaults) {
                ASSERT_EQ(std::system(("setfacl -m " + std::string(defaults) + " " + folder).c_str()), 0);
            }
            RunOptions options;
            options.umask = int(umask);
            const RunResult made =
                RunProgram("/bin/sh", {"-c", "touch " + folder + "/file && mkdir " + folder + "/sub"}, options);
            ASSERT_EQ(made.code, 0) << made.err;
            const std::string defaults_stored = list(folder, "system.posix_acl_default");
            const NewFileAccess file = InheritedAccess(defaults_stored, 0666, umask);
            EXPECT_EQ(file.mode, mode_of(folder + "/file")) << std::oct << file.mode;
            EXPECT_EQ(file.access_list, list(folder + "/file", "system.posix_acl_access"));
            const NewFileAccess sub = InheritedAccess(defaults_stored, 0777, umask);
            EXPECT_EQ(sub.mode, mode_of(folder + "/sub")) << std::oct << sub.mode;
            EXPECT_EQ(sub.access_list, list(folder + "/sub", "system.posix_acl_access"));
            if (umask != mode_t(ProcessUmask())) continue;
            // As the system answers it in-process, given to a private file.
            const UniqueFd held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(held);
            const NewFileAccess asked = NewFileAccessIn(held.get(), folder);
            EXPECT_EQ(asked, file);
            std::string templ = folder + "/private-XXXXXX";
            const UniqueFd own(::mkostemp(templ.data(), O_CLOEXEC));
            ASSERT_TRUE(own);
            GiveAccess(own.get(), asked, templ);
            EXPECT_EQ(AccessState(templ), AccessState(folder + "/file"));
        }
    }
}

// ---- qvbconv as users run it ------------------------------------------------

// A new --dir folder is what mkdir makes in its place: the mode the umask
// leaves, and in a setgid folder that folder's group and the setgid bit.
TEST_F(HostSharedFolderTest, ANewOutputFolderIsWhatMkdirMakes) {
    struct Case { const char* what; mode_t parent_mode; int parent_group; mode_t umask; };
    const Case cases[] = {
        {"a setgid folder of another group", 02775, 100, 022},
        {"a plain folder", 0755, 0, 027},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "parent");
        const std::string parent = Folder("parent", c.parent_mode, 0, c.parent_group);
        const mode_t old_mask = ::umask(c.umask);
        ::mkdir((parent + "/by_mkdir").c_str(), 0777);
        ::umask(old_mask);
        RunOptions options;
        options.umask = int(c.umask);
        const RunResult r = Run({dump, "--dir", parent + "/log"}, options);
        ASSERT_EQ(r.code, 0) << r.err;
        struct stat made {}, by_mkdir {};
        ASSERT_EQ(::stat((parent + "/log").c_str(), &made), 0);
        ASSERT_EQ(::stat((parent + "/by_mkdir").c_str(), &by_mkdir), 0);
        EXPECT_EQ(made.st_mode, by_mkdir.st_mode);
        EXPECT_EQ(made.st_gid, by_mkdir.st_gid);
        EXPECT_EQ(made.st_gid, gid_t(c.parent_group));
        struct stat file {};
        ASSERT_EQ(::stat((parent + "/log/root.xml").c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 07777, 0666 & ~c.umask);
    }
}

// A new archive (-o, or beside the dump), a new --dir set, its members, and
// the members a set adds to an existing folder get exactly what touch and
// mkdir give in the same folder under the same umask: the mode the umask
// leaves, or, where the folder has a default access list, what that list
// gives (the umask then does not apply), its mask included; the group and
// setgid bit of a setgid folder, also for a caller who is not of that
// group. Needs setfacl.
TEST_F(HostSharedFolderTest, NewFilesAndFoldersGetWhatTouchAndMkdirGiveInTheirFolder) {
    if (!AccessListsWork(work.path())) GTEST_SKIP() << "no setfacl, or no access lists on this file system";
    struct Case {
        const char* what;
        const char* defaults;  // setfacl -d -m of the folder, or none
        mode_t umask;
        int caller;
        mode_t folder_mode;
        int folder_group;
    };
    const char* const kOwnerOnly = "d:u::rwx,d:g::---,d:o::---";
    const char* const kGroupReadsAndWrites = "d:u::rwx,d:g::rw-,d:o::---";
    const char* const kNamedGroupWrites = "d:u::rwx,d:g::r-x,d:g:users:rw-,d:m::rwx,d:o::---";
    const char* const kNamedUserReads = "d:u::rwx,d:u:nobody:r--,d:g::r-x,d:o::r-x";
    const std::vector<Case> cases = [&] {
        std::vector<Case> all;
        for (const char* defaults : {static_cast<const char*>(nullptr), kOwnerOnly, kGroupReadsAndWrites,
                                     kNamedGroupWrites, kNamedUserReads})
            for (const mode_t umask : {mode_t(022), mode_t(077), mode_t(002)})
                all.push_back({"root", defaults, umask, 0, 0755, 0});
        all.push_back({"a setgid folder of a group the caller is not of", nullptr, 022, kNobody, 02777, 100});
        all.push_back({"the same with a default list", "d:u::rwx,d:g::rwx,d:o::r-x", 002, kNobody, 02777, 100});
        all.push_back({"a named group's write there", kNamedGroupWrites, 077, kNobody, 02777, 100});
        return all;
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", defaults " + (c.defaults ? c.defaults : "none") + ", umask 0" +
                     std::to_string(c.umask / 64) + std::to_string(c.umask / 8 % 8) + std::to_string(c.umask % 8));
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string f = Folder("f", c.folder_mode, 0, c.folder_group);
        if (c.defaults) {
            ASSERT_EQ(std::system(("setfacl -m " + std::string(c.defaults) + " " + f).c_str()), 0);
        }
        const std::string dump = SaveDump(FakeDump(), "f/crane.qvb");
        ASSERT_EQ(::chmod(dump.c_str(), 0644), 0);
        RunOptions as_caller;
        if (c.caller != 0) as_caller.uid = c.caller, as_caller.gid = kNogroup;
        as_caller.umask = int(c.umask);
        // What the system's own tools make there, as the caller.
        const RunResult made = RunProgram(
            "/bin/sh", {"-c", "touch " + f + "/file && mkdir " + f + "/folder " + f + "/old && touch " + f +
                                  "/folder/file " + f + "/old/file"},
            as_caller);
        ASSERT_EQ(made.code, 0) << made.err;
        const std::string file = AccessState(f + "/file");
        const RunResult archive = Run({dump, "-o", f + "/out.qvd"}, as_caller);
        ASSERT_EQ(archive.code, 0) << archive.err;
        EXPECT_EQ(AccessState(f + "/out.qvd"), file) << "-o";
        const RunResult beside = Run({dump}, as_caller);
        ASSERT_EQ(beside.code, 0) << beside.err;
        EXPECT_EQ(AccessState(f + "/crane.qvd"), file) << "beside the dump";
        const RunResult set = Run({dump, "--dir", f + "/set"}, as_caller);
        ASSERT_EQ(set.code, 0) << set.err;
        EXPECT_EQ(AccessState(f + "/set"), AccessState(f + "/folder")) << "a new set";
        for (const auto& n : kFakeSet) EXPECT_EQ(AccessState(f + "/set/" + n), AccessState(f + "/folder/file")) << n;
        const RunResult added = Run({dump, "--dir", f + "/old"}, as_caller);
        ASSERT_EQ(added.code, 0) << added.err;
        for (const auto& n : kFakeSet) EXPECT_EQ(AccessState(f + "/old/" + n), AccessState(f + "/old/file")) << n;
        // As the examples of the failure had it.
        struct stat st {};
        ASSERT_EQ(::stat((f + "/out.qvd").c_str(), &st), 0);
        if (c.defaults == kOwnerOnly && c.umask == 022) {
            EXPECT_EQ(st.st_mode & 07777, 0600u) << "no other user may read the archive";
            struct stat folder {};
            ASSERT_EQ(::stat((f + "/set").c_str(), &folder), 0);
            EXPECT_EQ(folder.st_mode & 07777, 0700u) << "no other user may read the set";
        }
        if (c.defaults == kGroupReadsAndWrites && c.umask == 077) {
            EXPECT_EQ(st.st_mode & 07777, 0660u) << "the group reads and writes the archive";
        }
        if (c.defaults == kNamedGroupWrites && c.umask == 077) {
            EXPECT_NE(AccessState(f + "/out.qvd").find("g:100:rw-,m::rw-"), std::string::npos)
                << "the named group writes the archive: " << AccessState(f + "/out.qvd");
        }
    }
}

} // namespace
} // namespace qvx::host::test
