// Values of the placeholders, read from the "format" section of the dump
// whose path the library holds.

#include <cstdio>
#include <cstring>

#include "kit/dump.h"
#include "kit/kit.h"
#include "kit/templates.h"

namespace {

// Reads the "format" section (zero fields when it is missing or short, as
// root.xml reads it); false when the dump cannot be opened.
bool read_format(Format_info* out) {
    Dump_file dump = kit_open_dump();
    if (!dump) return false;
    read_format_info(dump, out);
    dump_close(dump);
    return true;
}

} // namespace

void tag_value_system_name(char* out) {
    out[0] = 0;
    Format_info info{};
    if (!read_format(&info)) return;
    info.system_name[SYSTEM_NAME_WIDTH] = 0;
    // The value lands in XML texts: entities for the markup characters,
    // '_' for control bytes, so the documents stay well-formed.
    std::size_t o = 0;
    for (const char* p = info.system_name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const char* piece = nullptr;
        char one[2] = {static_cast<char>(c), 0};
        switch (c) {
        case '&': piece = "&amp;"; break;
        case '<': piece = "&lt;"; break;
        case '>': piece = "&gt;"; break;
        case '"': piece = "&quot;"; break;
        default:
            if (c < 32) one[0] = '_';
            piece = one;
        }
        const std::size_t len = std::strlen(piece);
        if (o + len >= TAG_VALUE_ROOM) break;
        std::memcpy(out + o, piece, len);
        o += len;
    }
    out[o] = 0;
}

void tag_value_format_id(char* out) {
    out[0] = 0;
    Format_info info{};
    if (read_format(&info)) std::snprintf(out, TAG_VALUE_ROOM, "%03d", int(info.format_id));
}

void tag_value_format_ver(char* out) {
    out[0] = 0;
    Format_info info{};
    if (read_format(&info)) std::snprintf(out, TAG_VALUE_ROOM, "%02d", int(info.format_ver));
}

u8 tag_count() { return 3; }

const Tag_entry STD_TAG_TABLE[3] = {
    {"%SYSTEM_NAME%", tag_value_system_name},
    {"%BBOX_FORMAT_ID%", tag_value_format_id},
    {"%BBOX_FORMAT_VER%", tag_value_format_ver},
};
