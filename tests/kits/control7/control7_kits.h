// The four MRDA701 kits under test (qvb007_01 to qvb007_04) and helpers to
// run their libraries and read what they write.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "kit/types.h"
#include "samples_control7.h"

namespace control7 {

struct Kit {
    const char* name;                  // kit name = library file name
    const char* number;                // "007-VV"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    // The parameters in ID order as the device documents them: ShortName of
    // the analog ones, Title of the digital ones (UTF-8).
    std::vector<std::string> params;
    bool narrow_archive_name;          // only \ / ? * : replaced
    bool writes_fram;                  // fram.bin when the dump holds "fram"
    const qvx::test::Control7_format& format() const;
    int param_count() const { return int(params.size()); }
    // ID of a parameter (by the names of `params`); 0 when the kit lacks it.
    int id(const std::string& name) const;
};

const std::vector<Kit>& kits();
inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
// Test name suffix: "qvb007_01".
std::string kit_test_name(const Kit& k);

// Value of parameter n of a record (zero-padded to the frame buffer size).
std::string frame_value(const Kit& k, const std::vector<std::uint8_t>& record, int n);

// A kit library loaded from QVX_BIN_DIR/kits/<name>.so.
class Kit_library {
public:
    explicit Kit_library(const std::string& kit_name);
    ~Kit_library();
    Kit_library(const Kit_library&) = delete;
    Kit_library& operator=(const Kit_library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    std::string qvd_name(const std::string& dump_path);
    // _dll_set_qvb_name + _dll_generate_files into dir (a prefix ending in '/').
    bool convert(const std::string& dump_path, const std::string& dir);
    int progress();

private:
    void* handle_ = nullptr;
    std::string error_;
    char* (*set_qvb_name_)(const char*) = nullptr;
    void (*get_qvd_name_)(char*) = nullptr;
    int (*get_progress_)() = nullptr;
    bool (*generate_files_)(const char*) = nullptr;
};

// Owned libxml2 document; null when the file does not parse.
struct Xml_doc {
    xmlDocPtr doc = nullptr;
    explicit Xml_doc(const std::string& path);
    ~Xml_doc();
    Xml_doc(const Xml_doc&) = delete;
    Xml_doc& operator=(const Xml_doc&) = delete;
    xmlNodePtr root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
};

// Element children of a node (optionally of one name).
std::vector<xmlNodePtr> children(xmlNodePtr node, const char* name = nullptr);
xmlNodePtr child(xmlNodePtr node, const char* name);
// Attribute value and text content (UTF-8); "" when absent.
std::string attr(xmlNodePtr node, const char* name);
std::string text(xmlNodePtr node);

// The Par texts of the frames of a frame file, by frame, in ID order
// (ID n at index n - 1; a frame with IDs out of order gives an empty list).
std::vector<std::vector<std::string>> read_frame_values(const std::string& path);

} // namespace control7
