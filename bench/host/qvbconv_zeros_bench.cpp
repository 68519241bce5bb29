// Benchmark of dumps padded with zeros: `qvbconv DUMP -o OUT.qvd` on a
// generated qvb004_01 dump of N operating frames, on the same dump followed
// by T MB of zero bytes (a run of empty sections, which the host's dump
// check and the kit's section lookups step over), and `qvbconv` refusing a
// sparse file of S GiB of zeros (holes, never read). Beside them the time
// of one plain read of the padded file, the cost the zeros are allowed to
// add: the padded conversion should take about the plain one plus that.
//
//   qvbconv_zeros_bench [--repeat R] [--tail MB] [--sparse GiB] [--frames N]
//                       [--qvbconv PATH]
//   (defaults: 3 rounds, 100 MB, 10 GiB, 100000 frames, the qvbconv of this
//   build; PATH measures another build, with its kits beside it)
// The work folder is $TMPDIR (default /tmp); qvbconv uses it as its TMPDIR.
#include <fcntl.h>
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

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    int code = -1;
};

// Runs a program and waits for it; its output goes to /dev/null.
Run RunProgram(const std::vector<std::string>& args, const std::string& tmpdir) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Run r;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// Reads the whole file once.
double ReadOnce(const std::string& path) {
    const auto t0 = Clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> buf(1 << 20);
    while (fd >= 0 && read(fd, buf.data(), buf.size()) > 0) {}
    if (fd >= 0) close(fd);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool AppendZeros(const std::string& from, const std::string& to, unsigned long long bytes) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = in && out;
    std::vector<char> buf(1 << 20);
    for (std::size_t n; ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;) ok = std::fwrite(buf.data(), 1, n, out) == n;
    std::fill(buf.begin(), buf.end(), 0);
    while (ok && bytes > 0) {
        const std::size_t n = std::size_t(std::min<unsigned long long>(bytes, buf.size()));
        ok = std::fwrite(buf.data(), 1, n, out) == n;
        bytes -= n;
    }
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    return ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    double tail_mb = 100, sparse_gib = 10;
    unsigned frames = 100000;
    std::string qvbconv = QVX_QVBCONV;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--tail") == 0) tail_mb = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--sparse") == 0) sparse_gib = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--frames") == 0) frames = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
        else if (std::strcmp(argv[i], "--qvbconv") == 0) qvbconv = argv[i + 1];
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvx_qvbconv_zeros_bench_XXXXXX";
    if (!mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dump = base + "/plain.qvb", padded = base + "/padded.qvb", sparse = base + "/sparse.qvb";
    // Whole empty sections: a run that ends inside a head is a truncated dump.
    const unsigned long long tail = (unsigned long long)(tail_mb * 1e6) / 5 * 5;
    const unsigned long long sparse_size = (unsigned long long)(sparse_gib * 1073741824.0);
    qvx::test::save_large_dump_qvb004_01(dump, frames);
    int failures = 0;
    if (!AppendZeros(dump, padded, tail)) {
        std::perror("padded dump");
        ++failures;
    }
    const int sfd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
    if (sfd < 0 || ftruncate(sfd, off_t(sparse_size)) != 0) {
        std::perror("sparse file");
        ++failures;
    }
    if (sfd >= 0) close(sfd);

    std::printf("%8s %6s %9s %9s %10s %9s %9s %9s\n", "frames", "round", "plain s", "padded s", "added s",
                "read s", "added/rd", "sparse s");
    std::vector<double> plain_s, padded_s, added_s, read_s, sparse_s;
    for (int round = 1; round <= repeat; ++round) {
        const std::string out = base + "/out.qvd";
        const Run plain = RunProgram({qvbconv, dump, "-o", out}, base);
        const Run pad = RunProgram({qvbconv, padded, "-o", out}, base);
        const double once = ReadOnce(padded);
        const Run refused = RunProgram({qvbconv, sparse, "-o", out}, base);
        if (plain.code != 0 || pad.code != 0 || refused.code != 4) {
            std::printf("%8u %6d  unexpected exit codes: plain %d, padded %d, sparse %d (4 expected)\n", frames, round,
                        plain.code, pad.code, refused.code);
            ++failures;
        }
        plain_s.push_back(plain.seconds);
        padded_s.push_back(pad.seconds);
        added_s.push_back(pad.seconds - plain.seconds);
        read_s.push_back(once);
        sparse_s.push_back(refused.seconds);
        std::printf("%8u %6d %9.3f %9.3f %10.3f %9.3f %9.2f %9.3f\n", frames, round, plain.seconds, pad.seconds,
                    pad.seconds - plain.seconds, once, (pad.seconds - plain.seconds) / once, refused.seconds);
        std::fflush(stdout);
        unlink(out.c_str());
    }
    std::printf("%8u median %9.3f %9.3f %10.3f %9.3f %9.2f %9.3f\n", frames, Median(plain_s), Median(padded_s),
                Median(added_s), Median(read_s), Median(added_s) / Median(read_s), Median(sparse_s));
    std::printf("zeros: %.0f MB after the dump add %.3f s (one read of the padded file: %.3f s); "
                "a sparse file of %.0f GiB is refused in %.3f s (targets: seconds, under 1 s)\n",
                double(tail) / 1e6, Median(added_s), Median(read_s), sparse_gib, Median(sparse_s));
    qvx::host::RemoveTree(base);
    return failures ? 1 : 0;
}
