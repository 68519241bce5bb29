// Device code of qvb003_01_MRDA610_20 (aerial-lift safety control system)
// and qvb005_01_MRDA600 (crane control system): frame values and parameter
// descriptions, both run from one table per model.
//
// Frame record of qvb003_01 (sections "tpchr" and "tp", at least 36 bytes):
// packed time at 0; boom angle s16 at 4 and boom length (bits 0-13) at 6,
// both x 256; cradle loading byte 8 (bits 0-6); reach at 10 (bits 0-12,
// x 256); azimuth at 12 (bits 0-7, bit 8 the sign); raw sensor values at 14
// to 23; buttons, inputs, supports and outputs in bits of bytes 7 to 26 and
// 35; the eight handle axes as signed bytes at 27 to 34.
//
// Frame record of qvb005_01 (at least 25 bytes): packed time at 0; boom and
// jib angles at 4 and 6 (bits 0-14, x 256), boom length at 8 (bits 0-13,
// x 256), jib length byte 10 (x 256), flags byte 11, azimuth byte 12 with
// its sign in bit 0 of byte 13, reeving (bits 1-4) and support contour
// (bits 5-6) in byte 13, force at 14, load, reach, height and maximum load
// at 16 to 22 (x 256), degree of loading byte 24.

#include <iterator>

#include "device_table.h"
#include "kit/cp1251.h"
#include "mrda_lift/mrda_lift.h"

namespace mrda_lift {

using namespace vtk500;

namespace {

// ---------------------------------------------------------------------------
// qvb003_01_MRDA610_20

// Bits 0-7 of the word, negated when bit 8 is set.
constexpr Value_source azimuth_sign_bit8(u8 offset) { return u16_at(offset, 0x00FF); }

// A value of four 2-bit fields, one decimal digit each, first to last.
int two_bit_digits(char* out, const u8* record, const Bit_source (&fields)[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = char('0' + ((record[fields[i].byte] >> fields[i].shift) & 3u));
    out[4] = 0;
    return 4;
}

// Interlocks of the left and right handle: 26.2:2 25.6:2 26.0:2 25.4:2 and
// 35.2:2 26.6:2 35.0:2 26.4:2.
const Bit_source LOCK_LEFT[4] = {{"", 26, 2, 2}, {"", 25, 6, 2}, {"", 26, 0, 2}, {"", 25, 4, 2}};
const Bit_source LOCK_RIGHT[4] = {{"", 35, 2, 2}, {"", 26, 6, 2}, {"", 35, 0, 2}, {"", 26, 4, 2}};
int lock_left(char* out, const u8* record) { return two_bit_digits(out, record, LOCK_LEFT); }
int lock_right(char* out, const u8* record) { return two_bit_digits(out, record, LOCK_RIGHT); }

#define HANDLE(offset, name, ei, title) \
    {nullptr, "-100", "100", nullptr, name, ei, CP1251(title), byte_at(offset), FMT_INT, RULE_SIGNED}

const Analog_param ANALOG_003[] = {
    /* 0 */ {"Calc", "-20", "90", nullptr, "UgStr", CP1251("град"), CP1251("Угол наклона стрелы"),
             per_256(u16_at(4)), FMT_5_2F, RULE_SIGNED},
    /* 1 */ {"Calc", "0", "70", nullptr, "Lengh", CP1251("м"), CP1251("Длина стрелы"), boom_length(6), FMT_5_2F,
             RULE_NONE},
    /* 2 */ {"Calc", "0", "126", "110", "Q", "%", CP1251("Степень загрузки люльки"), byte_at(8, 0x7F), FMT_INT,
             RULE_NONE},
    /* 3 */ {"Calc", "0.1", "40", "12", "R", CP1251("м"), CP1251("Вылет основной секции"),
             per_256(u16_at(10, 0x1FFF)), FMT_5_2F, RULE_NONE, nullptr, "0.5"},
    /* 4 */ {"Calc", "-180", "180", nullptr, "Azimut", CP1251("град"), CP1251("Азимут"), azimuth_sign_bit8(12),
             FMT_INT, RULE_SIGN_ABOVE_MASK},
    /* 5 */ {nullptr, "0", "1022", nullptr, "dats_ugaz", "", CP1251("Азимут с датчика"), u16_at(14, 0x03FF),
             FMT_INT, RULE_NONE},
    /* 6 */ {nullptr, "0", "30", nullptr, "dats_wind", CP1251("м/с"), CP1251("Скорость ветра"),
             per_256(u16_at(16, 0x3FFF)), FMT_5_2F, RULE_NONE},
    /* 7 */ {nullptr, "0", "1000", nullptr, "dats_force", CP1251("кг"), CP1251("Усилие с датчика"),
             u16_at(18, 0x03FF), FMT_INT, RULE_NONE},
    /* 8 */ {nullptr, "0", "110", nullptr, "dats_ugstr", CP1251("град"), CP1251("Угол с датчика"),
             per_256(u16_at(20)), FMT_5_2F, RULE_NONE},
    /* 9 */ {nullptr, "1", "4096", nullptr, "dats_lenght", "", CP1251("Длина с датчика"), u16_at(22, 0x0FFF),
             FMT_INT, RULE_NONE},
    /* 10 */ HANDLE(27, "left_ac_up", "%", "Левая верхняя рукоятка, ось АС"),
    /* 11 */ HANDLE(28, "left_bd_up", "%", "Левая верхняя рукоятка, ось BD"),
    /* 12 */ HANDLE(29, "left_ac_down", "%", "Левая нижняя рукоятка, ось АС"),
    /* 13 */ HANDLE(30, "left_bd_down", "%", "Левая нижняя рукоятка, ось BD"),
    /* 14 */ {nullptr, "0", "3333", nullptr, "lock_left", "", CP1251("Блокировки по левой рукоятке"), {}, FMT_INT,
              RULE_NONE, lock_left},
    /* 15 */ HANDLE(31, "right_ac_up", "", "Правая верхняя рукоятка, ось АС"),
    /* 16 */ HANDLE(32, "right_bd_up", "", "Правая верхняя рукоятка, ось BD"),
    /* 17 */ HANDLE(33, "right_ac_down", "", "Правая нижняя рукоятка, ось АС"),
    /* 18 */ HANDLE(34, "right_bd_down", "", "Правая нижняя рукоятка, ось BD"),
    /* 19 */ {nullptr, "0", "3333", nullptr, "lock_right", "", CP1251("Блокировки по правой рукоятке"), {}, FMT_INT,
              RULE_NONE, lock_right},
};

#undef HANDLE

// Bit lists in ascending Position (the value's last character first).
const Bit_source BUTTONS[] = {
    {CP1251("вкл.доп.пульта"), 13, 1, 1},   {CP1251("пуск двиг.(верх)"), 7, 6, 1},
    {CP1251("пуск двиг.(низ)"), 11, 6, 1},  {CP1251("вых. пуска"), 15, 2, 1},
    {CP1251("выкл.двиг.(верх)"), 7, 7, 1},  {CP1251("выкл.двиг.(низ)"), 11, 7, 1},
    {CP1251("вых.выкл.двиг."), 15, 3, 1},
};
const Bit_source BUTTONS_LEFT[] = {
    {CP1251("№1 (верх)"), 15, 5, 1}, {CP1251("№1 (низ)"), 17, 6, 1}, {CP1251("№1"), 24, 2, 1},
    {CP1251("Вых. звук"), 15, 4, 1}, {CP1251("№2 (верх)"), 15, 6, 1}, {CP1251("№2 (низ)"), 17, 7, 1},
    {CP1251("№2"), 24, 3, 1},        {CP1251("№3 (верх)"), 15, 7, 1}, {CP1251("№3 (низ)"), 19, 2, 1},
    {CP1251("№3"), 24, 4, 1},
};
const Bit_source BUTTONS_RIGHT[] = {
    {CP1251("№1 (верх)"), 19, 4, 1}, {CP1251("№1 (низ)"), 19, 7, 1}, {CP1251("№1"), 25, 1, 1},
    {CP1251("№2 (верх)"), 19, 5, 1}, {CP1251("№2 (низ)"), 23, 4, 1}, {CP1251("№2"), 25, 2, 1},
    {CP1251("№3 (верх)"), 19, 6, 1}, {CP1251("№3 (низ)"), 23, 5, 1}, {CP1251("№3"), 25, 3, 1},
};
const Bit_source INPUTS[] = {
    {CP1251("совм.осей"), 8, 7, 1}, {CP1251("трансп.положение"), 11, 5, 1}, {CP1251("лоб.удар"), 19, 3, 1},
};
const Bit_source SUPPORTS[] = {
    {"support1", 13, 2, 1}, {"support2", 13, 3, 1},   {"support3", 13, 4, 1},
    {"support4", 13, 5, 1}, {"front_axle", 13, 6, 1}, {"rear_axle", 13, 7, 1},
};
// The left group's axis letters are Cyrillic А and С, the right group's Latin.
const Bit_source OUTPUTS_LEFT[] = {
    {CP1251("вкл.ось А"), 23, 6, 1}, {CP1251("вкл.ось С"), 24, 0, 1},
    {CP1251("вкл.ось B"), 23, 7, 1}, {CP1251("вкл.ось D"), 24, 1, 1},
};
const Bit_source OUTPUTS_RIGHT[] = {
    {CP1251("вкл.ось A"), 24, 5, 1}, {CP1251("вкл.ось C"), 24, 7, 1},
    {CP1251("вкл.ось B"), 24, 6, 1}, {CP1251("вкл.ось D"), 25, 0, 1},
};

#define DIGITAL(length, title, bits) {length, CP1251(title), bits, u8(std::size(bits))}

const Digital_param DIGITAL_003[] = {
    /* 0 */ DIGITAL("7", "Кнопки", BUTTONS),
    /* 1 */ DIGITAL("10", "Кнопки ЛР", BUTTONS_LEFT),
    /* 2 */ DIGITAL("9", "Кнопки ПР", BUTTONS_RIGHT),
    /* 3 */ DIGITAL("3", "Входы", INPUTS),
    /* 4 */ DIGITAL("6", "Опоры", SUPPORTS),
    /* 5 */ DIGITAL("4", "Выходы ЛР", OUTPUTS_LEFT),
    /* 6 */ DIGITAL("4", "Выходы ПР", OUTPUTS_RIGHT),
};

constexpr Param_slot A(u8 i) { return {false, i}; }
constexpr Param_slot D(u8 i) { return {true, i}; }

// IDs 1..27: ten measured values, the button, input and support groups, the
// left handles with their outputs and interlocks, then the right ones.
const Param_slot ORDER_003[PARAMS_003_01] = {
    A(0),  A(1),  A(2),  A(3),  A(4),  A(5),  A(6),  A(7),  A(8),  A(9),   // 1-10
    D(0),  D(1),  D(2),  D(3),  D(4),                                      // 11-15
    A(10), A(11), A(12), A(13), D(5),  A(14),                              // 16-21
    A(15), A(16), A(17), A(18), D(6),  A(19),                              // 22-27
};

const Device_table TABLE_003 = {
    .file_name = "003-01.xml",
    .title = "%SYSTEM_NAME%",
    .description = CP1251("Система безопасного управления и контроля автоподъемниками"),
    .analog = ANALOG_003,
    .analog_count = u8(std::size(ANALOG_003)),
    .digital = DIGITAL_003,
    .digital_count = u8(std::size(DIGITAL_003)),
    .bitlist_deeper = true,
    .order = ORDER_003,
    .order_count = u8(std::size(ORDER_003)),
};

// ---------------------------------------------------------------------------
// qvb005_01_MRDA600

const Analog_param ANALOG_005[] = {
    {nullptr, "0", "125", nullptr, "UgStr", CP1251("град"), CP1251("Угол подъема стрелы"),
     per_256(u16_at(4, 0x7FFF)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "63", nullptr, "LStr", CP1251("м"), CP1251("Длина стрелы"), boom_length(8), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "125", nullptr, "UgStr", CP1251("град"), CP1251("Угол подъема гуська"),
     per_256(u16_at(6, 0x7FFF)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "63", nullptr, "LStr", CP1251("м"), CP1251("Длина гуська"), per_256(byte_at(10)), FMT_5_2F,
     RULE_NONE},
    // Byte 12, negated when bit 0 of byte 13 (bit 8 of the word) is set.
    {nullptr, "0", "360", nullptr, "g", CP1251("град"), CP1251("Угол азимута"), u16_at(12, 0x00FF), FMT_INT,
     RULE_SIGN_ABOVE_MASK},
    {nullptr, nullptr, nullptr, nullptr, CP1251("Nп"), "", CP1251("Кратность запасовки полиспаста"),
     byte_at(13, 0x1E, 1), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, CP1251("Nк"), "", CP1251("Код опорного контура"), byte_at(13, 0x60, 5),
     FMT_INT, RULE_NONE},
    {nullptr, "0", "1000", nullptr, "F", CP1251("кг"), CP1251("Усилие"), u16_at(14), FMT_INT, RULE_NONE},
    {"Calc", "0", "50", nullptr, "Q", CP1251("т"), CP1251("Масса груза"), per_256(u16_at(16)), FMT_5_2F, RULE_NONE},
    {"Calc", "0", "40", nullptr, "R", CP1251("м"), CP1251("Вылет"), per_256(u16_at(18)), FMT_5_2F, RULE_NONE},
    {"Calc", "0", "50", nullptr, "H", CP1251("м"), CP1251("Высота подъема оголовка"), per_256(u16_at(20)), FMT_5_2F,
     RULE_NONE},
    {"Calc", "0", "40", nullptr, "Qmax", CP1251("т"), CP1251("Максимальная масса груза"), per_256(u16_at(22)),
     FMT_5_2F, RULE_NONE},
    {"Calc", "0", "100", "90", CP1251("Мз"), "%", CP1251("Степень загрузки"), byte_at(24), FMT_INT, RULE_NONE},
};

const Bit_source MODE[] = {
    {CP1251("вспом.подъем"), 13, 7, 1}, {CP1251("башенное исполн."), 11, 5, 1},
    {CP1251("стрел.оборуд."), 11, 4, 1}, {CP1251("настройка"), 5, 7, 1},
};
const Bit_source OUTPUTS[] = {{"OUT1", 11, 2, 1}, {"OUT2", 11, 3, 1}, {"OUT3", 11, 0, 1}};
const Bit_source FLAGS[] = {
    {CP1251("макс.вылет"), 11, 7, 1}, {CP1251("мин.вылет"), 11, 6, 1}, {CP1251("ЛЭП"), 11, 1, 1},
};

const Digital_param DIGITAL_005[] = {
    DIGITAL("4", "Режим работы", MODE),
    DIGITAL("3", "Выходы", OUTPUTS),
    DIGITAL("3", "Флаги", FLAGS),
};

#undef DIGITAL

const Device_table TABLE_005 = {
    .file_name = "005-01.xml",
    .title = "%SYSTEM_NAME%",
    .description = CP1251("Система управления %SYSTEM_NAME%"),
    .analog = ANALOG_005,
    .analog_count = u8(std::size(ANALOG_005)),
    .digital = DIGITAL_005,
    .digital_count = u8(std::size(DIGITAL_005)),
    .bitlist_deeper = true,
};

static_assert(std::size(ANALOG_005) + std::size(DIGITAL_005) == PARAMS_005_01);

} // namespace

int frame_value_003_01(char* out, u8 n, const u8* record) { return table_frame_value(TABLE_003, out, n, record); }
int frame_value_005_01(char* out, u8 n, const u8* record) { return table_frame_value(TABLE_005, out, n, record); }

int write_param_descr_003_01(const char* dir, char* name_out) {
    return table_write_param_descr(TABLE_003, dir, name_out);
}
int write_param_descr_005_01(const char* dir, char* name_out) {
    return table_write_param_descr(TABLE_005, dir, name_out);
}

} // namespace mrda_lift
