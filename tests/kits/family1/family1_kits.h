// The six kits under test (qvb001_01, qvb015_01, qvb016_01, qvb016_02,
// qvb020_01, qvb020_02) and helpers to run them and read what they write.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "device_table.h"
#include "kit/types.h"
#include "samples_family1.h"

namespace family1 {

enum class Root_form { standard, two_part_name, uncut };
enum class Data_form { blocks_always, trip_count };

struct Kit {
    const char* name;                  // kit name = library file name
    const char* number;                // "NNN-VV"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    const vtk500::Device_table* table;
    int param_count;                   // parameters 1..param_count
    Root_form root;
    Data_form data;
    int template_count;
    bool narrow_archive_name;
    bool bitlist_deeper;               // BitList one TAB deeper than the Title
    const qvx::test::Family1_format& format() const;
};

const std::vector<Kit>& kits();
const Kit& kit(const std::string& number);

inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
// Test name suffix: "qvb015_01".
std::string kit_test_name(const Kit& k);

// Value of parameter n of a record given as bytes (zero-padded to the
// frame buffer size).
std::string frame_value(const Kit& k, const std::vector<std::uint8_t>& record, int n);

// UTF-8 literal -> windows-1251 bytes (as the kits write their texts).
std::string cp(const char* utf8);

// A fresh directory, removed with its content at the end of the test.
class Temp_dir {
public:
    Temp_dir();
    ~Temp_dir();
    Temp_dir(const Temp_dir&) = delete;
    Temp_dir& operator=(const Temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The output prefix form: the path followed by '/'.
    std::string prefix() const { return path_.string() + "/"; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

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

// One Frame of a frame file: its DT and its Par values by ID, in file order.
struct Frame {
    std::string dt;
    std::vector<std::pair<int, std::string>> pars;
};
std::vector<Frame> read_frames(const std::string& path);

// Whole file as bytes.
std::string read_file(const std::string& path);

} // namespace family1
