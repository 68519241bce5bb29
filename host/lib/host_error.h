// Exit codes of qvbconv and the exception that carries one with its message.
#pragma once

#include <stdexcept>
#include <string>

namespace qvx::host {

enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,      // unexpected failure inside the host
    kExitUsage = 2,         // bad command line
    kExitSettings = 3,      // settings file unreadable or not a regular file, sign key or salt not 32 characters
    kExitDump = 4,          // dump missing, unreadable, not a regular file, truncated or without a usable "format" section
    kExitUnknownFormat = 5, // no kit in the kits folder for the dump's format (or more than one)
    kExitKitMissing = 6,    // the kit file is missing or cannot be loaded
    kExitKitExport = 7,     // the kit lacks one of the four exports
    kExitConversion = 8,    // the kit's output is unusable, or the temporary folder failed
    kExitOutput = 9,        // the archive or the output folder cannot be written
    kExitIllFormed = 10,    // an XML document or style sheet of the kit's output is not well-formed
    kExitInterrupted = 130, // stopped by a signal (128 + SIGINT); nothing is left behind
};

class HostError : public std::runtime_error {
public:
    HostError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// "what: strerror(errno)" for system-call failures.
std::string SystemMessage(const std::string& what, int err);

} // namespace qvx::host
