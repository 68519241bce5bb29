#include "stat11_kits.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace stat11 {

const std::vector<Kit>& kits() {
    using namespace qvb011;
    static const std::vector<Kit> all = {
        {"qvb011_01_MRDA612_10_20_60", "011-01", qvb011_01_frame_value, qvb011_01_write_param_descr,
         &QVB011_01_TABLE, 12, &qvb011_01_kit},
        {"qvb011_02_MRDA616", "011-02", qvb011_02_frame_value, qvb011_02_write_param_descr, &QVB011_02_TABLE, 12,
         &qvb011_02_kit},
        {"qvb011_03_MRDA617", "011-03", qvb011_03_frame_value, qvb011_03_write_param_descr, &QVB011_03_TABLE, 18,
         &qvb011_03_kit},
        {"qvb011_04_MRDA618", "011-04", qvb011_04_frame_value, qvb011_04_write_param_descr, &QVB011_04_TABLE, 16,
         &qvb011_04_kit},
        {"qvb011_05_MRDA620", "011-05", qvb011_05_frame_value, qvb011_05_write_param_descr, &QVB011_05_TABLE, 17,
         &qvb011_05_kit},
        {"qvb011_06_MRDA621", "011-06", qvb011_06_frame_value, qvb011_06_write_param_descr, &QVB011_06_TABLE, 20,
         &qvb011_06_kit},
    };
    return all;
}

const Kit& kit(const char* number) {
    for (const Kit& k : kits())
        if (std::strcmp(k.number, number) == 0) return k;
    throw std::logic_error(std::string("no kit ") + number);
}

const qvx::test::Stat11_format& Kit::format() const {
    const auto* f = qvx::test::find_stat11_format(number);
    if (!f) throw std::logic_error(std::string("no sample format for ") + number);
    return *f;
}

std::string kit_test_name(const Kit& k) { return std::string(k.name, 9); }

std::string frame_value(const Kit& k, const std::vector<std::uint8_t>& record, int n) {
    u8 buffer[FRAME_RECORD_BUFFER] = {};
    for (std::size_t i = 0; i < record.size() && i < sizeof buffer; ++i) buffer[i] = record[i];
    char out[FRAME_VALUE_ROOM];
    std::memset(out, 'x', sizeof out);
    k.value_fn(out, u8(n), buffer);
    return std::string(out, strnlen(out, sizeof out));
}

Kit_library::Kit_library(const std::string& kit_name) {
    const char* bin = std::getenv("QVX_BIN_DIR");
    if (!bin) {
        error_ = "QVX_BIN_DIR is not set";
        return;
    }
    const std::string path = std::string(bin) + "/kits/" + kit_name + ".so";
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

std::string text(xmlNodePtr node) {
    if (!node) return {};
    xmlChar* v = xmlNodeGetContent(node);
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

} // namespace stat11
