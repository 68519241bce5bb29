// qvbconv as a whole: its exit codes, signals before its own code runs,
// /proc, the descriptor limit and its standard output and error.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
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

// Every failure: its exit code, a message naming the cause, no archive, an
// older archive of the same name untouched, nothing temporary left.
TEST_F(HostQvbconvTest, FailuresExitWithTheirCodeAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> setup;  // returns the arguments
        int code;
        const char* message;
    };
    auto dump_of = [this](qvx::test::DumpBuilder b) { return SaveDump(b); };
    auto cut = [this](qvx::test::Bytes b, std::size_t n) {
        b.resize(b.size() - n);
        WriteFile(work / "sample.qvb", std::string(b.begin(), b.end()));
        return work / "sample.qvb";
    };
    const std::vector<Case> cases = {
        {"no arguments", [] { return std::vector<std::string>{}; }, kExitUsage, "no dump given"},
        {"unknown option", [&] { return std::vector<std::string>{dump_of(FakeDump()), "--bogus"}; }, kExitUsage,
         "unknown option --bogus"},
        {"missing dump", [this] { return std::vector<std::string>{work / "absent.qvb"}; }, kExitDump,
         "cannot open dump"},
        {"truncated dump", [&] { return std::vector<std::string>{cut(FakeDump().bytes(), 5)}; }, kExitDump,
         "truncated"},
        {"header only", [&] { return std::vector<std::string>{cut(qvx::test::DumpBuilder().bytes(), 0)}; }, kExitDump,
         "no \"format\" section"},
        {"unknown format", [&] { return std::vector<std::string>{dump_of(FakeDump("", 555, 1))}; },
         kExitUnknownFormat, "unknown format 555-01"},
        {"forced kit missing", [&] { return std::vector<std::string>{dump_of(FakeDump()), "--kit", "qvb123_01_NONE"}; },
         kExitKitMissing, "kit qvb123_01_NONE not found"},
        {"kit not a library",
         [&] {
             WriteFile(work / "qvb999_01_FAKE.so", "not an ELF file");
             return std::vector<std::string>{dump_of(FakeDump()), "--kit", work / "qvb999_01_FAKE.so"};
         },
         kExitKitMissing, "cannot load kit"},
        {"kit lacks an export", [&] { return std::vector<std::string>{dump_of(FakeDump("", 997, 1))}; },
         kExitKitExport, "lacks the export _dll_get_progress"},
        {"no root.xml", [&] { return std::vector<std::string>{dump_of(FakeDump("no_root"))}; }, kExitConversion,
         "the kit wrote no root.xml"},
        {"bad data.xml", [&] { return std::vector<std::string>{dump_of(FakeDump("bad_xml"))}; }, kExitConversion,
         "data.xml:"},
        {"data.xml with a DTD", [&] { return std::vector<std::string>{dump_of(FakeDump("doctype"))}; },
         kExitConversion, "document type declaration"},
        {"ill-formed parameter description", [&] { return std::vector<std::string>{dump_of(FakeDump("bad_descr"))}; },
         kExitIllFormed, "999-01.xml, which is not well-formed"},
        {"ill-formed style sheet", [&] { return std::vector<std::string>{dump_of(FakeDump("bad_xsl"))}; },
         kExitIllFormed, "sheet.XSL, which is not well-formed"},
        {"ill-formed member, --dir",
         [&] { return std::vector<std::string>{dump_of(FakeDump("bad_descr")), "--dir", work / "log"}; },
         kExitIllFormed, "999-01.xml, which is not well-formed"},
        {"ill-formed frame file closed while the kit goes on",
         [&] { return std::vector<std::string>{dump_of(FakeDump("bad_frame_early"))}; }, kExitIllFormed,
         "tpchr_0001.xml, which is not well-formed"},
        {"ill-formed frame file closed while the kit goes on, --dir",
         [&] { return std::vector<std::string>{dump_of(FakeDump("bad_frame_early")), "--dir", work / "log"}; },
         kExitIllFormed, "tpchr_0001.xml, which is not well-formed"},
        {"kit crashes", [&] { return std::vector<std::string>{dump_of(FakeDump("crash"))}; }, kExitConversion,
         "crashed during the conversion (signal 6"},
        {"kit exits", [&] { return std::vector<std::string>{dump_of(FakeDump("exit"))}; }, kExitConversion,
         "ended the conversion without finishing it (exit status 3)"},
        {"kit reports failure", [&] { return std::vector<std::string>{dump_of(FakeDump("fail"))}; }, kExitConversion,
         "reported a failed conversion"},
        {"kit writes into the host's pipe", [&] { return std::vector<std::string>{dump_of(FakeDump("pipe_noise"))}; },
         kExitConversion, "ended the conversion without finishing it"},
        {"bad settings",
         [&] {
             WriteFile(work / "bad.ini", "[SIGNATURE]\nSalt=tiny\n");
             return std::vector<std::string>{dump_of(FakeDump()), "--ini", work / "bad.ini"};
         },
         kExitSettings, "Salt must be exactly 32 characters"},
        {"missing settings file",
         [&] { return std::vector<std::string>{dump_of(FakeDump()), "--ini", work / "none.ini"}; }, kExitSettings,
         "none.ini"},
        {"output below a file",
         [&] {
             WriteFile(work / "file.txt", "");
             return std::vector<std::string>{dump_of(FakeDump()), "-o", work / "file.txt/out.qvd"};
         },
         kExitOutput, "cannot write archive"},
        {"output in a missing folder",
         [&] { return std::vector<std::string>{dump_of(FakeDump()), "-o", work / "nofolder/out.qvd"}; }, kExitOutput,
         "cannot write archive"},
        {"output is a folder",
         [&] {
             ::mkdir((work / "afolder").c_str(), 0755);
             return std::vector<std::string>{dump_of(FakeDump()), "-o", work / "afolder"};
         },
         kExitOutput, "is a folder"},
        {"archive would replace the dump",
         [&] { return std::vector<std::string>{SaveDump(FakeDump(), "dump.qvd")}; }, kExitOutput,
         "would overwrite the dump"},
        {"--dir below a file",
         [&] {
             WriteFile(work / "file.txt", "");
             return std::vector<std::string>{dump_of(FakeDump()), "--dir", work / "file.txt/log"};
         },
         kExitOutput, "cannot write output folder"},
        {"--dir is a file",
         [&] {
             WriteFile(work / "file.txt", "");
             return std::vector<std::string>{dump_of(FakeDump()), "--dir", work / "file.txt"};
         },
         kExitOutput, "is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) ::unlink((work / n).c_str());
        ::rmdir((work / "afolder").c_str());
        WriteFile(work / "sample.qvd", "an older archive");
        const std::vector<std::string> args = c.setup();
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
        EXPECT_EQ(ReadFile(work / "sample.qvd"), "an older archive");
        for (const auto& n : ListDir(work.path())) {
            if (n == "sample.qvd" || n == "dump.qvd") continue;
            EXPECT_EQ(n.find(".qvd"), std::string::npos) << "archive left: " << n;
        }
        EXPECT_FALSE(Exists(work / "log"));
        EXPECT_FALSE(Exists(work / "out.qvd"));
    }
}

// With only a few descriptors (ulimit -n of 8 up to what a run needs) the
// run cannot go on; the message names that limit, whatever step it stops
// (making its work folder, or its new output folder, too).
TEST_F(HostQvbconvTest, ATooLowDescriptorLimitIsNamed) {
    const std::string dump = SaveDump(FakeDump());
    for (const bool to_dir : {false, true}) {
        for (unsigned long long limit = 8; limit <= 24; ++limit) {
            SCOPED_TRACE(std::string(to_dir ? "--dir, " : "archive, ") + std::to_string(limit));
            RunOptions options;
            options.limits = {{RLIMIT_NOFILE, limit}};
            std::vector<std::string> args{dump};
            if (to_dir) args.insert(args.end(), {"--dir", work / "set"});
            const RunResult r = Run(args, options);
            RemoveAll(work / "set");
            ::unlink((work / "sample.qvd").c_str());
            if (r.code == 0) continue;  // enough for this run
            if (!to_dir || r.code != kExitOutput) {
                EXPECT_EQ(r.code, kExitConversion) << r.err;
            }
            EXPECT_NE(r.err.find("open files (ulimit -n " + std::to_string(limit) + ")"), std::string::npos) << r.err;
            EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        }
    }
}

// A termination signal that comes before any code of the program itself has
// run (here: sent by a library loaded ahead of it, from its constructor)
// ends the run as one that comes later does: with its message and 128 +
// the signal, and nothing written.
TEST_F(HostQvbconvTest, ASignalBeforeTheProgramsOwnCodeRunsIsSaidAsAnyOther) {
    const std::string dump = SaveDump(FakeDump());
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log"}, {"--name"}}) {
            SCOPED_TRACE(std::string(::strsignal(sig)) + (output.empty() ? ", archive" : ", " + output[0]));
            std::vector<std::string> args{dump};
            args.insert(args.end(), output.begin(), output.end());
            RunOptions options;
            // The sanitizer's runtime need not come first when it runs.
            const char* asan = std::getenv("ASAN_OPTIONS");
            options.env = {"LD_PRELOAD=" + std::string(QVX_SIGNAL_AT_START), "QVX_SIGNAL_AT_START=" + std::to_string(sig),
                           "ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") +
                               "verify_asan_link_order=0"};
            options.signal = SIGKILL;
            options.signal_after_ms = 60000;
            const RunResult r = Run(args, options);
            EXPECT_EQ(r.code, 128 + sig);
            EXPECT_EQ(r.err, "\nqvbconv: interrupted, nothing written\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        }
    }
}

// Where /proc is not mounted (a chroot, a container without it), the run
// says that it needs /proc, with exit code 8, and writes nothing: the kit's
// process is started and handed the dump and its work folder through it.
TEST_F(HostQvbconvTest, WithoutProcTheRunSaysItNeedsIt) {
#if defined(QVX_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer reads /proc itself";
#endif
    const std::string dump = SaveDump(FakeDump());
    for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log"}, {"--name"}}) {
        SCOPED_TRACE(output.empty() ? "archive" : output[0]);
        std::vector<std::string> args{dump};
        args.insert(args.end(), output.begin(), output.end());
        RunOptions options;
        options.without_proc = true;
        const RunResult r = Run(args, options);
        if (r.code == kCannotHideProc) GTEST_SKIP() << r.err;
        EXPECT_EQ(r.code, kExitConversion) << r.err;
        EXPECT_NE(r.err.find("/proc is not mounted"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
    }
}

// Without /proc the program does not know its own folder, nor so the kits
// beside it: --list-kits without --kits says that /proc is why, and lists
// no "kits" folder of the current folder in their place; with --kits it
// lists them.
TEST_F(HostQvbconvTest, WithoutProcListKitsSaysWhyItFindsNoKitsFolder) {
#if defined(QVX_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer reads /proc itself";
#endif
    RunOptions options;
    options.without_proc = true;
    options.cwd = work.path();
    ASSERT_EQ(::symlink(kits.c_str(), (work / "kits").c_str()), 0);
    const RunResult beside = RunProgram(program, {"--list-kits"}, options);
    if (beside.code == kCannotHideProc) GTEST_SKIP() << beside.err;
    EXPECT_EQ(beside.code, kExitKitMissing) << beside.err;
    EXPECT_NE(beside.err.find("/proc is not mounted"), std::string::npos) << beside.err;
    EXPECT_EQ(beside.out, "");
    const RunResult named = RunProgram(program, {"--list-kits", "--kits", kits}, options);
    EXPECT_EQ(named.code, kExitOk) << named.err;
    EXPECT_NE(named.out.find("qvb999_01_TEST"), std::string::npos) << named.out;
}

// What the program prints on the standard output (the usage, the list of
// kits, the proposed name) is printed whole or the run fails: a standard
// output that cannot be written (a full disk) is said on the standard error
// and ends the run with the output's exit code.
TEST_F(HostQvbconvTest, AStandardOutputThatCannotBeWrittenIsSaid) {
    const std::string dump = SaveDump(FakeDump());
    const std::vector<std::vector<std::string>> cases = {{"--help"}, {"--version"}, {"--list-kits"}, {"--name", dump}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        RunOptions options;
        options.out_path = "/dev/full";
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_EQ(r.err, "qvbconv: cannot write the standard output: No space left on device\n");
    }
}

// A closed standard error must not become the archive's descriptor, and
// one on a pipe nobody reads must not end the run; the kit's process gets
// the usual disposition of SIGPIPE all the same.
TEST_F(HostQvbconvTest, StandardErrorClosedOrBrokenNeitherReachesTheOutputNorEndsTheRun) {
    using Stderr = RunOptions::Stderr;
    struct Case { const char* what; Stderr err; const char* mode; std::vector<std::string> output; };
    const Case cases[] = {
        {"closed, archive", Stderr::kClosed, "own_sign", {}},
        {"closed, folder", Stderr::kClosed, "own_sign", {"--dir", "log"}},
        {"broken pipe, archive", Stderr::kBrokenPipe, "own_sign", {}},
        {"broken pipe, folder", Stderr::kBrokenPipe, "own_sign", {"--dir", "log"}},
        {"broken pipe, the kit's process", Stderr::kBrokenPipe, "sigpipe", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "log");
        ::unlink((work / "sample.qvd").c_str());
        std::vector<std::string> args{SaveDump(FakeDump(c.mode))};
        for (const auto& o : c.output) args.push_back(o == "log" ? work / "log" : o);
        RunOptions options;
        options.err = c.err;
        const RunResult r = Run(args, options);
        ASSERT_EQ(r.code, 0);
        const std::string x = c.output.empty() ? Extract(work / "sample.qvd") : work / "log";
        if (c.output.empty()) {
            EXPECT_EQ(ReadFile(work / "sample.qvd").substr(0, 4), "PK\x03\x04");
        }
        const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        if (std::string(c.mode) == "sigpipe") {
            EXPECT_EQ(ReadFile(x + "/sigpipe.txt"), "default");
        }
    }
}

} // namespace
} // namespace qvx::host::test
