/*
 * Holds the fixed table of six family1 kits, looks a kit up by its "NNN-VV" number, and connects
 * each kit to the shared qvx test helpers for its sample format and frame values. kits() builds
 * its vector once, on the first call, and every later call returns that same vector, so pointers
 * into it stay valid. kit() and Kit::format() throw when a number has no entry, so a bad number
 * fails the test at once instead of handing back a null.
 */
#include "family1_kits.h"

#include <stdexcept>

#include "qvb001_device.h"
#include "qvb015_device.h"
#include "qvb016_device.h"
#include "qvb020_device.h"

namespace family1 {

const std::vector<Kit>& kits() {
    // A function-local static is initialised once, on the first call, even when several threads
    // call at the same time.
    static const std::vector<Kit> all = {
        {"qvb001_01_VTK500_20", "001-01", qvb001_01_frame_value, qvb001_01_write_param_descr,
         &QVB001_01_TABLE, 16, Root_form::uncut, Data_form::trip_count, 28, false, false},
        {"qvb015_01_VTK500_16", "015-01", qvb015_01_frame_value, qvb015_01_write_param_descr,
         &QVB015_01_TABLE, 21, Root_form::standard, Data_form::blocks_always, 27, true, true},
        {"qvb016_01_VTK500_16", "016-01", qvb016_01_frame_value, qvb016_01_write_param_descr,
         &QVB016_01_TABLE, 29, Root_form::standard, Data_form::blocks_always, 27, false, true},
        {"qvb016_02_VTK500_16", "016-02", qvb016_02_frame_value, qvb016_02_write_param_descr,
         &QVB016_02_TABLE, 29, Root_form::standard, Data_form::blocks_always, 27, false, true},
        {"qvb020_01_VTK500_16", "020-01", qvb020_01_frame_value, qvb020_01_write_param_descr,
         &QVB020_01_TABLE, 21, Root_form::two_part_name, Data_form::blocks_always, 27, false, true},
        {"qvb020_02_VTK500_16", "020-02", qvb020_02_frame_value, qvb020_02_write_param_descr,
         &QVB020_02_TABLE, 22, Root_form::two_part_name, Data_form::blocks_always, 27, false, true},
    };
    return all;
}

const Kit& kit(const std::string& number) {
    for (const Kit& k : kits())
        if (number == k.number) return k;
    // Duplicate numbers would never be reached, because the loop returns the first match.
    throw std::invalid_argument("no kit " + number);
}

const qvx::test::Family1_format& Kit::format() const {
    const auto* f = qvx::test::find_family1_format(number);
    if (!f) throw std::logic_error(std::string("no sample format for ") + number);
    return *f;
}

// Keeps the first nine characters of the kit name, so "qvb015_01_VTK500_16" gives "qvb015_01".
// Every name in the table must be at least nine characters long.
std::string kit_test_name(const Kit& k) { return std::string(k.name, 9); }

std::string frame_value(const Kit& k, const std::vector<std::uint8_t>& record, int n) {
    return qvx::test::frame_value(k.value_fn, record, n);
}

} // namespace family1
