// Runs within a memory limit: a dump that cannot be copied, no room for a
// thread (out_of_memory).
#include <gtest/gtest.h>

#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"

namespace qvx::host::test {
namespace {

// The dump's snapshot takes its share of the address space limit (ulimit
// -v) by the bytes of the dump's sections: where they do not fit in what
// the limit leaves, the run ends with exit code 8 and "out of memory" before
// anything is copied, and writes nothing. With room, the same dump converts.
TEST_F(HostQvbconvTest, ADumpThatCannotBeCopiedInTheMemoryAllowedEndsTheRunWithExitEight) {
#if defined(QVX_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
#else
    const std::string dump = SaveDump(FakeDump());
    constexpr std::uint64_t kSections = std::uint64_t(3) << 30;  // holes: no room on disk
    PadWithHoleSections(dump, kSections);
    constexpr unsigned long long kLimit = 1ull << 30;
    for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log"}, {"--name"}}) {
        SCOPED_TRACE(output.empty() ? "archive" : output[0]);
        std::vector<std::string> args{dump};
        args.insert(args.end(), output.begin(), output.end());
        RunOptions options;
        options.limits = {{RLIMIT_AS, kLimit}};
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.code, kExitConversion) << r.err;
        EXPECT_EQ(r.err, "qvbconv: cannot take a private copy of dump " + dump + ": out of memory: the copy takes up to " +
                             std::to_string(kSections) + " bytes, more than the address space limit leaves (ulimit -v " +
                             std::to_string(kLimit / 1024) + ")\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
    }
    const RunResult r = Run({dump});
    EXPECT_EQ(r.code, 0) << r.err;
#endif
}

// An address space limit (ulimit -v) that leaves too little for the run:
// wherever it stops the run - an allocation, a thread whose stack does not
// fit (the workers that read the members, or another) - the run ends with
// exit code 8 and says it ran out of memory, naming the limit where a
// thread could not be started, never just "Resource temporarily
// unavailable". Limits below what the program needs to be loaded at all
// are left out.
TEST_F(HostQvbconvTest, AnAddressSpaceLimitThatLeavesNoRoomForAThreadIsNamed) {
#if defined(QVX_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
#else
    const std::string dump = SaveDump(FakeDump());
    bool thread_named = false;
    for (unsigned long long mib = 32; mib <= 96; ++mib) {
        SCOPED_TRACE("ulimit -v " + std::to_string(mib * 1024));
        RunOptions options;
        options.limits = {{RLIMIT_AS, mib << 20}};
        const RunResult r = Run({dump, "-o", work / "out.qvd"}, options);
        if (r.code == 127 && r.err.find("error while loading shared libraries") != std::string::npos) continue;
        if (r.code == 0) {
            ::unlink((work / "out.qvd").c_str());
            continue;
        }
        EXPECT_EQ(r.code, kExitConversion) << r.err;
        EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Resource temporarily unavailable"), std::string::npos) << r.err;
        if (r.err.find("cannot start") != std::string::npos) {
            thread_named = true;
            EXPECT_NE(r.err.find("is more than the address space limit leaves (ulimit -v " + std::to_string(mib * 1024) + ")\n"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
    }
    EXPECT_TRUE(thread_named) << "no limit stopped a thread";
#endif
}

} // namespace
} // namespace qvx::host::test
