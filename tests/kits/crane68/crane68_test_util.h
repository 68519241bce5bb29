// The seven kits under test and a fixture that converts a dump with one of
// them into a fresh folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>
#include <ostream>
#include <string>

#include "crane4_kits.h"
#include "kit_test_util.h"
#include "samples_crane68.h"

namespace crane68 {

struct Kit_case {
    const char* kit;
    const char* number;          // "006-01"
    int templates;               // entries of the template table, description included
    bool fram;                   // writes fram.bin
    const char* layout;          // report layout named in root.xml
    const char* qvd_name;        // archive name of the sample (UTF-8)
};

inline const Kit_case KITS[] = {
    {"qvb006_01_VTK500_50", "006-01", 33, false, "std_report.xml",
     "КК-32М <козловой> №MK-2011_0457 2025.02.11 09-05.qvd"},
    {"qvb006_02_VTK500_50", "006-02", 32, false, "std_report.xml",
     "КК-32М <козловой> №MK-2011_0457 2025.02.11 09-05.qvd"},
    {"qvb008_01_VTK500_30_11_201", "008-01", 28, false, "std_report.xml",
     "КС-55713 \"Галичанин\" №MK-2011_0457 2025.02.11 09-05.qvd"},
    {"qvb008_02_VTK500_23", "008-02", 28, true, "std_report.xml",
     "КС-55713 _Галичанин_ №MK-2011_0457 2025.02.11 09-05.qvd"},
    {"qvb008_03_VTK500_23", "008-03", 28, false, "report_pl2p.xml",
     "КС-55713 \"Галичанин\" №MK-2011_0457 2025.02.11 09-05.qvd"},
    {"qvb008_04_VTK500_23", "008-04", 28, false, "std_report.xml",
     "КС-55713 \"Галичанин\" №MK-2011_0457 2025.02.11 09-05.qvd"},
    {"qvb008_05_VTK500_23", "008-05", 28, true, "std_report.xml",
     "КС-55713 _Галичанин_ №MK-2011_0457 2025.02.11 09-05.qvd"},
};

inline void PrintTo(const Kit_case& k, std::ostream* os) { *os << k.kit; }
inline std::string case_name(const ::testing::TestParamInfo<Kit_case>& i) { return std::string(i.param.kit, 9); }

inline const qvx::test::Crane68_format& format_of(const Kit_case& k) { return qvx::test::crane68_format(k.number); }

// Converts dumps with one kit library into dir/out/.
class Converter {
public:
    explicit Converter(const std::string& kit) : lib_(kit) {}
    bool loaded() const { return lib_.loaded(); }
    const std::string& error() const { return lib_.error(); }

    // Saves the dump and converts it into a new folder; false when the kit says so.
    bool convert(const qvx::test::DumpBuilder& b) {
        b.save(dir_.file("in.qvb"));
        out_ = dir_.path() + "/out" + std::to_string(++runs_) + "/";
        ::mkdir(out_.c_str(), 0755);
        return lib_.convert(dir_.file("in.qvb"), out_);
    }
    std::string qvd_name(const qvx::test::DumpBuilder& b) {
        b.save(dir_.file("in.qvb"));
        return lib_.qvd_name(dir_.file("in.qvb"));
    }
    const std::string& out() const { return out_; }
    std::string read(const std::string& name) const { return kit_test::read_file(out_ + name); }

    // HTML output of a written style sheet run over a written document
    // (UTF-8); "<no sheet>" when the sheet does not compile.
    std::string transform(const std::string& sheet, const std::string& document) const {
        xsltStylesheetPtr style = xsltParseStylesheetFile(BAD_CAST(out_ + sheet).c_str());
        if (!style) return "<no sheet>";
        crane4::Xml_doc doc(out_ + document);
        std::string text;
        if (doc.doc) {
            if (xmlDocPtr result = xsltApplyStylesheet(style, doc.doc, nullptr)) {
                xmlChar* buf = nullptr;
                int len = 0;
                xsltSaveResultToString(&buf, &len, result, style);
                if (buf) text.assign(reinterpret_cast<char*>(buf), std::size_t(len));
                xmlFree(buf);
                xmlFreeDoc(result);
            }
        }
        xsltFreeStylesheet(style);
        return text;
    }

private:
    crane4::Kit_library lib_;
    kit_test::TempDir dir_;
    std::string out_;
    int runs_ = 0;
};

// Lines of a windows-1251 document between the first line holding `from`
// and the first later line holding `to`, both included.
inline std::string lines_between(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t a = text.find(from);
    if (a == std::string::npos) return "<no " + from + ">";
    const std::size_t start = text.rfind("\r\n", a);
    const std::size_t b = text.find(to, a + from.size());
    if (b == std::string::npos) return "<no " + to + ">";
    const std::size_t end = text.find("\r\n", b);
    return text.substr(start == std::string::npos ? 0 : start + 2,
                       (end == std::string::npos ? text.size() : end + 2) - (start == std::string::npos ? 0 : start + 2));
}

} // namespace crane68
