#include "lift35_kits.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "mrda_lift/mrda_lift.h"

namespace lift35 {

const std::vector<Kit>& kits() {
    static const std::vector<Kit> all = {
        {"qvb003_01_MRDA610_20", "003-01", mrda_lift::frame_value_003_01, mrda_lift::write_param_descr_003_01,
         {"UgStr", "Lengh", "Q", "R", "Azimut", "dats_ugaz", "dats_wind", "dats_force", "dats_ugstr",
          "dats_lenght", "Кнопки", "Кнопки ЛР", "Кнопки ПР", "Входы", "Опоры", "left_ac_up", "left_bd_up",
          "left_ac_down", "left_bd_down", "Выходы ЛР", "lock_left", "right_ac_up", "right_bd_up",
          "right_ac_down", "right_bd_down", "Выходы ПР", "lock_right"},
         true},
        {"qvb005_01_MRDA600", "005-01", mrda_lift::frame_value_005_01, mrda_lift::write_param_descr_005_01,
         {"UgStr", "LStr", "UgStr", "LStr", "g", "Nп", "Nк", "F", "Q", "R", "H", "Qmax", "Мз", "Режим работы",
          "Выходы", "Флаги"},
         false},
    };
    return all;
}

const qvx::test::Lift35_format& Kit::format() const {
    const auto* f = qvx::test::find_lift35_format(number);
    if (!f) throw std::logic_error(std::string("no sample format for ") + number);
    return *f;
}

std::string kit_test_name(const Kit& k) { return std::string(k.name, 9); }

std::string frame_value(const Kit& k, const std::vector<u8>& record, int n) {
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

} // namespace lift35
