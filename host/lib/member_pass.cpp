/*
 * Reads a kit's output files from the work folder and prepares each one for the output. A pool of
 * worker threads reads each file once and feeds the same blocks to an XML check, a salted MD5 and
 * either a deflater that spills to a temporary file of the worker (archive output) or a copy in
 * the target folder. While the kit still runs, KitOutputWatch uses inotify to take finished
 * frame-series files early and to drop any file that changes again. run() then takes every member
 * in order and checks early results against the file as the kit left it. Jobs live in a map under
 * mutex_, and a generation counter marks a result stale when its file changed.
 */
#include "member_pass.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "cp1251_text.h"
#include "file_util.h"
#include "host_error.h"
#include "kit_output.h"
#include "md5.h"
#include "member_check.h"
#include "out_of_memory.h"
#include "temporaries.h"

namespace qvx::host {
namespace {

// A kit's file that no archive without ZIP64 can hold.
std::string TooLargeForAnArchiveMessage(const std::string& name) {
    return "unusable output of the kit: its file " + Printable(Cp1251ToUtf8(name)) +
           " holds 4 GiB or more, more than an archive member may (ZIP64 is not written)";
}

// Size of each read() and of each worker's buffer: 256 KiB, fed whole to the check, digest and
// deflater.
constexpr std::size_t kReadBlock = 256 * 1024;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The file is the one that was read, as it was read.
bool SameFileState(const struct stat& a, const struct stat& b) {
    // A write moves mtime and an attribute change moves ctime, both to the nanosecond, so equal
    // states mean nothing was done to that inode between the two fstat calls.
    return SameInode(a, b) && a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) &&
           SameTime(a.st_ctim, b.st_ctim);
}

} // namespace

// Example: "Frame_12.xml" passes; "Frame_.xml" (no digit), "_1.xml" (no letter), "a1_2.xml" (a
// digit before "_") and "Frame_1.XML" (the ending is compared exactly) do not.
bool IsFrameSeriesName(const std::string& name) {
    // letters, "_", digits, ".xml"
    std::size_t i = 0;
    while (i < name.size() && ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z'))) ++i;
    if (i == 0 || i >= name.size() || name[i] != '_') return false;
    // digits is the index of the first character after "_".
    const std::size_t digits = ++i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    // i > digits requires at least one digit, and the compare requires exactly ".xml" from there
    // to the end.
    return i > digits && name.compare(i, std::string::npos, ".xml") == 0;
}

// One member's state, read and changed under mutex_, except generation, which process() also reads
// during a read without the lock.
struct MemberPass::Job {
    std::string name;
    // kIdle → kQueued by queue(), → kRunning by a worker, → kDone or back to kIdle or kQueued when
    // the run was stale.
    enum State { kIdle, kQueued, kRunning, kDone } state = kIdle;
    // drop_locked, a stale process() and run()'s recheck all move it on; a run whose generation no
    // longer matches yields nothing.
    std::atomic<unsigned> generation{0};  // a new one with every drop
    // Compared by schedule(): a running job whose generation moved on is already stale, so it is
    // marked to run again instead of being queued twice.
    unsigned running_generation = 0;
    bool again = false;  // wanted again once the stale run ends
    bool early = false;
    bool read_after_kit = false;  // the read began once the kit had ended
    // kDone:
    std::string fault;
    std::exception_ptr error;
    Done done;
    // The file's fstat after the read; run() compares it with the file as the kit left it.
    struct stat seen {};
};

// Per-thread buffer and spill file. The spill file is opened on first use and only grows: each
// deflated member occupies the bytes from its spill_start up to spill_end.
struct MemberPass::Worker {
    std::unique_ptr<char[]> buf{new char[kReadBlock]};
    UniqueFd spill;
    std::uint64_t spill_end = 0;
    const HeldFolder* spill_dir = nullptr;
    // ZipDeflater's output callback: appends at spill_end with pwrite, looping over short writes;
    // a write that returns 0 counts as EIO.
    static void Put(void* ctx, const unsigned char* data, std::size_t n) {
        auto* w = static_cast<Worker*>(ctx);
        // The spill files lie in the work folder in TMPDIR: their failures
        // are the conversion's, not the output's.
        if (!w->spill) {
            try {
                w->spill = OpenUnnamedTempFile(*w->spill_dir);
            } catch (const FileError& e) {
                throw HostError(kExitConversion, e.what());
            }
        }
        while (n > 0) {
            const ssize_t k = ::pwrite(w->spill.get(), data, n, off_t(w->spill_end));
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0)
                throw HostError(kExitConversion, SystemMessage("cannot write a temporary file in the work folder " +
                                                                   w->spill_dir->shown(),
                                                               k < 0 ? errno : EIO));
            data += k;
            n -= std::size_t(k);
            w->spill_end += std::uint64_t(k);
        }
    }
};

// The settings' hook, when set, rewrites the message of a failed write to the output.
HostError MemberPass::copy_failed(int err, const std::string& message) const {
    return HostError(kExitOutput, settings_.output_write_failed ? settings_.output_write_failed(err, message) : message);
}

MemberPass::MemberPass(Settings settings) : settings_(std::move(settings)) {
    InitXmlChecks();
    // A thread count of 0 gives one worker.
    const unsigned n = settings_.threads > 0 ? settings_.threads : 1;
    for (unsigned i = 0; i < n; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        workers_.back()->spill_dir = settings_.spill_dir.get();
    }
    threads_.reserve(n);
    // If a thread cannot start, the threads already started are kept and the remaining workers get
    // no thread; only a pass with no threads fails.
    try {
        for (auto& w : workers_) threads_.emplace_back([this, &w] { work(*w); });
    } catch (const std::system_error& e) {
        // Fewer workers when memory is short; none is a failure, said as
        // memory stands now (before anything made here is given back).
        if (threads_.empty()) {
            char why[256];
            ThreadStartFailure(e.code().value(), why, sizeof why);
            throw HostError(kExitConversion, std::string("cannot start the workers: ") + why);
        }
    } catch (...) {
        if (threads_.empty()) throw;
    }
    // Each worker makes libxml2's state of its thread first, while memory
    // is still there (see PrepareXmlThread).
    std::unique_lock lock(mutex_);
    // Waits until every started thread has run PrepareXmlThread, so no member is checked before
    // libxml2 has its state for that thread.
    done_.wait(lock, [this] { return prepared_ == threads_.size(); });
}

MemberPass::~MemberPass() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void MemberPass::queue(Job& job) {
    // If push_back throws, the job stays in its previous state.
    queue_.push_back(&job);  // first: it may throw
    job.state = Job::kQueued;
    wake_.notify_one();
}

void MemberPass::discard(Job& job) {
    job.fault.clear();
    job.error = nullptr;
    job.done = Done{};
}

// The caller holds mutex_. A queued or finished job only has its early flag replaced, so a job
// that run() schedules again before it ends is no longer counted as early.
MemberPass::Job& MemberPass::schedule(const std::string& name, bool early) {
    auto it = jobs_.find(name);
    if (it == jobs_.end()) {
        // Whole or not at all: nothing half-made stays in the map.
        auto job = std::make_unique<Job>();
        job->name = name;
        it = jobs_.emplace(name, std::move(job)).first;
    }
    Job& job = *it->second;
    job.early = early;
    if (job.state == Job::kIdle) queue(job);
    else if (job.state == Job::kRunning && job.running_generation != job.generation) job.again = true;
    return job;
}

void MemberPass::take_early(const std::string& name) {
    std::lock_guard lock(mutex_);
    schedule(name, true);
}

// A running job stays kRunning and its worker sees the new generation; a queued one becomes kIdle
// and its entry in queue_ is skipped by work().
void MemberPass::drop_locked(Job& job) {
    ++job.generation;
    job.again = false;
    if (job.state == Job::kDone) discard(job);
    if (job.state != Job::kRunning) job.state = Job::kIdle;  // a queued entry is passed over
}

void MemberPass::drop(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto it = jobs_.find(name);
    if (it != jobs_.end()) drop_locked(*it->second);
}

void MemberPass::drop_all() {
    std::lock_guard lock(mutex_);
    for (auto& j : jobs_) drop_locked(*j.second);
}

// How many jobs taken early have finished with a result.
std::size_t MemberPass::taken_early() const {
    std::lock_guard lock(mutex_);
    return early_done_;
}

void MemberPass::work(Worker& worker) {
    PrepareXmlThread();
    std::unique_lock lock(mutex_);
    ++prepared_;
    done_.notify_all();
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Job* job = queue_.front();
        queue_.pop_front();
        // Entries of jobs that were dropped after being queued.
        if (job->state != Job::kQueued) continue;
        job->state = Job::kRunning;
        const unsigned generation = job->generation;
        job->running_generation = generation;
        // Captured under the lock, so it tells whether the kit had ended before this read began.
        job->read_after_kit = kit_ended_;
        lock.unlock();
        try {
            process(worker, *job, generation);
        } catch (...) {
            // Past the member's own failures (which its job carries): the
            // pass cannot go on.
            lock.lock();
            // The first unexpected exception is kept for run(); stop_ ends every worker and wakes
            // run()'s wait.
            if (!failure_) failure_ = std::current_exception();
            stop_ = true;
            wake_.notify_all();
            done_.notify_all();
            return;
        }
        lock.lock();
    }
}

void MemberPass::process(Worker& worker, Job& job, unsigned generation) {
    std::string fault;
    std::exception_ptr error;
    Done done;
    struct stat seen {};
    bool valid = true;  // false: the file changed under the read, or the run was dropped
    try {
        const HeldFolder& dir = *settings_.dir;
        const std::string path = dir.shown(job.name);
        // Never waiting in open() (for a writer of a FIFO, say): what is
        // no regular file is refused once it is open.
        const UniqueFd closer(
            ::openat(dir.fd(), job.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        const int fd = closer.get();
        if (fd < 0) {
            const int err = errno;
            struct stat st {};
            if (err == ELOOP && ::fstatat(dir.fd(), job.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                throw HostError(kExitConversion, NotRegularKitFileMessage(job.name, st.st_mode));
            throw HostError(kExitConversion, SystemMessage("cannot open " + path, err));
        }
        struct stat before {};
        if (::fstat(fd, &before) != 0) throw HostError(kExitConversion, SystemMessage("cannot read " + path, errno));
        if (!S_ISREG(before.st_mode)) throw HostError(kExitConversion, NotRegularKitFileMessage(job.name, before.st_mode));
        if (settings_.output == Output::kArchive && std::uint64_t(before.st_size) >= kZipSizeLimit)
            throw HostError(kExitConversion, TooLargeForAnArchiveMessage(job.name));
        std::optional<XmlChecker> checker;
        if (IsXmlMemberName(job.name)) checker.emplace(job.name);
        MD5Context md5;
        std::optional<ZipDeflater> deflater;
        // Where this member's deflated bytes begin in the worker's spill file.
        const std::uint64_t spill_start = worker.spill_end;
        std::unique_ptr<TempFile> copy;
        if (settings_.output == Output::kArchive) {
            deflater.emplace(6, &Worker::Put, &worker);
        } else {
            try {
                copy = std::make_unique<TempFile>(settings_.target_dir, settings_.copy_prefix, settings_.copy_place);
            } catch (const FileError& e) {
                throw copy_failed(e.error(), e.what());
            }
        }
        std::uint64_t total = 0;
        for (;;) {
            const ssize_t n = ::read(fd, worker.buf.get(), kReadBlock);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw HostError(kExitConversion, SystemMessage("cannot read " + path, errno));
            if (n == 0) break;
            total += std::uint64_t(n);
            const char* data = worker.buf.get();
            if (checker) {
                checker->feed(data, std::size_t(n));
                // The fault is kept and reported by finish() below; the digest and output are not
                // completed.
                if (checker->failed()) break;  // the run fails: the rest does not matter
            }
            md5.update(data, std::size_t(n));
            if (deflater) {
                try {
                    deflater->update(reinterpret_cast<const unsigned char*>(data), std::size_t(n), job.name);
                } catch (const ZipError& e) {
                    throw HostError(kExitConversion, std::string("unusable output of the kit: ") + e.what());
                }
            }
            if (copy && std::fwrite(data, 1, std::size_t(n), copy->stream()) != std::size_t(n)) {
                const int err = errno;
                throw copy_failed(err, SystemMessage("cannot write " + copy->shown(), err));
            }
            // A stop or a drop ends the read at once, and the result will be thrown away.
            if (stop_ || job.generation != generation) {
                valid = false;
                break;
            }
        }
        if (checker) fault = checker->finish();
        // A file that changes under a read made once the kit has ended is
        // taken as read (nothing would make it hold still).
        if ((::fstat(fd, &seen) != 0 || !SameFileState(before, seen)) && !job.read_after_kit) valid = false;
        if (fault.empty() && valid) {
            // The salt is added after the content, and only when the digest is kept.
            md5.update(settings_.salt);
            done.digest = MD5ToHex(md5.finish());
            if (deflater) {
                deflater->finish();
                done.deflated.mtime = before.st_mtime;
                done.deflated.crc = deflater->crc();
                done.deflated.compressed = deflater->compressed();
                done.deflated.uncompressed = deflater->uncompressed();
                // The Done refers to the worker's spill descriptor and offset; the bytes stay in
                // that file.
                done.spill_fd = worker.spill.get();
                done.spill_offset = spill_start;
            }
            if (copy) {
                try {
                    // Written out now, waited for once for all copies (see run()'s caller).
                    if (std::fflush(copy->stream()) == 0)
                        ::sync_file_range(::fileno(copy->stream()), 0, 0, SYNC_FILE_RANGE_WRITE);
                    copy->close(false);
                } catch (const FileError& e) {
                    throw copy_failed(e.error(), e.what());
                }
                done.copy = std::move(copy);
            }
            // A size that differs from the bytes read also marks a read made during the kit as not
            // valid.
            if (std::uint64_t(seen.st_size) != total && !job.read_after_kit) valid = false;
        }
    } catch (...) {
        error = std::current_exception();
    }

    // Declared before the lock, so it is destroyed after the lock is released.
    Done stale;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    // A changed file with an error keeps the error; without an error the result is dropped.
    if (stop_ || job.generation != generation || (!valid && !error)) {
        stale = std::move(done);
        if (job.generation == generation) ++job.generation;  // changed under the read
        // The job is queued again if a drop during this read asked for it; otherwise it waits as
        // kIdle for run() to queue it.
        if (job.again) {
            job.again = false;
            queue(job);
        } else {
            job.state = Job::kIdle;
        }
    } else {
        job.fault = std::move(fault);
        job.error = error;
        job.done = std::move(done);
        job.seen = seen;
        job.state = Job::kDone;
        if (job.early) ++early_done_;
    }
    done_.notify_all();
}

void MemberPass::run(const std::vector<std::string>& names,
                     const std::function<void(const std::string&, Done&)>& use) {
    std::vector<Job*> order;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so every job that starts from now on counts as read after the kit
        // ended.
        kit_ended_ = true;
        for (const auto& name : names) order.push_back(&schedule(name, false));
    }
    std::exception_ptr pending;  // reported unless a member turns out ill-formed
    for (Job* job : order) {
        std::string fault;
        std::exception_ptr error;
        Done done;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                // kIdle here means the job was dropped or its result was stale, so it is queued
                // again.
                done_.wait(lock, [this, job] {
                    return failure_ || job->state == Job::kDone || job->state == Job::kIdle;
                });
                if (failure_) std::rethrow_exception(failure_);
                if (job->state == Job::kIdle) {
                    queue(*job);
                    continue;
                }
                if (job->read_after_kit) break;
                // A result of a read made while the kit was writing must
                // match the file as the kit left it; an error is tried again.
                struct stat now {};
                // An early result is used only if the file's current state, looked up without
                // following links, equals the state recorded after its read. Otherwise, or on any
                // error, the job is read again.
                if (!job->error &&
                    ::fstatat(settings_.dir->fd(), job->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                    SameFileState(now, job->seen))
                    break;
                ++job->generation;
                discard(*job);
                queue(*job);
            }
            fault = std::move(job->fault);
            error = job->error;
            done = std::move(job->done);
        }
        // An ill-formed member fails the run at once, even when an error is pending.
        if (!fault.empty()) throw HostError(kExitIllFormed, IllFormedMessage(job->name, fault));
        // Once an error is pending, each remaining member is still awaited, because an ill-formed
        // one takes precedence.
        if (pending) continue;  // only looking for an ill-formed member now
        if (error) {
            pending = error;
            continue;
        }
        try {
            use(job->name, done);
        } catch (...) {
            pending = std::current_exception();
        }
    }
    if (pending) std::rethrow_exception(pending);
}

// --- KitOutputWatch ---

KitOutputWatch::KitOutputWatch(const HeldFolder& dir, MemberPass& pass) : pass_(pass) {
    // Without inotify, an eventfd or a watch, no thread starts, and every member is read after the
    // kit ends.
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_) return;
    const std::uint32_t mask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                               IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
    wake_fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // The folder held, through its descriptor (inotify takes no other).
    if (!wake_fd_ || ::inotify_add_watch(inotify_.get(), DescriptorPath(dir.fd()).c_str(), mask) < 0) {
        inotify_.reset();
        return;
    }
    try {
        thread_ = std::thread([this] { watch(); });
    } catch (const std::system_error&) {
        // No thread for it (memory is short): the pass does all after the kit.
    }
}

KitOutputWatch::~KitOutputWatch() { finish(); }

void KitOutputWatch::finish() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    // The eventfd wakes poll(); the write is retried only when interrupted.
    while (::write(wake_fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void KitOutputWatch::watch() {
    for (;;) {
        pollfd pfd[2] = {{inotify_.get(), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
        // If poll() fails, no event can be trusted, so every result is dropped.
        if (::poll(pfd, 2, -1) < 0) {
            if (errno == EINTR) continue;
            pass_.drop_all();
            return;
        }
        // The events queued before the wake-up are all read before leaving.
        const bool last = pfd[1].revents != 0;
        bool trusted;
        try {
            trusted = read_events();
        } catch (const std::bad_alloc&) {
            // An event may have been lost, so the pass falls back to reading after the kit.
            trusted = false;  // an event went unheeded
        }
        if (!trusted && !disabled_) {
            disabled_ = true;
            pass_.drop_all();
        }
        if (last) return;
    }
}

bool KitOutputWatch::read_events() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(inotify_.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the queue is drained. End of file or any other error returns false, and the
        // caller drops everything.
        if (n < 0 && errno == EAGAIN) return true;
        if (n <= 0) return false;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            // The offset moves on first, so skipped events still advance through the buffer.
            at += ssize_t(sizeof(inotify_event) + ev->len);
            // Once disabled, events are drained but ignored.
            if (disabled_) continue;
            if (ev->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // An event may be lost, or the folder went: nothing taken can be trusted.
                disabled_ = true;
                pass_.drop_all();
                continue;
            }
            // Events without a name concern the folder itself.
            if (ev->len == 0) continue;
            const std::string name(ev->name);
            // Example: closing "Frame_3.xml" after writing queues it early; any later modify,
            // rename or delete of it drops the result. Every event on any other name drops that
            // name, so such files are read only after the kit ends.
            if ((ev->mask & IN_CLOSE_WRITE) && IsFrameSeriesName(name)) pass_.take_early(name);
            else pass_.drop(name);
        }
    }
}

} // namespace qvx::host
