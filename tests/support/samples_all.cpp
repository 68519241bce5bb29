#include "samples_all.h"

#include <stdexcept>
#include <string>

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

DumpBuilder sample_dump_for(std::string_view kit_or_number, std::uint32_t frames, std::uint32_t overloads) {
    // "qvbNNN_VV_..." -> "NNN-VV"; the boom kits are also found by their whole name.
    std::string number(kit_or_number);
    if (number.rfind("qvb", 0) == 0 && number.size() >= 9) number = number.substr(3, 3) + "-" + number.substr(7, 2);
    if (number == "004-01" || number == "004-02") return sample_dump_qvb004(number == "004-02" ? 2 : 1, frames, overloads);
    if (is_qvb010_format(number)) return sample_dump_qvb010(frames, overloads);
    if (number == "022-01") return sample_dump_qvb022(frames, overloads);
    if (const auto* c68 = find_crane68_format(number)) return sample_dump_crane68(*c68, frames, overloads);
    if (const auto* d9 = find_diesel9_format(number)) return sample_dump_diesel9(*d9, frames, overloads);
    if (const auto* f = find_family1_format(number)) return sample_dump_family1(*f, frames, overloads);
    if (const auto* c = find_control7_format(number)) return sample_dump_control7(*c, frames, overloads);
    if (const auto* b = find_boom2011_format(kit_or_number)) return sample_dump_boom2011(*b, frames, overloads);
    if (const auto* n = find_boom_newer_format(number)) return sample_dump_boom_newer(*n, frames, overloads);
    if (const auto* s11 = find_stat11_format(number)) return sample_dump_stat11(*s11, frames);
    if (const auto* l = find_lift35_format(number)) return sample_dump_lift35(*l, frames, overloads);
    throw std::invalid_argument("no sample for format " + std::string(kit_or_number));
}

} // namespace qvx::test
