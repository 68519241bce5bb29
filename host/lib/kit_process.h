// The kit in a process of its own: every call into it, from the loading of
// the library on, is made there, never in the host.
//
// The host starts itself again as a fresh program in an internal mode
// (fork and an immediate exec, nothing else between them), so the kit runs
// in a clean single-threaded process whatever threads the host has. That
// process loads the kit, hands it the dump and asks it for the archive name
// it proposes, sends the name back and waits; told the output prefix, it
// runs the conversion, polls the kit's progress from a second thread and
// sends each value. A conversion that fails sends the cause the kit
// recorded (_dll_get_output_error), when it has one. Everything travels
// through one pipe in bounded records; the prefix goes the other way
// through a second one.
//
// The host watches the pipe and the process together: a process that dies
// is noticed at once, even when something it left behind keeps the pipe
// open, and one that shows no progress and does no reading or writing for
// the stall timeout is ended, while it loads the kit or proposes the name
// as well as while it converts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qvx::host {

class HeldDump;
class HeldFolder;

// argv[1] of the internal mode; main hands such a call to KitProcessMain.
inline constexpr std::string_view kKitProcessMode = "--kit-process";

// Why a kit's conversion failed, as the kit recorded it: the errno of the
// first output file it could not write whole (0: not known) and that file
// (its name in the work folder, or as the kit named it when it lies
// elsewhere).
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

class KitProcess {
public:
    // Starts the kit's process for the kit at kit_path, which loads the kit,
    // hands it the dump and asks for its proposed name; waits for that name.
    // The kit reads the dump the run holds open: its process gets a path
    // that leads to that descriptor (the dump's own path where /proc does
    // not lead to it), so whatever takes the dump's name meanwhile is not
    // read. Throws HostError: kExitDump when the dump changed meanwhile (see
    // HeldDump) or its path does not fit the kit; the code of a kit that
    // cannot be loaded or lacks an export (kExitKitMissing, kExitKitExport);
    // kExitConversion when the process cannot be started, crashes, ends
    // without an answer, runs out of memory or stalls.
    KitProcess(const std::string& kit_path, const HeldDump& dump, const KitProcessSettings& settings);
    // Ends the process (when it still runs) and reaps it.
    ~KitProcess();
    KitProcess(const KitProcess&) = delete;
    KitProcess& operator=(const KitProcess&) = delete;

    // "qvb004_01_VTK500_14": the kit file's name without ".so".
    const std::string& name() const { return name_; }
    // The proposed archive name as the kit wrote it (windows-1251).
    const std::string& proposed_name() const { return proposed_name_; }

    // Runs _dll_generate_files with the work folder as the output prefix
    // (a path through the descriptor held, which the kit's process opens
    // for its own). Returns what it returned, and on false fills failure (when given) with the kit's
    // cause; throws HostError: kExitDump when the dump changed meanwhile
    // (whatever the kit did with it), kExitConversion when the process
    // crashes, ends without an answer, runs out of memory or stalls. Once
    // only.
    bool convert(const HeldFolder& work, KitFailure* failure = nullptr);

private:
    struct State;
    // Watches the process until it has proposed the name (or, to the end,
    // until it has ended); throws HostError for what ends it otherwise.
    void watch(bool to_the_end);
    // Ends a process that stalled, and says so (throws HostError).
    [[noreturn]] void end_stalled();
    // What the watch ended with: the proposed name taken, or HostError for
    // a process that could not start, failed, crashed or ended unasked.
    void take_answer(bool to_the_end);
    // The same, then the dump is checked (also when the watch failed).
    void watch_and_check(bool to_the_end);

    std::string name_;
    const HeldDump& dump_;
    std::string proposed_name_;
    KitProcessSettings settings_;
    std::unique_ptr<State> state_;
};

// Throws HostError (kExitConversion) when /proc is not the proc file
// system (a chroot without it): the kit's process is started as this
// program (/proc/self/exe) and reaches the dump and its work folder through
// the descriptors there.
void RequireProc();
// Whether /proc is the proc file system.
bool ProcMounted();

// The message of a failed conversion: "the kit NAME could not write FILE in
// the work folder DIR: <the system's words for the errno>" (FILE made
// printable), or "the kit NAME reported a failed conversion" when the cause
// is not known.
std::string KitFailureMessage(const std::string& kit_name, const KitFailure& failure, const std::string& work_dir);

// The internal mode: qvbconv --kit-process PARENT_PID POLL_MS KIT DUMP, the
// pipe to the host on descriptor 3, the one from it on 4 and the dump open
// on 5 (or closed: the kit then reads DUMP). Does not return.
[[noreturn]] void KitProcessMain(int argc, char** argv);

} // namespace qvx::host
