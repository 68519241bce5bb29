// Helpers of the kit tests: a temporary folder, file contents, CR LF texts.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dump_builder.h"

namespace kit_test {

// Makes a unique folder under /tmp and deletes it with all its contents when destroyed. Copying is
// deleted so that no two objects remove the same folder.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/qvx_kit_test_XXXXXX";
        const char* p = mkdtemp(tmpl);
        path_ = p ? p : "/tmp";
    }
    ~TempDir() { remove_tree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Folder path with a trailing separator (an output prefix).
    std::string prefix() const { return path_ + "/"; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Removes depth first: entries typed as folders are recursed into and all others are unlinked.
    // The folder itself is removed last, once it is empty.
    static void remove_tree(const std::string& dir) {
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                // Recursing into "." or ".." would loop back or climb out of dir.
                if (n == "." || n == "..") continue;
                const std::string p = dir + "/" + n;
                if (e->d_type == DT_DIR) remove_tree(p);
                else unlink(p.c_str());
            }
            closedir(d);
        }
        rmdir(dir.c_str());
    }

private:
    std::string path_;
};

// Returns true for folders as well as files, which matters where tests put a folder under a file's
// name.
inline bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Binary mode keeps CR LF pairs as they are. A file that cannot be opened reads as an empty
// string.
inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Names come back sorted, without "." and "..". A folder that cannot be opened gives an empty set.
inline std::set<std::string> list_dir(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

// Lines (UTF-8 in the test source) as windows-1251, each ended by CR LF.
inline std::string crlf(std::initializer_list<std::string> lines) {
    std::string out;
    // The last line also gets CR LF, so crlf({"a", ""}) is "a\r\n\r\n".
    for (const auto& l : lines) out += qvx::test::cp1251(l) + "\r\n";
    return out;
}

// windows-1251 text of a test literal.
inline std::string w1251(const std::string& utf8) { return qvx::test::cp1251(utf8); }

// A final CR LF adds no empty element: "a\r\n\r\nb" gives {"a", "", "b"} and "a\r\n" gives {"a"}.
// Text after the last CR LF is kept as a line.
inline std::vector<std::string> split_crlf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t e = text.find("\r\n", start);
        if (e == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, e - start));
        start = e + 2;
    }
    return lines;
}

inline std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Each search resumes past the previous match, so matches never overlap: "aaa" holds "aa"
    // once.
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

} // namespace kit_test
