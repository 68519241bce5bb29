// The four newer boom-crane kits under test (qvb002_06, qvb002_07,
// qvb017_01, qvb018_01): their device code, template sets and sample
// formats. Running kit libraries and reading their output goes through the
// shared kit test helpers.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "boom_device.h"
#include "kit_harness.h"
#include "samples_boom_newer.h"

namespace boom_newer_test {

using qvx::test::Kit_library;
using qvx::test::Temp_dir;
using qvx::test::Xml_doc;

struct Kit {
    const char* name;                   // kit name = library file name
    const char* number;                 // "NNN-VV"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    const vtk500::Device_table* table;
    int param_count;
    int empty_lines;                    // empty lines after </Pribor>
    std::vector<std::string> templates; // report files after the description, in table order
    bool fram;                          // writes fram.bin
    bool narrow_archive_name;           // five characters replaced
    const qvx::test::Boom_newer_format& format() const;
};

const std::vector<Kit>& kits();
const Kit& kit(const std::string& number);
inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
std::string kit_test_name(const Kit& k);   // "qvb017_01"

// Value of parameter n of a record (zero-padded to the frame buffer).
std::string frame_value(Frame_value_fn fn, const std::vector<std::uint8_t>& record, int n);

} // namespace boom_newer_test
