#include "kit_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "cleanup.h"
#include "cp1251_text.h"
#include "file_util.h"
#include "held_dump.h"
#include "host_error.h"
#include "kit_library.h"
#include "out_of_memory.h"
#include "progress.h"

namespace qvx::host {
namespace {

// Records on the pipe from the kit's process, each a tag byte and what the
// tag says follows (lengths and numbers little-endian):
//   0..100       the kit's progress
//   kLoaded      the kit is loaded
//   kName        length (2 bytes, at most kQvdNameRoom), the proposed name
//   kCause       errno (4 bytes, signed), length (2 bytes, at most
//                kCauseNameMax), the file the kit could not write
//   kDoneOk, kDoneFailed   what _dll_generate_files returned
//   kFailure     exit code (1 byte), length (2 bytes, at most
//                kFailureTextMax), the message: the process cannot go on
//                (the kit cannot be loaded, memory ran out)
//   kNotStarted  errno (4 bytes): the program could not be started
// The prefix goes the other way: its length (2 bytes, below kKitPathRoom)
// and the prefix; the end of that pipe before it means "no conversion".
constexpr unsigned char kNotStarted = 0xF9, kLoaded = 0xFA, kName = 0xFB, kFailure = 0xFC, kCause = 0xFD,
                        kDoneOk = 0xFE, kDoneFailed = 0xFF;
constexpr std::size_t kCauseNameMax = kOutputErrorRoom, kFailureTextMax = 4096;
// The longest file name a message shows.
constexpr std::size_t kShownNameMax = 255;
// The descriptors of the kit's process: the pipe to the host, the one from
// it, the dump.
constexpr int kAnswerFd = 3, kCommandFd = 4, kDumpFd = 5;
// How often the host looks at the process when nothing else wakes it.
constexpr int kWatchTickMs = 200;

using Clock = std::chrono::steady_clock;

void Put16(unsigned char* p, std::size_t v) {
    p[0] = (unsigned char)(v);
    p[1] = (unsigned char)(v >> 8);
}

void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// --- the kit's process ---

// Between fork and exec: tells the host through fd (the pipe's end) why the
// program could not be started, and ends.
[[noreturn]] void NotStarted(int fd, int err) {
    unsigned char record[5] = {kNotStarted};
    Put32(record + 1, std::uint32_t(err));
    (void)!::write(fd, record, sizeof record);
    ::_exit(127);
}

void SendBytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const ssize_t k = ::write(kAnswerFd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;
        p += k;
        n -= std::size_t(k);
    }
}

void SendByte(unsigned char b) { SendBytes(&b, 1); }

// A record of a tag, a head and a text cut to max bytes; allocates nothing.
void SendText(const unsigned char* head, std::size_t head_size, const char* text, std::size_t max) {
    std::size_t n = std::strlen(text);
    if (n > max) n = max;
    unsigned char record[8];
    std::memcpy(record, head, head_size);
    Put16(record + head_size, n);
    SendBytes(record, head_size + 2);
    SendBytes(text, n);
}

void SendFailure(int code, const char* message) {
    const unsigned char head[] = {kFailure, (unsigned char)code};
    SendText(head, sizeof head, message, kFailureTextMax);
}

// The kit's cause of a failed conversion, when it gives one.
// A file below kit_prefix is named below prefix, as the host gave it.
void SendCause(KitLibrary& kit, const std::string& kit_prefix, const std::string& prefix) {
    if (!kit.has_output_error()) return;
    std::string file;
    const std::uint32_t error = std::uint32_t(kit.get_output_error(file));
    if (file.compare(0, kit_prefix.size(), kit_prefix) == 0) file.replace(0, kit_prefix.size(), prefix);
    unsigned char head[5] = {kCause};
    Put32(head + 1, error);
    SendText(head, sizeof head, file.c_str(), kCauseNameMax);
}

// The prefix from the host; false when the host wants no conversion.
bool ReadPrefix(std::string& prefix) {
    auto read_all = [](void* data, std::size_t n) {
        auto* p = static_cast<unsigned char*>(data);
        while (n > 0) {
            const ssize_t k = ::read(kCommandFd, p, n);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            p += k;
            n -= std::size_t(k);
        }
        return true;
    };
    unsigned char length[2];
    if (!read_all(length, 2)) return false;
    prefix.assign(std::size_t(length[0]) | std::size_t(length[1]) << 8, '\0');
    return prefix.size() < kKitPathRoom && read_all(prefix.data(), prefix.size());
}

// The path the kit opens the dump by: one that leads to the descriptor the
// host holds, so that the kit reads that file whatever takes the dump's
// name meanwhile; the dump's own path when there is no such descriptor or
// /proc does not lead to it.
std::string DumpPathForKit(const std::string& dump_path) {
    struct stat held, pinned;
    const std::string path = "/proc/self/fd/" + std::to_string(kDumpFd);
    if (::fstat(kDumpFd, &held) == 0 && ::stat(path.c_str(), &pinned) == 0 && held.st_dev == pinned.st_dev &&
        held.st_ino == pinned.st_ino)
        return path;
    return dump_path;
}

// --- the host's side ---

// Reads the records of the pipe byte by byte. Bounded: a length beyond its
// record's limit, or a byte that starts no record, spoils the answer, and
// nothing more is taken from it.
class AnswerReader {
public:
    template <class Progress>
    void feed(unsigned char b, Progress&& progress) {
        if (spoilt_) return;
        if (tag_ == 0) {
            start(b, progress);
            return;
        }
        if (got_ < head_size_) {
            head_[got_++] = b;
            if (got_ == head_size_) headed();
            return;
        }
        body_.push_back(char(b));
        if (body_.size() == body_length_) finished();
    }

    bool spoilt() const { return spoilt_; }
    bool loaded() const { return loaded_; }
    bool has_name() const { return has_name_; }
    const std::string& name() const { return name_; }
    // The final byte of a conversion, or -1 when none came (or the answer
    // was spoilt, or cut short).
    int outcome() const { return spoilt_ || tag_ != 0 ? -1 : outcome_; }
    const KitFailure& cause() const { return cause_; }
    bool has_failure() const { return failure_code_ >= 0; }
    int failure_code() const { return failure_code_; }
    const std::string& failure_text() const { return failure_text_; }
    int not_started() const { return not_started_; }  // the errno, 0: none

private:
    template <class Progress>
    void start(unsigned char b, Progress& progress) {
        if (b <= 100) {
            progress(int(b));
            return;
        }
        switch (b) {
        case kLoaded: loaded_ = true; return;
        case kDoneOk:
        case kDoneFailed: outcome_ = b; return;
        case kName: expect(b, 0, 2, kQvdNameRoom); return;
        case kCause: expect(b, 4, 2, kCauseNameMax); return;
        case kFailure: expect(b, 1, 2, kFailureTextMax); return;
        case kNotStarted: expect(b, 4, 0, 0); return;
        default: spoilt_ = true;
        }
    }
    void expect(unsigned char tag, std::size_t fixed, std::size_t length_bytes, std::size_t max) {
        tag_ = tag;
        fixed_ = fixed;
        head_size_ = fixed + length_bytes;
        max_ = max;
        got_ = 0;
        body_.clear();
    }
    void headed() {
        body_length_ = head_size_ > fixed_ ? std::size_t(head_[fixed_]) | std::size_t(head_[fixed_ + 1]) << 8 : 0;
        if (body_length_ > max_) {
            spoilt_ = true;
            return;
        }
        if (body_length_ == 0) finished();
    }
    void finished() {
        switch (tag_) {
        case kName:
            name_ = body_;
            has_name_ = true;
            break;
        case kCause:
            cause_.error = int(Get32(head_));
            cause_.file = body_;
            break;
        case kFailure:
            failure_code_ = head_[0];
            failure_text_ = body_;
            break;
        case kNotStarted:
            not_started_ = int(Get32(head_));
            if (not_started_ == 0) not_started_ = EIO;
            break;
        }
        tag_ = 0;
    }

    unsigned char tag_ = 0;  // of the record being read; 0: between records
    unsigned char head_[8] = {};
    std::size_t fixed_ = 0, head_size_ = 0, got_ = 0, max_ = 0, body_length_ = 0;
    std::string body_;
    bool spoilt_ = false, loaded_ = false, has_name_ = false;
    std::string name_;
    int outcome_ = -1;
    KitFailure cause_;
    int failure_code_ = -1;
    std::string failure_text_;
    int not_started_ = 0;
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

// The kit's process, ended and reaped when the host leaves early.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {
        CleanupRegistry::instance().set_worker(pid);
#ifdef SYS_pidfd_open
        pidfd_.reset(int(::syscall(SYS_pidfd_open, pid, 0)));
#endif
    }
    ~Child() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            wait(true);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    int pidfd() const { return pidfd_.get(); }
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
    UniqueFd pidfd_;
    int status_ = 0;
    bool reaped_ = false;
};

// The signs of life of the kit's process: a new progress value, or reading
// and writing (counted by the system). The stall timeout runs from the last.
class StallTimer {
public:
    explicit StallTimer(pid_t pid) : pid_(pid), io_(IoCount(pid)), last_sign_(Clock::now()) {}
    void progressed() { last_sign_ = Clock::now(); }
    // Looks at the process's reading and writing; true once it has shown no
    // sign of life for timeout_s seconds (0: never).
    bool stalled(int timeout_s) {
        const unsigned long long io = IoCount(pid_);
        if (io != io_) {
            io_ = io;
            last_sign_ = Clock::now();
        }
        return timeout_s > 0 && Clock::now() - last_sign_ >= std::chrono::seconds(timeout_s);
    }

private:
    pid_t pid_;
    unsigned long long io_;
    Clock::time_point last_sign_;
};

} // namespace

struct KitProcess::State {
    std::optional<Child> child;
    UniqueFd answers;   // read end, non-blocking
    UniqueFd commands;  // write end
    bool pipe_open = true;
    AnswerReader answer;
    int last_progress = -1;

    // Waits until the pipe has something, the process has ended, or a tick
    // has gone by.
    void wait_for_news(const std::string& name) {
        pollfd pfd[2];
        nfds_t count = 0;
        if (pipe_open) pfd[count++] = {answers.get(), POLLIN, 0};
        if (child->pidfd() >= 0) pfd[count++] = {child->pidfd(), POLLIN, 0};
        if (::poll(pfd, count, kWatchTickMs) < 0 && errno != EINTR)
            throw HostError(kExitConversion, SystemMessage("cannot watch the process of the kit " + name, errno));
    }

    // Takes what the pipe holds now, handing on each new progress value;
    // notes the end of the pipe.
    void read_answers(const std::function<void(int)>& progress, StallTimer& timer) {
        if (!pipe_open) return;
        unsigned char buf[256];
        for (;;) {
            const ssize_t n = ::read(answers.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) pipe_open = false;
            if (n <= 0) return;
            for (ssize_t i = 0; i < n; ++i)
                answer.feed(buf[i], [&](int p) {
                    if (p != last_progress) timer.progressed();
                    last_progress = p;
                    if (progress) progress(p);
                });
        }
    }

    // Before the conversion the process answers and waits: its answer (or
    // what stands for one) ends the watch.
    bool answered(bool to_the_end) const {
        return !to_the_end &&
               (answer.has_name() || answer.has_failure() || answer.not_started() != 0 || answer.spoilt());
    }
};

KitProcess::KitProcess(const std::string& kit_path, const HeldDump& dump, const KitProcessSettings& settings)
    : name_(KitName(kit_path)), dump_(dump), settings_(settings), state_(std::make_unique<State>()) {
    const std::string program = settings.program.empty() ? ProgramPath() : settings.program;
    const pid_t parent = ::getpid();
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<std::string> args = {program, std::string(kKitProcessMode), std::to_string(parent),
                                     std::to_string(settings.poll_interval_ms), kit_path, dump.path()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int answer_pipe[2], command_pipe[2];
    if (::pipe2(answer_pipe, O_CLOEXEC) != 0)
        throw HostError(kExitConversion, SystemMessage("cannot start the process of the kit " + name_, errno));
    UniqueFd answers[2] = {UniqueFd(answer_pipe[0]), UniqueFd(answer_pipe[1])};
    if (::pipe2(command_pipe, O_CLOEXEC) != 0)
        throw HostError(kExitConversion, SystemMessage("cannot start the process of the kit " + name_, errno));
    UniqueFd commands[2] = {UniqueFd(command_pipe[0]), UniqueFd(command_pipe[1])};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The descriptors of the kit's process: first above the ones they
        // go to, so that none is lost on the way, then in place (without
        // close-on-exec).
        const int from[3] = {answers[1].get(), commands[0].get(), dump.fd()};
        int high[3] = {-1, -1, -1};
        for (int i = 0; i < 3; ++i)
            if (from[i] >= 0 && (high[i] = ::fcntl(from[i], F_DUPFD_CLOEXEC, 10)) < 0)
                NotStarted(from[0], errno == EINVAL ? EMFILE : errno);  // EINVAL: a limit of 10 or less
        for (int i = 0; i < 3; ++i) {
            if (high[i] >= 0) {
                if (::dup2(high[i], kAnswerFd + i) < 0) NotStarted(high[0], errno);
            } else {
                ::close(kAnswerFd + i);
            }
        }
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
        unsigned char record[5] = {kNotStarted};
        Put32(record + 1, std::uint32_t(errno));
        SendBytes(record, sizeof record);
        ::_exit(127);
    }
    const int fork_error = errno;
    answers[1].reset();
    commands[0].reset();
    state_->answers = std::move(answers[0]);
    state_->commands = std::move(commands[1]);
    if (pid < 0) throw HostError(kExitConversion, SystemMessage("cannot start the process of the kit " + name_, fork_error));
    ::fcntl(state_->answers.get(), F_SETFL, ::fcntl(state_->answers.get(), F_GETFL) | O_NONBLOCK);
    state_->child.emplace(pid);
    watch_and_check(false);
}

void KitProcess::watch_and_check(bool to_the_end) {
    // A dump that changed explains whatever the kit did with it.
    try {
        watch(to_the_end);
    } catch (const HostError&) {
        dump_.check_unchanged();
        throw;
    }
    dump_.check_unchanged();
}

KitProcess::~KitProcess() = default;

void KitProcess::watch(bool to_the_end) {
    State& s = *state_;
    Child& child = *s.child;
    StallTimer timer(child.pid());
    while (!child.reaped() && !s.answered(to_the_end)) {
        s.wait_for_news(name_);
        s.read_answers(settings_.progress, timer);
        if (s.answered(to_the_end) || child.wait(false)) break;
        if (timer.stalled(settings_.stall_timeout_s)) end_stalled();
    }
    // What the process sent before it ended is in the pipe already.
    s.read_answers(settings_.progress, timer);
    take_answer(to_the_end);
}

void KitProcess::end_stalled() {
    Child& child = *state_->child;
    ::kill(child.pid(), SIGKILL);
    child.wait(true);
    throw HostError(kExitConversion, "the kit " + name_ + " stopped responding: no progress and no output for " +
                                         std::to_string(settings_.stall_timeout_s) + " s");
}

void KitProcess::take_answer(bool to_the_end) {
    const AnswerReader& a = state_->answer;
    const Child& child = *state_->child;
    if (a.not_started() != 0)
        throw HostError(kExitConversion, SystemMessage("cannot start the process of the kit " + name_, a.not_started()));
    if (a.has_failure()) {
        const int code = a.failure_code();
        const bool known = code == kExitDump || code == kExitKitMissing || code == kExitKitExport;
        throw HostError(known ? code : kExitConversion, Printable(a.failure_text()));
    }
    if (!to_the_end && a.has_name()) {
        proposed_name_ = a.name();
        return;
    }
    // What the kit was doing when its process ended without its answer.
    const char* when = to_the_end   ? " during the conversion"
                       : a.loaded() ? " while it proposed the archive name"
                                    : " while it was loaded";
    const int status = child.status();
    if (child.reaped() && WIFSIGNALED(status))
        throw HostError(kExitConversion, "the kit " + name_ + " crashed" + when + " (signal " +
                                             std::to_string(WTERMSIG(status)) + ", " + ::strsignal(WTERMSIG(status)) + ")");
    if (to_the_end) return;  // convert() tells how it ended
    if (a.spoilt()) throw HostError(kExitConversion, "the kit " + name_ + " spoilt its process's answer" + when);
    throw HostError(kExitConversion, "the kit " + name_ + " ended" + when +
                                         (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")" : ""));
}

bool KitProcess::convert(const HeldFolder& work, KitFailure* failure) {
    // The work folder as the kit's process finds it: through this process's
    // descriptor of it in /proc, which that process opens for its own.
    // The process id as /proc counts it: in a pid namespace that sees the
    // /proc of another, getpid() names another process there.
    char self[32] = {};
    const ssize_t n = ::readlink("/proc/self", self, sizeof self - 1);
    const std::string pid = n > 0 ? std::string(self, std::size_t(n)) : std::to_string(::getpid());
    const std::string prefix = "/proc/" + pid + "/fd/" + std::to_string(work.fd()) + "/";
    if (prefix.size() >= kKitPathRoom)
        throw HostError(kExitConversion, "output folder path too long for the kit: " + prefix);
    State& s = *state_;
    std::vector<unsigned char> record(2);
    Put16(record.data(), prefix.size());
    record.insert(record.end(), prefix.begin(), prefix.end());
    // A process that has ended meanwhile does not read it: the watch tells.
    for (std::size_t done = 0; done < record.size() && s.commands;) {
        const ssize_t k = ::write(s.commands.get(), record.data() + done, record.size() - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        done += std::size_t(k);
    }
    s.commands.reset();
    watch_and_check(true);
    Child& child = *s.child;
    const int status = child.status();
    const int outcome = s.answer.outcome();
    if (outcome < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw HostError(kExitConversion, "the kit " + name_ + " ended the conversion without finishing it" +
                                             (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")" : ""));
    if (outcome == kDoneOk) return true;
    if (failure) {
        *failure = s.answer.cause();
        if (failure->file.compare(0, prefix.size(), prefix) == 0) failure->file.erase(0, prefix.size());
    }
    return false;
}

bool ProcMounted() {
    struct statfs fs {};
    return ::statfs("/proc/self", &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

void RequireProc() {
    if (ProcMounted()) return;
    throw HostError(kExitConversion, "/proc is not mounted (the proc file system): the process of the kit is started "
                                     "and given the dump and its work folder through it");
}

std::string KitFailureMessage(const std::string& kit_name, const KitFailure& failure, const std::string& work_dir) {
    if (failure.error <= 0) return "the kit " + kit_name + " reported a failed conversion";
    std::string file = failure.file;
    if (file.size() > kShownNameMax) file = file.substr(0, kShownNameMax) + "...";
    file = file.empty() ? "its files" : Printable(Cp1251ToUtf8(file));
    return SystemMessage("the kit " + kit_name + " could not write " + file + " in the work folder " + work_dir,
                         failure.error);
}

void KitProcessMain(int argc, char** argv) {
    // qvbconv --kit-process PARENT_PID POLL_MS KIT DUMP
    if (argc != 6 || ::fcntl(kAnswerFd, F_GETFD) < 0 || ::fcntl(kCommandFd, F_GETFD) < 0) {
        std::fputs("qvbconv: --kit-process is only for qvbconv itself\n", stderr);
        ::_exit(kExitUsage);
    }
    // The host may have ended before this process took its parent's death signal.
    if (::getppid() != pid_t(std::atol(argv[2]))) ::_exit(kExitInternal);
    std::signal(SIGXFSZ, SIG_IGN);
    const int poll_ms = std::atoi(argv[3]);
    int code = 0;
    // Composed before anything can run out of memory.
    char out_of_memory[512];
    std::snprintf(out_of_memory, sizeof out_of_memory, "out of memory in the process of the kit %s", argv[4]);
    try {
        KitLibrary kit(argv[4]);
        SendByte(kLoaded);
        // The calling order the kit is made for: the dump path, the name, the conversion.
        kit.set_qvb_name(DumpPathForKit(argv[5]));
        const std::string name = kit.get_qvd_name();
        const unsigned char head[] = {kName};
        SendText(head, sizeof head, name.c_str(), kQvdNameRoom);
        std::string prefix;
        if (ReadPrefix(prefix)) {
            // The kit writes into the work folder through this process's own
            // descriptor of it, whatever takes the folder's name meanwhile.
            const UniqueFd work(::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!work) throw HostError(kExitConversion, SystemMessage("cannot open the work folder " + prefix, errno));
            const std::string kit_prefix = "/proc/self/fd/" + std::to_string(work.get()) + "/";
            bool ok;
            {
                ProgressPoller poller([&kit] { return kit.get_progress(); }, [](int p) { SendByte((unsigned char)p); },
                                      std::chrono::milliseconds(poll_ms > 0 ? poll_ms : 100));
                ok = kit.generate_files(kit_prefix);
                poller.stop();
            }
            if (!ok) SendCause(kit, kit_prefix, prefix);
            SendByte(ok ? kDoneOk : kDoneFailed);
        }
    } catch (const HostError& e) {
        SendFailure(e.code(), e.what());
        code = kExitInternal;
    } catch (const std::bad_alloc&) {
        SendFailure(kExitConversion, out_of_memory);
        code = kExitInternal;
    } catch (const std::system_error& e) {
        char why[256], text[kFailureTextMax];
        ThreadStartFailure(e.code().value(), why, sizeof why);
        std::snprintf(text, sizeof text, "the process of the kit %s cannot start a thread: %s", argv[4], why);
        SendFailure(kExitConversion, text);
        code = kExitInternal;
    } catch (...) {
        code = kExitInternal;
    }
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace qvx::host
