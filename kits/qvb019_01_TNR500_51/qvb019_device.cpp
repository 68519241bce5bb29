// Frame record of qvb019_01 (sections "tpchr" and "tp" alike, 30 bytes used;
// u16 little-endian, unsigned):
//   0  packed time
//   4 .. 10  parameters 1 to 4, degrees x 256
//  12  azimuth, whole degrees
//  14 .. 22  parameters 6 to 10, x 256
//  24  load degree, %          25  not read
//  26  bits 0-1 flags, 2-7 limitations
//  27  bits 0-1 limitations, 2-7 outputs
//  28  bit 0 output            29  bits 0-4 inputs
// A shorter record reads zeros past its end (the frame buffer is zeroed).
#include "qvb019_device.h"

#include "kit/cp1251.h"

using namespace vtk500;

namespace {

// Units shared by the angle, distance and mass entries below.
#define GRAD CP1251("град")
#define METRE CP1251("м")
#define TONNE CP1251("т")

// Eleven analog entries. Offsets 4 to 10 and 14 to 22 go through per_256. The azimuth at 12 is the
// plain u16 with FMT_INT, so a raw 270 reads as 270 degrees. The load degree is the single byte at
// 24, and byte 25 is skipped. Every entry here uses RULE_NONE, including the Calc entry.
const Analog_param ANALOG[] = {
    {nullptr, "0", "250", nullptr, "ug_str", GRAD, CP1251("Угол наклона основной стрелы"), per_256(u16_at(4)),
     FMT_5_2F, RULE_NONE},
    {nullptr, "0", "250", nullptr, "ug_shar", GRAD, CP1251("Угол раскрытия шарнирной стрелы"), per_256(u16_at(6)),
     FMT_5_2F, RULE_NONE},
    {nullptr, "0", "256", nullptr, "ug_gamma", GRAD, CP1251("Продольный угол наклона АКП"), per_256(u16_at(8)),
     FMT_5_2F, RULE_NONE},
    {nullptr, "0", "25", nullptr, "ug_beta", GRAD, CP1251("Поперечный угол наклона АКП"), per_256(u16_at(10)),
     FMT_5_2F, RULE_NONE},
    {nullptr, "0", "360", nullptr, CP1251("Азимут"), GRAD, CP1251("Угол азимута"), u16_at(12), FMT_INT, RULE_NONE},
    {nullptr, "0", "100", nullptr, "R", METRE, CP1251("Вылет"), per_256(u16_at(14)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "100", nullptr, "H", METRE, CP1251("Высота подъёма"), per_256(u16_at(16)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "100", nullptr, "L", METRE, CP1251("Длина стрелы"), per_256(u16_at(18)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "100", nullptr, "Q", TONNE, CP1251("Масса груза"), per_256(u16_at(20)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "100", nullptr, "Qmax", TONNE, CP1251("Максимальная масса на текущем вылете"),
     per_256(u16_at(22)), FMT_5_2F, RULE_NONE},
    {"Calc", "0", "100", "90", CP1251("Мз"), "%", CP1251("Степень загрузки"), byte_at(24), FMT_INT, RULE_NONE},
};

// Each entry built by this macro has a width of 1, so it names a single bit.
#define BIT(caption, byte, bit) {CP1251(caption), byte, bit, 1}

// Eight limit bits: byte 27 bits 1 and 0, then byte 26 bits 7 down to 2, higher bit first. They
// match the group's Length "8".
const Bit_source LIMITS[] = {
    BIT("совмещение осей", 27, 1),     BIT("зона невыдвинутых опор", 27, 0),
    BIT("перегрузка люльки", 26, 7),   BIT("перегрузка", 26, 6),
    BIT("максимальный вылет", 26, 5),  BIT("максимальная длина стрелы", 26, 4),
    BIT("зона укладки", 26, 3),        BIT("отказ датчика", 26, 2),
};
// Seven outputs: byte 28 bit 0 first, then byte 27 bits 7 down to 2. Byte 27 is thus split, with
// bits 0 and 1 going to the limits above.
const Bit_source OUTPUTS[] = {
    BIT("блокировка при перегрузке люльки", 28, 0), BIT("выход 2", 27, 7), BIT("выход 1", 27, 6),
    BIT("разрешение поворота влево", 27, 5),        BIT("разрешение поворота вправо", 27, 4),
    BIT("приближение к блокировке", 27, 3),         BIT("блокировка", 27, 2),
};
// Five inputs, byte 29 bits 4 down to 0. Bits 5 to 7 are not read.
const Bit_source INPUTS[] = {
    BIT("крановый режим", 29, 4), BIT("совмещение осей", 29, 3), BIT("выдвижение левых опор", 29, 2),
    BIT("выдвижение правых опор", 29, 1), BIT("перегрузка люльки", 29, 0),
};
// The two flags take the low bits of byte 26, whose bits 2 to 7 belong to the limits. No bit is
// claimed by two groups.
const Bit_source FLAGS[] = {BIT("оператор", 26, 1), BIT("настройка", 26, 0)};

#undef BIT

// The groups come in the order limits, outputs, inputs, flags, and each Length equals its bit
// count. Eleven analog entries plus these four groups make the 15 parameters of the header.
const Digital_param DIGITAL[] = {
    {"8", CP1251("Ограничения"), LIMITS, u8(std::size(LIMITS))},
    {"7", CP1251("Выходы"), OUTPUTS, u8(std::size(OUTPUTS))},
    {"5", CP1251("Входы"), INPUTS, u8(std::size(INPUTS))},
    {"2", CP1251("Флаги"), FLAGS, u8(std::size(FLAGS))},
};

} // namespace

// Both functions below use this table, so the frame values and "019-01.xml" describe the same
// entries.
const Device_table QVB019_01_TABLE = {
    "019-01.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности крана %SYSTEM_NAME%"),
    ANALOG, u8(std::size(ANALOG)),
    DIGITAL, u8(std::size(DIGITAL)),
    true,
};

// Forwards to table_frame_value with this kit's table. The text goes to out and the result is
// passed back.
int qvb019_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB019_01_TABLE, out, n, record);
}

// Writes the description from the table into dir and returns table_write_param_descr's result.
int qvb019_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB019_01_TABLE, dir, name_out);
}
