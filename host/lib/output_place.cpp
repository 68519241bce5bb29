#include "output_place.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "cleanup.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "output_target.h"
#include "sign_list.h"
#include "stale_temporaries.h"
#include "temporaries.h"
#include "zip_writer.h"

namespace qvx::host {
namespace {

// Whether a write failed for want of room: a full disk, a quota, the file
// size limit (ulimit -f).
bool OutOfRoom(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// What a write of the output that failed for want of room says: the output
// itself (what), not the temporary that held its new content (it is gone
// by then), the cause, and what is kept of the older output.
std::string NoRoomFor(const std::string& what, const std::string& kept, int err) {
    return "cannot write " + what + ": " + std::strerror(err) + kept;
}

// Runs write; a failed file operation becomes the run's failure to write
// the output at path (what: the output named for a lack of room).
template <typename F>
void Writing(const std::string& path, const std::string& what, const std::string& kept, F&& write) {
    try {
        write();
    } catch (const FileError& e) {
        if (OutOfRoom(e.error())) throw HostError(kExitOutput, NoRoomFor(what, kept, e.error()));
        throw HostError(kExitOutput, "cannot write " + path + ": " + e.what());
    } catch (const ZipError& e) {
        if (OutOfRoom(e.error())) throw HostError(kExitOutput, NoRoomFor(what, kept, e.error()));
        throw HostError(kExitOutput, "cannot write archive " + path + ": " + e.what());
    }
}

// A temporary file in dir holding bytes, written and closed (not yet
// synced nor committed).
// place: the folder it is to take its name in, when not dir.
std::unique_ptr<TempFile> TempFileWith(const std::string& bytes, const FolderRef& dir, const FolderRef& place = {}) {
    auto out = std::make_unique<TempFile>(dir, kOutputTempPrefix, place);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out->stream()) != bytes.size()) {
        const int err = errno;
        throw FileError(SystemMessage("cannot write " + out->shown(), err), err);
    }
    out->close(false);
    return out;
}

class ArchivePlace final : public OutputPlace {
public:
    ArchivePlace(const std::string& path, const HeldDump& dump)
        : OutputPlace(path), dump_(dump), end_(ResolveArchiveTarget(path, dump.path())) {
        Writing("archive " + path, what(), kept(), [&] {
            // A folder on the way is missing.
            if (!end_.folder) throw FileError(SystemMessage("cannot create a file in " + DirName(end_.path), ENOENT));
            tmp_.emplace(end_.folder, kOutputTempPrefix);
        });
        zip_.emplace(tmp_->stream());
        // Leftovers of killed runs, which could not remove them themselves.
        RemoveStaleTemporaries(*end_.folder, kOutputTempPrefix);
    }

    void configure(MemberPass::Settings& settings) const override {
        settings.output = MemberPass::Output::kArchive;
        settings.spill_dir = settings.dir;
    }

    // Each member is written once it is deflated, in the order of the names.
    void add(const std::string& name, MemberPass::Done& done) override {
        Writing(path(), what(), kept(), [&] { zip_->add_deflated(name, done.deflated, {}, done.spill_fd, done.spill_offset); });
    }

    // sign.txt last, from memory.
    void commit(const std::vector<std::string>&, const std::string& sign_content) override {
        Writing(path(), what(), kept(), [&] {
            zip_->add_bytes(std::string(kSignName), sign_content, std::time(nullptr));
            zip_->finish();
            // Still locked while it waits for its rename.
            tmp_->close(true, true);
            CheckArchiveTargetAgain(*end_.folder, end_.name);
            dump_.check_unchanged();
            CommitSection commit;
            // What stands there as it takes the name, checked once more.
            tmp_->commit(end_.name, true, nullptr, [&](const struct stat& st) {
                CheckArchiveTargetFound(*end_.folder, end_.name, st);
            });
        });
    }

private:
    std::string what() const { return "archive " + path(); }
    // What a failure before the archive takes its place keeps.
    std::string kept() const {
        return end_.exists && S_ISREG(end_.st.st_mode) ? "; the older archive is kept as it was" : "";
    }

    const HeldDump& dump_;
    LinkEnd end_;  // the place through symbolic links, its folder held
    std::optional<TempFile> tmp_;
    std::optional<ZipWriter> zip_;
};

class FolderPlace final : public OutputPlace {
public:
    FolderPlace(std::string dir, const HeldDump& dump, const std::function<void(const std::string&)>& waiting)
        : OutputPlace(std::move(dir)), dump_(dump) {
        check_place();
        try {
            take_place(waiting);
        } catch (const FileError& e) {
            throw HostError(kExitOutput, "cannot write output folder " + path() + ": " + e.what());
        }
        // Leftovers of killed runs, which could not remove them themselves.
        RemoveStaleTemporaries(*end_.folder, kOutputTempPrefix);
        if (!staging_) {
            RemoveStaleTemporaries(*held_, kOutputTempPrefix, true);
            // The copies wait in a private folder of this run's in the
            // folder, which the run holds (its holder locked) as long as
            // they are there: no other run takes them for leftovers,
            // whatever becomes of the folder's lock file.
            try {
                waiting_.emplace(held_, kOutputTempPrefix);
            } catch (const FileError& e) {
                throw HostError(kExitOutput, "cannot write output folder " + path() + ": " + e.what());
            }
        }
    }

    void configure(MemberPass::Settings& settings) const override {
        settings.output = MemberPass::Output::kFolder;
        settings.target_dir = waiting_folder();
        settings.copy_prefix = kOutputTempPrefix;
        if (!staging_) settings.copy_place = held_;
        settings.output_write_failed = [what = what(), kept = kept()](int err, const std::string& message) {
            return OutOfRoom(err) ? NoRoomFor(what, kept, err) : message;
        };
    }

    // Every name is known now: checked before anything takes its place.
    void check_members(const std::vector<std::string>& members) override {
        if (staging_) return;
        std::vector<std::string> all = members;
        all.push_back(std::string(kSignName));
        CheckFolderMembers(*held_, all, dump_.path());
    }

    void add(const std::string&, MemberPass::Done& done) override { copies_.push_back(std::move(done.copy)); }

    void commit(const std::vector<std::string>& members, const std::string& sign_content) override {
        Writing(path(), what(), kept(), [&] {
            // sign.txt is written before any copy takes its name, so a
            // failed write leaves the folder as it was.
            const auto sign_file = TempFileWith(sign_content, waiting_folder(), staging_ ? FolderRef() : held_);
            // What each new file gets in the folder, asked once.
            const NewFileAccess fresh = NewFileAccessIn(folder()->fd(), folder()->shown());
            if (staging_) {
                // The set is made whole in the new folder, which then takes
                // its place at once. The copies reach the disk before any
                // takes its name.
                SyncFileSystemOf(*folder());
                for (std::size_t i = 0; i < members.size(); ++i) copies_[i]->commit(members[i], false, &fresh);
                sign_file->commit(std::string(kSignName), true, &fresh);
                dump_.check_unchanged();
                CommitSection commit;
                staging_->commit();
            } else {
                // Everything reaches the disk before anything takes its name.
                SyncFileSystemOf(*held_);
                dump_.check_unchanged();
                CommitSection commit;
                CommitFolderSet(held_, waiting_->folder(), members, copies_, *sign_file, kOutputTempPrefix, fresh);
            }
        });
    }

private:
    // Where the path leads: an existing folder, or a new one in a folder
    // that exists; and the run may write there (before it waits for
    // another run's lock on it).
    void check_place() {
        const std::string& named = path();
        end_ = FollowOutputLinks(named, "output folder");
        dest_ = end_.path;
        const std::string shown = end_.through_link ? named + " leads to " + dest_ + ", which" : named;
        if (end_.exists && !S_ISDIR(end_.st.st_mode)) throw HostError(kExitOutput, "output folder " + shown + " is not a folder");
        if (!end_.exists) {
            // A folder to be made: only in one that exists.
            if (end_.at_link) throw HostError(kExitOutput, "output folder " + shown + " does not exist");
            // Named as the user gave it: some folder on that way is missing.
            const std::string parent = DirName(named);
            if (!end_.folder)
                throw HostError(kExitOutput, "cannot write output folder " + named + ": the folder " + parent + " does not exist");
        }
        const std::string writes = end_.exists ? end_.name : ".";
        if (::faccessat(end_.folder->fd(), writes.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            throw HostError(kExitOutput, SystemMessage("cannot write output folder " + named, errno));
    }

    // The folder's lock (waiting for another run's), and the folder held
    // from then on; a new one is made under a temporary name beside it.
    void take_place(const std::function<void(const std::string&)>& waiting) {
        const std::string& named = path();
        lock_.emplace(end_.folder, end_.name, kOutputTempPrefix, [&](const std::string& held) {
            if (waiting) waiting("waiting for another run writing into " + named + ": it holds the lock on " + held);
        });
        if (!lock_->unlocked().empty() && waiting)
            waiting(SystemMessage("warning: cannot lock " + lock_->unlocked(), lock_->unlocked_error()) +
                    "; runs into " + named + " at once are not kept apart");
        if (lock_->folder_exists()) {
            held_ = lock_->folder();
            if (::faccessat(held_->fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
                throw HostError(kExitOutput, SystemMessage("cannot write output folder " + named, errno));
            CheckFolderMembers(*held_, {std::string(kSignName), std::string(kRootName), std::string(kDataName)},
                               dump_.path());
        } else {
            staging_.emplace(end_.folder, end_.name, kOutputTempPrefix);
        }
    }

    // Where the copies go: the new folder under its temporary name, or the folder itself.
    const FolderRef& folder() const { return staging_ ? staging_->folder() : held_; }
    // Where the copies wait for their names: in the new folder itself, or
    // in this run's private folder in the existing one.
    const FolderRef& waiting_folder() const { return staging_ ? staging_->folder() : waiting_->folder(); }
    std::string what() const { return "output folder " + path(); }
    // What a failure before the new set takes its place keeps.
    std::string kept() const { return staging_ ? "" : "; the files in it are kept as they were"; }

    LinkEnd end_;       // the folder the path leads to, and the folder that holds it
    std::string dest_;  // the folder the path leads to
    FolderRef held_;    // an existing folder, as its lock holds it
    const HeldDump& dump_;
    std::optional<OutputFolderLock> lock_;  // held for the whole run
    std::optional<NewFolder> staging_;      // the folder did not exist yet
    std::optional<TempDir> waiting_;        // the folder exists: where the copies wait
    std::vector<std::unique_ptr<TempFile>> copies_;
};

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

} // namespace

std::unique_ptr<OutputPlace> ClaimArchive(const std::string& path, const HeldDump& dump) {
    return std::make_unique<ArchivePlace>(path, dump);
}

std::unique_ptr<OutputPlace> ClaimFolder(const std::string& dir, const HeldDump& dump,
                                         const std::function<void(const std::string&)>& waiting) {
    return std::make_unique<FolderPlace>(WithoutTrailingSlashes(dir), dump, waiting);
}

} // namespace qvx::host
