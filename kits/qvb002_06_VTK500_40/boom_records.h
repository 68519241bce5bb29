// Device sections of the newer boom-crane dumps (qvb002_06, qvb002_07,
// qvb017_01, qvb018_01): the larger "kran_life" records with float motor
// hours, up to 13 load classes and, in the 160-byte form, the auxiliary
// hoist; the 94-byte "param_val" with the auxiliary hoist's parameters; and
// the fields of "ogr" that only the newer devices use.
//
// Records are decoded from the first N bytes of the section; bytes the dump
// does not hold (missing or short section) read as zero.
#pragma once

#include "kit/dump.h"
#include "kit/types.h"
#include "qvb002/sections.h"

namespace boom_newer {

enum {
    KRAN_LIFE_56_SIZE = 56,
    KRAN_LIFE_88_SIZE = 88,
    KRAN_LIFE_160_SIZE = 160,
    PARAM_VAL_94_SIZE = 94,
    NEWER_LOAD_CLASSES = 13,
    AUX_PARAMS = 8,
};

// "kran_life" in its three sizes. The 56-byte form has 5 load classes, the
// others 13; the auxiliary fields are zero unless the record has 160 bytes.
struct Kran_life_newer {
    float bMch, bMch_R, bMch_H, bMch_AZ, bMch_S;  // 0, 4, 8, 12, 16
    u32 load_class[NEWER_LOAD_CLASSES];          // 24
    int class_count;                             // 5 or 13
    u8 bKm;                                      // 45 / 77
    float bQ;                                    // 46 / 78
    u32 bNp;                                     // 50 / 82
    u8 bU;                                       // 54 / 86
    u8 bA;                                       // 55 / 87: low half actual, high half passport group
    // Auxiliary hoist (160-byte record).
    float bMch_H_hook2;                          // 88
    u32 c_sum_aux;                               // 92
    u32 aux_class[NEWER_LOAD_CLASSES];           // 96
    float bQ_hook2;                              // 148
    u32 bNp_hook2;                               // 152
    u8 bKm_hook2, bU_hook2, bA_fact_hook2;       // 156, 157, 158
};

void decode_kran_life_56(const u8* bytes, Kran_life_newer* out);
void decode_kran_life_88(const u8* bytes, Kran_life_newer* out);
void decode_kran_life_160(const u8* bytes, Kran_life_newer* out);
// Reads "kran_life" with size 56, 88 or 160 bytes. True when the section exists.
bool read_kran_life_newer(Dump_file dump, u32 size, Kran_life_newer* out);

// "param_val", 94 bytes: Param_val_62, then the eight floats of the
// auxiliary hoist MaxQ_hook2, MinQ_hook2, MaxR_hook2, MedR_hook2,
// MinR_hook2, MaxH1_hook2, MaxH2_hook2, MinH_hook2 (62 .. 90).
struct Param_val_94 {
    qvb002::Param_val_62 base;
    float hook2[AUX_PARAMS];
};
void decode_param_val_94(const u8* bytes, Param_val_94* out);
bool read_param_val_94(Dump_file dump, Param_val_94* out);

// Byte 27 bits 0-2 of "ogr": the output scheme, 0 read as 1 (1..7).
inline int output_scheme(const qvb002::Ogr& ogr) {
    const int s = ogr.byte27 & 0x07;
    return s == 0 ? 1 : s;
}

// Sum of n counters with 32-bit wrap-around, as a signed integer.
int sum_counters(const u32* counters, u32 n);

} // namespace boom_newer
