// Device code of the crane kits qvb022_01, qvb006_01/02 and qvb008_01 to 05
// under test, and helpers to run the qvb022_01 kit library and read its output.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "device_table.h"
#include "kit/types.h"
#include "kit_harness.h"

namespace crane4 {

struct Device {
    const char* name;                    // kit name
    const char* number;                  // "NNN-VV" (file name of the description without .xml)
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    const vtk500::Device_table* table;
    int param_count;                     // parameters 1..param_count
    int bitlist_tabs;                    // TABs before <BitList>
    bool digital_length;                 // digital Params carry Length
};

const std::vector<Device>& devices();
const Device& device(const std::string& number);
inline void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }
std::string test_name(const Device& d);   // "qvb008_03"

// Value of parameter n of a record whose bytes past `record` are zero.
using qvx::test::frame_value;

// The shared kit test helpers, under the names the family's tests use.
using qvx::test::attr;
using qvx::test::children;
using qvx::test::has_attr;
using qvx::test::Kit_library;
using qvx::test::text;
using qvx::test::Xml_doc;

} // namespace crane4
