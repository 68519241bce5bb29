// The boom-crane kits of 2011-2016 under test (qvb002_01, 02, 03, 04, 041,
// 05) and helpers to load them and read what they write.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kit/types.h"
#include "samples_boom2011.h"

namespace boom2011 {

struct Kit {
    const char* name;            // kit name = library file name
    const char* number;          // "002-01" ... "002-041"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    int param_count;
    const char* descr_file;      // parameter description file name
    bool older_build;            // older kit layer: trimmed archive name, no fram.bin, older root.xml
    bool feat_koord_txt;         // writes feat.txt and koord.txt
    int template_count;          // with the parameter description
    const qvx::test::Boom2011_format& format() const;
};

const std::vector<Kit>& kits();
const Kit& kit(const std::string& number);
inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
std::string kit_test_name(const Kit& k);   // "qvb002_041"

// Text of parameter n of a record (zero-padded to the frame buffer).
std::string frame_value(Frame_value_fn fn, const std::vector<u8>& record, int n);

// A kit library loaded from QVX_BIN_DIR/<subdir>/<name>.so.
class Kit_library {
public:
    explicit Kit_library(const std::string& kit_name, const std::string& subdir = "kits");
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
std::string attr(xmlNodePtr node, const char* name);
std::string node_name(xmlNodePtr node);

} // namespace boom2011
