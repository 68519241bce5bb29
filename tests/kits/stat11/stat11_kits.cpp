/*
 * Lists the six lift kits under test, each pairing a library name and kit number with its
 * frame-value and description functions, its table, its parameter count and its kit object. kit()
 * looks an entry up by number, and Kit::format() finds the matching sample dump format; both throw
 * logic_error when nothing matches. frame_value() runs a kit's value function through the shared
 * test helper.
 */
#include "stat11_kits.h"

#include <cstring>
#include <stdexcept>

namespace stat11 {

const std::vector<Kit>& kits() {
    using namespace qvb011;
    static const std::vector<Kit> all = {
        {"qvb011_01_MRDA612_10_20_60", "011-01", qvb011_01_frame_value, qvb011_01_write_param_descr,
         &QVB011_01_TABLE, 12, &qvb011_01_kit},
        {"qvb011_02_MRDA616", "011-02", qvb011_02_frame_value, qvb011_02_write_param_descr, &QVB011_02_TABLE, 12,
         &qvb011_02_kit},
        {"qvb011_03_MRDA617", "011-03", qvb011_03_frame_value, qvb011_03_write_param_descr, &QVB011_03_TABLE, 18,
         &qvb011_03_kit},
        {"qvb011_04_MRDA618", "011-04", qvb011_04_frame_value, qvb011_04_write_param_descr, &QVB011_04_TABLE, 16,
         &qvb011_04_kit},
        {"qvb011_05_MRDA620", "011-05", qvb011_05_frame_value, qvb011_05_write_param_descr, &QVB011_05_TABLE, 17,
         &qvb011_05_kit},
        {"qvb011_06_MRDA621", "011-06", qvb011_06_frame_value, qvb011_06_write_param_descr, &QVB011_06_TABLE, 20,
         &qvb011_06_kit},
    };
    return all;
}

const Kit& kit(const char* number) {
    for (const Kit& k : kits())
        if (std::strcmp(k.number, number) == 0) return k;
    throw std::logic_error(std::string("no kit ") + number);
}

const qvx::test::Stat11_format& Kit::format() const {
    const auto* f = qvx::test::find_stat11_format(number);
    if (!f) throw std::logic_error(std::string("no sample format for ") + number);
    return *f;
}

// The first nine characters of the name, e.g. qvb011_01, serve as test names; every name listed
// here is longer than nine.
std::string kit_test_name(const Kit& k) { return std::string(k.name, 9); }

std::string frame_value(const Kit& k, const std::vector<std::uint8_t>& record, int n) {
    return qvx::test::frame_value(k.value_fn, record, n);
}

} // namespace stat11
