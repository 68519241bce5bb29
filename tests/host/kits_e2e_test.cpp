// The real qvb004 kits under build/bin/kits, driven by build/bin/qvbconv:
// a dump from the dump builder becomes an archive that Python's zipfile
// reads, whose sign.txt deciphers under the default key and lists the right
// digests of root.xml, data.xml and every frame file data.xml names.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

#include "dump_probe.h"
#include "host_error.h"
#include "host_test_util.h"
#include "output_limits.h"
#include "sign_digest.h"

namespace qvx::host::test {
namespace {

class HostRealKits : public ::testing::TestWithParam<int> {};

TEST_P(HostRealKits, DumpToSignedArchive) {
    const int sub = GetParam();
    ScratchDir work, tmp;
    qvx::test::sample_dump_qvb004(sub, 1200, 40).save(work / "sample.qvb");

    // The kit is found by the dump's format in the kits folder beside the program.
    RunResult r = RunProgram(QvbconvPath(), {work / "sample.qvb", "--name"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "КС-55713-1К №0815 2014.03.28 04-36.qvd\n");

    r = RunProgram(QvbconvPath(), {work / "sample.qvb"}, {"TMPDIR=" + tmp.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ListDir(tmp.path()).empty());
    ASSERT_TRUE(Exists(work / "sample.qvd"));

    bool ok = false;
    const std::string log = CheckZip(work / "sample.qvd", work / "x", ok);
    ASSERT_TRUE(ok) << log;
    std::string unzip_log;
    EXPECT_TRUE(UnzipTest(work / "sample.qvd", unzip_log)) << unzip_log;

    const auto faults = CheckSignedSet(work / "x", kDefaultSignKey, kDefaultSignSalt);
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;

    // 1200 operating frames in files of 500, and the overload file.
    const auto frames = ListedFrameFiles(ReadFile(work / "x/data.xml"));
    EXPECT_EQ(frames.size(), 4u);
    const auto members = ListDir(work / "x");
    const std::set<std::string> names(members.begin(), members.end());
    for (const std::string n : {"root.xml", "data.xml", "sign.txt", "std_report.xml"})
        EXPECT_TRUE(names.count(n)) << n;

    // --dir writes the same set.
    r = RunProgram(QvbconvPath(), {work / "sample.qvb", "--dir", work / "log"}, {"TMPDIR=" + tmp.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ListDir(work / "log"), members);
    EXPECT_TRUE(CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt).empty());
}

// kill -9 in the middle of a conversion of a larger dump (once its working
// folder is there, however long the start takes on a busy machine): the
// next run removes the working folder in TMPDIR and the partial archive.
TEST(HostRealKitsKilled, NextRunRemovesTheLeftovers) {
    ScratchDir work, tmp;
    qvx::test::sample_dump_qvb004(1, 200000, 40).save(work / "big.qvb");
    qvx::test::sample_dump_qvb004(1, 1200, 40).save(work / "small.qvb");
    RunOptions killing;
    killing.env = {"TMPDIR=" + tmp.path()};
    killing.signal = SIGKILL;
    killing.signal_after_ms = 60000;
    killing.signal_when = [&] { return !ListDir(tmp.path()).empty(); };
    RunResult r = RunProgram(QvbconvPath(), {work / "big.qvb"}, killing);
    ASSERT_EQ(r.code, 128 + SIGKILL) << "the conversion ended before it was killed: " << r.err;
    EXPECT_FALSE(ListDir(tmp.path()).empty());
    r = RunProgram(QvbconvPath(), {work / "small.qvb"}, {"TMPDIR=" + tmp.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ListDir(tmp.path()).empty());
    EXPECT_EQ(ListDir(work.path()), (std::vector<std::string>{"big.qvb", "small.qvb", "small.qvd"}));
}

// A full disk under the real kit (a small tmpfs; root only). With TMPDIR on
// it the kit's writes (or the host's spill files) fail: exit 8 with the
// cause and the work folder, never a success with part of the set. With the
// archive or the --dir folder on it: exit 9 with the cause and the folder.
// No output and no temporary file is left either way.
TEST(HostRealKitsFullDisk, TheRunFailsWithTheCauseAndLeavesNothing) {
    struct Case {
        const char* size;
        bool tmpdir_on_fs;
        bool to_dir;
        int code;
    };
    const Case cases[] = {
        {"64k", true, false, 8},  {"256k", true, true, 8},  {"600k", true, false, 8}, {"700k", true, true, 8},
        {"700k", true, false, 8}, {"16k", false, false, 9}, {"16k", false, true, 9},
    };
    ScratchDir work, tmp;
    qvx::test::sample_dump_qvb004(1, 1200, 40).save(work / "sample.qvb");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + (c.tmpdir_on_fs ? " TMPDIR" : " output") + (c.to_dir ? " --dir" : " archive"));
        qvx::test::Small_tmpfs fs(c.size);
        if (!fs.mounted()) GTEST_SKIP() << "no small tmpfs: " << fs.reason();
        const std::string target = c.tmpdir_on_fs ? work / "out" : fs.path() + "/out";
        std::vector<std::string> args{work / "sample.qvb"};
        if (c.to_dir) args.insert(args.end(), {"--dir", target});
        else args.insert(args.end(), {"-o", target + ".qvd"});
        const RunResult r = RunProgram(QvbconvPath(), args, {"TMPDIR=" + (c.tmpdir_on_fs ? fs.path() : tmp.path())});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(": No space left on device"), std::string::npos) << r.err;
        const std::string folder = c.tmpdir_on_fs ? "in the work folder " + fs.path() + "/qvbconv-" : fs.path() + "/";
        EXPECT_NE(r.err.find(folder), std::string::npos) << r.err;
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"});
        EXPECT_TRUE(ListDir(fs.path()).empty());
        EXPECT_TRUE(ListDir(tmp.path()).empty());
    }
}

// A dump followed by zeros (block padding of a copied memory dump, a run of
// empty sections, also as a hole of a sparse file), whether or not the
// zeros end on a whole section, converts to the same members as the dump
// alone, with the same proposed name.
TEST(HostRealKitsZeroTail, SameMembersAsWithoutTheZeros) {
    ScratchDir work, tmp;
    const qvx::test::Bytes dump = qvx::test::sample_dump_qvb004(1, 1200, 40).bytes();
    const std::string plain = work / "plain.qvb";
    WriteFile(plain, std::string(dump.begin(), dump.end()));
    struct Case {
        const char* name;
        std::uint64_t zeros;
        bool sparse;
    };
    const Case cases[] = {
        {"pad3", 3, false},      {"pad7", 7, false},      {"pad512", 512, false}, {"pad4096", 4096, false},
        {"padded", 5u << 21, false}, {"sparse", std::uint64_t(5) << 30, true}, {"sparse_cut", (std::uint64_t(5) << 30) + 2, true},
    };
    for (const auto& c : cases) {
        const std::string path = work / (std::string(c.name) + ".qvb");
        if (c.sparse) {
            WriteFile(path, std::string(dump.begin(), dump.end()));
            ASSERT_EQ(::truncate(path.c_str(), off_t(dump.size() + c.zeros)), 0);
        } else {
            std::string padded(dump.begin(), dump.end());
            padded.resize(padded.size() + std::size_t(c.zeros), '\0');
            WriteFile(path, padded);
        }
    }

    RunResult r = RunProgram(QvbconvPath(), {plain, "--dir", work / "plain"}, {"TMPDIR=" + tmp.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto names = ListDir(work / "plain");
    for (const auto& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        const std::string path = work / (name + ".qvb");
        r = RunProgram(QvbconvPath(), {path, "--name"}, {"TMPDIR=" + tmp.path()}, 120000, SIGKILL);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "КС-55713-1К №0815 2014.03.28 04-36.qvd\n");
        r = RunProgram(QvbconvPath(), {path, "--dir", work / name}, {"TMPDIR=" + tmp.path()}, 120000, SIGKILL);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(ListDir(work / name), names);
        for (const auto& n : names) EXPECT_TRUE(ReadFile(work / name + "/" + n) == ReadFile(work / "plain/" + n)) << n;
        r = RunProgram(QvbconvPath(), {path, "-o", work / name + ".qvd"}, {"TMPDIR=" + tmp.path()}, 120000, SIGKILL);
        ASSERT_EQ(r.code, 0) << r.err;
        bool ok = false;
        const std::string log = CheckZip(work / name + ".qvd", work / name + "_x", ok);
        ASSERT_TRUE(ok) << log;
        ASSERT_EQ(ListDir(work / name + "_x"), names);
        for (const auto& n : names) {
            if (n != "sign.txt") {
                EXPECT_TRUE(ReadFile(work / name + "_x/" + n) == ReadFile(work / "plain/" + n)) << n;
            }
        }
        EXPECT_TRUE(CheckSignedSet(work / name + "_x", kDefaultSignKey, kDefaultSignSalt).empty());
    }
    EXPECT_TRUE(ListDir(tmp.path()).empty());
}

// The largest dump any kit reads whole: every section some kit reads, each
// as long as a kit takes it - the sections a kit takes whole however long
// (three in one kit at most: the frames "tpchr" and "tp", the memory image
// "fram"), the event list (4-byte head, at most 65535 records of at most
// 255 bytes), the firmware history (26-byte head, at most 255 records of at
// most 65535 bytes) and the longest form of every record read at a fixed
// length - converts with the kit of its format, which finds no frames,
// events or image in it (their data are holes); one byte more of section
// data is refused before anything is copied or written.
TEST(HostRealKitsLargestDump, ConvertsAndOneByteMoreIsRefused) {
    struct Section { const char* name; std::uint64_t data; };
    constexpr std::uint64_t kWhole = 0xFFFFFFFFu;
    const Section records[] = {
        {"basic_info", 114}, {"max_val", 16}, {"cycles", 52}, {"blocks", 16}, {"kran_optime", 16},
        {"kran_life", 208},  {"param_val", 94}, {"ogr", 28},  {"feat", 388},  {"koord", 674}, {"lstat", 148},
    };
    const Section holes[] = {
        {"tpchr", kWhole}, {"tp", kWhole}, {"fram", kWhole}, {"event", 4 + 65535ull * 255}, {"bios_log", 26 + 255ull * 65535},
    };
    ScratchDir work, tmp;
    auto make = [&](const std::string& path, std::uint64_t more) {
        qvx::test::DumpBuilder b;
        b.format("LARGEST", 4, 1);
        const qvx::test::Bytes sample = qvx::test::sample_dump_qvb004(1, 0, 0).bytes();
        for (const auto& r : records) {
            // The sample's record where it has one (longer forms padded with zeros).
            qvx::test::Bytes data(std::size_t(r.data + (&r == &records[std::size(records) - 1] ? more : 0)), 0);
            const std::string name = r.name;
            for (std::size_t at = 7; at + 5 <= sample.size();) {
                const std::size_t n = sample[at];
                const std::uint32_t len = std::uint32_t(sample[at + 1 + n]) | std::uint32_t(sample[at + 2 + n]) << 8 |
                                          std::uint32_t(sample[at + 3 + n]) << 16 | std::uint32_t(sample[at + 4 + n]) << 24;
                if (std::string(sample.begin() + long(at) + 1, sample.begin() + long(at + 1 + n)) == name)
                    std::copy_n(sample.begin() + long(at + 5 + n), std::min<std::size_t>(len, data.size()), data.begin());
                at += 5 + n + len;
            }
            b.section(name, data);
        }
        const qvx::test::Bytes head = b.bytes();
        WriteFile(path, std::string(head.begin(), head.end()));
        std::uint64_t at = head.size();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (const auto& h : holes) {
            const std::string name = h.name;
            std::string bytes(1, char(name.size()));
            bytes += name;
            for (int i = 0; i < 4; ++i) bytes += char(std::uint8_t(h.data >> (8 * i)));
            ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size()));
            at += bytes.size() + h.data;
        }
        ASSERT_EQ(::ftruncate(fd, off_t(at)), 0);
        ::close(fd);
        EXPECT_EQ(at, kLargestDump + more);
    };
    make(work / "largest.qvb", 0);
    make(work / "larger.qvb", 1);

    RunResult r = RunProgram(QvbconvPath(), {work / "largest.qvb", "--dir", work / "log"}, {"TMPDIR=" + tmp.path()},
                             120000, SIGKILL);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt).empty());
    EXPECT_NE(ReadFile(work / "log/root.xml").find(qvx::test::cp1251("КС-55713-1К")), std::string::npos);
    r = RunProgram(QvbconvPath(), {work / "largest.qvb"}, {"TMPDIR=" + tmp.path()}, 120000, SIGKILL);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Exists(work / "largest.qvd"));

    for (const auto& output : std::vector<std::vector<std::string>>{{}, {"--dir", work / "log2"}, {"--name"}}) {
        SCOPED_TRACE(output.empty() ? "archive" : output[0]);
        std::vector<std::string> args{work / "larger.qvb"};
        args.insert(args.end(), output.begin(), output.end());
        r = RunProgram(QvbconvPath(), args, {"TMPDIR=" + tmp.path()}, 120000, SIGKILL);
        EXPECT_EQ(r.code, kExitDump);
        EXPECT_EQ(r.err, "qvbconv: dump " + work / "larger.qvb" + ": too large: its sections hold " +
                             std::to_string(kLargestDump + 1) + " bytes, more than any kit reads (" +
                             std::to_string(kLargestDump) + ")\n");
        EXPECT_FALSE(Exists(work / "larger.qvd") || Exists(work / "log2"));
    }
    EXPECT_TRUE(ListDir(tmp.path()).empty());
}

// An address space limit ("ulimit -v"), from the least the program starts
// with upwards in steps: wherever memory runs out - in the host's threads,
// in libxml2, in zlib, in the kit's process - the run either succeeds or
// ends with exit code 8 saying "out of memory" (or that a thread or the
// kit's process could not be started, or the kit's failed write with its
// cause). Never a signal, never another cause blamed, never a word of a
// library's own on the standard error, and nothing left behind. The
// outcomes are printed.
#if !defined(QVX_TEST_ASAN)
// A message with its paths and numbers left out, for the tally of outcomes.
std::string Shape(const std::string& err) {
    std::string shape;
    for (std::size_t i = 0; i < err.size() && err[i] != '\n'; ++i) {
        if (err[i] == '/') {
            while (i + 1 < err.size() && err[i + 1] != ' ' && err[i + 1] != ':' && err[i + 1] != '\n') ++i;
            shape += "PATH";
        } else if (err[i] >= '0' && err[i] <= '9') {
            while (i + 1 < err.size() && err[i + 1] >= '0' && err[i + 1] <= '9') ++i;
            shape += 'N';
        } else {
            shape += err[i];
        }
    }
    return shape;
}
#endif

TEST(HostRealKitsMemoryLimit, EveryLimitEndsInSuccessOrACleanFailure) {
#if defined(QVX_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
#else
    ScratchDir work, tmp;
    qvx::test::sample_dump_qvb004(1, 20000, 400).save(work / "sample.qvb");
    constexpr unsigned long long kMiB = 1 << 20;
    auto limited = [&](unsigned long long mib, const std::vector<std::string>& args) {
        RunOptions options;
        options.env = {"TMPDIR=" + tmp.path()};
        options.limits = {{RLIMIT_AS, mib * kMiB}};
        options.signal = SIGKILL;
        options.signal_after_ms = 60000;
        return RunProgram(QvbconvPath(), args, options);
    };
    // The least limit the program starts with at all (the dynamic loader
    // fails below it, before any code of the program runs).
    unsigned long long low = 1, high = 1024;
    ASSERT_EQ(limited(high, {"--help"}).code, 0);
    while (high - low > 1) {
        const unsigned long long mid = (low + high) / 2;
        (limited(mid, {"--help"}).code == 0 ? high : low) = mid;
    }
    std::map<std::string, int> outcomes;
    for (unsigned long long mib = high; mib <= high + 200; mib += 4) {
        for (const bool to_dir : {false, true}) {
            SCOPED_TRACE(std::to_string(mib) + " MiB" + (to_dir ? ", --dir" : ", archive"));
            RemoveAll(work / "log");
            ::unlink((work / "sample.qvd").c_str());
            std::vector<std::string> args{work / "sample.qvb"};
            if (to_dir) args.insert(args.end(), {"--dir", work / "log"});
            const RunResult r = limited(mib, args);
            ++outcomes["exit " + std::to_string(r.code) + (r.code ? ", " + Shape(r.err) : "")];
            if (r.code == 0) {
                if (to_dir) {
                    EXPECT_TRUE(CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt).empty());
                } else {
                    EXPECT_EQ(ReadFile(work / "sample.qvd").substr(0, 4), "PK\x03\x04");
                }
            } else {
                EXPECT_EQ(r.code, kExitConversion) << r.err;
                EXPECT_TRUE(r.err.find("out of memory") != std::string::npos ||
                            r.err.find("Cannot allocate memory") != std::string::npos ||
                            r.err.find("cannot start") != std::string::npos)
                    << r.err;
                EXPECT_FALSE(Exists(work / "log") || Exists(work / "sample.qvd")) << r.err;
            }
            for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1)
                EXPECT_EQ(r.err.compare(at, 9, "qvbconv: "), 0) << r.err;
            EXPECT_TRUE(ListDir(tmp.path()).empty()) << "temporary files left in TMPDIR";
            for (const auto& n : ListDir(work.path())) EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
        }
    }
    std::printf("from %llu MiB on:\n", high);
    for (const auto& [outcome, count] : outcomes) std::printf("%4d  %s\n", count, outcome.c_str());
#endif
}

INSTANTIATE_TEST_SUITE_P(Qvb004, HostRealKits, ::testing::Values(1, 2),
                         [](const auto& info) { return "qvb004_0" + std::to_string(info.param); });

} // namespace
} // namespace qvx::host::test
