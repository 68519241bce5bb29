// Placeholder substitution and the template-table driver.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/output.h"
#include "kit/templates.h"

namespace {

// Written templates are a few kilobytes; a file larger than this is left
// as it is.
constexpr long kMaxTemplateSize = 64L * 1024 * 1024;

// Reads the whole written file into a fresh buffer (caller frees). Null on
// failure; one that keeps the placeholders in a written file is recorded.
char* read_whole_file(const char* path, std::size_t* size) {
    *size = 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        kit_output_fail(path, errno);
        return nullptr;
    }
    char* data = nullptr;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
    if (len < 0) kit_output_fail(path, errno);
    if (len >= 0 && len <= kMaxTemplateSize && std::fseek(f, 0, SEEK_SET) == 0) {
        data = static_cast<char*>(std::malloc(static_cast<std::size_t>(len) + 1));
        if (!data) kit_output_fail(path, ENOMEM);
        if (data && std::fread(data, 1, static_cast<std::size_t>(len), f) !=
                        static_cast<std::size_t>(len)) {
            kit_output_fail(path, std::ferror(f) ? errno : EIO);
            std::free(data);
            data = nullptr;
        }
    }
    std::fclose(f);
    if (data) *size = static_cast<std::size_t>(len);
    return data;
}

// Index of the first tag of the table that stands at text[pos], or -1.
int tag_at(const char* text, std::size_t size, std::size_t pos, const Tag_entry* table,
           u8 count, const std::size_t* tag_len) {
    for (int i = 0; i < count; ++i) {
        const std::size_t len = tag_len[i];
        if (len == 0 || len > size - pos) continue;
        if (std::memcmp(text + pos, table[i].tag, len) == 0) return i;
    }
    return -1;
}

} // namespace

int substitute_tags(char* path, const Tag_entry* table, u8 count) {
    if (!path) return 0;
    const std::size_t path_len = std::strlen(path);
    if (path_len == 0) return 0;
    if (path_len + 2 > KIT_PATH_SIZE) {
        // No room for the "$": the placeholders stay.
        kit_output_fail(path, ENAMETOOLONG);
        return 0;
    }

    std::size_t tag_len[256];
    for (int i = 0; i < count; ++i)
        tag_len[i] = (table && table[i].tag) ? std::strlen(table[i].tag) : 0;

    std::size_t size = 0;
    char* text = read_whole_file(path, &size);
    if (!text) return 0;

    // Nothing to replace: the file stays untouched.
    bool any = false;
    for (std::size_t p = 0; p < size && !any; ++p)
        if (text[p] == '%' && tag_at(text, size, p, table, count, tag_len) >= 0) any = true;
    if (!any) {
        std::free(text);
        return 1;
    }

    // The new content goes into path + "$" and replaces the file only when
    // it is complete, so the written template is never lost.
    char copy[KIT_PATH_SIZE];
    std::memcpy(copy, path, path_len);
    copy[path_len] = '$';
    copy[path_len + 1] = 0;
    Kit_file out;
    if (!kit_file_open(&out, copy)) {
        std::free(text);
        return 0;
    }

    // Each value is fetched once, when its tag is first met.
    char values[256][TAG_VALUE_ROOM];
    bool fetched[256] = {};
    std::size_t run = 0;  // start of the text not yet written
    std::size_t p = 0;
    while (p < size) {
        if (text[p] != '%') {
            ++p;
            continue;
        }
        const int t = tag_at(text, size, p, table, count, tag_len);
        if (t < 0) {
            ++p;  // a '%' that starts no tag stays
            continue;
        }
        if (p > run) kit_file_write(&out, text + run, p - run);
        if (!fetched[t]) {
            values[t][0] = 0;
            if (table[t].value) table[t].value(values[t]);
            values[t][TAG_VALUE_ROOM - 1] = 0;
            fetched[t] = true;
        }
        const std::size_t vlen = std::strlen(values[t]);
        kit_file_write(&out, values[t], vlen);
        p += tag_len[t];
        run = p;
    }
    if (size > run) kit_file_write(&out, text + run, size - run);
    std::free(text);
    bool ok = kit_file_close(&out);
    if (ok && std::rename(copy, path) != 0) {
        kit_output_fail(path, errno);
        ok = false;
    }
    if (!ok) {
        std::remove(copy);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------

void write_report_templates_tags(const char* dir, const Template_writer* table,
                                 std::size_t count, const Tag_entry* tags, u8 tag_count) {
    if (!dir || !table) return;
    for (std::size_t i = 0; i < count; ++i) {
        if (!table[i]) continue;
        char name[TEMPLATE_NAME_ROOM] = {};
        table[i](dir, name);
        name[TEMPLATE_NAME_ROOM - 1] = 0;
        if (!name[0]) continue;
        const std::size_t dir_len = std::strlen(dir);
        const std::size_t name_len = std::strlen(name);
        if (dir_len + name_len >= KIT_PATH_SIZE) continue;
        char path[KIT_PATH_SIZE];
        std::memcpy(path, dir, dir_len);
        std::memcpy(path + dir_len, name, name_len + 1);
        substitute_tags(path, tags, tag_count);
    }
}

void write_report_templates(const char* dir, const Template_writer* table, std::size_t count) {
    write_report_templates_tags(dir, table, count, STD_TAG_TABLE, tag_count());
}

void write_report_templates_with(const char* dir, Template_writer param_descr_writer,
                                 const Template_writer* rest, std::size_t rest_count) {
    const Template_writer first[1] = {param_descr_writer};
    write_report_templates(dir, first, 1);
    write_report_templates(dir, rest, rest_count);
}
