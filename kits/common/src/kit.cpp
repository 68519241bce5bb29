// Library state, the four exports and the conversion driver.

#include "kit/kit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/items.h"
#include "kit/progress.h"
#include "kit/templates.h"

Kit_state kit_state;

namespace {

// Copies text into a KIT_PATH_SIZE buffer; a text that does not fit is
// refused and the buffer emptied. True when stored.
bool store_path(char* dst, const char* text) {
    dst[0] = 0;
    if (!text) return false;
    const std::size_t len = strnlen(text, KIT_PATH_SIZE);
    if (len >= KIT_PATH_SIZE) return false;
    std::memcpy(dst, text, len + 1);
    return true;
}

} // namespace

bool kit_output_path(char* out, u32 room, const char* name) {
    const int n = std::snprintf(out, room, "%s%s", kit_state.output_prefix, name);
    if (n < 0 || u32(n) >= room || n >= KIT_PATH_SIZE) {
        // The file cannot be made under that name.
        kit_output_fail(name, ENAMETOOLONG);
        if (room) out[0] = 0;
        return false;
    }
    return true;
}

bool kit_open_output(Kit_file* out, const char* name) {
    return kit_file_open_in(out, kit_state.output_prefix, name);
}

Dump_file kit_open_dump() { return dump_open(kit_state.dump_path); }

char* kit_set_qvb_name(const char* path) {
    store_path(kit_state.dump_path, path);
    // A new dump begins a new conversion: its progress starts from 0 here,
    // so a host polling across two conversions never sees it fall back.
    progress_reset();
    return kit_state.dump_path;
}

int kit_get_progress() { return progress_percent(); }

void kit_standard_qvd_name(const Kit_definition* kit, char* out) {
    Format_info format;
    Basic_info info;
    Dump_file dump = kit_open_dump();
    read_format_info(dump, &format);
    read_basic_info(dump, kit->basic_info ? kit->basic_info : &BASIC_INFO_82, &info);
    dump_close(dump);
    const char* name = info.name[0] ? info.name : format.system_name;
    char built[ARCHIVE_NAME_ROOM];
    (kit->build_archive_name ? kit->build_archive_name : build_archive_name)(built, name, info.number,
                                                                            &info.import_dt);
    std::memcpy(out, built, std::strlen(built) + 1);
}

void kit_get_qvd_name(const Kit_definition* kit, char* out) {
    if (!out) return;
    if (kit->get_qvd_name) kit->get_qvd_name(kit, out);
    else kit_standard_qvd_name(kit, out);
}

void kit_write_templates(const Kit_definition* kit, const char* dir) {
    if (kit->param_descr_writer)
        write_report_templates_with(dir, kit->param_descr_writer, kit->templates, kit->templates ? kit->template_count : 0);
    else if (kit->templates && kit->template_count)
        write_report_templates(dir, kit->templates, kit->template_count);
}

bool kit_standard_driver(const Kit_definition* kit, const char* dir) {
    progress_reset();
    kit_state.data_period = Date_period{0, 0};
    kit_state.rst_period = Date_period{0, 0};
    Dump_file dump = kit_open_dump();
    if (!dump) {
        // No dump to convert (none stored, or it cannot be opened): no output.
        progress_set_total(0);
        return true;
    }
    u32 total = frame_section_count(dump, "tpchr");
    if (dump_find_section("tp", dump)) total += frame_section_count(dump, "tp");
    progress_set_total(total);
    if (!store_path(kit_state.output_prefix, dir)) {
        // An output directory that does not fit the prefix buffer is refused:
        // no file can be written under it.
        kit_output_fail(dir, ENAMETOOLONG);
        dump_close(dump);
        return false;
    }
    if (kit->write_data_xml) kit->write_data_xml(kit);
    if (kit->write_root_xml) kit->write_root_xml(kit);
    if (kit->extra_files_writer) kit->extra_files_writer(kit);
    write_bios_log_txt(dump, kit_state.output_prefix);
    if (kit->has_fram_writer) write_fram_bin(dump, kit_state.output_prefix);
    write_event_txt(dump, kit_state.output_prefix);
    dump_close(dump);
    kit_write_templates(kit, kit_state.output_prefix);
    return kit_output_ok();
}

bool kit_generate_files(const Kit_definition* kit, const char* dir) {
    kit_output_reset();
    const bool ok = kit->generate_files ? kit->generate_files(kit, dir) : kit_standard_driver(kit, dir);
    return ok && kit_output_ok();
}
