// Frame record of qvb010_01 (sections "tpchr" and "tp" alike; 30 bytes
// used; little-endian, unsigned):
//   0  packed time
//   4  u16 boom angle x 256 (bits 0-14), bit 15 flag "настройка"
//   6  u16 jib angle x 256 (bits 0-14), bit 15 flag "грейфер"
//   8  u16 boom length x 256 (bits 0-13), bit 14 "всп.подъем",
//      bit 15 "башенное исп."
//  10  u8 jib length, m
//  11  bits 0-3 flags (передвижение, уск.леб, уск.всп.леб, оператор),
//      bits 4-7 limitations
//  12  u16 azimuth (bits 0-8); byte 13: reeving (bits 1-4), boom
//      equipment (bits 5-6), limitation (bit 7)
//  14  u16 force, kg             16  u16 Q x 256
//  18  u16 R x 256               20  u16 H x 256
//  22  u16 Qmax x 256            24  load degree, %
//  25  limitations               26  bits 0-2 limitations, 3-7 service
//  27  operations                28  bits 0-3 operations, bit 4 limitation,
//                                    bits 5-7 outputs
//  29  bits 0-6 sensor faults
// Parameters 1..13 are read as in qvb009_01. A shorter record reads zeros
// past its end (the kit layer zeroes the frame buffer).
#include "qvb010_device.h"

#include <iterator>

#include "kit/compact_docs.h"
#include "kit/cp1251.h"
#include "qvb009_device.h"

using namespace vtk500;

namespace {

#define BIT(caption, byte, bit) {CP1251(caption), byte, bit, 1}

// Bit positions in ascending order (Position 0 first).
const Bit_source LIMITATION_BITS[] = {
    BIT("не настроен q", 28, 4),    BIT("запрет.режим", 25, 5),     BIT("ветер", 25, 4),
    BIT("стрела внизу", 26, 2),     BIT("всп.крюк внизу", 26, 1),   BIT("крюк внизу", 26, 0),
    BIT("отказ датчика", 25, 3),    BIT("\"вправо\"", 25, 2),       BIT("\"влево\"", 25, 1),
    BIT("\"потолок\"\"", 25, 0),    BIT("\"стена\"", 13, 7),        BIT("ЛЭП", 11, 4),
    BIT("\"макс.вылет\"", 11, 6),   BIT("\"мин.вылет\"", 11, 5),    BIT("всп.крюк вверху", 25, 7),
    BIT("крюк вверху", 25, 6),      BIT("перегрузка", 11, 7),
};
const Bit_source FLAG_BITS[] = {
    BIT("уск.всп.леб", 11, 2),      BIT("уск.леб", 11, 1),          BIT("грейфер", 7, 7),
    BIT("оператор", 11, 3),         BIT("передвижение", 11, 0),     BIT("башенное исп.", 9, 7),
    BIT("настройка", 5, 7),         BIT("всп.подъем", 9, 6),
};
const Bit_source OPERATION_BITS[] = {
    BIT("пг назад", 28, 3),         BIT("пг вперед", 28, 2),        BIT("лг назад", 28, 1),
    BIT("лг вперед", 28, 0),        BIT("поворот влево", 27, 7),    BIT("поворот вправо", 27, 6),
    BIT("стрела вниз", 27, 5),      BIT("стрела вверх", 27, 4),     BIT("всп.леб. вниз", 27, 3),
    BIT("всп.леб. вверх", 27, 2),   BIT("леб. вниз", 27, 1),        BIT("леб. вверх", 27, 0),
};
const Bit_source OUTPUT_BITS[] = {
    BIT("вентилятор", 28, 7),       BIT("блок.уск.всп.леб", 28, 6), BIT("блок.уск.леб.", 28, 5),
};
const Bit_source SENSOR_FAULT_BITS[] = {
    BIT("Контроллер", 29, 6),       BIT("АУРСП лев.", 29, 5),       BIT("АУРСП прав.", 29, 4),
    BIT("ЛЭП", 29, 3),              BIT("Усилие", 29, 2),           BIT("Азимут", 29, 1),
    BIT("Угол стрелы", 29, 0),
};
const Bit_source SERVICE_BITS[] = {
    BIT("макс.темп.масла", 26, 7),  BIT("макс.темп.воды", 26, 6),   BIT("мин.давл.масла", 26, 5),
    BIT("засорен фильтр2", 26, 4),  BIT("засорен фильтр1", 26, 3),
};

#undef BIT

#define DIGITAL(length, title, bits) {length, CP1251(title), bits, u8(std::size(bits))}

const Digital_param DIGITAL[] = {
    DIGITAL("17", "Ограничения", LIMITATION_BITS), DIGITAL("8", "Флаги", FLAG_BITS),
    DIGITAL("12", "Операции", OPERATION_BITS),     DIGITAL("3", "Выходы", OUTPUT_BITS),
    DIGITAL("7", "Отказ датчика", SENSOR_FAULT_BITS), DIGITAL("5", "Сервис", SERVICE_BITS),
};

#undef DIGITAL

} // namespace

const Device_table QVB010_01_TABLE = {
    "010-01.xml",
    "%SYSTEM_NAME%",
    CP1251("Прибор безопасности дизель-электрического крана"),
    QVB009_BASE_ANALOG_UNWRAPPED,
    u8(std::size(QVB009_BASE_ANALOG_UNWRAPPED)),
    DIGITAL,
    u8(std::size(DIGITAL)),
    true,
};

int qvb010_01_frame_value(char* out, u8 n, const u8* record) {
    return table_frame_value(QVB010_01_TABLE, out, n, record);
}

int qvb010_01_write_param_descr(const char* dir, char* name_out) {
    return table_write_param_descr(QVB010_01_TABLE, dir, name_out);
}

void qvb010_01_write_data_xml(const Kit_definition* kit) { write_data_xml_compact_with(kit, 16); }
