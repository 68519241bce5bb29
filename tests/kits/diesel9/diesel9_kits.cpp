/*
 * Holds one static table of the five device kits under test. Each entry ties a kit name and an
 * "NNN-VV" number to its frame value function, its parameter description writer, its parameter
 * count and its description text. The three qvb009 entries share one description string. Lookup by
 * number scans the table and throws `std::invalid_argument` when nothing matches.
 */
#include "diesel9_kits.h"

#include <stdexcept>

#include "qvb009_device.h"
#include "qvb012_device.h"
#include "qvb019_device.h"

namespace diesel9 {

const std::vector<Device>& devices() {
    static const char* const diesel = "Прибор безопасности дизель-электрического крана";
    static const std::vector<Device> all = {
        {"qvb009_01_VTK500_30", "009-01", qvb009_01_frame_value, qvb009_01_write_param_descr, 16, diesel},
        {"qvb009_02_VTK500_30", "009-02", qvb009_02_frame_value, qvb009_02_write_param_descr, 16, diesel},
        {"qvb009_03_VTK500_30", "009-03", qvb009_03_frame_value, qvb009_03_write_param_descr, 19, diesel},
        {"qvb012_01_VTK70_5_05", "012-01", qvb012_01_frame_value, qvb012_01_write_param_descr, 13,
         "Прибор безопасности бурильно-крановой машины"},
        {"qvb019_01_TNR500_51", "019-01", qvb019_01_frame_value, qvb019_01_write_param_descr, 15,
         "Прибор безопасности крана %SYSTEM_NAME%"},
    };
    return all;
}

const Device& device(const std::string& number) {
    for (const Device& d : devices())
        if (number == d.number) return d;
    throw std::invalid_argument("no device " + number);
}

// Keeps the first nine characters of the kit name, so "qvb009_03_VTK500_30" gives "qvb009_03".
// Every name in the table is longer than nine characters.
std::string test_name(const Device& d) { return std::string(d.name, 9); }

} // namespace diesel9
