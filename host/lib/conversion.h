// One run of the host: settings, dump check, kit choice, conversion in a
// private temporary folder, sign.txt, and the archive (or folder) written
// so that a failed run leaves nothing half-written behind.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qvx::host {

struct ConversionOptions {
    std::string dump_path;
    std::string output_path;  // -o: the archive; empty: the dump's path with extension .qvd
    std::string output_dir;   // --dir: the unpacked set and sign.txt instead of an archive
    bool print_name = false;  // --name: only ask the kit for its proposed archive name
    std::string kit;          // --kit NAME|PATH; empty: chosen by the dump's format
    std::string kits_dir;     // folder of the kit libraries
    std::string ini_path;     // settings file
    bool ini_required = false; // the settings file was named on the command line
    // --stall-timeout: a kit that shows no progress and neither reads nor
    // writes for this many seconds is ended; 0: never.
    int stall_timeout_s = 600;
    std::string child_program; // qvbconv, run again for the kit's process; empty: this program
};

struct ConversionHooks {
    std::function<void(int)> progress;                   // from the polling thread
    std::function<void(const std::string&)> warning;
    // What the run is doing when it has to wait (for another run writing
    // into the same output folder).
    std::function<void(const std::string&)> notice;
    int poll_interval_ms = 100;
};

struct ConversionResult {
    std::string kit_path;
    std::string proposed_name;  // the kit's proposal, converted to UTF-8, control characters replaced
    std::string written_path;   // the archive or folder written (empty for --name)
    std::size_t member_count = 0;
    std::size_t signed_count = 0;
};

// Throws HostError with the exit code and message of the first failure.
ConversionResult RunConversion(const ConversionOptions& options, const ConversionHooks& hooks = {});

} // namespace qvx::host
