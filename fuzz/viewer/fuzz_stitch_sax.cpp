// The SAX parser over arbitrary text: the first byte picks a block size; the
// events must not depend on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stitch_sax.h"

namespace {

// The events as strings, plus the error text, which stays empty when parsing succeeds.
struct Run {
    std::vector<std::string> events;
    std::string error;
};

Run parse(std::string_view text, std::size_t block) {
    Run r;
    qvx::TStitchSAX sax(
        [&](std::string_view n, const qvx::TAttributes& a) {
            // A start event is written as "S" and the name, then "|name=value" per attribute. The
            // Value("ID") lookup is exercised but its result is not used.
            std::string e = "S" + std::string(n);
            for (int i = 0; i < a.Count(); ++i) e += "|" + std::string(a.Name(i)) + "=" + std::string(a.Value(i));
            (void)a.Value("ID");
            r.events.push_back(std::move(e));
        },
        [&](std::string_view n) { r.events.push_back("E" + std::string(n)); },
        [&](std::string_view t) { r.events.push_back("T" + std::string(t)); },
        [&](std::string_view t) { r.events.push_back("C" + std::string(t)); });
    try {
        sax.Parse(text, block);
    } catch (const qvx::EStitchSAX& e) {
        r.error = e.Raw();
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The block size ranges from 1 to 97: a first byte of 200 gives 200 % 97 = 6, so 7.
    const std::size_t block = 1 + data[0] % 97;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // A block larger than the text parses it in one piece.
    const Run whole = parse(text, text.size() + 1);
    const Run pieces = parse(text, block);
    // Any difference in events or error text between the two runs traps.
    if (whole.events != pieces.events || whole.error != pieces.error) __builtin_trap();
    return 0;
}
