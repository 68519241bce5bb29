// The MRDA kits in the crane dump form under test (qvb003_01_MRDA610_20 and
// qvb005_01_MRDA600) and helpers to load them and read what they write.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <ostream>
#include <string>
#include <vector>

#include "kit/types.h"
#include "samples_lift35.h"

namespace lift35 {

struct Kit {
    const char* name;             // kit name = library file name
    const char* number;           // "003-01", "005-01"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    // The parameters in ID order: ShortName of the analog ones, Title of
    // the digital ones (UTF-8), as the device documents them.
    std::vector<std::string> params;
    bool older_build;             // trimmed archive name, no fram.bin, frames without extra attributes
    const qvx::test::Lift35_format& format() const;
    int param_count() const { return int(params.size()); }
};

const std::vector<Kit>& kits();
inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
std::string kit_test_name(const Kit& k);   // "qvb003_01"

// Text of parameter n of a record (zero-padded to the frame buffer).
std::string frame_value(const Kit& k, const std::vector<u8>& record, int n);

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

std::vector<xmlNodePtr> children(xmlNodePtr node, const char* name = nullptr);
xmlNodePtr child(xmlNodePtr node, const char* name);
// Attribute value and text content (UTF-8); "" when absent.
std::string attr(xmlNodePtr node, const char* name);
std::string text(xmlNodePtr node);

// The Par texts of the frames of a frame file, by frame, in ID order (a
// frame whose IDs do not run 1, 2, ... gives an empty list).
std::vector<std::vector<std::string>> read_frame_values(const std::string& path);

} // namespace lift35
