#include "output_target.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "file_util.h"
#include "host_error.h"
#include "sign_list.h"

namespace qvx::host {
namespace {

// As many as the system follows in one path (its ELOOP limit).
constexpr int kMaxLinkHops = 40;

// What the messages of a refused place end with: before anything was
// written, or where the caller says what is left.
constexpr const char* kNothingWritten = ", nothing written";

std::string NotAFile(const std::string& shown, unsigned mode, const char* tail = kNothingWritten) {
    return "output " + shown + " is " + FileKindText(mode) + ", not a regular file: left as it is" + tail;
}

// Why the file st may not be replaced in its folder (MayReplaceIn) or
// taken over there (MayTakeOverIn); empty when it may.
std::string ReplaceRefusal(const std::string& shown, const struct stat& st, const std::string& folder,
                           const struct stat& folder_st, const char* tail) {
    if (!MayReplaceIn(st, folder_st, ::geteuid()))
        return "output " + shown + " belongs to another user in the sticky folder " + folder +
               ": it cannot be replaced; left as it is" + tail;
    if (!MayTakeOverIn(st, folder_st, ::geteuid()))
        return "output " + shown + " belongs to another user in the sticky folder " + folder +
               " that all may write to: not taken over, as the system's rule for files "
               "there (fs.protected_regular) has it; left as it is" +
               tail;
    return {};
}

// Throws HostError (kExitOutput) unless the file st may be replaced in its
// folder (MayReplaceIn) and taken over there (MayTakeOverIn).
void CheckReplaceable(const std::string& shown, const struct stat& st, const std::string& folder,
                      const struct stat& folder_st) {
    if (std::string refused = ReplaceRefusal(shown, st, folder, folder_st, kNothingWritten); !refused.empty())
        throw HostError(kExitOutput, refused);
}

// Why what st describes, found at name in dir as the output takes that
// name, may not be replaced: something other than a regular file, or a
// file this process may not replace or take over there; empty when it may.
// tail ends the message.
std::string PlaceRefusal(const HeldFolder& dir, const std::string& name, const struct stat& st, const char* tail) {
    if (!S_ISREG(st.st_mode)) return NotAFile(dir.shown(name), st.st_mode, tail);
    struct stat folder_st;
    if (::fstat(dir.fd(), &folder_st) != 0) return SystemMessage("cannot write " + dir.shown(name), errno);
    return ReplaceRefusal(dir.shown(name), st, dir.shown(), folder_st, tail);
}

// Before name in dir takes the output: it is still free, or a regular file
// that this process may replace and take over (something may have been put
// there while the run went on). Throws HostError (kExitOutput); what
// ("archive ", or "") names the place in the message.
void CheckPlaceAgain(const HeldFolder& dir, const std::string& name, const std::string& what) {
    struct stat st;
    if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        throw HostError(kExitOutput, SystemMessage("cannot write " + what + dir.shown(name), errno));
    }
    if (std::string refused = PlaceRefusal(dir, name, st, kNothingWritten); !refused.empty())
        throw HostError(kExitOutput, refused);
}

// The current folder as messages name it: by its path ("." names no folder
// anyone could look for).
std::string CurrentFolderShown() {
    std::string path(PATH_MAX, '\0');
    if (!::getcwd(path.data(), path.size())) return ".";
    return path.c_str();
}

} // namespace

LinkEnd FollowOutputLinks(const std::string& path, const std::string& what, int code) {
    auto fail = [&](int err) { return HostError(code, SystemMessage("cannot write " + what + " " + path, err)); };
    const std::string place = what == "temporary folder" ? "the temporary folder " : "output ";
    LinkEnd end;
    // The parts still to walk, the last one last; the folder reached so far,
    // held open, and its path (with no link in it).
    std::vector<std::string> rest;
    auto push_parts = [&rest](const std::string& p) {
        std::vector<std::string> parts;
        std::size_t from = 0;
        while (from <= p.size()) {
            const auto slash = p.find('/', from);
            const std::string part = p.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            if (!part.empty() && part != ".") parts.push_back(part);
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    };
    auto root = [&](bool absolute) {
        UniqueFd fd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd) throw fail(errno);
        return fd;
    };
    UniqueFd dir = root(!path.empty() && path[0] == '/');
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    push_parts(path);
    if (rest.empty()) rest.push_back(".");
    int hops = 0;
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        const std::string cand = done.empty() ? part : JoinPath(done, part);
        struct stat st;
        if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) throw fail(errno);
            // A new one (its folder is checked when it is made).
            end.path = cand;
            for (auto it = rest.rbegin(); it != rest.rend(); ++it) end.path = JoinPath(end.path, *it);
            if (rest.empty()) {
                end.folder = std::make_shared<const HeldFolder>(std::move(dir), done.empty() ? "." : done);
                end.name = part;
            }
            return end;
        }
        if (S_ISLNK(st.st_mode)) {
            const std::string folder = done.empty() ? CurrentFolderShown() : done;
            struct stat folder_st;
            if (::fstat(dir.get(), &folder_st) != 0) throw fail(errno);
            if (!MayFollowLink(st, folder_st, ::geteuid()))
                throw HostError(code, place + cand + " is a symbolic link of another user in the sticky folder " + folder +
                                          " that all may write to: not followed, nothing written");
            if (++hops > kMaxLinkHops) throw fail(ELOOP);
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(dir.get(), part.c_str(), target.data(), target.size());
            if (n < 0) throw fail(errno);
            if (std::size_t(n) >= target.size()) throw fail(ENAMETOOLONG);
            target.resize(std::size_t(n));
            if (rest.empty()) end.at_link = true;
            if (target[0] == '/') {
                dir = root(true);
                done = "/";
            }
            push_parts(target);
            if (rest.empty()) rest.push_back(".");
            end.through_link = true;
            continue;
        }
        if (rest.empty()) {
            end.exists = true;
            end.st = st;
            end.path = cand;
            end.folder = std::make_shared<const HeldFolder>(std::move(dir), done.empty() ? "." : done);
            end.name = part;
            return end;
        }
        if (!S_ISDIR(st.st_mode)) throw fail(ENOTDIR);
        UniqueFd next(::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) throw fail(errno);
        dir = std::move(next);
        if (part == "..") done = done.empty() ? ".." : done == "/" ? "/" : JoinPath(done, "..");
        else done = cand;
    }
    return end;
}

LinkEnd ResolveArchiveTarget(const std::string& path, const std::string& dump_path) {
    LinkEnd end = FollowOutputLinks(path, "archive");
    if (!end.exists) return end;
    const std::string shown = end.through_link ? path + " leads to " + end.path + ", which" : path;
    if (!S_ISREG(end.st.st_mode)) throw HostError(kExitOutput, NotAFile(shown, end.st.st_mode));
    struct stat dump;
    if (::stat(dump_path.c_str(), &dump) == 0 && SameInode(end.st, dump))
        throw HostError(kExitOutput, "output " + shown + " would overwrite the dump");
    struct stat folder_st;
    if (::fstat(end.folder->fd(), &folder_st) != 0)
        throw HostError(kExitOutput, SystemMessage("cannot write " + end.folder->shown(), errno));
    CheckReplaceable(shown, end.st, end.folder->shown(), folder_st);
    return end;
}

void CheckArchiveTargetAgain(const HeldFolder& dir, const std::string& name) { CheckPlaceAgain(dir, name, "archive "); }

void CheckArchiveTargetFound(const HeldFolder& dir, const std::string& name, const struct stat& st) {
    if (std::string refused = PlaceRefusal(dir, name, st, kNothingWritten); !refused.empty())
        throw HostError(kExitOutput, refused);
}

void CheckFolderMembers(const HeldFolder& dir, const std::vector<std::string>& names, const std::string& dump_path) {
    struct stat dump;
    const bool have_dump = ::stat(dump_path.c_str(), &dump) == 0;
    // The names are looked up in the folder as it is held.
    const int fd = dir.fd();
    struct stat dir_st;
    if (::fstat(fd, &dir_st) != 0) throw HostError(kExitOutput, SystemMessage("cannot write " + dir.shown(), errno));
    for (const auto& name : names) {
        const std::string path = dir.shown(name);
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            throw HostError(kExitOutput, SystemMessage("cannot write " + path, errno));
        }
        if (!S_ISREG(st.st_mode)) throw HostError(kExitOutput, NotAFile(path, st.st_mode));
        if (have_dump && SameInode(st, dump)) throw HostError(kExitOutput, "output " + path + " would overwrite the dump");
        CheckReplaceable(path, st, dir.shown(), dir_st);
    }
}

void CommitFolderSet(const FolderRef& dir, const FolderRef& waiting, const std::vector<std::string>& names,
                     const std::vector<std::unique_ptr<TempFile>>& copies, TempFile& sign_copy,
                     const std::string& prefix, const NewFileAccess& fresh) {
    const std::string sign_name(kSignName);
    auto failed = [&](const FileError& e, const char* state) {
        return HostError(kExitOutput, std::string(e.what()) + "; the folder " + dir->shown() + " " + state);
    };
    // What was put at one of the names while the members were written is
    // checked again before anything is replaced: the names were checked
    // before that, and another user could have put a file there since,
    // whose owner, mode and access list the member would take, or a FIFO,
    // a device or a link that the rename would replace without a word. A
    // folder is left to the rename, which never replaces one.
    auto check_again = [&](const std::string& name) {
        struct stat st;
        if (::fstatat(dir->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return;
        CheckPlaceAgain(*dir, name, "");
    };
    for (const auto& name : names) check_again(name);
    check_again(sign_name);
    // And once more as each file takes its name: what is put there after
    // the check (another user's file in a sticky folder all may write to)
    // is refused, never replaced, and never lends a member its owner, mode
    // or access list. The caller says what the folder holds then.
    auto at_commit = [&](const std::string& name) {
        return [&dir, name](const struct stat& st) {
            if (S_ISDIR(st.st_mode)) return;  // the rename fails on a folder
            if (std::string refused = PlaceRefusal(*dir, name, st, ""); !refused.empty()) throw FileError(refused);
        };
    };
    // The old sign.txt aside: from now on the folder holds no signed set.
    std::optional<TempFile> old_sign;
    try {
        old_sign.emplace(waiting, prefix, dir);
        if (old_sign->take(sign_name)) {
            // What was taken aside is what was checked, or another user's
            // file put there since: that one goes back, untouched.
            struct stat taken;
            if (::fstatat(waiting->fd(), old_sign->name().c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
                if (std::string refused = PlaceRefusal(*dir, sign_name, taken, ""); !refused.empty()) {
                    old_sign->commit(sign_name, true, nullptr, at_commit(sign_name));
                    throw FileError(refused);
                }
            }
            FsyncFolder(*dir);
        } else {
            old_sign.reset();  // there is none
        }
    } catch (const FileError& e) {
        throw failed(e, "is left as it was");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        try {
            copies[i]->commit(names[i], false, &fresh, at_commit(names[i]));
        } catch (const FileError& e) {
            if (i == 0) {
                // Nothing replaced yet: the old sign.txt goes back.
                bool back = true;
                try {
                    if (old_sign) old_sign->commit(sign_name, true, nullptr, at_commit(sign_name));
                } catch (const FileError&) {
                    back = false;
                }
                if (back) throw failed(e, "is left as it was");
            }
            throw failed(e, "holds no sign.txt now");
        }
    }
    // The members reach the disk before the sign.txt that lists them.
    FsyncFolder(*dir);
    try {
        // The new sign.txt replaces the old one, set aside by now.
        struct stat old;
        if (old_sign && ::fstatat(waiting->fd(), old_sign->name().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            old.st_mode &= ~old_sign->mark();  // the old file's own mode
            sign_copy.take_attributes_of(old, *waiting, old_sign->name());
        }
        sign_copy.commit(sign_name, true, &fresh, at_commit(sign_name));
    } catch (const FileError& e) {
        throw failed(e, "holds no sign.txt now");
    }
}

} // namespace qvx::host
