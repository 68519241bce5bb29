// qvx_systems: writes the viewer's SYSTEMS folder, one parameter description
// per kit format, each as the kit itself writes it.
//
//   qvx_systems KIT.so DESCRIPTION.xml [KIT.so DESCRIPTION.xml ...]
//
// Each kit converts the sample dump of its format (qvbsample's) in a
// temporary folder; the document of that output whose element is Pribor is
// copied byte for byte to DESCRIPTION.xml. Its name must be the one root.xml
// refers to ("%03d-%02d.xml" of the dump's format id and version), which is
// the name the viewer looks up in SYSTEMS.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "samples_all.h"

namespace fs = std::filesystem;

namespace {

// A few frames are enough: the description does not depend on them.
constexpr std::uint32_t kSampleFrames = 3;
constexpr std::uint32_t kSampleOverloads = 1;
// A description is a few KB; anything far larger is no description.
constexpr std::uintmax_t kMaxDescription = 4u << 20;

std::string read_file(const fs::path& path, std::uintmax_t limit) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > limit) throw std::runtime_error("cannot read " + path.string());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// Writes the bytes to a temporary file beside path and renames it into place.
void write_file(const fs::path& path, const std::string& bytes) {
    const fs::path tmp = path.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write " + tmp.string());
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The name of the document element: the first tag that is neither a
// declaration nor a comment.
std::string document_element(const std::string& text) {
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at);
            if (at == std::string::npos) return {};
            continue;
        }
        if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) {
            ++at;
            continue;
        }
        const std::size_t end = text.find_first_of(" \t\r\n/>", at + 1);
        return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
    return {};
}

// The fname of root.xml's flDevParamDescr.
std::string described_name(const std::string& root) {
    const std::size_t el = root.find("<flDevParamDescr");
    if (el == std::string::npos) return {};
    const std::size_t attr = root.find("fname=\"", el);
    const std::size_t close = root.find('>', el);
    if (attr == std::string::npos || attr > close) return {};
    const std::size_t end = root.find('"', attr + 7);
    return end == std::string::npos ? std::string() : root.substr(attr + 7, end - attr - 7);
}

class Temp_folder {
public:
    Temp_folder() {
        std::string pattern = (fs::temp_directory_path() / "qvx_systems.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~Temp_folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Temp_folder(const Temp_folder&) = delete;
    Temp_folder& operator=(const Temp_folder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class Kit {
public:
    explicit Kit(const fs::path& path) {
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* e = ::dlerror();
            throw std::runtime_error(e ? e : "cannot load " + path.string());
        }
        set_name_ = reinterpret_cast<char* (*)(const char*)>(::dlsym(handle_, "_dll_set_qvb_name"));
        generate_ = reinterpret_cast<bool (*)(const char*)>(::dlsym(handle_, "_dll_generate_files"));
        if (!set_name_ || !generate_) {
            ::dlclose(handle_);
            throw std::runtime_error(path.string() + " lacks the kit exports");
        }
    }
    ~Kit() { ::dlclose(handle_); }
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    // Converts the dump into dir (the output prefix ends with a separator).
    void convert(const fs::path& dump, const fs::path& dir) {
        const std::string prefix = dir.string() + "/";
        set_name_(dump.c_str());
        if (!generate_(prefix.c_str())) throw std::runtime_error("the kit reported a failed conversion");
    }

private:
    void* handle_ = nullptr;
    char* (*set_name_)(const char*) = nullptr;
    bool (*generate_)(const char*) = nullptr;
};

void write_description(const fs::path& kit_path, const fs::path& destination) {
    const std::string kit_name = kit_path.stem().string();
    Temp_folder work;
    const fs::path dump = work.path() / "sample.qvb";
    const fs::path out = work.path() / "out";
    fs::create_directory(out);
    qvx::test::sample_dump_for(kit_name, kSampleFrames, kSampleOverloads).save(dump.string());
    {
        Kit kit(kit_path);
        kit.convert(dump, out);
    }

    const std::string referenced = described_name(read_file(out / "root.xml", kMaxDescription));
    if (referenced != destination.filename().string())
        throw std::runtime_error("root.xml refers to \"" + referenced + "\", not to " + destination.filename().string());

    std::vector<fs::path> found;
    for (const fs::directory_entry& e : fs::directory_iterator(out)) {
        if (!e.is_regular_file() || e.path().extension() != ".xml") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string head(512, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(std::size_t(in.gcount()));
        if (document_element(head) == "Pribor") found.push_back(e.path());
    }
    if (found.size() != 1)
        throw std::runtime_error(std::to_string(found.size()) + " parameter descriptions written, one expected");
    write_file(destination, read_file(found.front(), kMaxDescription));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 1) % 2 != 0) {
        std::fprintf(stderr, "usage: qvx_systems KIT.so DESCRIPTION.xml [KIT.so DESCRIPTION.xml ...]\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const fs::path kit = argv[i], destination = argv[i + 1];
        try {
            std::error_code ec;
            fs::create_directories(destination.parent_path(), ec);
            write_description(kit, destination);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qvx_systems: %s: %s\n", kit.filename().c_str(), e.what());
            return 1;
        }
    }
    return 0;
}
