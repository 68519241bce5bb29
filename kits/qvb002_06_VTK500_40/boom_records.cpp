/*
 * Turns the fixed-layout "kran_life" and "param_val" sections of a dump into structs. Each read
 * function copies the section into a stack buffer, then hands it to a decoder chosen by size. The
 * three kran_life decoders share decode_common, which takes a class count and a tail offset. The
 * 160-byte decoder then adds the auxiliary-hoist fields on top.
 */
#include "boom_records.h"

#include <cstring>

namespace boom_newer {

namespace {

// tail is the offset just before the byte block after the load classes. For the 56-byte form, tail
// 44 puts bKm at 45, bQ at 46, bNp at 50 and bA at 55. Byte tail+0 and bytes 20..23 are never
// read.
void decode_common(const u8* b, int class_count, int tail, Kran_life_newer* out) {
    // Zeroing first leaves the auxiliary fields, and any load_class entries past class_count, at
    // zero for the shorter forms.
    std::memset(out, 0, sizeof *out);
    out->bMch = get_f32(b + 0);
    out->bMch_R = get_f32(b + 4);
    out->bMch_H = get_f32(b + 8);
    out->bMch_AZ = get_f32(b + 12);
    out->bMch_S = get_f32(b + 16);
    out->class_count = class_count;
    for (int i = 0; i < class_count; ++i) out->load_class[i] = get_u32(b + 24 + 4 * i);
    out->bKm = b[tail + 1];
    out->bQ = get_f32(b + tail + 2);
    out->bNp = get_u32(b + tail + 6);
    out->bU = b[tail + 10];
    out->bA = b[tail + 11];
}

} // namespace

void decode_kran_life_56(const u8* bytes, Kran_life_newer* out) { decode_common(bytes, 5, 44, out); }

void decode_kran_life_88(const u8* bytes, Kran_life_newer* out) { decode_common(bytes, 13, 76, out); }

void decode_kran_life_160(const u8* bytes, Kran_life_newer* out) {
    decode_common(bytes, 13, 76, out);
    out->bMch_H_hook2 = get_f32(bytes + 88);
    out->c_sum_aux = get_u32(bytes + 92);
    for (int i = 0; i < NEWER_LOAD_CLASSES; ++i) out->aux_class[i] = get_u32(bytes + 96 + 4 * i);
    out->bQ_hook2 = get_f32(bytes + 148);
    out->bNp_hook2 = get_u32(bytes + 152);
    out->bKm_hook2 = bytes[156];
    out->bU_hook2 = bytes[157];
    out->bA_fact_hook2 = bytes[158];
}

bool read_kran_life_newer(Dump_file dump, u32 size, Kran_life_newer* out) {
    u8 raw[KRAN_LIFE_160_SIZE];
    // Clamping keeps the read inside raw, so a section longer than 160 bytes is decoded as the
    // 160-byte form.
    if (size > sizeof raw) size = sizeof raw;
    const bool found = dump_read_section(dump, "kran_life", raw, size);
    if (size >= KRAN_LIFE_160_SIZE) decode_kran_life_160(raw, out);
    else if (size >= KRAN_LIFE_88_SIZE) decode_kran_life_88(raw, out);
    else {
        // Sizes 88..159 decode as 88 bytes, whose fields end at byte 87. Below 56 bytes the rest
        // of the buffer is zeroed, so the 56-byte decoder reads no leftover stack bytes.
        if (size < KRAN_LIFE_56_SIZE) std::memset(raw + size, 0, KRAN_LIFE_56_SIZE - size);
        decode_kran_life_56(raw, out);
    }
    return found;
}

void decode_param_val_94(const u8* bytes, Param_val_94* out) {
    qvb002::decode_param_val_62(bytes, &out->base);
    for (int i = 0; i < AUX_PARAMS; ++i) out->hook2[i] = get_f32(bytes + 62 + 4 * i);
}

bool read_param_val_94(Dump_file dump, Param_val_94* out) {
    u8 raw[PARAM_VAL_94_SIZE];
    const bool found = dump_read_section(dump, "param_val", raw, sizeof raw);
    decode_param_val_94(raw, out);
    return found;
}

// The sum is taken in u32 so it wraps before the cast. For example, counters 0xFFFFFFFF and 2 give
// 1.
int sum_counters(const u32* counters, u32 n) {
    u32 s = 0;
    for (u32 i = 0; i < n; ++i) s += counters[i];
    return int(s);
}

} // namespace boom_newer
