// The six lift kits under test (qvb011_01 to qvb011_06) and helpers to run
// their libraries and read what they write.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "kit/types.h"
#include "qvb011.h"
#include "samples_stat11.h"

namespace stat11 {

struct Kit {
    const char* name;                      // kit name = library file name
    const char* number;                    // "011-VV"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    const qvb011::Device_table* table;
    int param_count;
    const Kit_definition* definition;

    const qvx::test::Stat11_format& format() const;
};

const std::vector<Kit>& kits();
const Kit& kit(const char* number);
inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
// Test name suffix: "qvb011_03".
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
std::string attr(xmlNodePtr node, const char* name);
std::string text(xmlNodePtr node);

} // namespace stat11
