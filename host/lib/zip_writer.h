// ZIP writer for the .qvd archive, in the form the viewer reads: every
// member at the top level, deflated (raw deflate), its CRC-32 and both sizes
// in the local header (general-purpose bit 3 clear, no data descriptors),
// then the central directory and the end record. Names are stored as given
// when they are ASCII; any other name is stored as UTF-8 with bit 11 set.
//
// add_file and add_bytes compress one member at a time through fixed
// buffers: the local header is written first and patched once the member is
// done, so the output must be a seekable file. add_files deflates several
// files at once on worker threads and writes them in their order, and
// add_deflated writes a member deflated beforehand with ZipDeflater (the
// host's member pass does that); either way the archive is byte for byte
// the one add_file would write. No ZIP64: a member
// or an archive of 4 GiB or more, or more than 65534 members, is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::host {

class HeldFolder;

// The limits of an archive without ZIP64: a member's size stays below
// kZipSizeLimit, and it holds at most kZipMaxMembers members.
inline constexpr std::uint64_t kZipSizeLimit = 0xFFFFFFFFull;
inline constexpr std::size_t kZipMaxMembers = 0xFFFE;

class ZipError : public std::runtime_error {
public:
    // error: the errno of a failed call (0 where there was none).
    explicit ZipError(const std::string& what, int error = 0) : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_ = 0;
};

// Raw deflate of one member fed in pieces, with its CRC-32 and both sizes.
class ZipDeflater {
public:
    // Receives the deflated bytes as they come.
    using Sink = void (*)(void* ctx, const unsigned char* data, std::size_t n);
    ZipDeflater(int level, Sink sink, void* sink_ctx);
    ~ZipDeflater();
    ZipDeflater(const ZipDeflater&) = delete;
    ZipDeflater& operator=(const ZipDeflater&) = delete;
    // name is only for messages.
    void update(const unsigned char* data, std::size_t n, const std::string& name);
    void finish();
    std::uint32_t crc() const { return std::uint32_t(crc_); }
    std::uint64_t compressed() const { return compressed_; }
    std::uint64_t uncompressed() const { return uncompressed_; }

private:
    void run(int flush);
    struct State;
    State* state_;
    Sink sink_;
    void* sink_ctx_;
    unsigned long crc_;
    std::uint64_t compressed_ = 0, uncompressed_ = 0;
};

// A member deflated beforehand: its time, CRC-32 and sizes.
struct DeflatedMember {
    std::time_t mtime = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, uncompressed = 0;
};

class ZipWriter {
public:
    // out: a seekable stream, positioned at the start of an empty file. The
    // writer does not own it.
    explicit ZipWriter(std::FILE* out, int level = 6);

    // Streams the file at path into a member; its modification time becomes
    // the member's time.
    void add_file(const std::string& name, const std::string& path);
    void add_bytes(const std::string& name, std::string_view data, std::time_t mtime);
    // Adds the files in the given order, deflating up to `threads` of them
    // at a time. Memory stays bounded whatever the sizes: a few members
    // ahead of the one being written are kept, each in memory up to a small
    // limit and beyond it in an unnamed temporary file in spill_dir.
    struct FileMember {
        std::string name;
        std::string path;
    };
    void add_files(const std::vector<FileMember>& files, unsigned threads, const HeldFolder& spill_dir);
    // Adds a member deflated beforehand: its deflated bytes are head
    // followed by the rest (compressed - head.size() bytes) read from fd at
    // offset.
    void add_deflated(const std::string& name, const DeflatedMember& m, std::string_view head, int fd,
                      std::uint64_t offset);
    // Writes the central directory and the end record and flushes.
    void finish();

    std::size_t member_count() const { return entries_.size(); }

private:
    struct Entry {
        std::string name;
        std::uint16_t flags = 0;
        std::uint16_t dos_time = 0, dos_date = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0, uncompressed = 0;
        std::uint64_t offset = 0;
    };
    using Reader = std::size_t (*)(void* ctx, unsigned char* buf, std::size_t room);
    using Sink = ZipDeflater::Sink;

    Entry new_entry(const std::string& name, std::time_t mtime);
    void write_local_header(const Entry& e);
    void add(const std::string& name, std::time_t mtime, Reader read, void* ctx);
    // Deflates everything read into sink; sets crc and both sizes of e.
    void deflate(const std::string& name, Reader read, void* read_ctx, Sink sink, void* sink_ctx, Entry& e) const;
    void write(const void* data, std::size_t n);
    std::uint64_t tell();
    void seek(std::uint64_t pos);

    std::FILE* out_;
    int level_;
    std::vector<Entry> entries_;
    bool finished_ = false;
};

// MS-DOS date and time (local time; years before 1980 become 1980-01-01).
void DosDateTime(std::time_t t, std::uint16_t& dos_time, std::uint16_t& dos_date);

} // namespace qvx::host
