// Frame record of the qvb009 kits (sections "tpchr" and "tp" alike; 26
// bytes used in qvb009_01/_02, 30 in qvb009_03; little-endian, unsigned):
//   0  packed time
//   4  u16 boom angle x 256 (bits 0-14), bit 15 flag "настройка"
//   6  u16 jib angle x 256 (bits 0-14), bit 15 flag "грейфер"
//   8  u16 boom length x 256 (bits 0-13), bits 14, 15 flags
//  10  u8 jib length, m          11  limitations, outputs, flag "оператор"
//  12  u16 azimuth (bits 0-8); byte 13: reeving (bits 1-4), boom
//      equipment (bits 5-6), limitation (bit 7)
//  14  u16 force, kg             16  u16 Q x 256
//  18  u16 R x 256               20  u16 H x 256
//  22  u16 Qmax x 256
//  qvb009_01/_02:  24 load degree, %      25 limitations (L)
//  qvb009_03:      24 u16 wind x 256, 26/27 heel codes, 28 load degree,
//                  29 limitations (L)
// A shorter record reads zeros past its end (the frame buffer is zeroed).
#include "qvb009_device.h"

#include <cstdio>

#include "kit/cp1251.h"
#include "kit/text.h"

using namespace vtk500;

namespace {

// Little-endian word, low byte first. Bytes 0x00 and 0x72 give 0x7200 = 29184.
u16 word_at(const u8* r, unsigned offset) { return u16(r[offset] | r[offset + 1] << 8); }

// Boom angle of qvb009_02 and qvb009_03: above 100 degrees it stands for
// the angle + 128.
int boom_angle_wrap_100(char* out, const u8* r) {
    // 0.00390625 is 1/256, and the mask drops the flag bit 15. Word 0x7200 gives 114.0, which is
    // above 100, so -14.0 is printed. The largest word, 0x7FFF, gives 127.996 and becomes -0.004,
    // so the wrapped range is about -28 to 100, inside LIMITS_02's -30 to 100.
    float v = float(word_at(r, 4) & 0x7FFF) * 0.00390625f;
    if (v > 100.0f) v -= 128.0f;
    return format_fixed2(out, v, 0);
}

// Q, R, H, Qmax: a value of 250 or more means "no data" and prints as 0.
int no_data_cut(char* out, const u8* r, unsigned offset) {
    // The word is used unmasked. 0xFA00 = 64000 gives exactly 250.0 and prints 0, while 0xF9FF
    // (249.996) is kept. This is why LIMITS_01 stops Q and Qmax at 249.
    float v = float(word_at(r, offset)) * 0.00390625f;
    if (v >= 250.0f) v = 0.0f;
    return format_fixed2(out, v, 0);
}
// Q, R, H and Qmax read the words at 16, 18, 20 and 22, the same offsets in all three record
// layouts.
int value_q(char* out, const u8* r) { return no_data_cut(out, r, 16); }
int value_r(char* out, const u8* r) { return no_data_cut(out, r, 18); }
int value_h(char* out, const u8* r) { return no_data_cut(out, r, 20); }
int value_qmax(char* out, const u8* r) { return no_data_cut(out, r, 22); }

// Load degree: 0 when Q or Qmax holds a no-data word (0xFF00 and above).
int load_degree(char* out, const u8* r, unsigned offset) {
    // The cut-off here is the raw word 0xFF00 (255.0). A Q word of 0xFB00 therefore prints Q as 0
    // through no_data_cut but leaves the load degree. snprintf returns the length it wanted;
    // clamping it to FRAME_VALUE_ROOM - 1 makes the return value match the bytes stored. A byte of
    // 87 prints "87".
    float v = float(r[offset]);
    if (word_at(r, 16) >= 0xFF00 || word_at(r, 22) >= 0xFF00) v = 0.0f;
    const int n = std::snprintf(out, FRAME_VALUE_ROOM, "%.0f", double(v));
    return n < FRAME_VALUE_ROOM ? n : FRAME_VALUE_ROOM - 1;
}
// qvb009_01 and _02 keep the load degree at byte 24. qvb009_03 moves it to 28 and puts the wind
// word at 24, but still checks Q at 16 and Qmax at 22.
int load_degree_24(char* out, const u8* r) { return load_degree(out, r, 24); }
int load_degree_28(char* out, const u8* r) { return load_degree(out, r, 28); }

// Heel code: (code - 125) x 0.1 degree, 255 = none (0).
int heel(char* out, const u8* r, unsigned offset) {
    const u8 code = r[offset];
    // Code 135 gives (135 - 125) x 0.1 = 1.0 degree and 115 gives -1.0. Codes 0-254 span -12.5 to
    // 12.9, inside the -13 to 13 limits of qvb009_03.
    const float v = code == 255 ? 0.0f : float((int(code) - 125) * 0.1);
    return format_fixed2(out, v, 0);
}
// X heel reads byte 26 and Y heel reads byte 27, one byte each.
int heel_x(char* out, const u8* r) { return heel(out, r, 26); }
int heel_y(char* out, const u8* r) { return heel(out, r, 27); }

#define GRAD CP1251("град")
#define METRE CP1251("м")
#define TONNE CP1251("т")

// Analog parameters 1..13; the limits differ per kit.
struct Limits {
    const char* min;
    const char* max;
};
// Eight min/max pairs, filled by position in the declared order ug_str, l_str, ug_gus, l_gus, q,
// r, h, qmax. Reordering the fields silently reassigns every LIMITS_ constant.
struct Kit_limits {
    Limits ug_str, l_str, ug_gus, l_gus, q, r, h, qmax;
};

// Expands to thirteen entries with no enclosing braces, so an array can append more (ANALOG_03
// adds three). Per the header bit layout, a byte 13 of 0x46 holds reeving (0x46 & 0x1E) >> 1 = 3
// and equipment (0x46 & 0x60) >> 5 = 2. The last argument of UgStr and Мз names a function of this
// file or nullptr.
#define ANALOG_PARAMS(L, UG_STR_FN, LOAD_DEGREE_FN)                                                         \
    {nullptr, L.ug_str.min, L.ug_str.max, nullptr, "UgStr", GRAD, CP1251("Угол подъема стрелы"),          \
     per_256(u16_at(4, 0x7FFF)), FMT_2F, RULE_NONE, UG_STR_FN},                                            \
    {nullptr, L.l_str.min, L.l_str.max, nullptr, "LStr", METRE, CP1251("Длина стрелы"),                  \
     boom_length(8), FMT_2F, RULE_NONE},                                                                   \
    {nullptr, L.ug_gus.min, L.ug_gus.max, nullptr, "UgGus", GRAD, CP1251("Угол подъема гуська"),           \
     per_256(u16_at(6, 0x7FFF)), FMT_2F, RULE_NONE},                                                       \
    {nullptr, L.l_gus.min, L.l_gus.max, nullptr, "LGus", METRE, CP1251("Длина гуська"),                  \
     byte_at(10), FMT_INT, RULE_NONE},                                                                     \
    {nullptr, "0", "360", nullptr, "g", GRAD, CP1251("Угол азимута"), azimuth(12), FMT_INT, RULE_NONE},    \
    {nullptr, "0", "5000", nullptr, "F", CP1251("кг"), CP1251("Усилие"), u16_at(14), FMT_INT, RULE_NONE},  \
    {nullptr, nullptr, nullptr, nullptr, CP1251("Nп"), "", CP1251("Кратность запасовки полиспаста"),       \
     byte_at(13, 0x1E, 1), FMT_INT, RULE_NONE},                                                            \
    {nullptr, nullptr, nullptr, nullptr, "Nstr", "", CP1251("Код стрелового оборудования"),               \
     byte_at(13, 0x60, 5), FMT_INT, RULE_NONE},                                                            \
    {nullptr, L.q.min, L.q.max, nullptr, "Q", TONNE, CP1251("Масса груза"), u16_at(16), FMT_2F, RULE_NONE, \
     value_q},                                                                                             \
    {nullptr, L.r.min, L.r.max, nullptr, "R", METRE, CP1251("Вылет"), u16_at(18), FMT_2F, RULE_NONE,       \
     value_r},                                                                                             \
    {nullptr, L.h.min, L.h.max, nullptr, "H", METRE, CP1251("Высота подъема оголовка"), u16_at(20), FMT_2F, \
     RULE_NONE, value_h},                                                                                  \
    {nullptr, L.qmax.min, L.qmax.max, nullptr, "Qmax", TONNE, CP1251("Максимальная масса груза"),          \
     u16_at(22), FMT_2F, RULE_NONE, value_qmax},                                                           \
    {"Calc", "0", "100", "90", CP1251("Мз"), "%", CP1251("Степень загрузки"), byte_at(24), FMT_INT,        \
     RULE_NONE, LOAD_DEGREE_FN}

// qvb009_01 keeps wide ranges and caps Q and Qmax at 249, the last value no_data_cut still prints.
constexpr Kit_limits LIMITS_01 = {{"0", "90"}, {"0", "100"}, {"0", "90"}, {"0", "100"},
                                  {"0", "249"}, {"0", "100"}, {"0", "100"}, {"0", "249"}};
// qvb009_02 lets the boom angle go down to -30, to fit boom_angle_wrap_100.
constexpr Kit_limits LIMITS_02 = {{"-30", "100"}, {"0", "35"}, {"0", "90"}, {"0", "20"},
                                  {"0", "250"}, {"0", "30"}, {"0", "30"}, {"0", "250"}};
// qvb009_03 narrows Q and Qmax to 40 t. QVB009_BASE_ANALOG_UNWRAPPED reuses these limits too.
constexpr Kit_limits LIMITS_03 = {{"0", "90"}, {"0", "35"}, {"0", "90"}, {"0", "20"},
                                  {"0", "40"}, {"0", "30"}, {"0", "30"}, {"0", "40"}};

// Without a boom-angle function, qvb009_01 prints the masked angle with no wrap.
const Analog_param ANALOG_01[] = {ANALOG_PARAMS(LIMITS_01, nullptr, load_degree_24)};
const Analog_param ANALOG_02[] = {ANALOG_PARAMS(LIMITS_02, boom_angle_wrap_100, load_degree_24)};
// Sixteen entries: the thirteen shared ones with the load degree at byte 28, then wind and the two
// heel codes.
const Analog_param ANALOG_03[] = {
    ANALOG_PARAMS(LIMITS_03, boom_angle_wrap_100, load_degree_28),
    {nullptr, "0", "40", nullptr, "W", CP1251("м/с"), CP1251("Скорость ветра"), per_256(u16_at(24)), FMT_2F,
     RULE_NONE},
    {nullptr, "-13", "13", nullptr, "Kren X", CP1251("°"), CP1251("Угол крена продольный"), u16_at(26),
     FMT_2F, RULE_NONE, heel_x},
    {nullptr, "-13", "13", nullptr, "Kren Y", CP1251("°"), CP1251("Угол крена поперечный"), u16_at(27),
     FMT_2F, RULE_NONE, heel_y},
};

} // namespace

// Has external linkage, unlike the arrays above. It uses the qvb009_03 limits but no wrap and the
// load degree at byte 24. The macro gives thirteen initializers; any further slots in
// QVB009_BASE_ANALOG_COUNT would be zero-filled.
const Analog_param QVB009_BASE_ANALOG_UNWRAPPED[QVB009_BASE_ANALOG_COUNT] = {
    ANALOG_PARAMS(LIMITS_03, nullptr, load_degree_24)};

namespace {

#undef ANALOG_PARAMS

#define BIT(caption, byte, bit) {CP1251(caption), byte, bit, 1}

// Limitations; L is the byte of the limitation bits (25 or 29).
#define LIMITATION_BITS(L, WALL_OR_CEILING, CEILING_OR_WALL_PLUS)                                              \
    BIT("не настроен q", L, 7), BIT("запрет.режим", L, 5), BIT("ветер", L, 4), BIT("отказ датчика", L, 3),    \
        BIT("\"вправо\"", L, 2), BIT("\"влево\"", L, 1), BIT(WALL_OR_CEILING, L, 0),                         \
        BIT(CEILING_OR_WALL_PLUS, 13, 7), BIT("ЛЭП", 11, 0), BIT("\"макс.вылет\"", 11, 2),                  \
        BIT("\"мин.вылет\"", 11, 1), BIT("крюк вверху", L, 6), BIT("перегрузка", 11, 7)

const Bit_source LIMITS_BITS_01[] = {LIMITATION_BITS(25, "\"стена\"", "\"потолок\"\"")};
const Bit_source LIMITS_BITS_02[] = {LIMITATION_BITS(25, "\"потолок\"", "\"стена\"\"")};
const Bit_source LIMITS_BITS_03[] = {LIMITATION_BITS(29, "\"стена\"", "\"потолок\"\"")};

#undef LIMITATION_BITS

// Byte 5 bit 7 and byte 7 bit 7 are bit 15 of the boom and jib angle words, which the analog
// entries mask with 0x7FFF. Byte 9 bits 6 and 7 are the boom-length flags.
const Bit_source FLAG_BITS[] = {
    BIT("грейфер", 7, 7), BIT("оператор", 11, 6), BIT("башенное исп.", 9, 7), BIT("всп.подъем", 9, 6),
    BIT("настройка", 5, 7),
};
// Byte 11 bits 3-5. With the limitations on bits 0, 1, 2 and 7 and the flag on bit 6, every bit of
// byte 11 is assigned.
const Bit_source OUTPUT_BITS[] = {
    BIT("перегруз", 11, 5), BIT("коорд.защита", 11, 4), BIT("крюк вверху", 11, 3),
};

#undef BIT

// The Length strings "13", "5" and "3" are written by hand and must equal the std::size counts
// beside them.
#define DIGITAL_PARAMS(LIMITS)                                                         \
    {"13", CP1251("Ограничения"), LIMITS, u8(std::size(LIMITS))},                     \
        {"5", CP1251("Флаги"), FLAG_BITS, u8(std::size(FLAG_BITS))},                  \
        {"3", CP1251("Выходы"), OUTPUT_BITS, u8(std::size(OUTPUT_BITS))}

const Digital_param DIGITAL_01[] = {DIGITAL_PARAMS(LIMITS_BITS_01)};
const Digital_param DIGITAL_02[] = {DIGITAL_PARAMS(LIMITS_BITS_02)};
const Digital_param DIGITAL_03[] = {DIGITAL_PARAMS(LIMITS_BITS_03)};

#undef DIGITAL_PARAMS

#define DESCRIPTION CP1251("Прибор безопасности дизель-электрического крана")

} // namespace

// Positional initialization, so the values must follow Device_table's field order. ANALOG_01 and
// ANALOG_02 have 13 analog entries, ANALOG_03 has 16, and every table has 3 digital groups. The
// final true sets the field that the qvb008 tables leave false.
const Device_table QVB009_01_TABLE = {
    "009-01.xml", "%SYSTEM_NAME%", DESCRIPTION, ANALOG_01, u8(std::size(ANALOG_01)),
    DIGITAL_01,   u8(std::size(DIGITAL_01)), true,
};
const Device_table QVB009_02_TABLE = {
    "009-02.xml", "%SYSTEM_NAME%", DESCRIPTION, ANALOG_02, u8(std::size(ANALOG_02)),
    DIGITAL_02,   u8(std::size(DIGITAL_02)), true,
};
const Device_table QVB009_03_TABLE = {
    "009-03.xml", "%SYSTEM_NAME%", DESCRIPTION, ANALOG_03, u8(std::size(ANALOG_03)),
    DIGITAL_03,   u8(std::size(DIGITAL_03)), true,
};

// With 13 analog and 3 digital entries, qvb009_01 and _02 cover 16 parameters; qvb009_03 covers
// 19.
int qvb009_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB009_01_TABLE, out, n, record);
}
int qvb009_02_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB009_02_TABLE, out, n, record);
}
int qvb009_03_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB009_03_TABLE, out, n, record);
}

// Each writer forwards its table to table_write_param_descr, which receives the file name, such as
// "009-01.xml".
int qvb009_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB009_01_TABLE, dir, name_out);
}
int qvb009_02_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB009_02_TABLE, dir, name_out);
}
int qvb009_03_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB009_03_TABLE, dir, name_out);
}
