/*
 * Test helpers for the kit tests: a record is fed through a kit's value function into fixed
 * buffers, a uniquely named temporary folder is made and removed, a kit shared object is loaded
 * with dlopen and its exports called, and the kit's XML output is read through libxml2.
 * Kit_library resolves its function pointers once in the constructor, and each call then goes
 * through them. The XML readers build on children(), attr() and text(), which accept a null node,
 * so an unparsed file reads as having no frames.
 */
#include "kit_harness.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kit/cp1251.h"

namespace qvx::test {

std::string frame_value(Frame_value_fn fn, const std::vector<std::uint8_t>& record, int n) {
    // The zeroed buffer pads a short record with zeros, and the loop cuts a longer one at
    // FRAME_RECORD_BUFFER bytes.
    u8 buffer[FRAME_RECORD_BUFFER] = {};
    for (std::size_t i = 0; i < record.size() && i < sizeof buffer; ++i) buffer[i] = record[i];
    char out[FRAME_VALUE_ROOM];
    // The 'x' fill keeps strnlen inside the room: output with no terminator comes back as
    // FRAME_VALUE_ROOM characters instead of running past the array.
    std::memset(out, 'x', sizeof out);
    fn(out, u8(n), buffer);
    return std::string(out, strnlen(out, sizeof out));
}

std::string cp(const char* utf8) {
    char out[4096];
    kit_cp1251::utf8_to_cp1251(utf8, out, sizeof out);
    return out;
}

Temp_dir::Temp_dir() {
    // The static counter is shared by every Temp_dir in the process, and the pid separates
    // concurrent test processes.
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
        path_ = base / ("qvx_kit_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // create_directory returns false when the name already exists, so the loop moves on to the
        // next counter value; it throws once the attempt numbered 1001 fails, after 1002 tries.
        if (std::filesystem::create_directory(path_)) break;
        if (attempt > 1000) throw std::runtime_error("cannot create a temporary directory");
    }
}

Temp_dir::~Temp_dir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

// On any failure handle_ stays null and error_ says why, so callers check loaded() before using
// the other methods, whose function pointers are null otherwise.
Kit_library::Kit_library(const std::string& kit_name, const std::string& subdir) {
    const char* bin = std::getenv("QVX_BIN_DIR");
    if (!bin) {
        error_ = "QVX_BIN_DIR is not set";
        return;
    }
    const std::string path = std::string(bin) + "/" + subdir + "/" + kit_name + ".so";
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : path;
        return;
    }
    // Only four exports are required; _dll_get_output_error may be absent, and output_error() then
    // returns -1.
    set_qvb_name_ = reinterpret_cast<char* (*)(const char*)>(dlsym(handle_, "_dll_set_qvb_name"));
    get_qvd_name_ = reinterpret_cast<void (*)(char*)>(dlsym(handle_, "_dll_get_qvd_name"));
    get_progress_ = reinterpret_cast<int (*)()>(dlsym(handle_, "_dll_get_progress"));
    generate_files_ = reinterpret_cast<bool (*)(const char*)>(dlsym(handle_, "_dll_generate_files"));
    get_output_error_ = reinterpret_cast<int (*)(char*, int)>(dlsym(handle_, "_dll_get_output_error"));
    if (!set_qvb_name_ || !get_qvd_name_ || !get_progress_ || !generate_files_) {
        error_ = path + " lacks one of the four exports";
        dlclose(handle_);
        handle_ = nullptr;
    }
}

Kit_library::~Kit_library() {
    if (handle_) dlclose(handle_);
}

std::string Kit_library::qvd_name(const std::string& dump_path) {
    // The dump name is set before each query, so qvd_name and convert give the same result
    // whatever was called before.
    set_qvb_name_(dump_path.c_str());
    char out[1024] = {};
    get_qvd_name_(out);
    return out;
}

bool Kit_library::convert(const std::string& dump_path, const std::string& dir) {
    set_qvb_name_(dump_path.c_str());
    return generate_files_(dir.c_str());
}

int Kit_library::progress() { return get_progress_(); }

int Kit_library::output_error(std::string* path) {
    if (path) path->clear();
    if (!get_output_error_) return -1;
    char buf[4096] = {};
    // The buffer size is passed along, so the kit can bound the path it copies.
    const int error = get_output_error_(buf, int(sizeof buf));
    if (path) *path = buf;
    return error;
}

Xml_doc::Xml_doc(const std::string& path) {
    doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

Xml_doc::~Xml_doc() {
    if (doc) xmlFreeDoc(doc);
}

std::vector<xmlNodePtr> children(xmlNodePtr node, const char* name) {
    std::vector<xmlNodePtr> out;
    if (!node) return out;
    for (xmlNodePtr c = node->children; c; c = c->next) {
        // Text, comment and other non-element nodes are skipped, so whitespace between elements
        // never appears in the result.
        if (c->type != XML_ELEMENT_NODE) continue;
        if (name && xmlStrcmp(c->name, BAD_CAST name) != 0) continue;
        out.push_back(c);
    }
    return out;
}

xmlNodePtr child(xmlNodePtr node, const char* name) {
    auto all = children(node, name);
    return all.empty() ? nullptr : all.front();
}

std::string attr(xmlNodePtr node, const char* name) {
    if (!node) return {};
    xmlChar* v = xmlGetProp(node, BAD_CAST name);
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

bool has_attr(xmlNodePtr node, const char* name) {
    return node && xmlHasProp(node, BAD_CAST name) != nullptr;
}

std::string text(xmlNodePtr node) {
    if (!node) return {};
    xmlChar* v = xmlNodeGetContent(node);
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

std::string node_name(xmlNodePtr node) { return node ? reinterpret_cast<const char*>(node->name) : ""; }

std::vector<Frame> read_frames(const std::string& path) {
    std::vector<Frame> out;
    Xml_doc doc(path);
    for (xmlNodePtr f : children(doc.root(), "Frame")) {
        Frame frame;
        frame.dt = attr(f, "DT");
        // atoi turns a missing or non-numeric ID into 0.
        for (xmlNodePtr p : children(f, "Par")) frame.pars.emplace_back(std::atoi(attr(p, "ID").c_str()), text(p));
        out.push_back(std::move(frame));
    }
    return out;
}

std::vector<std::vector<std::string>> read_frame_values(const std::string& path) {
    std::vector<std::vector<std::string>> out;
    Xml_doc doc(path);
    for (xmlNodePtr f : children(doc.root(), "Frame")) {
        std::vector<std::string> values;
        for (xmlNodePtr p : children(f, "Par")) {
            // With IDs 1, 2, 4 the third Par expects "3", so the list is cleared; the empty frame
            // is still pushed, keeping frame indexes aligned with the file.
            if (attr(p, "ID") != std::to_string(values.size() + 1)) {
                values.clear();
                break;
            }
            values.push_back(text(p));
        }
        out.push_back(std::move(values));
    }
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A missing or unreadable file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace qvx::test
