// The kit's conversion in a process of its own.
//
// The host starts itself again as a fresh program in an internal mode
// (fork and an immediate exec, nothing else between them), so the kit runs
// in a clean single-threaded process whatever threads the host has. That
// process polls the kit's progress from a second thread and sends each value
// through a pipe. The host watches the pipe and the process together: a
// process that dies is noticed at once, even when something it left behind
// keeps the pipe open, and one that shows no progress and does no reading
// or writing for the stall timeout is ended. A conversion that fails sends
// the cause the kit recorded (_dll_get_output_error), when it has one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qvx::host {

// argv[1] of the internal mode; main hands such a call to KitProcessMain.
inline constexpr std::string_view kKitProcessMode = "--kit-process";

// Why a kit's conversion failed, as the kit recorded it: the errno of the
// first output file it could not write whole (0: not known) and that file
// as the kit named it.
struct KitFailure {
    int error = 0;
    std::string file;
};

struct KitProcessSettings {
    std::string program;             // qvbconv itself; empty: the running program
    int poll_interval_ms = 100;
    int stall_timeout_s = 0;         // 0: no limit
    std::function<void(int)> progress;
};

// Runs _dll_set_qvb_name, _dll_get_qvd_name and _dll_generate_files of the
// kit at kit_path in a child process. Returns what _dll_generate_files
// returned, and on false fills failure (when given) with the kit's cause;
// throws HostError (kExitConversion) when the process cannot be started,
// crashes, ends without an answer or stalls.
bool RunKitProcess(const std::string& kit_path, const std::string& kit_name, const std::string& dump_path,
                   const std::string& prefix, const KitProcessSettings& settings, KitFailure* failure = nullptr);

// The message of a failed conversion: "the kit NAME could not write FILE in
// the work folder DIR: <the system's words for the errno>" (FILE below the
// prefix the kit was given, made printable), or "the kit NAME reported a
// failed conversion" when the cause is not known.
std::string KitFailureMessage(const std::string& kit_name, const KitFailure& failure, const std::string& prefix,
                              const std::string& work_dir);

// The internal mode: qvbconv --kit-process PARENT_PID POLL_MS KIT DUMP PREFIX,
// the pipe to the host on descriptor 3. Does not return.
[[noreturn]] void KitProcessMain(int argc, char** argv);

} // namespace qvx::host
