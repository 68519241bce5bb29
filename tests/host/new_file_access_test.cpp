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
#include "new_file_access.h"
#include "output_target.h"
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

} // namespace
} // namespace qvx::host::test
