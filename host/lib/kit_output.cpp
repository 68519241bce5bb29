/*
 * Turns the kit's output folder into a sorted list of file names, checking each entry without
 * opening it, so that anything but a regular file ends the run as a conversion fault.
 */
#include "kit_output.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "cp1251_text.h"
#include "file_util.h"
#include "host_error.h"
#include "output_target.h"

namespace qvx::host {

std::string NotRegularKitFileMessage(const std::string& name, unsigned mode) {
    return "the kit left " + Printable(Cp1251ToUtf8(name)) + ", which is " + FileKindText(mode) +
           ", not a regular file";
}

std::vector<std::string> ListKitFiles(const HeldFolder& dir) {
    std::vector<std::string> listed;
    try {
        listed = ListFolder(dir);
    } catch (const FileError& e) {
        throw HostError(kExitConversion, e.what());
    }
    std::vector<std::string> names;
    for (auto& name : listed) {
        struct stat st;
        // AT_SYMLINK_NOFOLLOW makes a symbolic link report itself rather than its target, so the
        // S_ISREG test below refuses it.
        if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone meanwhile: nothing of the set
            throw HostError(kExitConversion,
                            SystemMessage("cannot read " + dir.shown() + "/" + Printable(Cp1251ToUtf8(name)), errno));
        }
        if (!S_ISREG(st.st_mode)) throw HostError(kExitConversion, NotRegularKitFileMessage(name, st.st_mode));
        names.push_back(std::move(name));
    }
    // Byte order makes the result independent of the order in which ListFolder returned the
    // entries.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qvx::host
