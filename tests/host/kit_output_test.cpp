// What a kit writes, as the run takes it over (kit_output).
#include <gtest/gtest.h>

#include <cstring>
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

// Frame files are taken while the kit still writes, once it has closed
// them; one the kit writes again afterwards (in place, or through a copy
// renamed over it) goes into the set as the kit left it.
TEST_F(HostQvbconvTest, FrameFilesRewrittenAfterTheyWereClosedEndUpAsTheKitLeftThem) {
    ASSERT_EQ(Run({SaveDump(FakeDump()), "--dir", work / "normal"}).code, 0);
    const std::string dump = SaveDump(FakeDump("rewrite_frames"));
    for (const bool to_dir : {false, true}) {
        SCOPED_TRACE(to_dir);
        const RunResult r = to_dir ? Run({dump, "--dir", work / "log"}) : Run({dump, "-o", work / "log.qvd"});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string x = to_dir ? work / "log" : Extract(work / "log.qvd");
        EXPECT_EQ(AsSet(ListDir(x)), kFakeSet);
        for (const char* name : {"tpchr_0001.xml", "tpchr_0002.xml", "tp_0001.xml", "sign.txt"})
            EXPECT_EQ(ReadFile(x + "/" + name), ReadFile(work / "normal/" + name)) << name;
        const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        EXPECT_FALSE(Exists(x + "/tpchr_0002.xml$"));
    }
}

// A kit that could not write its files fails the run with exit code 8; its
// cause (the errno the kit recorded, through _dll_get_output_error) is named
// with the work folder in TMPDIR, and it wins over the ill-formed or empty
// documents it leaves behind. A kit that gives no cause (or lacks the
// export) is reported as before.
TEST_F(HostQvbconvTest, AKitsFailedWriteIsReportedWithItsCauseAndFolder) {
    struct Case {
        const char* what;
        qvx::test::DumpBuilder dump;
        std::vector<std::string> options;
        std::vector<std::string> present;  // in the message
        std::vector<std::string> absent;
    };
    const std::string folder = "in the work folder " + tmp.path() + "/qvbconv-";
    const std::vector<Case> cases = {
        {"cause recorded", FakeDump("fail_nospace"), {},
         {"qvbconv: the kit qvb999_01_TEST could not write data.xml " + folder, ": No space left on device\n"},
         {}},
        {"cause recorded, --dir", FakeDump("fail_nospace"), {"--dir", work / "log"},
         {"could not write data.xml " + folder, ": No space left on device"}, {}},
        {"ill-formed and empty files left by the failed writes", FakeDump("fail_after_bad_xml"), {},
         {"could not write root.xml " + folder, ": No space left on device"},
         {"not well-formed", "Document is empty"}},
        {"no cause recorded", FakeDump("fail"), {}, {"qvbconv: the kit qvb999_01_TEST reported a failed conversion\n"}, {}},
        {"cause below 1", FakeDump("fail_negative_cause"), {}, {"the kit qvb999_01_TEST reported a failed conversion"}, {}},
        {"kit without the export", FakeDump("fail_nospace", 996, 1), {},
         {"the kit qvb996_01_NOCAUSE reported a failed conversion"}, {"No space"}},
        {"unknown cause, name with terminal escapes", FakeDump("fail_odd_cause"), {},
         {"the kit qvb999_01_TEST could not write ", "Unknown error 100000"}, {"\x1B", "\x07", std::string(300, 'x')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) ::unlink((work / n).c_str());
        std::vector<std::string> args{SaveDump(c.dump)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, kExitConversion) << r.err;
        for (const auto& m : c.present) EXPECT_NE(r.err.find(m), std::string::npos) << m << " in\n" << r.err;
        for (const auto& m : c.absent) EXPECT_EQ(r.err.find(m), std::string::npos) << m << " in\n" << r.err;
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
    }
}

// What the kit wrote does not fit an archive (a member of 4 GiB or more, more
// members than an archive without ZIP64 holds): the kit's output is
// unusable, exit code 8, and the message names the limit.
TEST_F(HostQvbconvTest, KitOutputBeyondTheArchiveLimitsIsNamedAsTheKitsFailure) {
    struct Case { const char* mode; const char* limit; };
    const Case cases[] = {
        {"huge_member", "huge.bin holds 4 GiB or more"},
        {"too_many", "at most 65534 members"},
    };
    WriteFile(work / "sample.qvd", "an older archive");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const RunResult r = Run({SaveDump(FakeDump(c.mode))});
        EXPECT_EQ(r.code, kExitConversion) << r.err;
        EXPECT_NE(r.err.find(c.limit), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(work / "sample.qvd"), "an older archive");
    }
}

} // namespace
} // namespace qvx::host::test
