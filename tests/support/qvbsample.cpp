// qvbsample: writes a sample raw dump of one kit's record format.
//
//   qvbsample FORMAT OUTPUT.qvb [FRAMES [OVERLOADS]]
//
// FORMAT is the kit's number and sub-number ("004-01") or its kit name
// ("qvb004_01_VTK500_14").
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "dump_builder.h"
#include "samples_boom2011.h"
#include "samples_control7.h"
#include "samples_crane4.h"
#include "samples_crane68.h"
#include "samples_diesel9.h"
#include "samples_family1.h"
#include "samples_boom_newer.h"
#include "samples_lift35.h"
#include "samples_qvb010.h"
#include "samples_stat11.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qvbsample FORMAT OUTPUT.qvb [FRAMES [OVERLOADS]]\n");
        return 2;
    }
    std::string format = argv[1];
    if (format.rfind("qvb", 0) == 0 && format.size() >= 9) format = format.substr(3, 3) + "-" + format.substr(7, 2);
    const std::uint32_t frames = argc > 3 ? std::uint32_t(std::strtoul(argv[3], nullptr, 10)) : 1200;
    const std::uint32_t overloads = argc > 4 ? std::uint32_t(std::strtoul(argv[4], nullptr, 10)) : 40;
    try {
        if (format == "004-01" || format == "004-02") {
            qvx::test::sample_dump_qvb004(format == "004-02" ? 2 : 1, frames, overloads).save(argv[2]);
        } else if (qvx::test::is_qvb010_format(format)) {
            qvx::test::sample_dump_qvb010(frames, overloads).save(argv[2]);
        } else if (format == "022-01") {
            qvx::test::sample_dump_qvb022(frames, overloads).save(argv[2]);
        } else if (const auto* c68 = qvx::test::find_crane68_format(format)) {
            qvx::test::sample_dump_crane68(*c68, frames, overloads).save(argv[2]);
        } else if (const auto* d9 = qvx::test::find_diesel9_format(format)) {
            qvx::test::sample_dump_diesel9(*d9, frames, overloads).save(argv[2]);
        } else if (const auto* f = qvx::test::find_family1_format(format)) {
            qvx::test::sample_dump_family1(*f, frames, overloads).save(argv[2]);
        } else if (const auto* c = qvx::test::find_control7_format(format)) {
            qvx::test::sample_dump_control7(*c, frames, overloads).save(argv[2]);
        } else if (const auto* b = qvx::test::find_boom2011_format(argv[1])) {
            qvx::test::sample_dump_boom2011(*b, frames, overloads).save(argv[2]);
        } else if (const auto* n = qvx::test::find_boom_newer_format(format)) {
            qvx::test::sample_dump_boom_newer(*n, frames, overloads).save(argv[2]);
        } else if (const auto* s11 = qvx::test::find_stat11_format(format)) {
            qvx::test::sample_dump_stat11(*s11, frames).save(argv[2]);
        } else if (const auto* l = qvx::test::find_lift35_format(format)) {
            qvx::test::sample_dump_lift35(*l, frames, overloads).save(argv[2]);
        } else {
            std::fprintf(stderr, "qvbsample: no sample for format %s\n", argv[1]);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvbsample: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", argv[2]);
    return 0;
}
