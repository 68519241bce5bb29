// The host's settings file (INI form) and the sign settings read from it.
//
//   [SIGNATURE]
//   Key=<32 characters>     ; the PC1 key of sign.txt
//   Salt=<32 characters>    ; appended to every digested member
//
// The file is read as Quarvex3 reads the same keys, so that both take the
// same bytes from it: UTF-8 when it is valid UTF-8 (a byte order mark
// dropped), else windows-1251. Section and key names are matched without
// regard to case; the first occurrence wins. The lines are read by the INI reader
// both programs share (ini_text.h): white space around names and values is
// dropped (the no-break space too); quotes are part of a value; lines
// starting with ';' are comments; a section's header is a line holding its
// bracketed name alone. Key and Salt are counted in characters and used as
// their windows-1251 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::host {

class IniFile {
public:
    // text: UTF-8.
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

// The defaults, overridden by the [SIGNATURE] values of the file at path
// (windows-1251 bytes). A missing file gives the defaults unless must_exist;
// a file that cannot be read or is no regular file, a value that is not 32
// characters or holds one that windows-1251 lacks throws HostError
// (kExitSettings).
SignSettings LoadSignSettings(const std::string& path, bool must_exist);

} // namespace qvx::host
