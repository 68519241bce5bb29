// The host's settings file (INI form) and the sign settings read from it.
//
//   [SIGNATURE]
//   Key=<32 characters>     ; the PC1 key of sign.txt
//   Salt=<32 characters>    ; appended to every digested member
//
// Section and key names are matched without regard to case; the first
// occurrence wins. Blanks around names and values are dropped, and a value
// in double quotes keeps what is inside them. Lines starting with ';' or
// '#' are comments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::host {

class IniFile {
public:
    static IniFile Parse(std::string_view text);
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

private:
    struct Entry { std::string section, key, value; };
    std::vector<Entry> entries_;
};

struct SignSettings {
    std::string key;
    std::string salt;
};

inline constexpr std::size_t kSignFieldLength = 32;

// The defaults, overridden by the [SIGNATURE] values of the file at path.
// A missing file gives the defaults unless must_exist; an unreadable file or
// a value that is not 32 characters throws HostError (kExitSettings).
SignSettings LoadSignSettings(const std::string& path, bool must_exist);

} // namespace qvx::host
