#include "crane4_kits.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "qvb006_device.h"
#include "qvb008_device.h"
#include "qvb022_device.h"

namespace crane4 {

const std::vector<Device>& devices() {
    static const std::vector<Device> all = {
        {"qvb022_01_KX", "022-01", qvb022_01_frame_value, qvb022_01_write_param_descr, &QVB022_01_TABLE, 18, 4, true},
        {"qvb006_01_VTK500_50", "006-01", qvb006_01_frame_value, qvb006_01_write_param_descr, &QVB006_01_TABLE, 8,
         3, true},
        {"qvb006_02_VTK500_50", "006-02", qvb006_02_frame_value, qvb006_02_write_param_descr, &QVB006_02_TABLE, 13,
         3, true},
        {"qvb008_01_VTK500_30_11_201", "008-01", qvb008_01_frame_value, qvb008_01_write_param_descr,
         &QVB008_01_TABLE, 22, 3, true},
        {"qvb008_02_VTK500_23", "008-02", qvb008_02_frame_value, qvb008_02_write_param_descr, &QVB008_02_TABLE, 22,
         3, true},
        {"qvb008_03_VTK500_23", "008-03", qvb008_03_frame_value, qvb008_03_write_param_descr, &QVB008_03_TABLE, 22,
         3, false},
        {"qvb008_04_VTK500_23", "008-04", qvb008_04_frame_value, qvb008_04_write_param_descr, &QVB008_04_TABLE, 22,
         3, true},
        {"qvb008_05_VTK500_23", "008-05", qvb008_05_frame_value, qvb008_05_write_param_descr, &QVB008_05_TABLE, 22,
         3, false},
    };
    return all;
}

const Device& device(const std::string& number) {
    for (const Device& d : devices())
        if (number == d.number) return d;
    throw std::invalid_argument("no device " + number);
}

std::string test_name(const Device& d) { return std::string(d.name, 9); }

std::string frame_value(Frame_value_fn fn, const std::vector<std::uint8_t>& record, int n) {
    u8 buffer[FRAME_RECORD_BUFFER] = {};
    for (std::size_t i = 0; i < record.size() && i < sizeof buffer; ++i) buffer[i] = record[i];
    char out[FRAME_VALUE_ROOM];
    std::memset(out, 'x', sizeof out);
    fn(out, u8(n), buffer);
    return std::string(out, strnlen(out, sizeof out));
}

Kit_library::Kit_library(const std::string& kit_name) {
    const char* bin = std::getenv("QVX_BIN_DIR");
    const std::string path = std::string(bin ? bin : ".") + "/kits/" + kit_name + ".so";
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : path;
        return;
    }
    set_qvb_name_ = reinterpret_cast<char* (*)(const char*)>(dlsym(handle_, "_dll_set_qvb_name"));
    get_qvd_name_ = reinterpret_cast<void (*)(char*)>(dlsym(handle_, "_dll_get_qvd_name"));
    generate_files_ = reinterpret_cast<bool (*)(const char*)>(dlsym(handle_, "_dll_generate_files"));
    if (!set_qvb_name_ || !get_qvd_name_ || !generate_files_) {
        error_ = "missing export in " + path;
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

bool Kit_library::convert(const std::string& dump_path, const std::string& prefix) {
    set_qvb_name_(dump_path.c_str());
    return generate_files_(prefix.c_str());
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
    for (xmlNodePtr c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && (!name || std::strcmp(reinterpret_cast<const char*>(c->name), name) == 0))
            out.push_back(c);
    return out;
}

bool has_attr(xmlNodePtr node, const char* name) {
    return node && xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string attr(xmlNodePtr node, const char* name) {
    if (!node) return {};
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

std::string text(xmlNodePtr node) {
    if (!node) return {};
    xmlChar* v = xmlNodeGetContent(node);
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

} // namespace crane4
