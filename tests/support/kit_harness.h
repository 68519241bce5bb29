// Shared helpers of the kit tests: a temporary folder, a kit library loaded
// from QVX_BIN_DIR, and readers of the files the kits write (XML through
// libxml2, frame files, raw bytes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "kit/types.h"

namespace qvx::test {

// Text of parameter n of a record through a kit's value function: the
// record zero-padded to the frame buffer size, the output room prefilled.
std::string frame_value(Frame_value_fn fn, const std::vector<std::uint8_t>& record, int n);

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
    // _dll_set_qvb_name + _dll_generate_files into dir (a prefix ending in '/').
    bool convert(const std::string& dump_path, const std::string& dir);
    int progress();
    // _dll_get_output_error after a conversion: the errno of its first failed
    // output operation (0: none) and that file's path; -1 when the kit lacks
    // the export.
    int output_error(std::string* path = nullptr);

private:
    void* handle_ = nullptr;
    std::string error_;
    char* (*set_qvb_name_)(const char*) = nullptr;
    void (*get_qvd_name_)(char*) = nullptr;
    int (*get_progress_)() = nullptr;
    bool (*generate_files_)(const char*) = nullptr;
    int (*get_output_error_)(char*, int) = nullptr;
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
bool has_attr(xmlNodePtr node, const char* name);
std::string text(xmlNodePtr node);
// Element name; "" for a null node.
std::string node_name(xmlNodePtr node);

// One Frame of a frame file: its DT and its Par values by ID, in file order.
struct Frame {
    std::string dt;
    std::vector<std::pair<int, std::string>> pars;
};
std::vector<Frame> read_frames(const std::string& path);

// The Par texts of the frames of a frame file, by frame, in ID order
// (ID n at index n - 1; a frame whose IDs do not run 1, 2, ... gives an
// empty list).
std::vector<std::vector<std::string>> read_frame_values(const std::string& path);

// Whole file as bytes.
std::string read_file(const std::string& path);

} // namespace qvx::test
