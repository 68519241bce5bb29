// The six lift kits under test (qvb011_01 to qvb011_06) and helpers to run
// their libraries and read what they write.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kit/types.h"
#include "kit_harness.h"
#include "qvb011.h"
#include "samples_stat11.h"

namespace stat11 {

struct Kit {
    const char* name;                      // kit name = library file name
    const char* number;                    // "011-VV"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    const qvb011::Device_table* table;
    int param_count;
    const Kit_definition* definition;

    const qvx::test::Stat11_format& format() const;
};

const std::vector<Kit>& kits();
const Kit& kit(const char* number);
inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
// Test name suffix: "qvb011_03".
std::string kit_test_name(const Kit& k);

// Value of parameter n of a record (zero-padded to the frame buffer size).
std::string frame_value(const Kit& k, const std::vector<std::uint8_t>& record, int n);

// The shared kit test helpers, under the names the family's tests use.
using qvx::test::attr;
using qvx::test::child;
using qvx::test::children;
using qvx::test::Kit_library;
using qvx::test::text;
using qvx::test::Xml_doc;

} // namespace stat11
