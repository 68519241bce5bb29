// Frame record of qvb022_01 (sections "tpchr" and "tp" alike, 37 bytes used):
//   0  packed time
//   4  s32 boom angle x 256          8  s32 knee angle x 256
//  12  u16 boom extension x 256     14  u16 reach x 256
//  16  u16 monitor height x 256     18  u16 platform slewing angle, degrees
//  20  u16 wind speed x 100         22  s8 ambient temperature
//  24  u16 engine speed             26  u16 pressure after the pump x 100
//  28  u16 pressure before the monitor x 100
//  30  u8 foam-agent level, %       31, 32  inputs and outputs 1, 2
//  33..36  limitations 1 to 4 (byte 36: bits 0-6)
// A shorter record reads zeros past its end (the frame buffer is zeroed).
#include "qvb022_device.h"

#include "kit/cp1251.h"
#include "kit/text.h"

using namespace vtk500;

namespace {

// Signed double word x 256 at offset, "%5.2f".
int angle_s32(char* out, const u8* record, unsigned offset) {
    // Assembles the four bytes at offset lowest first, then reinterprets the word as signed so its
    // top bit gives the sign.
    const u32 raw = u32(record[offset]) | u32(record[offset + 1]) << 8 | u32(record[offset + 2]) << 16 |
                    u32(record[offset + 3]) << 24;
    // 0.00390625 is 1/256 and undoes the x 256 of the record: bytes 00 FF FF FF give raw
    // 0xFFFFFF00, i32 -256, and -1.00.
    return format_fixed2(out, double(i32(raw)) * 0.00390625, 5);
}
// The boom angle sits at offset 4 and the knee angle at offset 8, as the record layout above
// gives.
int boom_angle(char* out, const u8* record) { return angle_s32(out, record, 4); }
int knee_angle(char* out, const u8* record) { return angle_s32(out, record, 8); }

// Passes 0.01 as the factor to scaled, the inverse of the x 100 the layout gives for wind speed
// and both pressures; a raw wind value of 1250 stands for 12.50.
constexpr Value_source per_100(Value_source s) { return scaled(s, 0.0, 0.01, 0.0); }

// Twelve analog entries that, with the six digital rows below, make the 18 parameters the header
// names. The two angle entries end with boom_angle and knee_angle, which read their signed 32-bit
// values themselves; the rest give their value by source, format and rule alone. The ambient
// temperature is one byte taken with RULE_SIGNED because the record stores it as s8.
const Analog_param ANALOG[] = {
    {nullptr, "-180", "180", nullptr, "StrAngle", CP1251("град"), CP1251("Угол подъема стрелы"),
     u16_at(0), FMT_5_2F, RULE_NONE, boom_angle},
    {nullptr, "-180", "180", nullptr, "KneeAngle", CP1251("м"), CP1251("Угол наклона шарнирного колена"),
     u16_at(0), FMT_5_2F, RULE_NONE, knee_angle},
    {nullptr, "0", "50", nullptr, "Len", CP1251("м"), CP1251("Длина выдвижения стрелы"),
     per_256(u16_at(12)), FMT_5_2F, RULE_NONE},
    {"Calc", "0", "100", nullptr, "R", CP1251("м"), CP1251("Вылет"),
     per_256(u16_at(14)), FMT_5_2F, RULE_NONE},
    {"Calc", "0", "100", nullptr, "H", CP1251("м"), CP1251("Высота подъёма монитора"),
     per_256(u16_at(16)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "360", nullptr, "g", CP1251("град"), CP1251("Угол поворота платформы"),
     u16_at(18), FMT_INT, RULE_NONE},
    {nullptr, "0", "100", nullptr, "wind", CP1251("м/с"), CP1251("Скорость ветра"),
     per_100(u16_at(20)), FMT_5_2F, RULE_NONE},
    {nullptr, "-128", "126", nullptr, "AmbTemp", "", CP1251("Температура окружающей среды"),
     byte_at(22), FMT_INT, RULE_SIGNED},
    {nullptr, "0", "8000", nullptr, "rpm", CP1251("1/мин"), CP1251("Обороты ДВС"),
     u16_at(24), FMT_INT, RULE_NONE},
    {nullptr, "0", "600", nullptr, "PumpP", CP1251("атм"), CP1251("Давление после насоса"),
     per_100(u16_at(26)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "600", nullptr, "MonitorP", CP1251("атм"), CP1251("Давление перед монитором"),
     per_100(u16_at(28)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "100", nullptr, "PLevel", "%", CP1251("Уровень пенообразователя"),
     byte_at(30), FMT_INT, RULE_NONE},
};

// Each entry names one bit of one record byte: BIT(caption, 33, 5) stands for bit 5 of byte 33,
// and its caption goes through CP1251 like the analog texts.
#define BIT(caption, byte, bit) {CP1251(caption), byte, bit, 1}

const Bit_source LIMITS_1[] = {
    BIT("Нажата кнопка СТОП", 33, 0),
    BIT("Отказ датчика системы безопасности", 33, 1),
    BIT("Отказ информационного датчика", 33, 2),
    BIT("Максимальная длина стрелы", 33, 3),
    BIT("Минимальная длина стрелы", 33, 4),
    BIT("Приближение поворотом к максимальному вылету", 33, 5),
    BIT("Приближение к максимальному вылету", 33, 6),
    BIT("Превышение максимального вылета", 33, 7),
};
const Bit_source LIMITS_2[] = {
    BIT("Стрела на стойке", 34, 0),     BIT("Машина не вывешена", 34, 1),
    BIT("Проседание опор", 34, 2),      BIT("Машина не выровнена", 34, 3),
    BIT("Опасный крен", 34, 4),         BIT("Высокая скорость ветра", 34, 5),
    BIT("Предельная скорость ветра", 34, 6), BIT("Оси совмещены", 34, 7),
};
const Bit_source LIMITS_3[] = {
    BIT("Режим совмещения осей", 35, 0),
    BIT("Приближение к минимальной высоте подъёма", 35, 1),
    BIT("Минимальная высота подъёма монитора", 35, 2),
    BIT("Приближение к максимальному углу раскрытия колена", 35, 3),
    BIT("Максимальный угол раскрытия шарнирного колена", 35, 4),
    BIT("Приближение шарнирного колена к стреле", 35, 5),
    BIT("Смыкание шарнирного колена и стрелы", 35, 6),
    BIT("Приближение к максимальному углу наклона стрелы", 35, 7),
};
// Only seven entries, bits 0 to 6 of byte 36, matching the "7" in its DIGITAL row.
const Bit_source LIMITS_4[] = {
    BIT("Приближение к минимальному углу наклона стрелы", 36, 0),
    BIT("Минимальный угол наклона основной стрелы", 36, 1),
    BIT("Приближение к зоне кабины", 36, 2),
    BIT("Зона кабины", 36, 3),
    BIT("Зона укладки на стойку", 36, 4),
    BIT("Минимальная дистанция до препятствия", 36, 5),
    BIT("Приближение к препятствию", 36, 6),
};
// The inputs and outputs live in bytes 31 and 32, just before the limitation bytes 33 to 36.
const Bit_source IO_1[] = {
    BIT("Состояние КОМа включения пожарного насоса", 31, 0),
    BIT("Вмешательство оператора", 31, 1),
    BIT("Режим настройки", 31, 2),
    BIT("Запрет работы гидрораспределителя", 31, 3),
    BIT("Выход-5", 31, 4), BIT("Выход-6", 31, 5), BIT("Выход-7", 31, 6), BIT("Выход-8", 31, 7),
};
const Bit_source IO_2[] = {
    BIT("Выход-9", 32, 0),  BIT("Выход-10", 32, 1), BIT("Выход-11", 32, 2), BIT("Выход-12", 32, 3),
    BIT("Выход-13", 32, 4), BIT("Выход-14", 32, 5), BIT("Выход-15", 32, 6), BIT("Выход-16", 32, 7),
};

#undef BIT

// The first field of each row equals the length of the array it points to, as the "7" of LIMITS_4
// shows.
const Digital_param DIGITAL[] = {
    {"8", CP1251("Ограничения 1"), LIMITS_1, u8(std::size(LIMITS_1))},
    {"8", CP1251("Ограничения 2"), LIMITS_2, u8(std::size(LIMITS_2))},
    {"8", CP1251("Ограничения 3"), LIMITS_3, u8(std::size(LIMITS_3))},
    {"7", CP1251("Ограничения 4"), LIMITS_4, u8(std::size(LIMITS_4))},
    {"8", CP1251("Входы/Выходы 1"), IO_1, u8(std::size(IO_1))},
    {"8", CP1251("Входы/Выходы 2"), IO_2, u8(std::size(IO_2))},
};

} // namespace

// Holds the description file name, then the name and caption that carry the %SYSTEM_NAME% token as
// it stands, then both arrays with counts from std::size, so a row added to either array is
// counted.
const Device_table QVB022_01_TABLE = {
    "022-01.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности крана %SYSTEM_NAME%"),
    ANALOG, u8(std::size(ANALOG)),
    DIGITAL, u8(std::size(DIGITAL)),
    true,
};

// Binds this table to the shared routine so the kit can store a plain function pointer in both its
// tpchr and tp sections.
int qvb022_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB022_01_TABLE, out, n, record);
}

// The same binding for the kit's param_descr_writer.
int qvb022_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB022_01_TABLE, dir, name_out);
}
