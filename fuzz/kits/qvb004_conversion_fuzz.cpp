// Fuzz target: arbitrary bytes as a raw dump, converted whole by the
// qvb004_01_VTK500_14 plug-ins (archive name and the full output set) into
// a temporary folder that is removed afterwards.

#include <dirent.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "kit/kit.h"
#include "qvb004_device.h"

namespace {

void remove_tree(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            const std::string p = dir + "/" + n;
            if (e->d_type == DT_DIR) remove_tree(p);
            else unlink(p.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // TMPDIR may point to a memory file system for speed.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvx_kit_fuzz_XXXXXX";
    if (!mkdtemp(tmpl.data())) return 0;
    const std::string dir = tmpl;
    const std::string dump = dir + "/in.qvb";
    if (std::FILE* f = std::fopen(dump.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        const std::string out = dir + "/out/";
        mkdir(out.c_str(), 0700);
        kit_set_qvb_name(dump.c_str());
        char name[ARCHIVE_NAME_ROOM];
        kit_get_qvd_name(&qvb004::qvb004_01_kit, name);
        kit_generate_files(&qvb004::qvb004_01_kit, out.c_str());
    }
    remove_tree(dir);
    return 0;
}
