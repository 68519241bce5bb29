/*
 * Writes a deflate-only ZIP archive without ZIP64 to a seekable stdio stream, one member after
 * another, then a central directory and an end record. add_file and add_bytes send a reader
 * callback through deflate straight into the output. They write the local header first with zero
 * CRC and sizes, then seek back to patch those twelve bytes. add_files deflates files on worker
 * threads into Deflated buffers (memory first, then an unnamed temporary file) and hands each one,
 * in order, to add_deflated, which writes a header already filled in. Both add and add_deflated
 * take their offset from new_entry and append to entries_, which finish turns into the central
 * directory; new_entry refuses members once finish has run.
 */
#include "zip_writer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

#include "cp1251_text.h"
#include "file_util.h"
#include "temporaries.h"

namespace qvx::host {
namespace {

constexpr std::uint32_t kLocalSig = 0x04034B50, kCentralSig = 0x02014B50, kEndSig = 0x06054B50;
constexpr std::uint16_t kVersionNeeded = 20;          // deflate
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | 20; // Unix, 2.0
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kMethodDeflate = 8;
// Sizes and offsets are compared with >= against this, so a stored 32-bit field never holds
// 0xFFFFFFFF.
constexpr std::uint64_t kMax32 = kZipSizeLimit;
// new_entry refuses a member once this many exist, so an archive holds at most 65534 members and
// the count fits the end record's 16-bit fields.
constexpr std::size_t kMaxMembers = kZipMaxMembers;
// Size of the input read buffer and of the deflater's output buffer.
constexpr std::size_t kChunk = 64 * 1024;
// Deflated bytes of a member kept in memory before the rest goes to a file.
constexpr std::size_t kMemoryPart = 1024 * 1024;

// Little-endian, as every ZIP field is: 0x0800 is stored as bytes 00 08.
void Put16(unsigned char* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// A Reader can only end the stream by returning 0, so a read error is kept in failed for the
// caller to check after deflating.
struct FileSource {
    std::FILE* f;
    bool failed = false;
    static std::size_t Read(void* ctx, unsigned char* buf, std::size_t room) {
        auto* s = static_cast<FileSource*>(ctx);
        const std::size_t n = std::fread(buf, 1, room, s->f);
        if (n < room && std::ferror(s->f)) s->failed = true;
        return n;
    }
};

// Hands out the view in pieces and consumes it; returns 0 once it is empty.
struct MemorySource {
    std::string_view data;
    static std::size_t Read(void* ctx, unsigned char* buf, std::size_t room) {
        auto* s = static_cast<MemorySource*>(ctx);
        const std::size_t n = std::min(room, s->data.size());
        std::memcpy(buf, s->data.data(), n);
        s->data.remove_prefix(n);
        return n;
    }
};

} // namespace

void DosDateTime(std::time_t t, std::uint16_t& dos_time, std::uint16_t& dos_date) {
    std::tm tm{};
    // tm_year counts from 1900, so values below 80 cannot be stored in the 7-bit DOS year and fall
    // back to the fixed minimum.
    if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
        dos_time = 0;
        dos_date = (1 << 5) | 1; // 1980-01-01
        return;
    }
    if (tm.tm_year > 207) tm.tm_year = 207; // the 7-bit year ends in 2107
    // Seconds have two-second resolution, e.g. 13:45:31 gives (13<<11)|(45<<5)|15 = 28079.
    dos_time = std::uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    // Bits 9-15 hold years since 1980, bits 5-8 the month 1-12, and bits 0-4 the day.
    dos_date = std::uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

ZipWriter::ZipWriter(std::FILE* out, int level) : out_(out), level_(level) {}

void ZipWriter::write(const void* data, std::size_t n) {
    // errno is saved before the message string is built, because building it may change errno.
    if (n && std::fwrite(data, 1, n, out_) != n) {
        const int err = errno;
        throw ZipError(std::string("write failed: ") + std::strerror(err), err);
    }
}

std::uint64_t ZipWriter::tell() {
    const off_t pos = ::ftello(out_);
    if (pos < 0) throw ZipError(std::string("cannot tell position: ") + std::strerror(errno));
    return std::uint64_t(pos);
}

void ZipWriter::seek(std::uint64_t pos) {
    // The buffer is written out first: a full disk may show here.
    if (::fseeko(out_, off_t(pos), SEEK_SET) != 0) {
        const int err = errno;
        throw ZipError(std::string("seek failed: ") + std::strerror(err), err);
    }
}

void ZipWriter::add_file(const std::string& name, const std::string& path) {
    // The file is closed by the unique_ptr on every exit, including throws from add.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) throw ZipError("cannot open " + path + ": " + std::strerror(errno));
    struct stat st;
    // If fstat fails, the member gets the current time.
    std::time_t mtime = std::time(nullptr);
    if (::fstat(::fileno(f.get()), &st) == 0) mtime = st.st_mtime;
    FileSource src{f.get()};
    add(name, mtime, &FileSource::Read, &src);
    // The reader can only end the member, so a read error is learned here once add has returned.
    if (src.failed) throw ZipError("cannot read " + path + ": " + std::strerror(errno));
}

void ZipWriter::add_bytes(const std::string& name, std::string_view data, std::time_t mtime) {
    MemorySource src{data};
    add(name, mtime, &MemorySource::Read, &src);
}

// The offset is the current position, so the caller must write the local header immediately after
// this call.
ZipWriter::Entry ZipWriter::new_entry(const std::string& name, std::time_t mtime) {
    if (finished_) throw ZipError("archive already finished");
    if (entries_.size() >= kMaxMembers) throw ZipError("too many members for a ZIP archive without ZIP64");
    Entry e;
    if (IsAscii(name)) {
        e.name = name;
    } else {
        // A non-ASCII name that is not valid UTF-8 is taken as CP1251 and converted; either way
        // bit 11 marks it as UTF-8.
        e.name = IsValidUtf8(name) ? name : Cp1251ToUtf8(name);
        e.flags |= kFlagUtf8;
    }
    // Checked after conversion, since converting can lengthen the name (a non-ASCII CP1251 byte
    // becomes several UTF-8 bytes).
    if (e.name.empty() || e.name.size() > 0xFFFF) throw ZipError("bad member name: " + name);
    DosDateTime(mtime, e.dos_time, e.dos_date);
    e.offset = tell();
    if (e.offset >= kMax32) throw ZipError("archive larger than 4 GiB (ZIP64 is not written)");
    return e;
}

void ZipWriter::write_local_header(const Entry& e) {
    // Offsets 14-25 hold the CRC and both sizes; add writes them as zero here and patches them
    // later. The extra-field length at 28 stays 0.
    unsigned char head[30] = {};
    Put32(head + 0, kLocalSig);
    Put16(head + 4, kVersionNeeded);
    Put16(head + 6, e.flags);
    Put16(head + 8, kMethodDeflate);
    Put16(head + 10, e.dos_time);
    Put16(head + 12, e.dos_date);
    Put32(head + 14, e.crc);
    Put32(head + 18, std::uint32_t(e.compressed));
    Put32(head + 22, std::uint32_t(e.uncompressed));
    Put16(head + 26, std::uint16_t(e.name.size()));
    Put16(head + 28, 0);
    write(head, sizeof head);
    write(e.name.data(), e.name.size());
}

struct ZipDeflater::State {
    z_stream zs{};
    unsigned char out[kChunk];
};

// Window bits -15 give raw deflate with no zlib header or trailer, which ZIP method 8 stores;
// crc32(0, Z_NULL, 0) yields the initial CRC.
ZipDeflater::ZipDeflater(int level, Sink sink, void* sink_ctx)
    : state_(new State), sink_(sink), sink_ctx_(sink_ctx), crc_(crc32(0L, Z_NULL, 0)) {
    const int rc = deflateInit2(&state_->zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        // A constructor that throws runs no destructor, so state_ is freed here.
        delete state_;
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        throw ZipError("zlib: deflateInit2 failed");
    }
}

ZipDeflater::~ZipDeflater() {
    deflateEnd(&state_->zs);
    delete state_;
}

// Each pass hands the bytes zlib produced to the sink. A full buffer means more output may be
// pending, so the loop runs again; with Z_FINISH it also runs until Z_STREAM_END. With Z_NO_FLUSH,
// spare room means all input was taken.
void ZipDeflater::run(int flush) {
    z_stream& zs = state_->zs;
    int rc;
    do {
        zs.next_out = state_->out;
        zs.avail_out = uInt(kChunk);
        rc = ::deflate(&zs, flush);
        // Only Z_STREAM_ERROR is fatal; Z_BUF_ERROR just means no progress, e.g. on the extra pass
        // after an exactly filled buffer.
        if (rc == Z_STREAM_ERROR) throw ZipError("zlib: deflate failed");
        const std::size_t produced = kChunk - zs.avail_out;
        if (produced) sink_(sink_ctx_, state_->out, produced);
        compressed_ += produced;
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

void ZipDeflater::update(const unsigned char* data, std::size_t n, const std::string& name) {
    while (n > 0) {
        // Pieces keep each length within uInt: n = 150000 is fed as 65536, 65536 and 18928.
        const std::size_t part = std::min<std::size_t>(n, kChunk);
        crc_ = crc32(crc_, data, uInt(part));
        uncompressed_ += part;
        // Checked per piece, so an oversized member fails before any more of it is compressed.
        if (uncompressed_ >= kMax32) throw ZipError("member " + name + " is 4 GiB or larger (ZIP64 is not written)");
        state_->zs.next_in = const_cast<unsigned char*>(data);
        state_->zs.avail_in = uInt(part);
        run(Z_NO_FLUSH);
        data += part;
        n -= part;
    }
}

// Flushes pending output and the final block; called once, after the last update.
void ZipDeflater::finish() {
    state_->zs.next_in = nullptr;
    state_->zs.avail_in = 0;
    run(Z_FINISH);
}

// Const, and it touches only level_ and locals, so add_files workers call it concurrently on one
// writer; e is set only after finish.
void ZipWriter::deflate(const std::string& name, Reader read, void* read_ctx, Sink sink, void* sink_ctx,
                        Entry& e) const {
    ZipDeflater deflater(level_, sink, sink_ctx);
    std::unique_ptr<unsigned char[]> in(new unsigned char[kChunk]);
    for (;;) {
        const std::size_t n = read(read_ctx, in.get(), kChunk);
        if (n == 0) break;
        deflater.update(in.get(), n, name);
    }
    deflater.finish();
    e.crc = deflater.crc();
    e.compressed = deflater.compressed();
    e.uncompressed = deflater.uncompressed();
}

void ZipWriter::add(const std::string& name, std::time_t mtime, Reader read, void* ctx) {
    Entry e = new_entry(name, mtime);
    // CRC and sizes are patched once the data is written.
    write_local_header(e);
    // The lambda captures nothing, so it converts to the Sink function pointer, with this passed
    // as its context.
    deflate(name, read, ctx,
            [](void* self, const unsigned char* data, std::size_t n) { static_cast<ZipWriter*>(self)->write(data, n); },
            this, e);
    // The whole member must end below the limit: offset 0xFFFF0000 plus 30, a 10-byte name and
    // 0x10000 bytes reaches 0x100000028 and is refused.
    if (e.compressed >= kMax32 || e.offset + 30 + e.name.size() + e.compressed >= kMax32)
        throw ZipError("archive larger than 4 GiB (ZIP64 is not written)");

    const std::uint64_t end = tell();
    unsigned char patch[12];
    Put32(patch + 0, e.crc);
    Put32(patch + 4, std::uint32_t(e.compressed));
    Put32(patch + 8, std::uint32_t(e.uncompressed));
    // offset + 14 is the CRC field; the 12 patched bytes are the CRC, compressed size and
    // uncompressed size, in that order.
    seek(e.offset + 14);
    write(patch, sizeof patch);
    seek(end);
    // The entry is recorded only once the patch succeeds, so a failed member is kept out of the
    // central directory.
    entries_.push_back(std::move(e));
}

namespace {

// A member deflated ahead of its turn: the first bytes in memory, the rest
// (if any) in an unnamed temporary file.
struct Deflated {
    std::time_t mtime = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, uncompressed = 0;
    std::string head;
    UniqueFd spill;
    const HeldFolder* spill_dir = nullptr;
    std::exception_ptr error;
    // Set under the mutex after every other field is filled, so the writing thread reads them
    // safely once it sees done.
    bool done = false;

    Deflated() = default;
    Deflated(const Deflated&) = delete;
    Deflated& operator=(const Deflated&) = delete;
    ~Deflated() { release(); }
    // Swapping with an empty string frees head's capacity, which clear would keep.
    void release() {
        spill.reset();
        std::string().swap(head);
    }

    static void Sink(void* ctx, const unsigned char* data, std::size_t n) {
        auto* d = static_cast<Deflated*>(ctx);
        // Once the spill is open every later byte goes to it, so the order is head, then file: a
        // 1,000,000-byte head plus a 65536-byte piece exceeds 1,048,576, so that piece and all
        // after it are spilled.
        if (!d->spill && d->head.size() + n <= kMemoryPart) {
            d->head.append(reinterpret_cast<const char*>(data), n);
            return;
        }
        if (!d->spill) d->spill = OpenSpill(*d->spill_dir);
        WriteAll(d->spill.get(), data, n);
    }

    static UniqueFd OpenSpill(const HeldFolder& dir) {
        try {
            return OpenUnnamedTempFile(dir);
        } catch (const FileError& e) {
            // Keeps the errno of the failed call in the ZipError.
            throw ZipError(e.what(), e.error());
        }
    }

    // Short writes are continued and EINTR retried; a write of zero bytes is reported as EIO.
    static void WriteAll(int fd, const unsigned char* data, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, data, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const int err = w < 0 ? errno : EIO;
                throw ZipError(std::string("cannot write a temporary file: ") + std::strerror(err), err);
            }
            data += w;
            n -= std::size_t(w);
        }
    }
};

} // namespace

void ZipWriter::add_files(const std::vector<FileMember>& files, unsigned threads, const HeldFolder& spill_dir) {
    if (threads < 1) threads = 1;
    const std::size_t count = files.size();
    // With 4 threads the window is 8: once 3 members are written, workers may claim indices up to
    // 10.
    const std::size_t window = std::size_t(threads) * 2;  // members deflated ahead of the one being written
    std::vector<Deflated> jobs(count);
    std::mutex mutex;
    std::condition_variable job_done, room;
    std::size_t next = 0, written = 0;
    bool stop = false;

    auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            // Stop or no work left also wakes the worker, so it can return.
            room.wait(lock, [&] { return stop || next >= count || next < written + window; });
            if (stop || next >= count) return;
            const std::size_t i = next++;
            // Unlocked while deflating; jobs[i] is touched only by this worker until done is set.
            lock.unlock();
            Deflated& d = jobs[i];
            d.spill_dir = &spill_dir;
            try {
                // The "e" mode flag is the glibc close-on-exec extension.
                std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(files[i].path.c_str(), "rbe"), &std::fclose);
                if (!f) throw ZipError("cannot open " + files[i].path + ": " + std::strerror(errno));
                struct stat st;
                d.mtime = ::fstat(::fileno(f.get()), &st) == 0 ? st.st_mtime : std::time(nullptr);
                FileSource src{f.get()};
                Entry e;
                deflate(files[i].name, &FileSource::Read, &src, &Deflated::Sink, &d, e);
                if (src.failed) throw ZipError("cannot read " + files[i].path + ": " + std::strerror(errno));
                d.crc = e.crc;
                d.compressed = e.compressed;
                d.uncompressed = e.uncompressed;
            } catch (...) {
                d.release();
                d.error = std::current_exception();
            }
            lock.lock();
            d.done = true;
            job_done.notify_all();
        }
    };

    std::vector<std::thread> pool;
    // Workers waiting for room exit at once; a worker in the middle of a file finishes it and
    // exits at its next wait.
    auto finish_pool = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        room.notify_all();
        for (auto& t : pool) t.join();
        pool.clear();
    };
    try {
        // No more threads than files; a failed thread start throws and is caught below, so threads
        // already started are joined.
        for (unsigned t = 0; t < threads && t < count; ++t) pool.emplace_back(work);
        for (std::size_t i = 0; i < count; ++i) {
            Deflated& d = jobs[i];
            {
                std::unique_lock lock(mutex);
                // Waits for this member specifically, so members are written in the given order
                // whatever order they finish in.
                job_done.wait(lock, [&] { return d.done; });
            }
            // The first failure, in member order, ends the run; finish_pool stops the rest.
            if (d.error) std::rethrow_exception(d.error);
            DeflatedMember m;
            m.mtime = d.mtime;
            m.crc = d.crc;
            m.compressed = d.compressed;
            m.uncompressed = d.uncompressed;
            // The spill holds everything past head from offset 0; add_deflated reads fd only when
            // compressed exceeds head's size.
            add_deflated(files[i].name, m, d.head, d.spill.get(), 0);
            // Freed right after writing, which together with the window keeps memory bounded.
            d.release();
            {
                std::lock_guard lock(mutex);
                ++written;
            }
            room.notify_all();
        }
    } catch (...) {
        finish_pool();
        throw;
    }
    finish_pool();
}

// The sizes are known in advance, so the header is written with its final values and nothing is
// patched.
void ZipWriter::add_deflated(const std::string& name, const DeflatedMember& m, std::string_view head, int fd,
                             std::uint64_t offset) {
    Entry e = new_entry(name, m.mtime);
    e.crc = m.crc;
    e.compressed = m.compressed;
    e.uncompressed = m.uncompressed;
    if (e.compressed >= kMax32 || e.offset + 30 + e.name.size() + e.compressed >= kMax32)
        throw ZipError("archive larger than 4 GiB (ZIP64 is not written)");
    // Otherwise the count of bytes left would underflow.
    if (head.size() > e.compressed) throw ZipError("member " + name + ": inconsistent deflated size");
    write_local_header(e);
    write(head.data(), head.size());
    std::uint64_t left = e.compressed - head.size();
    if (left > 0) {
        std::unique_ptr<unsigned char[]> buf(new unsigned char[kChunk]);
        while (left > 0) {
            // pread reads at an explicit offset and leaves the descriptor's position alone; each
            // read is at most kChunk bytes.
            const ssize_t n = ::pread(fd, buf.get(), std::size_t(std::min<std::uint64_t>(left, kChunk)), off_t(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw ZipError(std::string("cannot read a temporary file: ") + std::strerror(errno));
            if (n == 0) throw ZipError("cannot read a temporary file: it ended early");
            write(buf.get(), std::size_t(n));
            offset += std::uint64_t(n);
            left -= std::uint64_t(n);
        }
    }
    entries_.push_back(std::move(e));
}

// A second call returns at once. Central headers follow the order of entries_, which is the order
// members were added.
void ZipWriter::finish() {
    if (finished_) return;
    const std::uint64_t cd_start = tell();
    for (const Entry& e : entries_) {
        unsigned char h[46] = {};
        Put32(h + 0, kCentralSig);
        Put16(h + 4, kVersionMadeBy);
        Put16(h + 6, kVersionNeeded);
        Put16(h + 8, e.flags);
        Put16(h + 10, kMethodDeflate);
        Put16(h + 12, e.dos_time);
        Put16(h + 14, e.dos_date);
        Put32(h + 16, e.crc);
        Put32(h + 20, std::uint32_t(e.compressed));
        Put32(h + 24, std::uint32_t(e.uncompressed));
        Put16(h + 28, std::uint16_t(e.name.size()));
        // extra, comment, disk number, internal attributes: 0
        Put32(h + 38, std::uint32_t(0100644u) << 16); // regular file, rw-r--r--
        Put32(h + 42, std::uint32_t(e.offset));
        write(h, sizeof h);
        write(e.name.data(), e.name.size());
    }
    const std::uint64_t cd_end = tell();
    // The end record stores the directory's size and start in 32-bit fields.
    if (cd_end >= kMax32) throw ZipError("archive larger than 4 GiB (ZIP64 is not written)");
    unsigned char end[22] = {};
    Put32(end + 0, kEndSig);
    // Disk numbers at 4-7 stay 0; the count on this disk equals the total, and it fits 16 bits
    // because new_entry caps it.
    Put16(end + 8, std::uint16_t(entries_.size()));
    Put16(end + 10, std::uint16_t(entries_.size()));
    Put32(end + 12, std::uint32_t(cd_end - cd_start));
    Put32(end + 16, std::uint32_t(cd_start));
    write(end, sizeof end);
    // fflush brings out buffered write errors; finished_ is set only after it succeeds.
    if (std::fflush(out_) != 0) {
        const int err = errno;
        throw ZipError(std::string("write failed: ") + std::strerror(err), err);
    }
    finished_ = true;
}

} // namespace qvx::host
