// Values of the placeholders, read from the "format" section of the dump
// whose path the library holds.

#include <cstdio>

#include "kit/dump.h"
#include "kit/kit.h"
#include "kit/templates.h"
#include "kit/text.h"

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
    // The value lands in XML texts (parameter descriptions, XSL sheets).
    xml_escape(info.system_name, out, TAG_VALUE_ROOM);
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
