// Frame record of qvb012_01 (sections "tpchr" and "tp" alike, 24 bytes used;
// u16 little-endian, unsigned):
//   0  packed time
//   4 .. 20  parameters 1 to 9, each x 256
//  22  bits 0-1 flags, 2-5 limitations, 6-7 outputs
//  23  bits 0-1 outputs, 2-5 inputs
// A shorter record reads zeros past its end (the frame buffer is zeroed).
#include "qvb012_device.h"

#include "kit/cp1251.h"

using namespace vtk500;

namespace {

// Unit captions shared by entries below: GRAD by the three angle entries, MPA by the four pressure
// entries.
#define GRAD CP1251("град")
#define MPA CP1251("МПа")

// Nine analog entries. Each reads a u16 at the next even offset from 4 to 20 and passes it through
// per_256. The record stores each value x 256, so a raw word of 6400 reads as 25.00, the top of
// the pressure range.
const Analog_param ANALOG[] = {
    {nullptr, "-90", "90", nullptr, "ug_alfa", GRAD, CP1251("Продольный угол наклона мачты"), per_256(u16_at(4)),
     FMT_5_2F, RULE_NONE},
    {nullptr, "-90", "90", nullptr, "ug_betta", GRAD, CP1251("Поперечный угол наклона мачты"), per_256(u16_at(6)),
     FMT_5_2F, RULE_NONE},
    {nullptr, "0", "360", nullptr, "ug_az", GRAD, CP1251("Угол азимута"), per_256(u16_at(8)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "100", nullptr, "h_bur", CP1251("м"), CP1251("Глубина опускания бура"), per_256(u16_at(10)),
     FMT_5_2F, RULE_NONE},
    {nullptr, "0", "25.5", nullptr, "P1", MPA, CP1251("Давление 1"), per_256(u16_at(12)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "25.5", nullptr, "P2", MPA, CP1251("Давление 2"), per_256(u16_at(14)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "25.5", nullptr, "P3", MPA, CP1251("Давление 3"), per_256(u16_at(16)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "25.5", nullptr, "P4", MPA, CP1251("Давление 4"), per_256(u16_at(18)), FMT_5_2F, RULE_NONE},
    {nullptr, "0", "100", nullptr, "V", "%", CP1251("Уровень жидкости в гидробаке"), per_256(u16_at(20)), FMT_5_2F,
     RULE_NONE},
};

// Each entry built by this macro has a width of 1, so it names a single bit. The caption goes
// through CP1251 like every other caption.
#define BIT(caption, byte, bit) {CP1251(caption), byte, bit, 1}

// Within each group the higher bit comes first: byte 22 bit 1, then bit 0.
const Bit_source FLAGS[] = {BIT("оператор", 22, 1), BIT("режим \"Настройка\"", 22, 0)};
const Bit_source LIMITS[] = {
    BIT("нерабочая зона", 22, 5), BIT("зона над опорой", 22, 4), BIT("положение вращателя", 22, 3),
    BIT("отказ датчка", 22, 2),
};
// The outputs span two bytes, bits 1 and 0 of byte 23, then bits 7 and 6 of byte 22. Together
// these are the four output bits the record layout names.
const Bit_source OUTPUTS[] = {
    BIT("поворот платформы", 23, 1), BIT("работа лебедкой и штангой", 23, 0), BIT("работа VTK", 22, 7),
    BIT("работа мачтой", 22, 6),
};
// Inputs use bits 5 to 2 of byte 23. Bits 6 and 7 of that byte are not read.
const Bit_source INPUTS[] = {
    BIT("вращатель на месте", 23, 5), BIT("авар.темп.масла гидросист.", 23, 4), BIT("авар.темп.охл.жидк.", 23, 3),
    BIT("авар.давл.масла двиг.", 23, 2),
};

#undef BIT

// Each Length string equals its group's bit count. Nine analog entries plus four digital groups
// give the 13 parameters the header promises.
const Digital_param DIGITAL[] = {
    {"2", CP1251("Флаги"), FLAGS, u8(std::size(FLAGS))},
    {"4", CP1251("Ограничения"), LIMITS, u8(std::size(LIMITS))},
    {"4", CP1251("Выходы"), OUTPUTS, u8(std::size(OUTPUTS))},
    {"4", CP1251("Входы"), INPUTS, u8(std::size(INPUTS))},
};

} // namespace

// Both functions below pass this table, so the frame values and the description "012-01.xml" come
// from the same entries.
const Device_table QVB012_01_TABLE = {
    "012-01.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности бурильно-крановой машины"),
    ANALOG, u8(std::size(ANALOG)),
    DIGITAL, u8(std::size(DIGITAL)),
    true,
};

// Hands n and the record to table_frame_value, which writes the text into out. Its result is
// returned unchanged.
int qvb012_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB012_01_TABLE, out, n, record);
}

// Writes the description built from the table into dir and hands back whatever
// table_write_param_descr returns.
int qvb012_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB012_01_TABLE, dir, name_out);
}
