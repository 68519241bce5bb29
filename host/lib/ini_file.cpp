#include "ini_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "host_error.h"
#include "input_file.h"
#include "sign_digest.h"

namespace qvx::host {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The whole settings file (at most 1 MiB).
std::string ReadSettingsText(const std::string& path) {
    constexpr std::size_t kMaxSize = 1 << 20;
    const InputFile file(path);
    switch (file.status()) {
    case InputFile::Status::kOk:
        break;
    case InputFile::Status::kCannotOpen:
        throw HostError(kExitSettings, SystemMessage("settings: cannot open " + path, file.error()));
    case InputFile::Status::kCannotRead:
        throw HostError(kExitSettings, SystemMessage("settings: cannot read " + path, file.error()));
    case InputFile::Status::kNotRegular:
        throw HostError(kExitSettings, "settings " + path + ": not a regular file");
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw HostError(kExitSettings, SystemMessage("settings: cannot read " + path, errno));
        if (n == 0) break;
        if (text.size() + std::size_t(n) > kMaxSize) throw HostError(kExitSettings, "settings: file too large: " + path);
        text.append(buf, std::size_t(n));
    }
    return text;
}

} // namespace

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string section;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            if (close != std::string_view::npos) section = std::string(Trim(line.substr(1, close - 1)));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        ini.entries_.push_back({section, std::string(Trim(line.substr(0, eq))), std::string(value)});
    }
    return ini;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    for (const auto& e : entries_)
        if (EqualNoCase(e.section, section) && EqualNoCase(e.key, key)) return e.value;
    return std::nullopt;
}

SignSettings LoadSignSettings(const std::string& path, bool must_exist) {
    SignSettings s{std::string(kDefaultSignKey), std::string(kDefaultSignSalt)};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT && !must_exist) return s;
    const std::string text = ReadSettingsText(path);
    const IniFile ini = IniFile::Parse(text);
    auto take = [&](const char* name, std::string& field) {
        const auto v = ini.value("SIGNATURE", name);
        if (!v) return;
        if (v->size() != kSignFieldLength)
            throw HostError(kExitSettings, "settings " + path + ": [SIGNATURE] " + name + " must be exactly " +
                                               std::to_string(kSignFieldLength) + " characters, found " +
                                               std::to_string(v->size()));
        field = *v;
    };
    take("Key", s.key);
    take("Salt", s.salt);
    return s;
}

} // namespace qvx::host
