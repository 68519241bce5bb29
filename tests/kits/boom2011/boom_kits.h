// The boom-crane kits of 2011-2016 under test (qvb002_01, 02, 03, 04, 041,
// 05) and helpers to load them and read what they write.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kit/types.h"
#include "kit_harness.h"
#include "samples_boom2011.h"

namespace boom2011 {

struct Kit {
    const char* name;            // kit name = library file name
    const char* number;          // "002-01" ... "002-041"
    Frame_value_fn value_fn;
    Template_writer write_param_descr;
    int param_count;
    const char* descr_file;      // parameter description file name
    bool older_build;            // older kit layer: trimmed archive name, no fram.bin, older root.xml
    bool feat_koord_txt;         // writes feat.txt and koord.txt
    int template_count;          // with the parameter description
    const qvx::test::Boom2011_format& format() const;
};

const std::vector<Kit>& kits();
const Kit& kit(const std::string& number);
inline void PrintTo(const Kit& k, std::ostream* os) { *os << k.name; }
std::string kit_test_name(const Kit& k);   // "qvb002_041"

// Text of parameter n of a record (zero-padded to the frame buffer).
using qvx::test::frame_value;

// The shared kit test helpers, under the names the family's tests use.
using qvx::test::attr;
using qvx::test::children;
using qvx::test::Kit_library;
using qvx::test::node_name;
using qvx::test::Xml_doc;

} // namespace boom2011
