// The kit's output folder as the host finds it once the kit has ended: the
// kit writes regular files and nothing else. Anything else there (a FIFO, a
// symbolic link, a folder, a device, a socket) is a fault of the kit that
// ends the run: the host never opens it, as opening a FIFO could wait for
// ever and a link could lead anywhere.
#pragma once

#include <string>
#include <vector>

namespace qvx::host {

class HeldFolder;

// "the kit left NAME, which is a FIFO, not a regular file" (the name made
// printable), for the kit's file name and its st_mode.
std::string NotRegularKitFileMessage(const std::string& name, unsigned mode);

// The names of the files in dir, sorted by byte order. Throws HostError
// (kExitConversion) for the first entry that is not a regular file, or when
// dir cannot be listed.
std::vector<std::string> ListKitFiles(const HeldFolder& dir);

} // namespace qvx::host
