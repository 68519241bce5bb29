/*
 * Keeps the table of the six boom-crane kits under test and lookups over it. kit() finds an entry
 * by its format number and throws on an unknown one, Kit::format() fetches the matching sample
 * format for building dumps, and kit_test_name derives the label used to name each test.
 */
#include "boom_kits.h"

#include <cstring>
#include <stdexcept>

#include "qvb002/device.h"

namespace boom2011 {

const std::vector<Kit>& kits() {
    using namespace qvb002;
    // Built on first use and shared by every caller. For each kit, template_count is 28, and 29
    // for 002-05.
    static const std::vector<Kit> all = {
        {"qvb002_01_VTK500_40", "002-01", frame_value_002_01, write_param_descr_002_01, 11, "002-01.xml", true, true, 28},
        {"qvb002_02_VTK500_40", "002-02", frame_value_002_02, write_param_descr_002_02, 11, "002-02.xml", true, true, 28},
        {"qvb002_03_VTK500_40", "002-03", frame_value_002_02, write_param_descr_002_03, 11, "002-03.xml", true, false, 28},
        {"qvb002_04_VTK500_40", "002-04", frame_value_002_04, write_param_descr_002_04, 11, "002-04.xml", false, true, 28},
        {"qvb002_041_VTK500_40", "002-041", frame_value_002_041, write_param_descr_002_041, 16, "002-041.xml", false, true,
         28},
        {"qvb002_05_VTK500_40", "002-05", frame_value_002_05, write_param_descr_002_05, 11, "002-05.xml", true, false, 29},
    };
    return all;
}

const Kit& kit(const std::string& number) {
    for (const Kit& k : kits())
        if (number == k.number) return k;
    throw std::invalid_argument("no kit " + number);
}

const qvx::test::Boom2011_format& Kit::format() const {
    const auto* f = qvx::test::find_boom2011_format(number);
    if (!f) throw std::logic_error(std::string("no sample format for ") + number);
    return *f;
}

// Skips the 7 characters of "qvb002_" and cuts at the next '_'. For example,
// "qvb002_041_VTK500_40" gives "qvb002_041".
std::string kit_test_name(const Kit& k) { return std::string(k.name, std::strchr(k.name + 7, '_') - k.name); }

} // namespace boom2011
