// Table-driven frame values and parameter descriptions of the lift kits.
// One table per kit describes each parameter once, so the Par numbers of
// the frames and the Param IDs of the description always agree. Every
// record read stays inside the frame record buffer (offsets below 64).
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kit/cp1251.h"
#include "kit/templates.h"
#include "qvb011.h"

namespace qvb011 {

namespace {

u32 field_value(const u8* record, const Field& f) {
    const u32 word = u32(record[f.byte]) | (u32(record[f.byte + 1]) << 8);
    return (word >> f.bit) & ((1u << f.width) - 1u);
}

int analog_text(const Param& p, char* out, const u8* record) {
    const u8* at = record + p.offset;
    long long v = 0;
    switch (p.source) {
    case SRC_S8: v = static_cast<signed char>(at[0]); break;
    case SRC_U8: v = at[0]; break;
    case SRC_S16: v = static_cast<short>(get_u16(at)); break;
    case SRC_U16: v = get_u16(at); break;
    }
    // Only the WIND_OR_DASH entry names wind_dash. For it, raw readings of 16380 and above print
    // "-" instead of a number, while 16379 still prints "1637.9".
    if (p.wind_dash && v >= 16380) return std::snprintf(out, FRAME_VALUE_ROOM, "-");
    switch (p.format) {
    case FMT_D: return std::snprintf(out, FRAME_VALUE_ROOM, "%d", int(v));
    // Every FMT_U entry in the tables reads an unsigned source, so the cast to unsigned keeps the
    // value unchanged.
    case FMT_U: return std::snprintf(out, FRAME_VALUE_ROOM, "%u", unsigned(v));
    // Scales the raw count by 0.1 and prints one decimal: 1234 gives "123.4", and an SRC_S16 value
    // of -455 gives "-45.5".
    case FMT_TENTH: return std::snprintf(out, FRAME_VALUE_ROOM, "%.1Lf", (long double)v * 0.1L);
    }
    return 0;
}

// Writes one '0'/'1'-style character per caption of a digital parameter and returns the string
// length. room keeps the last byte of the FRAME_VALUE_ROOM buffer for the terminator, so a
// parameter with more entries than fit is cut short instead of overrunning the buffer.
int digital_text(const Param& p, char* out, const u8* record) {
    int n = 0;
    const int room = FRAME_VALUE_ROOM - 1;
    switch (p.form) {
    case DIG_ONE_HOT: {
        // The masked byte is compared with 3, 2, 1, 0 in that order, so the leftmost character
        // stands for value 3 and the rightmost for 0. A selector of 1 gives "0010", and a masked
        // value above 3 matches none and gives "0000".
        const u32 sel = record[p.offset] & p.selector_mask;
        for (u32 v = 4; v-- > 0 && n < room;) out[n++] = sel == v ? '1' : '0';
        break;
    }
    case DIG_CODES:
        // Each code gets '1' when it equals any of the six bytes from p.offset onward. The
        // limitation and failure entries of k01 and k02 scan the same six bytes and are told apart
        // only by value (0 to 13 against 0xFA to 0xFE). For example, in k01, bytes 20 and 21
        // holding 3 and 0xFE set the limitation character of code 3 (the eighth) and the first
        // failure character.
        for (u8 i = 0; i < p.count && n < room; ++i) {
            bool found = false;
            for (int b = 0; b < 6; ++b) found = found || record[p.offset + b] == p.codes[i];
            out[n++] = found ? '1' : '0';
        }
        break;
    default:
        for (u8 i = 0; i < p.count && n < room; ++i) {
            const u32 v = field_value(record, p.fields[i]);
            char c;
            // DIG_ZERO_IS_ONE writes '1' for a zero field. DIG_ODD_STATE writes '0' for values 0
            // and 2 and '1' for any other. Plain DIG_FIELDS writes the value itself as a digit, so
            // a 2-bit field gives '0' to '3', and a 3-bit field with value 5 writes '5'.
            if (p.form == DIG_ZERO_IS_ONE) c = v == 0 ? '1' : '0';
            else if (p.form == DIG_ODD_STATE) c = (v == 0 || v == 2) ? '0' : '1';
            else c = char('0' + v);
            out[n++] = c;
        }
        break;
    }
    // n never exceeds room, so the terminator always lands inside the buffer.
    out[n] = 0;
    return n;
}

} // namespace

// Frame value plug-in body: n is the 1-based Par number of the frame and selects params[n - 1].
int table_frame_value(const Device_table& t, char* out, u8 n, const u8* record) {
    // Cleared first so that a rejected n (0 or past the table) leaves an empty string and returns
    // 0.
    out[0] = 0;
    if (n == 0 || n > t.count) return 0;
    const Param& p = t.params[n - 1];
    return p.digital ? digital_text(p, out, record) : analog_text(p, out, record);
}

// Builds the parameter description as lines: the XML declaration, the Pribor root with the table's
// Mdf and Title, a fixed Description, then one Param element per table entry in table order. The
// text is composed in UTF-8. For tables whose utf8 flag is false, each line is converted to CP1251
// at the end, so those files match the windows-1251 declaration chosen here.
std::vector<std::string> table_param_descr_lines(const Device_table& t) {
    std::vector<std::string> u;   // UTF-8
    u.push_back(t.utf8 ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                       : "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    u.push_back(std::string("<Pribor Mdf=\"") + t.mdf + "\">");
    u.push_back(std::string("\t<Title>") + t.title + "</Title>");
    // This description text is the same for every table in the file.
    u.push_back("\t<Description>Система безопасного управления и контроля автогидроподъемником</Description>");
    u.push_back("\t<Parameters>");
    for (u8 i = 0; i < t.count; ++i) {
        const Param& p = t.params[i];
        // i + 1 matches the n - 1 lookup in table_frame_value, so inserting an entry shifts the ID
        // of every later entry in both the frames and the description.
        std::string head = "\t\t<Param ID=\"" + std::to_string(i + 1) + "\" Type=\"" +
                           (p.digital ? "Digital\"" : "Analog\"");
        if (p.digital) {
            // Length is written only when set; the k02 limitation entry has none.
            if (p.length) head += std::string(" Length=\"") + p.length + "\"";
            u.push_back(head + ">");
            u.push_back(std::string("\t\t\t<Title>") + p.title + "</Title>");
            u.push_back("\t\t\t<BitList>");
            // Bit Position b carries caption b for every b below p.count. The caption array must
            // therefore have at least p.count entries; each table pairs captions one to one with
            // its fields or codes.
            for (u8 b = 0; b < p.count; ++b)
                u.push_back("\t\t\t\t<Bit Position=\"" + std::to_string(b) + "\">" + p.bits[b] + "</Bit>");
            u.push_back("\t\t\t</BitList>");
        } else {
            // Analog attributes appear only when non-null. The load-degree entries carry all four
            // (Kind "Calc", min 0, max 110, wmax 100), while most other entries carry only min and
            // max.
            if (p.kind) head += std::string(" Kind=\"") + p.kind + "\"";
            if (p.min) head += std::string(" min=\"") + p.min + "\"";
            if (p.max) head += std::string(" max=\"") + p.max + "\"";
            if (p.wmax) head += std::string(" wmax=\"") + p.wmax + "\"";
            u.push_back(head + ">");
            // ShortName and EI are always written. EI may be empty, as for the encoder position
            // and the crane-mode flag.
            u.push_back(std::string("\t\t\t<Title ShortName=\"") + p.short_name + "\" EI=\"" + p.ei + "\">" +
                        p.title + "</Title>");
        }
        u.push_back("\t\t</Param>");
    }
    u.push_back("\t</Parameters>");
    u.push_back("</Pribor>");
    if (!t.utf8)
        for (std::string& line : u) {
            // Sized for the whole line plus a terminator, since a CP1251 character never takes
            // more bytes than its UTF-8 form. The result is trimmed to the length the converter
            // returns.
            std::string out(line.size() + 1, '\0');
            const std::size_t len = kit_cp1251::utf8_to_cp1251(line.c_str(), out.data(), out.size());
            out.resize(len);
            line = out;
        }
    return u;
}

// Template writer body: writes the lines to the file named t.file_name in dir and returns what
// write_text_file returns, passing name_out through to it.
int table_write_param_descr(const Device_table& t, const char* dir, char* name_out) {
    const std::vector<std::string> lines = table_param_descr_lines(t);
    std::vector<const char*> ptrs;
    // ptrs point into lines, which stays alive until write_text_file has returned.
    for (const std::string& l : lines) ptrs.push_back(l.c_str());
    return write_text_file(dir, t.file_name, ptrs.data(), ptrs.size(), name_out);
}

// ---------------------------------------------------------------------------
// Tables.

namespace {

// The table macros fill Param with C++20 designated initializers, which must follow Param's member
// order. Members that are not named keep their defaults, and ANALOG leaves wind_dash unnamed.
#define ANALOG(src_, off_, fmt_, kind_, mn_, mx_, wmx_, sn_, ei_, title_) \
    Param { .digital = false, .source = src_, .offset = off_, .format = fmt_, .kind = kind_, .min = mn_, .max = mx_, \
            .wmax = wmx_, .short_name = sn_, .ei = ei_, .title = title_ }
// Analog wind reading in tenths that takes the dash rule of analog_text, with min fixed at 0,
// short name Wind and unit м/с.
#define WIND_OR_DASH(src_, off_, mx_, title_) \
    Param { .digital = false, .source = src_, .offset = off_, .format = FMT_TENTH, .wind_dash = true, \
            .min = "0", .max = mx_, .short_name = "Wind", .ei = "м/с", .title = title_ }
// Digital entry read field by field. offset is not set because each Field names its own byte and
// bit, and count comes from the size of the field array.
#define FIELDS(frm_, len_, title_, flds_, captions_) \
    Param { .digital = true, .title = title_, .form = frm_, .length = len_, .fields = flds_, \
            .count = u8(std::size(flds_)), .bits = captions_ }
// Four-state selector: count and Length are fixed at 4 to match the four comparisons in
// digital_text and the four captions of each control caption set.
#define ONE_HOT(byte_, mask_, title_, captions_) \
    Param { .digital = true, .offset = byte_, .title = title_, .form = DIG_ONE_HOT, .length = "4", \
            .count = 4, .selector_mask = mask_, .bits = captions_ }
// Code-search entry: count comes from the size of the code array, and the six scanned bytes start
// at byte_.
#define CODES(byte_, len_, title_, codes_, captions_) \
    Param { .digital = true, .offset = byte_, .title = title_, .form = DIG_CODES, .length = len_, \
            .codes = codes_, .count = u8(std::size(codes_)), .bits = captions_ }

// Caption sets for the ONE_HOT selectors, four captions each; kControl05 has a different first
// caption.
const char* const kControl[] = {"пульт индикации", "нижний пульт", "выностной пульт", "верхний пульт"};
const char* const kControl02[] = {"пульт индикации", "нижний пульт", "выносной пульт", "верхний пульт"};
const char* const kControl05[] = {"управление опорами", "нижний пульт", "выностной пульт", "верхний пульт"};
// Shared by the k04, k03 and k05 PU7 failure entries, whose field arrays all have 11 entries.
const char* const kPu7Faults[] = {"Вход 7", "Вход 6", "Вход 5", "Вход 4", "Вход 3", "Вход 2",
                                  "Вход 1", "Выход 4", "Выход 3", "Выход 2", "Выход 1"};
const char* const kLoadTitle = "Степень загрузки";

// qvb011_04_MRDA618 --------------------------------------------------------
const Field k04_limits[] = {{37, 0, 2}, {37, 2, 2}, {37, 4, 2}, {37, 6, 2}, {38, 0, 2}, {38, 2, 2},
                            {38, 4, 2}, {38, 6, 2}, {39, 0, 2}, {39, 2, 2}, {39, 4, 2}, {39, 6, 2}};
const char* const k04_limits_bits[] = {"Опускание корневой секции стрелы", "Подъём корневой секции стрелы",
                                       "Поворот гуська вправо", "Поворот гуська влево", "Опускание гуська",
                                       "Подъём гуська", "Поворот влево", "Поворот вправо", "Втягивание",
                                       "Выдвижение", "Опускание стрелы", "Подъём стрелы"};
// 3-bit fields packed back to back through bytes 24 to 28, some crossing a byte boundary: {26, 7,
// 3} takes bit 7 of byte 26 and bits 0-1 of byte 27. Single 3-bit fields at bytes 29 and 35 and
// four 2-bit fields follow.
const Field k04_bu[] = {{24, 2, 3}, {24, 5, 3}, {25, 0, 3}, {25, 3, 3}, {25, 6, 3}, {26, 1, 3},
                        {26, 4, 3}, {26, 7, 3}, {27, 2, 3}, {27, 5, 3}, {28, 0, 3}, {28, 3, 3},
                        {29, 0, 3}, {35, 0, 3}, {31, 0, 2}, {31, 2, 2}, {32, 0, 2}, {32, 2, 2}};
const char* const k04_bu_bits[] = {"Вход 4", "Вход 3", "Вход 2", "Вход 1", "ШИМ 1-2", "Выход 13",
                                   "Выход 12", "Выход 11", "Выход 10", "Выход 9", "Выход 8", "Выход 7",
                                   "Выход 6", "Выход 5", "Выход 4", "Выход 3", "Выход 2", "Выход 1"};
// Fields run in caption order, not record order: byte 43 first, then byte 42 from bit 6 downward,
// then the 2-bit fields.
const Field k04_pu7[] = {{43, 1, 3}, {42, 6, 3}, {42, 3, 3}, {42, 0, 3}, {45, 2, 2}, {45, 4, 2},
                         {45, 6, 2}, {46, 0, 2}, {46, 2, 2}, {46, 4, 2}, {46, 6, 2}};
const Field k04_inputs[] = {{30, 6, 2}, {30, 4, 2}, {44, 2, 2}, {44, 0, 2}, {45, 0, 2}};
const char* const k04_inputs_bits[] = {"Гусек в замке", "Готовность опор", "Стрела на стойке", "Смыкание",
                                       "Приближение к гуську"};
// Listed from the high end of byte 24 down to byte 21, then bytes 32 and 41, so the first output
// character comes from bits 0-1 of byte 24.
const Field k04_outputs[] = {{24, 0, 2}, {23, 6, 2}, {23, 4, 2}, {23, 2, 2}, {23, 0, 2}, {22, 6, 2}, {22, 4, 2},
                             {22, 2, 2}, {22, 0, 2}, {21, 6, 2}, {21, 4, 2}, {21, 2, 2}, {21, 0, 2}, {32, 6, 2},
                             {32, 4, 2}, {41, 6, 2}, {41, 4, 2}, {41, 2, 2}, {41, 0, 2}};
const char* const k04_outputs_bits[] = {
    "ПУ7 - Звуковой сигнал", "Управление замком гуська", "ПУ7 - Управление оборотами",
    "Включение управления опорами", "Контроллер - Управление оборотами", "Контроллер - Звуковой сигнал",
    "Подъем нижнего колена", "Опускание нижнего колена", "Пилот", "Поворот платформы вправо",
    "Поворот платформы влево", "Опускание гуська", "Подъем гуська", "Поворот стрелы влево",
    "Поворот стрелы вправо", "Втягивание телескопа", "Выдвижение телескопа", "Опускание телескопа",
    "Подъем телескопа"};
// The k04 entries become Param IDs 1 to 16 in this order. Angles are signed tenths at bytes 6, 8
// and 4, and azimuth is whole degrees at byte 11; a value of 900 at byte 6 prints "90.0".
const Param k04[] = {
    ANALOG(SRC_S16, 6, FMT_TENTH, nullptr, "-90", "90", nullptr, "AngStr", "град", "Угол стрелы"),
    ANALOG(SRC_S16, 8, FMT_TENTH, nullptr, "-90", "90", nullptr, "AngJib", "град", "Угол гуська"),
    ANALOG(SRC_S16, 4, FMT_TENTH, nullptr, "-90", "90", nullptr, "AngShar", "град", "Угол нижнего колена"),
    ANALOG(SRC_S16, 11, FMT_D, nullptr, "-180", "180", nullptr, "g", "град", "Угол азимута"),
    ANALOG(SRC_U16, 13, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "LStr", "м", "Длина стрелы"),
    ANALOG(SRC_U16, 15, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "H", "м", "Высота подъема оголовка"),
    ANALOG(SRC_S16, 17, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "R", "м", "Вылет"),
    ANALOG(SRC_U8, 10, FMT_D, "Calc", "0", "110", "100", "Мз", "%", kLoadTitle),
    ANALOG(SRC_U16, 19, FMT_TENTH, nullptr, "0", "1638.2", nullptr, "Wind", "м/с", "Скорость ветра"),
    FIELDS(DIG_FIELDS, "12", "Ограничения", k04_limits, k04_limits_bits),
    FIELDS(DIG_FIELDS, "18", "Отказы БУ", k04_bu, k04_bu_bits),
    FIELDS(DIG_FIELDS, "11", "Отказы ПУ7", k04_pu7, kPu7Faults),
    ONE_HOT(40, 0x0F, "Управление", kControl),
    FIELDS(DIG_FIELDS, "5", "Входы", k04_inputs, k04_inputs_bits),
    FIELDS(DIG_FIELDS, "19", "Дискретные выходы", k04_outputs, k04_outputs_bits),
    ANALOG(SRC_U16, 33, FMT_U, nullptr, "0", "64255", nullptr, "PWM12", "мА", "Ток в канале подъём/опускание"),
};

// qvb011_03_MRDA617 --------------------------------------------------------
const Field k03_limits[] = {{35, 0, 2}, {35, 2, 2}, {35, 4, 2}, {35, 6, 2}, {36, 0, 2}, {36, 2, 2},
                            {36, 4, 2}, {36, 6, 2}, {37, 0, 2}, {37, 2, 2}, {37, 4, 2}, {37, 6, 2}};
const char* const k03_limits_bits[] = {"Втягивание 2-ой секции", "Выдвижение 2-ой секции", "Поворот гуська вправо",
                                       "Поворот гуська влево", "Опускание гуська", "Подъём гуська",
                                       "Поворот влево", "Поворот вправо", "Втягивание", "Выдвижение",
                                       "Опускание стрелы", "Подъём стрелы"};
// Mixes nine 3-bit fields at bytes 18-19 and 33-34 with four 2-bit fields at bytes 20-21. {19, 1,
// 3} and {34, 1, 3} read bits 1-3 of their byte.
const Field k03_bu[] = {{18, 0, 3}, {18, 3, 3}, {18, 6, 3}, {19, 1, 3}, {33, 0, 3}, {33, 3, 3}, {33, 6, 3},
                        {34, 1, 3}, {34, 4, 3}, {20, 4, 2}, {20, 6, 2}, {21, 0, 2}, {21, 2, 2}};
const char* const k03_bu_bits[] = {"Вход 4",  "Вход 3",  "Вход 2",   "Вход 1",   "ШИМ 9-10",
                                   "ШИМ 7-8", "ШИМ 5-6", "ШИМ 3-4",  "ШИМ 1-2",  "Выход 4",
                                   "Выход 3", "Выход 2", "Выход 1"};
const Field k03_pu7[] = {{41, 1, 3}, {40, 6, 3}, {40, 3, 3}, {40, 0, 3}, {43, 2, 2}, {43, 4, 2},
                         {43, 6, 2}, {44, 0, 2}, {44, 2, 2}, {44, 4, 2}, {44, 6, 2}};
const Field k03_inputs[] = {{20, 2, 2}, {20, 0, 2}, {19, 6, 2}, {19, 4, 2}, {42, 2, 2}, {42, 0, 2},
                            {41, 6, 2}, {41, 4, 2}, {43, 0, 2}, {42, 6, 2}, {42, 4, 2}};
const char* const k03_inputs_bits[] = {
    "ПУ7 - Переключение управления опоры/стрела", "ПУ7 - Кнопка звукового сигнала", "ПУ7 - Гусек в замке",
    "Левые опоры выдвинуты", "Правые опоры выдвинуты", "Готовность опор", "ПУ7 - Стрела на стойке",
    "Контроллер - Гусек в замке", "Приближение к гуську", "2-ая секция выдвинута",
    "Контроллер - Стрела на стойке"};
const Field k03_outputs[] = {{17, 6, 2}, {17, 4, 2}, {17, 2, 2}, {17, 0, 2}, {21, 6, 2},
                             {21, 4, 2}, {39, 6, 2}, {39, 4, 2}, {39, 2, 2}, {39, 0, 2}};
const char* const k03_outputs_bits[] = {
    "ПУ7 - Звуковой сигнал", "Управление замком гуська", "ПУ7 - Управление оборотами",
    "Включение управления опорами", "Контроллер - Управление оборотами", "Контроллер - Звуковой сигнал",
    "Втягивание 2-ой секции", "Выдвижение 2-ой секции", "Пилот 2-ой секции", "Пилот 1-ой секции"};
// k03 has 19 entries. The last five are channel currents read as unsigned 16-bit values at bytes
// 23 to 31 and printed as whole numbers.
const Param k03[] = {
    ANALOG(SRC_S16, 4, FMT_TENTH, nullptr, "-90", "90", nullptr, "UgStr", "град", "Угол подъема стрелы"),
    ANALOG(SRC_S16, 7, FMT_D, nullptr, "-180", "180", nullptr, "g", "град", "Угол азимута"),
    ANALOG(SRC_U16, 9, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "LStr", "м", "Длина стрелы"),
    ANALOG(SRC_U16, 11, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "H", "м", "Высота подъема оголовка"),
    ANALOG(SRC_U16, 13, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "R", "м", "Вылет"),
    ANALOG(SRC_U8, 6, FMT_D, "Calc", "0", "110", "100", "Мз", "%", kLoadTitle),
    ANALOG(SRC_U16, 15, FMT_TENTH, nullptr, "0", "1638.2", nullptr, "Wind", "м/с", "Скорость ветра"),
    FIELDS(DIG_FIELDS, "12", "Ограничения", k03_limits, k03_limits_bits),
    FIELDS(DIG_FIELDS, "13", "Отказы БУ", k03_bu, k03_bu_bits),
    FIELDS(DIG_FIELDS, "11", "Отказы ПУ7", k03_pu7, kPu7Faults),
    ONE_HOT(38, 0x0F, "Управление", kControl),
    FIELDS(DIG_FIELDS, "11", "Входы", k03_inputs, k03_inputs_bits),
    FIELDS(DIG_FIELDS, "10", "Дискретные выходы", k03_outputs, k03_outputs_bits),
    ANALOG(SRC_U16, 23, FMT_U, nullptr, "0", "64255", nullptr, "PWM12", "мА", "Ток в канале подъём/опускание"),
    ANALOG(SRC_U16, 25, FMT_U, nullptr, "0", "64255", nullptr, "PWM34", "мА", "Ток в канале поворот влево/вправо"),
    ANALOG(SRC_U16, 27, FMT_U, nullptr, "0", "64255", nullptr, "PWM56", "мА", "Ток в канале выдвижение/сдвигание"),
    ANALOG(SRC_U16, 29, FMT_U, nullptr, "0", "64255", nullptr, "PWM78", "мА",
           "Ток в канале подъём/опускание гуська"),
    ANALOG(SRC_U16, 31, FMT_U, nullptr, "0", "64255", nullptr, "PWM910", "мА",
           "Ток в канале поворот люльки влево/вправо"),
};

// qvb011_05_MRDA620 --------------------------------------------------------
const Field k05_limits[] = {{33, 0, 2}, {33, 2, 2}, {33, 4, 2}, {33, 6, 2},
                            {34, 0, 2}, {34, 2, 2}, {34, 4, 2}, {34, 6, 2}};
const char* const k05_limits_bits[] = {"Опускание гуська", "Подъем гуська", "Поворот влево", "Поворот вправо",
                                       "Втягивание", "Выдвижение", "Опускание стрелы", "Подъём стрелы"};
// Failure fields start with four 2-bit fields at bytes 20-21, then the 3-bit ones, and the
// captions follow the same order.
const Field k05_bu[] = {{20, 4, 2}, {20, 6, 2}, {21, 0, 2}, {21, 2, 2}, {18, 0, 3}, {18, 3, 3},
                        {18, 6, 3}, {19, 1, 3}, {31, 0, 3}, {31, 3, 3}, {31, 6, 3}, {32, 1, 3}};
const char* const k05_bu_bits[] = {"ШИМ 7-8", "ШИМ 5-6", "ШИМ 3-4", "ШИМ 1-2", "Выход 4", "Выход 3",
                                   "Выход 2", "Выход 1", "Вход 4",  "Вход 3",  "Вход 2",  "Вход 1"};
const Field k05_pu7[] = {{39, 1, 3}, {38, 6, 3}, {38, 3, 3}, {38, 0, 3}, {41, 2, 2}, {41, 4, 2},
                         {41, 6, 2}, {42, 0, 2}, {42, 2, 2}, {42, 4, 2}, {42, 6, 2}};
const Field k05_inputs[] = {{20, 2, 2}, {20, 0, 2}, {19, 6, 2}, {19, 4, 2}, {40, 2, 2}, {40, 0, 2},
                            {39, 6, 2}, {39, 4, 2}, {41, 0, 2}, {40, 6, 2}, {40, 4, 2}};
const char* const k05_inputs_bits[] = {"ПУ7 - Вход 7", "ПУ7 - Вход 6", "ПУ7 - Вход 5", "ПУ7 - Вход 4",
                                       "ПУ7 - Вход 3", "ПУ7 - Вход 2", "ПУ7 - Вход 1", "БУ - Вход 2",
                                       "БУ - Вход 1",  "БУ - Вход 2",  "БУ - Вход 1"};
const Field k05_outputs[] = {{17, 6, 2}, {17, 4, 2}, {17, 2, 2}, {17, 0, 2}, {21, 6, 2},
                             {21, 4, 2}, {37, 6, 2}, {37, 4, 2}, {37, 2, 2}, {37, 0, 2}};
const char* const k05_outputs_bits[] = {"ПУ7 - Выход 4", "ПУ7 - Выход 3", "ПУ7 - Выход 2", "ПУ7 - Выход 1",
                                        "БУ - Виртуальный Выход 2", "БУ - Виртуальный Выход 1", "БУ - Выход 4",
                                        "БУ - Выход 3", "БУ - Выход 2", "БУ - Выход 1"};
// k05 lists R (byte 13) before H (byte 11); the IDs follow table order, not record offsets. It is
// the only table whose wind value takes the dash rule.
const Param k05[] = {
    ANALOG(SRC_S16, 4, FMT_TENTH, nullptr, "-90", "90", nullptr, "UgStr", "град", "Угол подъема стрелы"),
    ANALOG(SRC_S16, 7, FMT_D, nullptr, "-180", "180", nullptr, "UgAz", "град", "Угол азимута"),
    ANALOG(SRC_U16, 9, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "LStr", "м", "Длина стрелы"),
    ANALOG(SRC_U16, 13, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "R", "м", "Вылет"),
    ANALOG(SRC_U16, 11, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "H", "м", "Высота стрелы"),
    ANALOG(SRC_U8, 6, FMT_D, "Calc", "0", "110", "100", "Мз", "%", kLoadTitle),
    WIND_OR_DASH(SRC_U16, 15, "1638.2", "Скорость ветра"),
    FIELDS(DIG_FIELDS, "8", "Ограничения", k05_limits, k05_limits_bits),
    ONE_HOT(35, 0x0F, "Управление", kControl05),
    FIELDS(DIG_FIELDS, "12", "Отказы БУ", k05_bu, k05_bu_bits),
    FIELDS(DIG_FIELDS, "11", "Отказы ПУ7", k05_pu7, kPu7Faults),
    FIELDS(DIG_FIELDS, "11", "Входы", k05_inputs, k05_inputs_bits),
    FIELDS(DIG_FIELDS, "10", "Дискретные выходы", k05_outputs, k05_outputs_bits),
    ANALOG(SRC_U16, 23, FMT_U, nullptr, "0", "64255", nullptr, "BU_PWM12", "мА", "БУ - Ток ШИМ 12"),
    ANALOG(SRC_U16, 25, FMT_U, nullptr, "0", "64255", nullptr, "B_PWM34", "мА", "БУ - Ток ШИМ 34"),
    ANALOG(SRC_U16, 27, FMT_U, nullptr, "0", "64255", nullptr, "BU_PWM56", "мА", "БУ - Ток ШИМ 56"),
    ANALOG(SRC_U16, 29, FMT_U, nullptr, "0", "64255", nullptr, "BU_PWM78", "мА", "БУ - Ток ШИМ 78"),
};

// qvb011_06_MRDA621 --------------------------------------------------------
const Field k06_limits[] = {{30, 0, 2}, {30, 2, 2}, {31, 2, 2}, {31, 0, 2}, {30, 6, 2}, {30, 4, 2},
                            {31, 4, 2}, {31, 6, 2}, {32, 0, 2}, {32, 2, 2}, {32, 6, 2}, {32, 4, 2}};
const char* const k06_limits_bits[] = {"Движение люльки 1", "Движение люльки 2", "Опускание лебёдки",
                                       "Подъём лебёдки", "Поворот гуська вправо", "Поворот гуська влево",
                                       "Поворот влево", "Поворот вправо", "Втягивание", "Выдвижение",
                                       "Опускание стрелы", "Подъём стрелы"};
// Fourteen 3-bit fields packed from bit 2 of byte 16 to byte 21, several spanning two bytes, such
// as {18, 7, 3}.
const Field k06_bu1[] = {{16, 2, 3}, {16, 5, 3}, {17, 0, 3}, {17, 3, 3}, {17, 6, 3}, {18, 1, 3}, {18, 4, 3},
                         {18, 7, 3}, {19, 2, 3}, {19, 5, 3}, {20, 0, 3}, {20, 3, 3}, {21, 0, 3}, {21, 3, 3}};
const char* const k06_bu1_bits[] = {"ШИМ 1-2", "Выход 12", "Выход 10", "Выход 9", "Выход 8",
                                    "Выход 7", "Выход 6",  "Выход 5",  "Выход 4", "Выход 3",
                                    "Выход 2", "Выход 1",  "Вход 2",   "Вход 1"};
// Reuses three of the k06_bu1 fields, so the same record bits appear in both failure parameters.
const Field k06_bu2[] = {{16, 2, 3}, {16, 5, 3}, {21, 3, 3}};
const char* const k06_bu2_bits[] = {"ШИМ 1-2", "Вход 1", "Вход 2"};
const Field k06_pu7[] = {{36, 2, 3}, {36, 5, 3}, {37, 0, 3}, {37, 3, 3}, {37, 6, 3},
                         {40, 6, 3}, {41, 1, 3}, {41, 4, 3}, {41, 7, 3}, {42, 2, 3},
                         {42, 5, 3}, {43, 0, 3}, {43, 3, 3}, {43, 6, 3}, {44, 1, 3}};
const char* const k06_pu7_bits[] = {"Вход 10", "Вход 9", "Вход 8", "Вход 7", "Вход 6",
                                    "Вход 5",  "Вход 4", "Вход 3", "Вход 2", "Вход 1",
                                    "Выход 5", "Выход 4", "Выход 3", "Выход 2", "Выход 1"};
const Field k06_inputs[] = {{13, 0, 2}, {13, 2, 2}, {24, 0, 2}, {24, 2, 2}, {44, 4, 2}, {44, 6, 2},
                            {45, 0, 2}, {38, 1, 2}, {38, 3, 2}, {38, 5, 2}, {39, 0, 2}, {39, 2, 2},
                            {39, 4, 2}, {39, 6, 2}, {40, 0, 2}, {40, 2, 2}, {40, 4, 2}};
const char* const k06_inputs_bits[] = {
    "ПУ7 - Вход 10", "ПУ7 - Вход 9", "ПУ7 - Вход 8", "ПУ7 - Вход 7", "ПУ7 - Вход 6", "ПУ7 - Вход 5",
    "ПУ7 - Вход 4", "ПУ7 - Вход 3", "ПУ7 - Вход 2", "ПУ7 - Вход 1", "ПУ7 - Виртуальный Вход 3",
    "ПУ7 - Виртуальный Вход 2", "ПУ7 - Виртуальный Вход 1", "БУ2 - Вход 2", "БУ2 - Вход 1", "БУ1 - Вход 2",
    "БУ1 - Вход 1"};
const Field k06_outputs[] = {{13, 4, 2}, {13, 6, 2}, {14, 0, 2}, {14, 2, 2}, {14, 4, 2}, {14, 6, 2},
                             {15, 0, 2}, {15, 2, 2}, {15, 4, 2}, {15, 6, 2}, {24, 4, 2}, {35, 0, 2},
                             {35, 2, 2}, {35, 4, 2}, {35, 6, 2}, {36, 0, 2}};
const char* const k06_outputs_bits[] = {
    "ПУ7 - Выход 5", "ПУ7 - Выход 4", "ПУ7 - Выход 3", "ПУ7 - Выход 2", "ПУ7 - Выход 1",
    "БУ2 - Виртуальный Выход 1", "БУ1 - Выход 10", "БУ1 - Выход 9", "БУ1 - Выход 8", "БУ1 - Выход 7",
    "БУ1 - Выход 6", "БУ1 - Выход 5", "БУ1 - Выход 4", "БУ1 - Выход 3", "БУ1 - Выход 2", "БУ1 - Выход 1"};
// k06 has 20 entries. The analog outputs are tenths at bytes 46 and 48, so a raw 1000 prints
// "100.0", and the tachometer is a 16-bit whole number at byte 50. The selector takes the whole of
// byte 33 (mask 0xFF), so any value above 3 yields "0000".
const Param k06[] = {
    ANALOG(SRC_S16, 4, FMT_TENTH, nullptr, "-90", "90", nullptr, "UgStr", "град", "Угол подъема стрелы"),
    ANALOG(SRC_S16, 6, FMT_D, nullptr, "-180", "180", nullptr, "g", "град", "Угол азимута"),
    ANALOG(SRC_U8, 8, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "LStr", "м", "Длина стрелы"),
    ANALOG(SRC_U8, 9, FMT_TENTH, nullptr, "0", "6553.4", nullptr, "R", "м", "Вылет"),
    ANALOG(SRC_U8, 10, FMT_D, "Calc", "0", "110", "100", "Мз", "%", kLoadTitle),
    ANALOG(SRC_U16, 11, FMT_TENTH, nullptr, "0", "1638.2", nullptr, "Wind", "м/с", "Скорость ветра"),
    ANALOG(SRC_U16, 50, FMT_U, nullptr, "0", "8000", nullptr, "rpm", "об/мин", "Тахометр"),
    ANALOG(SRC_U16, 46, FMT_TENTH, nullptr, "0", "100", nullptr, "PU7Vout1", "%", "ПУ7 Аналоговый Выход 1"),
    ANALOG(SRC_U16, 48, FMT_TENTH, nullptr, "0", "100", nullptr, "PU7Vout1", "%", "ПУ7 Аналоговый Выход 2"),
    ANALOG(SRC_U8, 52, FMT_U, nullptr, "0", "255", nullptr, "PU7Enc", "", "ПУ7 Положение энкодера"),
    FIELDS(DIG_FIELDS, "12", "Ограничения", k06_limits, k06_limits_bits),
    FIELDS(DIG_FIELDS, "14", "Отказы БУ1", k06_bu1, k06_bu1_bits),
    FIELDS(DIG_FIELDS, "3", "Отказы БУ2", k06_bu2, k06_bu2_bits),
    FIELDS(DIG_FIELDS, "15", "Отказы ПУ7", k06_pu7, k06_pu7_bits),
    ONE_HOT(33, 0xFF, "Управление", kControl),
    FIELDS(DIG_FIELDS, "17", "Входы", k06_inputs, k06_inputs_bits),
    FIELDS(DIG_FIELDS, "16", "Дискретные выходы", k06_outputs, k06_outputs_bits),
    ANALOG(SRC_U16, 22, FMT_U, nullptr, "0", "64255", nullptr, "BU1PWM12", "мА", "БУ1 - Ток"),
    ANALOG(SRC_U16, 28, FMT_U, nullptr, "0", "64255", nullptr, "BU2PWM12", "мА", "БУ2 - Ток"),
    ANALOG(SRC_U8, 34, FMT_U, nullptr, "0", "3", nullptr, "fl_crane", "", "Флаг кранового режима"),
};

// qvb011_01_MRDA612_10_20_60 and qvb011_02_MRDA616 --------------------------
const u8 k01_limit_codes[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
// Codes pair with captions by index. The k02 list keeps the k01 order, 10 down to 0, and appends
// codes 11 to 13.
const u8 k02_limit_codes[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13};
// Failure codes sit at the top of the byte range, apart from the limitation codes that are
// searched in the same six bytes.
const u8 k_fault_codes[] = {0xFE, 0xFD, 0xFC, 0xFB, 0xFA};
const char* const k01_limits_bits[] = {"опоры не установлены", "г.контур выключен", "отрыв опор",
                                       "перегрузка люльки", "ном.загрузка люльки", "стрела на стойке",
                                       "около зоны кабины", "зона кабины", "около макс.вылета",
                                       "макс.вылет в зоне", "макс.вылет"};
const char* const k02_limits_bits[] = {"выдвижение стрелы в зоне с уменьшеным вылетом запрещено",
                                       "около макс. длины стрелы", "около мин. длины стрелы",
                                       "опоры не установлены", "г.контур выключен", "отрыв опор",
                                       "перегрузка люльки", "ном.загрузка люльки", "стрела на стойке",
                                       "около зоны кабины", "зона кабины", "около макс.вылета",
                                       "макс.вылет в зоне", "макс.вылет"};
const char* const k_faults_bits[] = {"кнопка СТОП", "перегрузка выхода", "отказ ПИ", "отказ сис.управления",
                                     "отказ сис.безопасности"};
const char* const k_blocks_bits[] = {"стрела вверх", "стрела вниз", "поворот влево", "поворот вправо",
                                     "сдвижение стрелы", "выдвижение стрелы"};
const char* const k_inputs_bits[] = {"стрела на стойке", "опоры выдвинуты"};
const char* const k_outputs_bits[] = {"увел.оборотов двигателя", "стоп СМ5", "зв.сигнал", "гидросист.упр.стрелой",
                                      "стрела вверх", "стрела вниз", "поворот влево", "поворот вправо",
                                      "сдвижение стрелы", "выдвижение стрелы"};
// Read with DIG_ZERO_IS_ONE: a block character is '1' when its 2-bit field is 0.
const Field k01_blocks[] = {{19, 2, 2}, {19, 0, 2}, {18, 6, 2}, {18, 4, 2}, {18, 2, 2}, {18, 0, 2}};
// Single bits 6 and 3 of byte 12, each printed as '0' or '1'.
const Field k01_inputs[] = {{12, 6, 1}, {12, 3, 1}};
// 3-bit fields read with DIG_ODD_STATE, packed downward from byte 17 to byte 14; {15, 7, 3} spans
// bytes 15 and 16.
const Field k01_outputs[] = {{17, 3, 3}, {17, 0, 3}, {16, 5, 3}, {16, 2, 3}, {15, 7, 3},
                             {15, 4, 3}, {15, 1, 3}, {14, 6, 3}, {14, 3, 3}, {14, 0, 3}};
// k01 has 12 entries. The boom angle is a signed byte in whole degrees, and lengths, height and
// reach are one unsigned byte in tenths, so 255 prints "25.5", the described maximum. Limitations
// and failures both scan bytes 20 to 25.
const Param k01[] = {
    ANALOG(SRC_S8, 4, FMT_D, nullptr, "-90", "90", nullptr, "UgStr", "град", "Угол подъема стрелы"),
    ANALOG(SRC_S16, 6, FMT_D, nullptr, "-180", "180", nullptr, "g", "град", "Угол азимута"),
    ANALOG(SRC_U8, 8, FMT_TENTH, nullptr, "0", "25.5", nullptr, "LStr", "м", "Длина стрелы"),
    ANALOG(SRC_U8, 9, FMT_TENTH, nullptr, "0", "25.5", nullptr, "H", "м", "Высота подъема оголовка"),
    ANALOG(SRC_U8, 10, FMT_TENTH, nullptr, "0", "25.5", nullptr, "R", "м", "Вылет"),
    ANALOG(SRC_U8, 11, FMT_D, "Calc", "0", "110", "100", "Мз", "%", kLoadTitle),
    CODES(20, "11", "Ограничения", k01_limit_codes, k01_limits_bits),
    CODES(20, "5", "Отказы", k_fault_codes, k_faults_bits),
    ONE_HOT(26, 0xFF, "Управление", kControl),
    FIELDS(DIG_ZERO_IS_ONE, "6", "Блокировки", k01_blocks, k_blocks_bits),
    FIELDS(DIG_FIELDS, "2", "Входы", k01_inputs, k_inputs_bits),
    FIELDS(DIG_ODD_STATE, "10", "Выходы", k01_outputs, k_outputs_bits),
};
// k02 places the same block, input and output fields at higher bytes than k01 while keeping the
// same bit positions.
const Field k02_blocks[] = {{25, 2, 2}, {25, 0, 2}, {24, 6, 2}, {24, 4, 2}, {24, 2, 2}, {24, 0, 2}};
const Field k02_inputs[] = {{16, 6, 1}, {16, 3, 1}};
const Field k02_outputs[] = {{20, 3, 3}, {20, 0, 3}, {19, 5, 3}, {19, 2, 3}, {18, 7, 3},
                             {18, 4, 3}, {18, 1, 3}, {17, 6, 3}, {17, 3, 3}, {17, 0, 3}};
// k02 reads lengths, height and reach as 16-bit values and scans bytes 28 to 33 for codes; its
// limitation entry carries no Length attribute.
const Param k02[] = {
    ANALOG(SRC_S8, 4, FMT_D, nullptr, "-90", "90", nullptr, "UgStr", "град", "Угол подъема стрелы"),
    ANALOG(SRC_S16, 6, FMT_D, nullptr, "-180", "180", nullptr, "g", "град", "Угол азимута"),
    ANALOG(SRC_U16, 8, FMT_TENTH, nullptr, "0", "25.5", nullptr, "LStr", "м", "Длина стрелы"),
    ANALOG(SRC_U16, 10, FMT_TENTH, nullptr, "0", "25.5", nullptr, "H", "м", "Высота подъема оголовка"),
    ANALOG(SRC_U16, 12, FMT_TENTH, nullptr, "0", "25.5", nullptr, "R", "м", "Вылет"),
    ANALOG(SRC_U8, 14, FMT_D, "Calc", "0", "110", "100", "Мз", "%", kLoadTitle),
    CODES(28, nullptr, "Ограничения", k02_limit_codes, k02_limits_bits),
    CODES(28, "5", "Отказы", k_fault_codes, k_faults_bits),
    ONE_HOT(34, 0xFF, "Управление", kControl02),
    FIELDS(DIG_ZERO_IS_ONE, "6", "Блокировки", k02_blocks, k_blocks_bits),
    FIELDS(DIG_FIELDS, "2", "Входы", k02_inputs, k_inputs_bits),
    FIELDS(DIG_ODD_STATE, "10", "Выходы", k02_outputs, k_outputs_bits),
};

} // namespace

// Positional initializers: file name, UTF-8 flag, Mdf, title, parameter array and its size. Only
// the 01 and 05 descriptions stay in UTF-8; the others are converted to CP1251.
const Device_table QVB011_01_TABLE = {"011-01.xml", true, "001", "MRDA612.10-20.60", k01, u8(std::size(k01))};
const Device_table QVB011_02_TABLE = {"011-02.xml", false, "001", "MRDA616", k02, u8(std::size(k02))};
const Device_table QVB011_03_TABLE = {"011-03.xml", false, "001", "MRDA617", k03, u8(std::size(k03))};
const Device_table QVB011_04_TABLE = {"011-04.xml", false, "001", "MRDA618", k04, u8(std::size(k04))};
const Device_table QVB011_05_TABLE = {"011-05.xml", true, "011-05", "MRDA620-06", k05, u8(std::size(k05))};
const Device_table QVB011_06_TABLE = {"011-06.xml", false, "011-06", "MRDA621", k06, u8(std::size(k06))};

} // namespace qvb011

// For kit nn, generates the global frame value and parameter description functions bound to that
// kit's table. Token pasting turns 01 into qvb011_01_frame_value and QVB011_01_TABLE.
#define QVB011_PLUGINS(nn)                                                                     \
    int qvb011_##nn##_frame_value(char* out, u8 n, const u8* record) {                         \
        return qvb011::table_frame_value(qvb011::QVB011_##nn##_TABLE, out, n, record);         \
    }                                                                                          \
    int qvb011_##nn##_write_param_descr(const char* dir, char* name_out) {                     \
        return qvb011::table_write_param_descr(qvb011::QVB011_##nn##_TABLE, dir, name_out);    \
    }
// One expansion per table above; each nn must have a matching QVB011_nn_TABLE.
QVB011_PLUGINS(01)
QVB011_PLUGINS(02)
QVB011_PLUGINS(03)
QVB011_PLUGINS(04)
QVB011_PLUGINS(05)
QVB011_PLUGINS(06)
