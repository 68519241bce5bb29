// Benchmark of the whole converter run: `qvbconv DUMP -o OUT.qvd` on a
// generated qvb004_01 dump of N operating frames, against the same file set
// written with `qvbconv DUMP --dir FOLDER` followed by `zip -6` of that
// folder, and against the bare kit (its four exports called directly in a
// process of their own, same dump, same disk), measured one after the other
// in each round. Prints the wall times, the ratios and the peak resident
// memory of the qvbconv run (the host and its kit process), so that memory
// can be compared across frame counts, then the medians of the rounds.
//
//   qvbconv_bench [--repeat R] [frames ...]    (default: --repeat 3 1000000)
// The work folder is $TMPDIR (default /tmp); qvbconv uses it as its TMPDIR.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "cleanup.h"
#include "file_util.h"
#include "kit_library.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    long max_rss_kb = 0;
    bool ok = false;
};

// Runs child() in a new process and waits for it; the process's exit
// status 0 counts as success.
template <class Child>
Run RunChild(Child child) {
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(child());
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    Run r;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.max_rss_kb = ru.ru_maxrss;  // the largest of the process and its waited-for children
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Runs a program (in folder cwd when given) and waits for it.
Run RunProgram(const std::vector<std::string>& args, const std::string& cwd, const std::string& tmpdir) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return RunChild([&] {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) return 126;
        setenv("TMPDIR", tmpdir.c_str(), 1);
        execv(argv[0], argv.data());
        return 127;
    });
}

// The kit alone: its four exports called in the host's order, the output
// into a new folder.
Run RunBareKit(const std::string& kit_path, const std::string& dump, const std::string& dir) {
    return RunChild([&] {
        try {
            if (mkdir(dir.c_str(), 0700) != 0) return 1;
            qvx::host::KitLibrary kit(kit_path);
            kit.set_qvb_name(dump);
            (void)kit.get_qvd_name();
            (void)kit.get_progress();
            return kit.generate_files(dir + "/") ? 0 : 1;
        } catch (...) {
            return 1;
        }
    });
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double FileMb(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? double(st.st_size) / (1024.0 * 1024.0) : 0;
}

} // namespace

int main(int argc, char** argv) {
    using qvx::host::RemoveTree;
    int repeat = 3;
    std::vector<unsigned> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else counts.push_back(unsigned(std::strtoul(argv[i], nullptr, 10)));
    }
    if (counts.empty()) counts = {1000000};
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvx_qvbconv_bench_XXXXXX";
    if (!mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string qvbconv = QVX_QVBCONV;
    const std::string zip = QVX_ZIP_PROGRAM;

    std::printf("%9s %5s %8s %10s %8s %8s %9s %7s %7s %7s %8s %7s %7s\n", "frames", "round", "kit s", "qvbconv s",
                "--dir s", "zip -6 s", "dir+zip s", "ratio", "-o/kit", "dir/kit", "rss MB", "qvd MB", "zip MB");
    int failures = 0;
    for (unsigned n : counts) {
        const std::string dump = base + "/bench.qvb";
        qvx::test::save_large_dump_qvb004_01(dump, n);
        std::vector<double> kit_s, conv_s, dir_s, zip_s, ratio_s, rss_mb;
        for (int round = 1; round <= repeat; ++round) {
            const std::string qvd = base + "/out.qvd", dir = base + "/set", packed = base + "/set.zip",
                              bare = base + "/bare";
            const Run kit = RunBareKit(QVX_KIT, dump, bare);
            RemoveTree(bare);
            const Run conv = RunProgram({qvbconv, dump, "-o", qvd}, "", base);
            const Run to_dir = RunProgram({qvbconv, dump, "--dir", dir}, "", base);
            const Run zipped = RunProgram({zip, "-6", "-q", "-r", packed, "."}, dir, base);
            if (!kit.ok || !conv.ok || !to_dir.ok || !zipped.ok) {
                std::printf("%9u %5d  a run failed (kit %d, qvbconv %d, --dir %d, zip %d)\n", n, round, kit.ok, conv.ok,
                            to_dir.ok, zipped.ok);
                ++failures;
            }
            const double baseline = to_dir.seconds + zipped.seconds;
            const double ratio = conv.seconds / baseline;
            kit_s.push_back(kit.seconds);
            conv_s.push_back(conv.seconds);
            dir_s.push_back(to_dir.seconds);
            zip_s.push_back(zipped.seconds);
            ratio_s.push_back(ratio);
            rss_mb.push_back(std::max(conv.max_rss_kb, to_dir.max_rss_kb) / 1024.0);
            std::printf("%9u %5d %8.3f %10.3f %8.3f %8.3f %9.3f %7.3f %7.2f %7.2f %8.1f %7.1f %7.1f\n", n, round,
                        kit.seconds, conv.seconds, to_dir.seconds, zipped.seconds, baseline, ratio,
                        conv.seconds / kit.seconds, to_dir.seconds / kit.seconds, rss_mb.back(), FileMb(qvd),
                        FileMb(packed));
            std::fflush(stdout);
            unlink(qvd.c_str());
            unlink(packed.c_str());
            RemoveTree(dir);
        }
        const double kit_m = Median(kit_s), conv_m = Median(conv_s), dir_m = Median(dir_s), zip_m = Median(zip_s);
        std::printf("%9u  median %8.3f %10.3f %8.3f %8.3f %9.3f %7.3f %7.2f %7.2f %8.1f\n", n, kit_m, conv_m, dir_m,
                    zip_m, dir_m + zip_m, Median(ratio_s), conv_m / kit_m, dir_m / kit_m,
                    *std::max_element(rss_mb.begin(), rss_mb.end()));
        std::printf("%9u  targets: qvbconv -o at most 3x the kit (%.2f), --dir at most 2x (%.2f), "
                    "ratio to --dir + zip -6 at most 0.4 (%.3f), peak memory under 64 MB (%.1f)\n",
                    n, conv_m / kit_m, dir_m / kit_m, Median(ratio_s), *std::max_element(rss_mb.begin(), rss_mb.end()));
        unlink(dump.c_str());
    }
    RemoveTree(base);
    return failures ? 1 : 0;
}
