// The kit libraries of the build (every build of a kit included), from
// QVX_KIT_FILES: a comma-separated list of their paths.
#pragma once

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// One kit library: its folder below the programs' folder and its kit name.
struct Kit_file {
    std::string subdir;
    std::string name;
};

inline void PrintTo(const Kit_file& k, std::ostream* os) { *os << k.subdir << "/" << k.name; }

inline std::vector<Kit_file> kit_files() {
    std::vector<Kit_file> kits;
    std::stringstream list(QVX_KIT_FILES);
    for (std::string path; std::getline(list, path, ',');) {
        const std::filesystem::path p(path);
        if (!path.empty()) kits.push_back({p.parent_path().filename().string(), p.stem().string()});
    }
    return kits;
}

// The name of a test of the kit.
inline std::string kit_test_name(const Kit_file& k) { return k.subdir == "kits" ? k.name : k.name + "_in_" + k.subdir; }
