// Signals and interruptions: a run ended by one leaves nothing behind
// (cleanup).
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "cleanup.h"
#include "conversion.h"
#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"
#include "sign_digest.h"

namespace qvx::host::test {
namespace {

TEST_F(HostQvbconvTest, InterruptedRunLeavesNothingBehind) {
    const std::string dump = SaveDump(FakeDump("hang"));
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const RunResult r = Run({dump}, 400, sig);
        EXPECT_EQ(r.code, 128 + sig) << r.err;
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
    }
}

// A batch system's CPU time limit (ulimit -t) ends the run with SIGXCPU:
// taken as the termination signals are, with the message, nothing left
// behind and 128 + signal.
TEST_F(HostQvbconvTest, TheCpuTimeLimitSignalEndsTheRunAsATerminationSignalDoes) {
    const std::string dump = SaveDump(FakeDump("hang"));
    for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log"}}) {
        for (const int sig : {SIGTERM, SIGXCPU}) {
            SCOPED_TRACE((output.empty() ? "archive, signal " : "folder, signal ") + std::to_string(sig));
            std::vector<std::string> args{dump};
            args.insert(args.end(), output.begin(), output.end());
            const RunResult r = Run(args, 400, sig);
            EXPECT_EQ(r.code, 128 + sig) << r.err;
            EXPECT_EQ(r.err, "\nqvbconv: interrupted, nothing written\n");
            EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        }
    }
}

// A signal while the members are being written (the copies beside their
// places in the folder, or the deflated members) leaves nothing behind and
// the older output as it was. The run is held where it removes a member it
// has just written (fram.bin) from the work folder, and signalled there.
TEST_F(HostQvbconvTest, InterruptedWhileTheMembersAreWrittenLeavesNothingBehind) {
    const std::string dump = SaveDump(FakeDump("many"), "many.qvb");
    ASSERT_EQ(Run({SaveDump(FakeDump()), "--dir", work / "old"}).code, 0);
    const std::string old_sign = ReadFile(work / "old/sign.txt");
    auto holds_temporary = [](const std::string& dir) {
        for (const auto& n : ListDir(dir))
            if (n.rfind(".qvbconv-", 0) == 0) return true;
        return false;
    };
    struct Case { const char* what; std::vector<std::string> output; std::function<bool()> writing; };
    const Case cases[] = {
        {"new folder", {"--dir", work / "log"},
         [&] {
             // The new folder is made in a private temporary one beside it.
             for (const auto& n : ListDir(work.path()))
                 if (n.rfind(".qvbconv-", 0) == 0 && holds_temporary(work / n + "/log")) return true;
             return false;
         }},
        {"existing folder", {"--dir", work / "old"}, [&] { return holds_temporary(work / "old"); }},
        {"archive", {"-o", work / "sample.qvd"},
         [&] {
             for (const auto& n : ListDir(tmp.path()))
                 if (Exists(tmp / n + "/fram.bin")) return true;
             return false;
         }},
    };
    WriteFile(work / "sample.qvd", "an older archive");
    for (const auto& c : cases) {
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(sig));
            std::vector<std::string> args{dump};
            args.insert(args.end(), c.output.begin(), c.output.end());
            RunOptions options;
            ScratchDir notes;
            const std::string held = notes / "held";
            PauseAt(options, "unlinkat", "fram.bin", held);
            options.signal = sig;
            options.signal_when = [&] {
                if (!Exists(held)) return false;
                EXPECT_TRUE(c.writing()) << "held while the members are written";
                return true;
            };
            const RunResult r = Run(args, options);  // checks that nothing temporary is left
            EXPECT_TRUE(Exists(held)) << "never held where it removes fram.bin";
            EXPECT_EQ(r.code, 128 + sig) << r.err;
            EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"many.qvb", "old", "sample.qvb", "sample.qvd"}));
            EXPECT_EQ(ReadFile(work / "sample.qvd"), "an older archive");
            EXPECT_EQ(ReadFile(work / "old/sign.txt"), old_sign);
            const auto faults = CheckSignedSet(work / "old", kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        }
    }
}

// A signal right after the kit has ended, while its output is read and
// removed: the run says it was interrupted and nothing else (no warning on
// the files the cleanup takes away under it).
TEST_F(HostQvbconvTest, NothingButTheInterruptionIsReportedAfterASignal) {
    const std::string dump = SaveDump(FakeDump("many_term"));
    for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log"}}) {
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE((output.empty() ? "archive, trial " : "folder, trial ") + std::to_string(trial));
            std::vector<std::string> args{dump};
            args.insert(args.end(), output.begin(), output.end());
            const RunResult r = Run(args, 60000, SIGKILL);
            EXPECT_EQ(r.code, 128 + SIGTERM);
            EXPECT_EQ(r.err, "\nqvbconv: interrupted, nothing written\n");
            EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        }
    }
}

// A signal that comes once the output has begun to take its place (the
// archive renamed over the older one, the new folder renamed into place,
// the members of a folder's set being renamed) no longer stops the run: it
// ends as a success, and the output is whole.
TEST_F(HostQvbconvTest, ASignalOnceTheOutputIsTakingItsPlaceEndsTheRunAsASuccess) {
    auto inode = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case {
        const char* what;
        const char* mode;
        std::vector<std::string> output;
        std::function<void()> setup;
        std::function<bool()> taking_place;
        std::string set;  // the folder that must hold the new set
    };
    ino_t old_archive = 0, old_sign = 0, old_data = 0;
    const Case cases[] = {
        {"archive over an older one", "", {},
         [&] {
             WriteFile(work / "sample.qvd", "an older archive");
             old_archive = inode(work / "sample.qvd");
         },
         [&] { return inode(work / "sample.qvd") != old_archive; }, ""},
        {"new folder", "", {"--dir", work / "log"}, [&] { RemoveAll(work / "log"); },
         [&] { return Exists(work / "log"); }, work / "log"},
        {"existing folder, during the renames", "many", {"--dir", work / "log"},
         [&] {
             RemoveAll(work / "log");
             ASSERT_EQ(Run({SaveDump(FakeDump(), "plain.qvb"), "--dir", work / "log"}).code, 0);
             old_sign = inode(work / "log/sign.txt");
             old_data = inode(work / "log/data.xml");
         },
         [&] { return inode(work / "log/sign.txt") != old_sign || inode(work / "log/data.xml") != old_data; },
         work / "log"},
    };
    for (const auto& c : cases) {
        for (const int sig : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(sig));
            c.setup();
            std::vector<std::string> args{SaveDump(FakeDump(c.mode))};
            args.insert(args.end(), c.output.begin(), c.output.end());
            RunOptions options;
            options.signal = sig;
            options.signal_when = c.taking_place;
            const RunResult r = Run(args, options);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
            const std::string x = c.set.empty() ? Extract(work / "sample.qvd") : c.set;
            const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
            EXPECT_EQ(ListedFrameFiles(ReadFile(x + "/data.xml")).size(), std::string(c.mode) == "many" ? 2001u : 3u);
            RemoveAll(work / "extracted");
        }
    }
}

// Files of the run that another moved away are said once, however many
// they are: one line with the count and one of them.
TEST(HostCleanup, FilesOfTheRunThatAreGoneAreSaidInOneLine) {
    struct Case { int files; std::string said; };
    const Case cases[] = {
        {1, " is gone: this run's file was moved away"},
        {2, " and 1 other file of this run are gone: they were moved away"},
        {300, " and 299 other files of this run are gone: they were moved away"},
    };
    auto& registry = CleanupRegistry::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        ScratchDir dir;
        const FolderRef folder = OpenFolder(dir.path());
        std::vector<int> ids;
        for (int i = 0; i < c.files; ++i) {
            const std::string name = "f" + std::to_string(i);
            WriteFile(dir / name, "");
            struct stat st {};
            ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
            std::lock_guard lock(registry.mutex());
            ids.push_back(registry.add_file_locked(folder, name, st));
        }
        for (int i = 0; i < c.files; ++i) ::unlink((dir / ("f" + std::to_string(i))).c_str());
        for (const int id : ids) registry.dispose(id);
        const auto notes = registry.take_notes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], dir / "f0" + c.said);
    }
}

} // namespace
} // namespace qvx::host::test
