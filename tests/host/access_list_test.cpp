// A replaced file keeps its access list (access_list).
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"

namespace qvx::host::test {
namespace {

// A replaced file keeps its POSIX access list, as sed -i and cp -a keep it:
// whom it lets read and whom not, its mask too (the group bits of the mode
// are the mask, not the owning group's entry). Needs setfacl.
TEST_F(HostSharedFolderTest, AReplacedFileKeepsItsAccessList) {
    if (std::system("command -v setfacl >/dev/null 2>&1 && command -v getfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setfacl is not installed";
    const std::string probe = work / "probe";
    WriteFile(probe, "");
    if (std::system(("setfacl -m u:nobody:r-- " + probe + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no access lists on this file system";
    ::unlink(probe.c_str());
    auto acl_of = [](const std::string& path) {
        const std::string listing = path + ".acl";
        EXPECT_EQ(std::system(("getfacl -c -p " + path + " > " + listing + " 2>/dev/null").c_str()), 0);
        const std::string text = ReadFile(listing);
        ::unlink(listing.c_str());
        return text;
    };
    struct Case { const char* what; bool to_dir; const char* file; };
    const Case cases[] = {
        {"archive", false, "out.qvd"},
        {"--dir member", true, "data.xml"},
        {"--dir sign.txt", true, "sign.txt"},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "out");
        const std::string out = Folder("out", 0755, 0);
        if (c.to_dir) ASSERT_EQ(Run({dump, "--dir", out}).code, 0);
        else WriteFile(out + "/out.qvd", "an older archive");
        const std::string file = out + "/" + c.file;
        ASSERT_EQ(std::system(("setfacl -b -m u::rw-,u:nobody:r--,g::---,m::r--,o::--- " + file).c_str()), 0);
        const std::string before = acl_of(file);
        ASSERT_NE(before.find("user:nobody:r--"), std::string::npos) << before;
        std::vector<std::string> args{dump};
        if (c.to_dir) args.insert(args.end(), {"--dir", out});
        else args.insert(args.end(), {"-o", file});
        const RunResult r = Run(args, RunOptions{});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(acl_of(file), before);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << "the mask stands in the group bits";
    }
}

} // namespace
} // namespace qvx::host::test
