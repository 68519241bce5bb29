// The dump given: special and huge inputs, and the file size limit
// (input_file).
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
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

// The snapshot of the dump counts against the file size limit as a file
// does: a soft limit below the dump's size is raised to the hard one while
// the snapshot is made (a batch system's ulimit -f stops no run whose hard
// limit allows it); when the hard limit is too small as well, the run says
// so naming the limit, exit code 8.
TEST_F(HostQvbconvTest, AFileSizeLimitBelowTheDumpsSizeIsRaisedOrNamed) {
    constexpr unsigned long long kLimit = 64 << 10;  // ulimit -f 64
    // A dump far larger than the limit, whose log is small.
    const std::string dump = SaveDump(FakeDump().section("notes", qvx::test::Bytes(256 << 10, 0x5A)));
    struct Case { const char* what; bool hard; std::vector<std::string> output; int code; };
    const Case cases[] = {
        {"soft limit, archive", false, {"-o", work / "out.qvd"}, 0},
        {"soft limit, --dir", false, {"--dir", work / "log"}, 0},
        {"hard limit, archive", true, {"-o", work / "out.qvd"}, kExitConversion},
        {"hard limit, --dir", true, {"--dir", work / "log"}, kExitConversion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "log");
        ::unlink((work / "out.qvd").c_str());
        RunOptions options;
        if (c.hard) options.limits = {{RLIMIT_FSIZE, kLimit}};
        else options.soft_limits = {{RLIMIT_FSIZE, kLimit}};
        std::vector<std::string> args{dump};
        args.insert(args.end(), c.output.begin(), c.output.end());
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == 0) {
            const auto faults = CheckSignedSet(c.output[0] == "--dir" ? work / "log" : Extract(work / "out.qvd"),
                                               kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
            RemoveAll(work / "extracted");
        } else {
            EXPECT_NE(r.err.find("cannot take a private copy of dump " + dump + ": File too large (ulimit -f 64)"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(Exists(work / "out.qvd"));
            EXPECT_FALSE(Exists(work / "log"));
        }
    }
}

// Inputs that are no regular files are refused at once, without waiting
// for a writer of a FIFO, and a huge sparse file of zeros is refused without
// reading it. Each run has a generous bound; it ends in milliseconds.
TEST_F(HostQvbconvTest, SpecialAndHugeInputsAreRefusedWithoutBlocking) {
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> setup;  // returns the arguments
        int code;
        const char* message;
    };
    auto fifo = [this](const char* name) {
        const std::string path = work / name;
        EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
        return path;
    };
    const std::vector<Case> cases = {
        {"dump is a FIFO", [&] { return std::vector<std::string>{fifo("fifo.qvb")}; }, kExitDump,
         "fifo.qvb: not a regular file"},
        {"dump is a FIFO, --name", [&] { return std::vector<std::string>{"--name", fifo("fifo.qvb")}; }, kExitDump,
         "fifo.qvb: not a regular file"},
        {"dump is a FIFO, --dir",
         [&] { return std::vector<std::string>{fifo("fifo.qvb"), "--dir", work / "log"}; }, kExitDump,
         "fifo.qvb: not a regular file"},
        {"dump is a link to a FIFO",
         [&] {
             const std::string target = fifo("fifo.qvb");
             EXPECT_EQ(::symlink(target.c_str(), (work / "link.qvb").c_str()), 0);
             return std::vector<std::string>{work / "link.qvb"};
         },
         kExitDump, "link.qvb: not a regular file"},
        {"settings file is a FIFO",
         [&] { return std::vector<std::string>{SaveDump(FakeDump()), "--ini", fifo("fifo.ini")}; }, kExitSettings,
         "fifo.ini: not a regular file"},
        {"settings file is a folder",
         [&] {
             ::mkdir((work / "afolder").c_str(), 0755);
             return std::vector<std::string>{SaveDump(FakeDump()), "--ini", work / "afolder"};
         },
         kExitSettings, "afolder: not a regular file"},
        {"dump is a sparse file of 10 GiB of zeros",
         [&] {
             const std::string path = work / "zeros.qvb";
             const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             EXPECT_GE(fd, 0);
             EXPECT_EQ(::ftruncate(fd, off_t(10) << 30), 0);
             ::close(fd);
             return std::vector<std::string>{path};
         },
         // Empty sections, the last cut short by the end (as padding ends):
         // no format section among them.
         kExitDump, "zeros.qvb: no \"format\" section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) ::unlink((work / n).c_str());
        ::rmdir((work / "afolder").c_str());
        const RunResult r = Run(c.setup(), 30000, SIGKILL);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
        EXPECT_FALSE(Exists(work / "log"));
        for (const auto& n : ListDir(work.path())) EXPECT_EQ(n.find(".qvd"), std::string::npos) << "archive left: " << n;
    }
}

} // namespace
} // namespace qvx::host::test
