/*
 * Gathers the sample kits of every family into one sorted list of formats, and sends each request
 * for a sample dump to the family that builds it. sample_formats parses each kit name once into an
 * id and a version. find_sample_format resolves a kit name or an "NNN-VV" number to an entry of
 * that list. sample_dump_for then tries each family's lookup with the entry's label, or with its
 * kit name for the 2011 boom family, and the first lookup that accepts builds the dump.
 */
#include "samples_all.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "samples_boom2011.h"
#include "samples_boom_newer.h"
#include "samples_control7.h"
#include "samples_crane4.h"
#include "samples_crane68.h"
#include "samples_diesel9.h"
#include "samples_family1.h"
#include "samples_lift35.h"
#include "samples_qvb010.h"
#include "samples_stat11.h"

namespace qvx::test {
namespace {

// Decimal digits at text[pos...] as a 16-bit number: at least one, and the
// value at most 65535 (leading zeros allowed).
std::optional<std::uint16_t> number_at(std::string_view text, std::size_t& pos) {
    // The bound is checked after every digit, so the value stays below 65536 before the next
    // multiplication and the 32-bit accumulator cannot wrap, however many digits follow: "65536"
    // fails at its last digit, and "0004" gives 4.
    const std::size_t start = pos;
    std::uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + std::uint32_t(text[pos] - '0');
        if (value > 0xFFFF) return std::nullopt;
        ++pos;
    }
    // An empty run of digits is an error, so "qvb_01" fails at the id.
    if (pos == start) return std::nullopt;
    return std::uint16_t(value);
}

// id, version and the rest of a kit name "qvbNNN_VV[_REST]".
struct Kit_name_parts {
    std::uint16_t id = 0, ver = 0;
    std::string_view rest;
};

// Example: "qvb004_01_VTK500_14" gives id 4, ver 1 and rest "VTK500_14", and "qvb004_01" gives an
// empty rest. "qvb004_01_" and "qvb004_01x" are rejected, because anything after the version must
// be an underscore followed by at least one character.
std::optional<Kit_name_parts> parse_kit_name(std::string_view name) {
    if (name.substr(0, 3) != "qvb") return std::nullopt;
    std::size_t pos = 3;
    const auto id = number_at(name, pos);
    if (!id || pos >= name.size() || name[pos] != '_') return std::nullopt;
    ++pos;
    const auto ver = number_at(name, pos);
    if (!ver) return std::nullopt;
    Kit_name_parts parts{*id, *ver, {}};
    if (pos < name.size()) {
        if (name[pos] != '_' || pos + 1 == name.size()) return std::nullopt;
        parts.rest = name.substr(pos + 1);
    }
    return parts;
}

// "NNN-VV", each number of one to five digits.
std::optional<std::pair<std::uint16_t, std::uint16_t>> parse_number(std::string_view text) {
    // Example: "4-1" and "004-01" both give (4, 1). "004-01 " fails because the whole text must be
    // consumed.
    std::size_t pos = 0;
    const auto id = number_at(text, pos);
    if (!id || pos >= text.size() || text[pos] != '-') return std::nullopt;
    ++pos;
    const auto ver = number_at(text, pos);
    if (!ver || pos != text.size()) return std::nullopt;
    return std::make_pair(*id, *ver);
}

} // namespace

std::string Sample_format::label() const {
    char text[16];
    // The buffer holds the longest possible result, "65535-65535", with its terminator. Id 2 with
    // version 41 prints as "002-41", and with version 1 as "002-01".
    std::snprintf(text, sizeof text, "%03u-%02u", unsigned(id), unsigned(ver));
    return text;
}

std::string Sample_format::device() const {
    // A kit name that does not parse yields an empty device, not an error.
    const auto parts = parse_kit_name(kit_name);
    return parts ? std::string(parts->rest) : std::string();
}

const std::vector<Sample_format>& sample_formats() {
    // The list is built on the first call only. If a kit name has no format that parses,
    // std::logic_error is thrown from that call. Pointers and references into the list stay valid
    // for the rest of the program.
    static const std::vector<Sample_format> all = [] {
        std::vector<std::string> names = {"qvb004_01_VTK500_14", "qvb004_02_VTK500_14", QVB010_KIT, "qvb022_01_KX"};
        for (const auto& f : family1_formats()) names.emplace_back(f.kit_name);
        for (const auto& f : boom2011_formats()) names.emplace_back(f.kit_name);
        for (const auto& f : boom_newer_formats()) names.emplace_back(f.kit_name);
        for (const auto& f : control7_formats()) names.emplace_back(f.kit_name);
        for (const auto& f : stat11_formats()) names.emplace_back(f.kit_name);
        for (const auto& f : lift35_formats()) names.emplace_back(f.kit_name);
        for (const auto& f : crane68_formats()) names.emplace_back(f.kit);
        for (const auto& f : diesel9_formats()) names.emplace_back(f.kit);
        std::vector<Sample_format> formats;
        for (const auto& name : names) {
            const auto parts = parse_kit_name(name);
            if (!parts) throw std::logic_error("sample of a kit without a format in its name: " + name);
            formats.push_back({parts->id, parts->ver, name});
        }
        // Entries are ordered by id, then version, only. std::sort is not stable, so entries that
        // share both keep no defined order among themselves.
        std::sort(formats.begin(), formats.end(), [](const Sample_format& a, const Sample_format& b) {
            return std::tie(a.id, a.ver) < std::tie(b.id, b.ver);
        });
        return formats;
    }();
    return all;
}

const Sample_format* find_sample_format(std::string_view text) {
    std::optional<std::pair<std::uint16_t, std::uint16_t>> number;
    std::string_view device;
    // A text that starts with "qvb" is taken as a kit name and is never retried as a number, so
    // "qvb4-1" yields null.
    if (text.substr(0, 3) == "qvb") {
        // The ".so" suffix is dropped before parsing, so "qvb004_01_VTK500_14.so" and the bare
        // name resolve to the same entry.
        if (text.size() > 3 && text.substr(text.size() - 3) == ".so") text.remove_suffix(3);
        const auto parts = parse_kit_name(text);
        if (!parts) return nullptr;
        number.emplace(parts->id, parts->ver);
        device = parts->rest;
    } else {
        number = parse_number(text);
    }
    if (!number) return nullptr;
    // The first entry in sorted order with the same id and version wins. A device is compared only
    // when the text gave one, so "qvb004_01" matches whichever 004-01 entry comes first.
    for (const auto& f : sample_formats())
        if (f.id == number->first && f.ver == number->second && (device.empty() || device == f.device())) return &f;
    return nullptr;
}

DumpBuilder sample_dump_for(const Sample_format& format, std::uint32_t frames, std::uint32_t overloads) {
    const std::string number = format.label();
    // Families are tried in this order, and the first lookup that accepts the label builds the
    // dump. If two lookups accept the same label, the earlier one wins.
    if (format.id == 4) return sample_dump_qvb004(format.ver, frames, overloads);
    if (is_qvb010_format(number)) return sample_dump_qvb010(frames, overloads);
    if (number == "022-01") return sample_dump_qvb022(frames, overloads);
    if (const auto* c68 = find_crane68_format(number)) return sample_dump_crane68(*c68, frames, overloads);
    if (const auto* d9 = find_diesel9_format(number)) return sample_dump_diesel9(*d9, frames, overloads);
    if (const auto* f = find_family1_format(number)) return sample_dump_family1(*f, frames, overloads);
    if (const auto* c = find_control7_format(number)) return sample_dump_control7(*c, frames, overloads);
    // This family's lookup gets the exact kit name instead of the label.
    if (const auto* b = find_boom2011_format(format.kit_name)) return sample_dump_boom2011(*b, frames, overloads);
    if (const auto* n = find_boom_newer_format(number)) return sample_dump_boom_newer(*n, frames, overloads);
    // This family gets no overload count.
    if (const auto* s11 = find_stat11_format(number)) return sample_dump_stat11(*s11, frames);
    if (const auto* l = find_lift35_format(number)) return sample_dump_lift35(*l, frames, overloads);
    throw std::logic_error("no family writes the sample of " + format.kit_name);
}

DumpBuilder sample_dump_for(std::string_view kit_or_number, std::uint32_t frames, std::uint32_t overloads) {
    const Sample_format* format = find_sample_format(kit_or_number);
    if (!format) throw std::invalid_argument("no sample for format " + std::string(kit_or_number));
    return sample_dump_for(*format, frames, overloads);
}

} // namespace qvx::test
