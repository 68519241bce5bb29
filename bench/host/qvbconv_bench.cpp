// Benchmark of the whole converter run: `qvbconv DUMP -o OUT.qvd` on a
// generated qvb004_01 dump of N operating frames, against the same file set
// written with `qvbconv DUMP --dir FOLDER` followed by `zip -6` of that
// folder, measured one after the other in each round. Prints the wall times,
// the ratio and the peak resident memory of the qvbconv run (the host and
// its kit process), so that memory can be compared across frame counts.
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
#include "file_util.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    long max_rss_kb = 0;
    bool ok = false;
};

// Runs a program (in folder cwd when given) and waits for it.
Run RunProgram(const std::vector<std::string>& args, const std::string& cwd, const std::string& tmpdir) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    Run r;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.max_rss_kb = ru.ru_maxrss;  // the largest of the program and its waited-for children
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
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

    std::printf("%9s %5s %10s %10s %10s %10s %8s %10s %10s %10s\n", "frames", "round", "qvbconv s", "--dir s",
                "zip -6 s", "dir+zip s", "ratio", "rss MB", "qvd MB", "zip MB");
    int failures = 0;
    for (unsigned n : counts) {
        const std::string dump = base + "/bench.qvb";
        qvx::test::save_large_dump_qvb004_01(dump, n);
        double best = 1e9;
        for (int round = 1; round <= repeat; ++round) {
            const std::string qvd = base + "/out.qvd", dir = base + "/set", packed = base + "/set.zip";
            const Run conv = RunProgram({qvbconv, dump, "-o", qvd}, "", base);
            const Run to_dir = RunProgram({qvbconv, dump, "--dir", dir}, "", base);
            const Run zipped = RunProgram({zip, "-6", "-q", "-r", packed, "."}, dir, base);
            if (!conv.ok || !to_dir.ok || !zipped.ok) {
                std::printf("%9u %5d  a run failed (qvbconv %d, --dir %d, zip %d)\n", n, round, conv.ok, to_dir.ok,
                            zipped.ok);
                ++failures;
            }
            const double baseline = to_dir.seconds + zipped.seconds;
            const double ratio = conv.seconds / baseline;
            best = std::min(best, ratio);
            std::printf("%9u %5d %10.3f %10.3f %10.3f %10.3f %8.3f %10.1f %10.1f %10.1f\n", n, round, conv.seconds,
                        to_dir.seconds, zipped.seconds, baseline, ratio, conv.max_rss_kb / 1024.0, FileMb(qvd),
                        FileMb(packed));
            std::fflush(stdout);
            unlink(qvd.c_str());
            unlink(packed.c_str());
            RemoveTree(dir);
        }
        std::printf("%9u  best ratio %.3f (target: at most 0.4 on 8 cores)\n", n, best);
        unlink(dump.c_str());
    }
    RemoveTree(base);
    return failures ? 1 : 0;
}
