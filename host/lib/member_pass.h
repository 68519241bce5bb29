// The host's work on the kit's output set, one read of each member on every
// core: an XML document or style sheet is checked, every member is digested
// for sign.txt and deflated for the archive (or copied into the output
// folder), all from the same bytes.
//
// Frame series files can be handed over while the kit still writes, as soon
// as the kit has closed them (KitOutputWatch). A file that changes again
// after it was taken is dropped and done anew once the kit has finished, and
// every result taken early is checked against the file as it finally is, so
// the outcome is the one of a pass made after the kit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file_util.h"
#include "temporaries.h"
#include "host_error.h"
#include "zip_writer.h"

namespace qvx::host {

// tpchr_001.xml and the like: the files the kits write once, frame after
// frame, and never touch again.
bool IsFrameSeriesName(const std::string& name);

class MemberPass {
public:
    enum class Output { kArchive, kFolder };
    struct Settings {
        FolderRef dir;           // the kit's output
        std::string salt;        // of the digests
        Output output = Output::kArchive;
        FolderRef target_dir;    // kFolder: where the copies go (as temporary files)
        std::string copy_prefix; // kFolder: of the temporary files' names
        FolderRef copy_place;    // kFolder: where they take their names, when not in target_dir
        FolderRef spill_dir;     // kArchive: where the deflated bytes wait for their turn
        // kFolder: what a copy that cannot be written (errno err; message:
        // what the failed call says) says of the output.
        std::function<std::string(int err, const std::string& message)> output_write_failed;
        unsigned threads = 1;
    };
    // One member, done.
    struct Done {
        std::string digest;       // MD5 of the bytes and the salt, as DigestFileRaw gives it
        DeflatedMember deflated;  // kArchive: the deflated bytes are at spill_fd, spill_offset
        int spill_fd = -1;
        std::uint64_t spill_offset = 0;
        // kFolder: the copy, closed but not yet synced (SyncFileSystemOf)
        // nor committed.
        std::unique_ptr<TempFile> copy;
    };

    // Starts the workers (as many of settings.threads as can be started;
    // throws HostError (kExitConversion) saying why when not one can).
    explicit MemberPass(Settings settings);
    ~MemberPass();
    MemberPass(const MemberPass&) = delete;
    MemberPass& operator=(const MemberPass&) = delete;

    // A file of dir that the kit has closed: done in the background.
    void take_early(const std::string& name);
    // The file changed after it was taken: whatever was made of it is dropped.
    void drop(const std::string& name);
    // Allocates nothing, so that it cannot fail when memory runs short.
    void drop_all();

    // After the kit: does every member of names not done yet, and hands each
    // to use() in the order of names on the calling thread. Throws
    // HostError (kExitIllFormed) naming the first member in that order that
    // is not well-formed; that fault is reported before any error of
    // reading, of use() or of the output, which follow (kExitConversion for
    // a member that cannot be read or a spill file in the work folder that
    // cannot be written, kExitOutput for the output). Then use()
    // is not called again.
    void run(const std::vector<std::string>& names, const std::function<void(const std::string&, Done&)>& use);

    // Members done in the background before run() (for the tests).
    std::size_t taken_early() const;

private:
    struct Job;
    struct Worker;
    void work(Worker& worker);
    void process(Worker& worker, Job& job, unsigned generation);
    void queue(Job& job);
    // The member's job (made on first use), queued unless it is queued
    // already; one running on an older generation is marked to run again.
    // Called with the mutex held.
    Job& schedule(const std::string& name, bool early);
    void discard(Job& job);
    // The run's failure to write a copy into the output folder: err, and
    // message, what the failed call says.
    HostError copy_failed(int err, const std::string& message) const;
    // The mutex held; allocates nothing.
    void drop_locked(Job& job);

    Settings settings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::map<std::string, std::unique_ptr<Job>> jobs_;
    std::deque<Job*> queue_;
    std::atomic<bool> stop_{false};
    // What ended a worker's bookkeeping (memory ran out there): the pass
    // stops and run() reports it.
    std::exception_ptr failure_;
    bool kit_ended_ = false;
    std::size_t prepared_ = 0;  // workers ready to take work
    std::size_t early_done_ = 0;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
};

// Watches the kit's output folder while the kit runs and hands the pass
// every frame series file the kit closes (inotify, IN_CLOSE_WRITE); a later
// change of a taken file (written, truncated, replaced, removed, touched)
// drops it again. When the events cannot be trusted (no inotify, a lost
// event, no memory for them), early work stops and everything taken is
// dropped; without a thread for the watch there is no early work at all.
class KitOutputWatch {
public:
    KitOutputWatch(const HeldFolder& dir, MemberPass& pass);
    ~KitOutputWatch();
    KitOutputWatch(const KitOutputWatch&) = delete;
    KitOutputWatch& operator=(const KitOutputWatch&) = delete;
    // Call once the kit's process has ended: reads every event still queued
    // (all of the kit's are, by then) and ends the watch.
    void finish();

private:
    void watch();
    bool read_events();  // false: no more early work
    MemberPass& pass_;
    UniqueFd inotify_;
    UniqueFd wake_fd_;
    bool disabled_ = false;
    std::thread thread_;
};

} // namespace qvx::host
