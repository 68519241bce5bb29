// Placeholder substitution and the template-table driver.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/templates.h"

namespace {

// Written templates are a few kilobytes; a file larger than this is left
// as it is.
constexpr long kMaxTemplateSize = 64L * 1024 * 1024;

// Reads the whole file into a fresh buffer (caller frees). Null on failure.
char* read_whole_file(const char* path, std::size_t* size) {
    *size = 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    char* data = nullptr;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
    if (len >= 0 && len <= kMaxTemplateSize && std::fseek(f, 0, SEEK_SET) == 0) {
        data = static_cast<char*>(std::malloc(static_cast<std::size_t>(len) + 1));
        if (data && std::fread(data, 1, static_cast<std::size_t>(len), f) !=
                        static_cast<std::size_t>(len)) {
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
    if (path_len == 0 || path_len + 2 > KIT_PATH_SIZE) return 0;  // no room for the "$"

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
    std::FILE* out = std::fopen(copy, "wb");
    if (!out) {
        std::free(text);
        return 0;
    }

    // Each value is fetched once, when its tag is first met.
    char values[256][TAG_VALUE_ROOM];
    bool fetched[256] = {};
    bool ok = true;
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
        if (p > run && std::fwrite(text + run, 1, p - run, out) != p - run) ok = false;
        if (!fetched[t]) {
            values[t][0] = 0;
            if (table[t].value) table[t].value(values[t]);
            values[t][TAG_VALUE_ROOM - 1] = 0;
            fetched[t] = true;
        }
        const std::size_t vlen = std::strlen(values[t]);
        if (vlen && std::fwrite(values[t], 1, vlen, out) != vlen) ok = false;
        p += tag_len[t];
        run = p;
    }
    if (size > run && std::fwrite(text + run, 1, size - run, out) != size - run) ok = false;
    std::free(text);
    if (std::fclose(out) != 0) ok = false;

    if (!ok || std::rename(copy, path) != 0) {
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
