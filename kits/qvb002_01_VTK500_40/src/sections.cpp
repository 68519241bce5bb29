// Decoding of the device sections of the VTK500_40 dumps.

#include "qvb002/sections.h"

#include <cstring>

namespace qvb002 {

namespace {

// Reinterprets the unsigned 16-bit value as signed, so 0xFFFF reads as -1 on two's-complement
// targets.
i16 get_s16(const u8* p) { return i16(get_u16(p)); }

// The buffer is zeroed before anything else. A null dump or a missing section therefore still
// leaves defined zero bytes for the decoder.
template <int N>
bool read_record(Dump_file dump, const char* name, u8 (&buf)[N]) {
    std::memset(buf, 0, sizeof buf);
    if (!dump) return false;
    return dump_read_section(dump, name, buf, N);
}

} // namespace

// Byte layout: counter at 0, five u32 load classes at 6..25, bKm at 27, bQ at 28, bNp at 32, then
// bU and bA. Bytes 2..5 and 26 are not read.
void decode_kran_life_38(const u8* b, Kran_life_38* out) {
    out->bMch = get_u16(b + 0);
    for (int i = 0; i < LOAD_CLASS_COUNT; ++i) out->load_class[i] = get_u32(b + 6 + 4 * i);
    out->bKm = b[27];
    out->bQ = get_f32(b + 28);
    out->bNp = get_u32(b + 32);
    out->bU = b[36];
    out->bA = b[37];
}

// The 44-byte layout is the 38-byte one with three u16 mechanism counters appended at 38, 40 and
// 42.
void decode_kran_life_44(const u8* b, Kran_life_44* out) {
    decode_kran_life_38(b, &out->base);
    out->bMchR = get_u16(b + 38);
    out->bMchH = get_u16(b + 40);
    out->bMchAz = get_u16(b + 42);
}

// Five u16 counters fill 0..9. The load classes start at 14 and bKm at 35, so every later field
// sits 8 bytes past its 38-byte position.
void decode_kran_life_46(const u8* b, Kran_life_46* out) {
    out->bMch = get_u16(b + 0);
    out->bMch_R = get_u16(b + 2);
    out->bMch_H = get_u16(b + 4);
    out->bMch_AZ = get_u16(b + 6);
    out->bMch_S = get_u16(b + 8);
    for (int i = 0; i < LOAD_CLASS_COUNT; ++i) out->load_class[i] = get_u32(b + 14 + 4 * i);
    out->bKm = b[35];
    out->bQ = get_f32(b + 36);
    out->bNp = get_u32(b + 40);
    out->bU = b[44];
    out->bA = b[45];
}

// The pointer table fixes the order of the first ten floats, at offsets 0, 4, ..., 36.
void decode_param_val_62(const u8* b, Param_val_62* out) {
    float* const first[10] = {&out->MaxQ, &out->MinQ, &out->MaxR,  &out->MedR, &out->MinR,
                              &out->MaxH1, &out->MaxH2, &out->MinH, &out->MaxS, &out->MaxV};
    for (int i = 0; i < 10; ++i) *first[i] = get_f32(b + 4 * i);
    out->type_str = b[40];
    out->angle_str = b[41];
    out->const_str_nomove = get_f32(b + 42);
    out->const_str_move = get_f32(b + 46);
    out->MaxQ1 = get_f32(b + 50);
    out->MaxQ2 = get_f32(b + 54);
    out->MaxQ3 = get_f32(b + 58);
}

void decode_ogr(const u8* b, Ogr* out) {
    out->ogr_ugaz_left = get_s16(b + 0);
    out->ogr_ugaz_right = get_s16(b + 2);
    out->ogr_r = get_f32(b + 4);
    out->ogr_up = get_f32(b + 8);
    out->ogr_down = get_f32(b + 12);
    out->ogr_h_platform1 = get_f32(b + 16);
    out->ogr_h_platform2 = get_f32(b + 20);
    out->limits = b[24];
    out->uses = b[25];
    out->functions = b[26];
    out->byte27 = b[27];
}

// Four arrays of floats start at 0, 64, 128 and 192. FEAT_POINTS above 16 would make each array
// run into the next.
void decode_feat_256(const u8* b, Feat_256* out) {
    for (int i = 0; i < FEAT_POINTS; ++i) {
        out->q1[i] = get_f32(b + 4 * i);
        out->r1[i] = get_f32(b + 64 + 4 * i);
        out->q2[i] = get_f32(b + 128 + 4 * i);
        out->r2[i] = get_f32(b + 192 + 4 * i);
    }
}

// Four 40-byte coordinate arrays are followed by two 4-byte platforms at 160 and 164, which ends
// the record at 168.
void decode_koord_168(const u8* b, Koord_168* out) {
    for (int i = 0; i < KOORD_POINTS; ++i) {
        out->boom_x[i] = i8(b[i]);
        out->boom_y[i] = i8(b[40 + i]);
        out->hook_x[i] = i8(b[80 + i]);
        out->hook_y[i] = i8(b[120 + i]);
    }
    for (int i = 0; i < 4; ++i) {
        out->platform1[i] = i8(b[160 + i]);
        out->platform2[i] = i8(b[164 + i]);
    }
}

// The decoder runs even when the section is not found, so out always receives the zero-filled
// decode. The returned flag is the only sign of absence.
#define QVB002_READER(fn, Record, section, size, decode) \
    bool fn(Dump_file dump, Record* out) {               \
        u8 buf[size];                                    \
        const bool found = read_record(dump, section, buf); \
        decode(buf, out);                                \
        return found;                                    \
    }

QVB002_READER(read_kran_life_38, Kran_life_38, "kran_life", KRAN_LIFE_38_SIZE, decode_kran_life_38)
QVB002_READER(read_kran_life_44, Kran_life_44, "kran_life", KRAN_LIFE_44_SIZE, decode_kran_life_44)
QVB002_READER(read_kran_life_46, Kran_life_46, "kran_life", KRAN_LIFE_46_SIZE, decode_kran_life_46)
QVB002_READER(read_param_val_62, Param_val_62, "param_val", PARAM_VAL_62_SIZE, decode_param_val_62)
QVB002_READER(read_ogr, Ogr, "ogr", OGR_SIZE, decode_ogr)
QVB002_READER(read_feat_256, Feat_256, "feat", FEAT_256_SIZE, decode_feat_256)
QVB002_READER(read_koord_168, Koord_168, "koord", KOORD_168_SIZE, decode_koord_168)

#undef QVB002_READER

} // namespace qvb002
