// Device sections of the VTK500_40 boom-crane dumps: "kran_life" (motor
// hours, cycle counters, duty ratings), "param_val" (technical parameters),
// "ogr" (movement limits, protection switches, use of inputs and outputs),
// "feat" (load charts) and "koord" (coordinate protection).
//
// Each record is decoded from the first N bytes of its section into a plain
// struct; bytes the dump does not hold (missing or short section) read as
// zero, so every field is always defined.
#pragma once

#include <cstdint>

#include "kit/dump.h"
#include "kit/types.h"

namespace qvb002 {

typedef std::int8_t i8;
typedef std::int16_t i16;

enum {
    KRAN_LIFE_38_SIZE = 38,
    KRAN_LIFE_44_SIZE = 44,
    KRAN_LIFE_46_SIZE = 46,
    PARAM_VAL_62_SIZE = 62,
    OGR_SIZE = 28,
    FEAT_256_SIZE = 256,
    KOORD_168_SIZE = 168,
    LOAD_CLASS_COUNT = 5,     // "[3;12.5)" ... "&gt;100"
    FEAT_POINTS = 16,
    KOORD_POINTS = 40,
};

// "kran_life", 38 bytes.
struct Kran_life_38 {
    u16 bMch;                           // 0
    u32 load_class[LOAD_CLASS_COUNT];   // 6
    u8 bKm;                             // 27
    float bQ;                           // 28
    u32 bNp;                            // 32
    u8 bU;                              // 36
    u8 bA;                              // 37
};

// "kran_life", 44 bytes: the 38-byte record and three motor-hour counters.
struct Kran_life_44 {
    Kran_life_38 base;
    u16 bMchR;                          // 38
    u16 bMchH;                          // 40
    u16 bMchAz;                         // 42
};

// "kran_life", 46 bytes.
struct Kran_life_46 {
    u16 bMch, bMch_R, bMch_H, bMch_AZ, bMch_S;  // 0, 2, 4, 6, 8
    u32 load_class[LOAD_CLASS_COUNT];           // 14
    u8 bKm;                                     // 35
    float bQ;                                   // 36
    u32 bNp;                                    // 40
    u8 bU;                                      // 44
    u8 bA;                                      // 45: low half actual, high half passport group
};

// "param_val", 62 bytes (the first 62 bytes of the longer forms as well).
struct Param_val_62 {
    float MaxQ, MinQ, MaxR, MedR, MinR, MaxH1, MaxH2, MinH, MaxS, MaxV;  // 0 .. 36
    u8 type_str;                        // 40: 0 beam boom, else lifting boom
    u8 angle_str;                       // 41
    float const_str_nomove;             // 42
    float const_str_move;               // 46
    float MaxQ1, MaxQ2, MaxQ3;          // 50, 54, 58
};

// "ogr", 28 bytes. The four flag bytes are kept as stored.
struct Ogr {
    i16 ogr_ugaz_left;                  // 0
    i16 ogr_ugaz_right;                 // 2
    float ogr_r, ogr_up, ogr_down;      // 4, 8, 12
    float ogr_h_platform1;              // 16
    float ogr_h_platform2;              // 20
    u8 limits;      // 24: bits 0-6 the seven limits in force, bit 7 fkoord_hook
    u8 uses;        // 25: bit 0 In2, bits 1-6 Out1, Out3, Out10..Out13, bit 7 fkoord_str
    u8 functions;   // 26: bit 0 fdatput, 1 fdatleb2, 2 ffeat_func_on, 3 ffeat2_on,
                    //     4 height correction on input 2, 5 fin3 (6, 7: newer devices)
    u8 byte27;      // 27: newer devices only
};

inline bool bit_of(u8 byte, int bit) { return (byte >> bit) & 1; }

// "feat", 256 bytes: chart 1 (two-fall reeving) Q at 0, R at 64; chart 2
// (four-fall reeving) Q at 128, R at 192.
struct Feat_256 {
    float q1[FEAT_POINTS], r1[FEAT_POINTS];
    float q2[FEAT_POINTS], r2[FEAT_POINTS];
};

// "koord", 168 bytes, signed whole metres: boom x, y; hook x, y; platform
// 1 as x1, x2, y1, y2 at 160; platform 2 likewise at 164.
struct Koord_168 {
    i8 boom_x[KOORD_POINTS], boom_y[KOORD_POINTS];
    i8 hook_x[KOORD_POINTS], hook_y[KOORD_POINTS];
    i8 platform1[4];   // x1, x2, y1, y2
    i8 platform2[4];
};

// Decoders of the record bytes (bytes points to the record size given above).
void decode_kran_life_38(const u8* bytes, Kran_life_38* out);
void decode_kran_life_44(const u8* bytes, Kran_life_44* out);
void decode_kran_life_46(const u8* bytes, Kran_life_46* out);
void decode_param_val_62(const u8* bytes, Param_val_62* out);
void decode_ogr(const u8* bytes, Ogr* out);
void decode_feat_256(const u8* bytes, Feat_256* out);
void decode_koord_168(const u8* bytes, Koord_168* out);

// Finds the section in the dump and decodes its record; a missing or short
// section gives zero fields. True when the section exists.
bool read_kran_life_38(Dump_file dump, Kran_life_38* out);
bool read_kran_life_44(Dump_file dump, Kran_life_44* out);
bool read_kran_life_46(Dump_file dump, Kran_life_46* out);
bool read_param_val_62(Dump_file dump, Param_val_62* out);
bool read_ogr(Dump_file dump, Ogr* out);
bool read_feat_256(Dump_file dump, Feat_256* out);
bool read_koord_168(Dump_file dump, Koord_168* out);

} // namespace qvb002
