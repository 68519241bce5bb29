#include "conversion.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sched.h>
#include <strings.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "cp1251_text.h"
#include "dump_probe.h"
#include "file_util.h"
#include "held_dump.h"
#include "host_error.h"
#include "ini_file.h"
#include "kit_catalog.h"
#include "kit_output.h"
#include "kit_process.h"
#include "member_pass.h"
#include "out_of_memory.h"
#include "output_place.h"
#include "output_target.h"
#include "sign_list.h"
#include "stale_temporaries.h"
#include "temporaries.h"
#include "zip_writer.h"

namespace qvx::host {
namespace {

constexpr const char* kWorkPrefix = "qvbconv-";  // the work folder in TMPDIR

// The processors this process may run on.
unsigned WorkerThreads() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

void Warn(const ConversionHooks& hooks, const std::string& text) {
    if (hooks.warning) hooks.warning(text);
}

// The kit for the dump: the one of its format, or the one forced with
// --kit (with a warning when its file name gives another format).
std::string ChooseKit(const ConversionOptions& options, const ConversionHooks& hooks, const HeldDump& dump) {
    const DumpFormat format = ProbeDump(dump);
    if (options.kit.empty()) return FindKitForFormat(options.kits_dir, format.format_id, format.format_ver);
    const std::string path = ResolveForcedKit(options.kit, options.kits_dir);
    if (const auto w = ForcedKitWarning(path, format.format_id, format.format_ver)) Warn(hooks, *w);
    return path;
}

// The place of the output, claimed before the conversion, so an unwritable
// or refused place fails at once.
std::unique_ptr<OutputPlace> PrepareTargets(const ConversionOptions& options, const ConversionHooks& hooks,
                                           const HeldDump& dump) {
    if (!options.output_dir.empty()) return ClaimFolder(options.output_dir, dump, hooks.notice);
    return ClaimArchive(options.output_path.empty() ? ReplaceExtension(options.dump_path, ".qvd") : options.output_path,
                        dump);
}

// The private work folder in TMPDIR, where the kit writes its files; TMPDIR
// is held open as it was checked (its links by the rule for shared
// folders).
std::unique_ptr<TempDir> MakeWorkFolder() {
    const LinkEnd root = FollowOutputLinks(TempRoot(), "temporary folder", kExitConversion);
    // "/" itself is reached as "." in the root folder.
    const std::string shown = !root.folder ? root.path : root.name == "." ? root.folder->shown() : root.folder->shown(root.name);
    try {
        UniqueFd fd;
        if (root.folder)
            fd.reset(::openat(root.folder->fd(), root.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        else
            errno = ENOENT;
        if (!fd) throw FileError(SystemMessage("cannot create a temporary folder in " + shown, errno));
        const auto tmpdir = std::make_shared<const HeldFolder>(std::move(fd), shown);
        // Leftovers of killed runs, which could not remove them themselves.
        RemoveStaleTemporaries(*tmpdir, kWorkPrefix);
        return std::make_unique<TempDir>(tmpdir, kWorkPrefix);
    } catch (const FileError& e) {
        throw HostError(kExitConversion, e.what());
    }
}

// The members are read on every core; frame series files as soon as the
// kit has closed them, while it goes on writing.
std::unique_ptr<MemberPass> StartPass(const OutputPlace& place, const FolderRef& work_dir, const std::string& salt) {
    MemberPass::Settings settings;
    settings.dir = work_dir;
    settings.salt = salt;
    settings.threads = WorkerThreads();
    place.configure(settings);
    try {
        return std::make_unique<MemberPass>(settings);
    } catch (const std::system_error& e) {
        char why[256];
        ThreadStartFailure(e.code().value(), why, sizeof why);
        throw HostError(kExitConversion, std::string("cannot start the workers: ") + why);
    }
}

// The kit's output set in the work folder.
struct KitOutput {
    std::vector<std::string> members;  // every regular file but sign.txt, in byte order
    std::vector<SignEntry> entries;    // of sign.txt; the frame files' digests are left to the pass
};

// Runs the kit's conversion, the pass taking the frame files it closes
// meanwhile, and lists what it wrote.
KitOutput RunKit(KitProcess& kit, const ConversionHooks& hooks, const HeldFolder& work_dir, const std::string& salt,
                 MemberPass& pass) {
    {
        KitOutputWatch watch(work_dir, pass);
        KitFailure failure;
        const bool ok = kit.convert(work_dir, &failure);
        watch.finish();
        // Reported before anything is read from the kit's files: what they
        // lack (an empty or cut document) follows from this cause.
        if (!ok) throw HostError(kExitConversion, KitFailureMessage(kit.name(), failure, work_dir.shown()));
    }

    KitOutput out;
    std::vector<std::string> warnings;
    try {
        out.entries = ListSignEntries(work_dir, salt, warnings);
    } catch (const SignListError& e) {
        throw HostError(kExitConversion, "unusable output of the kit " + kit.name() + ": " + e.what());
    }
    for (const auto& w : warnings) Warn(hooks, w);

    std::vector<std::string> names;
    try {
        names = ListKitFiles(work_dir);
    } catch (const FileError& e) {
        throw HostError(kExitConversion, e.what());
    }
    for (const auto& name : names) {
        if (::strcasecmp(name.c_str(), std::string(kSignName).c_str()) == 0) {
            Warn(hooks, "the kit wrote its own " + name + "; replaced by the host's");
            continue;
        }
        out.members.push_back(name);
    }
    // Every other member is listed after them, digested byte for byte like
    // a frame file (the parameter description, the report layout and pages,
    // the style sheets, ...): the lines above keep their form and order.
    std::set<std::string> listed;
    for (const auto& e : out.entries) listed.insert(e.name);
    for (const auto& name : out.members)
        if (listed.insert(name).second) out.entries.push_back({name, {}});
    return out;
}

// Every member once through the pass, in the order of the names, into the
// output; the digests of the frame files are noted in the entries. The pass
// ends here.
void PassMembers(std::unique_ptr<MemberPass> pass, KitOutput& output, OutputPlace& place, const HeldFolder& work_dir) {
    std::map<std::string, std::size_t> wanted;
    for (std::size_t i = 0; i < output.entries.size(); ++i)
        if (output.entries[i].digest.empty()) wanted[output.entries[i].name] = i;
    pass->run(output.members, [&](const std::string& name, MemberPass::Done& done) {
        if (const auto it = wanted.find(name); it != wanted.end()) output.entries[it->second].digest = done.digest;
        place.add(name, done);
        // A member the pass is done with is removed at once, while the
        // others are still being read: removing a large set takes time of
        // its own, and pages removed unwritten need not go to the disk
        // (when the output is on the same one, it is synced).
        ::unlinkat(work_dir.fd(), name.c_str(), 0);
    });
}

// The content of sign.txt, once every digest is taken.
std::string SignContent(const std::vector<SignEntry>& entries, const std::string& key) {
    for (const auto& e : entries)
        if (e.digest.empty()) throw HostError(kExitConversion, "no digest of " + Printable(Cp1251ToUtf8(e.name)));
    return SignFileContent(entries, key);
}

} // namespace

ConversionResult RunConversion(const ConversionOptions& options, const ConversionHooks& hooks) {
    ConversionResult result;
    RequireProc();

    // Settings first: a broken settings file must not cost a conversion.
    SignSettings sign;
    if (!options.print_name) sign = LoadSignSettings(options.ini_path, options.ini_required);
    // Held open for the whole run: the kit reads this file, and the output
    // takes its place only while the dump is still the one taken here.
    const HeldDump dump(options.dump_path);
    result.kit_path = ChooseKit(options, hooks, dump);

    // Every call into the kit is made in its own process, from the loading
    // on; its calling order: the dump path, the name, the conversion.
    KitProcessSettings run;
    run.program = options.child_program;
    run.poll_interval_ms = hooks.poll_interval_ms;
    run.stall_timeout_s = options.stall_timeout_s;
    run.progress = hooks.progress;
    KitProcess kit(result.kit_path, dump, run);
    result.proposed_name = Printable(ProposedNameInUtf8(result.kit_path, kit.proposed_name()));
    if (options.print_name) return result;

    const std::unique_ptr<OutputPlace> place = PrepareTargets(options, hooks, dump);
    const std::unique_ptr<TempDir> work = MakeWorkFolder();
    std::unique_ptr<MemberPass> pass = StartPass(*place, work->folder(), sign.salt);
    KitOutput output = RunKit(kit, hooks, *work->folder(), sign.salt, *pass);
    result.signed_count = output.entries.size();
    result.member_count = output.members.size() + 1;  // and sign.txt
    if (options.output_dir.empty() && result.member_count > kZipMaxMembers)
        throw HostError(kExitConversion, "unusable output of the kit " + kit.name() + ": " +
                                             std::to_string(output.members.size()) + " files and " +
                                             std::string(kSignName) + ", an archive holds at most " +
                                             std::to_string(kZipMaxMembers) + " members (ZIP64 is not written)");
    place->check_members(output.members);
    PassMembers(std::move(pass), output, *place, *work->folder());
    place->commit(output.members, SignContent(output.entries, sign.key));
    result.written_path = place->path();
    return result;
}

} // namespace qvx::host
