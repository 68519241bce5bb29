// qvbconv: converts a raw dump (.qvb) with its kit into a signed log
// archive (.qvd). See HelpText() for the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "cleanup.h"
#include "command_line.h"
#include "conversion.h"
#include "cp1251_text.h"
#include "file_util.h"
#include "host_error.h"
#include "kit_catalog.h"
#include "kit_process.h"
#include "out_of_memory.h"
#include "progress.h"

using namespace qvx::host;

namespace {

// Everything the program says goes through here: once a signal is ending
// the run, only the watcher's word on it is said (see cleanup.h).
void Say(std::FILE* stream, const std::string& text) {
    WriteUnlessInterrupted([&] { std::fputs(text.c_str(), stream); });
}

// A line of the program's own on the standard error. The names in it (of
// the dump, the output, the kit) come from users and files: their control
// characters are replaced, so that no name sends the terminal sequences of
// its own.
std::string Line(const std::string& text) { return "qvbconv: " + Printable(text) + "\n"; }

// The same for a failure, allocating nothing: also when memory has run out.
void SayFailure(const char* before, const char* after = "") {
    WriteUnlessInterrupted([&] {
        std::fputs("qvbconv: ", stderr);
        WritePrintable(stderr, before);
        WritePrintable(stderr, after);
        std::fputs("\n", stderr);
    });
}

// Ends a run whose result is text on the standard output (the usage, the
// list of kits, the proposed name): printed whole, or the run fails saying
// why (a full disk, a closed pipe's reader) with the output's exit code,
// never a success that printed nothing.
int PrintResult(const std::string& text) {
    errno = 0;
    Say(stdout, text);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
    SayFailure("cannot write the standard output: ", errno != 0 ? std::strerror(errno) : "write error");
    return kExitOutput;
}

// Says what the run's removals left, where and why (a temporary whose name
// another took meanwhile, a leftover that cannot be removed safely): before
// the run's last word, which stays its last line (the viewer shows it).
void SayWhatWasLeft() {
    try {
        for (const auto& note : CleanupRegistry::instance().take_notes()) Say(stderr, Line(note));
    } catch (const std::bad_alloc&) {
        // Not said: memory has run out, which the run's last word says.
    }
}

// The termination signals are blocked before anything else of the program
// runs - before the constructors of its libraries, long before main on a
// busy machine - so that one that comes then waits for the watcher and is
// said as any other (InstallSignalCleanup). The kit's process (an internal
// mode of this program) keeps the signals its host left it.
void BlockSignalsAtStart(int argc, char** argv, char**) {
    if (argc > 1 && argv[1] == kKitProcessMode) return;
    BlockTerminationSignals();
}

__attribute__((section(".preinit_array"), used)) void (*const kBlockSignalsAtStart)(int, char**, char**) =
    BlockSignalsAtStart;

int Run(int argc, char** argv) {
    try {
        InstallSignalCleanup();
        const CommandLine cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), ProgramDir());
        if (cl.help) return PrintResult(HelpText());
        if (cl.version) return PrintResult(ProgramVersionText());
        if (cl.list_kits) {
            // The kits beside the program: without /proc its own folder is
            // not known (and a "kits" folder of the current one is not it).
            if (!cl.kits_named && !ProcMounted())
                throw HostError(kExitKitMissing, "kits folder not found: /proc is not mounted (the proc file system), "
                                                 "through which the program finds its own folder and the kits beside "
                                                 "it; --kits names the kits folder");
            return PrintResult(KitListText(ListKits(cl.options.kits_dir)));
        }
        std::optional<TerminalProgress> bar;
        if (!cl.options.print_name && ::isatty(2)) bar.emplace();
        ConversionHooks hooks;
        if (bar) hooks.progress = [&bar](int p) { WriteUnlessInterrupted([&] { bar->update(p); }); };
        hooks.warning = [&bar](const std::string& text) {
            WriteUnlessInterrupted([&] {
                if (bar) bar->finish();
                std::fputs(Line("warning: " + text).c_str(), stderr);
            });
        };
        // Said wherever the standard error goes: a batch job's log shows why it waits.
        hooks.notice = [](const std::string& text) { Say(stderr, Line(text)); };
        ConversionResult result;
        try {
            result = RunConversion(cl.options, hooks);
        } catch (...) {
            if (bar) WriteUnlessInterrupted([&] { bar->finish(); });
            throw;
        }
        if (bar) WriteUnlessInterrupted([&] { bar->finish(); });
        SayWhatWasLeft();
        if (cl.options.print_name) return PrintResult(result.proposed_name + "\n");
        if (bar) {
            Say(stderr, Line(result.written_path + " (" + std::to_string(result.member_count) + " files, kit " +
                             BaseName(result.kit_path) + ")"));
        }
        return std::fflush(stdout) == 0 ? kExitOk : kExitOutput;
    } catch (const HostError& e) {
        SayWhatWasLeft();
        SayFailure(e.what());
        if (e.code() == kExitUsage) Say(stderr, "Try 'qvbconv --help'.\n");
        return e.code();
    } catch (const std::bad_alloc&) {
        SayWhatWasLeft();
        // Whatever the run made is gone with the frames that made it.
        SayFailure(kOutOfMemory);
        return kExitConversion;
    } catch (const std::system_error& e) {
        SayWhatWasLeft();
        // A thread that cannot be started (memory or threads run short).
        if (e.code() != std::errc::resource_unavailable_try_again) {
            SayFailure("internal error: ", e.what());
            return kExitInternal;
        }
        char why[256];
        ThreadStartFailure(e.code().value(), why, sizeof why);
        SayFailure("cannot start a thread: ", why);
        return kExitConversion;
    } catch (const std::exception& e) {
        SayWhatWasLeft();
        SayFailure("internal error: ", e.what());
        return kExitInternal;
    }
}

} // namespace

int main(int argc, char** argv) {
    OpenStandardDescriptors();
    if (argc > 1 && argv[1] == kKitProcessMode) KitProcessMain(argc, argv);
    return Run(argc, argv);
}
