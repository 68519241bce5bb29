/*
 * Holds the table of crane devices that the description and value tests run over. Each row pairs a
 * kit with its value function, description writer and device table, plus the layout facts those
 * tests check. Rows are found by description number, and names are shortened for test names.
 */
#include "crane4_kits.h"

#include <stdexcept>

#include "qvb006_device.h"
#include "qvb008_device.h"
#include "qvb022_device.h"

namespace crane4 {

// Static, so the rows are built once; their order is the order of the parameterised instances.
const std::vector<Device>& devices() {
    static const std::vector<Device> all = {
        {"qvb022_01_KX", "022-01", qvb022_01_frame_value, qvb022_01_write_param_descr, &QVB022_01_TABLE, 18, 4, true},
        {"qvb006_01_VTK500_50", "006-01", qvb006_01_frame_value, qvb006_01_write_param_descr, &QVB006_01_TABLE, 8,
         3, true},
        {"qvb006_02_VTK500_50", "006-02", qvb006_02_frame_value, qvb006_02_write_param_descr, &QVB006_02_TABLE, 13,
         3, true},
        {"qvb008_01_VTK500_30_11_201", "008-01", qvb008_01_frame_value, qvb008_01_write_param_descr,
         &QVB008_01_TABLE, 22, 3, true},
        {"qvb008_02_VTK500_23", "008-02", qvb008_02_frame_value, qvb008_02_write_param_descr, &QVB008_02_TABLE, 22,
         3, true},
        {"qvb008_03_VTK500_23", "008-03", qvb008_03_frame_value, qvb008_03_write_param_descr, &QVB008_03_TABLE, 22,
         3, false},
        {"qvb008_04_VTK500_23", "008-04", qvb008_04_frame_value, qvb008_04_write_param_descr, &QVB008_04_TABLE, 22,
         3, true},
        {"qvb008_05_VTK500_23", "008-05", qvb008_05_frame_value, qvb008_05_write_param_descr, &QVB008_05_TABLE, 22,
         3, false},
    };
    return all;
}

const Device& device(const std::string& number) {
    for (const Device& d : devices())
        if (number == d.number) return d;
    // An unknown number throws instead of returning a default row.
    throw std::invalid_argument("no device " + number);
}

// Keeps the first nine characters, so qvb008_03_VTK500_23 gives qvb008_03; each name in the table
// is at least that long.
std::string test_name(const Device& d) { return std::string(d.name, 9); }

} // namespace crane4
