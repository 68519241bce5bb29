// The dump as a run holds it: opened once at the start (a regular file
// only, opened without ever waiting), with its identity taken through that
// descriptor - device, inode, size, modification and change time. The kit
// reads the file through the same descriptor (see kit_process.h), and
// before anything takes the output's place the run compares the identity
// again, through the descriptor (written in place, cut short) and by the
// path (another file under its name, removed): a dump that changed while
// it was converted yields no output. Only fstat and stat: an untouched dump
// is not read again.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace qvx::host {

class HeldDump {
public:
    // Opens the dump. Throws HostError (kExitDump) when it cannot be
    // opened or read, or is not a regular file.
    explicit HeldDump(const std::string& path);
    ~HeldDump();
    HeldDump(const HeldDump&) = delete;
    HeldDump& operator=(const HeldDump&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    std::uint64_t size() const { return std::uint64_t(identity_.st_size); }

    // Throws HostError (kExitDump), "the dump changed while it was
    // converted" with what changed, when the file at the descriptor or the
    // file the path leads to is not the one taken at the start.
    void check_unchanged() const;

private:
    std::string path_;
    int fd_ = -1;
    struct stat identity_ {};
};

} // namespace qvx::host
