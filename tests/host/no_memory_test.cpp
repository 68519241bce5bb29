// What the host does when memory runs out: a run that ends for want of it
// ends cleanly, and its cleanup needs none itself.
//
// This program's malloc can be made to fail (it stands in for the C
// library's; everything else goes on to the library's own).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <map>
#include <new>
#include <system_error>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "member_pass.h"

#if !defined(QVX_TEST_ASAN)
namespace {
// Set in a child process only: how many allocations succeed yet; below 0,
// all do.
std::atomic<long> g_allocations_left{-1};

bool Refused() {
    if (g_allocations_left.load(std::memory_order_relaxed) < 0) return false;
    if (g_allocations_left.fetch_sub(1) > 0) return false;
    g_allocations_left = 0;
    errno = ENOMEM;
    return true;
}
} // namespace

extern "C" void* __libc_malloc(std::size_t n);
extern "C" void* __libc_calloc(std::size_t n, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t n);
extern "C" void* malloc(std::size_t n) { return Refused() ? nullptr : __libc_malloc(n); }
extern "C" void* calloc(std::size_t n, std::size_t size) { return Refused() ? nullptr : __libc_calloc(n, size); }
extern "C" void* realloc(void* p, std::size_t n) { return Refused() ? nullptr : __libc_realloc(p, n); }
#endif

namespace qvx::host::test {
namespace {

#if !defined(QVX_TEST_ASAN)
// A run's work folder: files, folders in folders, and a symbolic link to
// the folder outside, which must stay as it is.
void MakeTree(const std::string& root, const std::string& outside) {
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    std::string dir = root;
    for (int depth = 0; depth < 5; ++depth) {
        for (int i = 0; i < 40; ++i) WriteFile(dir + "/file_" + std::to_string(i) + ".xml", "<x/>");
        dir += "/sub";
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    }
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/link").c_str()), 0);
}
#endif

TEST(HostNoMemory, AFolderTreeIsRemovedWithoutAnyMemory) {
#if defined(QVX_TEST_ASAN)
    GTEST_SKIP() << "the sanitizer's own malloc cannot be stood in for";
#else
    ScratchDir work, outside;
    WriteFile(outside / "marker", "kept");
    const std::string tree = work / "tree";
    MakeTree(tree, outside.path());
    const pid_t pid = ::fork();
    if (pid == 0) {
        g_allocations_left = 0;
        RemoveTree(tree);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(Exists(work / "tree")) << "left: " << ListDir(work / "tree").size() << " names";
    EXPECT_EQ(ReadFile(outside / "marker"), "kept") << "a symbolic link was followed";
#endif
}

// A member pass (its workers, libxml2's checks, zlib) that runs out of
// memory after so many allocations, wherever that is: the pass ends with
// std::bad_alloc, or inside libxml2 the run ends as it does for want of
// memory (exit code 8) - never with a crash, never with a member judged not
// well-formed, never hanging.
TEST(HostNoMemory, AMemberPassThatRunsOutOfMemoryEndsCleanly) {
#if defined(QVX_TEST_ASAN)
    GTEST_SKIP() << "the sanitizer's own malloc cannot be stood in for";
#else
    ScratchDir dir, out;
    std::vector<std::string> names;
    for (int i = 1; i <= 6; ++i) {
        std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data>\r\n";
        for (int k = 0; k < 3000 * i; ++k) text += "\t<Frame DT=\"10.01.14 08:00:00\"><Par ID=\"1\">\xCC" + std::to_string(k) + "</Par></Frame>\r\n";
        names.push_back("tpchr_00" + std::to_string(i) + ".xml");
        WriteFile(dir / names.back(), text + "</Data>\r\n");
    }
    WriteFile(dir / "fram.bin", std::string(300000, '\x5A'));
    names.push_back("fram.bin");
    MemberPass::Settings settings;
    settings.dir = OpenFolder(dir.path());
    settings.spill_dir = OpenFolder(out.path());
    settings.threads = 3;
    std::map<int, int> outcomes;
    for (long n : {0L, 1L, 2L, 3L, 5L, 8L, 13L, 21L, 34L, 55L, 89L, 144L, 233L, 377L, 610L, 987L, 1597L, 2584L, 4181L,
                   6765L, 10946L, 17711L, 28657L}) {
        SCOPED_TRACE(n);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(60);  // a hang ends as a signal
            int code = 0;
            try {
                // Once the workers are there: libxml2's own state of a
                // thread, made as a worker starts, must not fail (libxml2
                // would report the failure through that very state, without
                // end); the host gives it the memory it holds back.
                MemberPass pass(settings);
                g_allocations_left = n;
                pass.run(names, [](const std::string&, MemberPass::Done&) {});
            } catch (const std::bad_alloc&) {
                code = 20;
            } catch (const std::system_error&) {
                code = 21;  // no worker could be started
            } catch (const HostError& e) {
                code = 30 + e.code();
            } catch (...) {
                code = 29;
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        const int code = WEXITSTATUS(status);
        ++outcomes[code];
        EXPECT_TRUE(code == 0 || code == kExitConversion || code == 20 || code == 21) << code;
    }
    EXPECT_GT(outcomes[0], 0) << "the last counts are enough for the whole pass";
#endif
}

} // namespace
} // namespace qvx::host::test
