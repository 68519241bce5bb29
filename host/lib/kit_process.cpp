#include "kit_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cleanup.h"
#include "cp1251_text.h"
#include "file_util.h"
#include "host_error.h"
#include "kit_library.h"
#include "progress.h"

namespace qvx::host {
namespace {

// Bytes on the pipe from the converting process: 0..100 progress, then one
// of kDoneOk and kDoneFailed. Before kDoneFailed may come the kit's cause:
// kCause, the errno (4 bytes, little-endian, signed), the file name's length
// (2 bytes, little-endian, at most kCauseNameMax) and the name.
constexpr unsigned char kCause = 0xFD, kDoneOk = 0xFE, kDoneFailed = 0xFF;
constexpr std::size_t kCauseHead = 6, kCauseNameMax = kOutputErrorRoom;
// The longest file name a message shows.
constexpr std::size_t kShownNameMax = 255;
// The descriptor of the pipe in the converting process.
constexpr int kPipeFd = 3;
// How often the host looks at the process when nothing else wakes it.
constexpr int kWatchTickMs = 200;

using Clock = std::chrono::steady_clock;

void SendBytes(const unsigned char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(kPipeFd, data, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;
        data += k;
        n -= std::size_t(k);
    }
}

void SendByte(unsigned char b) { SendBytes(&b, 1); }

// The kit's cause of a failed conversion, when it gives one.
void SendCause(KitLibrary& kit) {
    if (!kit.has_output_error()) return;
    std::string file;
    const std::uint32_t error = std::uint32_t(kit.get_output_error(file));
    if (file.size() > kCauseNameMax) file.resize(kCauseNameMax);
    std::vector<unsigned char> msg = {kCause,
                                      (unsigned char)(error),
                                      (unsigned char)(error >> 8),
                                      (unsigned char)(error >> 16),
                                      (unsigned char)(error >> 24),
                                      (unsigned char)(file.size()),
                                      (unsigned char)(file.size() >> 8)};
    msg.insert(msg.end(), file.begin(), file.end());
    SendBytes(msg.data(), msg.size());
}

// Reads the bytes of the pipe one by one: progress, the cause, the outcome.
// Bounded: a name longer than kCauseNameMax spoils the answer.
class AnswerReader {
public:
    // Takes the next byte; progress values go to progress.
    template <class Progress>
    void feed(unsigned char b, Progress&& progress) {
        if (spoilt_) return;
        if (state_ == kHead) {
            head_[got_++] = b;
            if (got_ < kCauseHead) return;
            cause_.error = int(std::uint32_t(head_[0]) | std::uint32_t(head_[1]) << 8 | std::uint32_t(head_[2]) << 16 |
                               std::uint32_t(head_[3]) << 24);
            name_length_ = std::size_t(head_[4]) | std::size_t(head_[5]) << 8;
            if (name_length_ > kCauseNameMax) {
                spoilt_ = true;
                return;
            }
            state_ = name_length_ ? kName : kIdle;
            return;
        }
        if (state_ == kName) {
            cause_.file.push_back(char(b));
            if (cause_.file.size() == name_length_) state_ = kIdle;
            return;
        }
        if (b <= 100) {
            progress(int(b));
        } else if (b == kCause) {
            state_ = kHead;
            got_ = 0;
            cause_ = KitFailure{};
        } else {
            outcome_ = b;
        }
    }
    // The final byte, or -1 when none came (or the answer was spoilt).
    int outcome() const { return spoilt_ || state_ != kIdle ? -1 : outcome_; }
    const KitFailure& cause() const { return cause_; }

private:
    enum State { kIdle, kHead, kName } state_ = kIdle;
    unsigned char head_[kCauseHead] = {};
    std::size_t got_ = 0, name_length_ = 0;
    KitFailure cause_;
    int outcome_ = -1;
    bool spoilt_ = false;
};

// Bytes read and written by the process so far (from /proc); 0 when unknown.
unsigned long long IoCount(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", int(pid));
    std::FILE* f = std::fopen(path, "re");
    if (!f) return 0;
    unsigned long long total = 0, value = 0;
    char key[32];
    while (std::fscanf(f, "%31[^:]: %llu\n", key, &value) == 2)
        if (std::strcmp(key, "rchar") == 0 || std::strcmp(key, "wchar") == 0) total += value;
    std::fclose(f);
    return total;
}

// The converting process, ended and reaped when the host leaves early.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {
        CleanupRegistry::instance().set_worker(pid);
#ifdef SYS_pidfd_open
        pidfd_ = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    }
    ~Child() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            wait(true);
        }
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    int pidfd() const { return pidfd_; }
    bool reaped() const { return reaped_; }
    int status() const { return status_; }

    // Reaps the process when it has ended (or waits for it when block).
    // Under the registry's lock, so that the signal watcher never signals
    // a process id that is already free again.
    bool wait(bool block) {
        if (reaped_) return true;
        std::lock_guard lock(CleanupRegistry::instance().mutex());
        for (;;) {
            const pid_t r = ::waitpid(pid_, &status_, block ? 0 : WNOHANG);
            if (r < 0 && errno == EINTR) continue;
            if (r == pid_ || (r < 0 && errno == ECHILD)) {
                reaped_ = true;
                CleanupRegistry::instance().set_worker(0);
            }
            return reaped_;
        }
    }

private:
    pid_t pid_;
    int pidfd_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

} // namespace

bool RunKitProcess(const std::string& kit_path, const std::string& kit_name, const std::string& dump_path,
                   const std::string& prefix, const KitProcessSettings& settings, KitFailure* failure) {
    if (prefix.size() >= kKitPathRoom)
        throw HostError(kExitConversion, "output folder path too long for the kit: " + prefix);
    const std::string program = settings.program.empty() ? ProgramPath() : settings.program;
    const pid_t parent = ::getpid();
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<std::string> args = {program,   std::string(kKitProcessMode),
                                     std::to_string(parent), std::to_string(settings.poll_interval_ms),
                                     kit_path,  dump_path,
                                     prefix};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw HostError(kExitConversion, SystemMessage("cannot start the conversion", errno));
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw HostError(kExitConversion, SystemMessage("cannot start the conversion", err));
    }
    if (pid == 0) {
        if (fds[1] == kPipeFd) ::fcntl(kPipeFd, F_SETFD, 0);
        else if (::dup2(fds[1], kPipeFd) < 0) ::_exit(127);
        // Ends with the host.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        // Ctrl-C reaches the whole process group; the host alone answers
        // the termination signals (it ends this process and cleans up), so
        // they stay blocked here.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGINT);
        sigaddset(&term, SIGTERM);
        sigaddset(&term, SIGHUP);
        ::sigprocmask(SIG_SETMASK, &term, nullptr);
        // The host ignores SIGPIPE; the kit gets the usual disposition.
        // SIGXFSZ stays ignored: a write of the kit beyond the file size
        // limit fails (EFBIG) and the kit records it as a failed write.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        ::sigaction(SIGPIPE, &default_action, nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    const int in = fds[0];
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
    Child child(pid);

    AnswerReader answer;
    int last_progress = -1;
    bool pipe_open = true;
    unsigned long long io = IoCount(pid);
    Clock::time_point last_sign = Clock::now();
    auto drain = [&] {
        unsigned char buf[256];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) pipe_open = false;
            if (n <= 0) return;
            for (ssize_t i = 0; i < n; ++i)
                answer.feed(buf[i], [&](int p) {
                    if (p != last_progress) last_sign = Clock::now();
                    last_progress = p;
                    if (settings.progress) settings.progress(p);
                });
        }
    };
    try {
        while (!child.reaped()) {
            pollfd pfd[2];
            nfds_t count = 0;
            if (pipe_open) pfd[count++] = {in, POLLIN, 0};
            if (child.pidfd() >= 0) pfd[count++] = {child.pidfd(), POLLIN, 0};
            if (::poll(pfd, count, kWatchTickMs) < 0 && errno != EINTR)
                throw HostError(kExitConversion, SystemMessage("cannot watch the conversion", errno));
            if (pipe_open) drain();
            if (child.wait(false)) break;
            const unsigned long long now_io = IoCount(pid);
            if (now_io != io) {
                io = now_io;
                last_sign = Clock::now();
            }
            if (settings.stall_timeout_s > 0 && Clock::now() - last_sign >= std::chrono::seconds(settings.stall_timeout_s)) {
                ::kill(pid, SIGKILL);
                child.wait(true);
                throw HostError(kExitConversion, "the kit " + kit_name +
                                                     " stopped responding: no progress and no output for " +
                                                     std::to_string(settings.stall_timeout_s) + " s");
            }
        }
        // What the process sent before it ended is in the pipe already.
        drain();
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    const int status = child.status();
    if (WIFSIGNALED(status))
        throw HostError(kExitConversion, "the kit " + kit_name + " crashed during the conversion (signal " +
                                             std::to_string(WTERMSIG(status)) + ", " + ::strsignal(WTERMSIG(status)) + ")");
    const int outcome = answer.outcome();
    if (outcome < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw HostError(kExitConversion, "the kit " + kit_name + " ended the conversion without finishing it" +
                                             (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")" : ""));
    if (outcome == kDoneOk) return true;
    if (failure) *failure = answer.cause();
    return false;
}

std::string KitFailureMessage(const std::string& kit_name, const KitFailure& failure, const std::string& prefix,
                              const std::string& work_dir) {
    if (failure.error <= 0) return "the kit " + kit_name + " reported a failed conversion";
    std::string file = failure.file;
    if (!prefix.empty() && file.compare(0, prefix.size(), prefix) == 0) file.erase(0, prefix.size());
    if (file.size() > kShownNameMax) file = file.substr(0, kShownNameMax) + "...";
    file = file.empty() ? "its files" : Printable(Cp1251ToUtf8(file));
    return SystemMessage("the kit " + kit_name + " could not write " + file + " in the work folder " + work_dir,
                         failure.error);
}

void KitProcessMain(int argc, char** argv) {
    // qvbconv --kit-process PARENT_PID POLL_MS KIT DUMP PREFIX
    if (argc != 7 || ::fcntl(kPipeFd, F_GETFD) < 0) {
        std::fputs("qvbconv: --kit-process is only for qvbconv itself\n", stderr);
        ::_exit(kExitUsage);
    }
    // The host may have ended before this process took its parent's death signal.
    if (::getppid() != pid_t(std::atol(argv[2]))) ::_exit(kExitInternal);
    std::signal(SIGXFSZ, SIG_IGN);
    const int poll_ms = std::atoi(argv[3]);
    int code = 0;
    try {
        KitLibrary kit(argv[4]);
        // The calling order the kit is made for: the dump path, the name, the conversion.
        kit.set_qvb_name(argv[5]);
        (void)kit.get_qvd_name();
        bool ok;
        {
            ProgressPoller poller([&kit] { return kit.get_progress(); }, [](int p) { SendByte((unsigned char)p); },
                                  std::chrono::milliseconds(poll_ms > 0 ? poll_ms : 100));
            ok = kit.generate_files(argv[6]);
            poller.stop();
        }
        if (!ok) SendCause(kit);
        SendByte(ok ? kDoneOk : kDoneFailed);
    } catch (const HostError& e) {
        std::fprintf(stderr, "qvbconv: %s\n", e.what());
        code = kExitInternal;
    } catch (...) {
        code = kExitInternal;
    }
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace qvx::host
