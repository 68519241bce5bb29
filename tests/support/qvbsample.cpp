// qvbsample: writes a sample raw dump of one kit's record format.
//
//   qvbsample FORMAT OUTPUT.qvb [FRAMES [OVERLOADS]]
//
// FORMAT is the kit's number and sub-number ("004-01") or its kit name
// ("qvb004_01_VTK500_14").
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "samples_all.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qvbsample FORMAT OUTPUT.qvb [FRAMES [OVERLOADS]]\n");
        return 2;
    }
    const std::uint32_t frames = argc > 3 ? std::uint32_t(std::strtoul(argv[3], nullptr, 10)) : 1200;
    const std::uint32_t overloads = argc > 4 ? std::uint32_t(std::strtoul(argv[4], nullptr, 10)) : 40;
    try {
        qvx::test::sample_dump_for(argv[1], frames, overloads).save(argv[2]);
    } catch (const std::invalid_argument&) {
        std::fprintf(stderr, "qvbsample: no sample for format %s\n", argv[1]);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvbsample: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", argv[2]);
    return 0;
}
