#include "boom_kits.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "qvb002/device.h"

namespace boom2011 {

const std::vector<Kit>& kits() {
    using namespace qvb002;
    static const std::vector<Kit> all = {
        {"qvb002_01_VTK500_40", "002-01", frame_value_002_01, write_param_descr_002_01, 11, "002-01.xml", true, true, 28},
        {"qvb002_02_VTK500_40", "002-02", frame_value_002_02, write_param_descr_002_02, 11, "002-02.xml", true, true, 28},
        {"qvb002_03_VTK500_40", "002-03", frame_value_002_02, write_param_descr_002_03, 11, "002-03.xml", true, false, 28},
        {"qvb002_04_VTK500_40", "002-04", frame_value_002_04, write_param_descr_002_04, 11, "002-04.xml", false, true, 28},
        {"qvb002_041_VTK500_40", "002-041", frame_value_002_041, write_param_descr_002_041, 16, "002-041.xml", false, true,
         28},
        {"qvb002_05_VTK500_40", "002-05", frame_value_002_05, write_param_descr_002_05, 11, "002-05.xml", true, false, 29},
    };
    return all;
}

const Kit& kit(const std::string& number) {
    for (const Kit& k : kits())
        if (number == k.number) return k;
    throw std::invalid_argument("no kit " + number);
}

const qvx::test::Boom2011_format& Kit::format() const {
    const auto* f = qvx::test::find_boom2011_format(number);
    if (!f) throw std::logic_error(std::string("no sample format for ") + number);
    return *f;
}

std::string kit_test_name(const Kit& k) { return std::string(k.name, std::strchr(k.name + 7, '_') - k.name); }

std::string frame_value(Frame_value_fn fn, const std::vector<u8>& record, int n) {
    u8 buffer[FRAME_RECORD_BUFFER] = {};
    for (std::size_t i = 0; i < record.size() && i < sizeof buffer; ++i) buffer[i] = record[i];
    char out[FRAME_VALUE_ROOM];
    std::memset(out, 'x', sizeof out);
    fn(out, u8(n), buffer);
    return std::string(out, strnlen(out, sizeof out));
}

Kit_library::Kit_library(const std::string& kit_name, const std::string& subdir) {
    const char* bin = std::getenv("QVX_BIN_DIR");
    if (!bin) {
        error_ = "QVX_BIN_DIR is not set";
        return;
    }
    const std::string path = std::string(bin) + "/" + subdir + "/" + kit_name + ".so";
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = dlerror();
        return;
    }
    set_qvb_name_ = reinterpret_cast<char* (*)(const char*)>(dlsym(handle_, "_dll_set_qvb_name"));
    get_qvd_name_ = reinterpret_cast<void (*)(char*)>(dlsym(handle_, "_dll_get_qvd_name"));
    get_progress_ = reinterpret_cast<int (*)()>(dlsym(handle_, "_dll_get_progress"));
    generate_files_ = reinterpret_cast<bool (*)(const char*)>(dlsym(handle_, "_dll_generate_files"));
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
        if (c->type != XML_ELEMENT_NODE) continue;
        if (name && xmlStrcmp(c->name, BAD_CAST name) != 0) continue;
        out.push_back(c);
    }
    return out;
}

std::string attr(xmlNodePtr node, const char* name) {
    if (!node) return {};
    xmlChar* v = xmlGetProp(node, BAD_CAST name);
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

std::string node_name(xmlNodePtr node) { return node ? reinterpret_cast<const char*>(node->name) : ""; }

} // namespace boom2011
