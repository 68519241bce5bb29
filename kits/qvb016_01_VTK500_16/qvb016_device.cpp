// Frame record of qvb016_01 and qvb016_02 (44 bytes; 45 in qvb016_02):
//   0  packed time
//   4  u16 bits 0-14: (boom angle + 20) x 256; bit 15: flag
//   6  u16 bits 0-13: boom length x 256; byte 7 bits 6, 7: flags
//   8  u16 bits 0-8: azimuth; byte 9 bits 1-3: support contour, 4-7: boom equipment
//  10  u16 bits 0-14: piston pressure x 256 / 6.25; bit 15: output
//  12  u16 bits 0-14: rod pressure x 256 / 6.25; bit 15: output
//  14  u16 rope force, kg
//  16, 18, 20, 22  u16: load, reach, boom head height, max. load, x 256
//  24  u8 degree of loading, %
//  25  u8 bits 0-3: reeving multiplicity, 4-5: operating mode, 6-7: limits
//  26  u8 engine speed / 10
//  27  u8 oil temperature + 40
//  28, 29  u8 longitudinal and transverse tilt
//  30  u16 basket load x 256
//  32  u16 basket maximum load x 256
//  34  u16 basket reach x 256
//  36  u16 wind speed x 256, m/s
//  38  u8 basket degree of loading, %
//  39  u8 actions
//  40, 41  u8 limits
//  42, 43  u8 permissions, four 2-bit fields each
//  44  u8 (qvb016_02) bit 0: flag "АУРСП в люльке"
#include "qvb016_device.h"

#include <algorithm>

#include "kit/cp1251.h"

using namespace vtk500;

namespace {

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
    {nullptr, "0", "1000", nullptr, "F", CP1251("кг"), CP1251("Усилие"),
     u16_at(14), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, CP1251("Nп"), "", CP1251("Кратность запасовки полиспаста"),
     byte_at(25, 0x0F), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, "Nstr", "", CP1251("Код стрелового оборудования"),
     byte_at(9, 0xF0, 4), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, CP1251("Nк"), "", CP1251("Код опорного контура"),
     byte_at(9, 0x0E, 1), FMT_INT, RULE_NONE},
    {nullptr, nullptr, nullptr, nullptr, "Nm", "", CP1251("Код режима работы"),
     byte_at(25, 0x30, 4), FMT_INT, RULE_NONE},
    {"Calc", "0", "100", nullptr, "Q", CP1251("т"), CP1251("Масса груза"),
     per_256(u16_at(16)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "50", nullptr, "R", CP1251("м"), CP1251("Вылет"),
     per_256(u16_at(18)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "50", nullptr, "H", CP1251("м"), CP1251("Высота подъема оголовка"),
     per_256(u16_at(20)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "100", nullptr, "Qmax", CP1251("т"), CP1251("Максимальная масса груза"),
     per_256(u16_at(22)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "100", "90", CP1251("Мз"), "%", CP1251("Степень загрузки"),
     byte_at(24), FMT_INT, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "100", nullptr, CP1251("Q(л)"), CP1251("т"), CP1251("Масса груза в люльке"),
     per_256(u16_at(30)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "50", nullptr, CP1251("R(л)"), CP1251("м"), CP1251("Вылет люльки"),
     per_256(u16_at(34)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "100", nullptr, CP1251("Qmax(л)"), CP1251("т"), CP1251("Максимальная масса груза в люльке"),
     per_256(u16_at(32)), FMT_5_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "0", "100", "90", CP1251("Мз(л)"), "%", CP1251("Степень загрузки люльки"),
     byte_at(38), FMT_INT, RULE_ALL_ONES_ZERO},
    {nullptr, "0", "40", nullptr, "W", CP1251("м/с"), CP1251("Скорость ветра"),
     per_256(u16_at(36)), FMT_5_2F, RULE_NONE},
    {"Calc", "0", "1400", "1300", "Rpm", CP1251("об/мин"), CP1251("Скорость вращения"),
     engine_speed(26), FMT_INT, RULE_ALL_ONES_ZERO},
    {"Calc", "-40", "150", nullptr, "Tmgs", CP1251("°C"), CP1251("Температура масла г.с."),
     oil_temperature(27), FMT_INT, RULE_ALL_ONES_ZERO},
    {"Calc", "-20", "20", nullptr, "Kren X", CP1251("°"), CP1251("Угол крена продольный"),
     tilt(28), FMT_2F, RULE_ALL_ONES_ZERO},
    {"Calc", "-20", "20", nullptr, "Kren Y", CP1251("°"), CP1251("Угол крена поперечный"),
     tilt(29), FMT_2F, RULE_ALL_ONES_ZERO},
};

enum { ANALOG_COUNT = std::size(ANALOG_01) };

// qvb016_02: the boom is at most 60 m and the basket loads are given in kg.
Analog_param ANALOG_02[ANALOG_COUNT];
[[maybe_unused]] const bool analog_02_built = [] {
    std::copy(std::begin(ANALOG_01), std::end(ANALOG_01), ANALOG_02);
    ANALOG_02[1].max = "60";
    for (int i : {15, 17}) {
        ANALOG_02[i].ei = CP1251("кг");
        ANALOG_02[i].max = "1000";
    }
    return true;
}();

const Bit_source ACTIONS[] = {
    {CP1251("поворот влево"), 39, 7, 1}, {CP1251("поворот вправо"), 39, 6, 1},
    {CP1251("втягивание"), 39, 3, 1},    {CP1251("выдвижение"), 39, 2, 1},
    {CP1251("стрела вниз"), 39, 1, 1},   {CP1251("стрела вверх"), 39, 0, 1},
    {CP1251("лебёдка вниз"), 39, 5, 1},  {CP1251("лебёдка вверх"), 39, 4, 1},
};

const Bit_source LIMITS[] = {
    {CP1251("длина стрелы"), 41, 7, 1},     {CP1251("гусёк"), 41, 5, 1},
    {CP1251("ветер"), 25, 7, 1},            {CP1251("телескопирование"), 41, 4, 1},
    {CP1251("вправо"), 41, 2, 1},           {CP1251("влево"), 41, 1, 1},
    {CP1251("\"стена\""), 41, 0, 1},         {CP1251("\"потолок\""), 40, 7, 1},
    {CP1251("уск. ход"), 41, 3, 1},         {CP1251("отказ датчика"), 40, 1, 1},
    {CP1251("ЛЭП"), 40, 6, 1},              {CP1251("запрещ. режим"), 40, 0, 1},
    {CP1251("крюк внизу"), 25, 6, 1},       {CP1251("крюк вверху"), 40, 5, 1},
    {CP1251("макс. вылет"), 40, 4, 1},      {CP1251("мин. вылет"), 40, 3, 1},
    {CP1251("перегрузка(л)"), 41, 6, 1},    {CP1251("перегрузка"), 40, 2, 1},
};

// qvb016_02 has the basket flag at position 0; qvb016_01 starts at the
// second entry.
const Bit_source FLAGS_02[] = {
    {CP1251("АУРСП в люльке"), 44, 0, 1},
    {CP1251("уск.ход"), 5, 7, 1},
    {CP1251("оператор"), 7, 7, 1},
    {CP1251("настройка"), 7, 6, 1},
};

const Bit_source OUTPUTS[] = {
    {CP1251("опоры"), 13, 7, 1},
    {CP1251("вентилятор"), 11, 7, 1},
};

// One 2-bit field per action: its character is the field's decimal digit.
const Bit_source PERMISSIONS[] = {
    {CP1251("поворот влево"), 43, 6, 2}, {CP1251("поворот вправо"), 43, 4, 2},
    {CP1251("втягивание"), 43, 2, 2},    {CP1251("выдвижение"), 43, 0, 2},
    {CP1251("стрела вниз"), 42, 6, 2},   {CP1251("стрела вверх"), 42, 4, 2},
    {CP1251("лебёдка вниз"), 42, 2, 2},  {CP1251("лебёдка вверх"), 42, 0, 2},
};

const Digital_param DIGITAL_01[] = {
    {"8", CP1251("Действия"), ACTIONS, u8(std::size(ACTIONS))},
    {"18", CP1251("Ограничения"), LIMITS, u8(std::size(LIMITS))},
    {"3", CP1251("Флаги"), FLAGS_02 + 1, u8(std::size(FLAGS_02) - 1)},
    {"2", CP1251("Выходы"), OUTPUTS, u8(std::size(OUTPUTS))},
    {"2", CP1251("Разрешения"), PERMISSIONS, u8(std::size(PERMISSIONS))},
};

const Digital_param DIGITAL_02[] = {
    DIGITAL_01[0],
    DIGITAL_01[1],
    {"4", CP1251("Флаги"), FLAGS_02, u8(std::size(FLAGS_02))},
    DIGITAL_01[3],
    DIGITAL_01[4],
};

} // namespace

const Device_table QVB016_01_TABLE = {
    "016-01.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности крана %SYSTEM_NAME%"),
    ANALOG_01, u8(ANALOG_COUNT),
    DIGITAL_01, u8(std::size(DIGITAL_01)),
    true,
};

const Device_table QVB016_02_TABLE = {
    "016-02.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности крана %SYSTEM_NAME%"),
    ANALOG_02, u8(ANALOG_COUNT),
    DIGITAL_02, u8(std::size(DIGITAL_02)),
    true,
};

int qvb016_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB016_01_TABLE, out, n, record);
}

int qvb016_02_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB016_02_TABLE, out, n, record);
}

int qvb016_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB016_01_TABLE, dir, name_out);
}

int qvb016_02_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB016_02_TABLE, dir, name_out);
}
