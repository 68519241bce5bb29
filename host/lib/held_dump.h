// The dump as a run holds it: opened once at the start (a regular file
// only, opened without ever waiting), with its identity taken through that
// descriptor - device, inode, size, modification and change time - its
// section chain read (dump_probe.h: a file that is no dump, or one larger
// than any kit reads, is refused before anything of it is copied), and
// copied at once into a private snapshot in memory (a sealed memfd, holes
// and runs of zeros kept as holes, with the dump's modification time),
// which takes its share of the address space limit. The identity is
// checked again once the copy is made, and the copy proved to be of one
// dump: made under a read lease that no open for writing broke, or, where
// the run gets no lease (a writer holds the dump open, another user's
// dump, a network file system), found equal to the dump read once more;
// a copy that differs from the dump is made again, three times at most.
// The run and the kit read the snapshot only (see kit_process.h), so a log
// is always of one dump, even where a rewrite in place within one tick of a
// coarse clock (vfat, ext4 with small inodes) leaves the dump's size and
// times as they were. Before anything
// takes the output's place the run compares the identity again, through
// the descriptor (written in place, cut short) and by the path (another
// file under its name, removed): a dump that changed while it was
// converted yields no output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "file_util.h"

namespace qvx::host {

// Room in the address space that nothing is mapped in (PROT_NONE), counted
// against the address space limit while it is held. Empty (false) when
// none could be had (errno tells why).
class AddressSpaceRoom {
public:
    AddressSpaceRoom() = default;
    explicit AddressSpaceRoom(std::size_t bytes);
    ~AddressSpaceRoom();
    AddressSpaceRoom(AddressSpaceRoom&& other) noexcept : room_(other.room_), size_(other.size_) {
        other.room_ = nullptr;
        other.size_ = 0;
    }
    AddressSpaceRoom& operator=(AddressSpaceRoom&& other) noexcept;
    explicit operator bool() const { return room_ != nullptr; }
    std::size_t size() const { return size_; }

private:
    void* room_ = nullptr;
    std::size_t size_ = 0;
};

class WriteWatch;

class HeldDump {
public:
    // Opens the dump and takes its snapshot. Throws HostError (kExitDump)
    // when it cannot be opened or read, is not a regular file, no dump or
    // larger than any kit reads (ReadDumpChain), or changed while it was
    // copied; kExitConversion when the snapshot cannot be made (memory, the
    // address space or file size limit).
    explicit HeldDump(const std::string& path);
    ~HeldDump();
    HeldDump(const HeldDump&) = delete;
    HeldDump& operator=(const HeldDump&) = delete;

    const std::string& path() const { return path_; }
    // The snapshot, read-only (sealed), at offset 0 until read.
    int fd() const { return snapshot_fd_.get(); }
    std::uint64_t size() const { return std::uint64_t(identity_.st_size); }

    // Throws HostError (kExitDump), "the dump changed while it was
    // converted" with what changed, when the file at the descriptor or the
    // file the path leads to is not the one taken at the start.
    void check_unchanged() const;

private:
    UniqueFd take_snapshot();

    std::string path_;
    UniqueFd fd_;  // the dump itself
    UniqueFd snapshot_fd_;
    AddressSpaceRoom share_;  // the snapshot's share of the address space
    struct stat identity_ {};
    // The writes to the dump since the copy was begun (see held_dump.cpp).
    std::unique_ptr<WriteWatch> watch_;
};

} // namespace qvx::host
