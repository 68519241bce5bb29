// The MRDA kits in the crane dump form under test (qvb003_01_MRDA610_20 and
// qvb005_01_MRDA600) and helpers to load them and read what they write.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kit/types.h"
#include "kit_harness.h"
#include "samples_lift35.h"

namespace lift35 {

struct Kit {
    const char* name;             // kit name = library file name
    const char* number;           // "003-01", "005-01"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    // The parameters in ID order: ShortName of the analog ones, Title of
    // the digital ones (UTF-8), as the device documents them.
    std::vector<std::string> params;
    bool older_build;             // trimmed archive name, no fram.bin, frames without extra attributes
    const qvx::test::Lift35_format& format() const;
    int param_count() const { return int(params.size()); }
};

const std::vector<Kit>& kits();
inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
std::string kit_test_name(const Kit& k);   // "qvb003_01"

// Text of parameter n of a record (zero-padded to the frame buffer).
std::string frame_value(const Kit& k, const std::vector<u8>& record, int n);

// The shared kit test helpers, under the names the family's tests use.
using qvx::test::attr;
using qvx::test::child;
using qvx::test::children;
using qvx::test::Kit_library;
using qvx::test::read_frame_values;
using qvx::test::text;
using qvx::test::Xml_doc;

} // namespace lift35
