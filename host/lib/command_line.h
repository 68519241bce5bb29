// The command line of qvbconv.
#pragma once

#include <string>
#include <vector>

#include "conversion.h"

namespace qvx::host {

struct CommandLine {
    bool help = false;
    bool version = false;    // --version: print ProgramVersionText()
    bool list_kits = false;  // --list-kits: list the kits of options.kits_dir
    bool kits_named = false; // --kits given (else the kits folder is the one beside the program)
    ConversionOptions options;
};

// Parses the arguments after the program name. program_dir supplies the
// defaults of the kits folder and the settings file. Throws HostError
// (kExitUsage) on a bad command line.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& program_dir);

std::string HelpText();
// "qvbconv VERSION\n": the project's version, the package's.
std::string ProgramVersionText();

} // namespace qvx::host
