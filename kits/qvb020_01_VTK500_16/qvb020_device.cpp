// Frame record of qvb020_01 (30 bytes):
//   0  packed time
//   4  u16 bits 0-14: (boom angle + 20) x 256; bit 15: action "ускоренный ход"
//   6  u16 bits 0-13: boom length x 256; byte 7 bits 6, 7: flags
//   8  u16 bits 0-8: azimuth; byte 9 bits 1-3: support contour, 4-7: boom equipment
//  10  u16 bits 0-14: piston pressure x 256 / 6.25; bit 15: output 1
//  12  u16 bits 0-14: rod pressure x 256 / 6.25; bit 15: output 2
//  14, 16, 18, 20  u16: load, reach, boom head height, max. load, x 256
//  22  u8 degree of loading, %
//  23  u8 bits 0-3: reeving multiplicity, 4-7: limits
//  24  u8 actions
//  25  u8 limits
//  26  u8 engine speed / 10
//  27  u8 oil temperature + 40
//  28, 29  u8 longitudinal and transverse tilt
//
// qvb020_02 (32 bytes) has the counterweight mass x 256 as a u16 at 22;
// every field from 22 on lies two bytes further.
#include "qvb020_device.h"

#include <algorithm>

#include "kit/cp1251.h"

using namespace vtk500;

namespace {

// The 17 qvb020_01 analog entries. The ones at offset 22 and above (load degree 22, engine speed
// 26, oil temperature 27, tilts 28 and 29) are the ones qvb020_02 relocates.
const Analog_param ANALOG_01[] = {
    {nullptr, "-20", "105", nullptr, "UgStr", CP1251("°"), CP1251("Угол подъема стрелы"),
     boom_angle_20(4), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "63", nullptr, "LStr", CP1251("м"), CP1251("Длина стрелы"),
     boom_length(6), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "360", nullptr, "g", CP1251("°"), CP1251("Угол азимута"),
     azimuth(8), FMT_INT, RULE_NONE},
    {nullptr, "0", "500", nullptr, "Pp", CP1251("атм"), CP1251("Поршневое давление"),
     pressure(10), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "500", nullptr, "Psh", CP1251("атм"), CP1251("Штоковое давление"),
     pressure(12), FMT_5_2F, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, CP1251("Nп"), "", CP1251("Кратность запасовки полиспаста"),
     byte_at(23, 0x0F), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, "Nstr", "", CP1251("Код стрелового оборудования"),
     byte_at(9, 0xF0, 4), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, CP1251("Nк"), "", CP1251("Код опорного контура"),
     byte_at(9, 0x0E, 1), FMT_INT, RULE_NONE},
    {"Calc", "0", "100", nullptr, "Q", CP1251("т"), CP1251("Масса груза"),
     per_256(u16_at(14)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "50", nullptr, "R", CP1251("м"), CP1251("Вылет"),
     per_256(u16_at(16)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "50", nullptr, "H", CP1251("м"), CP1251("Высота подъема оголовка"),
     per_256(u16_at(18)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "100", nullptr, "Qmax", CP1251("т"), CP1251("Максимальная масса груза"),
     per_256(u16_at(20)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "100", "90", CP1251("Мз"), "%", CP1251("Степень загрузки"),
     byte_at(22), FMT_INT, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "1400", "1300", "Rpm", CP1251("об/мин"), CP1251("Скорость вращения двигателя"),
     engine_speed(26), FMT_INT, RULE_ALL_ONES_ZERO},
    {"Calc", "-40", "150", nullptr, "Tmgs", CP1251("°C"), CP1251("Температура масла г.с."),
     oil_temperature(27), FMT_INT, RULE_ALL_ONES_ZERO},
    {"Calc", "-20", "20", nullptr, "Kren X", CP1251("°"), CP1251("Угол крена продольный"),
     tilt(28), FMT_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "-20", "20", nullptr, "Kren Y", CP1251("°"), CP1251("Угол крена поперечный"),
     tilt(29), FMT_2F, RULE_ALL_ONES_ZERO},
};

// Exists only in qvb020_02 and is appended as its 18th analog entry. Its offset 22 is already in
// qvb020_02 terms, so it never passes through moved().
const Analog_param COUNTERWEIGHT = {
    "Calc", "0", "255", nullptr, "KW", CP1251("т"), CP1251("Масса противовеса"),
    per_256(u16_at(22)), FMT_2F, RULE_ALL_ONES_ZERO};

// The first action is byte 5 bit 7, which is bit 15 of the little-endian boom-angle word at 4. The
// other eight are all bits of byte 24, giving the group's 9.
const Bit_source ACTIONS_01[] = {
    {CP1251("ускоренный ход"), 5, 7, 1},    {CP1251("поворот влево"), 24, 7, 1},
    {CP1251("поворот вправо"), 24, 6, 1},   {CP1251("втягивание стрелы"), 24, 3, 1},
    {CP1251("выдвижение стрелы"), 24, 2, 1}, {CP1251("стрела вниз"), 24, 1, 1},
    {CP1251("стрела вверх"), 24, 0, 1},     {CP1251("лебедка вниз"), 24, 5, 1},
    {CP1251("лебедка вверх"), 24, 4, 1},
};

// Twelve limits, taken from bytes 25 and 23. Only bits 4 to 7 of byte 23 are used here, since its
// low nibble is the reeving multiplicity.
const Bit_source LIMITS_01[] = {
    {CP1251("\"вправо\""), 25, 2, 1},   {CP1251("\"влево\""), 25, 3, 1},
    {CP1251("\"стена\""), 25, 1, 1},    {CP1251("\"потолок\""), 25, 0, 1},
    {CP1251("отказ датчика"), 23, 6, 1}, {CP1251("ЛЭП"), 23, 5, 1},
    {CP1251("запрещ.режим"), 23, 4, 1}, {CP1251("крюк внизу"), 25, 7, 1},
    {CP1251("крюк вверху"), 25, 6, 1},  {CP1251("макс.вылет"), 25, 5, 1},
    {CP1251("мин.вылет"), 25, 4, 1},    {CP1251("перегрузка"), 23, 7, 1},
};

// Bits 7 and 6 of byte 7 are the top bits of the boom-length word at 6. They lie below 22, so both
// layouts share this group.
const Bit_source FLAGS[] = {
    {CP1251("оператор"), 7, 7, 1},
    {CP1251("настройка"), 7, 6, 1},
};

// Outputs 2 and 1 are bit 15 of the pressure words at 12 and 10.
const Bit_source OUTPUTS[] = {
    {CP1251("вых. 2"), 13, 7, 1},
    {CP1251("вых. 1"), 11, 7, 1},
};

const Digital_param DIGITAL_01[] = {
    {"9", CP1251("Действия"), ACTIONS_01, u8(std::size(ACTIONS_01))},
    {"12", CP1251("Ограничения"), LIMITS_01, u8(std::size(LIMITS_01))},
    {"2", CP1251("Флаги"), FLAGS, u8(std::size(FLAGS))},
    {"2", CP1251("Выходы"), OUTPUTS, u8(std::size(OUTPUTS))},
};

// qvb020_02: the qvb020_01 layout with the counterweight word inserted at 22.
enum { INSERT_AT = 22, INSERT_SIZE = 2 };
// Shifts offsets at or after the inserted word. For example, moved(20) = 20, moved(22) = 24 and
// moved(29) = 31, the last byte of the 32-byte record. No qvb020_01 offset exceeds 29, so the u8
// cannot overflow.
constexpr u8 moved(u8 offset) { return offset >= INSERT_AT ? u8(offset + INSERT_SIZE) : offset; }

// ANALOG_02 has one slot more than ANALOG_01, for the counterweight.
enum { ANALOG_01_COUNT = std::size(ANALOG_01) };
// These arrays are not const because they start zeroed and are filled by the lambda below. The
// tables point at them rather than copying them.
Analog_param ANALOG_02[ANALOG_01_COUNT + 1];
Bit_source ACTIONS_02[std::size(ACTIONS_01)];
Bit_source LIMITS_02[std::size(LIMITS_01)];

// Runs once during this file's dynamic initialization, before QVB020_02_TABLE's entries hold
// anything but zeros. Only offsets and byte numbers change. Captions, ranges, formats, rules and
// scaling are copied as they are.
[[maybe_unused]] const bool layout_02_built = [] {
    for (int i = 0; i < ANALOG_01_COUNT; ++i) {
        ANALOG_02[i] = ANALOG_01[i];
        // For example, engine_speed at 26 becomes 28, and the tilts at 28 and 29 become 30 and 31.
        // The entries from 4 to 20 keep their offsets.
        ANALOG_02[i].source.offset = moved(ANALOG_01[i].source.offset);
    }
    // The counterweight is stored after the loop, so its offset of 22 is not shifted.
    ANALOG_02[ANALOG_01_COUNT] = COUNTERWEIGHT;
    std::copy(std::begin(ACTIONS_01), std::end(ACTIONS_01), ACTIONS_02);
    // The accelerated-travel bit in byte 5 stays put, and the eight bits of byte 24 move to byte
    // 26.
    for (Bit_source& b : ACTIONS_02) b.byte = moved(b.byte);
    std::copy(std::begin(LIMITS_01), std::end(LIMITS_01), LIMITS_02);
    // Limit bits in byte 23 move to 25, and those in byte 25 move to 27.
    for (Bit_source& b : LIMITS_02) b.byte = moved(b.byte);
    return true;
}();

// The action and limit groups point at the relocated copies. Flags (byte 7) and outputs (bytes 11,
// 13) lie below 22, so qvb020_01's groups are reused. The Length strings stay the same because the
// bit counts do not change.
const Digital_param DIGITAL_02[] = {
    {"9", CP1251("Действия"), ACTIONS_02, u8(std::size(ACTIONS_02))},
    {"12", CP1251("Ограничения"), LIMITS_02, u8(std::size(LIMITS_02))},
    DIGITAL_01[2],
    DIGITAL_01[3],
};

} // namespace

// Gives 17 analog entries and 4 digital groups, 21 parameters in all.
const Device_table QVB020_01_TABLE = {
    "020-01.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности крана %SYSTEM_NAME%"),
    ANALOG_01, u8(ANALOG_01_COUNT),
    DIGITAL_01, u8(std::size(DIGITAL_01)),
    true,
};

// Its analog count comes from std::size(ANALOG_02), so it takes 18 entries and includes the
// counterweight last. That makes 22 parameters with the four groups.
const Device_table QVB020_02_TABLE = {
    "020-02.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности крана %SYSTEM_NAME%"),
    ANALOG_02, u8(std::size(ANALOG_02)),
    DIGITAL_02, u8(std::size(DIGITAL_02)),
    true,
};

// Formats qvb020_01 records through the original layout.
int qvb020_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB020_01_TABLE, out, n, record);
}

// Formats qvb020_02 records through the relocated layout. Passing a qvb020_01 record here would
// read the wrong bytes from 22 on.
int qvb020_02_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB020_02_TABLE, out, n, record);
}

// Writes "020-01.xml" through table_write_param_descr and returns its result.
int qvb020_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB020_01_TABLE, dir, name_out);
}

// Writes "020-02.xml", whose entries include the counterweight, and returns the result.
int qvb020_02_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB020_02_TABLE, dir, name_out);
}
