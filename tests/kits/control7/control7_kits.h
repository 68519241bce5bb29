// The four MRDA701 kits under test (qvb007_01 to qvb007_04) and helpers to
// run their libraries and read what they write.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/types.h"
#include "kit_harness.h"
#include "samples_control7.h"

namespace control7 {

struct Kit {
    const char* name;                  // kit name = library file name
    const char* number;                // "007-VV"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    // The parameters in ID order as the device documents them: ShortName of
    // the analog ones, Title of the digital ones (UTF-8).
    std::vector<std::string> params;
    bool narrow_archive_name;          // only \ / ? * : replaced
    bool writes_fram;                  // fram.bin when the dump holds "fram"
    const qvx::test::Control7_format& format() const;
    int param_count() const { return int(params.size()); }
    // ID of a parameter (by the names of `params`); 0 when the kit lacks it.
    int id(const std::string& name) const;
};

const std::vector<Kit>& kits();
inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
// Test name suffix: "qvb007_01".
std::string kit_test_name(const Kit& k);

// Value of parameter n of a record (zero-padded to the frame buffer size).
std::string frame_value(const Kit& k, const std::vector<std::uint8_t>& record, int n);

// The shared kit test helpers, under the names the family's tests use.
using qvx::test::attr;
using qvx::test::child;
using qvx::test::children;
using qvx::test::Kit_library;
using qvx::test::read_frame_values;
using qvx::test::text;
using qvx::test::Xml_doc;

} // namespace control7
