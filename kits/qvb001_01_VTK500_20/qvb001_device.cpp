// Frame record of qvb001_01 (sections "tpchr" and "tp" alike, 26 bytes):
//   0  packed time
//   4  u16 bits 0-14: boom angle x 256 (above 115: angle + 128)
//   6  u16 bits 0-13: boom length x 256; byte 7 bits 6, 7: flags
//   8  u16 bits 0-8: azimuth; byte 9 bits 1-3: limits, 4-5: flags, 6-7: outputs
//  10  u16 bits 0-14: rope force, kg
//  12  u8 bits 0-2: support contour code
//  14, 16, 18, 20  u16: load, reach, boom head height, max. load, x 256
//  22  u8 degree of loading, %
//  23  u8 bits 0-3: reeving multiplicity, 4-7: boom equipment code
//  24  u8 actions
//  25  u8 limits
#include "qvb001_device.h"

#include "kit/cp1251.h"

using namespace vtk500;

namespace {

// These twelve entries take IDs and frame numbers 1..12. Example for the boom length: word 0x0A00
// at 6, masked with 0x3FFF, is 2560, and 2560 / 256 prints "10.00". Byte 23 = 0x35 gives reeving 5
// and equipment code 3 through the 0x0F and 0xF0 >> 4 fields.
const Analog_param ANALOG[] = {
    {nullptr, "-10", "100", nullptr, "UgStr", CP1251("град"), CP1251("Угол подъема стрелы"),
     per_256(u16_at(4, 0x7FFF)), FMT_5_2F, RULE_WRAP_115},
    {nullptr, "0", "60", nullptr, "LStr", CP1251("м"), CP1251("Длина стрелы"),
     boom_length(6), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "360", nullptr, "g", CP1251("град"), CP1251("Угол азимута"),
     azimuth(8), FMT_INT, RULE_NONE},
    {nullptr, "0", "5000", nullptr, "F", CP1251("кг"), CP1251("Усилие"),
     u16_at(10, 0x7FFF), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, CP1251("Nп"), "", CP1251("Кратность запасовки полиспаста"),
     byte_at(23, 0x0F), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, "Nstr", "", CP1251("Код стрелового оборудования"),
     byte_at(23, 0xF0, 4), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, CP1251("Nк"), "", CP1251("Код опорного контура"),
     byte_at(12, 0x07), FMT_INT, RULE_NONE},
    {nullptr, "0", "40", nullptr, "Q", CP1251("т"), CP1251("Масса груза"),
     per_256(u16_at(14)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "40", nullptr, "R", CP1251("м"), CP1251("Вылет"),
     per_256(u16_at(16)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "50", nullptr, "H", CP1251("м"), CP1251("Высота подъема оголовка"),
     per_256(u16_at(18)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "40", nullptr, "Qmax", CP1251("т"), CP1251("Максимальная масса груза"),
     per_256(u16_at(20)), FMT_5_2F, RULE_NONE},
    {"Calc", "0", "100", "90", CP1251("Мз"), "%", CP1251("Степень загрузки"),
     byte_at(22), FMT_INT, RULE_ZERO_WHEN_QMAX_250},
};

// Each pair of opposite motions lists the higher bit first. With byte 24 = 0x01 the frame text is
// "00000010", with only position 1 set.
const Bit_source ACTIONS[] = {
    {CP1251("стрела вниз"), 24, 1, 1},   {CP1251("стрела вверх"), 24, 0, 1},
    {CP1251("втягивание"), 24, 3, 1},    {CP1251("выдвижение"), 24, 2, 1},
    {CP1251("лебедка вниз"), 24, 5, 1},  {CP1251("лебедка вверх"), 24, 4, 1},
    {CP1251("поворот влево"), 24, 7, 1}, {CP1251("поворот вправо"), 24, 6, 1},
};

// Limits draw on both byte 25 and byte 9; the eleven positions print as eleven characters.
const Bit_source LIMITS[] = {
    {CP1251("пред.опуск.крюка"), 25, 7, 1}, {CP1251("пред.под.крюка"), 25, 6, 1},
    {CP1251("нераб.зона"), 9, 1, 1},        {CP1251("ЛЭП"), 9, 2, 1},
    {CP1251("\"потолок\"\""), 25, 0, 1},    {CP1251("\"стена\""), 25, 1, 1},
    {CP1251("\"вправо\""), 25, 2, 1},       {CP1251("\"влево\""), 25, 3, 1},
    {CP1251("\"мин.вылет\""), 25, 4, 1},    {CP1251("\"макс.вылет\""), 25, 5, 1},
    {CP1251("отказ датчика"), 9, 3, 1},
};

// Flags come from the high byte of the boom length word (7) and the high byte of the azimuth word
// (9).
const Bit_source FLAGS[] = {
    {CP1251("уск.ход"), 7, 6, 1},
    {CP1251("\"настройка\""), 9, 5, 1},
    {CP1251("оператор"), 9, 4, 1},
    {CP1251("ручн.фикс.стрелы"), 7, 7, 1},
};

// The two output bits are the top bits of byte 9, above the limit and flag bits.
const Bit_source OUTPUTS[] = {
    {CP1251("пов., стр."), 9, 6, 1},
    {CP1251("леб., тел."), 9, 7, 1},
};

// Each Length string equals its bit array's count, and the four digital parameters take IDs
// 13..16.
const Digital_param DIGITAL[] = {
    {"8", CP1251("Действия"), ACTIONS, u8(std::size(ACTIONS))},
    {"11", CP1251("Ограничения"), LIMITS, u8(std::size(LIMITS))},
    {"4", CP1251("Флаги"), FLAGS, u8(std::size(FLAGS))},
    {"2", CP1251("Выходы"), OUTPUTS, u8(std::size(OUTPUTS))},
};

} // namespace

// bitlist_deeper false keeps the BitList at Title depth. With no order and no tail, IDs are ANALOG
// then DIGITAL, 16 in all.
const Device_table QVB001_01_TABLE = {
    "001-01.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности крана %SYSTEM_NAME%"),
    ANALOG, u8(std::size(ANALOG)),
    DIGITAL, u8(std::size(DIGITAL)),
    false,
};

// Both frame sections use this function; any n above 16 gives an empty text.
int qvb001_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB001_01_TABLE, out, n, record);
}

// Only the table differs between models; dir and name_out are passed on unchanged.
int qvb001_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB001_01_TABLE, dir, name_out);
}
