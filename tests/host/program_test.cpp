// qvbconv as users run it, on the fake test kit: where the archive goes,
// what it holds, sign.txt, the settings, the failures and their exit codes,
// and that no failed or interrupted run leaves anything behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <set>
#include <map>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "conversion.h"
#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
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
    std::string program = QvbconvPath();
    std::string kits = TestKitsDir();

    std::string SaveDump(const qvx::test::DumpBuilder& b, const std::string& name = "sample.qvb") {
        b.save(work / name);
        return work / name;
    }

    RunResult Run(std::vector<std::string> args, int kill_after_ms = 0, int sig = 0) {
        RunOptions options;
        options.signal_after_ms = kill_after_ms;
        options.signal = sig;
        return Run(std::move(args), std::move(options));
    }

    // Also checks that nothing temporary is left in TMPDIR, in the work
    // folder and in its folders.
    RunResult Run(std::vector<std::string> args, RunOptions options) {
        args.insert(args.begin(), {"--kits", kits});
        options.env.push_back("TMPDIR=" + tmp.path());
        RunResult r = RunProgram(program, args, options);
        EXPECT_TRUE(ListDir(tmp.path()).empty()) << "temporary files left in TMPDIR";
        for (const auto& n : ListDir(work.path())) {
            EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << "temporary file left: " << n;
            struct stat st;
            if (::lstat((work / n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            for (const auto& m : ListDir(work / n)) {
                EXPECT_EQ(m.find(".qvbconv-"), std::string::npos) << "temporary file left: " << n << "/" << m;
            }
        }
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

// Names in messages (of the dump, the output, the kit) are shown with their
// control characters replaced, as the kit's texts are: a file name cannot
// send the terminal escape sequences. Errors, warnings, the wait for a
// folder and the line naming the written archive alike.
TEST_F(HostQvbconvTest, ControlCharactersInNamesAreReplacedInEveryMessage) {
    const std::string odd = "x\x1B[2J\x07\xC2\x9By";  // ESC, BEL and the C1 control CSI
    const std::string shown = "x_[2J__y";
    using Stderr = RunOptions::Stderr;
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> setup;  // returns the arguments
        int code;
        Stderr err;
        bool folder_held;  // the test holds the output folder's lock for a while
    };
    const std::vector<Case> cases = {
        {"an error naming the dump", [&] { return std::vector<std::string>{work / (odd + ".qvb")}; }, kExitDump,
         Stderr::kCaptured, false},
        {"an error naming the output",
         [&] { return std::vector<std::string>{SaveDump(FakeDump()), "-o", work / odd + "/out.qvd"}; }, kExitOutput,
         Stderr::kCaptured, false},
        {"a warning naming the kit",
         [&] {
             const std::string kit = work / ("qvb998_01_" + odd + ".so");
             WriteFile(kit, ReadFile(TestKitsDir() + "/qvb999_01_TEST.so"));
             return std::vector<std::string>{SaveDump(FakeDump()), "--kit", kit};
         },
         kExitOk, Stderr::kCaptured, false},
        {"the wait for the output folder",
         [&] {
             ::mkdir((work / odd).c_str(), 0755);
             return std::vector<std::string>{SaveDump(FakeDump()), "--dir", work / odd};
         },
         kExitOk, Stderr::kCaptured, true},
        {"the written archive on a terminal", [&] { return std::vector<std::string>{SaveDump(FakeDump(), odd + ".qvb")}; },
         kExitOk, Stderr::kTerminal, false},
    };
    const bool terminals = PseudoTerminalsAvailable();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.err == Stderr::kTerminal && !terminals) continue;  // no pseudo-terminals here
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        RunOptions options;
        options.err = c.err;
        const std::vector<std::string> args = c.setup();
        std::thread holder;
        if (c.folder_held) {
            // As a run holds it: through the lock file in it.
            const int fd = ::open((work / odd + "/.qvbconv-lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0400);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            holder = std::thread([fd] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                ::close(fd);
            });
        }
        const RunResult r = Run(args, options);
        if (holder.joinable()) holder.join();
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
        for (const std::string control : {"\x1B", "\x07", "\xC2\x9B"})
            EXPECT_EQ(r.err.find(control), std::string::npos) << r.err;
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
    std::vector<std::string> want{"root.xml", "data.xml", "tpchr_0001.xml", "tpchr_0002.xml", "tp_0001.xml"};
    for (const auto& n : ListDir(x))
        if (n != "sign.txt" && std::find(want.begin(), want.end(), n) == want.end()) want.push_back(n);
    EXPECT_EQ(names, want);
}

// sign.txt lists every member the run writes: root.xml, data.xml and the
// frame files first, in the form and order they always had, then the
// parameter description, the report layout and pages and every other file,
// each digested byte for byte. The archive and a --dir set alike.
TEST_F(HostQvbconvTest, SignTxtListsEveryMember) {
    const std::string dump = SaveDump(FakeDump(""));
    ASSERT_EQ(Run({dump}).code, 0);
    ASSERT_EQ(Run({dump, "--dir", work / "log"}).code, 0);
    const std::string x = Extract(work / "sample.qvd");
    for (const std::string& dir : {x, work / "log"}) {
        SCOPED_TRACE(dir);
        const std::string list = DecodeSignText(ReadFile(dir + "/sign.txt"), kDefaultSignKey);
        std::vector<std::string> lines;
        for (std::size_t p = 0; p < list.size();) {
            const auto e = list.find("\r\n", p);
            ASSERT_NE(e, std::string::npos);
            lines.push_back(list.substr(p, e - p));
            p = e + 2;
        }
        const std::vector<std::string> first{"root.xml", "data.xml", "tpchr_0001.xml", "tpchr_0002.xml",
                                             "tp_0001.xml"};
        ASSERT_GE(lines.size(), first.size());
        std::set<std::string> listed;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string name = lines[i].substr(0, lines[i].find('='));
            if (i < first.size()) {
                EXPECT_EQ(name, first[i]);
            }
            listed.insert(name);
            if (name == "root.xml" || name == "data.xml") continue;
            EXPECT_EQ(lines[i].substr(name.size() + 1), MemberDigest(ReadFile(dir + "/" + name), kDefaultSignSalt))
                << name;
        }
        std::set<std::string> members = AsSet(ListDir(dir));
        members.erase("sign.txt");
        EXPECT_EQ(listed, members);
        EXPECT_EQ(lines.size(), members.size()) << "a name listed twice";
    }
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

// What stands at the output's place and is not a regular file (a FIFO, a
// socket, a device, a folder; in --dir also a symbolic link) is refused with
// the reason, before converting where the name is known in advance, and is
// left as it is; so is the dump, which no output replaces. A --dir that
// leads nowhere (a dangling link, a folder that does not exist on the way)
// is refused before converting too.
TEST_F(HostQvbconvTest, OutputPlacesThatAreNoRegularFileOrTheDumpAreRefusedAndKept) {
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> setup;  // the output arguments
        std::string message;
        bool known_in_advance;  // refused before converting
        const char* place;      // checked to be of the same kind afterwards (lstat)
    };
    auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
    auto link = [](const std::string& target, const std::string& p) { ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0); };
    auto folder_with_set = [&] {
        ASSERT_EQ(Run({SaveDump(FakeDump(), "plain.qvb"), "--dir", work / "log"}).code, 0);
        ::unlink((work / "plain.qvb").c_str());
    };
    const Case cases[] = {
        {"a FIFO", [&] { fifo(work / "out.qvd"); return std::vector<std::string>{"-o", work / "out.qvd"}; },
         "is a FIFO", true, "out.qvd"},
        {"a socket",
         [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (work / "out.qvd").c_str());
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
             return std::vector<std::string>{"-o", work / "out.qvd"};
         },
         "is a socket", true, "out.qvd"},
        {"a symbolic link to a FIFO",
         [&] {
             fifo(work / "fifo");
             link("fifo", work / "out.qvd");
             return std::vector<std::string>{"-o", work / "out.qvd"};
         },
         "is a FIFO", true, "fifo"},
        {"a loop of symbolic links",
         [&] {
             link("b.qvd", work / "a.qvd");
             link("a.qvd", work / "b.qvd");
             return std::vector<std::string>{"-o", work / "a.qvd"};
         },
         "Too many levels of symbolic links", true, "a.qvd"},
        {"a symbolic link to the dump",
         [&] {
             link("sample.qvb", work / "out.qvd");
             return std::vector<std::string>{"-o", work / "out.qvd"};
         },
         "would overwrite the dump", true, "out.qvd"},
        {"--dir: root.xml a FIFO",
         [&] {
             folder_with_set();
             ::unlink((work / "log/root.xml").c_str());
             fifo(work / "log/root.xml");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "root.xml is a FIFO", true, "log/root.xml"},
        {"--dir: sign.txt a folder",
         [&] {
             folder_with_set();
             ::unlink((work / "log/sign.txt").c_str());
             ::mkdir((work / "log/sign.txt").c_str(), 0755);
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "sign.txt is a folder", true, "log/sign.txt"},
        {"--dir: data.xml a symbolic link",
         [&] {
             folder_with_set();
             WriteFile(work / "elsewhere.xml", "not to be written");
             ::unlink((work / "log/data.xml").c_str());
             link("../elsewhere.xml", work / "log/data.xml");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "data.xml is a symbolic link", true, "log/data.xml"},
        {"--dir: a frame file a FIFO",
         [&] {
             folder_with_set();
             ::unlink((work / "log/tp_0001.xml").c_str());
             fifo(work / "log/tp_0001.xml");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "tp_0001.xml is a FIFO", false, "log/tp_0001.xml"},
        {"--dir: a frame file a symbolic link to a file",
         [&] {
             folder_with_set();
             WriteFile(work / "elsewhere.xml", "not to be written");
             ::unlink((work / "log/tpchr_0002.xml").c_str());
             link(work / "elsewhere.xml", work / "log/tpchr_0002.xml");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "tpchr_0002.xml is a symbolic link", false, "log/tpchr_0002.xml"},
        {"--dir: a dangling symbolic link",
         [&] {
             link("nowhere", work / "log");
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "output folder " + work / "log" + " leads to " + work / "nowhere" + ", which does not exist", true, "log"},
        {"--dir: below a folder that does not exist",
         [&] { return std::vector<std::string>{"--dir", work / "missing/log"}; },
         "cannot write output folder " + work / "missing/log" + ": the folder " + work / "missing" + " does not exist",
         true, "missing"},
        {"--dir: below a dangling symbolic link",
         [&] {
             link("nowhere", work / "gone");
             return std::vector<std::string>{"--dir", work / "gone/log/"};
         },
         "cannot write output folder " + work / "gone/log" + ": the folder " + work / "gone" + " does not exist", true,
         "gone"},
        {"--dir: the dump as data.xml",
         [&] {
             ::mkdir((work / "log").c_str(), 0755);
             ::rename((work / "sample.qvb").c_str(), (work / "log/data.xml").c_str());
             EXPECT_EQ(::symlink("log/data.xml", (work / "sample.qvb").c_str()), 0);
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "data.xml would overwrite the dump", true, "log/data.xml"},
        {"--dir: the dump as sign.txt",
         [&] {
             ::mkdir((work / "log").c_str(), 0755);
             EXPECT_EQ(::link((work / "sample.qvb").c_str(), (work / "log/sign.txt").c_str()), 0);
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "sign.txt would overwrite the dump", true, "log/sign.txt"},
        {"--dir: the dump as a member named by the kit",
         [&] {
             folder_with_set();
             ::unlink((work / "log/fram.bin").c_str());
             EXPECT_EQ(::link((work / "sample.qvb").c_str(), (work / "log/fram.bin").c_str()), 0);
             return std::vector<std::string>{"--dir", work / "log"};
         },
         "fram.bin would overwrite the dump", false, "log/fram.bin"},
    };
    auto kind = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? int(st.st_mode & S_IFMT) : -1;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        // A kit that takes 10 s: a place known in advance is refused at once.
        const std::string dump = SaveDump(FakeDump(c.known_in_advance ? "hang" : ""));
        const std::string dump_bytes = ReadFile(dump);
        std::vector<std::string> args{dump};
        for (const auto& a : c.setup()) args.push_back(a);
        // The folder's files by name: the content of the regular ones, the kind of the others.
        auto folder = [&] {
            std::map<std::string, std::string> files;
            for (const auto& n : ListDir(work / "log"))
                files[n] = kind(work / "log/" + n) == S_IFREG ? ReadFile(work / "log/" + n) : std::to_string(kind(work / "log/" + n));
            return files;
        };
        const auto before = folder();
        const int kind_before = kind(work / c.place);
        const RunResult r = Run(args, 5000, SIGKILL);
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(kind(work / c.place), kind_before);
        EXPECT_EQ(ReadFile(dump), dump_bytes);
        EXPECT_TRUE(folder() == before) << "the folder changed";
        if (Exists(work / "elsewhere.xml")) {
            EXPECT_EQ(ReadFile(work / "elsewhere.xml"), "not to be written");
        }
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

// A device is refused like a FIFO (one made in a private folder: the real
// ones are never touched).
TEST_F(HostQvbconvTest, ADeviceAsTheOutputIsRefusedAndKept) {
    if (::mknod((work / "null.qvd").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
    const RunResult r = Run({SaveDump(FakeDump("hang")), "-o", work / "null.qvd"}, 5000, SIGKILL);
    EXPECT_EQ(r.code, kExitOutput) << r.err;
    EXPECT_NE(r.err.find("is a character device"), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat((work / "null.qvd").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
}

// -o through symbolic links: the archive is written where they lead (a new
// file where a dangling one points), and the links stay.
TEST_F(HostQvbconvTest, AnArchiveGoesWhereTheSymbolicLinksLeadAndTheLinksStay) {
    struct Case { const char* what; std::vector<std::pair<std::string, std::string>> links; const char* target; };
    const Case cases[] = {
        {"one link to an older archive", {{"out.qvd", "real/log.qvd"}}, "real/log.qvd"},
        {"a chain, relative and absolute", {{"out.qvd", "chain.qvd"}, {"chain.qvd", "@real/log.qvd"}}, "real/log.qvd"},
        {"a dangling link", {{"out.qvd", "real/new.qvd"}}, "real/new.qvd"},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "real");
        ::mkdir((work / "real").c_str(), 0755);
        WriteFile(work / "real/log.qvd", "an older archive");
        for (const auto& [name, target] : c.links) {
            ::unlink((work / name).c_str());
            const std::string t = target[0] == '@' ? work / target.substr(1) : target;
            ASSERT_EQ(::symlink(t.c_str(), (work / name).c_str()), 0);
        }
        const RunResult r = Run({dump, "-o", work / "out.qvd"});
        ASSERT_EQ(r.code, 0) << r.err;
        for (const auto& [name, target] : c.links) {
            struct stat st {};
            ASSERT_EQ(::lstat((work / name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        }
        const auto faults = CheckSignedSet(Extract(work / c.target), kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        RemoveAll(work / "extracted");
    }
}

// --dir into an existing folder on a disk that runs full somewhere among
// the copies and sign.txt (a small tmpfs at many sizes; root only): the run
// either writes the whole signed set or fails with exit code 9 and leaves
// the folder as it was - never new members beside the old sign.txt.
TEST_F(HostQvbconvTest, AFullDiskNeverLeavesNewMembersBesideTheOldSign) {
    const std::string dump = SaveDump(FakeDump());
    bool failed = false, succeeded = false;
    for (int kib = 24; kib <= 64; kib += 4) {
        SCOPED_TRACE(std::to_string(kib) + "k");
        qvx::test::Small_tmpfs fs(std::to_string(kib) + "k");
        if (!fs.mounted()) GTEST_SKIP() << "no small tmpfs: " << fs.reason();
        const std::string dir = fs.path() + "/log";
        ::mkdir(dir.c_str(), 0755);
        WriteFile(dir + "/sign.txt", "old sign");
        WriteFile(dir + "/notes.txt", "mine");
        const RunResult r = Run({dump, "--dir", dir});
        if (r.code == 0) {
            succeeded = true;
            std::set<std::string> expected = kFakeSet;
            expected.insert("notes.txt");
            EXPECT_EQ(AsSet(ListDir(dir)), expected);
            const auto faults = CheckSignedSet(dir, kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        } else {
            failed = true;
            EXPECT_EQ(r.code, kExitOutput) << r.err;
            EXPECT_NE(r.err.find(": No space left on device"), std::string::npos) << r.err;
            // Named by the folder, with what it keeps: the copies that
            // filled the disk are gone.
            EXPECT_NE(r.err.find("cannot write output folder " + dir +
                                 ": No space left on device; the files in it are kept as they were\n"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find(".qvbconv-"), std::string::npos) << r.err;
            EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"notes.txt", "sign.txt"}));
            EXPECT_EQ(ReadFile(dir + "/sign.txt"), "old sign");
        }
    }
    EXPECT_TRUE(failed && succeeded) << "the sizes span the set's need";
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
            EXPECT_EQ(r.err.rfind("qvbconv: warning: the kit qvb999_01_TEST is for format 999-01, the dump has format 998-01", 0), 0u)
                << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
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

// The name of the run's temporary in dir that kind (S_IFDIR, S_IFREG)
// and prefix describe, or "" while there is none.
std::string TemporaryIn(const std::string& dir, const std::string& prefix, mode_t kind) {
    for (const auto& n : ListDir(dir)) {
        struct stat st {};
        if (n.rfind(prefix, 0) == 0 && n.find("lock") == std::string::npos &&
            ::lstat((dir + "/" + n).c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind)
            return n;
    }
    return "";
}

// A run's temporaries lie in a folder where others may rename entries (one
// its group may write to, without the sticky bit), used as TMPDIR, as the
// folder of a new --dir set or of the archive. Another member of the group
// moves the run's temporary away and gives one of the caller's own folders
// or files its name; then a signal ends the run, or it ends on its own (a
// set or archive whose temporary is no longer its own is not put in
// place). The run removes only what is still its own: the caller's folder
// or file stays whole, and the run says what it left and where.
TEST_F(HostQvbconvTest, ARunRemovesOnlyWhatIsStillItsOwn) {
    enum class Place { kWorkFolder, kNewSet, kArchive };
    struct Case { const char* what; Place place; };
    const Case cases[] = {
        {"the work folder in TMPDIR", Place::kWorkFolder},
        {"the new --dir set under its temporary name", Place::kNewSet},
        {"the archive's temporary file", Place::kArchive},
    };
    for (const auto& c : cases) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXCPU, 0}) {
            SCOPED_TRACE(std::string(c.what) + (sig ? ", signal " + std::to_string(sig) : ", the run ends on its own"));
            ScratchDir scratch;
            const std::string shared = scratch / "shared";
            ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
            const bool folder = c.place != Place::kArchive;
            const std::string mine = shared + "/mine";
            if (folder) {
                ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
                for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteFile(mine + "/" + n, n);
            } else {
                WriteFile(mine, "the caller's own file");
                ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
            }
            const std::string before = ReadFile(folder ? mine + "/b.txt" : mine);
            std::vector<std::string> args{"--kits", kits, SaveDump(FakeDump("wait"))};
            RunOptions options;
            // The kit makes this file and waits while it is there.
            const std::string converting = scratch / "converting";
            options.env = {"TMPDIR=" + (c.place == Place::kWorkFolder ? shared : tmp.path()),
                           "FAKE_KIT_NOTE=" + converting};
            switch (c.place) {
            case Place::kWorkFolder: args.insert(args.end(), {"-o", work / "out.qvd"}); break;
            case Place::kNewSet: args.insert(args.end(), {"--dir", shared + "/set"}); break;
            case Place::kArchive: args.insert(args.end(), {"-o", shared + "/out.qvd"}); break;
            }
            // As the other member would, while the run converts.
            std::string taken;
            options.signal = sig ? sig : SIGKILL;
            options.signal_after_ms = 60000;
            options.signal_when = [&] {
                if (!taken.empty() || !Exists(converting)) return false;
                const std::string prefix = c.place == Place::kWorkFolder ? "qvbconv-" : ".qvbconv-";
                const std::string name = TemporaryIn(shared, prefix, folder ? S_IFDIR : S_IFREG);
                EXPECT_FALSE(name.empty()) << "no temporary while the run converts";
                // A folder the run holds (its holder is made then).
                EXPECT_TRUE(!folder || Exists(shared + "/" + prefix + "lock-" + name));
                EXPECT_EQ(::rename((shared + "/" + name).c_str(), (shared + "/away").c_str()), 0) << name;
                EXPECT_EQ(::rename(mine.c_str(), (shared + "/" + name).c_str()), 0) << name;
                taken = name;
                if (sig != 0) return true;
                ::unlink(converting.c_str());  // the kit goes on
                return false;
            };
            const RunResult r = RunProgram(program, args, options);
            ASSERT_FALSE(taken.empty()) << r.err;
            if (sig) {
                EXPECT_EQ(r.code, 128 + sig) << r.err;
                // What was left said first: the run's last word stays its last line.
                EXPECT_EQ(r.err.rfind("\nqvbconv: ", 0), 0u) << r.err;
                const std::string last = "qvbconv: interrupted, nothing written\n";
                EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), last.size())), last) << r.err;
            } else if (c.place == Place::kWorkFolder) {
                EXPECT_EQ(r.code, 0) << r.err;
            } else {
                EXPECT_EQ(r.code, kExitOutput) << r.err;
                // The failure is the last line.
                const auto last = r.err.rfind("\nqvbconv: ", r.err.size() - 2);
                EXPECT_NE(r.err.find(std::string("not the ") + (folder ? "folder" : "file") + " this run made: ",
                                     last == std::string::npos ? 0 : last),
                          std::string::npos)
                    << r.err;
            }
            const std::string kept = shared + "/" + taken;
            EXPECT_EQ(ReadFile(folder ? kept + "/b.txt" : kept), before) << "the caller's own " << (folder ? "folder" : "file");
            if (folder) {
                EXPECT_EQ(ListDir(kept), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
            }
            EXPECT_NE(r.err.find("qvbconv: " + kept + " is not the " + (folder ? "folder" : "file") +
                                 " this run made any more: left as it is"),
                      std::string::npos)
                << r.err;
            if (folder) {
                EXPECT_TRUE(ListDir(shared + "/away").empty()) << "the run's own folder is emptied";
                EXPECT_NE(r.err.find("this run's folder, emptied, is now " + shared + "/away"), std::string::npos)
                    << r.err;
            }
        }
    }
}

// Another member of the group takes the name of the run's work folder the
// moment the run has made it in a TMPDIR where they may rename entries,
// before the run opens it: they move the folder away and leave nothing, a
// symbolic link, or one of the caller's own folders (empty and private,
// with files, or another run's work folder just made) in its place. The
// run works in no folder but one it made itself: it leaves what stands at
// that name as it is, says so, and converts in a folder made anew.
TEST_F(HostQvbconvTest, AWorkFolderReplacedAsSoonAsItIsMadeIsNeitherWorkedInNorRemoved) {
    struct Case {
        const char* what;
        const char* put;           // what the other puts in its place ("" nothing, "link", "empty", "files", "run")
        const char* note;          // what the run says of the name
    };
    const Case cases[] = {
        {"moved away", "", " is gone: this run's folder was moved away"},
        {"a symbolic link to the caller's folder", "link", " is not the folder this run made any more: left as it is"},
        {"the caller's empty private folder", "empty", " is not the folder this run made any more: left as it is"},
        {"the caller's folder with files", "files", " is not the folder this run made any more: left as it is"},
        {"another run's work folder, just made", "run", " is not the folder this run made any more: left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        const std::string shared = scratch / "shared", mine = scratch / "mine";
        ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
        if (std::string(c.put) == "files")
            for (const char* n : {"a.txt", "b.txt"}) WriteFile(mine + "/" + n, n);
        // A run holds its work folder locked from the moment it has opened it.
        UniqueFd other_run;
        if (std::string(c.put) == "run") {
            ASSERT_EQ(::chmod(mine.c_str(), 01700), 0);
            other_run.reset(::open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_EQ(::flock(other_run.get(), LOCK_EX), 0);
        }
        ::unlink((work / "out.qvd").c_str());
        RunOptions options;
        options.env = {"TMPDIR=" + shared};
        const std::string held = scratch / "held";
        PauseAt(options, "mkdirat", "qvbconv-*", held);
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        std::string taken;
        options.signal_when = [&] {
            if (!taken.empty() || !Exists(held)) return false;
            taken = TemporaryIn(shared, "qvbconv-", S_IFDIR);
            EXPECT_FALSE(taken.empty()) << "held, but no folder made";
            const std::string place = shared + "/" + taken;
            EXPECT_EQ(::rename(place.c_str(), (scratch / "away").c_str()), 0);
            const std::string put = c.put;
            if (put == "link") {
                EXPECT_EQ(::symlink(mine.c_str(), place.c_str()), 0);
            } else if (!put.empty()) {
                EXPECT_EQ(::rename(mine.c_str(), place.c_str()), 0);
            }
            ::unlink(held.c_str());  // the run goes on
            return false;
        };
        const RunResult r = RunProgram(program, {"--kits", kits, SaveDump(FakeDump()), "-o", work / "out.qvd"}, options);
        ASSERT_FALSE(taken.empty()) << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(Exists(work / "out.qvd"));
        const std::string place = shared + "/" + taken;
        EXPECT_NE(r.err.find("qvbconv: " + place + c.note + "\n"), std::string::npos) << r.err;
        // What stands at the name is as the other left it.
        std::vector<std::string> left{taken};
        if (std::string(c.put).empty()) left.clear();
        EXPECT_EQ(ListDir(shared), left) << "the run's own folder is removed";
        const std::string put = c.put;
        if (put == "link") {
            EXPECT_EQ(Exists(mine), true);
            struct stat st {};
            EXPECT_EQ(::lstat(place.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        } else if (put == "empty" || put == "run") {
            EXPECT_TRUE(Exists(place)) << "the caller's empty folder is removed";
        } else if (put == "files") {
            EXPECT_EQ(ListDir(place), (std::vector<std::string>{"a.txt", "b.txt"}));
            EXPECT_EQ(ReadFile(place + "/b.txt"), "b.txt");
        }
    }
}

// Another user moves TMPDIR itself away while the run converts (it may, in
// a folder the group may write to): the run's work folder is removed from
// where TMPDIR went, at the end of the run and at a signal alike.
TEST_F(HostQvbconvTest, TheWorkFolderIsRemovedWhereverTmpdirWasMovedTo) {
    struct Case { const char* what; int signal; };
    const Case cases[] = {
        {"the run ends on its own", 0},
        {"a signal ends the run", SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
        const std::string tmpdir = scratch / "tmpdir", moved = scratch / "moved";
        ASSERT_EQ(::mkdir(tmpdir.c_str(), 0777), 0);
        ::unlink((work / "sample.qvd").c_str());
        RunOptions options;
        // The kit makes this file and waits while it is there.
        const std::string converting = scratch / "converting";
        options.env = {"TMPDIR=" + tmpdir, "FAKE_KIT_NOTE=" + converting};
        options.signal = c.signal != 0 ? c.signal : SIGKILL;
        options.signal_after_ms = 60000;
        bool done = false;
        options.signal_when = [&] {
            if (done || !Exists(converting)) return false;
            EXPECT_FALSE(ListDir(tmpdir).empty()) << "no work folder while the run converts";
            done = ::rename(tmpdir.c_str(), moved.c_str()) == 0;
            EXPECT_TRUE(done) << std::strerror(errno);
            if (c.signal != 0) return true;
            ::unlink(converting.c_str());  // the kit goes on
            return false;
        };
        const RunResult r = RunProgram(program, {"--kits", kits, SaveDump(FakeDump("wait"))}, options);
        ASSERT_TRUE(done) << r.err;
        EXPECT_EQ(r.code, c.signal != 0 ? 128 + c.signal : 0) << r.err;
        EXPECT_EQ(ListDir(moved), std::vector<std::string>{}) << "the work folder is left in the moved TMPDIR";
        EXPECT_EQ(Exists(work / "sample.qvd"), c.signal == 0);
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

// A set that cannot be put in place whole (a member's place is busy: a
// mount point) leaves the folder with its old set whole, when nothing was
// replaced yet, or without sign.txt; the message says which.
TEST_F(HostQvbconvTest, AFolderSetThatCannotBeReplacedWholeLeavesTheOldSetOrNoSignFile) {
    struct Case { const char* busy; bool old_set_kept; const char* message; };
    const Case cases[] = {
        {"999-01.xml", true, "left as it was"},  // the first to be renamed
        {"root.xml", false, "holds no sign.txt"},
    };
    const std::string dump = SaveDump(FakeDump("many"), "many.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        RemoveAll(work / "log");
        ASSERT_EQ(Run({SaveDump(FakeDump()), "--dir", work / "log"}).code, 0);
        const std::string old_sign = ReadFile(work / "log/sign.txt");
        const std::string place = work / "log/" + c.busy;
        WriteFile(work / "mounted", ReadFile(place));
        if (::mount((work / "mounted").c_str(), place.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "a bind mount needs root";
        struct Unmount {
            std::string at;
            ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
        } unmount{place};
        const RunResult r = Run({dump, "--dir", work / "log"});
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find("Device or resource busy"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.old_set_kept) {
            EXPECT_EQ(ReadFile(work / "log/sign.txt"), old_sign);
            const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        } else {
            EXPECT_FALSE(Exists(work / "log/sign.txt"));
        }
    }
}

// A file system without RENAME_NOREPLACE (NFS, FUSE, CephFS, older ZFS:
// EINVAL; a seccomp filter: ENOSYS, EPERM), also one without hard links:
// something put at the name of a new --dir folder while the run converts
// (a folder, a file, a link) keeps that name, as elsewhere: the run fails
// with exit code 9 saying the name is taken, leaves what was put there as
// it is and nothing of its own.
TEST_F(HostQvbconvTest, ANameTakenWhileANewFolderIsMadeIsLeftAlsoWithoutRenameNoReplace) {
    const std::string dump = SaveDump(FakeDump(), "crane.qvb");
    struct Case { const char* rename_error; const char* link_error; std::string put; };
    const Case cases[] = {
        {"", "", "folder"},      {"EINVAL", "", "folder"}, {"EINVAL", "", "file"},       {"EINVAL", "", "link"},
        {"ENOSYS", "", "folder"}, {"EPERM", "", "file"},   {"EINVAL", "EPERM", "folder"},
    };
    for (const auto& c : cases) {
        const std::string& put = c.put;
        SCOPED_TRACE(std::string(c.rename_error) + " " + c.link_error + ": " + put);
        const std::string log = work / "log";
        RemoveAll(log);
        ScratchDir notes;
        RunOptions options;
        if (*c.rename_error) RefuseRenameFlags(options, c.rename_error, c.link_error, notes / "refused");
        const std::string held = notes / "held";
        PauseAt(options, "unlinkat", "fram.bin", held);
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        bool acted = false;
        options.signal_when = [&] {
            if (acted || !Exists(held)) return false;
            acted = true;
            if (put == "folder") {
                EXPECT_EQ(::mkdir(log.c_str(), 0755), 0);
                WriteFile(log + "/mine.txt", "mine");
            } else if (put == "file") {
                WriteFile(log, "mine");
            } else {
                EXPECT_EQ(::symlink("nowhere", log.c_str()), 0);
            }
            ::unlink(held.c_str());  // the run goes on
            return false;
        };
        const RunResult r = Run({dump, "--dir", log}, options);
        ASSERT_TRUE(acted) << r.err;
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find("already exists: " + log), std::string::npos) << r.err;
        struct stat st {};
        ASSERT_EQ(::lstat(log.c_str(), &st), 0);
        if (put == "folder") {
            EXPECT_EQ(ListDir(log), std::vector<std::string>{"mine.txt"});
        } else if (put == "file") {
            EXPECT_EQ(ReadFile(log), "mine");
        } else {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"crane.qvb", "log"}));
        if (*c.rename_error) {
            EXPECT_NE(ReadFile(notes / "refused").find("renameat2 log\n"), std::string::npos) << "the flag was not refused";
        }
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


// A dump that changes while it is converted - replaced by another file
// under its name, written in place, cut short - fails the run with exit
// code 4 and writes nothing: an older archive, or the set in an output
// folder, stays as it was. The kit reads the file the run opened, never
// one that took its name.
TEST_F(HostQvbconvTest, ADumpThatChangesWhileItIsConvertedFailsTheRunAndWritesNothing) {
    ASSERT_EQ(Run({SaveDump(FakeDump(), "plain.qvb"), "--dir", work / "log"}).code, 0);
    ::unlink((work / "plain.qvb").c_str());
    const std::string old_sign = ReadFile(work / "log/sign.txt");
    ScratchDir records;
    struct Case { const char* mode; std::vector<std::string> output; const char* reason; };
    const Case cases[] = {
        {"replace_dump", {}, "another file took its name"},
        {"replace_dump", {"--dir", work / "log"}, "another file took its name"},
        {"rewrite_dump", {}, "it was modified"},
        {"rewrite_dump", {"--dir", work / "log"}, "it was modified"},
        {"truncate_dump", {}, "its size went from "},
        {"truncate_dump", {"--dir", work / "log"}, "its size went from "},
        {"replace_dump_naming", {"--name"}, "another file took its name"},
        // After the kit, while the host reads its files.
        {"replace_dump_late", {}, "another file took its name"},
        {"replace_dump_late", {"--dir", work / "log"}, "another file took its name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.output.empty() ? ", archive" : ", " + c.output[0]));
        WriteFile(work / "sample.qvd", "an older archive");
        std::vector<std::string> args{SaveDump(FakeDump(c.mode))};
        args.insert(args.end(), c.output.begin(), c.output.end());
        RunOptions options;
        options.env.push_back("FAKE_KIT_DUMP=" + work / "sample.qvb");
        options.env.push_back("FAKE_KIT_RECORD=" + records / "read");
        ::unlink((records / "read").c_str());
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.code, kExitDump) << r.err;
        // A replaced dump is not read: the kit reads the file the run holds,
        // as it was when the run began (a dump written in place too).
        if ((std::string(c.mode).rfind("replace", 0) == 0 && std::string(c.mode) != "replace_dump_late") ||
            std::string(c.mode) == "rewrite_dump") {
            EXPECT_EQ(ReadFile(records / "read"), "the same dump");
        }
        EXPECT_NE(r.err.find("the dump changed while it was converted"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(ReadFile(work / "sample.qvd") == "an older archive") << "the older archive was replaced";
        EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"log", "sample.qvb", "sample.qvd"}));
        EXPECT_EQ(ReadFile(work / "log/sign.txt"), old_sign);
        const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
    }
}

// A dump that a writer holds open without writing (a copying tool that has
// not closed it yet, an editor, "sleep 60 >>dump") converts as it does
// alone: exit code 0 and the same members. The run gets no read lease on
// it then, and compares its copy with the dump read once more instead.
TEST_F(HostQvbconvTest, ADumpHeldOpenByAWriterIsConvertedWhenNothingIsWritten) {
    const std::string dump = SaveDump(FakeDump());
    ASSERT_EQ(Run({dump, "--dir", work / "alone"}).code, 0);
    const RunResult name_alone = Run({dump, "--name"});
    ASSERT_EQ(name_alone.code, 0);
    const std::vector<std::string> members = ListDir(work / "alone");
    auto same_set = [&](const std::string& dir) {
        ASSERT_EQ(ListDir(dir), members);
        for (const auto& m : members) EXPECT_TRUE(ReadFile(dir + "/" + m) == ReadFile(work / "alone/" + m)) << m;
    };
    struct Case { const char* what; int flags; std::vector<std::string> output; };
    const Case cases[] = {
        {"open for appending, archive", O_WRONLY | O_APPEND, {}},
        {"open for appending, folder", O_WRONLY | O_APPEND, {"--dir", work / "log"}},
        {"open for appending, name", O_WRONLY | O_APPEND, {"--name"}},
        {"open for reading and writing, archive", O_RDWR, {}},
        {"open for writing, folder", O_WRONLY, {"--dir", work / "log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "log");
        RemoveAll(work / "extracted");
        ::unlink((work / "sample.qvd").c_str());
        const int writer = ::open(dump.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        std::vector<std::string> args{dump};
        args.insert(args.end(), c.output.begin(), c.output.end());
        const RunResult r = Run(args);
        ::close(writer);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (c.output.empty()) same_set(Extract(work / "sample.qvd"));
        else if (c.output[0] == "--dir") same_set(work / "log");
        else EXPECT_EQ(r.out, name_alone.out);
    }
}

// A dump still being written (a copy under way, "cat >>dump") ends inside
// a section or its head: refused as truncated, exit code 4, and, while a
// writer holds it open, the message says that it may still be being
// written; a dump cut short that nobody holds open is said truncated alone.
TEST_F(HostQvbconvTest, ADumpCutShortWhileAWriterHoldsItOpenMayStillBeBeingWritten) {
    const qvx::test::Bytes whole = FakeDump().bytes();
    const std::string hint = " (a writer holds the dump open: it may still be being written)\n";
    // The dump and the first bytes of one more section's head, or the dump
    // without its last four bytes.
    const qvx::test::Bytes head_cut = [&] {
        qvx::test::Bytes b = whole;
        b.insert(b.end(), {3, 'e', 'v'});
        return b;
    }();
    const qvx::test::Bytes section_cut(whole.begin(), whole.end() - 4);
    const std::string in_head = ": truncated: the section head at offset " + std::to_string(whole.size()) +
                                " runs past the end of the file";
    struct Case { const char* what; const qvx::test::Bytes& bytes; bool writer; std::string message; };
    const Case cases[] = {
        {"cut in a section head, held open", head_cut, true, in_head},
        {"cut in a section, held open", section_cut, true, ": truncated: section \""},
        {"cut in a section head, alone", head_cut, false, in_head},
        {"cut in a section, alone", section_cut, false, ": truncated: section \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dump = work / "growing.qvb";
        WriteFile(dump, std::string(c.bytes.begin(), c.bytes.end()));
        const int writer = c.writer ? ::open(dump.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
        if (c.writer) {
            ASSERT_GE(writer, 0);
        }
        const RunResult r = Run({dump});
        if (writer >= 0) ::close(writer);
        EXPECT_EQ(r.code, kExitDump) << r.err;
        EXPECT_NE(r.err.find("qvbconv: dump " + dump + c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(hint) != std::string::npos, c.writer) << r.err;
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"growing.qvb"});
    }
}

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

// A log archive given in the dump's place is named so, with exit code 4.
TEST_F(HostQvbconvTest, AnArchiveGivenAsTheDumpIsNamedSo) {
    ASSERT_EQ(Run({SaveDump(FakeDump())}).code, 0);
    ::unlink((work / "sample.qvb").c_str());
    for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log"}, {"--name"}}) {
        SCOPED_TRACE(output.empty() ? "archive" : output[0]);
        std::vector<std::string> args{work / "sample.qvd"};
        args.insert(args.end(), output.begin(), output.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, kExitDump);
        EXPECT_EQ(r.err, "qvbconv: dump " + work / "sample.qvd" +
                             ": not a dump: it is an archive (ZIP), such as a converted log (.qvd)\n");
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvd"});
    }
}

// The kit reads the dump as it was when the run began, with the dump's own
// modification time: a kit that dates its log by that time (the file's
// time is the device's) sees the dump's.
TEST_F(HostQvbconvTest, TheKitSeesTheDumpsModificationTime) {
    ScratchDir records;
    for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log"}}) {
        SCOPED_TRACE(output.empty() ? "archive" : "folder");
        const std::string dump = SaveDump(FakeDump("dump_mtime"));
        const timespec times[2] = {{1400000000, 0}, {1400000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dump.c_str(), times, 0), 0);
        std::vector<std::string> args{dump};
        args.insert(args.end(), output.begin(), output.end());
        RunOptions options;
        options.env.push_back("FAKE_KIT_RECORD=" + records / "mtime");
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadFile(records / "mtime"), "1400000000");
    }
}

// On a file system whose times go by whole seconds (ext4 with 128-byte
// inodes, as memory cards and old images have; vfat is coarser still), a
// dump written in place within the same second keeps its size and times;
// the run sees the write all the same (the dump is watched for writes from
// its copy on) and ends with exit code 4, "the dump changed while it was
// converted", writing nothing, and the kit read one dump, the one the run
// began with. Every time, whenever in the second the write comes. Needs a
// loop mount (root).
TEST_F(HostQvbconvTest, ADumpWrittenInPlaceOnCoarseTimesGivesALogOfOneDump) {
    const CoarseTimesMount card("16M");
    if (!card.skip_reason().empty()) GTEST_SKIP() << card.skip_reason();
    const std::string& mnt = card.path();
    ScratchDir records;
    std::vector<std::vector<std::string>> outputs;
    for (int round = 0; round < 4; ++round) outputs.insert(outputs.end(), {{}, {"--dir", work / "log"}});
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.empty() ? "archive" : "folder");
        const std::string dump = mnt + "/crane.qvb";
        FakeDump("rewrite_dump").save(dump);
        std::vector<std::string> args{dump};
        if (output.empty()) args.insert(args.end(), {"-o", work / "crane.qvd"});
        args.insert(args.end(), output.begin(), output.end());
        RunOptions options;
        options.env.push_back("FAKE_KIT_DUMP=" + dump);
        options.env.push_back("FAKE_KIT_RECORD=" + records / "read");
        ::unlink((records / "read").c_str());
        const RunResult r = Run(args, options);
        EXPECT_EQ(r.code, kExitDump) << r.err;
        EXPECT_NE(r.err.find("the dump changed while it was converted"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(work / "crane.qvd"));
        EXPECT_FALSE(Exists(work / "log"));
        EXPECT_EQ(ReadFile(records / "read"), "the same dump");
        RemoveAll(work / "log");
        ::unlink((work / "crane.qvd").c_str());
    }
}

// Every call into the kit runs in the kit's process, --name included, from
// the loading of the library on: a kit that crashes there ends the run with
// exit code 8 and says so, one that hangs there is ended by the stall
// timeout, and nothing is left behind (no lock file of a new folder either).
TEST_F(HostQvbconvTest, AKitThatCrashesOrHangsBeforeConvertingEndsTheRunAndLeavesNothing) {
    struct Case {
        const char* what;
        std::uint16_t format;     // 995: the kit that crashes or hangs while loaded
        const char* mode;         // of the dump, or of FAKE_KIT_LOAD_FAULT for format 995
        const char* message;
    };
    const Case cases[] = {
        {"crash while loaded", 995, "crash", "the kit qvb995_01_LOADFAULT crashed while it was loaded (signal 11, "},
        {"hang while loaded", 995, "hang", "the kit qvb995_01_LOADFAULT stopped responding: no progress and no output for 1 s"},
        {"crash in _dll_set_qvb_name", 999, "crash_set",
         "the kit qvb999_01_TEST crashed while it proposed the archive name (signal 11, "},
        {"crash in _dll_get_qvd_name", 999, "crash_name",
         "the kit qvb999_01_TEST crashed while it proposed the archive name (signal 11, "},
        {"hang in _dll_get_qvd_name", 999, "hang_name",
         "the kit qvb999_01_TEST stopped responding: no progress and no output for 1 s"},
    };
    const std::vector<std::vector<std::string>> outputs = {{"--name"}, {}, {"--dir", work / "log"}};
    for (const auto& c : cases) {
        for (const auto& output : outputs) {
            SCOPED_TRACE(std::string(c.what) + (output.empty() ? ", archive" : ", " + output[0]));
            const bool load_fault = c.format == 995;
            std::vector<std::string> args{SaveDump(FakeDump(load_fault ? "" : c.mode, c.format)), "--stall-timeout", "1"};
            args.insert(args.end(), output.begin(), output.end());
            RunOptions options;
            if (load_fault) options.env.push_back(std::string("FAKE_KIT_LOAD_FAULT=") + c.mode);
            options.signal = SIGKILL;
            options.signal_after_ms = 20000;
            const RunResult r = Run(args, options);
            EXPECT_EQ(r.code, kExitConversion) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        }
    }
}

// A kit that leaves something other than a regular file among its files (a
// FIFO, even one it opened and closed as it closes a frame file, a symbolic
// link, a folder) fails the run with exit code 8 naming it, at once: the
// host opens nothing that could make it wait.
TEST_F(HostQvbconvTest, AKitsFileThatIsNoRegularFileEndsTheRunNamingIt) {
    struct Case { const char* mode; const char* message; };
    const Case cases[] = {
        {"fifo_frame", "the kit left tpchr_0003.xml, which is a FIFO, not a regular file"},
        {"fifo_other", "the kit left notes.fifo, which is a FIFO, not a regular file"},
        {"link_member", "the kit left link.txt, which is a symbolic link, not a regular file"},
        {"folder_member", "the kit left sub, which is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        for (const bool to_dir : {false, true}) {
            SCOPED_TRACE(std::string(c.mode) + (to_dir ? ", --dir" : ", archive"));
            std::vector<std::string> args{SaveDump(FakeDump(c.mode))};
            if (to_dir) args.insert(args.end(), {"--dir", work / "log"});
            const RunResult r = Run(args, 20000, SIGKILL);
            EXPECT_EQ(r.code, kExitConversion) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        }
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

// --list-kits names every file of the kits folder that a dump's format can
// choose, ordered by format (numbers compared by value), with the format as
// the messages show it and the device its name gives; nothing else is taken.
TEST_F(HostQvbconvTest, ListKitsShowsEachKitsNameFormatAndDevice) {
    const std::string dir = work / "kits";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    for (const char* name : {"qvb002_041_VTK500_40.so", "qvb002_04_VTK500_40.so", "qvb010_01.so", "qvb6_1_A\x01" "B.so",
                             "readme.txt", "qvb004_01_VTK500_14.so.bak", "qvb1x_01_X.so", "qvb004_01_.so"})
        WriteFile(dir + "/" + name, "");
    ASSERT_EQ(::mkdir((dir + "/qvb003_01_FOLDER.so").c_str(), 0755), 0);
    WriteFile(work / "elsewhere.so", "");
    ASSERT_EQ(::symlink((work / "elsewhere.so").c_str(), (dir + "/qvb005_01_LINK.so").c_str()), 0);
    ASSERT_EQ(::symlink((work / "nothing.so").c_str(), (dir + "/qvb007_01_DANGLING.so").c_str()), 0);

    const RunResult r = RunProgram(program, {"--list-kits", "--kits", dir});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "KIT                   FORMAT  DEVICE\n"
              "qvb002_04_VTK500_40   002-04  VTK500_40\n"
              "qvb002_041_VTK500_40  002-41  VTK500_40\n"
              "qvb005_01_LINK        005-01  LINK\n"
              "qvb6_1_A_B            006-01  A_B\n"
              "qvb010_01             010-01\n");
}

// --list-kits takes no dump and nothing of a conversion; a kits folder that
// lists no kit fails as a missing kit does.
TEST_F(HostQvbconvTest, ListKitsFailsWithoutKitsOrWithADump) {
    const std::string dump = SaveDump(FakeDump());
    const std::string empty = work / "empty";
    ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
    WriteFile(empty + "/readme.txt", "");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"--list-kits", "--kits", empty}, kExitKitMissing, "qvbconv: no kit (qvbNNN_VV_*.so) in " + empty + "\n"},
        {{"--list-kits", "--kits", work / "none"}, kExitKitMissing, "qvbconv: kits folder not found: " + work / "none" + "\n"},
        {{"--list-kits", "--kits", kits, dump}, kExitUsage, "qvbconv: --list-kits lists the kits; it takes no dump\n"},
        {{dump, "--list-kits", "--kits", kits, "--name"}, kExitUsage, ""},
        {{"--list-kits", "-o", work / "out.qvd", "--kits", kits}, kExitUsage,
         "qvbconv: --list-kits lists the kits; it cannot be used with -o\n"},
        {{"--list-kits=yes", "--kits", kits}, kExitUsage, "qvbconv: option --list-kits takes no value\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const RunResult r = RunProgram(program, c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, "");
        if (!c.message.empty()) {
            EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
        }
    }
}

// --version prints the program's version (the package's, as the viewer's
// --version has it) and stops, whatever else is given; it takes no value.
TEST_F(HostQvbconvTest, VersionIsPrintedAlone) {
    const std::string dump = SaveDump(FakeDump());
    for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {dump, "--version", "-o", work / "x.qvd"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "qvbconv 3.0.2\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"}) << "--version converts nothing";
    const RunResult r = Run({"--version=1"});
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.err, "qvbconv: option --version takes no value\nTry 'qvbconv --help'.\n");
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

// Runs with TMPDIR at tmpdir and gets signal as soon as there() holds
// (looked at every 2 ms), or after a minute, when it never does.
RunOptions SignalledOnceThere(const std::string& tmpdir, int signal, std::function<bool()> there) {
    RunOptions options;
    options.env = {"TMPDIR=" + tmpdir};
    options.signal = signal;
    options.signal_after_ms = 60000;
    options.signal_when = [there = std::move(there)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return there();
    };
    return options;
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
        // Killed once it converts: its working folder made, the output claimed.
        const RunOptions killing =
            SignalledOnceThere(tmp.path(), SIGKILL, [&] { return !ListDir(tmp.path()).empty(); });
        const RunResult killed = RunProgram(QvbconvPath(), args, killing);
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

// A run killed outright while it replaces the set in the caller's own
// folder leaves the old sign.txt set aside and copies of members given
// their mode (0644, not the private 0600): the next run removes them all
// and writes its set whole.
TEST_F(HostQvbconvTest, AKilledReplacementOfASetLeavesNothingTheNextRunKeeps) {
    const std::string many = SaveDump(FakeDump("many"), "many.qvb");
    const std::string dump = SaveDump(FakeDump());
    ASSERT_EQ(Run({dump, "--dir", work / "log"}).code, 0);
    {
        // Killed once a temporary of another mode than the private one is there.
        const RunOptions killing = SignalledOnceThere(tmp.path(), SIGKILL, [&] {
            for (const auto& n : ListDir(work / "log")) {
                struct stat st {};
                if (n.rfind(".qvbconv-", 0) == 0 && n.find("lock") == std::string::npos &&
                    ::lstat((work / "log/" + n).c_str(), &st) == 0 && (st.st_mode & 07777) != 0600)
                    return true;
            }
            return false;
        });
        const RunResult killed = RunProgram(program, {"--kits", kits, many, "--dir", work / "log"}, killing);
        ASSERT_EQ(killed.code, 128 + SIGKILL) << killed.err;
        for (const auto& n : ListDir(tmp.path())) RemoveAll(tmp / n);
        const RunResult r = Run({dump, "--dir", work / "log"});  // checks that nothing temporary is left
        ASSERT_EQ(r.code, 0) << r.err;
        const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
    }
}

// A fake dump whose frame files differ from seed to seed.
qvx::test::DumpBuilder SeededDump(int seed) {
    qvx::test::DumpBuilder b;
    b.format("TEST", 999, 1);
    std::vector<qvx::test::Bytes> recs;
    for (int i = 0; i < 12; ++i) recs.push_back(qvx::test::Bytes(8, std::uint8_t(i * 17 + seed)));
    b.frames("tpchr", 8, recs);
    return b;
}

// Runs into one folder follow one another: twenty at once, all creating it,
// all succeed, and the folder ends with one whole set.
TEST_F(HostQvbconvTest, RunsIntoOneFolderTakeTurnsAndLeaveOneWholeSet) {
    constexpr int kRuns = 20;
    for (int i = 0; i < kRuns; ++i) SaveDump(SeededDump(i), "d" + std::to_string(i) + ".qvb");
    std::vector<RunResult> results(kRuns);
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.emplace_back([&, i] {
            results[std::size_t(i)] = RunProgram(QvbconvPath(),
                                                 {"--kits", TestKitsDir(), work / ("d" + std::to_string(i) + ".qvb"),
                                                  "--dir", work / "log"},
                                                 {"TMPDIR=" + tmp.path()}, 120000, SIGKILL);
        });
    for (auto& t : runs) t.join();
    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(results[std::size_t(i)].code, 0) << i << ": " << results[std::size_t(i)].err;
    EXPECT_EQ(AsSet(ListDir(work / "log")), kFakeSet);
    const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
    EXPECT_TRUE(faults.empty()) << Faults(faults);
    EXPECT_TRUE(ListDir(tmp.path()).empty());
    for (const auto& n : ListDir(work.path())) EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
}

// A run into a folder another run is writing waits for it, and says so on
// its standard error, terminal or not (a batch job's log shows why it
// waits), naming the lock file the other run holds: the folder's own, or that of
// a folder still to be made.
TEST_F(HostQvbconvTest, ARunWaitsForTheRunWritingItsFolder) {
    using Stderr = RunOptions::Stderr;
    struct Case { const char* what; bool existing; Stderr err; };
    const Case cases[] = {
        {"existing folder, terminal", true, Stderr::kTerminal},
        {"existing folder, not a terminal", true, Stderr::kCaptured},
        {"new folder, terminal", false, Stderr::kTerminal},
        {"new folder, not a terminal", false, Stderr::kCaptured},
    };
    const std::string slow = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string dump = SaveDump(SeededDump(5));
    ASSERT_EQ(Run({dump, "--dir", work / "alone"}).code, 0);
    const bool terminals = PseudoTerminalsAvailable();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.err == Stderr::kTerminal && !terminals) continue;  // no pseudo-terminals here
        RemoveAll(work / "log");
        if (c.existing) {
            ASSERT_EQ(Run({SaveDump(FakeDump(), "plain.qvb"), "--dir", work / "log"}).code, 0);
        }
        // The first run is ended by SIGTERM once the second waits for its
        // lock (or after a minute, when it never does).
        const std::string held = c.existing ? work / "log/.qvbconv-lock" : work / ".qvbconv-lock-log";
        // The first run can end only after its signal, which comes once
        // the second waits; the second can write only once the first ended.
        RunResult first;
        std::atomic<std::chrono::steady_clock::time_point> first_signalled{std::chrono::steady_clock::time_point::max()};
        std::thread running([&] {
            const RunOptions slow_run = SignalledOnceThere(tmp.path(), SIGTERM, [&] {
                if (!SomeoneWaitsForTheLockOn(held)) return false;
                first_signalled = std::chrono::steady_clock::now();
                return true;
            });
            first = RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), slow, "--dir", work / "log"}, slow_run);
            if (first_signalled.load() == std::chrono::steady_clock::time_point::max())
                first_signalled = std::chrono::steady_clock::now();
        });
        for (int i = 0; i < 1000 && ListDir(tmp.path()).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(ListDir(tmp.path()).empty()) << "the first run converts";
        RunOptions options;
        options.err = c.err;
        const RunResult second = Run({dump, "--dir", work / "log"}, options);
        const auto second_ended = std::chrono::steady_clock::now();
        running.join();
        EXPECT_EQ(first.code, 128 + SIGTERM) << first.err;
        EXPECT_EQ(second.code, 0) << second.err;
        EXPECT_GT(second_ended, first_signalled.load()) << "the second run did not wait";
        EXPECT_NE(second.err.find("qvbconv: waiting for another run writing into " + work / "log" +
                                  ": it holds the lock on " + held),
                  std::string::npos)
            << second.err;
        const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        EXPECT_EQ(ReadFile(work / "log/sign.txt"), ReadFile(work / "alone/sign.txt")) << "the second run's set";
    }
}

// A run waiting for another one's folder ends at a signal like any other,
// and leaves the other run alone.
TEST_F(HostQvbconvTest, ARunWaitingForItsFolderEndsAtASignal) {
    const std::string slow = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string dump = SaveDump(FakeDump());
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing folder" : "new folder");
        RemoveAll(work / "log");
        if (existing) {
            ASSERT_EQ(Run({dump, "--dir", work / "log"}).code, 0);
        }
        // The second run gets SIGINT once it waits for the first run's lock,
        // the first SIGTERM once the second has ended.
        const std::string held = existing ? work / "log/.qvbconv-lock" : work / ".qvbconv-lock-log";
        std::atomic<bool> second_ended{false};
        RunResult first;
        std::thread running([&] {
            const RunOptions slow_run = SignalledOnceThere(tmp.path(), SIGTERM, [&] { return second_ended.load(); });
            first = RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), slow, "--dir", work / "log"}, slow_run);
        });
        // Its work folder and that folder's holder.
        for (int i = 0; i < 1000 && ListDir(tmp.path()).size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(ListDir(tmp.path()).size(), 2u) << "the first run converts";
        const auto workfolders = ListDir(tmp.path());
        const RunOptions waiting =
            SignalledOnceThere(tmp.path(), SIGINT, [&] { return SomeoneWaitsForTheLockOn(held); });
        const RunResult second =
            RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), dump, "--dir", work / "log"}, waiting);
        second_ended = true;
        EXPECT_EQ(second.code, 128 + SIGINT) << second.err;
        EXPECT_NE(second.err.find("waiting for another run"), std::string::npos) << second.err;
        EXPECT_EQ(ListDir(tmp.path()), workfolders) << "the first run's working folder stays";
        running.join();
        EXPECT_EQ(first.code, 128 + SIGTERM) << first.err;
        EXPECT_TRUE(ListDir(tmp.path()).empty());
        for (const auto& n : ListDir(work.path())) EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
        if (existing) {
            const auto faults = CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        } else {
            EXPECT_FALSE(Exists(work / "log"));
        }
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
    for (int i = 0; i < 400 && before.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        before = temporaries();
    }
    ASSERT_EQ(before.size(), 3u) << "the first host has its working folder, its holder and temporary archive";
    const RunResult second =
        RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), dump}, {"TMPDIR=" + tmp.path()}, 30000, SIGKILL);
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_TRUE(Exists(work / "sample.qvd"));
    for (const auto& p : before) EXPECT_TRUE(Exists(p)) << p << " removed under the running host";
    running.join();
    EXPECT_EQ(first.code, 128 + SIGTERM) << first.err;
    EXPECT_TRUE(temporaries().empty());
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

// ---- folders shared with other users --------------------------------------------

// Files and links of another user (nobody), and runs as that user: these
// tests need root. The work folder and TMPDIR are opened to nobody.
class HostSharedFolderTest : public HostQvbconvTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
        ::chmod(work.path().c_str(), 0755);
        ::chmod(tmp.path().c_str(), 01777);
        // The program and the kits where the other user can run them too
        // (the build may lie in root's private home).
        ::chmod(programs.path().c_str(), 0755);
        program = programs / "qvbconv";
        kits = programs / "kits";
        ASSERT_EQ(::mkdir(kits.c_str(), 0755), 0);
        CopyFile(QvbconvPath(), program, 0755);
        for (const auto& n : ListDir(TestKitsDir())) CopyFile(TestKitsDir() + "/" + n, kits + "/" + n, 0755);
    }

    static void CopyFile(const std::string& from, const std::string& to, mode_t mode) {
        WriteFile(to, ReadFile(from));
        ASSERT_EQ(::chmod(to.c_str(), mode), 0) << to;
    }

    ScratchDir programs;

    // A folder in the work folder of this mode and owner.
    std::string Folder(const std::string& name, mode_t mode, int owner, int group = -1) {
        const std::string path = work / name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        Own(path, owner, group);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }

    // group -1: the owner's own (root's or nobody's).
    static void Own(const std::string& path, int owner, int group = -1) {
        if (group < 0) group = owner == kNobody ? kNogroup : 0;
        EXPECT_EQ(::lchown(path.c_str(), uid_t(owner), gid_t(group)), 0) << path;
    }

    RunResult RunAs(int user, std::vector<std::string> args, int kill_after_ms = 0) {
        RunOptions options;
        if (user != 0) options.uid = user, options.gid = kNogroup;
        options.signal = SIGKILL;
        options.signal_after_ms = kill_after_ms;
        return Run(std::move(args), options);
    }

    // Everything about the files at and below path that a run could change:
    // kind, mode, owner, group, the content of files and the target of links.
    static std::string State(const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return "absent";
        std::string s = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
        if (S_ISREG(st.st_mode)) s += " " + ReadFile(path);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            s += " -> " + std::string(target, n > 0 ? std::size_t(n) : 0);
        }
        if (S_ISDIR(st.st_mode))
            for (const auto& n : ListDir(path)) s += "\n" + n + ": " + State(path + "/" + n);
        return s;
    }
};

// A symbolic link at the output's place is followed only where the system's
// rule for links in shared folders would follow it: not when it lies in a
// sticky folder that all may write to and belongs neither to the caller
// nor to the folder's owner, at whatever step of a chain of links. Such a
// link is refused before converting, with its name and why, and everything
// stays as it is; the caller's own links and those of the folder's owner
// are followed, and so are links in other folders.
TEST_F(HostSharedFolderTest, ALinkIsFollowedOnlyWhereTheSystemsRuleForSharedFoldersFollowsIt) {
    enum class Output { kBesideTheDump, kArchive, kFolder };
    struct Case {
        const char* what;
        mode_t mode;  // of the folder holding the link
        int folder_owner, link_owner;
        Output output;
        bool chain;  // the output named by the caller's own link to that link
        bool followed;
    };
    const Case cases[] = {
        {"another user's link beside the dump", 01777, 0, kNobody, Output::kBesideTheDump, false, false},
        {"another user's link as -o", 01777, 0, kNobody, Output::kArchive, false, false},
        {"another user's link as --dir", 01777, 0, kNobody, Output::kFolder, false, false},
        {"another user's link further along a chain", 01777, 0, kNobody, Output::kArchive, true, false},
        {"another user's link further along a chain, --dir", 01777, 0, kNobody, Output::kFolder, true, false},
        {"the caller's own link", 01777, kNobody, 0, Output::kArchive, false, true},
        {"the caller's own link as --dir", 01777, kNobody, 0, Output::kFolder, false, true},
        {"the folder owner's link beside the dump", 01777, kNobody, kNobody, Output::kBesideTheDump, false, true},
        {"the folder owner's link along a chain", 01777, kNobody, kNobody, Output::kArchive, true, true},
        {"a folder that all may write to, not sticky", 0777, 0, kNobody, Output::kArchive, false, true},
        {"a sticky folder that only its group may write to", 01775, 0, kNobody, Output::kFolder, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string priv = Folder("private", 0700, 0);
        WriteFile(priv + "/private.conf", "secret");
        ::chmod((priv + "/private.conf").c_str(), 0600);
        ::mkdir((priv + "/folder").c_str(), 0700);
        WriteFile(priv + "/folder/keep.txt", "mine");
        const std::string shared = Folder("shared", c.mode, c.folder_owner);
        const bool to_dir = c.output == Output::kFolder;
        const std::string target = priv + (to_dir ? "/folder" : "/private.conf");
        const std::string link = shared + (c.output == Output::kBesideTheDump ? "/crane.qvd" : to_dir ? "/set" : "/out.qvd");
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        Own(link, c.link_owner);
        std::string named = link;
        if (c.chain) {
            Folder("first", 01777, 0);
            named = work / "first/out";
            ASSERT_EQ(::symlink(link.c_str(), named.c_str()), 0);
        }
        const std::string dump = SaveDump(FakeDump(c.followed ? "" : "hang"),
                                          c.output == Output::kBesideTheDump ? "shared/crane.qvb" : "sample.qvb");
        std::vector<std::string> args{dump};
        if (c.output != Output::kBesideTheDump) args.insert(args.end(), {to_dir ? "--dir" : "-o", named});
        const std::string before = State(priv), links_before = State(link) + State(named);
        const RunResult r = RunAs(0, args, 5000);
        EXPECT_EQ(State(link) + State(named), links_before) << "the links stay";
        if (c.followed) {
            ASSERT_EQ(r.code, 0) << r.err;
            const std::string x = to_dir ? target : Extract(target);
            const auto faults = CheckSignedSet(x, kDefaultSignKey, kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
        } else {
            EXPECT_EQ(r.code, kExitOutput) << r.err;
            EXPECT_NE(r.err.find(link + " is a symbolic link of another user in the sticky folder " + shared +
                                 " that all may write to: not followed"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(State(priv), before);
        }
    }
}

// The folder of a refused link is named by its path, also where the
// output was named relative to the current folder ("sticky folder ." names
// no folder anyone could look for).
TEST_F(HostSharedFolderTest, TheStickyFolderOfARefusedLinkIsNamedByItsPath) {
    struct Case { const char* what; const char* option; const char* name; };
    const Case cases[] = {
        {"-o", "-o", "out.qvd"},
        {"--dir", "--dir", "set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string shared = Folder("shared", 01777, 0);
        const std::string link = shared + "/" + c.name;
        ASSERT_EQ(::symlink((work / "elsewhere").c_str(), link.c_str()), 0);
        Own(link, kNobody);
        RunOptions options;
        options.cwd = shared;
        const RunResult r = Run({SaveDump(FakeDump()), c.option, c.name}, options);
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find(std::string(c.name) + " is a symbolic link of another user in the sticky folder " + shared +
                             " that all may write to: not followed"),
                  std::string::npos)
            << r.err;
    }
}

// A TMPDIR where the caller may not make the work folder is named as it
// was given: the root folder as "/" (it was "/.").
TEST_F(HostSharedFolderTest, ATempRootThatCannotTakeTheWorkFolderIsNamedAsGiven) {
    struct Case { const char* tmpdir; const char* shown; };
    const Case cases[] = {
        {"/", "/"},
        {"/proc/", "/proc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir);
        RunOptions options;
        options.uid = kNobody;
        options.gid = kNogroup;
        options.env = {std::string("TMPDIR=") + c.tmpdir};
        const RunResult r = RunProgram(program, {"--kits", kits, SaveDump(FakeDump()), "-o", tmp / "out.qvd"}, options);
        EXPECT_EQ(r.code, kExitConversion) << r.err;
        EXPECT_NE(r.err.find(std::string("cannot create a temporary folder in ") + c.shown + ": "), std::string::npos)
            << r.err;
    }
}

// A file that the output replaces passes on its mode, and, when the run is
// root's, its owner and group, as an editor saving in place does; a new
// file follows the umask.
TEST_F(HostSharedFolderTest, AReplacedFileKeepsItsModeAndOwnerANewOneFollowsTheUmask) {
    struct Old { const char* name; mode_t mode; int owner, group; };
    struct Case {
        const char* what;
        int caller;
        bool to_dir;           // else the archive out.qvd
        std::vector<Old> old;  // in the folder "out", the caller's
        mode_t umask;
    };
    const Case cases[] = {
        {"root replaces another user's private archive", 0, false, {{"out.qvd", 0600, kNobody, kNogroup}}, 022},
        {"root replaces its archive of another group", 0, false, {{"out.qvd", 0640, 0, 100}}, 022},
        {"a user replaces a private archive of its own", kNobody, false, {{"out.qvd", 0600, kNobody, kNogroup}}, 022},
        {"a new archive", 0, false, {}, 027},
        {"--dir: a private root.xml and another user's sign.txt", 0, true,
         {{"root.xml", 0600, 0, 0}, {"sign.txt", 0640, kNobody, 100}}, 027},
        {"--dir: a user's private data.xml", kNobody, true, {{"data.xml", 0600, kNobody, kNogroup}}, 022},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "out");
        const std::string out = Folder("out", 0755, c.caller);
        if (c.to_dir) {
            // An older set, with two of the names still to come.
            ASSERT_EQ(RunAs(c.caller, {dump, "--dir", out}).code, 0);
            ::unlink((out + "/fram.bin").c_str());
            ::unlink((out + "/event.txt").c_str());
        }
        for (const auto& o : c.old) {
            if (!c.to_dir) WriteFile(out + "/" + o.name, "an older archive");
            Own(out + "/" + o.name, o.owner, o.group);
            ASSERT_EQ(::chmod((out + "/" + o.name).c_str(), o.mode), 0);
        }
        std::map<std::string, struct stat> before;
        for (const auto& n : ListDir(out)) ::lstat((out + "/" + n).c_str(), &before[n]);
        std::vector<std::string> args{dump};
        if (c.to_dir) args.insert(args.end(), {"--dir", out});
        else args.insert(args.end(), {"-o", out + "/out.qvd"});
        RunOptions options;
        if (c.caller != 0) options.uid = c.caller, options.gid = kNogroup;
        options.umask = int(c.umask);
        const RunResult r = Run(args, options);
        ASSERT_EQ(r.code, 0) << r.err;
        for (const auto& n : ListDir(out)) {
            SCOPED_TRACE(n);
            struct stat st {};
            ASSERT_EQ(::lstat((out + "/" + n).c_str(), &st), 0);
            const auto old = before.find(n);
            EXPECT_NE(old != before.end() ? old->second.st_ino : 0, st.st_ino) << "replaced";
            EXPECT_EQ(st.st_mode & 07777, old != before.end() ? old->second.st_mode & 07777 : 0666 & ~c.umask);
            EXPECT_EQ(int(st.st_uid), old != before.end() ? int(old->second.st_uid) : c.caller);
            EXPECT_EQ(int(st.st_gid), old != before.end() ? int(old->second.st_gid) : c.caller == 0 ? 0 : kNogroup);
        }
        EXPECT_EQ(ListDir(out).size(), c.to_dir ? kFakeSet.size() : 1u);
        const auto faults = CheckSignedSet(c.to_dir ? out : Extract(out + "/out.qvd"), kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        RemoveAll(work / "extracted");
    }
}

// A replaced file keeps its POSIX access list, as sed -i and cp -a keep it:
// whom it lets read and whom not, its mask too (the group bits of the mode
// are the mask, not the owning group's entry). Needs setfacl.
TEST_F(HostSharedFolderTest, AReplacedFileKeepsItsAccessList) {
    if (std::system("command -v setfacl >/dev/null 2>&1 && command -v getfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setfacl is not installed";
    const std::string probe = work / "probe";
    WriteFile(probe, "");
    if (std::system(("setfacl -m u:nobody:r-- " + probe + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no access lists on this file system";
    ::unlink(probe.c_str());
    auto acl_of = [](const std::string& path) {
        const std::string listing = path + ".acl";
        EXPECT_EQ(std::system(("getfacl -c -p " + path + " > " + listing + " 2>/dev/null").c_str()), 0);
        const std::string text = ReadFile(listing);
        ::unlink(listing.c_str());
        return text;
    };
    struct Case { const char* what; bool to_dir; const char* file; };
    const Case cases[] = {
        {"archive", false, "out.qvd"},
        {"--dir member", true, "data.xml"},
        {"--dir sign.txt", true, "sign.txt"},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "out");
        const std::string out = Folder("out", 0755, 0);
        if (c.to_dir) ASSERT_EQ(Run({dump, "--dir", out}).code, 0);
        else WriteFile(out + "/out.qvd", "an older archive");
        const std::string file = out + "/" + c.file;
        ASSERT_EQ(std::system(("setfacl -b -m u::rw-,u:nobody:r--,g::---,m::r--,o::--- " + file).c_str()), 0);
        const std::string before = acl_of(file);
        ASSERT_NE(before.find("user:nobody:r--"), std::string::npos) << before;
        std::vector<std::string> args{dump};
        if (c.to_dir) args.insert(args.end(), {"--dir", out});
        else args.insert(args.end(), {"-o", file});
        const RunResult r = Run(args, RunOptions{});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(acl_of(file), before);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << "the mask stands in the group bits";
    }
}

// The set-user-id and set-group-id bits go with the owner and the group a
// replaced file had: a run that cannot keep them (a user replacing another
// user's file in a folder they share) does not put the bits on its own
// file, as cp -p does.
TEST_F(HostSharedFolderTest, SetIdBitsAreNotCarriedOntoAnotherOwnersFile) {
    struct Case { const char* what; int caller; int old_owner, old_group; mode_t old_mode, expected; };
    const Case cases[] = {
        {"a user replaces another user's 6777 file", kNobody, 0, 100, 06777, 0777},
        {"a user replaces another user's setgid file of its group", kNobody, 0, kNogroup, 02775, 0775},
        {"root keeps owner and group, and the bits", 0, kNobody, 100, 06755, 06755},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "shared");
        const std::string shared = Folder("shared", 0777, 0);
        const std::string file = shared + "/out.qvd";
        WriteFile(file, "an older archive");
        Own(file, c.old_owner, c.old_group);
        ASSERT_EQ(::chmod(file.c_str(), c.old_mode), 0);
        RunOptions options;
        if (c.caller != 0) options.uid = c.caller, options.gid = kNogroup;
        const RunResult r = Run({dump, "-o", file}, options);
        ASSERT_EQ(r.code, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (st.st_mode & 07777);
        if (c.caller != 0) {
            EXPECT_EQ(int(st.st_uid), c.caller);
        }
    }
}

// A new --dir folder is what mkdir makes in its place: the mode the umask
// leaves, and in a setgid folder that folder's group and the setgid bit.
TEST_F(HostSharedFolderTest, ANewOutputFolderIsWhatMkdirMakes) {
    struct Case { const char* what; mode_t parent_mode; int parent_group; mode_t umask; };
    const Case cases[] = {
        {"a setgid folder of another group", 02775, 100, 022},
        {"a plain folder", 0755, 0, 027},
    };
    const std::string dump = SaveDump(FakeDump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "parent");
        const std::string parent = Folder("parent", c.parent_mode, 0, c.parent_group);
        const mode_t old_mask = ::umask(c.umask);
        ::mkdir((parent + "/by_mkdir").c_str(), 0777);
        ::umask(old_mask);
        RunOptions options;
        options.umask = int(c.umask);
        const RunResult r = Run({dump, "--dir", parent + "/log"}, options);
        ASSERT_EQ(r.code, 0) << r.err;
        struct stat made {}, by_mkdir {};
        ASSERT_EQ(::stat((parent + "/log").c_str(), &made), 0);
        ASSERT_EQ(::stat((parent + "/by_mkdir").c_str(), &by_mkdir), 0);
        EXPECT_EQ(made.st_mode, by_mkdir.st_mode);
        EXPECT_EQ(made.st_gid, by_mkdir.st_gid);
        EXPECT_EQ(made.st_gid, gid_t(c.parent_group));
        struct stat file {};
        ASSERT_EQ(::stat((parent + "/log/root.xml").c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 07777, 0666 & ~c.umask);
    }
}

// On a file system without RENAME_NOREPLACE (NFS, FUSE, CephFS, older ZFS:
// EINVAL; a seccomp filter: ENOSYS, EPERM), also on one without hard links,
// a new archive, a new --dir set and the members a set adds to an existing
// folder take their names as on any other: the run succeeds, and each gets
// what touch and mkdir give in its folder (a setgid folder of another
// group, with or without a default access list), the archive and the sets
// whole and signed, nothing temporary left.
TEST_F(HostSharedFolderTest, WithoutRenameNoReplaceTheOutputTakesItsNamesAsElsewhere) {
    const bool lists = AccessListsWork(work.path());
    struct Case { const char* rename_error; const char* link_error; const char* defaults; };
    const Case cases[] = {
        {"EINVAL", "", nullptr},     {"ENOSYS", "", nullptr},
        {"EPERM", "", nullptr},      {"EINVAL", "EPERM", nullptr},
        {"ENOSYS", "EOPNOTSUPP", nullptr},
        {"EINVAL", "", "d:u::rwx,d:g::rw-,d:o::---"},
        {"EPERM", "ENOSYS", "d:u::rwx,d:g::rw-,d:o::---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rename_error) + " " + c.link_error + ", defaults " + (c.defaults ? c.defaults : "none"));
        if (c.defaults && !lists) continue;
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string f = Folder("f", 02775, 0, 100);
        if (c.defaults) {
            ASSERT_EQ(std::system(("setfacl -m " + std::string(c.defaults) + " " + f).c_str()), 0);
        }
        const std::string dump = SaveDump(FakeDump(), "f/crane.qvb");
        RunOptions options;
        options.umask = 027;
        const RunResult made = RunProgram(
            "/bin/sh", {"-c", "touch " + f + "/file && mkdir " + f + "/folder " + f + "/old && touch " + f +
                                  "/folder/file " + f + "/old/file"},
            options);
        ASSERT_EQ(made.code, 0) << made.err;
        ScratchDir notes;
        RefuseRenameFlags(options, c.rename_error, c.link_error, notes / "refused");
        const RunResult archive = Run({dump, "-o", f + "/out.qvd"}, options);
        ASSERT_EQ(archive.code, 0) << archive.err;
        EXPECT_EQ(AccessState(f + "/out.qvd"), AccessState(f + "/file"));
        const std::string extracted = Extract(f + "/out.qvd");
        EXPECT_TRUE(CheckSignedSet(extracted, kDefaultSignKey, kDefaultSignSalt).empty());
        const RunResult set = Run({dump, "--dir", f + "/set"}, options);
        ASSERT_EQ(set.code, 0) << set.err;
        EXPECT_EQ(AccessState(f + "/set"), AccessState(f + "/folder"));
        EXPECT_EQ(AsSet(ListDir(f + "/set")), kFakeSet);
        for (const auto& n : kFakeSet) EXPECT_EQ(AccessState(f + "/set/" + n), AccessState(f + "/folder/file")) << n;
        EXPECT_TRUE(CheckSignedSet(f + "/set", kDefaultSignKey, kDefaultSignSalt).empty());
        const RunResult added = Run({dump, "--dir", f + "/old"}, options);
        ASSERT_EQ(added.code, 0) << added.err;
        std::set<std::string> old_set = kFakeSet;
        old_set.insert("file");
        EXPECT_EQ(AsSet(ListDir(f + "/old")), old_set);
        for (const auto& n : kFakeSet) EXPECT_EQ(AccessState(f + "/old/" + n), AccessState(f + "/old/file")) << n;
        EXPECT_TRUE(CheckSignedSet(f + "/old", kDefaultSignKey, kDefaultSignSalt).empty());
        // Each took its name the other way.
        const std::string refused = ReadFile(notes / "refused");
        for (const std::string name : {"out.qvd", "set", "root.xml", "sign.txt"}) {
            EXPECT_NE(refused.find("renameat2 " + name + "\n"), std::string::npos) << name << " took no other way";
        }
        if (*c.link_error) {
            EXPECT_NE(refused.find("linkat out.qvd\n"), std::string::npos) << refused;
        }
    }
}

// A new archive (-o, or beside the dump), a new --dir set, its members, and
// the members a set adds to an existing folder get exactly what touch and
// mkdir give in the same folder under the same umask: the mode the umask
// leaves, or, where the folder has a default access list, what that list
// gives (the umask then does not apply), its mask included; the group and
// setgid bit of a setgid folder, also for a caller who is not of that
// group. Needs setfacl.
TEST_F(HostSharedFolderTest, NewFilesAndFoldersGetWhatTouchAndMkdirGiveInTheirFolder) {
    if (!AccessListsWork(work.path())) GTEST_SKIP() << "no setfacl, or no access lists on this file system";
    struct Case {
        const char* what;
        const char* defaults;  // setfacl -d -m of the folder, or none
        mode_t umask;
        int caller;
        mode_t folder_mode;
        int folder_group;
    };
    const char* const kOwnerOnly = "d:u::rwx,d:g::---,d:o::---";
    const char* const kGroupReadsAndWrites = "d:u::rwx,d:g::rw-,d:o::---";
    const char* const kNamedGroupWrites = "d:u::rwx,d:g::r-x,d:g:users:rw-,d:m::rwx,d:o::---";
    const char* const kNamedUserReads = "d:u::rwx,d:u:nobody:r--,d:g::r-x,d:o::r-x";
    const std::vector<Case> cases = [&] {
        std::vector<Case> all;
        for (const char* defaults : {static_cast<const char*>(nullptr), kOwnerOnly, kGroupReadsAndWrites,
                                     kNamedGroupWrites, kNamedUserReads})
            for (const mode_t umask : {mode_t(022), mode_t(077), mode_t(002)})
                all.push_back({"root", defaults, umask, 0, 0755, 0});
        all.push_back({"a setgid folder of a group the caller is not of", nullptr, 022, kNobody, 02777, 100});
        all.push_back({"the same with a default list", "d:u::rwx,d:g::rwx,d:o::r-x", 002, kNobody, 02777, 100});
        all.push_back({"a named group's write there", kNamedGroupWrites, 077, kNobody, 02777, 100});
        return all;
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", defaults " + (c.defaults ? c.defaults : "none") + ", umask 0" +
                     std::to_string(c.umask / 64) + std::to_string(c.umask / 8 % 8) + std::to_string(c.umask % 8));
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string f = Folder("f", c.folder_mode, 0, c.folder_group);
        if (c.defaults) {
            ASSERT_EQ(std::system(("setfacl -m " + std::string(c.defaults) + " " + f).c_str()), 0);
        }
        const std::string dump = SaveDump(FakeDump(), "f/crane.qvb");
        ASSERT_EQ(::chmod(dump.c_str(), 0644), 0);
        RunOptions as_caller;
        if (c.caller != 0) as_caller.uid = c.caller, as_caller.gid = kNogroup;
        as_caller.umask = int(c.umask);
        // What the system's own tools make there, as the caller.
        const RunResult made = RunProgram(
            "/bin/sh", {"-c", "touch " + f + "/file && mkdir " + f + "/folder " + f + "/old && touch " + f +
                                  "/folder/file " + f + "/old/file"},
            as_caller);
        ASSERT_EQ(made.code, 0) << made.err;
        const std::string file = AccessState(f + "/file");
        const RunResult archive = Run({dump, "-o", f + "/out.qvd"}, as_caller);
        ASSERT_EQ(archive.code, 0) << archive.err;
        EXPECT_EQ(AccessState(f + "/out.qvd"), file) << "-o";
        const RunResult beside = Run({dump}, as_caller);
        ASSERT_EQ(beside.code, 0) << beside.err;
        EXPECT_EQ(AccessState(f + "/crane.qvd"), file) << "beside the dump";
        const RunResult set = Run({dump, "--dir", f + "/set"}, as_caller);
        ASSERT_EQ(set.code, 0) << set.err;
        EXPECT_EQ(AccessState(f + "/set"), AccessState(f + "/folder")) << "a new set";
        for (const auto& n : kFakeSet) EXPECT_EQ(AccessState(f + "/set/" + n), AccessState(f + "/folder/file")) << n;
        const RunResult added = Run({dump, "--dir", f + "/old"}, as_caller);
        ASSERT_EQ(added.code, 0) << added.err;
        for (const auto& n : kFakeSet) EXPECT_EQ(AccessState(f + "/old/" + n), AccessState(f + "/old/file")) << n;
        // As the examples of the failure had it.
        struct stat st {};
        ASSERT_EQ(::stat((f + "/out.qvd").c_str(), &st), 0);
        if (c.defaults == kOwnerOnly && c.umask == 022) {
            EXPECT_EQ(st.st_mode & 07777, 0600u) << "no other user may read the archive";
            struct stat folder {};
            ASSERT_EQ(::stat((f + "/set").c_str(), &folder), 0);
            EXPECT_EQ(folder.st_mode & 07777, 0700u) << "no other user may read the set";
        }
        if (c.defaults == kGroupReadsAndWrites && c.umask == 077) {
            EXPECT_EQ(st.st_mode & 07777, 0660u) << "the group reads and writes the archive";
        }
        if (c.defaults == kNamedGroupWrites && c.umask == 077) {
            EXPECT_NE(AccessState(f + "/out.qvd").find("g:100:rw-,m::rw-"), std::string::npos)
                << "the named group writes the archive: " << AccessState(f + "/out.qvd");
        }
    }
}

// In a sticky folder a name can be replaced only by its owner, the folder's
// owner or root. A run that could not replace one of its names there is
// refused before anything is touched: before converting for the names known
// in advance (the archive, sign.txt, root.xml, data.xml), the others as soon
// as the kit has named them; the older archive or set stays whole.
TEST_F(HostSharedFolderTest, ANameThatCannotBeReplacedInAStickyFolderIsRefusedBeforeAnythingIsTouched) {
    enum class Output { kBesideTheDump, kArchive, kFolder };
    struct Case {
        const char* what;
        Output output;
        const char* name;  // the file of another owner
        int name_owner, folder_owner, caller;
        bool refused, known_in_advance;
    };
    const Case cases[] = {
        {"-o onto another user's archive", Output::kArchive, "out.qvd", 0, 0, kNobody, true, true},
        {"beside the dump, onto another user's archive", Output::kBesideTheDump, "crane.qvd", 0, 0, kNobody, true, true},
        {"--dir: another user's sign.txt", Output::kFolder, "sign.txt", 0, 0, kNobody, true, true},
        {"--dir: another user's root.xml", Output::kFolder, "root.xml", 0, 0, kNobody, true, true},
        {"--dir: another user's data.xml", Output::kFolder, "data.xml", 0, 0, kNobody, true, true},
        {"--dir: another user's frame file", Output::kFolder, "tp_0001.xml", 0, 0, kNobody, true, false},
        {"-o onto the caller's own archive", Output::kArchive, "out.qvd", kNobody, 0, kNobody, false, false},
        {"root, onto another user's archive", Output::kArchive, "out.qvd", kNobody, kNobody, 0, false, false},
        {"root, --dir: another user's member", Output::kFolder, "tp_0001.xml", kNobody, kNobody, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const bool to_dir = c.output == Output::kFolder;
        const std::string shared = Folder("shared", 01777, c.folder_owner);
        const std::string dump = SaveDump(FakeDump(c.known_in_advance ? "hang" : ""),
                                          c.output == Output::kBesideTheDump ? "shared/crane.qvb" : "sample.qvb");
        if (to_dir) {
            // An older set of the caller's, but for one member.
            ASSERT_EQ(RunAs(c.caller, {SaveDump(FakeDump(), "plain.qvb"), "--dir", shared}).code, 0);
            ::unlink((work / "plain.qvb").c_str());
        } else {
            WriteFile(shared + "/" + c.name, "an older archive");
        }
        Own(shared + "/" + c.name, c.name_owner);
        std::vector<std::string> args{dump};
        if (c.output == Output::kArchive) args.insert(args.end(), {"-o", shared + "/out.qvd"});
        if (to_dir) args.insert(args.end(), {"--dir", shared});
        const std::string before = State(shared);
        const RunResult r = RunAs(c.caller, args, 5000);
        if (c.refused) {
            EXPECT_EQ(r.code, kExitOutput) << r.err;
            EXPECT_NE(r.err.find(shared + "/" + c.name + " belongs to another user in the sticky folder " + shared +
                                 ": it cannot be replaced"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(State(shared), before);
        } else {
            ASSERT_EQ(r.code, 0) << r.err;
            const auto faults = CheckSignedSet(to_dir ? shared : Extract(shared + "/" + c.name), kDefaultSignKey,
                                               kDefaultSignSalt);
            EXPECT_TRUE(faults.empty()) << Faults(faults);
            RemoveAll(work / "extracted");
        }
    }
}


// In a sticky folder that all may write to, no run takes over a file that
// belongs neither to the caller nor to the folder's owner, root's and the
// folder owner's included, as the system's rule for such files
// (fs.protected_regular) has it for opening them: otherwise the output
// would keep that user's ownership (root's run), and the user could go on
// writing to it. Refused before anything is touched, with exit 9; the
// rule's other folders and owners are replaced as before.
TEST_F(HostSharedFolderTest, AThirdUsersFileInAStickyFolderAllMayWriteToIsNotTakenOver) {
    enum class Output { kBesideTheDump, kArchive, kFolder };
    constexpr int kDaemon = 1;
    struct Case {
        const char* what;
        Output output;
        const char* name;
        int name_owner, folder_owner, caller;
        mode_t folder_mode;
        bool refused;
    };
    const Case cases[] = {
        {"root's -o", Output::kArchive, "out.qvd", kNobody, 0, 0, 01777, true},
        {"root's archive beside the dump", Output::kBesideTheDump, "crane.qvd", kNobody, 0, 0, 01777, true},
        {"root's --dir: sign.txt", Output::kFolder, "sign.txt", kNobody, 0, 0, 01777, true},
        {"root's --dir: a frame file", Output::kFolder, "tp_0001.xml", kNobody, 0, 0, 01777, true},
        {"the folder owner's -o", Output::kArchive, "out.qvd", kDaemon, kNobody, kNobody, 01777, true},
        {"the folder owner's --dir: root's frame file", Output::kFolder, "tp_0001.xml", 0, kNobody, kNobody, 01777,
         true},
        {"the folder owner's --dir in a sticky folder only its group may write to", Output::kFolder, "tp_0001.xml", 0,
         kNobody, kNobody, 01775, false},
        {"root's -o onto the folder owner's file", Output::kArchive, "out.qvd", kNobody, kNobody, 0, 01777, false},
        {"root's -o in a sticky folder only its group may write to", Output::kArchive, "out.qvd", kNobody, 0, 0, 01775,
         false},
        {"root's -o in a folder all may write to, not sticky", Output::kArchive, "out.qvd", kNobody, 0, 0, 0777, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const bool to_dir = c.output == Output::kFolder;
        const std::string shared = Folder("shared", 0755, c.folder_owner);
        const std::string dump =
            SaveDump(FakeDump(), c.output == Output::kBesideTheDump ? "shared/crane.qvb" : "sample.qvb");
        if (to_dir) ASSERT_EQ(RunAs(c.caller, {SaveDump(FakeDump(), "plain.qvb"), "--dir", shared}).code, 0);
        else WriteFile(shared + "/" + c.name, "an older archive");
        ::unlink((work / "plain.qvb").c_str());
        Own(shared + "/" + c.name, c.name_owner);
        ASSERT_EQ(::chmod((shared + "/" + c.name).c_str(), 0666), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
        std::vector<std::string> args{dump};
        if (c.output == Output::kArchive) args.insert(args.end(), {"-o", shared + "/out.qvd"});
        if (to_dir) args.insert(args.end(), {"--dir", shared});
        const std::string before = State(shared);
        const RunResult r = RunAs(c.caller, args, 5000);
        if (c.refused) {
            EXPECT_EQ(r.code, kExitOutput) << r.err;
            EXPECT_NE(r.err.find(shared + "/" + c.name + " belongs to another user in the sticky folder " + shared +
                                 " that all may write to: not taken over"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(State(shared), before);
        } else {
            ASSERT_EQ(r.code, 0) << r.err;
            struct stat st {};
            ASSERT_EQ(::stat((shared + "/" + c.name).c_str(), &st), 0);
            EXPECT_EQ(int(st.st_uid), c.caller == 0 ? c.name_owner : c.caller)
                << "root keeps the owner of what it replaces";
        }
    }
}

// The same for a file that another user puts in the archive's place in
// the moment it takes that place (after the last check: the watch puts it
// there while the run opens its finished temporary to give it what a new
// file gets): refused with exit 9, left as it is, no archive of the
// caller's becomes that user's; the folder owner's file is replaced.
TEST_F(HostSharedFolderTest, AFilePutInTheArchivesPlaceAsItTakesItIsCheckedToo) {
    struct Case { const char* what; int put_by, folder_owner; bool refused; };
    const Case cases[] = {
        {"another user's file", kNobody, 0, true},
        {"the folder owner's file", kNobody, kNobody, false},
    };
    // Also on file systems without RENAME_NOREPLACE, or without links either.
    struct Refusal { const char* rename_error; const char* link_error; };
    const Refusal refusals[] = {{"", ""}, {"EINVAL", ""}, {"EPERM", "EPERM"}};
    for (const auto& refusal : refusals) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (*refusal.rename_error ? ", without RENAME_NOREPLACE " : "") +
                         refusal.link_error);
            for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
            const std::string shared = Folder("shared", 01777, c.folder_owner);
            const std::string dump = SaveDump(FakeDump(), "sample.qvb");
            const std::string out = shared + "/out.qvd";
            std::map<std::string, int> opened;
            struct stat put {};
            WhenOpenedIn meanwhile(shared, [&](const std::string& path) {
                // The run's temporary, opened a second time: finished.
                if (path.substr(path.rfind('/') + 1).rfind(".qvbconv-", 0) != 0 || ++opened[path] < 2) return false;
                if (::mknod(out.c_str(), S_IFREG | 0666, 0) != 0) return false;
                (void)!::chown(out.c_str(), uid_t(c.put_by), gid_t(kNogroup));
                ::chmod(out.c_str(), 0666);
                ::lstat(out.c_str(), &put);
                return true;
            });
            if (!meanwhile.ok()) GTEST_SKIP() << "no fanotify watch here: " << std::strerror(errno);
            RunOptions options;
            options.signal = SIGKILL;
            options.signal_after_ms = 5000;
            ScratchDir notes;
            if (*refusal.rename_error) RefuseRenameFlags(options, refusal.rename_error, refusal.link_error, notes / "refused");
            const RunResult r = Run({dump, "-o", out}, options);
            ASSERT_TRUE(meanwhile.acted()) << r.err;
            struct stat now {};
            ASSERT_EQ(::lstat(out.c_str(), &now), 0);
            if (c.refused) {
                EXPECT_EQ(r.code, kExitOutput) << r.err;
                EXPECT_NE(r.err.find(out + " belongs to another user in the sticky folder " + shared +
                                     " that all may write to: not taken over"),
                          std::string::npos)
                    << r.err;
                EXPECT_TRUE(now.st_dev == put.st_dev && now.st_ino == put.st_ino) << "what was put there stays";
                EXPECT_EQ(now.st_size, 0);
                EXPECT_EQ(now.st_mode, put.st_mode);
            } else {
                ASSERT_EQ(r.code, 0) << r.err;
                EXPECT_GT(now.st_size, 0);
            }
            for (const auto& n : ListDir(shared)) EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
        }
    }
}

// A folder on the way to the output, or TMPDIR, that is another user's link
// in a sticky folder all may write to is refused as the last part of the
// path is: not followed, nothing written, whatever the link leads to. The
// caller's own links on the way are followed.
TEST_F(HostSharedFolderTest, ALinkInAFolderOnTheWayIsFollowedOnlyWhereTheRuleFollowsIt) {
    enum class Output { kBesideTheDump, kArchive, kFolder, kTempRoot };
    struct Case { const char* what; Output output; int link_owner; bool followed; };
    const Case cases[] = {
        {"-o through another user's folder link", Output::kArchive, kNobody, false},
        {"--dir through another user's folder link", Output::kFolder, kNobody, false},
        {"the dump's own folder through another user's link", Output::kBesideTheDump, kNobody, false},
        {"TMPDIR through another user's link", Output::kTempRoot, kNobody, false},
        {"-o through the caller's own folder link", Output::kArchive, 0, true},
        {"--dir through the caller's own folder link", Output::kFolder, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string priv = Folder("private", 0700, 0);
        ::mkdir((priv + "/folder").c_str(), 0755);
        WriteFile(priv + "/folder/keep.txt", "mine");
        const std::string shared = Folder("sticky", 01777, 0);
        const std::string link = shared + "/evil";
        ASSERT_EQ(::symlink((priv + "/folder").c_str(), link.c_str()), 0);
        Own(link, c.link_owner);
        const std::string dump = SaveDump(FakeDump(c.followed ? "" : "hang"), "sample.qvb");
        std::vector<std::string> args{"--kits", kits};
        RunOptions options;
        options.signal = SIGKILL;
        options.signal_after_ms = 5000;
        options.env = {"TMPDIR=" + (c.output == Output::kTempRoot ? link : tmp.path())};
        switch (c.output) {
        case Output::kArchive: args.insert(args.end(), {dump, "-o", link + "/x.qvd"}); break;
        case Output::kFolder: args.insert(args.end(), {dump, "--dir", link + "/set"}); break;
        case Output::kBesideTheDump: {
            WriteFile(priv + "/folder/crane.qvb", ReadFile(dump));
            args.push_back(link + "/crane.qvb");
            break;
        }
        case Output::kTempRoot: args.insert(args.end(), {dump, "-o", work / "out.qvd"}); break;
        }
        const std::string before = State(priv);
        const RunResult r = RunProgram(program, args, options);
        if (c.followed) {
            EXPECT_EQ(r.code, 0) << r.err;
            for (const auto& n : ListDir(priv + "/folder")) EXPECT_EQ(n.find("qvbconv-"), std::string::npos) << n;
        } else {
            EXPECT_EQ(r.code, c.output == Output::kTempRoot ? kExitConversion : kExitOutput) << r.err;
            EXPECT_NE(r.err.find(link + " is a symbolic link of another user in the sticky folder " + shared +
                                 " that all may write to: not followed"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(State(priv), before);
        }
    }
}

// Another user who owns a folder on the output's way, or TMPDIR, swaps it
// (or the run's own folder in it) for a link to a private folder while the
// kit converts. The run goes on in the folder it checked and holds, or
// fails; it never writes nor removes anything in the private folder.
TEST_F(HostSharedFolderTest, AFolderSwappedForALinkWhileTheKitRunsNeverRedirectsTheRun) {
    enum class Swapped { kOutputFolder, kStagingFolder, kWorkFolder };
    struct Case { const char* what; Swapped swapped; };
    const Case cases[] = {
        {"--dir: the other user's output folder itself", Swapped::kOutputFolder},
        {"--dir: the run's new folder, made in the other user's folder", Swapped::kStagingFolder},
        {"TMPDIR: the run's work folder in the other user's folder", Swapped::kWorkFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string priv = Folder("private", 0700, 0);
        ::mkdir((priv + "/folder").c_str(), 0755);
        WriteFile(priv + "/folder/keep.txt", "mine");
        const std::string shared = Folder("sticky", 01777, 0);
        const std::string nb = shared + "/nb";
        ASSERT_EQ(::mkdir(nb.c_str(), 0755), 0);
        Own(nb, kNobody);
        const std::string dump = SaveDump(FakeDump("slow"), "sample.qvb");
        std::vector<std::string> args{"--kits", kits, dump};
        RunOptions options;
        options.env = {"TMPDIR=" + (c.swapped == Swapped::kWorkFolder ? nb : tmp.path())};
        if (c.swapped == Swapped::kOutputFolder) args.insert(args.end(), {"--dir", nb});
        else if (c.swapped == Swapped::kStagingFolder) args.insert(args.end(), {"--dir", nb + "/newset"});
        else args.insert(args.end(), {"-o", work / "out.qvd"});
        // As the other user would, once the kit converts: the folder moved
        // away and a link to the private folder put in its place.
        const std::string work_root = c.swapped == Swapped::kWorkFolder ? nb : tmp.path();
        bool swapped = false;
        options.signal = 0;
        options.signal_when = [&] {
            if (swapped) return false;
            std::string name;
            for (const auto& n : ListDir(work_root))
                if (n.rfind("qvbconv-", 0) == 0) name = n;
            if (name.empty()) return false;
            std::string victim = nb;
            if (c.swapped == Swapped::kStagingFolder) {
                victim.clear();
                for (const auto& n : ListDir(nb)) {
                    struct stat st;
                    if (n.rfind(".qvbconv-", 0) == 0 && ::lstat((nb + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                        victim = nb + "/" + n;
                }
                if (victim.empty()) return false;
            } else if (c.swapped == Swapped::kWorkFolder) {
                victim = nb + "/" + name;
            }
            swapped = ::rename(victim.c_str(), (shared + "/away").c_str()) == 0 &&
                      ::symlink((priv + "/folder").c_str(), victim.c_str()) == 0;
            if (swapped) Own(victim, kNobody);
            return false;
        };
        const std::string before = State(priv);
        const RunResult r = RunProgram(program, args, options);
        ASSERT_TRUE(swapped) << r.err;
        EXPECT_EQ(State(priv), before) << r.code << " " << r.err;
        RemoveAll(shared + "/away");
    }
}

// A killed run leaves the lock file of a folder it was making; another
// user's run into that folder takes the lock over and makes the folder.
TEST_F(HostSharedFolderTest, AnotherUsersLeftoverLockFileNeverBlocks) {
    const std::string shared = Folder("sticky", 01777, 0);
    const std::string hang = SaveDump(FakeDump("hang"), "hang.qvb");
    const std::string lock = shared + "/.qvbconv-lock-set";
    RunOptions killing;
    killing.env = {"TMPDIR=" + tmp.path()};
    killing.signal = SIGKILL;
    killing.signal_after_ms = 60000;
    killing.signal_when = [&] { return Exists(lock) && !ListDir(tmp.path()).empty(); };
    const RunResult killed = RunProgram(program, {"--kits", kits, hang, "--dir", shared + "/set"}, killing);
    ASSERT_EQ(killed.code, 128 + SIGKILL) << killed.err;
    ASSERT_TRUE(Exists(lock));
    for (const auto& n : ListDir(tmp.path())) RemoveAll(tmp / n);
    for (const auto& n : ListDir(shared)) if (n != ".qvbconv-lock-set") RemoveAll(shared + "/" + n);
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    RunOptions as_nobody;
    as_nobody.env = {"TMPDIR=" + tmp.path()};
    as_nobody.uid = kNobody, as_nobody.gid = kNogroup;
    as_nobody.signal = SIGKILL;
    as_nobody.signal_after_ms = 60000;
    const RunResult r = RunProgram(program, {"--kits", kits, dump, "--dir", shared + "/set"}, as_nobody);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(AsSet(ListDir(shared + "/set")), kFakeSet);
}

// Another writer's stale entry at a lock file's name, of mode 0600, that no
// process holds: a file that is not empty, a FIFO, a socket, a folder, a
// link, or an empty file the caller may not open. None is a lock file the
// run may take (nor one it may judge free): the run into that folder ends
// with exit code 9, naming the entry, its kind, its owner and who may
// remove it, and leaves it as it is.
TEST_F(HostSharedFolderTest, AnotherWritersStaleEntryAtTheLockFilesNameIsNamedWithWhoMayRemoveIt) {
    struct Case { const char* what; mode_t kind; const char* content; bool new_set; const char* says; };
    const Case cases[] = {
        {"a file of two bytes", S_IFREG, "ab", false, "is a file of daemon that is not empty"},
        {"a file of two bytes, for a new set", S_IFREG, "ab", true, "is a file of daemon that is not empty"},
        {"an empty file", S_IFREG, "", false, "is a lock file of daemon that this user may not open"},
        {"an empty file, for a new set", S_IFREG, "", true, "is a lock file of daemon that this user may not open"},
        {"a FIFO", S_IFIFO, nullptr, false, "is a FIFO of daemon"},
        {"a socket", S_IFSOCK, nullptr, false, "is a socket of daemon"},
        {"a folder", S_IFDIR, nullptr, false, "is a folder of daemon"},
        {"a link", S_IFLNK, nullptr, false, "is a symbolic link of daemon"},
        {"a link, for a new set", S_IFLNK, nullptr, true, "is a symbolic link of daemon"},
    };
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "shared");
        const std::string shared = Folder("shared", 0777, 0);
        const std::string set = shared + "/set";
        if (!c.new_set) {
            ASSERT_EQ(::mkdir(set.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(set.c_str(), 0777), 0);
        }
        const std::string lock = c.new_set ? shared + "/.qvbconv-lock-set" : set + "/.qvbconv-lock";
        switch (c.kind) {
        case S_IFREG: WriteFile(lock, c.content); break;
        case S_IFIFO: ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); break;
        case S_IFDIR: ASSERT_EQ(::mkdir(lock.c_str(), 0600), 0); break;
        case S_IFLNK: ASSERT_EQ(::symlink("elsewhere", lock.c_str()), 0); break;
        case S_IFSOCK: {
            const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            ASSERT_LT(lock.size(), sizeof addr.sun_path);
            std::memcpy(addr.sun_path, lock.c_str(), lock.size() + 1);
            ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
            ::close(sock);
            break;
        }
        }
        Own(lock, kDaemonUser, kDaemonGroup);
        if (c.kind != S_IFLNK) {
            ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
        }
        const std::string before = State(lock);
        RunOptions options;
        options.env = {"TMPDIR=" + tmp.path()};
        options.uid = kNobody, options.gid = kNogroup;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        const RunResult r = RunProgram(program, {"--kits", kits, dump, "--dir", set}, options);
        EXPECT_EQ(r.code, 9) << r.err;
        EXPECT_EQ(r.err.rfind("qvbconv: cannot write output folder " + set + ": " + lock + " " + c.says, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("left as it is; its owner (daemon) or the owner of " +
                             (c.new_set ? shared : set) + " (root) may remove it"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(State(lock), before);
    }
}

// A folder the run may not write into is named in the message, the current
// folder too (by its path: "." names nothing a user could look for).
TEST_F(HostSharedFolderTest, AFolderThatCannotBeWrittenIsNamed) {
    const std::string ro = Folder("ro", 0755, 0);
    const std::string dump = SaveDump(FakeDump(), "ro/crane.qvb");
    ASSERT_EQ(::chmod(dump.c_str(), 0644), 0);
    struct Case { const char* what; std::string cwd; std::vector<std::string> args; std::string named; };
    const Case cases[] = {
        {"beside the dump, in the current folder", ro, {"crane.qvb"}, ro},
        {"-o into the current folder", ro, {"crane.qvb", "-o", "out.qvd"}, ro},
        {"-o into a folder named", work.path(), {"ro/crane.qvb", "-o", "ro/out.qvd"}, "ro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.uid = kNobody, options.gid = kNogroup;
        options.cwd = c.cwd;
        const RunResult r = Run(c.args, options);
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find("cannot create a file in " + c.named + ": Permission denied"), std::string::npos) << r.err;
    }
}

// A run that cannot write into its output folder (or the folder that is to
// hold a new one) says so at once, rather than first waiting for another
// run that holds the folder.
TEST_F(HostSharedFolderTest, AnUnwritableFolderFailsAtOnceEvenWhileAnotherRunHoldsIt) {
    struct Case { const char* what; bool existing; };
    const Case cases[] = {{"an existing folder", true}, {"a new folder in one", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        const std::string ro = Folder("ro", 0755, 0);
        const std::string held = c.existing ? ro + "/.qvbconv-lock" : ro + "/.qvbconv-lock-new";
        WriteFile(held, "");
        ::chmod(held.c_str(), 0444);
        const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        const std::string dump = SaveDump(FakeDump(), "sample.qvb");
        RunOptions options;
        options.env = {"TMPDIR=" + tmp.path()};
        options.uid = kNobody, options.gid = kNogroup;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        options.signal_when = [&] { return SomeoneWaitsForTheLockOn(held); };
        const RunResult r =
            RunProgram(program, {"--kits", kits, dump, "--dir", c.existing ? ro : ro + "/new"}, options);
        ::close(fd);
        EXPECT_EQ(r.code, kExitOutput) << r.err;
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("waiting for another run"), std::string::npos) << r.err;
    }
}


// A user who may read a folder but not write it cannot block the runs into
// it: not by an flock on the folder, nor on a lock file left behind there
// (a leftover readable by all, as an older host made them). The run goes
// on, and does not wait.
TEST_F(HostSharedFolderTest, AUserWhoMayNotWriteTheFolderCannotBlockItsRuns) {
    struct Case { const char* what; const char* held; const char* dir; const char* leftover; };
    const Case cases[] = {
        {"the existing folder itself", "rootout/set", "rootout/set", nullptr},
        {"a leftover lock file of an existing folder", "rootout/set/.qvbconv-lock", "rootout/set",
         "rootout/set/.qvbconv-lock"},
        {"a leftover lock file of a new folder", "rootout/.qvbconv-lock-newset", "rootout/newset",
         "rootout/.qvbconv-lock-newset"},
        {"the folder that is to hold a new one", "rootout", "rootout/newset", nullptr},
    };
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "rootout");
        Folder("rootout", 0755, 0);
        ASSERT_EQ(RunAs(0, {dump, "--dir", work / "rootout/set"}).code, 0);
        if (c.leftover) {
            WriteFile(work / c.leftover, "");
            ASSERT_EQ(::chmod((work / c.leftover).c_str(), 0444), 0);
        }
        // The reader: nobody, holding a shared lock on what it may open.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const std::string held = work / c.held;
        const pid_t reader = ::fork();
        if (reader == 0) {
            char ok = 0;
            if (::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0) {
                const int fd = ::open(held.c_str(), O_RDONLY);
                ok = fd >= 0 && ::flock(fd, LOCK_SH) == 0;
            }
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 0;
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        ::close(ready[0]);
        ASSERT_TRUE(ok) << "nobody holds " << held;
        RunOptions options;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        options.signal_when = [&] { return SomeoneWaitsForTheLockOn(held); };
        const RunResult r = Run({dump, "--dir", work / c.dir}, options);
        ::kill(reader, SIGKILL);
        ::waitpid(reader, nullptr, 0);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("waiting for another run"), std::string::npos) << r.err;
        EXPECT_EQ(AsSet(ListDir(work / c.dir)), kFakeSet);
    }
}

// Whether nobody may open the file at path for reading.
bool NobodyMayOpen(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0 &&
                        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) >= 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Who may open a lock file, and so hold it, follows the folder's access
// list, not its mode bits alone: a user given only read and search on the
// folder by an entry of its list cannot open the lock file a killed run
// left, even where the mask lets the folder's group read it, and cannot
// block the runs into the folder; a user given write by an entry can open
// it and takes it over (and leaves it: it is not theirs to remove). One
// made before (which only its owner may open, so that whether a run holds
// it cannot be seen) is not taken over: the run says whose it is and who
// may remove it. Needs setfacl.
TEST_F(HostSharedFolderTest, ALockFileOpensForThoseTheFoldersAccessListLetsWrite) {
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl is not installed";
    const std::string probe = work / "probe";
    WriteFile(probe, "");
    if (std::system(("setfacl -m u:nobody:r-- " + probe + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no access lists on this file system";
    ::unlink(probe.c_str());
    struct Case {
        const char* what;
        mode_t mode;      // of the folder that holds the lock file
        const char* acl;  // given to it
        bool existing;    // the folder of the set exists (its lock file is in it)
        bool older;       // the lock file is an older host's, only its owner may open it; else a killed run's
        bool nobody_opens;
    };
    const Case cases[] = {
        {"a reader by name, a set's folder its group may write", 0775, "u:nobody:r-x,d:u:nobody:r-x", true, false, false},
        {"a reader by name, a new set in a folder its group may write", 0775, "u:nobody:r-x,d:u:nobody:r-x", false, false,
         false},
        {"a writer by name, a set's folder", 0755, "u:nobody:rwx", true, false, true},
        {"a writer by name, a new set", 0755, "u:nobody:rwx", false, false, true},
        {"a writer by name, an older host's lock file", 0755, "u:nobody:rwx", true, true, false},
        {"a writer by name, an older host's lock file of a new set", 0755, "u:nobody:rwx", false, true, false},
    };
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    const std::string hang = SaveDump(FakeDump("hang"), "hang.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "shared");
        const std::string shared = Folder("shared", c.existing ? 0755 : c.mode, 0);
        const std::string set = shared + "/set";
        if (c.existing) {
            ASSERT_EQ(RunAs(0, {dump, "--dir", set}).code, 0);
            ASSERT_EQ(::chmod(set.c_str(), c.mode), 0);
        }
        const std::string acl_folder = c.existing ? set : shared;
        ASSERT_EQ(std::system(("setfacl -m " + std::string(c.acl) + " " + acl_folder).c_str()), 0);
        const std::string lock = c.existing ? set + "/.qvbconv-lock" : shared + "/.qvbconv-lock-set";
        if (c.older) {
            WriteFile(lock, "");
            ASSERT_EQ(::chmod(lock.c_str(), 0400), 0);
        } else {
            RunOptions killing;
            killing.env = {"TMPDIR=" + tmp.path()};
            killing.signal = SIGKILL;
            killing.signal_after_ms = 60000;
            killing.signal_when = [&] { return Exists(lock) && !ListDir(tmp.path()).empty(); };
            ASSERT_EQ(RunProgram(program, {"--kits", kits, hang, "--dir", set}, killing).code, 128 + SIGKILL);
            ASSERT_TRUE(Exists(lock));
            // Its other leftovers aside (they are not the point here).
            for (const auto& n : ListDir(tmp.path())) RemoveAll(tmp / n);
            for (const auto& n : ListDir(shared))
                if (n != "set" && n != ".qvbconv-lock-set") RemoveAll(shared + "/" + n);
            for (const auto& n : ListDir(set))
                if (c.existing && n.rfind(".qvbconv-", 0) == 0 && n != ".qvbconv-lock") RemoveAll(set + "/" + n);
        }
        EXPECT_EQ(NobodyMayOpen(lock), c.nobody_opens);
        // A reader cannot hold it; a writer's run goes on, through it or in
        // its place.
        const bool writer = std::string(c.acl).find("rwx") != std::string::npos;
        RunOptions options;
        options.env = {"TMPDIR=" + tmp.path()};
        if (writer) options.uid = kNobody, options.gid = kNogroup;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        options.signal_when = [&] { return SomeoneWaitsForTheLockOn(lock); };
        const RunResult r = RunProgram(program, {"--kits", kits, dump, "--dir", set}, options);
        EXPECT_EQ(r.err.find("waiting for another run"), std::string::npos) << r.err;
        EXPECT_TRUE(ListDir(tmp.path()).empty());
        if (c.older) {
            EXPECT_EQ(r.code, 9) << r.err;
            EXPECT_NE(r.err.find(lock + " is a lock file of root that this user may not open: left as it is; its owner "
                                        "(root) or the owner of " +
                                 acl_folder + " (root) may remove it"),
                      std::string::npos)
                << r.err;
            EXPECT_TRUE(Exists(lock));
            continue;
        }
        EXPECT_EQ(r.code, 0) << r.err;
        std::set<std::string> expected = kFakeSet;
        if (c.existing && writer) expected.insert(".qvbconv-lock");
        EXPECT_EQ(AsSet(ListDir(set)), expected);
        EXPECT_EQ(Exists(lock), writer) << "removed by its owner's run, left by another's";
    }
}

// A --dir run into a folder a group shares (2775) is killed outright while
// it writes: the next run of the same user removes every leftover of it,
// whatever its mode (the copies still private or given their final mode,
// the folder of a new set and its holder, the lock file). Another member's
// run writes its set all the same and leaves them as they are, without a
// word: they are not that user's to remove (any member could have given a
// file of theirs such a name); the owner's next run removes them.
TEST_F(HostSharedFolderTest, AKilledRunsLeftoversInAGroupsFolderAreRemovedByItsUsersNextRunOnly) {
    struct Case { const char* what; bool new_set; int next; };
    const Case cases[] = {
        {"a set's folder, the owner's next run", false, 0},
        {"a set's folder, another member's next run", false, kNobody},
        {"a new set, the owner's next run", true, 0},
        {"a new set, another member's next run", true, kNobody},
    };
    const std::string many = SaveDump(FakeDump("many"), "many.qvb");
    const std::string dump = SaveDump(FakeDump(), "sample.qvb");
    auto temporaries = [](const std::string& dir) {
        std::vector<std::string> found;
        for (const auto& n : ListDir(dir))
            if (n.find(".qvbconv-") != std::string::npos) found.push_back(n);
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "group");
        const std::string group = Folder("group", 02775, 0, kNogroup);
        const std::string set = c.new_set ? group + "/set" : group;
        if (!c.new_set) {
            ASSERT_EQ(RunAs(0, {dump, "--dir", set}).code, 0);
        }
        // Killed once it has many of its files in place.
        RunOptions killing;
        killing.env = {"TMPDIR=" + tmp.path()};
        killing.signal = SIGKILL;
        killing.signal_after_ms = 60000;
        killing.signal_when = [&] {
            if (!c.new_set) return temporaries(set).size() > 50;
            // The new set is made in a private folder of its own.
            for (const auto& n : temporaries(group)) {
                struct stat st {};
                if (::lstat((group + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                    ListDir(group + "/" + n + "/set").size() > 50)
                    return true;
            }
            return false;
        };
        ASSERT_EQ(RunProgram(program, {"--kits", kits, many, "--dir", set}, killing).code, 128 + SIGKILL);
        for (const auto& n : ListDir(tmp.path())) RemoveAll(tmp / n);
        ASSERT_FALSE(temporaries(group).empty());
        RunOptions next;
        next.env = {"TMPDIR=" + tmp.path()};
        if (c.next != 0) next.uid = c.next, next.gid = kNogroup;
        next.umask = 002;
        const RunResult r = RunProgram(program, {"--kits", kits, dump, "--dir", set}, next);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto faults = CheckSignedSet(set, kDefaultSignKey, kDefaultSignSalt);
        EXPECT_TRUE(faults.empty()) << Faults(faults);
        EXPECT_EQ(r.err, "");
        if (c.next == 0) {
            EXPECT_EQ(temporaries(group), std::vector<std::string>{}) << r.err;
            EXPECT_EQ(temporaries(set), std::vector<std::string>{}) << r.err;
            continue;
        }
        // The owner's leftovers stay, until the owner's next run.
        EXPECT_FALSE(temporaries(group).empty());
        const RunResult owners = RunAs(0, {dump, "--dir", set});
        EXPECT_EQ(owners.code, 0) << owners.err;
        EXPECT_EQ(owners.err, "");
        EXPECT_EQ(temporaries(group), std::vector<std::string>{}) << owners.err;
        EXPECT_EQ(temporaries(set), std::vector<std::string>{}) << owners.err;
    }
}

// A user who may write a shared folder without the sticky bit (a group
// member, an access list's writer) can rename another user's folder there
// to a temporary's name, and rewrite a file of that user that they may
// write (one made under umask 002) into the record of that folder, renamed
// beside it as its holder, just as a killed run leaves them. The victim's
// next run into that folder, of every kind, leaves the folder and what it
// holds as they are, and says so once.
TEST_F(HostSharedFolderTest, AForgedHolderNeverMakesTheVictimsRunRemoveTheirFolder) {
    struct Case { const char* what; const char* prefix; bool dir_output, tmpdir_there; };
    const Case cases[] = {
        {"an archive beside the dump", ".qvbconv-", false, false},
        {"a set into a folder there", ".qvbconv-", true, false},
        {"TMPDIR there", "qvbconv-", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(work / "shared");
        const std::string shared = Folder("shared", 0777, 0);
        const std::string photos = shared + "/photos";
        ASSERT_EQ(::mkdir(photos.c_str(), 0755), 0);
        WriteFile(photos + "/crane.jpg", "the victim's own");
        WriteFile(shared + "/notes.txt", "the victim's notes");
        ASSERT_EQ(::chmod((shared + "/notes.txt").c_str(), 0664), 0);
        for (const std::string& p : {photos, photos + "/crane.jpg", shared + "/notes.txt"}) Own(p, kNobody);
        // The attacker's part.
        struct stat st {};
        ASSERT_EQ(::stat(photos.c_str(), &st), 0);
        WriteFile(shared + "/notes.txt", std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
        const std::string forged = std::string(c.prefix) + "30001-AAAAAA";
        ASSERT_EQ(::rename(photos.c_str(), (shared + "/" + forged).c_str()), 0);
        ASSERT_EQ(::rename((shared + "/notes.txt").c_str(), (shared + "/" + c.prefix + "lock-" + forged).c_str()), 0);
        // The victim's run.
        const std::string dump = shared + "/v.qvb";
        FakeDump().save(dump);
        Own(dump, kNobody);
        RunOptions options;
        options.env = {"TMPDIR=" + (c.tmpdir_there ? shared : tmp.path())};
        options.uid = kNobody, options.gid = kNogroup;
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        std::vector<std::string> args{"--kits", kits, dump};
        if (c.dir_output) args.insert(args.end(), {"--dir", shared + "/out"});
        if (c.tmpdir_there) args.insert(args.end(), {"-o", shared + "/elsewhere.qvd"});
        const RunResult r = RunProgram(program, args, options);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadFile(shared + "/" + forged + "/crane.jpg"), "the victim's own") << r.err;
        EXPECT_TRUE(Exists(shared + "/" + c.prefix + "lock-" + forged));
        EXPECT_NE(r.err.find(shared + "/" + forged + " is a leftover of an ended run that cannot be removed safely"),
                  std::string::npos)
            << r.err;
    }
}

// Runs that share a folder from two pid namespaces (as containers do) see
// neither each other's processes nor each other's locks in /proc/locks,
// and their process ids repeat. A run of one user converts into a shared
// output folder while another user's run from another namespace waits
// there with its archive half written: the waiting run's temporary stays,
// and both runs end well. Needs unshare and setpriv.
TEST_F(HostSharedFolderTest, RunsInTwoPidNamespacesLeaveEachOthersTemporariesAlone) {
    std::string unshare;
    for (const char* dir : {"/usr/bin", "/bin"})
        if (unshare.empty() && Exists(std::string(dir) + "/unshare")) unshare = std::string(dir) + "/unshare";
    if (unshare.empty() || std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare or setpriv is not installed";
    // The program runs as user:group in a pid namespace of its own, with its
    // own /proc, behind as many process ids as taken before it (so that its
    // own differs from the other run's, and is no process there).
    auto in_namespace = [&](int user, int group, int taken, std::vector<std::string> args, std::vector<std::string> env) {
        static const char kScript[] =
            "i=0; while [ $i -lt $1 ]; do true & i=$((i+1)); done; wait; "
            "u=$2; g=$3; shift 3; setpriv --reuid=\"$u\" --regid=\"$g\" --clear-groups -- \"$@\"; exit $?";
        std::vector<std::string> all{"--pid", "--fork", "--mount-proc", "/bin/sh", "-c", kScript, "sh",
                                     std::to_string(taken), std::to_string(user), std::to_string(group), program,
                                     "--kits", kits};
        all.insert(all.end(), args.begin(), args.end());
        RunOptions options;
        options.env = std::move(env);
        options.env.push_back("TMPDIR=" + tmp.path());
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        return RunProgram(unshare, all, options);
    };
    const std::string shared = Folder("shared", 0777, 0);
    const std::string notes = Folder("notes", 01777, 0);
    FakeDump("wait").save(shared + "/first.qvb");
    FakeDump().save(shared + "/second.qvb");
    Own(shared + "/first.qvb", kNobody);
    Own(shared + "/second.qvb", kDaemonUser, kDaemonGroup);
    const std::string note = notes + "/first";
    RunResult first;
    std::thread running(
        [&] { first = in_namespace(kNobody, kNogroup, 100, {shared + "/first.qvb"}, {"FAKE_KIT_NOTE=" + note}); });
    for (int i = 0; i < 30000 && !Exists(note); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<std::string> temporaries;
    for (const auto& n : ListDir(shared))
        if (n.rfind(".qvbconv-", 0) == 0) temporaries.push_back(shared + "/" + n);
    const bool waiting = Exists(note);
    EXPECT_TRUE(waiting) << "the first run's kit did not start";
    EXPECT_EQ(temporaries.size(), 1u) << "the first run's archive, half written";
    const RunResult second = in_namespace(kDaemonUser, kDaemonGroup, 200, {shared + "/second.qvb"}, {});
    EXPECT_EQ(second.code, 0) << second.err;
    for (const auto& t : temporaries) EXPECT_TRUE(Exists(t)) << t << " removed under the first run";
    ::unlink(note.c_str());
    running.join();
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_TRUE(Exists(shared + "/first.qvd"));
    EXPECT_TRUE(Exists(shared + "/second.qvd"));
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
    EXPECT_EQ(r.signed_count, r.member_count - 1) << "every member but sign.txt is listed";
    ASSERT_GE(seen.size(), 3u) << "the kit runs 300 ms in 20 steps";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
}

} // namespace
} // namespace qvx::host::test
