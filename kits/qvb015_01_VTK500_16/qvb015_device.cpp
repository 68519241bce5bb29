// Frame record of qvb015_01 (sections "tpchr" and "tp", 32 bytes):
//   0  packed time
//   4  u16 bits 0-14: (boom angle + 20) x 256; bit 15: flag "режим Т2"
//   6  u16 bits 0-13: boom length x 256; byte 7 bits 6, 7: flags
//   8  u16 bits 0-8: azimuth; byte 9 bits 1-3: support contour, 4-7: boom equipment
//  10  u16 bits 0-14: piston pressure x 256 / 6.25; bit 15: output 1
//  12  u16 bits 0-14: rod pressure x 256 / 6.25; bit 15: output 2
//  14, 16, 18, 20  u16: load, reach, boom head height, max. load, x 256
//  22  u8 degree of loading, %
//  23  u8 bits 0-3: reeving multiplicity, 4-6: flags, 7: limit
//  24  u8 engine speed / 10
//  25  u8 oil temperature + 40
//  26, 27  u8 longitudinal and transverse tilt, 125 + angle x 10
//  28  u8 actions
//  29  u8 bits 0-3: actions, 4-7: limits
//  30  u8 limits
//  31  u8 bits 0-2: limits, bit 3: flag "режим Т1"
#include "qvb015_device.h"

#include "kit/cp1251.h"

using namespace vtk500;

namespace {

const Analog_param ANALOG[] = {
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
    {"Calc", "0", "1400", "1300", "Rpm", CP1251("об/мин"), CP1251("Скорость вращения"),
     engine_speed(24), FMT_INT, RULE_ALL_ONES_ZERO},
    {"Calc", "-40", "150", nullptr, "Tmgs", CP1251("°C"), CP1251("Температура масла г.с."),
     oil_temperature(25), FMT_INT, RULE_ALL_ONES_ZERO},
    {"Calc", "-20", "20", nullptr, "Kren X", CP1251("°"), CP1251("Угол крена продольный"),
     tilt(26), FMT_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "-20", "20", nullptr, "Kren Y", CP1251("°"), CP1251("Угол крена поперечный"),
     tilt(27), FMT_2F, RULE_ALL_ONES_ZERO},
};

const Bit_source ACTIONS[] = {
    {CP1251("втягив.противовеса"), 29, 3, 1}, {CP1251("выдвиж.противовеса"), 29, 2, 1},
    {CP1251("поворот влево"), 29, 1, 1},      {CP1251("поворот вправо"), 29, 0, 1},
    {CP1251("втягивание Т2"), 28, 5, 1},      {CP1251("выдвижение Т2"), 28, 4, 1},
    {CP1251("втягивание Т1"), 28, 3, 1},      {CP1251("выдвижение Т1"), 28, 2, 1},
    {CP1251("стрела вниз"), 28, 1, 1},        {CP1251("стрела вверх"), 28, 0, 1},
    {CP1251("лебедка вниз"), 28, 7, 1},       {CP1251("лебедка вверх"), 28, 6, 1},
};

const Bit_source LIMITS[] = {
    {CP1251("гусёк"), 31, 1, 1},            {CP1251("противовес"), 31, 2, 1},
    {CP1251("\"вправо\""), 30, 5, 1},        {CP1251("\"влево\""), 30, 4, 1},
    {CP1251("\"стена\""), 30, 3, 1},         {CP1251("\"потолок\""), 30, 2, 1},
    {CP1251("режим.телескоп."), 31, 0, 1},  {CP1251("телескопирование"), 30, 7, 1},
    {CP1251("уск.ход"), 30, 6, 1},          {CP1251("отказ датчика"), 29, 4, 1},
    {CP1251("ЛЭП"), 30, 1, 1},              {CP1251("запрещ.режим"), 23, 7, 1},
    {CP1251("крюк вверху"), 30, 0, 1},      {CP1251("макс.вылет"), 29, 7, 1},
    {CP1251("мин.вылет"), 29, 6, 1},        {CP1251("перегрузка"), 29, 5, 1},
};

const Bit_source FLAGS[] = {
    {CP1251("уск.ход"), 23, 4, 1},          {CP1251("режим Т1"), 31, 3, 1},
    {CP1251("режим Т2"), 5, 7, 1},          {CP1251("противовес задв."), 23, 6, 1},
    {CP1251("противовес выдв."), 23, 5, 1}, {CP1251("оператор"), 7, 7, 1},
    {CP1251("настройка"), 7, 6, 1},
};

const Bit_source OUTPUTS[] = {
    {CP1251("вых. 2"), 13, 7, 1},
    {CP1251("вых. 1"), 11, 7, 1},
};

// The Length attributes are those the device's description has always
// carried, also where they differ from the number of bits.
const Digital_param DIGITAL[] = {
    {"8", CP1251("Действия"), ACTIONS, u8(std::size(ACTIONS))},
    {"11", CP1251("Ограничения"), LIMITS, u8(std::size(LIMITS))},
    {"7", CP1251("Флаги"), FLAGS, u8(std::size(FLAGS))},
    {"2", CP1251("Выходы"), OUTPUTS, u8(std::size(OUTPUTS))},
};

} // namespace

const Device_table QVB015_01_TABLE = {
    "015-01.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности крана %SYSTEM_NAME%"),
    ANALOG, u8(std::size(ANALOG)),
    DIGITAL, u8(std::size(DIGITAL)),
    true,
};

int qvb015_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB015_01_TABLE, out, n, record);
}

int qvb015_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB015_01_TABLE, dir, name_out);
}
