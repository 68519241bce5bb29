// Device code of the MRDA701 control system, four record-format versions.
//
// Frame record of qvb007_02, qvb007_03 and qvb007_04 (little-endian):
//   0  packed time
//   4  u16 jib angle x 256          6  u16 boom angle x 256
//   8  u16 bits 0-13: boom length x 256; bit 14: передвижение; 15: башенное исп.
//  10  u16 bits 0-5: jib length, m; bits 6-14: azimuth; bit 15: всп.подъем
//  12  u16 force, kg
//  14, 16, 18, 20  u16 Q, R, H, Qmax x 256
//  22  u16 mains voltage, V
//  24  u8 load degree, %     25, 26  u8 currents 1 and 2, A
//  27  bit 0: настройка MRDA; bits 1-7: power supply
//  28  bits 0-5: drives; 6-7: actions      29  actions
//  30  bits 0-1: actions; bit 2: настройка АУРСП; 3-7: limitations
//  31  bits 0-6: limitations; bit 7: оператор
//  32  sensors      33  АУРСП handles
//  34  supply voltage x 4 (qvb007_03, qvb007_04)
//  35  bits 0-6: wind speed x 4; bit 7: power supply (qvb007_03, qvb007_04)
//  36  mains frequency, (code x 0.1 + 40) Hz (qvb007_04)
// qvb007_01: bytes 0-21 the same; 22 load degree; 23 mains voltage (u8);
// 24, 25 currents; bytes 26-32 hold what 27-33 hold above.
//
// Every read stays within the first 37 bytes of the record buffer, which
// the kit layer fills with zeros past a shorter record.

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kit/cp1251.h"
#include "kit/dump.h"
#include "kit/line_sink.h"
#include "kit/templates.h"
#include "kit/text.h"
#include "mrda701.h"

namespace mrda701 {

namespace {

// One step of the x 256 fixed-point fields in the record. For example, a raw angle word of 9088
// gives 9088 × PER_256 = 35.5.
const double PER_256 = 0.00390625;

// print_5_2f and print_2f differ only in the width argument they pass to format_fixed2. The
// print_int helper forwards to format_int unchanged.
int print_5_2f(char* out, double v) { return format_fixed2(out, v, 5); }
int print_2f(char* out, double v) { return format_fixed2(out, v, 0); }
int print_int(char* out, long long v) { return format_int(out, v); }
// "%.1f", with a point whatever the process locale.
int print_1f(char* out, double v) {
    // std::to_chars uses no locale, so the point never turns into a comma. One byte of
    // FRAME_VALUE_ROOM is held back for the terminator written at r.ptr. If the text does not fit,
    // the result is an empty string of length 0.
    const auto r = std::to_chars(out, out + FRAME_VALUE_ROOM - 1, v, std::chars_format::fixed, 1);
    if (r.ec != std::errc()) {
        out[0] = 0;
        return 0;
    }
    *r.ptr = 0;
    return int(r.ptr - out);
}

// Analog values.
int boom_angle(char* out, const u8* r, bool) { return print_5_2f(out, get_u16(r + 6) * PER_256); }
// The mask keeps bits 0-13 and drops the two flags that FLAGS reads as byte 9 bits 6 and 7. For
// example, word 0x4A00 gives 0x0A00 = 2560, which is 10 m, and the передвижение bit is set.
int boom_length(char* out, const u8* r, bool) { return print_5_2f(out, (get_u16(r + 8) & 0x3FFF) * PER_256); }
int jib_angle(char* out, const u8* r, bool) { return print_5_2f(out, get_u16(r + 4) * PER_256); }
// Bits 0-5 of the little-endian word at 10 lie in its low byte, so r[10] alone holds the length
// (0-63). Later versions print it as whole metres. The tight record passes it through PER_256 and
// print_5_2f.
int jib_length(char* out, const u8* r, bool tight) {
    const unsigned m = r[10] & 0x3F;
    return tight ? print_5_2f(out, m * PER_256) : print_int(out, m);
}
// Shifting past the six length bits and masking nine bits gives 0-511, which leaves out bit 15
// (всп.подъем). For example, word 0x2D00 gives 11520 >> 6 = 180.
int azimuth(char* out, const u8* r, bool) { return print_int(out, (get_u16(r + 10) >> 6) & 0x1FF); }
int force(char* out, const u8* r, bool) { return print_int(out, get_u16(r + 12)); }
int load(char* out, const u8* r, bool) { return print_5_2f(out, get_u16(r + 14) * PER_256); }
int reach(char* out, const u8* r, bool) { return print_5_2f(out, get_u16(r + 16) * PER_256); }
int height(char* out, const u8* r, bool) { return print_5_2f(out, get_u16(r + 18) * PER_256); }
int max_load(char* out, const u8* r, bool) { return print_5_2f(out, get_u16(r + 20) * PER_256); }
// These offsets lie below 27, where record_byte changes nothing, so each reader picks its byte
// from tight itself. qvb007_01 keeps load degree at 22, a one-byte voltage at 23 (at most 255 V)
// and the currents at 24/25. Later versions use 24, a u16 at 22, and 25/26.
int load_degree(char* out, const u8* r, bool tight) { return print_int(out, r[tight ? 22 : 24]); }
int mains_voltage(char* out, const u8* r, bool tight) { return print_int(out, tight ? r[23] : get_u16(r + 22)); }
// The code counts tenths of a hertz above 40: code 100 gives 50.0 and code 0 gives 40.0. Only
// ANALOG_24 lists it, so only qvb007_04 reads byte 36.
int mains_frequency(char* out, const u8* r, bool) { return print_1f(out, r[36] * 0.1 + 40.0); }
int current_1(char* out, const u8* r, bool tight) { return print_int(out, r[tight ? 24 : 25]); }
int current_2(char* out, const u8* r, bool tight) { return print_int(out, r[tight ? 25 : 26]); }
// Byte 34 counts quarter volts, so 96 gives 24.00.
int supply_voltage(char* out, const u8* r, bool) { return print_2f(out, r[34] * 0.25); }
// Bit 7 of byte 35 is masked off because it is POWER's eighth position. For example, 0x8A gives
// 10, which is 2.50 m/s, not 34.5.
int wind_speed(char* out, const u8* r, bool) { return print_2f(out, (r[35] & 0x7F) * 0.25); }

// The fields are kind, min, max, wmax, short name, unit, title and reader. Limits are kept as text
// and go straight into the description's attributes.
const Analog_param UG_STR = {nullptr, "-90", "90", nullptr, "UgStr", CP1251("град"),
                             CP1251("Угол подъема стрелы"), boom_angle};
const Analog_param L_STR = {nullptr, "0", "35", nullptr, "LStr", CP1251("м"), CP1251("Длина стрелы"),
                            boom_length};
const Analog_param UG_GUS = {nullptr, "-90", "90", nullptr, "UgGus", CP1251("град"),
                             CP1251("Угол подъема гуська"), jib_angle};
const Analog_param L_GUS = {nullptr, "0", "20", nullptr, "LGus", CP1251("м"), CP1251("Длина гуська"),
                            jib_length};
const Analog_param AZIMUTH = {nullptr, "0", "360", nullptr, "g", CP1251("град"), CP1251("Угол азимута"),
                              azimuth};
const Analog_param FORCE = {nullptr, "0", "5000", nullptr, "F", CP1251("кг"), CP1251("Усилие"), force};
const Analog_param LOAD = {nullptr, "0", "50", nullptr, "Q", CP1251("т"), CP1251("Масса груза"), load};
const Analog_param REACH = {nullptr, "0", "50", nullptr, "R", CP1251("м"), CP1251("Вылет"), reach};
const Analog_param HEIGHT = {nullptr, "0", "40", nullptr, "H", CP1251("м"), CP1251("Высота подъема оголовка"),
                             height};
const Analog_param MAX_LOAD = {nullptr, "0", "50", nullptr, "Qmax", CP1251("т"),
                               CP1251("Максимальная масса груза"), max_load};
// This is the only parameter with a Kind and a wmax.
const Analog_param LOAD_DEGREE = {"Calc", "0", "100", "90", CP1251("Мз"), "%", CP1251("Степень загрузки"),
                                  load_degree};
const Analog_param MAINS_VOLTAGE = {nullptr, "0", "450", nullptr, "U", CP1251("В"), CP1251("Напряжение сети"),
                                    mains_voltage};
const Analog_param MAINS_FREQUENCY = {nullptr, "0", "100", nullptr, "FQ", CP1251("Гц"),
                                      CP1251("Частота напряжения сети"), mains_frequency};
const Analog_param CURRENT_1 = {nullptr, "0", "100", nullptr, "I1", CP1251("А"), CP1251("Ток 1"), current_1};
const Analog_param CURRENT_2 = {nullptr, "0", "200", nullptr, "I2", CP1251("А"), CP1251("Ток 2"), current_2};
const Analog_param SUPPLY_VOLTAGE = {nullptr, "0", "64", nullptr, "Ubat", CP1251("В"),
                                     CP1251("Напряжение питания"), supply_voltage};
const Analog_param WIND_SPEED = {nullptr, "0", "32", nullptr, "wind", CP1251("м/с"), CP1251("Скорость ветра"),
                                 wind_speed};

// Bit positions, record bits as in the later record versions.
const Bit_ref LIMITATIONS[] = {
    {CP1251("перегрузка"), 31, 6},          {CP1251("пред.под.крюка"), 31, 1},
    {CP1251("\"мин.вылет\""), 30, 7},       {CP1251("\"макс.вылет\""), 31, 0},
    {CP1251("\"потолок\"\""), 30, 3},       {CP1251("\"стена\""), 30, 4},
    {CP1251("\"вправо\""), 30, 5},          {CP1251("\"влево\""), 30, 6},
    {CP1251("ЛЭП"), 31, 4},                 {CP1251("отказ датчика"), 31, 5},
    {CP1251("пред.опуск.крюка"), 31, 2},    {CP1251("пред.опуск.стрелы"), 31, 3},
};
// The array index is the bit Position in the description and in the value text, not the record
// order. For example, position 0 is byte 29 bit 1 and position 1 is byte 29 bit 0.
const Bit_ref ACTIONS[] = {
    {CP1251("стрела вниз"), 29, 1},         {CP1251("стрела вверх"), 29, 0},
    {CP1251("лебедка вниз"), 29, 3},        {CP1251("лебедка вверх"), 29, 2},
    {CP1251("поворот влево"), 29, 5},       {CP1251("поворот вправо"), 29, 4},
    {CP1251("всп.ледедка вниз"), 29, 7},    {CP1251("всп.ледедка вверх"), 29, 6},
    {CP1251("прав.гус.вперед"), 28, 6},     {CP1251("прав.гус.назад"), 28, 7},
    {CP1251("лев.гус.вперед"), 30, 0},
    {CP1251("лев.гуc.назад"), 30, 1},       // the letter after "гу" is a Latin c, as the device has it
};
// Bytes 9 and 11 are the high bytes of the words at 8 and 10. So byte 9 bit 6 is bit 14 of the
// boom-length word, the bit that boom_length masks off.
const Bit_ref FLAGS[] = {
    {CP1251("передвижение"), 9, 6},         {CP1251("всп.подъем"), 11, 7},
    {CP1251("оператор"), 31, 7},            {CP1251("настройка MRDA"), 27, 0},
    {CP1251("башенное исп."), 9, 7},        {CP1251("настройка АУРСП"), 30, 2},
};
// Positions 4-6 take bits 6, 4 and 5, not the bits in order.
const Bit_ref SENSORS[] = {
    {CP1251("угол стрелы"), 32, 0},         {CP1251("угол азимута"), 32, 1},
    {CP1251("усилие"), 32, 2},              {CP1251("ЛЭП"), 32, 3},
    {CP1251("измеритель тока"), 32, 6},     {CP1251("правая рукоятка"), 32, 4},
    {CP1251("левая рукоятка"), 32, 5},      {CP1251("контроллер"), 32, 7},
};
const Bit_ref HANDLES[] = {
    {CP1251("правая:вправо"), 33, 0},       {CP1251("правая:назад"), 33, 1},
    {CP1251("правая:влево"), 33, 2},        {CP1251("правая:вперед"), 33, 3},
    {CP1251("левая:вправо"), 33, 4},        {CP1251("левая:назад"), 33, 5},
    {CP1251("левая:влево"), 33, 6},         {CP1251("левая:вперед"), 33, 7},
};
// The two track drives swap: position 4 reads bit 5 and position 5 reads bit 4.
const Bit_ref DRIVES[] = {
    {CP1251("главный подъем"), 28, 0},      {CP1251("вспом.подъем"), 28, 1},
    {CP1251("стрела"), 28, 2},              {CP1251("поворот"), 28, 3},
    {CP1251("правая гусеница"), 28, 5},     {CP1251("левая гусеница"), 28, 4},
};
// The eighth position exists from qvb007_03 on.
const Bit_ref POWER[] = {
    {CP1251("готовность"), 27, 7},          {CP1251("обрыв фазы"), 27, 6},
    {CP1251("чередование фаз"), 27, 4},     {CP1251("перекос фазы"), 27, 5},
    {CP1251("асимметрия тока 1"), 27, 3},   {CP1251("асимметрия тока 2"), 27, 2},
    {CP1251("ошибка блока"), 27, 1},        {CP1251("выключатель массы"), 35, 7},
};

// Takes bit_count from the array's own size, so adding a Bit_ref updates the count. The Length
// text must still be changed by hand.
template <std::size_t N>
constexpr u8 count_of(const Bit_ref (&)[N]) { return u8(N); }

// Length is text for the XML attribute. Here it equals the number of bits.
const Digital_param D_LIMITATIONS = {"12", CP1251("Ограничения"), LIMITATIONS, count_of(LIMITATIONS)};
const Digital_param D_ACTIONS = {"12", CP1251("Действия"), ACTIONS, count_of(ACTIONS)};
const Digital_param D_FLAGS = {"6", CP1251("Флаги"), FLAGS, count_of(FLAGS)};
const Digital_param D_SENSORS = {"8", CP1251("Датчики"), SENSORS, count_of(SENSORS)};
const Digital_param D_HANDLES = {"8", CP1251("АУРСП"), HANDLES, count_of(HANDLES)};
const Digital_param D_DRIVES = {"6", CP1251("Приводы"), DRIVES, count_of(DRIVES)};
// Length stays 7 also where the list and the value have eight positions.
const Digital_param D_POWER_7 = {"7", CP1251("Питание"), POWER, 7};
// The eighth position reads byte 35, which only qvb007_03 and qvb007_04 hold. So only DIGITAL_8
// uses this entry.
const Digital_param D_POWER_8 = {"7", CP1251("Питание"), POWER, 8};

// The order of each list fixes the parameter IDs: analog first from 1, then digital. ANALOG_24
// adds MAINS_FREQUENCY after MAINS_VOLTAGE, so in qvb007_04 the currents and every later ID sit
// one higher than in qvb007_03.
const Analog_param* const ANALOG_21[] = {&UG_STR, &L_STR, &UG_GUS, &L_GUS, &AZIMUTH, &FORCE, &LOAD,
                                         &REACH, &HEIGHT, &MAX_LOAD, &LOAD_DEGREE, &MAINS_VOLTAGE,
                                         &CURRENT_1, &CURRENT_2};
const Analog_param* const ANALOG_23[] = {&UG_STR, &L_STR, &UG_GUS, &L_GUS, &AZIMUTH, &FORCE, &LOAD,
                                         &REACH, &HEIGHT, &MAX_LOAD, &LOAD_DEGREE, &MAINS_VOLTAGE,
                                         &CURRENT_1, &CURRENT_2, &SUPPLY_VOLTAGE, &WIND_SPEED};
const Analog_param* const ANALOG_24[] = {&UG_STR, &L_STR, &UG_GUS, &L_GUS, &AZIMUTH, &FORCE, &LOAD,
                                         &REACH, &HEIGHT, &MAX_LOAD, &LOAD_DEGREE, &MAINS_VOLTAGE,
                                         &MAINS_FREQUENCY, &CURRENT_1, &CURRENT_2, &SUPPLY_VOLTAGE,
                                         &WIND_SPEED};
// The two lists differ only in the power parameter, with seven or eight positions.
const Digital_param* const DIGITAL_7[] = {&D_LIMITATIONS, &D_ACTIONS, &D_FLAGS, &D_SENSORS,
                                          &D_HANDLES, &D_DRIVES, &D_POWER_7};
const Digital_param* const DIGITAL_8[] = {&D_LIMITATIONS, &D_ACTIONS, &D_FLAGS, &D_SENSORS,
                                          &D_HANDLES, &D_DRIVES, &D_POWER_8};

// Each position gives one '0' or '1' character. The loop stops early if FRAME_VALUE_ROOM would
// overflow. For example, FLAGS with only настройка MRDA (position 3) set gives "001000". For
// qvb007_01, record_byte reads that bit from byte 26.
int digital_value(const Device_table& t, const Digital_param& p, char* out, const u8* record) {
    // The first character is the highest position, the last one position 0.
    int len = 0;
    // The loop counts down from bit_count - 1, so the text's first character is the highest
    // position.
    for (int pos = int(p.bit_count) - 1; pos >= 0 && len < FRAME_VALUE_ROOM - 1; --pos) {
        const Bit_ref& b = p.bits[pos];
        // Byte numbers go through record_byte, so one Bit_ref list serves both the tight and the
        // later layouts.
        out[len++] = char('0' + ((record[record_byte(t, b.byte)] >> b.bit) & 1));
    }
    out[len] = 0;
    return len;
}

using Descr_lines = Line_sink<DESCR_LINE_ROOM>;

} // namespace

// qvb007_01 and qvb007_02 share the same lists and differ only in tight_record, which moves bytes
// 22 on. The file name is both the written description's name and its reported name.
const Device_table QVB007_01_TABLE = {"007-01.xml", ANALOG_21, u8(std::size(ANALOG_21)),
                                      DIGITAL_7, u8(std::size(DIGITAL_7)), true};
const Device_table QVB007_02_TABLE = {"007-02.xml", ANALOG_21, u8(std::size(ANALOG_21)),
                                      DIGITAL_7, u8(std::size(DIGITAL_7)), false};
const Device_table QVB007_03_TABLE = {"007-03.xml", ANALOG_23, u8(std::size(ANALOG_23)),
                                      DIGITAL_8, u8(std::size(DIGITAL_8)), false};
const Device_table QVB007_04_TABLE = {"007-04.xml", ANALOG_24, u8(std::size(ANALOG_24)),
                                      DIGITAL_8, u8(std::size(DIGITAL_8)), false};

// n is the 1-based parameter ID. For example, qvb007_03 has 16 analog parameters: n = 17 gives d =
// 0, the limitations. n = 23 gives the power bits. n = 24 gives an empty text of length 0.
int table_frame_value(const Device_table& t, char* out, u8 n, const u8* record) {
    // Clearing out first makes every path that writes nothing return an empty string.
    out[0] = 0;
    if (n == 0) return 0;
    if (n <= t.analog_count) return t.analog[n - 1]->value(out, record, t.tight_record);
    const unsigned d = unsigned(n) - t.analog_count - 1;
    if (d < t.digital_count) return digital_value(t, *t.digital[d], out, record);
    return 0;
}

// The text is built as separate lines in the caller's array, and IDs run on from the analog into
// the digital parameters in the order table_frame_value uses. For qvb007_04 this gives 7 + 17×3 +
// 7×5 + 60 bit lines = 153 lines, within DESCR_MAX_LINES. A failed sink returns 0, not a partial
// count.
std::size_t table_param_descr_lines(const Device_table& t, char (*lines)[DESCR_LINE_ROOM],
                                    std::size_t max_lines) {
    Descr_lines s{lines, max_lines, 0, true};
    s.add("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    // %% gives one percent sign, so the text keeps markers such as %SYSTEM_NAME% for later
    // substitution.
    s.add("<Pribor Mdf=\"%%BBOX_FORMAT_ID%%-%%BBOX_FORMAT_VER%%\">");
    s.add("\t<Title>%%SYSTEM_NAME%%</Title>");
    s.add("\t<Description>%s %%SYSTEM_NAME%%</Description>", CP1251("Система управления"));
    s.add("\t<Parameters>");
    unsigned id = 1;
    for (unsigned i = 0; i < t.analog_count; ++i, ++id) {
        const Analog_param& p = *t.analog[i];
        char kind[32], mn[32], mx[32], wmx[32];
        optional_attr(kind, sizeof kind, "Kind", p.kind);
        optional_attr(mn, sizeof mn, "min", p.min);
        optional_attr(mx, sizeof mx, "max", p.max);
        optional_attr(wmx, sizeof wmx, "wmax", p.wmax);
        s.add("\t\t<Param ID=\"%u\" Type=\"Analog\"%s%s%s%s>", id, kind, mn, mx, wmx);
        s.add("\t\t\t<Title ShortName=\"%s\" EI=\"%s\">%s</Title>", p.short_name, p.ei, p.title);
        s.add("\t\t</Param>");
    }
    for (unsigned i = 0; i < t.digital_count; ++i, ++id) {
        const Digital_param& p = *t.digital[i];
        s.add("\t\t<Param ID=\"%u\" Type=\"Digital\" Length=\"%s\">", id, p.length);
        s.add("\t\t\t<Title>%s</Title>", p.title);
        s.add("\t\t\t\t<BitList>");
        // Position is the array index, the same index digital_value counts down through.
        for (unsigned b = 0; b < p.bit_count; ++b)
            s.add("\t\t\t\t\t<Bit Position=\"%u\">%s</Bit>", b, p.bits[b].caption);
        s.add("\t\t\t\t</BitList>");
        s.add("\t\t</Param>");
    }
    s.add("\t</Parameters>");
    s.add("</Pribor>");
    return s.ok ? s.count : 0;
}

int table_write_param_descr(const Device_table& t, const char* dir, char* name_out) {
    // These buffers are static and shared by every call, so each call overwrites the previous
    // lines. pointers exists because write_text_file takes a list of line pointers.
    static char lines[DESCR_MAX_LINES][DESCR_LINE_ROOM];
    static const char* pointers[DESCR_MAX_LINES];
    const std::size_t count = table_param_descr_lines(t, lines, DESCR_MAX_LINES);
    // If the description does not fit, no file is written, yet name_out still gets the table's
    // file name, and the result is 0.
    if (count == 0) {
        if (name_out) std::snprintf(name_out, TEMPLATE_NAME_ROOM, "%s", t.file_name);
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) pointers[i] = lines[i];
    return write_text_file(dir, t.file_name, pointers, count, name_out);
}

} // namespace mrda701

// Each plug-in only binds its version's table. The frame value and description entry points of one
// kit must use the same table, or IDs and values no longer match.
int qvb007_01_frame_value(char* out, u8 n, const u8* record) {
    return mrda701::table_frame_value(mrda701::QVB007_01_TABLE, out, n, record);
}
int qvb007_02_frame_value(char* out, u8 n, const u8* record) {
    return mrda701::table_frame_value(mrda701::QVB007_02_TABLE, out, n, record);
}
int qvb007_03_frame_value(char* out, u8 n, const u8* record) {
    return mrda701::table_frame_value(mrda701::QVB007_03_TABLE, out, n, record);
}
int qvb007_04_frame_value(char* out, u8 n, const u8* record) {
    return mrda701::table_frame_value(mrda701::QVB007_04_TABLE, out, n, record);
}

int qvb007_01_write_param_descr(const char* dir, char* name_out) {
    return mrda701::table_write_param_descr(mrda701::QVB007_01_TABLE, dir, name_out);
}
int qvb007_02_write_param_descr(const char* dir, char* name_out) {
    return mrda701::table_write_param_descr(mrda701::QVB007_02_TABLE, dir, name_out);
}
int qvb007_03_write_param_descr(const char* dir, char* name_out) {
    return mrda701::table_write_param_descr(mrda701::QVB007_03_TABLE, dir, name_out);
}
int qvb007_04_write_param_descr(const char* dir, char* name_out) {
    return mrda701::table_write_param_descr(mrda701::QVB007_04_TABLE, dir, name_out);
}
