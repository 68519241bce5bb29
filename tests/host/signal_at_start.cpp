// Loaded ahead of a program (LD_PRELOAD): sends the program the signal
// numbered by QVX_SIGNAL_AT_START from this library's constructor, while
// the program's libraries are being set up and before main - the moment
// right after a program is started, made to last.
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

__attribute__((constructor)) void SignalAtStart() {
    const char* sig = std::getenv("QVX_SIGNAL_AT_START");
    if (sig && *sig) ::kill(::getpid(), std::atoi(sig));
}

} // namespace
