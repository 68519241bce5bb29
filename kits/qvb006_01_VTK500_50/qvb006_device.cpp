// Frame records of the qvb006 devices (sections "tpchr" and "tp" alike).
//
// qvb006_01 (13 bytes):
//   0  packed time
//   4  bits 0-5: wind speed, m/s; bits 6, 7: flags
//   5  bits 0-4: inputs; bits 5-7: outputs
//   6, 8  u16: load on winch 1, 2 x 256 (t)
//  10, 11  u8: load of winch 1, 2 (%)
//  12  bit 0: blocking mode
//
// qvb006_02 (22 bytes):
//   0  packed time
//   4, 5  as qvb006_01
//   6, 8, 10  u16: load on winch 1, 2, 3 x 128 (t)
//  12, 13, 14  u8: load of winch 1, 2, 3 (%)
//  15  bit 0: blocking mode; bit 1: winch 3 input
//  16, 18, 20  u16: force at load sensor 1, 2, 3 (kg)
//
// A shorter record reads zeros past its end (the frame buffer is zeroed).
#include "qvb006_device.h"

#include "kit/cp1251.h"

using namespace vtk500;

namespace {

#define BIT(caption, byte, bit) {CP1251(caption), byte, bit, 1}

constexpr Value_source per_128(Value_source s) { return scaled(s, 0.0, 1.0 / 128.0, 0.0); }
constexpr Value_source wind(u8 offset) { return byte_at(offset, 0x3F); }

const char* const DESCRIPTION_006 = CP1251("Прибор безопасности мостовых и козловых кранов");

// qvb006_01 ----------------------------------------------------------------

const Analog_param ANALOG_01[] = {
    {nullptr, "0", "100", nullptr, "q1", CP1251("т"), CP1251("Вес груза на лебёдке №1"),
     per_256(u16_at(6)), FMT_2F, RULE_NONE},
    {"Calc", "0", "100", "90", "m1", "%", CP1251("Загрузка лебёдки №1"), byte_at(10), FMT_INT, RULE_NONE},
    {nullptr, "0", "100", nullptr, "q2", CP1251("т"), CP1251("Вес груза на лебёдке №2"),
     per_256(u16_at(8)), FMT_2F, RULE_NONE},
    {"Calc", "0", "100", "90", "m2", "%", CP1251("Загрузка лебёдки №2"), byte_at(11), FMT_INT, RULE_NONE},
    {nullptr, "0", "40", nullptr, "wind", CP1251("м/с"), CP1251("Скорость ветра"), wind(4), FMT_INT, RULE_NONE},
};

const Bit_source INPUTS_01[] = {
    BIT("Тележка", 5, 4),
    BIT("Передвижение крана", 5, 3),
    BIT("Консоль", 5, 2),
    BIT("Вспомогательный подъём", 5, 1),
    BIT("Главный подъём", 5, 0),
};
const Bit_source OUTPUTS[] = {
    BIT("Разрешение опускания", 5, 7),
    BIT("Захват контейнера", 5, 6),
    BIT("Разрешение подъема", 5, 5),
};
const Bit_source FLAGS_01[] = {
    BIT("Настройка", 4, 7),
    BIT("Режим блокировки", 12, 0),
    BIT("Вмешательство оператора", 4, 6),
};

const Digital_param DIGITAL_01[] = {
    {"5", CP1251("Входы"), INPUTS_01, u8(std::size(INPUTS_01))},
    {"3", CP1251("Выходы"), OUTPUTS, u8(std::size(OUTPUTS))},
    {"3", CP1251("Флаги"), FLAGS_01, u8(std::size(FLAGS_01))},
};

// qvb006_02 ----------------------------------------------------------------

const Analog_param ANALOG_02[] = {
    {nullptr, "0", "500", nullptr, "q1", CP1251("т"), CP1251("Вес груза на лебёдке №1"),
     per_128(u16_at(6)), FMT_2F, RULE_NONE},
    {"Calc", "0", "100", "90", "m1", "%", CP1251("Загрузка лебёдки №1"), byte_at(12), FMT_INT, RULE_NONE},
    {nullptr, "0", "500", nullptr, "q2", CP1251("т"), CP1251("Вес груза на лебёдке №2"),
     per_128(u16_at(8)), FMT_2F, RULE_NONE},
    {"Calc", "0", "100", "90", "m2", "%", CP1251("Загрузка лебёдки №2"), byte_at(13), FMT_INT, RULE_NONE},
    {nullptr, "0", "500", nullptr, "q3", CP1251("т"), CP1251("Вес груза на лебёдке №3"),
     per_128(u16_at(10)), FMT_2F, RULE_NONE},
    {"Calc", "0", "100", "90", "m3", "%", CP1251("Загрузка лебёдки №3"), byte_at(14), FMT_INT, RULE_NONE},
    {nullptr, "0", "40", nullptr, "wind", CP1251("м/с"), CP1251("Скорость ветра"), wind(4), FMT_INT, RULE_NONE},
};

const Bit_source INPUTS_02[] = {
    BIT("Лебёдка №3", 15, 1),
    BIT("Тележка", 5, 4),
    BIT("Передвижение крана", 5, 3),
    BIT("Консоль", 5, 2),
    BIT("Лебёдка №2", 5, 1),
    BIT("Лебёдка №1", 5, 0),
};
const Bit_source FLAGS_02[] = {
    BIT("Настройка", 4, 7),
    BIT("Режим блокировки", 15, 0),
    BIT("Вмешательство оператора", 4, 6),
};

// The inputs keep the Length "5" the device description has always carried,
// although the list has six positions (the value has six characters).
const Digital_param DIGITAL_02[] = {
    {"5", CP1251("Входы"), INPUTS_02, u8(std::size(INPUTS_02))},
    {"3", CP1251("Выходы"), OUTPUTS, u8(std::size(OUTPUTS))},
    {"3", CP1251("Флаги"), FLAGS_02, u8(std::size(FLAGS_02))},
};

// Forces of the three load sensors: IDs 11 to 13, after the digital ones.
const Analog_param FORCES_02[] = {
    {nullptr, "0", "15000", nullptr, "force1", CP1251("кг"), CP1251("Значение усилия с датчика №1"),
     u16_at(16), FMT_INT, RULE_NONE},
    {nullptr, "0", "15000", nullptr, "force2", CP1251("кг"), CP1251("Значение усилия с датчика №2"),
     u16_at(18), FMT_INT, RULE_NONE},
    {nullptr, "0", "15000", nullptr, "force3", CP1251("кг"), CP1251("Значение усилия с датчика №3"),
     u16_at(20), FMT_INT, RULE_NONE},
};

#undef BIT

} // namespace

const Device_table QVB006_01_TABLE = {
    .file_name = "006-01.xml",
    .title = "%SYSTEM_NAME%",
    .description = DESCRIPTION_006,
    .analog = ANALOG_01,
    .analog_count = u8(std::size(ANALOG_01)),
    .digital = DIGITAL_01,
    .digital_count = u8(std::size(DIGITAL_01)),
    .bitlist_deeper = false,
};

const Device_table QVB006_02_TABLE = {
    .file_name = "006-02.xml",
    .title = "%SYSTEM_NAME%",
    .description = DESCRIPTION_006,
    .analog = ANALOG_02,
    .analog_count = u8(std::size(ANALOG_02)),
    .digital = DIGITAL_02,
    .digital_count = u8(std::size(DIGITAL_02)),
    .bitlist_deeper = false,
    .analog_tail = FORCES_02,
    .analog_tail_count = u8(std::size(FORCES_02)),
};

int qvb006_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB006_01_TABLE, out, n, record);
}
int qvb006_02_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB006_02_TABLE, out, n, record);
}
int qvb006_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB006_01_TABLE, dir, name_out);
}
int qvb006_02_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB006_02_TABLE, dir, name_out);
}
