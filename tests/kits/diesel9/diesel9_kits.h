// Device code of the kits qvb009_01..03, qvb012_01 and qvb019_01 under test.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kit/types.h"

namespace diesel9 {

struct Device {
    const char* name;                    // kit name
    const char* number;                  // "NNN-VV"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    int param_count;                     // parameters 1..param_count
    const char* description;             // Description of Pribor (UTF-8)
};

const std::vector<Device>& devices();
const Device& device(const std::string& number);
inline void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }
std::string test_name(const Device& d);   // "qvb009_03"

} // namespace diesel9
