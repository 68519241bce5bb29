// Output files and the record of the first failed operation on one.

#include "kit/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

Kit_output_record kit_output_record;

namespace {

// Copies text into a KIT_PATH_SIZE buffer, cut when it does not fit.
void copy_path(char* dst, const char* text) {
    const std::size_t len = text ? strnlen(text, KIT_PATH_SIZE - 1) : 0;
    if (len) std::memcpy(dst, text, len);
    dst[len] = 0;
}

// Records the failure of an operation on out (errno taken by the caller
// right after the call that failed) and stops further writes.
void fail(Kit_file* out, int error) {
    out->failed = true;
    kit_output_fail(out->path, error);
}

} // namespace

void kit_output_reset() {
    kit_output_record.error = 0;
    kit_output_record.path[0] = 0;
}

void kit_output_fail(const char* path, int error) {
    if (kit_output_record.error != 0) return;
    kit_output_record.error = error != 0 ? error : EIO;
    copy_path(kit_output_record.path, path);
}

bool kit_output_ok() { return kit_output_record.error == 0; }

int kit_output_error(char* path, int room) {
    if (path && room > 0) {
        const std::size_t len = strnlen(kit_output_record.path, std::size_t(room) - 1);
        std::memcpy(path, kit_output_record.path, len);
        path[len] = 0;
    }
    return kit_output_record.error;
}

bool kit_file_open(Kit_file* out, const char* path) {
    out->f = nullptr;
    out->failed = false;
    const std::size_t len = path ? strnlen(path, KIT_PATH_SIZE) : 0;
    copy_path(out->path, path);
    if (len == 0 || len >= KIT_PATH_SIZE) {
        fail(out, len ? ENAMETOOLONG : ENOENT);
        return false;
    }
    out->f = std::fopen(path, "wb");
    if (!out->f) {
        fail(out, errno);
        return false;
    }
    return true;
}

bool kit_file_open_in(Kit_file* out, const char* prefix, const char* name) {
    char path[KIT_PATH_SIZE + 256];
    const int n = std::snprintf(path, sizeof path, "%s%s", prefix ? prefix : "", name ? name : "");
    if (n < 0 || std::size_t(n) >= sizeof path) path[sizeof path - 1] = 0;
    return kit_file_open(out, path);
}

void kit_file_write(Kit_file* out, const void* data, std::size_t size) {
    if (!out->f || out->failed || size == 0) return;
    if (std::fwrite(data, 1, size, out->f) != size) fail(out, errno);
}

void kit_file_puts(Kit_file* out, const char* text) {
    if (!out->f || out->failed) return;
    if (std::fputs(text, out->f) == EOF) fail(out, errno);
}

void kit_file_printf(Kit_file* out, const char* format, ...) {
    if (!out->f || out->failed) return;
    va_list ap;
    va_start(ap, format);
    const int n = std::vfprintf(out->f, format, ap);
    va_end(ap);
    if (n < 0) fail(out, errno);
}

bool kit_file_close(Kit_file* out) {
    if (!out->f) return !out->failed;
    if (!out->failed && std::fflush(out->f) != 0) fail(out, errno);
    // A write error that stdio kept to itself.
    if (!out->failed && std::ferror(out->f)) fail(out, EIO);
    if (std::fclose(out->f) != 0 && !out->failed) fail(out, errno);
    out->f = nullptr;
    return !out->failed;
}
