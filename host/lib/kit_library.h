// One loaded kit library, its four exports and the optional fifth.
#pragma once

#include <string>

namespace qvx::host {

// Room of the buffer the host hands _dll_get_qvd_name (zero-filled).
inline constexpr std::size_t kQvdNameRoom = 4096;
// The kit's path buffers hold this many bytes, terminator included.
inline constexpr std::size_t kKitPathRoom = 1024;
// Room of the buffer the host hands _dll_get_output_error.
inline constexpr std::size_t kOutputErrorRoom = 4096;

// "qvb004_01_VTK500_14" for ".../qvb004_01_VTK500_14.so": the kit's name in
// messages.
std::string KitName(const std::string& kit_path);

// Used in the kit's process only (see kit_process.h): loading a kit runs
// its code.
class KitLibrary {
public:
    // Loads the library (never through the library search path) and looks
    // up the four exports. Throws HostError: kExitKitMissing when it cannot
    // be loaded, kExitKitExport when an export is missing.
    explicit KitLibrary(const std::string& path);
    ~KitLibrary();
    KitLibrary(const KitLibrary&) = delete;
    KitLibrary& operator=(const KitLibrary&) = delete;

    const std::string& path() const { return path_; }
    // The file name without ".so", e.g. "qvb004_01_VTK500_14".
    std::string name() const;

    // The exports. set_qvb_name must come first; paths of kKitPathRoom bytes
    // or more are refused here (HostError kExitDump / kExitConversion)
    // because they do not fit the kit's buffers.
    void set_qvb_name(const std::string& dump_path);
    // The proposed archive name as the kit wrote it (windows-1251).
    std::string get_qvd_name();
    // Clamped to 0..100.
    int get_progress();
    bool generate_files(const std::string& dir_prefix);
    // The optional export _dll_get_output_error: after a failed conversion,
    // the errno of the first output file the kit could not write whole and
    // that file's path (at most kOutputErrorRoom - 1 bytes). A kit without
    // it gives no cause.
    bool has_output_error() const { return get_output_error_ != nullptr; }
    int get_output_error(std::string& path);

private:
    using SetQvbNameFn = char* (*)(const char*);
    using GetQvdNameFn = void (*)(char*);
    using GetProgressFn = int (*)();
    using GenerateFilesFn = bool (*)(const char*);
    using GetOutputErrorFn = int (*)(char*, int);

    std::string path_;
    void* handle_ = nullptr;
    SetQvbNameFn set_qvb_name_ = nullptr;
    GetQvdNameFn get_qvd_name_ = nullptr;
    GetProgressFn get_progress_ = nullptr;
    GenerateFilesFn generate_files_ = nullptr;
    GetOutputErrorFn get_output_error_ = nullptr;
};

} // namespace qvx::host
