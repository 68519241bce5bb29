/*
 * Finds and describes the kit libraries of a kits folder from their file names alone.
 * ParseKitFileName splits qvb<id>_<ver>[_<rest>].so into two numbers and a device part.
 * FindKitForFormat and ListKits both run it over the folder's regular files: the first demands
 * exactly one match for a format, the second lists every name that parses. ResolveForcedKit and
 * ForcedKitWarning deal with a kit named by --kit. ProposedNameInUtf8 turns a kit's proposed
 * archive name into UTF-8.
 */
#include "kit_catalog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <tuple>
#include <vector>

#include "cp1251_text.h"
#include "file_util.h"
#include "host_error.h"

#ifndef QVX_KITS_FROM_BIN
// A build may define QVX_KITS_FROM_BIN to place the installed kits elsewhere relative to the
// program's folder.
#define QVX_KITS_FROM_BIN "../lib/quarvex/kits"
#endif

namespace qvx::host {
namespace {

// Decimal digits at text[pos...], at most 5 and at most 65535.
std::optional<std::uint16_t> Number(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    std::uint32_t value = 0;
    // At most five digits are read; the loop stops after the fifth even if more follow.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 5) {
        value = value * 10 + std::uint32_t(text[pos] - '0');
        ++pos;
    }
    // No digit at all, or a value above 65535 such as "70000", is refused.
    if (pos == start || value > 0xFFFF) return std::nullopt;
    // A sixth digit refuses the number rather than splitting it, and leading zeros count: "000041"
    // is refused although its value is 41.
    if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return std::nullopt;
    return std::uint16_t(value);
}

} // namespace

std::optional<KitFileName> ParseKitFileName(std::string_view name) {
    constexpr std::string_view kPrefix = "qvb", kSuffix = ".so";
    // The name must be longer than six bytes so the body is not empty; a '/' is refused so that a
    // path is never taken for a name.
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, 3) != kPrefix ||
        name.substr(name.size() - 3) != kSuffix || name.find('/') != std::string_view::npos)
        return std::nullopt;
    // The body drops "qvb" and ".so": "qvb004_01_VTK500_14.so" gives "004_01_VTK500_14".
    std::string_view body = name.substr(3, name.size() - 6);
    std::size_t pos = 0;
    const auto id = Number(body, pos);
    if (!id || pos >= body.size() || body[pos] != '_') return std::nullopt;
    ++pos;
    const auto ver = Number(body, pos);
    if (!ver) return std::nullopt;
    KitFileName out{*id, *ver, {}};
    if (pos < body.size()) {
        // After the version there must be nothing, or '_' and a non-empty rest: "qvb004_01_.so"
        // and "qvb004_01x.so" are both refused.
        if (body[pos] != '_' || pos + 1 == body.size()) return std::nullopt;
        out.rest = std::string(body.substr(pos + 1));
    }
    return out;
}

std::string FormatLabel(std::uint16_t id, std::uint16_t ver) {
    char buf[16];
    // Widths are minimums, so larger values print in full: (2, 41) gives "002-41" and (1000, 5)
    // gives "1000-05"; 16 bytes hold two five-digit numbers, the dash and the terminator.
    std::snprintf(buf, sizeof buf, "%03u-%02u", unsigned(id), unsigned(ver));
    return buf;
}

std::string DefaultKitsDir(const std::string& program_dir) {
    const std::string beside = JoinPath(program_dir, "kits");
    // The build layout wins whenever both folders exist.
    if (IsDirectory(beside)) return beside;
    const std::string installed = JoinPath(program_dir, QVX_KITS_FROM_BIN);
    return IsDirectory(installed) ? installed : beside;
}

namespace {

// The regular files of the kits folder; a folder that is not there or
// cannot be read ends the run as a missing kit.
std::vector<std::string> KitFolderFiles(const std::string& kits_dir) {
    // A missing folder is checked on its own so that the message names the folder.
    if (!IsDirectory(kits_dir)) throw HostError(kExitKitMissing, "kits folder not found: " + kits_dir);
    try {
        return ListRegularFiles(kits_dir, true);
    } catch (const FileError& e) {
        throw HostError(kExitKitMissing, e.what());
    }
}

} // namespace

std::string FindKitForFormat(const std::string& kits_dir, std::uint16_t id, std::uint16_t ver) {
    const std::vector<std::string> names = KitFolderFiles(kits_dir);
    std::vector<std::string> matches;
    for (const auto& name : names) {
        const auto parsed = ParseKitFileName(name);
        // Numbers are compared by value, so "qvb4_1_a.so" and "qvb004_01_b.so" both match format 4
        // version 1 and count as two kits.
        if (parsed && parsed->format_id == id && parsed->format_ver == ver) matches.push_back(name);
    }
    const std::string label = FormatLabel(id, ver);
    if (matches.empty())
        throw HostError(kExitUnknownFormat, "unknown format " + label + ": no kit qvb" + label.substr(0, 3) + "_" +
                                                label.substr(4) + "_*.so in " + kits_dir);
    if (matches.size() > 1) {
        std::string list;
        // Every matching name is listed so the user can pick one with --kit.
        for (const auto& m : matches) list += (list.empty() ? "" : ", ") + m;
        throw HostError(kExitUnknownFormat, "more than one kit for format " + label + " in " + kits_dir + " (" +
                                                list + "); choose one with --kit");
    }
    return JoinPath(kits_dir, matches.front());
}

std::vector<KitListEntry> ListKits(const std::string& kits_dir) {
    const std::vector<std::string> names = KitFolderFiles(kits_dir);
    std::vector<KitListEntry> kits;
    for (const auto& file : names) {
        const auto parsed = ParseKitFileName(file);
        if (!parsed) continue;
        // A name without a device part gets an empty device.
        kits.push_back({file.substr(0, file.size() - 3), parsed->format_id, parsed->format_ver, parsed->rest});
    }
    if (kits.empty()) throw HostError(kExitKitMissing, "no kit (qvbNNN_VV_*.so) in " + kits_dir);
    // The sort is stable, so kits of one format keep the order in which the folder listing gave
    // them.
    std::stable_sort(kits.begin(), kits.end(), [](const KitListEntry& a, const KitListEntry& b) {
        return std::tie(a.format_id, a.format_ver) < std::tie(b.format_id, b.format_ver);
    });
    return kits;
}

std::string KitListText(const std::vector<KitListEntry>& kits) {
    std::vector<std::array<std::string, 3>> rows = {{"KIT", "FORMAT", "DEVICE"}};
    for (const auto& k : kits)
        rows.push_back({Printable(k.name), FormatLabel(k.format_id, k.format_ver), Printable(k.device)});
    // Only the first two columns are padded, to their widest entry in bytes; the last column is
    // left as it is.
    std::size_t widths[2] = {0, 0};
    for (const auto& row : rows)
        for (std::size_t c = 0; c < 2; ++c) widths[c] = std::max(widths[c], row[c].size());
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        // Each padded cell is followed by two spaces beyond the widest entry in its column.
        for (std::size_t c = 0; c < 2; ++c) line += row[c] + std::string(widths[c] - row[c].size() + 2, ' ');
        line += row[2];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

std::string ResolveForcedKit(const std::string& value, const std::string& kits_dir) {
    // A value holding '/' is used as given, not joined to kits_dir.
    if (value.find('/') != std::string::npos) {
        if (!IsRegularFile(value)) throw HostError(kExitKitMissing, "kit not found: " + value);
        return value;
    }
    // A value that IsPlainFileName refuses is reported as not found rather than joined to the
    // folder.
    if (!IsPlainFileName(value)) throw HostError(kExitKitMissing, "kit not found: " + value);
    std::string path = JoinPath(kits_dir, value);
    if (IsRegularFile(path)) return path;
    // ".so" is tried only after the exact name fails and only when it is absent: "qvb004_01_X"
    // tries "qvb004_01_X", then "qvb004_01_X.so".
    if (value.size() < 3 || value.compare(value.size() - 3, 3, ".so") != 0) {
        path += ".so";
        if (IsRegularFile(path)) return path;
    }
    throw HostError(kExitKitMissing, "kit " + value + " not found in " + kits_dir);
}

std::optional<std::string> ForcedKitWarning(const std::string& kit_path, std::uint16_t id, std::uint16_t ver) {
    const std::string file = BaseName(kit_path);
    const auto parsed = ParseKitFileName(file);
    // No warning is given only when the name parses and both numbers agree.
    if (parsed && parsed->format_id == id && parsed->format_ver == ver) return std::nullopt;
    std::string name = file;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
    const std::string dump_label = FormatLabel(id, ver);
    // root.xml names the parameter description by the dump's format; the
    // kit writes its own under the name of its format.
    const std::string consequence =
        "root.xml names the parameter description " + dump_label + ".xml, which the archive may lack";
    // A name that does not parse gets its own wording, since it names no format to compare.
    if (!parsed)
        return "the kit " + name + " does not name its format (qvbNNN_VV_*.so); the dump has format " + dump_label +
               " and " + consequence;
    return "the kit " + name + " is for format " + FormatLabel(parsed->format_id, parsed->format_ver) +
           ", the dump has format " + dump_label + "; " + consequence;
}

std::string ProposedNameInUtf8(const std::string& kit_path, std::string_view name) {
    const auto kit = ParseKitFileName(BaseName(kit_path));
    // Only the kit of format 022-01 gets the split reading; every other kit's name is converted
    // whole.
    if (kit && kit->format_id == 22 && kit->format_ver == 1) {
        // " \xB9": the blank and the sign No in windows-1251, which follow the crane name.
        const std::size_t end = name.find("\x20\xB9");
        // The part before the mark is kept as it is only when it is valid UTF-8; otherwise, or
        // when no mark is found, the whole name is converted from windows-1251.
        if (end != std::string_view::npos && IsValidUtf8(name.substr(0, end)))
            return std::string(name.substr(0, end)) + Cp1251ToUtf8(name.substr(end));
    }
    return Cp1251ToUtf8(name);
}

} // namespace qvx::host
