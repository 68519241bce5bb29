// Which kit library converts a dump.
//
// Kit files are named qvb<id>_<ver>[_<rest>].so; <id> and <ver> are decimal
// and compared by value, so "qvb002_041_VTK500_40.so" is format 2 version 41
// and "qvb002_04_VTK500_40.so" format 2 version 4.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::host {

struct KitFileName {
    std::uint16_t format_id = 0;
    std::uint16_t format_ver = 0;
    std::string rest;
};

std::optional<KitFileName> ParseKitFileName(std::string_view file_name);

// "004-01": the form the host shows a format in.
std::string FormatLabel(std::uint16_t id, std::uint16_t ver);

// The archive name the kit at kit_path proposes (name: its bytes) in UTF-8,
// as the crane's name is: the name is windows-1251 text, but the kit of
// format 022-01 carries the crane name as its device keeps it, in UTF-8
// (converting it only for root.xml); that part, before the " №" that
// follows it, is taken as UTF-8 where it is valid UTF-8.
std::string ProposedNameInUtf8(const std::string& kit_path, std::string_view name);

// The kits folder of a program in program_dir: "kits" beside it (the build
// layout), else the installed kits folder below the program's prefix
// (QVX_KITS_FROM_BIN, "../lib/quarvex/kits"); "kits" beside it when neither
// exists, so that errors name the usual place.
std::string DefaultKitsDir(const std::string& program_dir);

// The kit in kits_dir for the format. Throws HostError: kExitKitMissing when
// the folder cannot be read, kExitUnknownFormat when no kit or more than one
// matches.
std::string FindKitForFormat(const std::string& kits_dir, std::uint16_t id, std::uint16_t ver);

// A kit of a kits folder, as its file name gives it.
struct KitListEntry {
    std::string name;  // the file name without ".so": "qvb004_01_VTK500_14"
    std::uint16_t format_id = 0;
    std::uint16_t format_ver = 0;
    std::string device;  // the name's part after the format: "VTK500_14"
};

// Every kit in kits_dir (the files FindKitForFormat chooses from), ordered by
// format and then by name. Throws HostError (kExitKitMissing) when the folder
// cannot be read or holds no kit.
std::vector<KitListEntry> ListKits(const std::string& kits_dir);

// --list-kits: a heading and one line per kit (name, format, device), in
// columns. Control characters in names are replaced.
std::string KitListText(const std::vector<KitListEntry>& kits);

// --kit NAME|PATH: a value holding '/' is a path; otherwise the file of that
// name in kits_dir, ".so" added when needed. Throws HostError
// (kExitKitMissing) when there is no such file.
std::string ResolveForcedKit(const std::string& value, const std::string& kits_dir);

// The warning for a kit forced with --kit when the format its file name
// gives (qvbNNN_VV_*.so) is not the dump's, or when its name gives none;
// nothing when they agree.
std::optional<std::string> ForcedKitWarning(const std::string& kit_path, std::uint16_t id, std::uint16_t ver);

} // namespace qvx::host
