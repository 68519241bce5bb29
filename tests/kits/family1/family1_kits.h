// The six kits under test (qvb001_01, qvb015_01, qvb016_01, qvb016_02,
// qvb020_01, qvb020_02) and helpers to run them and read what they write.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "device_table.h"
#include "kit/types.h"
#include "kit_harness.h"
#include "samples_family1.h"

namespace family1 {

enum class Root_form { standard, two_part_name, uncut };
enum class Data_form { blocks_always, trip_count };

struct Kit {
    const char* name;                  // kit name = library file name
    const char* number;                // "NNN-VV"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    const vtk500::Device_table* table;
    int param_count;                   // parameters 1..param_count
    Root_form root;
    Data_form data;
    int template_count;
    bool narrow_archive_name;
    bool bitlist_deeper;               // BitList one TAB deeper than the Title
    const qvx::test::Family1_format& format() const;
};

const std::vector<Kit>& kits();
const Kit& kit(const std::string& number);

inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
// Test name suffix: "qvb015_01".
std::string kit_test_name(const Kit& k);

// Value of parameter n of a record given as bytes (zero-padded to the
// frame buffer size).
std::string frame_value(const Kit& k, const std::vector<std::uint8_t>& record, int n);

// The shared kit test helpers, under the names the family's tests use.
using qvx::test::attr;
using qvx::test::child;
using qvx::test::children;
using qvx::test::cp;
using qvx::test::Frame;
using qvx::test::Kit_library;
using qvx::test::read_file;
using qvx::test::read_frames;
using qvx::test::Temp_dir;
using qvx::test::text;
using qvx::test::Xml_doc;

} // namespace family1
