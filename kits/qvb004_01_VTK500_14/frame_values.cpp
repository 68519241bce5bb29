// Frame record of the VTK500_14 device (sections "tpchr" and "tp"):
//   0 packed time; 4 boom angle x256 (bits 0-14); 6 boom length x256 (bits 0-13);
//   8 azimuth (bits 0-8), byte 9: contour code (bits 1-3), limits, flags;
//  10/12 piston / rod pressure x256/6.25 (bits 0-14), bit 15 outputs;
//  14 load, 16 reach, 18 head height, 20 maximum load (x256);
//  22 degree of loading; 23 reeving (bits 0-3) and equipment code (4-7);
//  24 actions; 25 limits.

#include <cstring>

#include "kit/dump.h"
#include "kit/text.h"
#include "qvb004_device.h"

namespace qvb004 {

namespace {

// One character of a digital value: bit `bit` of record byte `byte`.
struct Bit_ref {
    u8 byte, bit;
};

// Characters of the digital values, first (highest position) to last (position 0).
const Bit_ref kActions[8] = {{24, 6}, {24, 7}, {24, 4}, {24, 5}, {24, 2}, {24, 3}, {24, 0}, {24, 1}};
const Bit_ref kLimits[11] = {{9, 6},  {25, 5}, {25, 4}, {25, 3}, {25, 2}, {25, 1},
                             {25, 0}, {9, 5},  {9, 4},  {25, 6}, {25, 7}};
const Bit_ref kFlags[4] = {{7, 7}, {9, 7}, {5, 7}, {7, 6}};
const Bit_ref kOutputs[2] = {{13, 7}, {11, 7}};

template <int N>
void bits(char* out, const u8* r, const Bit_ref (&refs)[N]) {
    for (int i = 0; i < N; ++i) out[i] = (r[refs[i].byte] >> refs[i].bit) & 1 ? '1' : '0';
    out[N] = 0;
}

inline int fixed(char* out, double v) { return format_fixed2(out, v, 5); }

} // namespace

int format_frame_value(char* out, u8 n, const u8* r) {
    out[0] = 0;
    switch (n) {
    case 1: {
        double a = (get_u16(r + 4) & 0x7FFF) / 256.0;
        if (a > 115) a -= 128;
        return fixed(out, a);
    }
    case 2: return fixed(out, (get_u16(r + 6) & 0x3FFF) / 256.0);
    case 3: return format_int(out, get_u16(r + 8) & 0x1FF);
    case 4: return fixed(out, (get_u16(r + 10) & 0x7FFF) / 256.0 * 6.25);
    case 5: return fixed(out, (get_u16(r + 12) & 0x7FFF) / 256.0 * 6.25);
    case 6: return format_int(out, r[23] & 0x0F);
    case 7: return format_int(out, r[23] >> 4);
    case 8: return format_int(out, (r[9] >> 1) & 7);
    case 9: return fixed(out, get_u16(r + 14) / 256.0);
    case 10: return fixed(out, get_u16(r + 16) / 256.0);
    case 11: return fixed(out, get_u16(r + 18) / 256.0);
    case 12: return fixed(out, get_u16(r + 20) / 256.0);
    case 13: return format_int(out, r[22]);
    case 14: bits(out, r, kActions); return 8;
    case 15: bits(out, r, kLimits); return 11;
    case 16: bits(out, r, kFlags); return 4;
    case 17: bits(out, r, kOutputs); return 2;
    default: return 0;
    }
}

} // namespace qvb004
