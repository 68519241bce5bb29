// The look at a file given as a log archive that tells a raw dump (.qvb)
// from anything else: a header, then a chain of sections that holds a
// "format" section of its full length before it breaks off.
#include <gtest/gtest.h>

#include <string>

#include "raw_dump.h"

using namespace qvx;

namespace {

// Builds one section as the cases expect it: a byte with the name's length, the name, the data's
// length in four bytes, then the data; for example, Section("x", "") gives the six bytes 01 'x' 00
// 00 00 00.
std::string Section(const std::string& name, const std::string& data) {
    std::string s(1, char(name.size()));
    s += name;
    const auto n = std::uint32_t(data.size());
    // The length goes low byte first, so kFormat's 36 data bytes give 24 00 00 00.
    for (int i = 0; i < 4; ++i) s += char((n >> (8 * i)) & 0xFF);
    return s + data;
}

// The explicit length 7 keeps the zero bytes, which a constructor taking only the pointer would
// stop at.
const std::string kHeader("QVB\x01\x00\x00\x00", 7);
// A format section of 1 + 6 + 4 + 36 = 47 bytes; the cases below drop its last byte or give it
// only 20 data bytes to make it fail.
const std::string kFormat = Section("format", std::string(32, 'S') + std::string("\x04\x00\x01\x00", 4));

} // namespace

TEST(RawDump, TellsADumpByItsSectionChain) {
    struct Case {
        const char* label;
        std::string bytes;
        bool dump;
    };
    // The literal is split so that "abcd" is not read as more hex digits of the \x04 escape; the
    // section holds 16 data bytes.
    const std::string frames = Section("tpchr", std::string("\x08\x00\x00\x00\x01\x00\x00\x00", 8) + "PK\x03\x04" "abcd");
    const Case cases[] = {
        {"header and format", kHeader + kFormat, true},
        {"format after other sections", kHeader + Section("basic_info", std::string(82, 'b')) + kFormat + frames, true},
        {"frames holding a ZIP head", kHeader + kFormat + frames + frames, true},
        {"runs of empty sections", kHeader + std::string(5 * 1000, '\0') + kFormat, true},
        {"cut short after its format", kHeader + kFormat + frames.substr(0, frames.size() - 3), true},
        {"header only", kHeader, false},
        {"shorter than a header", kHeader.substr(0, 5), false},
        {"no format section", kHeader + frames, false},
        {"format too short", kHeader + Section("format", std::string(20, 'S')), false},
        {"format cut short", kHeader + kFormat.substr(0, kFormat.size() - 1), false},
        {"chain broken before its format", kHeader + Section("x", "") .substr(0, 3) + kFormat, false},
        {"a ZIP archive", std::string("PK\x03\x04", 4) + kHeader.substr(4) + kFormat, false},
        {"an empty ZIP archive", std::string("PK\x05\x06", 4) + std::string(18, '\0'), false},
        {"a text", "<?xml version=\"1.0\"?><Device/>", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case passes its whole buffer with its size, so "nothing" checks a size of zero.
        EXPECT_EQ(IsRawDump(c.bytes.data(), c.bytes.size()), c.dump);
    }
}
