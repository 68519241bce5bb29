#include "xsl_producer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "messages.h"
#include "xsl_protocol.h"

#ifndef QVX_XSLT_FROM_BIN
#define QVX_XSLT_FROM_BIN "../lib/quarvex"
#endif

namespace qvx {

namespace {

using xslproto::TXslOutcome;
using Clock = std::chrono::steady_clock;

constexpr char kProgramName[] = "quarvex-xslt";

// A process's CPU time is held to what is left of the report's by a timer
// of its own CPU time (ITIMER_PROF, which the process keeps across its exec
// and which ends it with SIGPROF), to the kernel's tick. The kernel's limit
// of CPU time counts whole seconds: set a second beyond, it only stands
// behind the timer.
int cpuSecondsBehind(qint64 ms) { return int((std::max<qint64>(ms, 1) + 999) / 1000) + 1; }

// The descriptors the style sheet process may open besides its three.
constexpr rlim_t kMaxFiles = 16;

// AddressSanitizer's allocator maps far more address space than a program
// uses: built with it, the process is left without a limit of address space.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

std::mutex gLimitsMutex;
TXslLimits gLimits;

TXslResult stoppedResult(TXslStop stop, const QString& why) {
    TXslResult r;
    r.Stopped = true;
    r.Stop = stop;
    r.Why = why;
    r.Error = QStringLiteral("преобразование прервано: ") + why;
    return r;
}

TXslResult stoppedResult(TXslStop stop) { return stoppedResult(stop, XslStopText(stop)); }

TXslResult resultOf(TXslOutcome outcome, QByteArray&& output) {
    TXslResult r;
    switch (outcome) {
    case TXslOutcome::Done:
        r.Ok = true;
        r.Output = QString::fromUtf8(output);
        break;
    case TXslOutcome::SheetUnreadable: r.Error = QStringLiteral("таблица стилей не читается"); break;
    case TXslOutcome::SheetError: r.Error = QStringLiteral("ошибка в таблице стилей"); break;
    case TXslOutcome::SourceUnreadable: r.Error = QStringLiteral("нет исходного документа"); break;
    case TXslOutcome::Failed: r.Error = QStringLiteral("ошибка преобразования"); break;
    case TXslOutcome::OutputFailed: r.Error = QStringLiteral("ошибка вывода"); break;
    case TXslOutcome::StepsSpent: r = stoppedResult(TXslStop::Steps); break;
    case TXslOutcome::MemoryRefused: r = stoppedResult(TXslStop::Memory); break;
    case TXslOutcome::OutputOver: r = stoppedResult(TXslStop::Output); break;
    }
    return r;
}

// ---------------------------------------------------------------- the process

struct TChildLimit {
    int Resource;
    rlimit Limit;
};

// What the child between its start and exec is given, all made before:
// the child shares the program's memory and makes only system calls.
struct TChildPlan {
    int Socket = -1;
    int Report = -1;  // write end of the pipe that tells why exec failed
    const char* Program = nullptr;
    char* const* Argv = nullptr;
    char* const* Envp = nullptr;
    const TChildLimit* Limits = nullptr;
    int LimitCount = 0;
    itimerval CpuTimer{};  // ITIMER_PROF: the CPU time it may take
    pid_t Parent = 0;
};

[[noreturn]] void childFailed(int report, int error) {
    if (report >= 0) (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void runChild(const TChildPlan& p) {
    // The two descriptors kept, first above the three they go to.
    const int report = ::fcntl(p.Report, F_DUPFD_CLOEXEC, 3);
    const int socket = ::fcntl(p.Socket, F_DUPFD_CLOEXEC, 3);
    if (report < 0 || socket < 0) childFailed(report >= 0 ? report : p.Report, errno);
    if (::dup2(socket, 0) < 0 || ::dup2(socket, 1) < 0) childFailed(report, errno);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) childFailed(report, errno);
    if (null == 2 ? ::fcntl(2, F_SETFD, 0) < 0 : ::dup2(null, 2) < 0) childFailed(report, errno);
    // Every other descriptor of the program is closed at exec.
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0) {
        rlimit files{};
        const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                               ? std::min<rlim_t>(files.rlim_cur, 1u << 20)
                               : 1u << 16;
        for (int fd = 3; rlim_t(fd) < top; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // The usual signals: nothing of the program's handling or blocking.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // It ends with the thread that started it; nothing it runs gains
    // privileges.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != p.Parent) ::_exit(127);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) childFailed(report, errno);
    for (int i = 0; i < p.LimitCount; ++i)
        if (::setrlimit(p.Limits[i].Resource, &p.Limits[i].Limit) != 0) childFailed(report, errno);
    // Last: from here on its CPU time counts; it keeps the timer across exec.
    if (::setitimer(ITIMER_PROF, &p.CpuTimer, nullptr) != 0) childFailed(report, errno);
    ::execve(p.Program, p.Argv, p.Envp);
    childFailed(report, errno);
}

int childMain(void* plan) { runChild(*static_cast<const TChildPlan*>(plan)); }

// The stack of the child until its exec.
constexpr std::size_t kChildStack = 64 << 10;

// The limit res at value, within what this process may set (its hard limit).
TChildLimit limitOf(int res, rlim_t soft, rlim_t hard) {
    rlimit now{};
    if (::getrlimit(res, &now) == 0 && now.rlim_max != RLIM_INFINITY) {
        hard = std::min(hard, now.rlim_max);
        soft = std::min(soft, hard);
    }
    return {res, {soft, hard}};
}

class TWorker {
public:
    TWorker() = default;
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;
    ~TWorker() { End(); }

    // Starts the program with the limits and cpuMs of CPU time; false with
    // the errno of the failure when it could not be started (deadline: for
    // exec's answer).
    bool Start(const QByteArray& program, const TXslLimits& limits, qint64 cpuMs, Clock::time_point deadline,
               int& error) {
        int sv[2], report[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            error = errno;
            return false;
        }
        if (::pipe2(report, O_CLOEXEC) != 0) {
            error = errno;
            ::close(sv[0]);
            ::close(sv[1]);
            return false;
        }
        const rlim_t as = kLimitAddressSpace ? rlim_t(std::max<qint64>(limits.AddressSpace, 1)) : RLIM_INFINITY;
        const rlim_t stack = rlim_t(std::max<qint64>(limits.Stack, 1));
        const TChildLimit childLimits[] = {
            limitOf(RLIMIT_CORE, 0, 0),
            limitOf(RLIMIT_FSIZE, 0, 0),
            limitOf(RLIMIT_NOFILE, kMaxFiles, kMaxFiles),
            limitOf(RLIMIT_AS, as, as),
            limitOf(RLIMIT_STACK, stack, stack),
            // Behind the timer: at the soft limit SIGXCPU ends it, a second
            // later SIGKILL.
            limitOf(RLIMIT_CPU, rlim_t(cpuSecondsBehind(cpuMs)), rlim_t(cpuSecondsBehind(cpuMs)) + 1),
        };
        cpuMs = std::max<qint64>(cpuMs, 1);
        char* const argv[] = {const_cast<char*>(program.constData()), nullptr};
        char* const envp[] = {nullptr};
        TChildPlan plan;
        plan.Socket = sv[1];
        plan.Report = report[1];
        plan.Program = program.constData();
        plan.Argv = argv;
        plan.Envp = envp;
        plan.Limits = childLimits;
        plan.LimitCount = int(std::size(childLimits));
        plan.CpuTimer.it_value.tv_sec = time_t(cpuMs / 1000);
        plan.CpuTimer.it_value.tv_usec = suseconds_t(cpuMs % 1000 * 1000);
        plan.Parent = ::getpid();
        // The child shares the program's memory until its exec (as
        // posix_spawn does), so that starting it costs the same however
        // much memory the program holds; meanwhile this thread waits, and
        // no signal reaches a handler of the program in the child.
        std::vector<char> childStack(kChildStack);
        sigset_t all, old;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &old);
        const pid_t pid =
            ::clone(childMain, childStack.data() + childStack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
        const int forkError = errno;
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        ::close(sv[1]);
        ::close(report[1]);
        if (pid < 0) {
            ::close(sv[0]);
            ::close(report[0]);
            error = forkError;
            return false;
        }
        pid_ = pid;
        socket_ = sv[0];
        ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
        // exec closes the report pipe; a number on it is why exec failed.
        int failure = 0;
        const bool answered = readReport(report[0], deadline, failure);
        ::close(report[0]);
        if (!answered || failure != 0) {
            error = answered ? failure : ETIMEDOUT;
            End();
            return false;
        }
        return true;
    }

    pid_t Pid() const { return pid_; }
    int Socket() const { return socket_; }

    // Kills the process when it is still there and reaps it; the CPU time
    // it took is added to cpuMs. A process that has ended already keeps its
    // status: a signal does not reach it any more.
    void End(qint64* cpuMs = nullptr) {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        rusage usage{};
        while (::wait4(pid_, &status_, 0, &usage) < 0 && errno == EINTR) {}
        if (cpuMs)
            *cpuMs += qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
        pid_ = -1;
    }
    int Status() const { return status_; }

private:
    static bool readReport(int fd, Clock::time_point deadline, int& failure) {
        unsigned char buf[sizeof(int)];
        std::size_t got = 0;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd pfd{fd, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, int(std::clamp<long long>(left, 0, 1000)));
            if (ready < 0 && errno != EINTR) return false;
            if (ready <= 0) {
                if (left <= 0) return false;
                continue;
            }
            const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += std::size_t(n);
            if (got == sizeof buf) break;
        }
        failure = 0;
        if (got == sizeof buf) std::memcpy(&failure, buf, sizeof failure);
        if (got > 0 && failure == 0) failure = EIO;
        return true;
    }

    pid_t pid_ = -1;
    int socket_ = -1;
    int status_ = 0;
};

// ---------------------------------------------------------------- the request and the answers

// The parts of a request, sent in order without copying the texts.
class TRequest {
public:
    // The jobs from first to end (not included).
    TRequest(const TXslBatch& batch, quint64 outputLeft, int first, int end) {
        std::string& head = own();
        head.assign(xslproto::kRequestMagic, 4);
        put32(head, xslproto::kProtocolVersion);
        put64(head, outputLeft);
        put32(head, std::uint32_t(batch.Sources.size()));
        addOwn(head);
        for (const QByteArray& s : batch.Sources) addText(s);
        std::string& sheets = own();
        put32(sheets, std::uint32_t(batch.Sheets.size()));
        addOwn(sheets);
        for (const QByteArray& s : batch.Sheets) addText(s);
        std::string& jobs = own();
        put32(jobs, std::uint32_t(end - first));
        for (int i = first; i < end; ++i) {
            put32(jobs, std::uint32_t(i));
            put32(jobs, std::uint32_t(batch.Jobs[i].Source));
            put32(jobs, std::uint32_t(batch.Jobs[i].Sheet));
        }
        addOwn(jobs);
    }

    bool Done() const { return part_ >= parts_.size(); }

    // Sends what the socket takes now; false when the process no longer reads.
    bool Send(int fd) {
        while (!Done()) {
            const auto& [data, size] = parts_[part_];
            const ssize_t n =
                size == offset_ ? 0 : ::send(fd, data + offset_, size - offset_, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
            offset_ += std::size_t(n);
            if (offset_ == size) {
                ++part_;
                offset_ = 0;
            }
        }
        return true;
    }

private:
    static void put32(std::string& s, std::uint32_t v) {
        unsigned char b[4];
        xslproto::Put32(b, v);
        s.append(reinterpret_cast<const char*>(b), 4);
    }
    static void put64(std::string& s, std::uint64_t v) {
        unsigned char b[8];
        xslproto::Put64(b, v);
        s.append(reinterpret_cast<const char*>(b), 8);
    }
    std::string& own() { return owned_.emplace_back(); }
    void addOwn(const std::string& s) { parts_.emplace_back(s.data(), s.size()); }
    void addText(const QByteArray& text) {
        std::string& size = own();
        put64(size, std::uint64_t(text.size()));
        addOwn(size);
        parts_.emplace_back(text.constData(), std::size_t(text.size()));
    }

    std::deque<std::string> owned_;  // the heads; a deque keeps them in place
    std::vector<std::pair<const char*, std::size_t>> parts_;
    std::size_t part_ = 0, offset_ = 0;
};

// The answers of one process, read as they come: the jobs from the first
// it was given, each begun and answered in order. Bounded: an answer out of
// order, an unknown outcome, or an output beyond what is left to the report
// spoils them, and nothing more is taken.
class TAnswers {
public:
    using TBegun = std::function<void(int job)>;
    using TAnswered = std::function<void(int job, TXslOutcome outcome, QByteArray&& output)>;

    TAnswers(int first, int jobs, quint64 outputLeft, TBegun begun, TAnswered answered)
        : next_(first), jobs_(jobs), outputLeft_(outputLeft), begun_(std::move(begun)),
          answered_(std::move(answered)) {}

    int Next() const { return next_; }
    bool Spoilt() const { return spoilt_; }
    bool OutputOver() const { return outputOver_; }

    // False once the answers are spoilt.
    bool Feed(const char* data, std::size_t n) {
        while (n > 0 && !spoilt_) {
            if (bodyLeft_ > 0) {
                const std::size_t take = std::min<quint64>(n, bodyLeft_);
                body_.append(data, qsizetype(take));
                data += take;
                n -= take;
                bodyLeft_ -= take;
                if (bodyLeft_ == 0) finish();
                continue;
            }
            if (got_ == 0) {
                if (next_ >= jobs_) return spoil();
                const auto tag = static_cast<unsigned char>(*data);
                if (tag == xslproto::kBegin && !started_)
                    need_ = 5;
                else if (tag == xslproto::kResult && started_)
                    need_ = 14;
                else
                    return spoil();
            }
            head_[got_++] = static_cast<unsigned char>(*data++);
            --n;
            if (got_ == need_) headed();
        }
        return !spoilt_;
    }

private:
    bool spoil() {
        spoilt_ = true;
        return false;
    }

    void headed() {
        got_ = 0;
        if (xslproto::Get32(head_ + 1) != std::uint32_t(next_)) {
            spoil();
            return;
        }
        if (head_[0] == xslproto::kBegin) {
            started_ = true;
            if (begun_) begun_(next_);
            return;
        }
        if (head_[5] > xslproto::kLastOutcome) {
            spoil();
            return;
        }
        outcome_ = static_cast<TXslOutcome>(head_[5]);
        const quint64 length = xslproto::Get64(head_ + 6);
        if (length > 0 && outcome_ != TXslOutcome::Done) {
            spoil();
            return;
        }
        if (length > outputLeft_) {
            outputOver_ = true;
            spoil();
            return;
        }
        body_.clear();
        body_.reserve(qsizetype(length));
        bodyLeft_ = length;
        if (length == 0) finish();
    }

    void finish() {
        outputLeft_ -= quint64(body_.size());
        answered_(next_, outcome_, std::move(body_));
        body_ = QByteArray();
        ++next_;
        started_ = false;
    }

    int next_, jobs_;
    quint64 outputLeft_;
    TBegun begun_;
    TAnswered answered_;
    unsigned char head_[14] = {};
    std::size_t got_ = 0, need_ = 0;
    bool started_ = false, spoilt_ = false, outputOver_ = false;
    TXslOutcome outcome_ = TXslOutcome::Failed;
    QByteArray body_;
    quint64 bodyLeft_ = 0;
};

// How an exchange with a process ended.
enum class TExchangeEnd { Ended, Spoilt, ReportTime, SheetTime, Cancelled, Failed };

// The sheet a process was working on when it ended (or was ended) before
// its answer.
TXslResult leftOut(TExchangeEnd how, const TAnswers& answers, int status) {
    if (how == TExchangeEnd::ReportTime) return stoppedResult(TXslStop::ReportTime);
    if (how == TExchangeEnd::SheetTime) return stoppedResult(TXslStop::SheetTime);
    if (answers.OutputOver()) return stoppedResult(TXslStop::Output);
    if (answers.Spoilt()) return stoppedResult(TXslStop::Crash, QString::fromUtf8(msg::kXslStopAnswer));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // Its timer of CPU time, or the kernel's limit behind it: what was
        // left of the report's CPU time is spent.
        if (sig == SIGPROF || sig == SIGXCPU) return stoppedResult(TXslStop::ReportCpu);
        return stoppedResult(TXslStop::Crash,
                             QString::fromUtf8(msg::kXslStopCrash) + QString::fromUtf8(msg::kXslStopSignal).arg(sig));
    }
    return stoppedResult(TXslStop::Crash,
                         QString::fromUtf8(msg::kXslStopCrashExit).arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
}


// Sends the request and reads the answers until the process has ended (its
// socket closes), its answers are spoilt, the report's or the running
// sheet's time is over, or the run is cancelled.
TExchangeEnd exchange(TWorker& worker, TRequest& request, TAnswers& answers, Clock::time_point deadline,
                      const Clock::time_point& sheetEnd, TXslCancel* cancel) {
    bool sending = true;
    std::vector<char> buf(1 << 16);
    for (;;) {
        if (answers.Spoilt()) return TExchangeEnd::Spoilt;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return TExchangeEnd::ReportTime;
        if (now >= sheetEnd) return TExchangeEnd::SheetTime;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, sheetEnd) - now).count();
        pollfd pfd[2];
        nfds_t count = 0;
        pfd[count++] = {worker.Socket(), short(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (cancel && cancel->WakeFd() >= 0) pfd[count++] = {cancel->WakeFd(), POLLIN, 0};
        const int ready = ::poll(pfd, count, int(std::clamp<long long>(left, 1, 200)));
        if (cancel && cancel->Cancelled()) return TExchangeEnd::Cancelled;
        if (ready < 0 && errno != EINTR) return TExchangeEnd::Failed;
        if (ready <= 0) continue;
        const short events = pfd[0].revents;
        if (sending && (events & (POLLOUT | POLLERR | POLLHUP))) {
            // A process that no longer reads has ended or is ending: what it
            // answered is read below.
            if (!request.Send(worker.Socket())) {
                sending = false;
            } else if (request.Done()) {
                sending = false;
                ::shutdown(worker.Socket(), SHUT_WR);
            }
        }
        if (!(events & (POLLIN | POLLERR | POLLHUP))) continue;
        for (;;) {
            const ssize_t n = ::recv(worker.Socket(), buf.data(), buf.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) return TExchangeEnd::Ended;
            if (!answers.Feed(buf.data(), std::size_t(n))) break;
        }
    }
}

} // namespace

TXslLimits XslLimits() {
    const std::lock_guard lock(gLimitsMutex);
    return gLimits;
}

void SetXslLimits(const TXslLimits& limits) {
    const std::lock_guard lock(gLimitsMutex);
    gLimits = limits;
}

void ResetXslLimits() { SetXslLimits(TXslLimits()); }

QString XslStopText(TXslStop stop) {
    switch (stop) {
    case TXslStop::None: break;
    case TXslStop::Steps: return QString::fromUtf8(msg::kXslStopSteps);
    case TXslStop::SheetTime: return QString::fromUtf8(msg::kXslStopSheetTime);
    case TXslStop::Memory: return QString::fromUtf8(msg::kXslStopMemory);
    case TXslStop::Output: return QString::fromUtf8(msg::kXslStopOutput);
    case TXslStop::ReportCpu: return QString::fromUtf8(msg::kXslStopReportCpu);
    case TXslStop::ReportTime: return QString::fromUtf8(msg::kXslStopReportTime);
    case TXslStop::Crash: return QString::fromUtf8(msg::kXslStopCrash);
    }
    return QString();
}

QString XslProgram() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return QString();
    const QString dir = QFileInfo(QFile::decodeName(QByteArray(buf, n))).absolutePath();
    const QString name = QString::fromLatin1(kProgramName);
    for (const QString& path :
         {dir + u'/' + name, QDir::cleanPath(dir + QStringLiteral("/" QVX_XSLT_FROM_BIN "/") + name)}) {
        const QByteArray p = QFile::encodeName(path);
        struct stat st {};
        if (::stat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.constData(), X_OK) == 0)
            return path;
    }
    return QString();
}

TXslCancel::TXslCancel() {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

TXslCancel::~TXslCancel() {
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void TXslCancel::Cancel() {
    cancelled_.store(true);
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
}

struct TXslReadyProcess::TImpl {
    TWorker Worker;
    QByteArray Program;
    TXslLimits Limits;
    bool Started = false;

    // The process, when it is still waiting for a request of these limits.
    TWorker* Take(const QByteArray& program, const TXslLimits& limits) {
        if (!Started || program != Program || limits.AddressSpace != Limits.AddressSpace ||
            limits.Stack != Limits.Stack || limits.CpuMs != Limits.CpuMs)
            return nullptr;
        Started = false;
        siginfo_t info{};
        if (::waitid(P_PID, id_t(Worker.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) {
            Worker.End();
            return nullptr;
        }
        return &Worker;
    }
};

TXslReadyProcess::TXslReadyProcess(const TXslLimits& limits) : impl_(std::make_unique<TImpl>()) {
    const QString program = XslProgram();
    if (program.isEmpty()) return;
    impl_->Program = QFile::encodeName(program);
    impl_->Limits = limits;
    int error = 0;
    impl_->Started = limits.CpuMs > 0 && impl_->Worker.Start(impl_->Program, limits, limits.CpuMs,
                                                             Clock::now() + std::chrono::seconds(10), error);
}

TXslReadyProcess::~TXslReadyProcess() = default;

TXslRun RunXslBatch(const TXslBatch& batch, const TXslLimits& limits, TXslCancel* cancel,
                    const TXslProgress& progress, TXslReadyProcess* ready, const QString& givenProgram) {
    TXslRun run;
    const int jobs = int(batch.Jobs.size());
    run.Results.resize(jobs);
    const auto fillFrom = [&](int from, const TXslResult& r) {
        for (int i = from; i < jobs; ++i) run.Results[i] = r;
    };
    const auto failFrom = [&](int from, const QString& error) {
        run.StartError = error;
        TXslResult failed;
        failed.Error = error;
        fillFrom(from, failed);
        return run;
    };
    if (jobs == 0) return run;
    const QString program = givenProgram.isEmpty() ? XslProgram() : givenProgram;
    if (program.isEmpty())
        return failFrom(0, QStringLiteral("Не найдена программа обработки таблиц стилей ") +
                               QString::fromLatin1(kProgramName));
    const QByteArray programPath = QFile::encodeName(program);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(limits.WallMs, 0));
    qint64 cpuUsedMs = 0;
    quint64 outputLeft = quint64(std::max<qint64>(limits.OutputBytes, 0));
    int next = 0;
    while (next < jobs) {
        if (cancel && cancel->Cancelled()) break;
        // What is left of the report's limits goes to the next process; the
        // first may have been started ahead.
        const qint64 cpuLeftMs = qint64(limits.CpuMs) - cpuUsedMs;
        TWorker fresh;
        TWorker* taken = next == 0 && ready ? ready->impl_->Take(programPath, limits) : nullptr;
        TWorker& worker = taken ? *taken : fresh;
        int error = 0;
        if (cpuLeftMs <= 0) {
            fillFrom(next, stoppedResult(TXslStop::ReportCpu));
            return run;
        }
        if (Clock::now() >= deadline ||
            (!taken && !worker.Start(programPath, limits, cpuLeftMs, deadline, error) && error == ETIMEDOUT)) {
            fillFrom(next, stoppedResult(TXslStop::ReportTime));
            return run;
        }
        if (error != 0)
            return failFrom(next, QStringLiteral("Не удалось запустить программу обработки таблиц стилей ") +
                                      program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
        // At most as many jobs as a process takes; the next process the rest.
        const int end = int(std::min<qint64>(jobs, qint64(next) + xslproto::kMaxCount));
        TRequest request(batch, outputLeft, next, end);
        // The end of the running sheet's share of time (none between sheets).
        Clock::time_point sheetEnd = Clock::time_point::max();
        TAnswers answers(
            next, end, outputLeft,
            [&](int job) {
                sheetEnd = Clock::now() + std::chrono::milliseconds(std::max(limits.SheetMs, 0));
                if (progress) progress(job, jobs);
            },
            [&](int job, TXslOutcome outcome, QByteArray&& output) {
                sheetEnd = Clock::time_point::max();
                outputLeft -= quint64(output.size());
                run.Results[job] = resultOf(outcome, std::move(output));
            });
        const TExchangeEnd how = exchange(worker, request, answers, deadline, sheetEnd, cancel);
        worker.End(&cpuUsedMs);
        next = answers.Next();
        if (how == TExchangeEnd::Cancelled) break;
        if (next < end) {
            // The process ended (or was ended) before it answered this job:
            // the job is left out, and a fresh process takes the rest.
            run.Results[next] = leftOut(how, answers, worker.Status());
            ++next;
        }
    }
    if (next < jobs) {
        run.Cancelled = true;
        TXslResult cancelled;
        cancelled.Error = QStringLiteral("отменено");
        fillFrom(next, cancelled);
    }
    return run;
}

QByteArray XslSourceText(_xmlDoc* doc) {
    if (!doc) return QByteArray();
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &mem, &size, "UTF-8");
    QByteArray text = mem && size > 0 ? QByteArray(reinterpret_cast<const char*>(mem), size) : QByteArray();
    xmlFree(mem);
    return text;
}

TXslResult ApplyXsl(_xmlDoc* source, const QByteArray& styleSheet) {
    TXslResult r;
    if (!source) {
        r.Error = QStringLiteral("нет исходного документа");
        return r;
    }
    if (styleSheet.isEmpty()) {
        r.Error = QStringLiteral("пустая таблица стилей");
        return r;
    }
    TXslBatch batch;
    batch.Sources << XslSourceText(source);
    batch.Sheets << styleSheet;
    batch.Jobs << TXslJob{0, 0};
    const TXslRun run = RunXslBatch(batch, XslLimits());
    return run.Results.value(0);
}

} // namespace qvx
