// The fixtures of the tests that run qvbconv as users run it, on the fake
// test kit: HostQvbconvTest, and HostSharedFolderTest for folders shared
// with other users.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host_test_util.h"

namespace qvx::host::test {

inline const std::string kOtherKey = "Another key of 32 characters!!!!";

inline const std::string kOtherSalt = "and another salt, 32 characters.";

inline const std::set<std::string> kFakeSet = {"root.xml", "data.xml", "tpchr_0001.xml", "tpchr_0002.xml", "tp_0001.xml",
                                        "999-01.xml", "std_report.xml", "event.txt", "fram.bin", "sign.txt"};

inline std::set<std::string> AsSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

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

} // namespace qvx::host::test
