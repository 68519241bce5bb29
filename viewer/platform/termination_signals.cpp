/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Arrived signal: the handler writes the signal number
 * as one byte into a pipe, and a socket notifier reads it in the event loop.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace qvx {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The pipe from the handler to the event loop (one byte: the signal).
int gPipe[2] = {-1, -1};
struct sigaction gBefore[std::size(kSignals)];
bool gTaken = false;

// Calls only write, which a handler may call, and puts errno back because the interrupted code may
// read it. With the pipe full, the nonblocking write drops the byte rather than waiting.
void Handler(int signal) {
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    // A second object stays inactive: notifier_ stays null, which the destructor checks.
    if (gTaken) return;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    gTaken = true;
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (::read(gPipe[0], &byte, 1) == 1) Q_EMIT Arrived(int(byte));
    });
    struct sigaction sa {};
    sa.sa_handler = Handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &sa, &gBefore[i]);
}

TTerminationSignals::~TTerminationSignals() {
    if (!notifier_) return;
    // The handlers go back before the pipe closes, so none writes to a closed descriptor.
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gBefore[i], nullptr);
    delete notifier_;
    notifier_ = nullptr;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
    gTaken = false;
}

void EndBySignal(int signal) {
    if (signal == 0) return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(signal, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the signal ends the program
}

} // namespace qvx
