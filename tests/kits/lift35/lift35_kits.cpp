/*
 * Defines the two kit descriptors that the lift35 tests iterate over, plus lookups on them. kits()
 * builds the table once, as a function-local static, and hands out references to it. format()
 * resolves a kit's number to its sample dump format. frame_value forwards to the shared helper
 * with the kit's value function.
 */
#include "lift35_kits.h"

#include <stdexcept>

#include "mrda_lift/mrda_lift.h"

namespace lift35 {

const std::vector<Kit>& kits() {
    static const std::vector<Kit> all = {
        {"qvb003_01_MRDA610_20", "003-01", mrda_lift::frame_value_003_01, mrda_lift::write_param_descr_003_01,
         {"UgStr", "Lengh", "Q", "R", "Azimut", "dats_ugaz", "dats_wind", "dats_force", "dats_ugstr",
          "dats_lenght", "Кнопки", "Кнопки ЛР", "Кнопки ПР", "Входы", "Опоры", "left_ac_up", "left_bd_up",
          "left_ac_down", "left_bd_down", "Выходы ЛР", "lock_left", "right_ac_up", "right_bd_up",
          "right_ac_down", "right_bd_down", "Выходы ПР", "lock_right"},
         true},
        {"qvb005_01_MRDA600", "005-01", mrda_lift::frame_value_005_01, mrda_lift::write_param_descr_005_01,
         {"UgStr", "LStr", "UgStr", "LStr", "g", "Nп", "Nк", "F", "Q", "R", "H", "Qmax", "Мз", "Режим работы",
          "Выходы", "Флаги"},
         false},
    };
    return all;
}

const qvx::test::Lift35_format& Kit::format() const {
    const auto* f = qvx::test::find_lift35_format(number);
    // Throws instead of dereferencing null when no sample format exists for this number.
    if (!f) throw std::logic_error(std::string("no sample format for ") + number);
    return *f;
}

// Keeps exactly the first nine characters, e.g. "qvb003_01". Every kit name must be at least that
// long.
std::string kit_test_name(const Kit& k) { return std::string(k.name, 9); }

std::string frame_value(const Kit& k, const std::vector<u8>& record, int n) {
    return qvx::test::frame_value(k.value_fn, record, n);
}

} // namespace lift35
