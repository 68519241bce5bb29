// Frame record of the qvb008 devices (sections "tpchr" and "tp" alike; 36
// bytes, 37 in qvb008_03):
//   0  packed time
//   4  u16 boom angle x 256         6  u16 jib angle x 256
//   8  u16 bits 0-13: boom length x 256; bits 14, 15: flags
//  10  u16 bits 0-13: jib length x 256; bits 14, 15: flags
//  12  u16 bits 0-8: slewing angle; bits 9-15: flags
//  14  u16 force, kg                16  u16 load x 256
//  18  u16 reach x 256              20  u16 boom-head height x 256
//  22  u16 rated load x 256         24  u8 degree of loading, %
//  25  bits 0-3: reeving of the main hoist; bits 4-7: of the auxiliary one
//  26  u8 counterweight index       27  u8 platform index
//  28..35 (36)  bit groups, assigned per model below
// A shorter record reads zeros past its end (the frame buffer is zeroed).
#include "qvb008_device.h"

#include <charconv>

#include "kit/cp1251.h"
#include "kit/text.h"

using namespace vtk500;

namespace {

// Reads a little-endian u16, low byte first. Bytes 0x00 and 0x1E at offset 4 give 0x1E00 = 7680,
// which the x 256 scaling turns into a boom angle of 30.0 degrees. The caller must keep offset + 1
// inside the zeroed frame buffer.
u16 word_at(const u8* record, unsigned offset) { return u16(record[offset] | record[offset + 1] << 8); }

// "%.1f" with a point whatever the locale.
int print_1(char* out, double v) {
    // std::to_chars ignores the locale, so 8.7 always becomes "8.7" and never "8,7". The end
    // pointer stops one byte short of FRAME_VALUE_ROOM so that the terminator written below always
    // fits.
    const auto r = std::to_chars(out, out + FRAME_VALUE_ROOM - 1, v, std::chars_format::fixed, 1);
    // If the number does not fit, to_chars reports an error. The text then becomes empty with
    // length 0 instead of a partial number.
    const int len = r.ec == std::errc() ? int(r.ptr - out) : 0;
    out[len] = 0;
    return len;
}

// Entry `index` of a table, an index past the end taken as the last entry.
template <std::size_t N>
double clamped(const double (&table)[N], u8 index) {
    // An index byte outside the table is mapped to the last entry instead of reading past the end.
    // With the three-entry COUNTERWEIGHT_3, an index of 7 yields entry 2, which is 14.0.
    return table[index < N ? index : N - 1];
}

// Jib length (parameter 4) of 15 m or more.
bool long_jib(const u8* record) { return (word_at(record, 10) & 0x3FFF) / 256.0 >= 15.0; }

// Parameter 3, jib angle: as stored (qvb008_01), or signed in the later
// models (above 200 degrees the angle is angle - 256; 0xFF00 stays 255).
int jib_angle_plain(char* out, const u8* record) { return format_fixed2(out, word_at(record, 6) / 256.0, 5); }
// The test is on the raw word, so only the exact pattern 0xFF00 is exempt. Raw 0xE600 = 58880
// gives 230.0, which is above 200, so -26.0 is printed. Raw 0xFF01 gives 255.004 and becomes
// -0.996. Angles up to 200 pass unchanged.
int jib_angle_signed(char* out, const u8* record) {
    const u16 raw = word_at(record, 6);
    double v = raw / 256.0;
    if (raw != 0xFF00 && v > 200.0) v -= 256.0;
    return format_fixed2(out, v, 5);
}

// Parameter 14, counterweight in t by the index byte 26.
const double COUNTERWEIGHT_3[] = {0.0, 8.7, 14.0};
// Only two entries, so any index of 1 or more reads 14.0. Index 1 therefore gives 14.0 in
// qvb008_04 and _05 but 8.7 through COUNTERWEIGHT_3 in qvb008_01 and _02.
const double COUNTERWEIGHT_2[] = {0.0, 14.0};
// Byte 26 selects the entry, printed with one decimal: index 1 prints "8.7", and index 0 prints
// "0.0".
int counterweight_3(char* out, const u8* record) { return print_1(out, clamped(COUNTERWEIGHT_3, record[26])); }
// Used by qvb008_04 and qvb008_05 through their ANALOG_008 arguments.
int counterweight_2(char* out, const u8* record) { return print_1(out, clamped(COUNTERWEIGHT_2, record[26])); }

// Parameter 15, platform in degrees by the index byte 27 (and the jib length).
const double PLATFORM_01[] = {1.0, 3.0};
// The short-jib and long-jib tables differ only at index 1, which is 3.0 on a short jib and 2.0 on
// a long one.
const double PLATFORM_SHORT_JIB[] = {0.5, 3.0};
const double PLATFORM_LONG_JIB[] = {0.5, 2.0};
// The qvb008_05 tables have four entries. Index 3 prints 15.0 whatever the jib length, and any
// higher index clamps to 15.0 as well.
const double PLATFORM_05_SHORT_JIB[] = {0.5, 3.0, 3.0, 15.0};
const double PLATFORM_05_LONG_JIB[] = {0.5, 2.0, 3.0, 15.0};
// qvb008_01 ignores the jib length. Index 0 prints 1.0, which fits its lower limit KREN_MIN "1";
// the later models start at 0.5 and pass "0".
int platform_01(char* out, const u8* record) { return print_1(out, clamped(PLATFORM_01, record[27])); }
// long_jib reads only bits 0-13 of the word at 10, so the flag bits 14 and 15 never shift the 15 m
// threshold. Both 0x0F00 and 0xCF00 count as 15.0 m and long, while 0x0EFF (14.996 m) is short.
// Index 1 then prints 2.0 or 3.0.
int platform_by_jib(char* out, const u8* record) {
    return print_1(out, long_jib(record) ? clamped(PLATFORM_LONG_JIB, record[27])
                                         : clamped(PLATFORM_SHORT_JIB, record[27]));
}
// The same jib-length split as platform_by_jib, over the four-entry qvb008_05 tables, so only
// index 1 depends on the jib.
int platform_05(char* out, const u8* record) {
    return print_1(out, long_jib(record) ? clamped(PLATFORM_05_LONG_JIB, record[27])
                                         : clamped(PLATFORM_05_SHORT_JIB, record[27]));
}

// Parameters 1 to 15. The models differ in the ranges of qvb008_01, the
// jib-angle rule, the counterweight name and the two look-up tables.
#define ANALOG_008(F_MAX, Q_MAX, R_MAX, H_MAX, JIB_FN, CW_NAME, CW_FN, KREN_MIN, PLATFORM_FN)              \
    {                                                                                                       \
        {nullptr, "-90", "90", nullptr, "UgStr", CP1251("град"), CP1251("Угол подъема стрелы"),             \
         per_256(u16_at(4)), FMT_5_2F, RULE_NONE},                                                          \
        {nullptr, "0", "40", nullptr, "LStr", CP1251("м"), CP1251("Длина стрелы"), boom_length(8), FMT_5_2F, \
         RULE_NONE},                                                                                        \
        {nullptr, "-90", "90", nullptr, "UgGus", CP1251("град"), CP1251("Угол подъема гуська"), u16_at(6),  \
         FMT_5_2F, RULE_NONE, JIB_FN},                                                                      \
        {nullptr, "0", "20", nullptr, "LGus", CP1251("м"), CP1251("Длина гуська"), boom_length(10),         \
         FMT_5_2F, RULE_NONE},                                                                              \
        {nullptr, "0", "360", nullptr, "g", CP1251("град"), CP1251("Угол азимута"), azimuth(12), FMT_INT,   \
         RULE_NONE},                                                                                        \
        {nullptr, "0", F_MAX, nullptr, "F", CP1251("кг"), CP1251("Усилие"), u16_at(14), FMT_INT, RULE_NONE},  \
        {nullptr, "0", Q_MAX, nullptr, "Q", CP1251("т"), CP1251("Масса груза"), per_256(u16_at(16)),        \
         FMT_5_2F, RULE_NONE},                                                                              \
        {nullptr, "0", R_MAX, nullptr, "R", CP1251("м"), CP1251("Вылет"), per_256(u16_at(18)), FMT_5_2F,    \
         RULE_NONE},                                                                                        \
        {nullptr, "0", H_MAX, nullptr, "H", CP1251("м"), CP1251("Высота подъема оголовка"),                 \
         per_256(u16_at(20)), FMT_5_2F, RULE_NONE},                                                         \
        {nullptr, "0", Q_MAX, nullptr, "Qmax", CP1251("т"), CP1251("Максимальная масса груза"),             \
         per_256(u16_at(22)), FMT_5_2F, RULE_NONE},                                                         \
        {"Calc", "0", "100", "90", CP1251("Мз"), "%", CP1251("Степень загрузки"), byte_at(24), FMT_INT,     \
         RULE_NONE},                                                                                        \
        {nullptr, "0", "10", nullptr, "pol", nullptr, CP1251("Кратность запасовки"), byte_at(25, 0x0F),     \
         FMT_INT, RULE_NONE},                                                                               \
        {nullptr, "0", "4", nullptr, "pol2", nullptr, CP1251("Кратность запасовки всп.подъема"),            \
         byte_at(25, 0xF0, 4), FMT_INT, RULE_NONE},                                                         \
        {nullptr, "0", "14", nullptr, CW_NAME, CP1251("т"), CP1251("Масса противовеса"), byte_at(26),       \
         FMT_INT, RULE_NONE, CW_FN},                                                                        \
        {nullptr, KREN_MIN, "3", nullptr, "kren", CP1251("°"), CP1251("Площадка"), byte_at(27), FMT_INT,    \
         RULE_NONE, PLATFORM_FN},                                                                           \
    }

// Each ANALOG_008 expansion yields the fifteen parameters in record order. The arguments are, in
// order: force max, Q max (also used for Qmax), R max and H max; the parameter-3 function; the
// parameter-14 name and function; and the parameter-15 lower limit and function. qvb008_01 allows
// 10000 kg and 250 t, and the later models allow 1000 kg and 36 t.
const Analog_param ANALOG_01[] =
    ANALOG_008("10000", "250", "38", "40", jib_angle_plain, "kontrweigh", counterweight_3, "1", platform_01);
// qvb008_02 uses the signed jib angle, the three-step counterweight and a platform value chosen by
// jib length.
const Analog_param ANALOG_02[] =
    ANALOG_008("1000", "36", "45", "45", jib_angle_signed, "kweigh", counterweight_3, "0", platform_by_jib);
// Differs from ANALOG_02 only in using the two-entry counterweight table.
const Analog_param ANALOG_04[] =
    ANALOG_008("1000", "36", "45", "45", jib_angle_signed, "kweigh", counterweight_2, "0", platform_by_jib);
// Differs from ANALOG_04 only in the four-entry platform function.
const Analog_param ANALOG_05[] =
    ANALOG_008("1000", "36", "45", "45", jib_angle_signed, "kweigh", counterweight_2, "0", platform_05);
// qvb008_03 has the counterweight table of qvb008_02.
const Analog_param* const ANALOG_03 = ANALOG_02;

#undef ANALOG_008

// BIT(caption, byte, bit) fills one Bit_source with a caption, a record byte offset, a bit number
// and a 1. With bit 0 as the lowest, byte 9 bits 6 and 7 are the flag bits 14 and 15 of the
// boom-length word at 8, and byte 11 bits 6 and 7 are those of the jib-length word. Byte 13 bits
// 1-7 are bits 9-15 of the slewing word, so these limitation bits share words with analog values.
#define BIT(caption, byte, bit) {CP1251(caption), byte, bit, 1}

// Bit groups of qvb008_02 and qvb008_04 (qvb008_01 shares all but two).
const Bit_source LIMITS1_02[] = {
    BIT("мин.вылет", 9, 6),       BIT("макс.вылет", 9, 7),      BIT("перегрузка", 11, 6),
    BIT("всп.перегрузка", 11, 7), BIT("крюк вверху", 13, 1),    BIT("крюк внизу", 13, 2),
    BIT("всп.крюк вверху", 13, 3), BIT("всп.крюк внизу", 13, 4), BIT("стрела внизу", 13, 5),
    BIT("потолок", 34, 0),        BIT("стена", 34, 1),          BIT("поворот вправо", 34, 2),
    BIT("поворот влево", 34, 3),
};
// qvb008_01 has the first ten positions.
const Bit_source LIMITS2_02[] = {
    BIT("ЛЭП", 13, 6),          BIT("отказ датчика", 13, 7),     BIT("запрет.режим", 34, 4),
    BIT("уск.ход лебедки", 35, 3), BIT("крен", 34, 5),           BIT("передвижение", 34, 6),
    BIT("монтаж противов.", 34, 7), BIT("температура", 35, 0),   BIT("ветер", 35, 1),
    BIT("положение гусениц", 35, 2), BIT("гусёк &lt;90°", 35, 4),
};
// Starts at byte 28 bit 6, right after the six FLAGS bits 0-5 of the same byte, and runs to byte
// 29 bit 5. NO_SENSOR_02 continues at byte 29 bit 6.
const Bit_source ACTIONS_02[] = {
    BIT("крюк вверх", 28, 6),    BIT("крюк вниз", 28, 7),      BIT("стрела вверх", 29, 0),
    BIT("стрела вниз", 29, 1),   BIT("поворот влево", 29, 2),  BIT("поворот вправо", 29, 3),
    BIT("всп.крюк вверх", 29, 4), BIT("всп.крюк вниз", 29, 5),
};
// Starts at byte 32 bit 4, because bits 0-3 of byte 32 belong to INPUTS_02, and fills all of byte
// 33.
const Bit_source OUTPUTS_02[] = {
    BIT("вкл.гидрооборуд.", 32, 4),   BIT("вкл.платформы", 32, 5),      BIT("разр.крюк вверх", 32, 6),
    BIT("разр.крюк вниз", 32, 7),     BIT("разр.всп.крюк вверх", 33, 0), BIT("разр.всп.крюк вниз", 33, 1),
    BIT("разр.стрела вверх", 33, 2),  BIT("разр.стрела вниз", 33, 3),   BIT("медл.поворот", 33, 4),
    BIT("выкл.нижн.гидр.", 33, 5),    BIT("выкл.поворотов", 33, 6),     BIT("выкл.портала", 33, 7),
};
// qvb008_01 has the positions from 3 on (without the tower inputs).
const Bit_source INPUTS_02[] = {
    BIT("башня 68°", 35, 7),       BIT("башня 75°", 35, 6),        BIT("башня 83°", 35, 5),
    BIT("противовес", 31, 0),      BIT("крюк внизу", 31, 1),       BIT("всп.крюк внизу", 31, 2),
    BIT("стрела внизу", 31, 3),    BIT("передвижение", 31, 4),     BIT("фикс.платформы", 31, 5),
    BIT("гусеницы раздв.", 31, 6), BIT("уск.ход лебедки", 31, 7),  BIT("уск.ход всп.леб.", 32, 0),
    BIT("нижн.гидравлика", 32, 1), BIT("крюк вверху", 32, 2),      BIT("всп.крюк вверху", 32, 3),
};
// The flags are the same in every model.
const Bit_source FLAGS[] = {
    BIT("передвижение", 28, 0), BIT("всп.подъем", 28, 3), BIT("кн.блокировка", 28, 4),
    BIT("настройка", 28, 2),    BIT("монтаж", 28, 5),     BIT("башенное исп.", 28, 1),
};
// Ten entries on byte 29 bits 6-7 and all of byte 30. Bytes 31 and 32 hold INPUTS_02.
const Bit_source NO_SENSOR_02[] = {
    BIT("угол стрелы", 29, 6),    BIT("усилие", 29, 7),      BIT("всп.усилие", 30, 0),
    BIT("угол азимута", 30, 1),   BIT("ЛЭП", 30, 2),         BIT("БВН(1)", 30, 3),
    BIT("БВН(2)", 30, 4),         BIT("скорость ветра", 30, 5), BIT("масса противовеса", 30, 6),
    BIT("угол крена", 30, 7),
};

// qvb008_03.
const Bit_source LIMITS1_03[] = {
    BIT("мин.вылет", 9, 6),        BIT("макс.вылет", 9, 7),       BIT("перегрузка", 11, 6),
    BIT("всп.перегрузка", 11, 7),  BIT("крюк вверху", 13, 1),     BIT("крюк внизу", 13, 2),
    BIT("всп.крюк вверху", 13, 3), BIT("всп.крюк внизу", 13, 4),  BIT("стрела внизу", 13, 5),
    BIT("потолок", 34, 2),         BIT("стена", 34, 3),           BIT("поворот вправо", 34, 4),
    BIT("поворот влево", 34, 5),   BIT("совмещ. подъемов", 35, 7), BIT("ЛЭП", 13, 6),
};
// Its last five entries read byte 36, which exists only in the 37-byte qvb008_03 record. A 36-byte
// record leaves that byte zero.
const Bit_source LIMITS2_03[] = {
    BIT("отказ датчика", 13, 7),      BIT("запрет.режим", 34, 6),       BIT("уск.ход лебедки", 35, 5),
    BIT("крен", 34, 7),               BIT("передвижение", 35, 0),       BIT("монтаж противов.", 35, 1),
    BIT("температура", 35, 2),        BIT("ветер", 35, 3),              BIT("положение гусениц", 35, 4),
    BIT("гусёк &lt;90°", 35, 6),      BIT("масса не настроена", 36, 0), BIT("всп.подъем при монтаже", 36, 1),
    BIT("отказ концевиков", 36, 2),   BIT("управл.башней", 36, 3),      BIT("уг.башни установлен", 36, 4),
};
// Adds two actions at byte 29 bits 6 and 7, which are no-sensor bits in qvb008_02. The no-sensor
// group of this model therefore moves to byte 30 and byte 31 bits 0-1.
const Bit_source ACTIONS_03[] = {
    BIT("крюк вверх", 28, 6),     BIT("крюк вниз", 28, 7),      BIT("стрела вверх", 29, 0),
    BIT("стрела вниз", 29, 1),    BIT("поворот влево", 29, 2),  BIT("поворот вправо", 29, 3),
    BIT("всп.крюк вверх", 29, 4), BIT("всп.крюк вниз", 29, 5),  BIT("передвижение", 29, 6),
    BIT("фикс.пов.платформы", 29, 7),
};
// Uses byte 33 bits 3-7 and byte 34 bits 0-1. Byte 33 bits 0-2 are the tower inputs of this model,
// and the limitations begin at byte 34 bit 2.
const Bit_source OUTPUTS_03[] = {
    BIT("разр.действий", 33, 3),    BIT("разр.пов. и портала", 33, 4), BIT("режим фикс.платф.", 33, 5),
    BIT("уск.ход осн.леб.", 33, 6), BIT("уск.ход всп.леб.", 33, 7),    BIT("фикс.пов.платформы", 34, 0),
    BIT("медл.поворот", 34, 1),
};
// Seventeen entries, all used by DIGITAL_03. The tower inputs sit at byte 33 bits 0-2 here instead
// of byte 35, and the list continues from byte 31 bit 2.
const Bit_source INPUTS_03[] = {
    BIT("башня 68°", 33, 0),         BIT("башня 75°", 33, 1),         BIT("башня 83°", 33, 2),
    BIT("противовес", 31, 2),        BIT("крюк внизу", 31, 3),        BIT("всп.крюк внизу", 31, 4),
    BIT("стрела внизу", 31, 5),      BIT("платформа зафикс.", 31, 6), BIT("гусеницы раздв.", 31, 7),
    BIT("уск.ход лебедки", 32, 0),   BIT("уск.ход всп.леб.", 32, 1),  BIT("крюк вверху", 32, 2),
    BIT("всп.крюк вверху", 32, 3),   BIT("разр.движ.башни", 32, 4),   BIT("гусёк &lt;90°", 32, 5),
    BIT("упр.режимом платф.", 32, 6), BIT("упр.фикс.платф.", 32, 7),
};
// All of byte 30 plus byte 31 bits 0-1, listed out of bit order. INPUTS_03 picks up at byte 31 bit
// 2.
const Bit_source NO_SENSOR_03[] = {
    BIT("угол стрелы", 30, 4),    BIT("усилие", 30, 2),         BIT("всп.усилие", 30, 3),
    BIT("угол азимута", 30, 5),   BIT("ЛЭП", 30, 6),            BIT("БВН(1)", 30, 0),
    BIT("БВН(2)", 30, 1),         BIT("скорость ветра", 30, 7), BIT("масса противовеса", 31, 0),
    BIT("угол крена", 31, 1),
};

// qvb008_05.
const Bit_source LIMITS1_05[] = {
    BIT("температура ГС", 13, 7),  BIT("мин.вылет", 9, 6),         BIT("макс.вылет", 9, 7),
    BIT("перегрузка", 11, 6),      BIT("всп.перегрузка", 11, 7),   BIT("крюк вверху", 13, 1),
    BIT("крюк внизу", 13, 2),      BIT("всп.крюк вверху", 13, 3),  BIT("всп.крюк внизу", 13, 4),
    BIT("потолок", 32, 7),         BIT("стена", 33, 0),            BIT("поворот вправо", 33, 1),
    BIT("поворот влево", 33, 2),   BIT("совмещ. подъемов", 34, 3), BIT("ЛЭП", 13, 5),
};
// Fifteen entries on byte 13 bit 6 and bytes 33-35. Byte 35 bit 1 ("поворот") is the one entry not
// present in LIMITS2_03.
const Bit_source LIMITS2_05[] = {
    BIT("отказ датчика", 13, 6),      BIT("запрет.режим", 33, 3),       BIT("уск.ход лебедки", 34, 1),
    BIT("крен", 33, 4),               BIT("передвижение", 33, 5),       BIT("поворот", 35, 1),
    BIT("температура", 33, 6),        BIT("ветер", 33, 7),              BIT("положение гусениц", 34, 0),
    BIT("гусёк &lt;90°", 34, 2),      BIT("масса не настроена", 34, 4), BIT("всп.подъем при монтаже", 34, 5),
    BIT("отказ концевиков", 34, 6),   BIT("управл.башней", 34, 7),      BIT("уг.башни установлен", 35, 0),
};
// The list starts with byte 29 bit 6 before byte 28 bit 6, so entry order here need not follow bit
// order.
const Bit_source ACTIONS_05[] = {
    BIT("передвижение", 29, 6),   BIT("крюк вверх", 28, 6),     BIT("крюк вниз", 28, 7),
    BIT("стрела вверх", 29, 0),   BIT("стрела вниз", 29, 1),    BIT("поворот влево", 29, 2),
    BIT("поворот вправо", 29, 3), BIT("всп.крюк вверх", 29, 4), BIT("всп.крюк вниз", 29, 5),
};
// Three outputs on byte 32 bits 4-6. Bit 7 of that byte is a LIMITS1_05 entry.
const Bit_source OUTPUTS_05[] = {
    BIT("разр.действий", 32, 4), BIT("монтажный режим", 32, 5), BIT("медл.поворот", 32, 6),
};
// Runs downward from byte 32 bit 3 to byte 30 bit 7.
const Bit_source INPUTS_05[] = {
    BIT("башня 68°", 32, 1),          BIT("башня 75°", 32, 2),         BIT("башня 83°", 32, 3),
    BIT("гусёк &lt;90°", 32, 0),      BIT("разр.движ.башни", 31, 7),   BIT("всп.крюк вверху", 31, 6),
    BIT("крюк вверху", 31, 5),        BIT("уск.ход всп.леб.", 31, 4),  BIT("уск.ход лебедки", 31, 3),
    BIT("гусеницы раздв.", 31, 2),    BIT("платформа зафикс.", 31, 1), BIT("всп.крюк внизу", 31, 0),
    BIT("крюк внизу", 30, 7),
};
// Eight entries: byte 29 bit 7 and byte 30 bits 0-6. Byte 30 bit 7 is already an input.
const Bit_source NO_SENSOR_05[] = {
    BIT("угол стрелы", 30, 2),  BIT("усилие", 30, 0), BIT("всп.усилие", 30, 1), BIT("угол азимута", 30, 3),
    BIT("ЛЭП", 30, 4),          BIT("СМ5", 29, 7),    BIT("скорость ветра", 30, 5), BIT("угол крена", 30, 6),
};

#undef BIT

// Digital parameter with (qvb008_01, _02, _04) or without (_03, _05) Length.
#define LIST(length, title, bits, first, count) {length, CP1251(title), (bits) + (first), u8(count)}
// WHOLE takes the count from std::size, so adding a bit keeps the count right. A Length string
// written by hand does not change with it.
#define WHOLE(length, title, bits) LIST(length, title, bits, 0, std::size(bits))

// qvb008_01 reuses the qvb008_02 arrays in part. LIMITS2_02 contributes entries 0-9 and drops the
// last one; INPUTS_02 contributes 12 entries from index 3, skipping the three tower inputs. Those
// arrays must keep that order, and 3 + 12 = 15 must stay within INPUTS_02. The Length strings 13,
// 10, 8, 12, 12, 6 and 10 equal the counts.
const Digital_param DIGITAL_01[] = {
    WHOLE("13", "Ограничения1", LIMITS1_02),
    LIST("10", "Ограничения2", LIMITS2_02, 0, 10),
    WHOLE("8", "Действия", ACTIONS_02),
    WHOLE("12", "Выходы", OUTPUTS_02),
    LIST("12", "Входы", INPUTS_02, 3, 12),
    WHOLE("6", "Флаги", FLAGS),
    WHOLE("10", "Нет датчика", NO_SENSOR_02),
};
// Shared by qvb008_02 and qvb008_04. Here the Length strings 13, 11, 8, 12, 15, 6 and 10 equal the
// full array sizes.
const Digital_param DIGITAL_02[] = {
    WHOLE("13", "Ограничения1", LIMITS1_02),
    WHOLE("11", "Ограничения2", LIMITS2_02),
    WHOLE("8", "Действия", ACTIONS_02),
    WHOLE("12", "Выходы", OUTPUTS_02),
    WHOLE("15", "Входы", INPUTS_02),
    WHOLE("6", "Флаги", FLAGS),
    WHOLE("10", "Нет датчика", NO_SENSOR_02),
};
// Passes nullptr for every Length, and the titles carry a space before the digit, unlike
// DIGITAL_01 and DIGITAL_02.
const Digital_param DIGITAL_03[] = {
    WHOLE(nullptr, "Ограничения 1", LIMITS1_03),
    WHOLE(nullptr, "Ограничения 2", LIMITS2_03),
    WHOLE(nullptr, "Действия", ACTIONS_03),
    WHOLE(nullptr, "Выходы", OUTPUTS_03),
    WHOLE(nullptr, "Входы", INPUTS_03),
    WHOLE(nullptr, "Флаги", FLAGS),
    WHOLE(nullptr, "Нет датчика", NO_SENSOR_03),
};
// Same shape as DIGITAL_03, with the qvb008_05 arrays; seven groups, as table_008 requires.
const Digital_param DIGITAL_05[] = {
    WHOLE(nullptr, "Ограничения 1", LIMITS1_05),
    WHOLE(nullptr, "Ограничения 2", LIMITS2_05),
    WHOLE(nullptr, "Действия", ACTIONS_05),
    WHOLE(nullptr, "Выходы", OUTPUTS_05),
    WHOLE(nullptr, "Входы", INPUTS_05),
    WHOLE(nullptr, "Флаги", FLAGS),
    WHOLE(nullptr, "Нет датчика", NO_SENSOR_05),
};

#undef WHOLE
#undef LIST

// Keeps the %SYSTEM_NAME% token as written, like the title set in table_008; all five tables share
// it.
const char* const DESCRIPTION_008 = CP1251("Прибор безопасности крана %SYSTEM_NAME%");

constexpr u8 ANALOG_COUNT = 15;
// Only ANALOG_01 and ANALOG_05 are checked. ANALOG_02 and ANALOG_04 come from the same macro and
// ANALOG_03 is ANALOG_02, so each holds fifteen entries.
static_assert(std::size(ANALOG_01) == ANALOG_COUNT && std::size(ANALOG_05) == ANALOG_COUNT);

// t{} zero-fills the fields not set here. digital_count is fixed at 7 because each DIGITAL_ array
// has seven groups; adding a group to one of them means changing this. bitlist_deeper is false
// here, whereas the qvb009 tables set it true.
Device_table table_008(const char* file_name, const Analog_param* analog, const Digital_param* digital) {
    Device_table t{};
    t.file_name = file_name;
    t.title = "%SYSTEM_NAME%";
    t.description = DESCRIPTION_008;
    t.analog = analog;
    t.analog_count = ANALOG_COUNT;
    t.digital = digital;
    t.digital_count = 7;
    t.bitlist_deeper = false;
    return t;
}

} // namespace

// These tables are built by a function call, so they are filled during dynamic initialization.
// Code in another file's static initializers may find them still zero.
const Device_table QVB008_01_TABLE = table_008("008-01.xml", ANALOG_01, DIGITAL_01);
const Device_table QVB008_02_TABLE = table_008("008-02.xml", ANALOG_02, DIGITAL_02);
// qvb008_03 gets its own digital groups but the analog entries of qvb008_02.
const Device_table QVB008_03_TABLE = table_008("008-03.xml", ANALOG_03, DIGITAL_03);
// qvb008_04 shares the digital groups of qvb008_02 and differs only in its analog array.
const Device_table QVB008_04_TABLE = table_008("008-04.xml", ANALOG_04, DIGITAL_02);
const Device_table QVB008_05_TABLE = table_008("008-05.xml", ANALOG_05, DIGITAL_05);

// Each kit's frame function forwards to table_frame_value with its own table. Fifteen analog and
// seven digital entries give the 22 parameter numbers that n can take.
int qvb008_01_frame_value(char* out, u8 n, const u8* record) { return table_frame_value(QVB008_01_TABLE, out, n, record); }
int qvb008_02_frame_value(char* out, u8 n, const u8* record) { return table_frame_value(QVB008_02_TABLE, out, n, record); }
int qvb008_03_frame_value(char* out, u8 n, const u8* record) { return table_frame_value(QVB008_03_TABLE, out, n, record); }
int qvb008_04_frame_value(char* out, u8 n, const u8* record) { return table_frame_value(QVB008_04_TABLE, out, n, record); }
int qvb008_05_frame_value(char* out, u8 n, const u8* record) { return table_frame_value(QVB008_05_TABLE, out, n, record); }

// Each writer forwards its table to table_write_param_descr, which receives the table's file name
// such as "008-01.xml".
int qvb008_01_write_param_descr(const char* dir, char* name_out) { return table_write_param_descr(QVB008_01_TABLE, dir, name_out); }
int qvb008_02_write_param_descr(const char* dir, char* name_out) { return table_write_param_descr(QVB008_02_TABLE, dir, name_out); }
int qvb008_03_write_param_descr(const char* dir, char* name_out) { return table_write_param_descr(QVB008_03_TABLE, dir, name_out); }
int qvb008_04_write_param_descr(const char* dir, char* name_out) { return table_write_param_descr(QVB008_04_TABLE, dir, name_out); }
int qvb008_05_write_param_descr(const char* dir, char* name_out) { return table_write_param_descr(QVB008_05_TABLE, dir, name_out); }
