// qvbconv as users run it, on the fake test kit: where the archive goes,
// what it holds, sign.txt, the settings, the failures and their exit codes,
// and that no failed or interrupted run leaves anything behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "conversion.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "pc1.h"
#include "sign_digest.h"

namespace qvx::host::test {
namespace {

const std::string kOtherKey = "Another key of 32 characters!!!!";
const std::string kOtherSalt = "and another salt, 32 characters.";

const std::set<std::string> kFakeSet = {"root.xml", "data.xml", "tpchr_0001.xml", "tpchr_0002.xml", "tp_0001.xml",
                                        "999-01.xml", "std_report.xml", "event.txt", "fram.bin", "sign.txt"};

std::set<std::string> AsSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

class HostQvbconvTest : public ::testing::Test {
protected:
    ScratchDir work;  // dumps and outputs
    ScratchDir tmp;   // TMPDIR of the program: must be empty after every run

    std::string SaveDump(const qvx::test::DumpBuilder& b, const std::string& name = "sample.qvb") {
        b.save(work / name);
        return work / name;
    }

    RunResult Run(std::vector<std::string> args, int kill_after_ms = 0, int sig = 0) {
        args.insert(args.begin(), {"--kits", TestKitsDir()});
        RunResult r = RunProgram(QvbconvPath(), args, {"TMPDIR=" + tmp.path()}, kill_after_ms, sig);
        EXPECT_TRUE(ListDir(tmp.path()).empty()) << "temporary files left in TMPDIR";
        for (const auto& n : ListDir(work.path()))
            EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << "temporary file left: " << n;
        return r;
    }

    // Extracts the archive through check_zip.py (which also checks its form).
    std::string Extract(const std::string& archive) {
        const std::string dir = work / "extracted";
        bool ok = false;
        const std::string log = CheckZip(archive, dir, ok);
        EXPECT_TRUE(ok) << log;
        std::string unzip_log;
        EXPECT_TRUE(UnzipTest(archive, unzip_log)) << unzip_log;
        return dir;
    }

    static std::string Faults(const std::vector<std::string>& faults) {
        std::string s;
        for (const auto& f : faults) s += f + "\n";
        return s;
    }
};

TEST_F(HostQvbconvTest, WritesTheSignedArchiveBesideTheDump) {
    const std::string dump = SaveDump(FakeDump());
    const RunResult r = Run({dump});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "") << "no progress bar or message when stderr is not a terminal";
    EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"sample.qvb", "sample.qvd"}));
    const std::string x = Extract(work / "sample.qvd");
    EXPECT_EQ(AsSet(ListDir(x)), kFakeSet);
    const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
    EXPECT_TRUE(faults.empty()) << Faults(faults);
}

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

TEST_F(HostQvbconvTest, NamePrintsTheKitsProposalInUtf8) {
    struct Case { std::string number, printed; };
    const Case cases[] = {
        {"", "Тест №0815 2014.03.28 04-36.qvd\n"},
        {"7\x1B]0;owned\x07", "Тест №7_]0;owned_ 2014.03.28 04-36.qvd\n"},  // no terminal escapes
    };
    for (const auto& c : cases) {
        auto b = FakeDump();
        if (!c.number.empty()) b.section("fake_name", qvx::test::Bytes(c.number.begin(), c.number.end()));
        const std::string dump = SaveDump(b);
        const RunResult r = Run({"--name", dump});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.printed);
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"}) << "--name writes nothing";
    }
}

// --kit overrides the choice by the dump's format; a kit of another format
// converts all the same, with a warning on the standard error.
TEST_F(HostQvbconvTest, AForcedKitOfAnotherFormatIsWarnedAbout) {
    struct Case {
        int id;
        std::vector<std::string> mode;
        bool warned;
    };
    const Case cases[] = {
        {999, {}, false},
        {998, {}, true},
        {998, {"--name"}, true},
        {998, {"--dir", "log"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.mode.empty() ? "" : " " + c.mode[0]));
        std::vector<std::string> args{SaveDump(FakeDump("", std::uint16_t(c.id), 1)), "--kit", "qvb999_01_TEST"};
        for (const auto& m : c.mode) args.push_back(m == "log" ? work / "log" : m);
        const RunResult r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        if (c.warned) {
            EXPECT_EQ(r.err.rfind("qvbconv: warning: the kit qvb999_01_TEST is for format 999-01, the dump is of format 998-01", 0), 0u)
                << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST_F(HostQvbconvTest, IniKeyAndSaltSignTheList) {
    const std::string dump = SaveDump(FakeDump());
    WriteFile(work / "other.ini", "[signature]\r\nkey=" + kOtherKey + "\r\nSALT=" + kOtherSalt + "\r\n");
    const RunResult r = Run({dump, "--ini", work / "other.ini", "--dir", work / "log"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(CheckSignedSet(work / "log", kOtherKey, kOtherSalt).empty());
    EXPECT_FALSE(CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt).empty());
    EXPECT_FALSE(CheckSignedSet(work / "log", kDefaultSignKey, kOtherSalt).empty())
        << "only the key of the settings deciphers the list";
}

TEST_F(HostQvbconvTest, SettingsAndKitsBesideTheProgram) {
    // A copy of the program with its own kits folder and qvbconv.ini.
    const std::string bin = work / "bin";
    ::mkdir(bin.c_str(), 0755);
    ::mkdir((bin + "/kits").c_str(), 0755);
    WriteFile(bin + "/qvbconv", ReadFile(QvbconvPath()));
    ::chmod((bin + "/qvbconv").c_str(), 0755);
    ASSERT_EQ(::symlink((TestKitsDir() + "/qvb999_01_TEST.so").c_str(), (bin + "/kits/qvb999_01_TEST.so").c_str()), 0);
    WriteFile(bin + "/qvbconv.ini", "[SIGNATURE]\nKey=" + kOtherKey + "\nSalt=" + kOtherSalt + "\n");
    const std::string dump = SaveDump(FakeDump());
    RunResult r = RunProgram(bin + "/qvbconv", {dump, "--dir", work / "log"}, {"TMPDIR=" + tmp.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(CheckSignedSet(work / "log", kOtherKey, kOtherSalt).empty());

    WriteFile(bin + "/qvbconv.ini", "[SIGNATURE]\nKey=too short\n");
    r = RunProgram(bin + "/qvbconv", {dump}, {"TMPDIR=" + tmp.path()});
    EXPECT_EQ(r.code, kExitSettings);
    EXPECT_NE(r.err.find("Key must be exactly 32 characters, found 9"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(work / "sample.qvd"));
}

TEST_F(HostQvbconvTest, FrameNamesThatAreNotPlainFilesAreLeftOutWithAWarning) {
    const std::string dump = SaveDump(FakeDump("odd_names"));
    const RunResult r = Run({dump});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : {"\"../outside.xml\"", "\"sub/x.xml\"", "\"missing_0009.xml\"", "\"sign.txt\"", "\"\""})
        EXPECT_NE(r.err.find(name), std::string::npos) << name << " in\n" << r.err;
    const std::string x = Extract(work / "sample.qvd");
    const std::string list = DecodeSignText(ReadFile(x + "/sign.txt"), kDefaultSignKey);
    std::vector<std::string> names;
    for (std::size_t p = 0; p < list.size();) {
        const auto e = list.find("\r\n", p);
        names.push_back(list.substr(p, list.find('=', p) - p));
        p = e + 2;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"root.xml", "data.xml", "tpchr_0001.xml", "tpchr_0002.xml", "tp_0001.xml"}));
}

TEST_F(HostQvbconvTest, AKitsOwnSignFileIsReplaced) {
    const std::string dump = SaveDump(FakeDump("own_sign"));
    const RunResult r = Run({dump});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("own sign.txt"), std::string::npos) << r.err;
    const std::string x = Extract(work / "sample.qvd");
    const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
    EXPECT_TRUE(faults.empty()) << Faults(faults);
}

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
         // 7 + 5 * 2147483646 = 10737418237, 3 bytes before the end.
         kExitDump, "the section head at offset 10737418237 runs past the end of the file"},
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

TEST_F(HostQvbconvTest, UnwritableFolderIsReportedBeforeConverting) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ::mkdir((work / "ro").c_str(), 0555);
    const std::string dump = SaveDump(FakeDump());
    RunResult r = Run({dump, "-o", work / "ro/out.qvd"});
    EXPECT_EQ(r.code, kExitOutput) << r.err;
    r = Run({dump, "--dir", work / "ro"});
    EXPECT_EQ(r.code, kExitOutput) << r.err;
    EXPECT_TRUE(ListDir(work / "ro").empty());
}

TEST_F(HostQvbconvTest, InterruptedRunLeavesNothingBehind) {
    const std::string dump = SaveDump(FakeDump("hang"));
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const RunResult r = Run({dump}, 400, sig);
        EXPECT_EQ(r.code, 128 + sig) << r.err;
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
    }
}

// A kit whose process dies while something else keeps its descriptors open,
// or that stops without progress and without writing, ends the run with a
// message; the watchdog of each run only catches a host that hangs.
TEST_F(HostQvbconvTest, DeadOrStuckKitEndsTheRun) {
    struct Case { const char* mode; std::vector<std::string> options; const char* message; };
    const Case cases[] = {
        {"orphan", {}, "crashed during the conversion (signal 6"},
        {"stuck", {"--stall-timeout", "1"}, "stopped responding: no progress and no output for 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<std::string> args{SaveDump(FakeDump(c.mode))};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = Run(args, 10000, SIGKILL);
        EXPECT_EQ(r.code, kExitConversion) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
    }
}

TEST_F(HostQvbconvTest, StallTimeoutNeedsANumberOfSeconds) {
    const std::string dump = SaveDump(FakeDump());
    for (const char* bad : {"", "x", "-1", "1.5", "99999999999"}) {
        SCOPED_TRACE(bad);
        const RunResult r = Run({dump, "--stall-timeout", bad});
        EXPECT_EQ(r.code, kExitUsage) << r.err;
    }
}

// Conversions one after the other: the kit's process starts clean every
// time, so none of them can hang. Each run syncs its archive to disk, so the
// default count keeps the suite short; QVX_HOST_LOOP_RUNS=2000 is the run made
// by hand and in the sanitizer build.
TEST_F(HostQvbconvTest, ManyConversionsInARowNeverHang) {
    const char* env = std::getenv("QVX_HOST_LOOP_RUNS");
    const int runs = env && std::atoi(env) > 0 ? std::atoi(env) : 100;
    const std::string dump = SaveDump(FakeDump());
    for (int i = 0; i < runs; ++i) {
        const RunResult r = Run({dump, "-o", work / "out.qvd"}, 60000, SIGKILL);
        ASSERT_EQ(r.code, 0) << "run " << i << ": " << r.err;
    }
    EXPECT_TRUE(CheckSignedSet(Extract(work / "out.qvd"), kDefaultSignKey, kDefaultSignSalt).empty());
}

// kill -9 leaves the working folder in TMPDIR and the partial archive (or
// the staging folder) beside the target; the next run removes them.
TEST_F(HostQvbconvTest, LeftoversOfAKilledRunAreRemovedByTheNextRun) {
    const std::string hang = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string dump = SaveDump(FakeDump());
    const std::vector<std::vector<std::string>> outputs = {{}, {"--dir", work / "log"}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.empty() ? "archive" : "folder");
        std::vector<std::string> args{"--kits", TestKitsDir(), hang};
        args.insert(args.end(), output.begin(), output.end());
        const RunResult killed = RunProgram(QvbconvPath(), args, {"TMPDIR=" + tmp.path()}, 400, SIGKILL);
        ASSERT_EQ(killed.code, 128 + SIGKILL) << killed.err;
        ASSERT_FALSE(ListDir(tmp.path()).empty()) << "the killed run had its working folder";
        const auto names = ListDir(work.path());
        ASSERT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind(".qvbconv-", 0) == 0; }))
            << "the killed run had its temporary output beside the target";
        args = {dump};
        args.insert(args.end(), output.begin(), output.end());
        const RunResult r = Run(args);  // checks that nothing temporary is left
        ASSERT_EQ(r.code, 0) << r.err;
    }
}

// Two hosts at once: the second one leaves the first one's files alone.
TEST_F(HostQvbconvTest, ARunningHostsFilesAreNotRemoved) {
    const std::string hang = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string dump = SaveDump(FakeDump());
    RunResult first;
    std::thread running([&] {
        first = RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), hang}, {"TMPDIR=" + tmp.path()}, 5000, SIGTERM);
    });
    auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& n : ListDir(tmp.path())) found.push_back(tmp / n);
        for (const auto& n : ListDir(work.path()))
            if (n.rfind(".qvbconv-", 0) == 0) found.push_back(work / n);
        return found;
    };
    std::vector<std::string> before;
    for (int i = 0; i < 400 && before.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        before = temporaries();
    }
    ASSERT_EQ(before.size(), 2u) << "the first host has its working folder and temporary archive";
    const RunResult second =
        RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), dump}, {"TMPDIR=" + tmp.path()}, 30000, SIGKILL);
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_TRUE(Exists(work / "sample.qvd"));
    for (const auto& p : before) EXPECT_TRUE(Exists(p)) << p << " removed under the running host";
    running.join();
    EXPECT_EQ(first.code, 128 + SIGTERM) << first.err;
    EXPECT_TRUE(temporaries().empty());
}

// ---- the pieces in-process ----------------------------------------------------

TEST(HostKitLoading, MissingExportsAndBrokenFiles) {
    EXPECT_NO_THROW(KitLibrary(TestKitsDir() + "/qvb999_01_TEST.so"));
    try {
        KitLibrary kit(TestKitsDir() + "/qvb997_01_NOPROGRESS.so");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), kExitKitExport);
    }
    ScratchDir dir;
    WriteFile(dir / "qvb1_1_X.so", "\x7F" "ELF broken");
    try {
        KitLibrary kit(dir / "qvb1_1_X.so");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), kExitKitMissing);
    }
}

TEST(HostKitLoading, PathsTooLongForTheKitAreRefused) {
    KitLibrary kit(TestKitsDir() + "/qvb999_01_TEST.so");
    const std::string long_path = "/tmp/" + std::string(1100, 'a') + ".qvb";
    try {
        kit.set_qvb_name(long_path);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), kExitDump);
    }
}

TEST(HostProgress, ReportedWhileTheKitWorks) {
    ScratchDir work, out;
    FakeDump("slow").save(work / "d.qvb");
    ConversionOptions o;
    o.dump_path = work / "d.qvb";
    o.kits_dir = TestKitsDir();
    o.ini_path = work / "none.ini";
    o.output_dir = out / "log";
    o.child_program = QvbconvPath();
    std::vector<int> seen;
    std::mutex m;
    ConversionHooks hooks;
    hooks.poll_interval_ms = 5;
    hooks.progress = [&](int p) {
        std::lock_guard lock(m);
        seen.push_back(p);
    };
    const ConversionResult r = RunConversion(o, hooks);
    EXPECT_EQ(r.written_path, out / "log");
    EXPECT_EQ(r.signed_count, 5u);
    ASSERT_GE(seen.size(), 3u) << "the kit runs 300 ms in 20 steps";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
}

} // namespace
} // namespace qvx::host::test
