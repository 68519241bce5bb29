// Frame record of the newer boom-crane devices (sections "tpchr" and "tp"
// alike; bit n of byte k is k.n):
//   0  packed time
//   4  u8 bits 0-5: wind, m/s; bits 6, 7: outputs
//   5  u8 bits 0-5: outputs; bit 6: operator; bit 7: setting
//   6  u16 bits 0-10: azimuth magnitude; 7.3: its sign; 7.5-7.7: inputs
//   8  s16 travel path x 32     10  u16 load x 256     12  u16 reach x 256
//  14  s16 height x 32          16  u16 max. load at the reach x 256
//  18  u8 degree of loading     19  u8 bits 3-7: outputs
//  20, 22, 24, 26, 28  u16 sensor readings: path, azimuth, reach, height, force
// The auxiliary-hoist record (40 bytes) goes on:
//  30  u16 load x 256   32  s16 height x 32   34  u8 degree of loading
//  35  not read         36  u16 height sensor  38  u16 force sensor
#include "boom_device.h"

#include "kit/cp1251.h"

using namespace vtk500;

namespace {

constexpr Value_source per_32_signed(u8 offset) { return scaled(u16_at(offset), 0.0, 1.0 / 32.0, 0.0); }

// A raw sensor word with range 0..65534, shown as an integer with no unit, no rule and no calc
// mark.
#define SENSOR(short_name, title, offset) \
    {nullptr, "0", "65534", nullptr, short_name, nullptr, title, u16_at(offset), FMT_INT, RULE_NONE}

// These are the thirteen analog entries common to both records. With the three DIGITAL groups they
// make the 16 parameters of the short record. The sensors are listed force, reach, height, path,
// azimuth (offsets 28, 24, 26, 20, 22), not in record order. The wind mask 0x3F drops the output
// bits 4.6 and 4.7. The azimuth mask 0x07FF keeps bits 0-10, and its sign 7.3 is the bit just
// above the mask. Load-type fields are divided by 256, so raw 2560 gives 10.00 t. Only the degree
// of loading carries "Calc" and the value "90".
#define BOOM_ANALOG_1_13                                                                            \
    SENSOR("force", CP1251("Значение датчика усилия"), 28),                                         \
    SENSOR("r", CP1251("Значение датчика вылета"), 24),                                             \
    SENSOR("h", CP1251("Значение датчика высоты"), 26),                                             \
    SENSOR("s", CP1251("Значение датчика пути"), 20),                                               \
    SENSOR("g", CP1251("Значение датчика азимута"), 22),                                            \
    {nullptr, "0", "40", nullptr, "wind", CP1251("м/с"), CP1251("Скорость ветра"),                 \
     byte_at(4, 0x3F), FMT_INT, RULE_NONE},                                                        \
    {nullptr, "-5", "500", nullptr, "S", CP1251("м"), CP1251("Путь"),                              \
     per_32_signed(8), FMT_5_2F, RULE_SIGNED},                                                     \
    {nullptr, "-1080", "1080", nullptr, CP1251("Азимут"), CP1251("град"), CP1251("Угол азимута"),  \
     u16_at(6, 0x07FF), FMT_INT, RULE_SIGN_ABOVE_MASK},                                            \
    {nullptr, "0", "100", nullptr, "Q", CP1251("т"), CP1251("Масса груза"),                        \
     per_256(u16_at(10)), FMT_5_2F, RULE_NONE},                                                    \
    {nullptr, "0", "100", nullptr, "R", CP1251("м"), CP1251("Вылет"),                              \
     per_256(u16_at(12)), FMT_5_2F, RULE_NONE},                                                    \
    {nullptr, "-100", "300", nullptr, "H", CP1251("м"), CP1251("Высота"),                          \
     per_32_signed(14), FMT_5_2F, RULE_SIGNED},                                                    \
    {nullptr, "0", "100", nullptr, "Qmax", CP1251("т"), CP1251("Максимальная масса на текущем вылете"), \
     per_256(u16_at(16)), FMT_5_2F, RULE_NONE},                                                    \
    {"Calc", "0", "100", "90", CP1251("Мз"), "%", CP1251("Степень загрузки"),                      \
     byte_at(18), FMT_INT, RULE_NONE}

// Parameter list of the 30-byte record.
const Analog_param ANALOG_16[] = {BOOM_ANALOG_1_13};

// The common thirteen entries followed by the auxiliary-hoist fields at offsets 30-38, for 18
// analog entries. Byte 35 is skipped.
const Analog_param ANALOG_21[] = {
    BOOM_ANALOG_1_13,
    {nullptr, "0", "100", nullptr, "Q2", CP1251("т"), CP1251("Масса груза на вспомогательном подъёме"),
     per_256(u16_at(30)), FMT_5_2F, RULE_NONE},
    {nullptr, "-100", "300", nullptr, "H2", CP1251("м"), CP1251("Высота вспомогательного подъёма"),
     per_32_signed(32), FMT_5_2F, RULE_SIGNED},
    {"Calc", "0", "100", "90", CP1251("Мз2"), "%", CP1251("Степень загрузки вспомогательного подъёма"),
     byte_at(34), FMT_INT, RULE_NONE},
    SENSOR("h2", CP1251("Значение датчика высоты на вспомогательном подъёме"), 36),
    SENSOR("force2", CP1251("Значение датчика усилия на вспомогательном подъёме"), 38),
};

// Input bits 7.7, 7.6 and 7.5, taken from the high byte of the azimuth word.
const Bit_source INPUTS[] = {
    {CP1251("вход 3"), 7, 7, 1},
    {CP1251("вход 2"), 7, 6, 1},
    {CP1251("лин. контактор"), 7, 5, 1},
};

// The thirteen outputs are spread over three bytes: 19 bits 3-7, 4 bits 6-7, and 5 bits 0-5. They
// share bytes 4 and 5 with the wind value and the flags.
const Bit_source OUTPUTS[] = {
    {CP1251("выход 1"), 19, 3, 1},        {CP1251("высота, уставка Q2"), 19, 4, 1},
    {CP1251("выход 3"), 19, 5, 1},        {CP1251("уставка Q1"), 19, 6, 1},
    {CP1251("скор. вылета"), 19, 7, 1},   {CP1251("уменьш. вылета"), 4, 6, 1},
    {CP1251("увел. вылета"), 4, 7, 1},    {CP1251("пов. влево"), 5, 0, 1},
    {CP1251("пов. вправо"), 5, 1, 1},     {CP1251("выход 10"), 5, 2, 1},
    {CP1251("выход 11"), 5, 3, 1},        {CP1251("выход 12"), 5, 4, 1},
    {CP1251("выход 13"), 5, 5, 1},
};

// The setting and operator flags are the top two bits of byte 5.
const Bit_source FLAGS[] = {
    {CP1251("настройка"), 5, 7, 1},
    {CP1251("оператор"), 5, 6, 1},
};

// Each group's first text equals its bit count from std::size, so it has to change whenever an
// entry is added to or removed from that list.
const Digital_param DIGITAL[] = {
    {"3", CP1251("Входы"), INPUTS, u8(std::size(INPUTS))},
    {"13", CP1251("Выходы"), OUTPUTS, u8(std::size(OUTPUTS))},
    {"2", CP1251("Флаги"), FLAGS, u8(std::size(FLAGS))},
};

// The counts come from std::size, so they follow the arrays. The u8 cast limits each count to 255.
// The file name and the trailing empty-line count are what set the tables apart.
#define BOOM_TABLE(file, analog, empty_lines)                                              \
    {file, "%SYSTEM_NAME%", CP1251("Прибор безопасности крана %SYSTEM_NAME%"), analog,   \
     u8(std::size(analog)), DIGITAL, u8(std::size(DIGITAL)), false, empty_lines}

} // namespace

// The 002-06 and 002-07 tables differ only in their file name, and each is written with one empty
// line.
const Device_table BOOM_002_06_TABLE = BOOM_TABLE("002-06.xml", ANALOG_16, 1);
const Device_table BOOM_002_07_TABLE = BOOM_TABLE("002-07.xml", ANALOG_16, 1);
// Same parameters as above, with two empty lines.
const Device_table BOOM_017_01_TABLE = BOOM_TABLE("017-01.xml", ANALOG_16, 2);
// The only table built on the 40-byte auxiliary-hoist record.
const Device_table BOOM_018_01_TABLE = BOOM_TABLE("018-01.xml", ANALOG_21, 2);

// The 002-06, 002-07 and 017-01 tables share ANALOG_16 and DIGITAL, so any one of them yields the
// same frame values.
int format_frame_value_16(char* out, u8 n, const u8* record) {
    return table_frame_value(BOOM_002_07_TABLE, out, n, record);
}

// Frame values of the 40-byte record, taken from the 018-01 table.
int format_frame_value_21(char* out, u8 n, const u8* record) {
    return table_frame_value(BOOM_018_01_TABLE, out, n, record);
}

// Each description goes through its own table, because the file name and empty lines differ even
// where the parameters are the same.
int write_param_descr_002_06(const char* dir, char* name_out) {
    return table_write_param_descr(BOOM_002_06_TABLE, dir, name_out);
}
int write_param_descr_002_07(const char* dir, char* name_out) {
    return table_write_param_descr(BOOM_002_07_TABLE, dir, name_out);
}
int write_param_descr_017_01(const char* dir, char* name_out) {
    return table_write_param_descr(BOOM_017_01_TABLE, dir, name_out);
}
// The 21-parameter description comes from the 018-01 table.
int write_param_descr_21(const char* dir, char* name_out) {
    return table_write_param_descr(BOOM_018_01_TABLE, dir, name_out);
}
