// qvbsample: writes a sample raw dump of one kit's record format, to try the
// converter and the viewer on a model no device is at hand for. See Usage().
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "samples_all.h"

namespace {

constexpr std::uint32_t kDefaultFrames = 1200;
constexpr std::uint32_t kDefaultOverloads = 40;
constexpr std::uint32_t kMaxFrames = 1000000;

void PrintFormats(std::FILE* out) {
    std::fputs("Formats (format, kit):\n", out);
    for (const auto& f : qvx::test::sample_formats()) std::fprintf(out, "  %s  %s\n", f.label().c_str(), f.kit_name.c_str());
}

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: qvbsample FORMAT OUTPUT.qvb [FRAMES [OVERLOADS]]\n"
                 "       qvbsample --canonical FORMAT\n"
                 "       qvbsample --help | --version\n"
                 "\n"
                 "Writes a made-up raw dump of a device model to OUTPUT.qvb, as the model's\n"
                 "kit reads it; convert it with qvbconv OUTPUT.qvb.\n"
                 "\n"
                 "  FORMAT     the record format: its number and sub-number as qvbconv shows\n"
                 "             them (\"004-01\"; compared by value, so \"4-1\" is the same), or\n"
                 "             the kit's name (\"qvb004_01_VTK500_14\")\n"
                 "  FRAMES     operating-data frames (default %u, at most %u)\n"
                 "  OVERLOADS  overload frames, where the model keeps them (default %u, at\n"
                 "             most %u)\n"
                 "\n"
                 "--canonical prints FORMAT as qvbconv shows it (\"2-6\" gives \"002-06\").\n"
                 "\n",
                 unsigned(kDefaultFrames), unsigned(kMaxFrames), unsigned(kDefaultOverloads), unsigned(kMaxFrames));
    PrintFormats(out);
}

// A count of frames: decimal digits only, at most kMaxFrames.
bool ParseCount(std::string_view text, std::uint32_t& count) {
    if (text.empty() || text.size() > 7) return false;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + std::uint32_t(c - '0');
    }
    if (value > kMaxFrames) return false;
    count = value;
    return true;
}

// The end of a run that printed on the standard output (errno cleared
// before): all of it written, or said why not (a full disk) and a failure.
int OutputDone() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "qvbsample: cannot write the standard output: %s\n",
                 errno != 0 ? std::strerror(errno) : "write error");
    return 1;
}

int NoSampleOf(const char* name) {
    std::fprintf(stderr, "qvbsample: no sample of format \"%s\"\n", name);
    PrintFormats(stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // A file size limit fails the write (and the partial dump is taken
    // away) instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        errno = 0;
        Usage(stdout);
        return OutputDone();
    }
    if (argc == 2 && (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "-v")) {
        errno = 0;
        std::printf("qvbsample %s\n", QVX_VERSION);
        return OutputDone();
    }
    if (argc == 3 && std::string_view(argv[1]) == "--canonical") {
        const qvx::test::Sample_format* format = qvx::test::find_sample_format(argv[2]);
        if (!format) return NoSampleOf(argv[2]);
        errno = 0;
        std::printf("%s\n", format->label().c_str());
        return OutputDone();
    }
    if (argc < 3 || argc > 5) {
        std::fputs("qvbsample: a format and an output file are needed\n", stderr);
        Usage(stderr);
        return 2;
    }
    const qvx::test::Sample_format* format = qvx::test::find_sample_format(argv[1]);
    if (!format) return NoSampleOf(argv[1]);
    std::uint32_t counts[2] = {kDefaultFrames, kDefaultOverloads};
    for (int i = 3; i < argc; ++i) {
        if (!ParseCount(argv[i], counts[i - 3])) {
            std::fprintf(stderr, "qvbsample: %s must be a whole number from 0 to %u, not \"%s\"\n",
                         i == 3 ? "FRAMES" : "OVERLOADS", unsigned(kMaxFrames), argv[i]);
            return 2;
        }
    }
    try {
        qvx::test::sample_dump_for(*format, counts[0], counts[1]).save(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvbsample: %s\n", e.what());
        return 1;
    }
    errno = 0;
    std::printf("%s\n", argv[2]);
    return OutputDone();
}
