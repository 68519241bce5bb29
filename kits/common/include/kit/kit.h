// A conversion kit: the plug-ins one kit library is built from, the
// library state, the conversion driver and the four exported functions.
//
// Each kit defines its plug-ins as one constant, for example
//
//     #include "kit/kit.h"
//     #include "kit/data_xml.h"
//     #include "kit/root_xml.h"
//
//     const Kit_definition qvb004_01_kit = {
//         .name = "qvb004_01_VTK500_14",
//         .basic_info = &BASIC_INFO_82,
//         .build_archive_name = build_archive_name,
//         .write_data_xml = write_data_xml_standard,
//         .write_root_xml = write_root_xml_standard,
//         .tpchr = {format_frame_value, no_frame_attributes, nullptr},
//         .tp = {format_frame_value, nullptr, nullptr},
//         .param_descr_writer = write_param_descr,
//         .templates = STD_TEMPLATE_TABLE_REST,          // kit/templates.h
//         .template_count = STD_TEMPLATE_REST_COUNT,
//         .has_fram_writer = true,
//     };
//
// and, in exactly one source file of the kit library,
//
//     KIT_DEFINE_EXPORTS(qvb004_01_kit)
//
// which defines _dll_set_qvb_name, _dll_get_qvd_name, _dll_get_progress and
// _dll_generate_files, and the optional fifth export _dll_get_output_error,
// with C linkage in that file (so they are always linked into the library)
// and hands them the definition. Members left out are
// null / false: no extra files, no memory image, the standard name proposal
// and driver.
#pragma once

#include "kit/archive_name.h"
#include "kit/dump.h"
#include "kit/frames.h"
#include "kit/output.h"
#include "kit/types.h"

struct Kit_definition;

// A document or file writer of a kit; finds the dump path and the output
// prefix in kit_state.
typedef void (*Kit_writer)(const Kit_definition* kit);
// Replacement of the standard archive-name proposal (out: the host's buffer).
typedef void (*Kit_qvd_name_fn)(const Kit_definition* kit, char* out);
// Replacement of the standard conversion driver.
typedef bool (*Kit_driver_fn)(const Kit_definition* kit, const char* dir);

// Value, attribute and time functions of one frame section.
struct Kit_frame_source {
    Frame_value_fn value_fn = nullptr;   // null: the section is not written
    Frame_attr_fn attr_fn = nullptr;     // null: no extra attributes
    Frame_time_fn time_fn = nullptr;     // null: 4-byte packed time (frame_time_packed)
};

struct Kit_definition {
    const char* name = nullptr;                              // kit name, e.g. "qvb004_01_VTK500_14"

    // Archive-name proposal: the "basic_info" layout read and the builder.
    const Basic_info_layout* basic_info = nullptr;           // null: BASIC_INFO_82
    Archive_name_builder build_archive_name = nullptr;       // null: build_archive_name

    // Documents, in driver order.
    Kit_writer write_data_xml = nullptr;                     // data.xml and the frame series files
    Kit_writer write_root_xml = nullptr;
    Kit_frame_source tpchr = {};                             // operating-data frames (DataFileList)
    Kit_frame_source tp = {};                                // overload frames (RstFileList)
    Kit_writer extra_files_writer = nullptr;                 // null: none (called right after root.xml)
    bool has_fram_writer = false;                            // writes fram.bin when the dump holds "fram"

    // Template table: the parameter description first (param_descr_writer,
    // when set), then the entries of templates in order.
    Template_writer param_descr_writer = nullptr;
    const Template_writer* templates = nullptr;
    u8 template_count = 0;

    // Replacements of whole steps (null: the standard ones).
    Kit_qvd_name_fn get_qvd_name = nullptr;
    Kit_driver_fn generate_files = nullptr;

    // Free for a kit's own data (read by its own writers).
    const void* extra = nullptr;
};

// Library state: one set per loaded library.
struct Kit_state {
    char dump_path[KIT_PATH_SIZE];      // "" when no (acceptable) path was stored
    char output_prefix[KIT_PATH_SIZE];  // the directory given to _dll_generate_files, as given
    Date_period data_period;            // DataFileList period (root.xml devOpTime)
    Date_period rst_period;             // RstFileList period
};
extern Kit_state kit_state;

// Builds kit_state.output_prefix + name into out (room bytes). False (out
// empty, ENAMETOOLONG recorded) when the result does not fit.
bool kit_output_path(char* out, u32 room, const char* name);
// Creates prefix + name for writing ("wb"); false (recorded) when it cannot
// be created.
bool kit_open_output(Kit_file* out, const char* name);
// Opens the dump at the stored path; null when none is stored or it cannot be opened.
Dump_file kit_open_dump();

// The four exports, implemented once for every kit.
// Stores the path (a path of KIT_PATH_SIZE bytes or more is refused: the
// stored path becomes empty). Returns the stored copy.
char* kit_set_qvb_name(const char* path);
// Writes the proposed archive name into out (at most ARCHIVE_NAME_ROOM bytes).
void kit_get_qvd_name(const Kit_definition* kit, char* out);
int kit_get_progress();
// Runs the kit's driver (its own or kit_standard_driver) with a cleared
// output record (kit/output.h). False when the driver reports failure or an
// output file could not be written whole.
bool kit_generate_files(const Kit_definition* kit, const char* dir);

// The standard archive-name proposal and driver, for kits that wrap them.
// A driver returns kit_output_ok() at its end.
void kit_standard_qvd_name(const Kit_definition* kit, char* out);
bool kit_standard_driver(const Kit_definition* kit, const char* dir);
// Runs the template table of the kit (parameter description first), each
// file followed by the placeholder substitution.
void kit_write_templates(const Kit_definition* kit, const char* dir);

#define KIT_EXPORT_ extern "C" __attribute__((visibility("default")))

#define KIT_DEFINE_EXPORTS(definition)                                                                       \
    KIT_EXPORT_ char* _dll_set_qvb_name(const char* path) { return kit_set_qvb_name(path); }                 \
    KIT_EXPORT_ void _dll_get_qvd_name(char* out) { kit_get_qvd_name(&(definition), out); }                  \
    KIT_EXPORT_ int _dll_get_progress() { return kit_get_progress(); }                                       \
    KIT_EXPORT_ bool _dll_generate_files(const char* dir) { return kit_generate_files(&(definition), dir); } \
    KIT_EXPORT_ int _dll_get_output_error(char* path, int room) { return kit_output_error(path, room); }
