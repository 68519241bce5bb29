#include "kit_output.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "cp1251_text.h"
#include "host_error.h"
#include "output_target.h"

namespace qvx::host {

std::string NotRegularKitFileMessage(const std::string& name, unsigned mode) {
    return "the kit left " + Printable(Cp1251ToUtf8(name)) + ", which is " + FileKindText(mode) +
           ", not a regular file";
}

std::vector<std::string> ListKitFiles(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw HostError(kExitConversion, SystemMessage("cannot list " + dir, errno));
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{d};
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) throw HostError(kExitConversion, SystemMessage("cannot list " + dir, errno));
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone meanwhile: nothing of the set
            throw HostError(kExitConversion, SystemMessage("cannot read " + dir + "/" + Printable(Cp1251ToUtf8(name)), errno));
        }
        if (!S_ISREG(st.st_mode)) throw HostError(kExitConversion, NotRegularKitFileMessage(name, st.st_mode));
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qvx::host
