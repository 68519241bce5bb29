// qvbconv: converts a raw dump (.qvb) with its kit into a signed log
// archive (.qvd). See HelpText() for the command line.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "cleanup.h"
#include "command_line.h"
#include "conversion.h"
#include "file_util.h"
#include "host_error.h"
#include "kit_process.h"
#include "progress.h"

using namespace qvx::host;

int main(int argc, char** argv) {
    OpenStandardDescriptors();
    if (argc > 1 && argv[1] == kKitProcessMode) KitProcessMain(argc, argv);
    InstallSignalCleanup();
    try {
        const CommandLine cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), ProgramDir());
        if (cl.help) {
            std::fputs(HelpText().c_str(), stdout);
            return kExitOk;
        }
        std::optional<TerminalProgress> bar;
        if (!cl.options.print_name && ::isatty(2)) bar.emplace();
        ConversionHooks hooks;
        if (bar) hooks.progress = [&bar](int p) { bar->update(p); };
        hooks.warning = [&bar](const std::string& text) {
            if (bar) bar->finish();
            std::fprintf(stderr, "qvbconv: warning: %s\n", text.c_str());
        };
        if (::isatty(2)) hooks.notice = [](const std::string& text) { std::fprintf(stderr, "qvbconv: %s\n", text.c_str()); };
        ConversionResult result;
        try {
            result = RunConversion(cl.options, hooks);
        } catch (...) {
            if (bar) bar->finish();
            throw;
        }
        if (bar) bar->finish();
        if (cl.options.print_name) {
            std::printf("%s\n", result.proposed_name.c_str());
        } else if (bar) {
            std::fprintf(stderr, "qvbconv: %s (%zu files, kit %s)\n", result.written_path.c_str(),
                         result.member_count, BaseName(result.kit_path).c_str());
        }
        return std::fflush(stdout) == 0 ? kExitOk : kExitOutput;
    } catch (const HostError& e) {
        std::fprintf(stderr, "qvbconv: %s\n", e.what());
        if (e.code() == kExitUsage) std::fputs("Try 'qvbconv --help'.\n", stderr);
        return e.code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvbconv: internal error: %s\n", e.what());
        return kExitInternal;
    }
}
