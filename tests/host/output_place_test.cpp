// Where the archive or the set goes: -o, --dir, and failures that leave
// no output (output_place).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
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

TEST_F(HostQvbconvTest, OutputOptionWritesElsewhereAndReplacesAnOldArchive) {
    const std::string dump = SaveDump(FakeDump("big"));
    ::mkdir((work / "out").c_str(), 0755);
    WriteFile(work / "out/log.qvd", "an older archive");
    const RunResult r = Run({dump, "-o", work / "out/log.qvd"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(Exists(work / "sample.qvd"));
    EXPECT_EQ(ListDir(work / "out"), std::vector<std::string>{"log.qvd"});
    const std::string x = Extract(work / "out/log.qvd");
    EXPECT_EQ(ReadFile(x + "/fram.bin").size(), 5u << 20);
    const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
    EXPECT_TRUE(faults.empty()) << Faults(faults);
}

TEST_F(HostQvbconvTest, DirWritesTheSetAndSignIntoANewOrExistingFolder) {
    const std::string dump = SaveDump(FakeDump());
    // A new folder, then the same folder again with an unrelated file in it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const RunResult r = Run({dump, "--dir", work / "log"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::set<std::string> expected = kFakeSet;
        if (round == 1) expected.insert("notes.txt");
        EXPECT_EQ(AsSet(ListDir(work / "log")), expected);
        const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        WriteFile(work / "log/notes.txt", "mine");
        WriteFile(work / "log/data.xml", "stale");
    }
    EXPECT_FALSE(Exists(work / "sample.qvd"));
    struct stat st;
    ASSERT_EQ(::stat((work / "log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0755 & 0077 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }())
        << "the new folder keeps the private mode of a temporary folder";
}

// A full disk (a small tmpfs; root only): wherever it stops the run - the
// kit's files or the host's spill files in TMPDIR (exit 8), the archive or
// the --dir copies (exit 9) - the message names the cause and the folder,
// and no output and no temporary file is left; an existing --dir folder
// keeps its files as they were, and an older archive stays. A full output
// is named by the output (never by a temporary that is gone by then), with
// what is kept of the older one.
TEST_F(HostQvbconvTest, AFullDiskFailsTheRunWithItsCauseAndLeavesNoOutput) {
    struct Case {
        const char* what;
        const char* size;  // of the tmpfs
        bool tmpdir_on_fs;  // TMPDIR on the tmpfs (else on the disk)
        std::string output; // "archive" (-o on the tmpfs), "old archive" (over an older one), "new dir", "old dir"
                            // (--dir on the tmpfs) or "" (beside the dump)
        int code;
        std::string message;  // followed by the tmpfs's path
        std::string output_message = {};  // the whole message, after the tmpfs's path
    };
    const std::vector<Case> cases = {
        {"the kit's files", "1m", true, "", kExitConversion, "could not write fram.bin in the work folder "},
        {"the kit's files, --dir", "1m", true, "new dir", kExitConversion, "could not write fram.bin in the work folder "},
        {"the spill files", "7m", true, "", kExitConversion, "cannot write a temporary file in the work folder "},
        {"the archive", "12m", true, "archive", kExitOutput, "cannot write archive ",
         "/out.qvd: No space left on device\n"},
        {"the archive over an older one", "2m", false, "old archive", kExitOutput, "cannot write archive ",
         "/out.qvd: No space left on device; the older archive is kept as it was\n"},
        {"the copies into a new folder", "2m", false, "new dir", kExitOutput, "cannot write output folder ",
         "/log: No space left on device\n"},
        {"the copies into an existing folder", "2m", false, "old dir", kExitOutput, "cannot write output folder ",
         "/log: No space left on device; the files in it are kept as they were\n"},
    };
    const std::string dump = SaveDump(FakeDump("big"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvx::test::Small_tmpfs fs(c.size);
        if (!fs.mounted()) GTEST_SKIP() << "no small tmpfs: " << fs.reason();
        const std::string old_dir = fs.path() + "/log";
        if (c.output == "old dir") {
            ::mkdir(old_dir.c_str(), 0755);
            WriteFile(old_dir + "/data.xml", "old data");
            WriteFile(old_dir + "/sign.txt", "old sign");
            WriteFile(old_dir + "/notes.txt", "mine");
        }
        if (c.output == "old archive") WriteFile(fs.path() + "/out.qvd", "an older archive");
        std::vector<std::string> args{"--kits", TestKitsDir(), dump};
        if (c.output == "archive" || c.output == "old archive") args.insert(args.end(), {"-o", fs.path() + "/out.qvd"});
        if (c.output == "new dir" || c.output == "old dir")
            args.insert(args.end(), {"--dir", c.tmpdir_on_fs ? work / "log" : old_dir});
        const std::string tmpdir = c.tmpdir_on_fs ? fs.path() : tmp.path();
        const RunResult r = RunProgram(QvbconvPath(), args, {"TMPDIR=" + tmpdir});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message + fs.path() + "/"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": No space left on device"), std::string::npos) << r.err;
        if (!c.output_message.empty()) {
            EXPECT_NE(r.err.find(c.message + fs.path() + c.output_message), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(".qvbconv-"), std::string::npos) << "a temporary named: " << r.err;
        }
        // No output, no temporaries.
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        EXPECT_TRUE(ListDir(tmp.path()).empty());
        if (c.output == "old archive") {
            EXPECT_EQ(ListDir(fs.path()), std::vector<std::string>{"out.qvd"});
            EXPECT_EQ(ReadFile(fs.path() + "/out.qvd"), "an older archive");
        } else if (c.output == "old dir") {
            EXPECT_EQ(ListDir(fs.path()), std::vector<std::string>{"log"});
            EXPECT_EQ(ListDir(old_dir), (std::vector<std::string>{"data.xml", "notes.txt", "sign.txt"}));
            EXPECT_EQ(ReadFile(old_dir + "/data.xml"), "old data");
            EXPECT_EQ(ReadFile(old_dir + "/sign.txt"), "old sign");
        } else {
            EXPECT_TRUE(ListDir(fs.path()).empty());
        }
    }
}

// A file size limit ("ulimit -f") is a failed write like a full disk:
// wherever it stops the run - the kit's files or the host's spill files in
// TMPDIR (exit 8), the archive (exit 9) - the message names "File too large"
// and the folder, and nothing is left; no signal ends the run.
TEST_F(HostQvbconvTest, AFileSizeLimitFailsTheRunWithItsCauseAndLeavesNothing) {
    // The archive of the many frame files without a limit: its members'
    // headers alone are far more than 4 KiB, so a limit 4 KiB below its size
    // lets every spill file through but not the archive.
    const std::string many = SaveDump(FakeDump("many"), "many.qvb");
    ASSERT_EQ(Run({many, "-o", work / "measured.qvd"}).code, 0);
    const auto archive_size = ReadFile(work / "measured.qvd").size();
    ::unlink((work / "measured.qvd").c_str());
    struct Case {
        const char* what;
        const char* mode;
        unsigned long long limit;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the kit's files", "big", 1 << 20, kExitConversion, "could not write fram.bin in the work folder " + tmp.path()},
        // fram.bin (5 MiB of noise) fits; deflated it does not.
        {"the spill files", "big", 5 << 20, kExitConversion,
         "cannot write a temporary file in the work folder " + tmp.path()},
        {"the archive", "many", archive_size - 4096, kExitOutput,
         "cannot write archive " + work / "sample.qvd" + ": File too large; the older archive is kept as it was\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(work / "sample.qvd", "an older archive");
        RunOptions options;
        options.limits = {{RLIMIT_FSIZE, c.limit}};
        const RunResult r = Run({SaveDump(FakeDump(c.mode)), "-o", work / "sample.qvd"}, options);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": File too large"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(work / "sample.qvd"), "an older archive");
        EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"many.qvb", "sample.qvb", "sample.qvd"}));
    }
}

} // namespace
} // namespace qvx::host::test
