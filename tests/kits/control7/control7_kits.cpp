#include "control7_kits.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "mrda701.h"

namespace control7 {

namespace {

std::vector<std::string> names(std::initializer_list<const char*> analog) {
    std::vector<std::string> out(analog.begin(), analog.end());
    for (const char* d : {"Ограничения", "Действия", "Флаги", "Датчики", "АУРСП", "Приводы", "Питание"})
        out.push_back(d);
    return out;
}

} // namespace

const std::vector<Kit>& kits() {
    static const std::vector<Kit> all = {
        {"qvb007_01_MRDA701", "007-01", qvb007_01_frame_value, qvb007_01_write_param_descr,
         names({"UgStr", "LStr", "UgGus", "LGus", "g", "F", "Q", "R", "H", "Qmax", "Мз", "U", "I1", "I2"}),
         false, true},
        {"qvb007_02_MRDA701", "007-02", qvb007_02_frame_value, qvb007_02_write_param_descr,
         names({"UgStr", "LStr", "UgGus", "LGus", "g", "F", "Q", "R", "H", "Qmax", "Мз", "U", "I1", "I2"}),
         true, false},
        {"qvb007_03_MRDA701", "007-03", qvb007_03_frame_value, qvb007_03_write_param_descr,
         names({"UgStr", "LStr", "UgGus", "LGus", "g", "F", "Q", "R", "H", "Qmax", "Мз", "U", "I1", "I2",
                "Ubat", "wind"}),
         false, true},
        {"qvb007_04_MRDA701", "007-04", qvb007_04_frame_value, qvb007_04_write_param_descr,
         names({"UgStr", "LStr", "UgGus", "LGus", "g", "F", "Q", "R", "H", "Qmax", "Мз", "U", "FQ", "I1",
                "I2", "Ubat", "wind"}),
         false, true},
    };
    return all;
}

const qvx::test::Control7_format& Kit::format() const {
    const auto* f = qvx::test::find_control7_format(number);
    if (!f) throw std::logic_error(std::string("no sample format for ") + number);
    return *f;
}

int Kit::id(const std::string& name) const {
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i] == name) return int(i + 1);
    return 0;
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

std::vector<std::vector<std::string>> read_frame_values(const std::string& path) {
    std::vector<std::vector<std::string>> out;
    Xml_doc doc(path);
    for (xmlNodePtr f : children(doc.root(), "Frame")) {
        std::vector<std::string> values;
        for (xmlNodePtr p : children(f, "Par")) {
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

} // namespace control7
