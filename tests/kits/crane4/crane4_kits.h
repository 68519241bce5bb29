// Device code of the crane kits qvb022_01, qvb006_01/02 and qvb008_01 to 05
// under test, and helpers to run the qvb022_01 kit library and read its output.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "device_table.h"
#include "kit/types.h"

namespace crane4 {

struct Device {
    const char* name;                    // kit name
    const char* number;                  // "NNN-VV" (file name of the description without .xml)
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    const vtk500::Device_table* table;
    int param_count;                     // parameters 1..param_count
    int bitlist_tabs;                    // TABs before <BitList>
    bool digital_length;                 // digital Params carry Length
};

const std::vector<Device>& devices();
const Device& device(const std::string& number);
inline void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }
std::string test_name(const Device& d);   // "qvb008_03"

// Value of parameter n of a record whose bytes past `record` are zero.
std::string frame_value(Frame_value_fn fn, const std::vector<std::uint8_t>& record, int n);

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
    bool convert(const std::string& dump_path, const std::string& prefix);

private:
    void* handle_ = nullptr;
    std::string error_;
    char* (*set_qvb_name_)(const char*) = nullptr;
    void (*get_qvd_name_)(char*) = nullptr;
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
std::string attr(xmlNodePtr node, const char* name);   // UTF-8; "" when absent
bool has_attr(xmlNodePtr node, const char* name);
std::string text(xmlNodePtr node);                    // text content (UTF-8)

} // namespace crane4
