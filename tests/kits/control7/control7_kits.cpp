/*
 * Lists the four MRDA701 kits, each with its number, value and description functions, parameter
 * names, archive-name style and memory-image flag. Tests look up a kit's sample format by number,
 * turn a parameter name into its 1-based ID, and read values through the shared frame_value
 * helper.
 */
#include "control7_kits.h"

#include <stdexcept>

#include "mrda701.h"

namespace control7 {

namespace {

// The given analog names come first, and the same seven digital titles are appended, so every
// kit's IDs run analog then digital.
std::vector<std::string> names(std::initializer_list<const char*> analog) {
    std::vector<std::string> out(analog.begin(), analog.end());
    for (const char* d : {"Ограничения", "Действия", "Флаги", "Датчики", "АУРСП", "Приводы", "Питание"})
        out.push_back(d);
    return out;
}

} // namespace

const std::vector<Kit>& kits() {
    // The function-local static is built on the first call, so references handed out by kits()
    // stay valid for the whole run.
    static const std::vector<Kit> all = {
        {"qvb007_01_MRDA701", "007-01", qvb007_01_frame_value, qvb007_01_write_param_descr,
         names({"UgStr", "LStr", "UgGus", "LGus", "g", "F", "Q", "R", "H", "Qmax", "Мз", "U", "I1", "I2"}),
         false, true},
        {"qvb007_02_MRDA701", "007-02", qvb007_02_frame_value, qvb007_02_write_param_descr,
         names({"UgStr", "LStr", "UgGus", "LGus", "g", "F", "Q", "R", "H", "Qmax", "Мз", "U", "I1", "I2"}),
         true, false},
        {"qvb007_03_MRDA701", "007-03", qvb007_03_frame_value, qvb007_03_write_param_descr,
         names({"UgStr", "LStr", "UgGus", "LGus", "g", "F", "Q", "R", "H", "Qmax", "Мз", "U", "I1", "I2",
                "Ubat", "wind"}),
         false, true},
        {"qvb007_04_MRDA701", "007-04", qvb007_04_frame_value, qvb007_04_write_param_descr,
         names({"UgStr", "LStr", "UgGus", "LGus", "g", "F", "Q", "R", "H", "Qmax", "Мз", "U", "FQ", "I1",
                "I2", "Ubat", "wind"}),
         false, true},
    };
    return all;
}

const qvx::test::Control7_format& Kit::format() const {
    const auto* f = qvx::test::find_control7_format(number);
    // A kit number with no sample format is a setup error, so the function throws rather than
    // dereference null.
    if (!f) throw std::logic_error(std::string("no sample format for ") + number);
    return *f;
}

int Kit::id(const std::string& name) const {
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i] == name) return int(i + 1);
    return 0;
}

// Keeps the first nine characters, so "qvb007_01_MRDA701" gives "qvb007_01".
std::string kit_test_name(const Kit& k) { return std::string(k.name, 9); }

std::string frame_value(const Kit& k, const std::vector<std::uint8_t>& record, int n) {
    return qvx::test::frame_value(k.value_fn, record, n);
}

} // namespace control7
