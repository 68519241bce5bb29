/*
 * Helpers for the host tests. RunProgram forks a child with a merged environment, chosen standard
 * streams, resource limits, an optional private /proc and user, and may signal it on a deadline or
 * a polled condition; Preload, PauseAt and RefuseRenameFlags only add environment entries to its
 * RunOptions. File helpers read, write, list and remove, and ScratchDir removes its whole tree on
 * destruction. CheckSignedSet checks a signed set: it decodes sign.txt, compares its order with
 * data.xml's frame file lists, and recomputes each member's digest. The rest builds fake dumps,
 * loop-mounts a coarse-times ext4 image, pads dumps with sparse sections, watches opens through
 * fanotify, and probes locks and I/O counts.
 */
#include "host_test_util.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <ftw.h>
#include <regex>
#include <sched.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "pc1.h"
#include "sign_digest.h"

// The process's own environment; RunProgram copies it into the child's, with entries of
// options.env taking the place of those of the same name.
extern char** environ;

namespace qvx::host::test {

namespace {
// nftw callback. With FTW_DEPTH a folder is reported as FTW_DP after its contents, so rmdir finds
// it empty. Errors are ignored and 0 is returned, so the walk visits every entry.
int RemoveEntry(const char* p, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP || type == FTW_D) ::rmdir(p);
    else ::unlink(p);
    return 0;
}
} // namespace

// mkdtemp fills the six X's in place and makes the folder with mode 0700; on failure it throws, so
// a constructed ScratchDir has a folder.
ScratchDir::ScratchDir() {
    std::string templ = "/tmp/qvx-host-test-XXXXXX";
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

// The first, top-down walk adds owner rwx to each folder so the second, depth-first walk can list
// and remove their entries. FTW_PHYS reports a symbolic link as itself, so only the link is
// unlinked, never its target.
ScratchDir::~ScratchDir() {
    // Folders made read-only by a test must become writable to be removed.
    ::nftw(path_.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
        // The lambda captures nothing, so it converts to the plain function pointer nftw takes.
        if (type == FTW_D) ::chmod(p, st->st_mode | 0700);
        return 0;
    }, 16, FTW_PHYS);
    ::nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// RunProgram's kTerminal case throws when no pseudo-terminal can be had; this probe opens and
// closes a master to find that out beforehand.
bool PseudoTerminalsAvailable() {
    const int pty = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty < 0) return false;
    ::close(pty);
    return true;
}

// A waiting request shows in /proc/locks with "->". The line is matched by inode number only, not
// by device.
bool SomeoneWaitsForTheLockOn(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // "1: -> FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF" for a waiter:
    // the file as major:minor:inode.
    std::ifstream locks("/proc/locks");
    // The colon before the number and the space after it keep inode 1234 from matching 12345 or
    // 51234.
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find(" -> FLOCK ") != std::string::npos && line.find(inode) != std::string::npos) return true;
    return false;
}

// Packs the positional arguments into RunOptions and runs the main overload.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& extra_env, int kill_after_ms, int kill_signal) {
    RunOptions options;
    options.env = extra_env;
    options.signal = kill_signal;
    options.signal_after_ms = kill_after_ms;
    return RunProgram(program, args, options);
}

// Output goes to temporary files rather than pipes, so a program that writes a lot cannot block on
// a full pipe while the parent only waits. The result is the exit code, or 128 plus the signal
// number, together with the captured output text.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    using Stderr = RunOptions::Stderr;
    char out_name[] = "/tmp/qvx-host-out-XXXXXX";
    char err_name[] = "/tmp/qvx-host-err-XXXXXX";
    const int out_fd = ::mkstemp(out_name);
    const int err_fd = ::mkstemp(err_name);
    // A variable given in options.env takes the place of the one of that
    // name in this process's environment.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // The name together with its '=' is compared. For example, "TMPDIR=/x" drops an inherited
        // "TMPDIR=/tmp" but keeps "TMPDIRS=a", and an entry without '=' replaces nothing.
        const bool replaced = std::any_of(options.env.begin(), options.env.end(), [&](const std::string& o) {
            const auto eq = o.find('=');
            return eq != std::string::npos && entry.substr(0, eq + 1) == std::string_view(o).substr(0, eq + 1);
        });
        if (!replaced) env.emplace_back(*e);
    }
    for (const auto& e : options.env) env.push_back(e);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // envp points into env's strings, which the forked child still holds when it calls execve.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The other end of the program's standard error, when it is not the file.
    int broken[2] = {-1, -1};
    int terminal = -1;
    std::string terminal_name;
    // The read end is closed at once, so the child's first write to standard error finds no
    // reader. SIGPIPE is reset to its default in the child, so the program dies by it unless it
    // handles it.
    if (options.err == Stderr::kBrokenPipe) {
        if (::pipe(broken) != 0) throw std::runtime_error("pipe failed");
        ::close(broken[0]);
    } else if (options.err == Stderr::kTerminal) {
        // The master stays in the parent, non-blocking, so read_terminal takes only what is
        // waiting. The child opens the slave by its name.
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0 || !::ptsname(terminal))
            throw std::runtime_error("no pseudo-terminal");
        terminal_name = ::ptsname(terminal);
        ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);
    }
    std::string terminal_text;
    // Reads until read returns 0, or -1 with EAGAIN when nothing is left. It is called from the
    // wait loop so that the terminal's buffer is emptied while the program runs.
    auto read_terminal = [&] {
        char buf[4096];
        for (ssize_t n; terminal >= 0 && (n = ::read(terminal, buf, sizeof buf)) > 0;) terminal_text.append(buf, std::size_t(n));
    };

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard input from /dev/null: a program that reads it sees end of file at once.
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::close(devnull);
        // The file at out_path must exist. It is opened without O_CREAT or O_TRUNC, so output
        // overwrites it from offset 0. A failure exits 127, like a failed execve.
        if (options.out_path.empty()) {
            ::dup2(out_fd, 1);
        } else {
            const int out = ::open(options.out_path.c_str(), O_WRONLY);
            if (out < 0) ::_exit(127);
            ::dup2(out, 1);
            ::close(out);
        }
        switch (options.err) {
        case Stderr::kCaptured: ::dup2(err_fd, 2); break;
        // With descriptor 2 left closed, the program's next open may be given number 2.
        case Stderr::kClosed: ::close(2); break;
        case Stderr::kBrokenPipe: ::dup2(broken[1], 2); break;
        case Stderr::kTerminal: {
            // O_NOCTTY keeps the terminal from becoming the child's controlling terminal.
            const int slave = ::open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
            if (slave < 0) ::_exit(127);
            ::dup2(slave, 2);
            break;
        }
        }
        // limits sets the soft and the hard value, while soft_limits keeps the hard one. Exit code
        // 126 marks a failed setup, apart from 127 for a failed execve.
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit{rlim_t(value), rlim_t(value)};
            if (::setrlimit(resource, &limit) != 0) ::_exit(126);
        }
        for (const auto& [resource, value] : options.soft_limits) {
            rlimit limit{};
            if (::getrlimit(resource, &limit) != 0) ::_exit(126);
            limit.rlim_cur = rlim_t(value);
            if (::setrlimit(resource, &limit) != 0) ::_exit(126);
        }
        // A new mount namespace with recursive private propagation, so the small tmpfs put over
        // /proc stays out of the host's mounts. This needs privileges, and a failure writes its
        // reason and exits kCannotHideProc.
        if (options.without_proc &&
            (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0)) {
            const std::string why = std::string("cannot hide /proc: ") + std::strerror(errno) + "\n";
            (void)!::write(2, why.data(), why.size());
            ::_exit(kCannotHideProc);
        }
        // The test runner may block signals; the program must see them.
        sigset_t none;
        // The empty mask is installed. SIGPIPE goes back to its default because an ignored
        // disposition survives execve.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (options.umask >= 0) ::umask(mode_t(options.umask));
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        // setgroups and setgid come before setuid, since a process that has given up root may no
        // longer change its groups. A negative uid keeps the test's own identity.
        if (options.uid >= 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(options.gid)) != 0 || ::setuid(uid_t(options.uid)) != 0))
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent's copy of the write end is closed, so only the child holds the pipe.
    if (broken[1] >= 0) ::close(broken[1]);
    int status = 0;
    const bool timed = options.signal_after_ms > 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.signal_after_ms);
    bool sent = false;
    // Nothing to watch: a plain blocking wait, retried on EINTR.
    if (!timed && !options.signal_when && terminal < 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    } else {
        // Each pass collects the child without blocking. The signal is sent at most once, at
        // whichever comes first of the condition or the deadline, and signalled then receives the
        // pid.
        for (;;) {
            // Ends early when the program does; the signal only goes to a program still running.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            read_terminal();
            if (!sent && ((options.signal_when && options.signal_when()) ||
                          (timed && std::chrono::steady_clock::now() >= deadline))) {
                ::kill(pid, options.signal);
                sent = true;
                if (options.signalled) options.signalled(pid);
            }
            // While a signal_when is pending, that predicate sets the pace itself
            // (SignalledOnceThere sleeps 2 ms in it). Otherwise 1 ms sleeps keep the loop from
            // spinning.
            if (!options.signal_when || sent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A last drain catches what the program wrote to the terminal just before it ended.
    read_terminal();
    if (terminal >= 0) ::close(terminal);
    RunResult r;
    // For example, exit(4) gives 4, and death by SIGKILL (9) gives 137.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(out_fd);
    ::close(err_fd);
    r.out = ReadFile(out_name);
    r.err = options.err == Stderr::kTerminal ? terminal_text : ReadFile(err_name);
    ::unlink(out_name);
    ::unlink(err_name);
    return r;
}

namespace {

// Loads library ahead of the program, after those loaded so already.
void Preload(RunOptions& options, const std::string& library) {
    // Appending keeps the libraries already named loading first: "LD_PRELOAD=a" becomes
    // "LD_PRELOAD=a:b".
    const auto it = std::find_if(options.env.begin(), options.env.end(),
                                 [](const std::string& e) { return e.rfind("LD_PRELOAD=", 0) == 0; });
    if (it != options.env.end()) {
        *it += ":" + library;
        return;
    }
    // The sanitizer's runtime need not come first when it runs.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // This process's ASAN_OPTIONS are copied in and extended, because an ASAN_OPTIONS entry in
    // options.env replaces the inherited one in RunProgram. The entry is added only on the first
    // Preload.
    options.env.insert(options.env.end(), {"LD_PRELOAD=" + library,
                                           "ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                               "verify_asan_link_order=0"});
}

} // namespace

// Adds the QVX_PAUSE_AT library to the preload list and passes the call, name and note to it in
// QVX_PAUSE_* variables.
void PauseAt(RunOptions& options, const std::string& call, const std::string& name, const std::string& note) {
    Preload(options, QVX_PAUSE_AT);
    options.env.insert(options.env.end(),
                       {"QVX_PAUSE_CALL=" + call, "QVX_PAUSE_NAME=" + name, "QVX_PAUSE_NOTE=" + note});
}

// QVX_REFUSE_LINK is set only when link_error is not empty.
void RefuseRenameFlags(RunOptions& options, const std::string& rename_error, const std::string& link_error,
                       const std::string& note) {
    Preload(options, QVX_REFUSE_RENAME_FLAGS);
    options.env.insert(options.env.end(), {"QVX_REFUSE_RENAME_FLAGS=" + rename_error, "QVX_REFUSE_NOTE=" + note});
    if (!link_error.empty()) options.env.push_back("QVX_REFUSE_LINK=" + link_error);
}

// An empty result when QVX_BIN_DIR is unset, so QvbconvPath is then "/qvbconv".
std::string BinDir() {
    const char* dir = std::getenv("QVX_BIN_DIR");
    return dir ? dir : "";
}

std::string QvbconvPath() { return BinDir() + "/qvbconv"; }

std::string TestKitsDir() { return QVX_HOST_TEST_KITS; }

// A missing or unreadable file gives an empty string, not an error; CheckSignedSet's "empty or
// missing" fault rests on this.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Creates the file or truncates it, and throws when the stream fails.
void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

// lstat, so a dangling symbolic link counts as existing.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Unlike ScratchDir's destructor, this does not make folders writable first. A missing path is
// ignored.
void RemoveAll(const std::string& path) { ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

namespace {

// An access list as the file system stores it: a 4-byte version, then
// entries of a 2-byte tag, 2-byte permissions and 4-byte id, little-endian.
std::string AccessListText(const std::string& path, const char* name) {
    // A list longer than 4096 bytes fails with ERANGE and reads as "unreadable: ...". An absent
    // list, or a file system without them, reads as "none".
    std::string raw(4096, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name, raw.data(), raw.size());
    if (n < 0) return errno == ENODATA || errno == ENOTSUP ? "none" : std::string("unreadable: ") + std::strerror(errno);
    raw.resize(std::size_t(n));
    auto u16 = [&](std::size_t at) { return unsigned(std::uint8_t(raw[at])) | unsigned(std::uint8_t(raw[at + 1])) << 8; };
    std::string text;
    // Skips the 4-byte version and stops at the last whole 8-byte entry. For example, bytes 02 00
    // 06 00 e8 03 00 00 give "u:1000:rw-".
    for (std::size_t at = 4; at + 8 <= raw.size(); at += 8) {
        const unsigned tag = u16(at), perm = u16(at + 2);
        const unsigned id = u16(at + 4) | u16(at + 6) << 16;
        std::string entry;
        switch (tag) {
        case 0x01: entry = "u:"; break;
        case 0x02: entry = "u:" + std::to_string(id); break;
        case 0x04: entry = "g:"; break;
        case 0x08: entry = "g:" + std::to_string(id); break;
        case 0x10: entry = "m:"; break;
        case 0x20: entry = "o:"; break;
        default: entry = "?" + std::to_string(tag) + ":"; break;
        }
        entry += std::string(":") + (perm & 4 ? 'r' : '-') + (perm & 2 ? 'w' : '-') + (perm & 1 ? 'x' : '-');
        text += (text.empty() ? "" : ",") + entry;
    }
    return text;
}

} // namespace

// For example, "40755 1000:1000 access none default none" for a folder: the mode is printed in
// octal with its file type bits. A missing path gives "absent".
std::string AccessState(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "absent";
    std::ostringstream out;
    out << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid << " access "
        << AccessListText(path, "system.posix_acl_access");
    if (S_ISDIR(st.st_mode)) out << " default " << AccessListText(path, "system.posix_acl_default");
    return out.str();
}

// Needs setfacl on PATH, and then tries a default list on a probe folder in dir, because the file
// system there may refuse lists.
bool AccessListsWork(const std::string& dir) {
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0) return false;
    const std::string probe = dir + "/.acl-probe";
    ::mkdir(probe.c_str(), 0700);
    const bool works = std::system(("setfacl -d -m u::rwx " + probe + " >/dev/null 2>&1").c_str()) == 0;
    ::rmdir(probe.c_str());
    return works;
}

// Sorted, so that comparisons with expected vectors do not depend on readdir's order. A folder
// that cannot be opened gives an empty list.
std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ok is set to whether the Python check exited 0; standard output and standard error are returned
// together.
std::string CheckZip(const std::string& archive, const std::string& extract_dir, bool& ok) {
    std::vector<std::string> args{QVX_CHECK_ZIP, archive};
    if (!extract_dir.empty()) args.push_back(extract_dir);
    const RunResult r = RunProgram(QVX_PYTHON3, args);
    ok = r.code == 0;
    return r.out + r.err;
}

// Passes without running anything when no unzip was configured at build time.
bool UnzipTest(const std::string& archive, std::string& log) {
    const std::string unzip = QVX_UNZIP;
    if (unzip.empty()) return true;
    const RunResult r = RunProgram(unzip, {"-t", archive});
    log = r.out + r.err;
    return r.code == 0;
}

// Collects the fname of each File tag inside DataFileList and RstFileList elements, in document
// order across both lists.
std::vector<std::string> ListedFrameFiles(const std::string& data_xml) {
    // Plain searches (a regular expression over a long list would recurse
    // once per character).
    std::vector<std::pair<std::size_t, std::string>> found;  // in the document's order
    for (const std::string list : {"DataFileList", "RstFileList"}) {
        for (std::size_t at = 0; (at = data_xml.find("<" + list, at)) != std::string::npos;) {
            // The character after the name must end it. For example, "<DataFileListX" is skipped.
            at += list.size() + 1;
            if (at < data_xml.size() && data_xml[at] != '>' && data_xml[at] != '/' && !std::isspace(static_cast<unsigned char>(data_xml[at])))
                continue;  // a longer name
            const auto head_end = data_xml.find('>', at);
            // A self-closing "<DataFileList/>" has no files.
            if (head_end == std::string::npos || data_xml[head_end - 1] == '/') continue;  // empty list
            const auto end = data_xml.find("</" + list + ">", head_end);
            // A list without its closing tag runs to the end of the document.
            const std::string body = data_xml.substr(head_end + 1, end == std::string::npos ? std::string::npos : end - head_end - 1);
            static const std::regex file_re(R"re(<File\b[^>]*?\bfname="([^"]*)")re");
            for (std::size_t f = 0; (f = body.find("<File", f)) != std::string::npos;) {
                const auto tag_end = body.find('>', f);
                const std::string tag = body.substr(f, tag_end == std::string::npos ? std::string::npos : tag_end - f + 1);
                std::smatch m;
                // The stored key is the tag's offset in data_xml, so the sort at the end
                // interleaves the two lists by position.
                if (std::regex_search(tag, m, file_re)) found.emplace_back(head_end + 1 + f, m[1].str());
                // Moves past "<File" so the same tag is not found again. A "<Files" tag is found
                // by find but rejected by the expression's \b.
                f += 5;
            }
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(std::move(f.second));
    return names;
}

// Returns every fault found, or nothing when the set checks out. The letters must be in A..P and
// even in number. After decoding with key, each line is "name=" followed by a 32-character digest
// and ended by CR LF, and the list must open with root.xml, data.xml and the frame files. Each
// listed member's digest is recomputed with salt, with root.xml and data.xml normalised first.
std::vector<std::string> CheckSignedSet(const std::string& dir, std::string_view key, std::string_view salt) {
    std::vector<std::string> faults;
    const std::string letters = ReadFile(dir + "/sign.txt");
    if (letters.empty()) faults.push_back("sign.txt empty or missing");
    if (letters.size() % 2 != 0) faults.push_back("sign.txt has an odd number of letters");
    for (char c : letters)
        if (c < 'A' || c > 'P') {
            faults.push_back("sign.txt holds a character outside A..P");
            break;
        }
    const std::string plain = DecodeSignText(letters, key);
    if (plain.size() < 2 || plain.substr(plain.size() - 2) != "\r\n") faults.push_back("list does not end with CR LF");

    std::map<std::string, std::string> listed;
    std::vector<std::string> order;
    std::size_t pos = 0;
    // A line without '=' or without a 32-character digest is reported and left out. A list ending
    // in CR LF stops the loop without an empty last line.
    while (pos < plain.size()) {
        const auto eol = plain.find("\r\n", pos);
        const std::string line = plain.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? plain.size() : eol + 2;
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.size() - eq - 1 != 32) {
            faults.push_back("bad line in the list: " + line.substr(0, 80));
            continue;
        }
        order.push_back(line.substr(0, eq));
        // A duplicated name stays twice in order while listed keeps its last digest; the size
        // check against got reports it.
        listed[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (order.size() < 2 || order[0] != "root.xml" || order[1] != "data.xml")
        faults.push_back("the list does not start with root.xml and data.xml");

    // Root, long-term document and frame files first, as sign.txt always
    // listed them; then the other members of the set (a --dir folder may
    // hold files of its own besides, which are not listed).
    const std::string data = ReadFile(dir + "/data.xml");
    std::vector<std::string> first{"root.xml", "data.xml"};
    for (const auto& f : ListedFrameFiles(data))
        if (std::find(first.begin(), first.end(), f) == first.end()) first.push_back(f);
    std::set<std::string> expected(first.begin(), first.end());
    // For example, if data.xml lists a.dat then b.dat, the list must begin exactly root.xml,
    // data.xml, a.dat, b.dat.
    if (order.size() < first.size() || !std::equal(first.begin(), first.end(), order.begin()))
        faults.push_back("the list does not start with root.xml, data.xml and the frame files");
    std::set<std::string> got(order.begin(), order.end());
    // Listed names beyond those expected are allowed, since other members of the set are listed
    // too; only an expected name missing from the list is a fault.
    if (!std::includes(got.begin(), got.end(), expected.begin(), expected.end())) {
        std::string e, g;
        for (const auto& n : expected) e += n + " ";
        for (const auto& n : got) g += n + " ";
        faults.push_back("names differ: expected " + e + "got " + g);
    }
    if (got.size() != order.size()) faults.push_back("a name is listed twice");

    // std::map order, so the digest faults come sorted by name.
    for (const auto& [name, digest] : listed) {
        const std::string path = dir + "/" + name;
        if (!Exists(path)) {
            faults.push_back(name + ": listed but not in the set");
            continue;
        }
        const std::string content = ReadFile(path);
        const bool normalised = name == "root.xml" || name == "data.xml";
        const std::string want = MemberDigest(normalised ? NormaliseLines(content) : content, salt);
        if (digest != want) faults.push_back(name + ": digest " + digest + ", expected " + want);
    }
    return faults;
}

// The fake_mode section is added only for a non-empty mode. Record i is eight bytes of i*17+3:
// record 0 is all 3s and record 11 all 190s.
qvx::test::DumpBuilder FakeDump(std::string_view mode, std::uint16_t id, std::uint16_t ver) {
    qvx::test::DumpBuilder b;
    b.format("TEST", id, ver);
    if (!mode.empty()) b.section("fake_mode", qvx::test::Bytes(mode.begin(), mode.end()));
    std::vector<qvx::test::Bytes> recs;
    for (std::uint8_t i = 0; i < 12; ++i) recs.push_back(qvx::test::Bytes(8, std::uint8_t(i * 17 + 3)));
    b.frames("tpchr", 8, recs);
    return b;
}


// skip_reason_ names the first step that failed, and mounted_ is set only after a successful
// mount. mkfs.ext4 -I 128 makes 128-byte inodes, which keep file times in whole seconds.
CoarseTimesMount::CoarseTimesMount(const std::string& size) : mount_(image_dir_ / "card") {
    const std::string image = image_dir_ / "card.img";
    if (::geteuid() != 0) skip_reason_ = "a loop mount needs root";
    else if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0) skip_reason_ = "mkfs.ext4 is not installed";
    else if (::mkdir(mount_.c_str(), 0755) != 0) skip_reason_ = "cannot make the mount point";
    else if (std::system(("truncate -s " + size + " " + image + " && mkfs.ext4 -q -I 128 " + image + " >/dev/null 2>&1").c_str()) != 0 ||
             std::system(("mount -o loop " + image + " " + mount_ + " >/dev/null 2>&1").c_str()) != 0)
        skip_reason_ = "no loop mount here";
    else mounted_ = true;
}

// Unmounts only what the constructor mounted.
CoarseTimesMount::~CoarseTimesMount() {
    if (mounted_) (void)!std::system(("umount " + mount_ + " >/dev/null 2>&1").c_str());
}

// From the file's current end up to section_bytes, only the 8-byte heads of "pad" sections are
// written: a name length of 3, the name, then a little-endian data size. Their data are left as
// holes, and the file is then extended to section_bytes plus tail. For example, a 100-byte file
// with section_bytes 200 gets one head declaring 92 bytes.
void PadWithHoleSections(const std::string& path, std::uint64_t section_bytes, std::uint64_t tail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    struct stat st {};
    ::fstat(fd, &st);
    constexpr std::uint64_t kHead = 1 + 3 + 4, kMaxData = 0xFFFFFFFFu;
    bool ok = true;
    std::uint64_t at = std::uint64_t(st.st_size);
    while (ok && at + kHead <= section_bytes) {
        std::uint64_t data = std::min(section_bytes - at - kHead, kMaxData);
        // The next section's head must fit in what is left.
        if (const std::uint64_t rest = section_bytes - at - kHead - data; rest > 0 && rest < kHead) data -= kHead;
        unsigned char head[kHead] = {3, 'p', 'a', 'd'};
        for (int i = 0; i < 4; ++i) head[4 + i] = (unsigned char)(data >> (8 * i));
        ok = ::pwrite(fd, head, kHead, off_t(at)) == ssize_t(kHead);
        at += kHead + data;
    }
    // Fails when the file already reached past section_bytes, or fell short of it by fewer than 8
    // bytes, or when a write or the truncation failed.
    ok = ok && at == section_bytes && ::ftruncate(fd, off_t(section_bytes + tail)) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot pad " + path);
}

// Every open of an entry in folder waits until the listener answers it. act runs while the opener
// is blocked, and receives the opened path until it returns true; after that opens are only
// allowed. If fanotify cannot be set up (it needs privileges), fan_ stays -1 and nothing is
// watched.
WhenOpenedIn::WhenOpenedIn(const std::string& folder, std::function<bool(const std::string&)> act) {
    fan_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fan_ < 0) return;
    if (::fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0) {
        ::close(fan_);
        fan_ = -1;
        return;
    }
    listener_ = std::thread([this, act = std::move(act)] {
        alignas(fanotify_event_metadata) char buf[4096];
        for (;;) {
            pollfd fds[2] = {{fan_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            // The stop pipe becomes readable only when the destructor writes to it.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            const ssize_t n = ::read(fan_, buf, sizeof buf);
            if (n <= 0) continue;
            auto* m = reinterpret_cast<fanotify_event_metadata*>(buf);
            for (ssize_t left = n; FAN_EVENT_OK(m, left); m = FAN_EVENT_NEXT(m, left)) {
                if (!acted_) {
                    std::string opened(PATH_MAX, '\0');
                    const std::string fd_path = "/proc/self/fd/" + std::to_string(m->fd);
                    // Each event carries its own descriptor for the opened file, and its /proc
                    // link gives the path. readlink does not add a terminator, hence the resize to
                    // the count it returned.
                    const ssize_t got = ::readlink(fd_path.c_str(), opened.data(), opened.size());
                    opened.resize(got > 0 ? std::size_t(got) : 0);
                    acted_ = act(opened);
                }
                // Every event gets an answer, including those after act has returned true, or the
                // process opening the file would wait forever. The event's descriptor is then
                // closed.
                fanotify_response allow{m->fd, FAN_ALLOW};
                (void)!::write(fan_, &allow, sizeof allow);
                if (m->fd >= 0) ::close(m->fd);
            }
        }
    });
}

// Nothing to stop when setup failed.
WhenOpenedIn::~WhenOpenedIn() {
    if (fan_ < 0) return;
    (void)!::write(stop_[1], "x", 1);
    listener_.join();
    // Closing the watch lets every opening still waiting go on.
    ::close(fan_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

// Keeps rchar and syscr from the "key: value" lines; the read of /proc/self/io itself adds to
// syscr.
IoCounts ProcessIo() {
    IoCounts io;
    std::istringstream in(ReadFile("/proc/self/io"));
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "rchar:") io.rchar = value;
        if (key == "syscr:") io.syscr = value;
    }
    return io;
}

// The child opens the file anew and tries a non-blocking exclusive flock. flock locks belong to
// open file descriptions, so a lock held anywhere, this process included, makes it fail. The
// child's exit then drops any lock it took.
bool LockFreeFor(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ::_exit(fd >= 0 && ::syscall(SYS_flock, fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The child is already reaped, so the returned pid names no process unless the kernel reuses the
// number.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The child gets tmpdir as TMPDIR. Since RunProgram does not sleep while signal_when is pending,
// the 2 ms sleep here sets how often there() is checked. If there() never holds, the 60-second
// deadline sends the signal anyway.
RunOptions SignalledOnceThere(const std::string& tmpdir, int signal, std::function<bool()> there) {
    RunOptions options;
    options.env = {"TMPDIR=" + tmpdir};
    options.signal = signal;
    options.signal_after_ms = 60000;
    options.signal_when = [there = std::move(there)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return there();
    };
    return options;
}

} // namespace qvx::host::test
