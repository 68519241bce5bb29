#include "ini_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "cp1251_text.h"
#include "host_error.h"
#include "input_file.h"
#include "sign_digest.h"

namespace qvx::host {
namespace {

// White space as Quarvex3 trims it from names and values (QChar::isSpace).
bool IsSpace(std::uint32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// s: UTF-8.
std::string_view Trim(std::string_view s) {
    std::uint32_t c = 0;
    for (std::size_t n; (n = DecodeUtf8At(s, 0, c)) > 0 && IsSpace(c);) s.remove_prefix(n);
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (std::uint8_t(s[start]) & 0xC0) == 0x80) --start;
        const std::size_t n = DecodeUtf8At(s, start, c);
        if (n == 0 || start + n != s.size() || !IsSpace(c)) break;
        s.remove_suffix(n);
    }
    return s;
}

// Names compare as Quarvex3 compares them, by Unicode case folding; of the
// characters outside ASCII only these two fold to ASCII letters.
std::uint32_t Fold(std::uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    if (c == 0x212A) return 'k';  // KELVIN SIGN
    if (c == 0x017F) return 's';  // LATIN SMALL LETTER LONG S
    return c;
}

// name: UTF-8 from the file; ascii: the name looked for.
bool EqualNoCase(std::string_view name, std::string_view ascii) {
    std::size_t i = 0, j = 0;
    for (; i < name.size() && j < ascii.size(); ++j) {
        std::uint32_t c = 0;
        const std::size_t n = DecodeUtf8At(name, i, c);
        if (n == 0 || Fold(c) != Fold(std::uint8_t(ascii[j]))) return false;
        i += n;
    }
    return i == name.size() && j == ascii.size();
}

// The text of a settings file in UTF-8, taken as Quarvex3 takes its own: a
// UTF-8 byte order mark is dropped, the rest is UTF-8 when it is valid
// UTF-8, else windows-1251.
std::string TextAsUtf8(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return IsValidUtf8(bytes) ? std::string(bytes) : Cp1251ToUtf8(bytes);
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
    std::string section;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        // A header holds its bracketed name alone; a line that only begins
        // with one is a line of the section it stands in (never Key or Salt).
        if (line.front() == '[') {
            if (line.size() >= 2 && line.back() == ']') section = std::string(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        ini.entries_.push_back({section, std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1)))});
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
    const IniFile ini = IniFile::Parse(TextAsUtf8(ReadSettingsText(path)));
    auto take = [&](const char* name, std::string& field) {
        const auto v = ini.value("SIGNATURE", name);
        if (!v) return;
        const std::string where = "settings " + path + ": [SIGNATURE] " + name;
        // The bytes Quarvex3 deciphers and digests with: one for each character.
        const auto bytes = Utf8ToCp1251(*v);
        if (!bytes) throw HostError(kExitSettings, where + " holds a character that windows-1251 lacks");
        if (bytes->size() != kSignFieldLength) {
            std::string message = where + " must be exactly " + std::to_string(kSignFieldLength) +
                                  " characters, found " + std::to_string(bytes->size());
            if (v->size() >= 2 && v->front() == '"' && v->back() == '"')
                message += " (the quotes count: Quarvex3 reads them as part of the value)";
            throw HostError(kExitSettings, message);
        }
        field = *bytes;
    };
    take("Key", s.key);
    take("Salt", s.salt);
    return s;
}

} // namespace qvx::host
