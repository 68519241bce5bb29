/*
 * Reads the host's settings file and takes the sign key and salt from it. The file is read whole,
 * as a regular file of bounded size, and turned into UTF-8. The shared INI reader splits it into
 * lines, which are kept as a flat list of section, key and value triples. LoadSignSettings starts
 * from the defaults and replaces Key and Salt, when found under [SIGNATURE], with their
 * windows-1251 bytes once their count is checked. Any read failure or bad value ends the run with
 * kExitSettings.
 */
#include "ini_file.h"

#include <cerrno>
#include <sys/stat.h>

#include "cp1251_text.h"
#include "host_error.h"
#include "ini_text.h"
#include "regular_file.h"
#include "sign_digest.h"

namespace qvx::host {
namespace {

// The text of a settings file in UTF-8, taken as Quarvex3 takes its own: a
// UTF-8 byte order mark is dropped, the rest is UTF-8 when it is valid
// UTF-8, else windows-1251.
std::string TextAsUtf8(std::string_view bytes) {
    // Only a mark at the very start is dropped; a text shorter than three bytes compares unequal
    // and is kept whole.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // Validity is judged on the whole remaining text, so one invalid sequence anywhere makes the
    // entire file windows-1251.
    return IsValidUtf8(bytes) ? std::string(bytes) : Cp1251ToUtf8(bytes);
}

// The whole settings file (at most kMaxSettingsFileSize bytes).
std::string ReadSettingsText(const std::string& path) {
    std::string text;
    TStringSink sink(text);
    const TRegularFileResult read = ReadRegular(path.c_str(), kMaxSettingsFileSize, sink);
    // ReadFailed breaks out instead of throwing here, so the throw after the switch also serves
    // any status outside the listed ones.
    switch (read.status) {
    case TRegularFileStatus::Ok:
        return text;
    case TRegularFileStatus::NotOpened:
        throw HostError(kExitSettings, SystemMessage("settings: cannot open " + path, read.error));
    case TRegularFileStatus::NotRegular:
        throw HostError(kExitSettings, "settings " + path + ": not a regular file");
    case TRegularFileStatus::TooLarge:
        throw HostError(kExitSettings, "settings: file too large: " + path);
    case TRegularFileStatus::ReadFailed:
        break;
    }
    throw HostError(kExitSettings, SystemMessage("settings: cannot read " + path, read.error));
}

} // namespace

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    // Keys that come before any section header are filed under the empty section name; a header
    // seen again only changes the current name, and entries keep being appended.
    std::string section;
    for (const TIniLine& line : ParseIniText(text)) {
        if (line.kind == TIniLine::Kind::Section) section = std::string(line.name);
        else if (line.kind == TIniLine::Kind::Key)
            ini.entries_.push_back({section, std::string(line.name), std::string(line.value)});
    }
    return ini;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    // The search runs in file order, so when Key appears twice under [SIGNATURE] the first line's
    // value is returned.
    for (const auto& e : entries_)
        if (IniNameEquals(e.section, section) && IniNameEquals(e.key, key)) return e.value;
    return std::nullopt;
}

SignSettings LoadSignSettings(const std::string& path, bool must_exist) {
    SignSettings s{std::string(kDefaultSignKey), std::string(kDefaultSignSalt)};
    struct stat st;
    // Only a missing file (ENOENT) gives the defaults without reading; any other stat failure,
    // such as EACCES, falls through to the read, which throws with its own error.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT && !must_exist) return s;
    const IniFile ini = IniFile::Parse(TextAsUtf8(ReadSettingsText(path)));
    auto take = [&](const char* name, std::string& field) {
        const auto v = ini.value("SIGNATURE", name);
        if (!v) return;
        const std::string where = "settings " + path + ": [SIGNATURE] " + name;
        // The bytes Quarvex3 deciphers and digests with: one for each character.
        const auto bytes = Utf8ToCp1251(*v);
        if (!bytes) throw HostError(kExitSettings, where + " holds a character that windows-1251 lacks");
        // The count is of windows-1251 bytes, one per character: a value of 32 Cyrillic letters is
        // 64 bytes in UTF-8 but passes as 32.
        if (bytes->size() != kSignFieldLength) {
            std::string message = where + " must be exactly " + std::to_string(kSignFieldLength) +
                                  " characters, found " + std::to_string(bytes->size());
            // The quote check looks at the UTF-8 value, so a 30-character key wrapped in quotes
            // gets the hint.
            if (v->size() >= 2 && v->front() == '"' && v->back() == '"')
                message += " (the quotes count: Quarvex3 reads them as part of the value)";
            throw HostError(kExitSettings, message);
        }
        // A field is replaced only once it passes both checks; a bad Key throws before Salt is
        // looked at.
        field = *bytes;
    };
    take("Key", s.key);
    take("Salt", s.salt);
    return s;
}

} // namespace qvx::host
