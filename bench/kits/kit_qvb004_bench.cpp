// Benchmark: converts generated dumps of N operating frames with the
// qvb004_01_VTK500_14 plug-ins and compares the time with a baseline that
// writes the same files, byte count for byte count, with plain buffered
// stdio writes. Each measurement runs in a child process of its own, so the
// peak memory (ru_maxrss) is that of the conversion alone.
//
//   kit_qvb004_bench [frames ...]      (default: 100000 1000000)
// The work folder is $TMPDIR (default /tmp).

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "kit/kit.h"
#include "qvb004_device.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    double seconds = 0;
    long max_rss_kb = 0;
    unsigned long long bytes = 0;
    unsigned files = 0;
};

void remove_tree(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            const std::string p = dir + "/" + n;
            if (e->d_type == DT_DIR) remove_tree(p);
            else unlink(p.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Sizes of the files of a folder.
std::vector<std::pair<std::string, unsigned long long>> file_sizes(const std::string& dir) {
    std::vector<std::pair<std::string, unsigned long long>> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            struct stat st;
            if (stat((dir + "/" + n).c_str(), &st) == 0) out.push_back({n, (unsigned long long)st.st_size});
        }
        closedir(d);
    }
    return out;
}

// Runs fn in a child process; the child reports time and peak memory.
template <class Fn>
Result in_child(Fn fn) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result r;
        const auto t0 = Clock::now();
        fn(r);
        r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        r.max_rss_kb = ru.ru_maxrss;
        if (write(fds[1], &r, sizeof r) != ssize_t(sizeof r)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Result r;
    if (read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<unsigned> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(unsigned(std::strtoul(argv[i], nullptr, 10)));
    if (counts.empty()) counts = {100000, 1000000};
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvx_kit_bench";
    mkdir(base.c_str(), 0700);

    std::printf("%10s %10s %10s %12s %10s %10s %12s %8s\n", "frames", "conv s", "frames/s", "output MB",
                "MB/s", "rss MB", "baseline s", "ratio");
    for (unsigned n : counts) {
        const std::string dump = base + "/bench_" + std::to_string(n) + ".qvb";
        in_child([&](Result&) { qvx::test::save_large_dump_qvb004_01(dump, n); });
        const std::string out = base + "/out_" + std::to_string(n);
        remove_tree(out);
        mkdir(out.c_str(), 0700);

        const Result conv = in_child([&](Result&) {
            kit_set_qvb_name(dump.c_str());
            kit_generate_files(&qvb004::qvb004_01_kit, (out + "/").c_str());
        });
        const auto sizes = file_sizes(out);
        unsigned long long total = 0;
        for (const auto& s : sizes) total += s.second;

        // Baseline: the same files and sizes, written in line-sized pieces
        // through stdio's buffer.
        const std::string plain = base + "/plain_" + std::to_string(n);
        remove_tree(plain);
        mkdir(plain.c_str(), 0700);
        const Result base_run = in_child([&](Result&) {
            static const char line[] = "\t\t<Par ID=\"10\">20.00</Par>\r\n";
            const std::size_t len = sizeof line - 1;
            for (const auto& s : sizes) {
                std::FILE* f = std::fopen((plain + "/" + s.first).c_str(), "wb");
                unsigned long long left = s.second;
                while (left > 0) {
                    const std::size_t k = left < len ? std::size_t(left) : len;
                    std::fwrite(line, 1, k, f);
                    left -= k;
                }
                std::fclose(f);
            }
        });
        const double mb = double(total) / (1024.0 * 1024.0);
        std::printf("%10u %10.3f %10.0f %12.1f %10.1f %10.1f %12.3f %8.2f\n", n, conv.seconds, n / conv.seconds, mb,
                    mb / conv.seconds, conv.max_rss_kb / 1024.0, base_run.seconds, conv.seconds / base_run.seconds);
        std::fflush(stdout);
        remove_tree(out);
        remove_tree(plain);
        unlink(dump.c_str());
    }
    rmdir(base.c_str());
    return 0;
}
