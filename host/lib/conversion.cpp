#include "conversion.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <system_error>
#include <optional>
#include <sched.h>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "cleanup.h"
#include "cp1251_text.h"
#include "dump_probe.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "ini_file.h"
#include "kit_catalog.h"
#include "kit_output.h"
#include "kit_process.h"
#include "member_pass.h"
#include "output_target.h"
#include "sign_list.h"
#include "zip_writer.h"

namespace qvx::host {
namespace {

constexpr const char* kTempPrefix = ".qvbconv-";  // beside the target
constexpr const char* kWorkPrefix = "qvbconv-";    // the working folder in TMPDIR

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

void Notice(const ConversionHooks& hooks, const std::string& text) {
    if (hooks.notice) hooks.notice(text);
}

// A temporary file in dst_dir holding bytes, written and closed (not yet
// synced nor committed).
std::unique_ptr<TempFile> TempFileWith(const std::string& bytes, const std::string& dst_dir) {
    auto out = std::make_unique<TempFile>(dst_dir, kTempPrefix);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out->stream()) != bytes.size())
        throw FileError(SystemMessage("cannot write " + out->path(), errno));
    out->close(false);
    return out;
}

} // namespace

ConversionResult RunConversion(const ConversionOptions& options, const ConversionHooks& hooks) {
    ConversionResult result;

    // Settings first: a broken settings file must not cost a conversion.
    SignSettings sign;
    if (!options.print_name) sign = LoadSignSettings(options.ini_path, options.ini_required);

    // Held open for the whole run: the kit reads this file, and the output
    // takes its place only while the dump is still the one taken here.
    const HeldDump dump(options.dump_path);
    const DumpFormat format = ProbeDump(dump);
    result.kit_path = options.kit.empty()
                          ? FindKitForFormat(options.kits_dir, format.format_id, format.format_ver)
                          : ResolveForcedKit(options.kit, options.kits_dir);
    if (!options.kit.empty())
        if (const auto w = ForcedKitWarning(result.kit_path, format.format_id, format.format_ver)) Warn(hooks, *w);
    // Every call into the kit is made in its own process, from the loading
    // on; its calling order: the dump path, the name, the conversion.
    KitProcessSettings run;
    run.program = options.child_program;
    run.poll_interval_ms = hooks.poll_interval_ms;
    run.stall_timeout_s = options.stall_timeout_s;
    run.progress = hooks.progress;
    KitProcess kit(result.kit_path, dump, run);
    result.proposed_name = Printable(Cp1251ToUtf8(kit.proposed_name()));
    if (options.print_name) return result;

    // The destination is claimed before the conversion, so an unwritable
    // place fails at once.
    const bool to_dir = !options.output_dir.empty();
    std::string dest;
    std::string archive_target;  // dest through symbolic links
    std::optional<TempFile> archive_tmp;
    std::optional<OutputFolderLock> folder_lock;  // --dir: held for the whole run
    std::optional<TempDir> staging; // --dir when the folder does not exist yet
    try {
        if (to_dir) {
            dest = options.output_dir;
            while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
            struct stat st;
            if (::stat(dest.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                throw HostError(kExitOutput, "output folder " + dest + " is not a folder");
            folder_lock.emplace(dest, kTempPrefix, [&] { Notice(hooks, "waiting for another run writing into " + dest); });
            if (folder_lock->folder_exists()) {
                if (::access(dest.c_str(), W_OK | X_OK) != 0)
                    throw HostError(kExitOutput, SystemMessage("cannot write output folder " + dest, errno));
                CheckFolderMembers(dest, {std::string(kSignName), std::string(kRootName), std::string(kDataName)},
                                   options.dump_path);
            } else {
                staging.emplace(DirName(dest), kTempPrefix);
            }
        } else {
            dest = options.output_path.empty() ? ReplaceExtension(options.dump_path, ".qvd") : options.output_path;
            archive_target = ResolveArchiveTarget(dest, options.dump_path);
            archive_tmp.emplace(DirName(archive_target), kTempPrefix);
        }
    } catch (const FileError& e) {
        throw HostError(kExitOutput, std::string("cannot write ") + (to_dir ? "output folder " : "archive ") + dest +
                                         ": " + e.what());
    }

    // Leftovers of killed runs, which could not remove them themselves.
    RemoveStaleTemporaries(DirName(to_dir ? dest : archive_target), kTempPrefix);
    if (to_dir && !staging) RemoveStaleTemporaries(dest, kTempPrefix, true);
    RemoveStaleTemporaries(TempRoot(), kWorkPrefix);

    std::optional<TempDir> work;
    try {
        work.emplace(TempRoot(), kWorkPrefix);
    } catch (const FileError& e) {
        throw HostError(kExitConversion, e.what());
    }
    const std::string prefix = work->path() + "/";

    // The members are read on every core; frame series files as soon as
    // the kit has closed them, while it goes on writing.
    MemberPass::Settings pass_settings;
    pass_settings.dir = work->path();
    pass_settings.salt = sign.salt;
    pass_settings.threads = WorkerThreads();
    if (to_dir) {
        pass_settings.output = MemberPass::Output::kFolder;
        pass_settings.target_dir = staging ? staging->path() : dest;
        pass_settings.copy_prefix = kTempPrefix;
    } else {
        pass_settings.output = MemberPass::Output::kArchive;
        pass_settings.spill_dir = work->path();
    }
    std::optional<MemberPass> pass;
    try {
        pass.emplace(pass_settings);
    } catch (const std::system_error& e) {
        throw HostError(kExitConversion, std::string("cannot start the workers: ") + e.what());
    }

    {
        KitOutputWatch watch(work->path(), *pass);
        KitFailure failure;
        const bool ok = kit.convert(prefix, &failure);
        watch.finish();
        // Reported before anything is read from the kit's files: what they
        // lack (an empty or cut document) follows from this cause.
        if (!ok) throw HostError(kExitConversion, KitFailureMessage(kit.name(), failure, prefix, work->path()));
    }

    std::vector<std::string> warnings;
    std::vector<SignEntry> entries;
    try {
        entries = ListSignEntries(work->path(), sign.salt, warnings);
        result.signed_count = entries.size();
    } catch (const SignListError& e) {
        throw HostError(kExitConversion, "unusable output of the kit " + kit.name() + ": " + e.what());
    }
    for (const auto& w : warnings) Warn(hooks, w);

    std::vector<std::string> names, members;
    try {
        names = ListKitFiles(work->path());
    } catch (const FileError& e) {
        throw HostError(kExitConversion, e.what());
    }
    for (const auto& name : names) {
        if (::strcasecmp(name.c_str(), std::string(kSignName).c_str()) == 0) {
            Warn(hooks, "the kit wrote its own " + name + "; replaced by the host's");
            continue;
        }
        members.push_back(name);
    }
    result.member_count = members.size() + 1;  // and sign.txt

    // The digests of the frame files come from the pass.
    std::map<std::string, std::size_t> wanted;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].digest.empty()) wanted[entries[i].name] = i;
    auto note_digest = [&](const std::string& name, const std::string& digest) {
        if (const auto it = wanted.find(name); it != wanted.end()) entries[it->second].digest = digest;
    };
    // A member the pass is done with is removed at once, while the others
    // are still being read: removing a large set takes time of its own, and
    // pages removed unwritten need not go to the disk (when the output is on
    // the same one, it is synced).
    auto done_with = [&](const std::string& name) { ::unlink(JoinPath(work->path(), name).c_str()); };
    auto sign_content = [&] {
        for (const auto& e : entries)
            if (e.digest.empty()) throw HostError(kExitConversion, "no digest of " + Printable(Cp1251ToUtf8(e.name)));
        return SignFileContent(entries, sign.key);
    };

    if (to_dir && !staging) {
        // Every name is known now: checked before anything takes its place.
        std::vector<std::string> all = members;
        all.push_back(std::string(kSignName));
        CheckFolderMembers(dest, all, options.dump_path);
    }

    try {
        if (to_dir) {
            const std::string target = staging ? staging->path() : dest;
            std::vector<std::unique_ptr<TempFile>> copies;
            pass->run(members, [&](const std::string& name, MemberPass::Done& done) {
                note_digest(name, done.digest);
                copies.push_back(std::move(done.copy));
                done_with(name);
            });
            pass.reset();
            // sign.txt is written before any copy takes its name, so a
            // failed write leaves the folder as it was.
            const auto sign_file = TempFileWith(sign_content(), target);
            if (staging) {
                // The set is made whole in the new folder, which then takes
                // its place at once. The copies reach the disk before any
                // takes its name.
                SyncFileSystemOf(target);
                for (std::size_t i = 0; i < members.size(); ++i) copies[i]->commit(JoinPath(target, members[i]), false);
                sign_file->commit(JoinPath(target, std::string(kSignName)));
                // mkdtemp made it private; a finished log folder gets the usual mode.
                ::chmod(staging->path().c_str(), 0777 & ~ProcessUmask());
                dump.check_unchanged();
                CommitSection commit;
                staging->commit(dest);
            } else {
                // Everything reaches the disk before anything takes its name.
                SyncFileSystemOf(dest);
                dump.check_unchanged();
                CommitSection commit;
                CommitFolderSet(dest, members, copies, *sign_file, kTempPrefix);
            }
        } else {
            // Each member is written once it is deflated, in the order of
            // the names; sign.txt (last) from memory.
            ZipWriter zip(archive_tmp->stream());
            pass->run(members, [&](const std::string& name, MemberPass::Done& done) {
                note_digest(name, done.digest);
                zip.add_deflated(name, done.deflated, {}, done.spill_fd, done.spill_offset);
                done_with(name);
            });
            pass.reset();
            zip.add_bytes(std::string(kSignName), sign_content(), std::time(nullptr));
            zip.finish();
            archive_tmp->close();
            CheckArchiveTargetAgain(archive_target);
            dump.check_unchanged();
            CommitSection commit;
            archive_tmp->commit(archive_target);
        }
    } catch (const FileError& e) {
        throw HostError(kExitOutput, std::string("cannot write ") + dest + ": " + e.what());
    } catch (const ZipError& e) {
        throw HostError(kExitOutput, std::string("cannot write archive ") + dest + ": " + e.what());
    }
    result.written_path = dest;
    return result;
}

} // namespace qvx::host
