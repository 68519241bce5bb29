// Paths and the names shown in messages (file_util).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_test_util.h"
#include "sign_list.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

TEST(HostPaths, ArchiveBesideTheDump) {
    struct Case { const char* dump; const char* archive; };
    const Case cases[] = {
        {"d.qvb", "d.qvd"},
        {"/x/y/sample-004-01.qvb", "/x/y/sample-004-01.qvd"},
        {"/x/y.z/dump", "/x/y.z/dump.qvd"},
        {"a.b.QVB", "a.b.qvd"},
        {"/x/.hidden", "/x/.hidden.qvd"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceExtension(c.dump, ".qvd"), c.archive) << c.dump;
}

// A path in "/" is shown with one slash, and one in the current folder
// without "./", as a path the user gives is.
TEST(HostShownText, ANameInTheRootFolderHasOneSlash) {
    const HeldFolder root(UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), "/");
    EXPECT_EQ("cannot write " + root.shown("tmp") + "/qvbconv-1-AbCdEf: No space",
              "cannot write /tmp/qvbconv-1-AbCdEf: No space");
    const HeldFolder here(UniqueFd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), ".");
    EXPECT_EQ(here.shown("out.qvd"), "out.qvd");
}

} // namespace
} // namespace qvx::host::test
