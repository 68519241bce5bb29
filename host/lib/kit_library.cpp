/*
 * Loads a kit shared library and calls through its exported C functions. The constructor resolves
 * four required exports and one optional one, unloading the library and throwing when any required
 * export is missing. The wrappers check paths against the room the kit's buffers allow, bound the
 * texts the kit writes back, and clamp its progress to 0 to 100. The library stays loaded until
 * the object is destroyed.
 */
#include "kit_library.h"

#include <dlfcn.h>
#include <vector>

#include "file_util.h"
#include "host_error.h"

namespace qvx::host {

KitLibrary::KitLibrary(const std::string& path) : path_(path) {
    // A name without '/' would make dlopen search the library path.
    const std::string load_path = path.find('/') == std::string::npos ? "./" + path : path;
    // Checked before dlopen so that a missing file gives a plain message instead of the loader's.
    if (!IsRegularFile(load_path)) throw HostError(kExitKitMissing, "kit not found: " + path);
    ::dlerror();
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here and not in
    // mid-conversion; RTLD_LOCAL keeps the kit's symbols from serving later libraries.
    handle_ = ::dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* err = ::dlerror();
        throw HostError(kExitKitMissing, "cannot load kit " + path + ": " + (err ? err : "unknown error"));
    }
    std::vector<std::string> missing;
    // Each missing name is collected so that one error lists them all.
    auto find = [&](const char* symbol) {
        void* p = ::dlsym(handle_, symbol);
        if (!p) missing.push_back(symbol);
        return p;
    };
    set_qvb_name_ = reinterpret_cast<SetQvbNameFn>(find("_dll_set_qvb_name"));
    get_qvd_name_ = reinterpret_cast<GetQvdNameFn>(find("_dll_get_qvd_name"));
    get_progress_ = reinterpret_cast<GetProgressFn>(find("_dll_get_progress"));
    generate_files_ = reinterpret_cast<GenerateFilesFn>(find("_dll_generate_files"));
    // Optional: a kit without it reports failures without their cause.
    get_output_error_ = reinterpret_cast<GetOutputErrorFn>(::dlsym(handle_, "_dll_get_output_error"));
    // The library is closed here because a throwing constructor gets no destructor call.
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
        ::dlclose(handle_);
        handle_ = nullptr;
        throw HostError(kExitKitExport, "kit " + path + " lacks the export" + (missing.size() > 1 ? "s " : " ") + list);
    }
}

KitLibrary::~KitLibrary() {
    if (handle_) ::dlclose(handle_);
}

std::string KitName(const std::string& kit_path) {
    std::string base = BaseName(kit_path);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0) base.resize(base.size() - 3);
    return base;
}

std::string KitLibrary::name() const { return KitName(path_); }

void KitLibrary::set_qvb_name(const std::string& dump_path) {
    // kKitPathRoom includes the terminating zero, so a path of kKitPathRoom - 1 bytes is the
    // longest accepted.
    if (dump_path.size() >= kKitPathRoom)
        throw HostError(kExitDump, "dump path too long for the kit (" + std::to_string(dump_path.size()) +
                                       " bytes, at most " + std::to_string(kKitPathRoom - 1) + ")");
    set_qvb_name_(dump_path.c_str());
}

std::string KitLibrary::get_qvd_name() {
    // One byte more than offered, so the text always ends within the buffer.
    std::vector<char> buf(kQvdNameRoom + 1, '\0');
    get_qvd_name_(buf.data());
    buf[kQvdNameRoom] = '\0';
    return std::string(buf.data());
}

int KitLibrary::get_progress() {
    const int p = get_progress_();
    // An out-of-range report is clamped: -5 becomes 0 and 150 becomes 100.
    return p < 0 ? 0 : p > 100 ? 100 : p;
}

bool KitLibrary::generate_files(const std::string& dir_prefix) {
    if (dir_prefix.size() >= kKitPathRoom)
        throw HostError(kExitConversion, "output folder path too long for the kit: " + dir_prefix);
    return generate_files_(dir_prefix.c_str());
}

int KitLibrary::get_output_error(std::string& path) {
    path.clear();
    // Without the optional export, the result is 0 and an empty path.
    if (!get_output_error_) return 0;
    // One byte more than offered, so the text always ends within the buffer.
    std::vector<char> buf(kOutputErrorRoom + 1, '\0');
    // The kit is offered kOutputErrorRoom bytes; the byte beyond them stays reserved for the
    // terminator.
    const int error = get_output_error_(buf.data(), int(kOutputErrorRoom));
    buf[kOutputErrorRoom] = '\0';
    path = buf.data();
    return error;
}

} // namespace qvx::host
