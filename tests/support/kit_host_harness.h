// Shared steps of the kit tests that go end to end through the converter
// host build/bin/qvbconv: the archive name it proposes for a sample dump,
// and the conversion into a signed archive that is unpacked and verified.
// Header only: the tests that use it link qvx_host_test_util.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"
#include "sign_digest.h"

namespace qvx::test {

// qvbconv --name on work/sample.qvb exits with 0 and prints `expected`.
// Use under ASSERT_NO_FATAL_FAILURE.
inline void expect_host_name(const qvx::host::test::ScratchDir& work, const std::string& expected,
                             const std::vector<std::string>& env = {}) {
    using namespace qvx::host::test;
    const RunResult r = RunProgram(QvbconvPath(), {work / "sample.qvb", "--name"}, env);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

// qvbconv converts work/sample.qvb with TMPDIR=tmp (then `env`) into
// work/sample.qvd, a zip archive unpacked into work/x whose sign.txt
// verifies; with tmp_left_empty nothing may stay in tmp. Use under
// ASSERT_NO_FATAL_FAILURE.
inline void convert_signed_sample(const qvx::host::test::ScratchDir& work, const qvx::host::test::ScratchDir& tmp,
                                  const std::vector<std::string>& env = {}, bool tmp_left_empty = true) {
    using namespace qvx::host::test;
    std::vector<std::string> all_env = {"TMPDIR=" + tmp.path()};
    all_env.insert(all_env.end(), env.begin(), env.end());
    const RunResult r = RunProgram(QvbconvPath(), {work / "sample.qvb"}, all_env);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(Exists(work / "sample.qvd"));
    if (tmp_left_empty) {
        EXPECT_TRUE(ListDir(tmp.path()).empty());
    }

    bool ok = false;
    const std::string log = CheckZip(work / "sample.qvd", work / "x", ok);
    ASSERT_TRUE(ok) << log;
    const auto faults = CheckSignedSet(work / "x", qvx::kDefaultSignKey, qvx::kDefaultSignSalt);
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}

} // namespace qvx::test
