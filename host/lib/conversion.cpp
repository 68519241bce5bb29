#include "conversion.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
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
#include "host_error.h"
#include "ini_file.h"
#include "kit_catalog.h"
#include "kit_library.h"
#include "kit_process.h"
#include "member_check.h"
#include "sign_list.h"
#include "zip_writer.h"

namespace qvx::host {
namespace {

constexpr const char* kTempPrefix = ".qvbconv-";  // beside the target
constexpr const char* kWorkPrefix = "qvbconv-";    // the working folder in TMPDIR

struct Member {
    std::string name;  // as stored
    std::string path;  // file holding it (empty: sign.txt from memory)
};

// The processors this process may run on.
unsigned DeflateThreads() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

void Warn(const ConversionHooks& hooks, const std::string& text) {
    if (hooks.warning) hooks.warning(text);
}

void CopyFileTo(const std::string& src, const std::string& dst_dir, const std::string& name) {
    TempFile out(dst_dir, kTempPrefix);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(src.c_str(), "rb"), &std::fclose);
    if (!in) throw FileError(SystemMessage("cannot open " + src, errno));
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0)
        if (std::fwrite(buf, 1, n, out.stream()) != n) throw FileError(SystemMessage("cannot write " + out.path(), errno));
    if (std::ferror(in.get())) throw FileError(SystemMessage("cannot read " + src, errno));
    out.commit(JoinPath(dst_dir, name));
}

void WriteBytesTo(const std::string& bytes, const std::string& dst_dir, const std::string& name) {
    TempFile out(dst_dir, kTempPrefix);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size())
        throw FileError(SystemMessage("cannot write " + out.path(), errno));
    out.commit(JoinPath(dst_dir, name));
}

} // namespace

ConversionResult RunConversion(const ConversionOptions& options, const ConversionHooks& hooks) {
    ConversionResult result;

    // Settings first: a broken settings file must not cost a conversion.
    SignSettings sign;
    if (!options.print_name) sign = LoadSignSettings(options.ini_path, options.ini_required);

    const DumpFormat format = ProbeDump(options.dump_path);
    result.kit_path = options.kit.empty()
                          ? FindKitForFormat(options.kits_dir, format.format_id, format.format_ver)
                          : ResolveForcedKit(options.kit, options.kits_dir);
    KitLibrary kit(result.kit_path);

    if (options.print_name) {
        kit.set_qvb_name(options.dump_path);
        result.proposed_name = Printable(Cp1251ToUtf8(kit.get_qvd_name()));
        return result;
    }

    // The destination is claimed before the conversion, so an unwritable
    // place fails at once.
    const bool to_dir = !options.output_dir.empty();
    std::string dest;
    std::optional<TempFile> archive_tmp;
    std::optional<TempDir> staging; // --dir when the folder does not exist yet
    try {
        if (to_dir) {
            dest = options.output_dir;
            while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
            struct stat st;
            if (::stat(dest.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) throw HostError(kExitOutput, "output folder " + dest + " is not a folder");
                if (::access(dest.c_str(), W_OK | X_OK) != 0)
                    throw HostError(kExitOutput, SystemMessage("cannot write output folder " + dest, errno));
            } else {
                if (errno != ENOENT) throw HostError(kExitOutput, SystemMessage("cannot write output folder " + dest, errno));
                staging.emplace(DirName(dest), kTempPrefix);
            }
        } else {
            dest = options.output_path.empty() ? ReplaceExtension(options.dump_path, ".qvd") : options.output_path;
            if (IsDirectory(dest)) throw HostError(kExitOutput, "output " + dest + " is a folder");
            if (SameFile(dest, options.dump_path))
                throw HostError(kExitOutput, "output " + dest + " would overwrite the dump");
            archive_tmp.emplace(DirName(dest), kTempPrefix);
        }
    } catch (const FileError& e) {
        throw HostError(kExitOutput, std::string("cannot write ") + (to_dir ? "output folder " : "archive ") + dest +
                                         ": " + e.what());
    }

    // Leftovers of killed runs, which could not remove them themselves.
    RemoveStaleTemporaries(DirName(dest), kTempPrefix);
    if (to_dir && !staging) RemoveStaleTemporaries(dest, kTempPrefix);
    RemoveStaleTemporaries(TempRoot(), kWorkPrefix);

    std::optional<TempDir> work;
    try {
        work.emplace(TempRoot(), kWorkPrefix);
    } catch (const FileError& e) {
        throw HostError(kExitConversion, e.what());
    }
    const std::string prefix = work->path() + "/";

    // The calling order of the kit: the dump path, the name, the conversion.
    kit.set_qvb_name(options.dump_path);
    result.proposed_name = Printable(Cp1251ToUtf8(kit.get_qvd_name()));
    KitProcessSettings run;
    run.program = options.child_program;
    run.poll_interval_ms = hooks.poll_interval_ms;
    run.stall_timeout_s = options.stall_timeout_s;
    run.progress = hooks.progress;
    if (!RunKitProcess(kit.path(), kit.name(), options.dump_path, prefix, run))
        throw HostError(kExitConversion, "the kit " + kit.name() + " reported a failed conversion");

    std::vector<std::string> warnings;
    std::string sign_content;
    try {
        const auto entries = BuildSignEntries(work->path(), sign.salt, warnings);
        result.signed_count = entries.size();
        sign_content = SignFileContent(entries, sign.key);
    } catch (const SignListError& e) {
        throw HostError(kExitConversion, "unusable output of the kit " + kit.name() + ": " + e.what());
    }
    for (const auto& w : warnings) Warn(hooks, w);
    CheckXmlMembers(work->path());

    std::vector<Member> members;
    std::vector<std::string> names;
    try {
        names = ListRegularFiles(work->path());
    } catch (const FileError& e) {
        throw HostError(kExitConversion, e.what());
    }
    for (const auto& name : names) {
        if (::strcasecmp(name.c_str(), std::string(kSignName).c_str()) == 0) {
            Warn(hooks, "the kit wrote its own " + name + "; replaced by the host's");
            continue;
        }
        members.push_back({name, JoinPath(work->path(), name)});
    }
    members.push_back({std::string(kSignName), {}});
    result.member_count = members.size();

    try {
        if (to_dir) {
            const std::string target = staging ? staging->path() : dest;
            if (!staging) {
                for (const auto& m : members) {
                    struct stat st;
                    const std::string p = JoinPath(dest, m.name);
                    if (::lstat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                        throw HostError(kExitOutput, "cannot write " + p + ": something other than a file is there");
                }
            }
            for (const auto& m : members) {
                if (m.path.empty()) WriteBytesTo(sign_content, target, m.name);
                else CopyFileTo(m.path, target, m.name);
            }
            if (staging) {
                // mkdtemp made it private; a finished log folder gets the usual mode.
                ::chmod(staging->path().c_str(), 0777 & ~ProcessUmask());
                staging->commit(dest);
            }
        } else {
            // The kit's files are deflated on every core, sign.txt (last) from memory.
            ZipWriter zip(archive_tmp->stream());
            std::vector<ZipWriter::FileMember> files;
            for (const auto& m : members) {
                if (!m.path.empty()) {
                    files.push_back({m.name, m.path});
                    continue;
                }
                zip.add_files(files, DeflateThreads(), work->path());
                files.clear();
                zip.add_bytes(m.name, sign_content, std::time(nullptr));
            }
            zip.add_files(files, DeflateThreads(), work->path());
            zip.finish();
            archive_tmp->commit(dest);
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
