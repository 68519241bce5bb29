// Parameter description of the VTK500_14 device, written as fixed text; the
// placeholders are replaced after it is written.

#include "kit/cp1251.h"
#include "kit/templates.h"
#include "qvb004_device.h"

namespace qvb004 {

// Writes the VTK500_14 parameter description under the file name the caller gives, as windows-1251
// text that matches the declaration; the %BBOX_FORMAT_ID%, %BBOX_FORMAT_VER% and %SYSTEM_NAME%
// placeholders stay as written. Each digital Length equals the count of characters
// format_frame_value writes for that ID (8, 11, 4 and 2). Position 0 is the last character: for ID
// 14 that is bit 1 of byte 24, and Position 7, the first character, is bit 6 of byte 24.
int write_param_descr_named(const char* dir, const char* file_name, char* name_out) {
    // Param IDs 1 to 17 are the n that format_frame_value takes, so an entry moved or added here
    // must move with its case there. IDs 1-13 are analog; 6-8 have no range and 9-13 are marked
    // Calc. The boom angle can go below 0 because format_frame_value subtracts 128 above 115: the
    // raw word 0x7D80 gives 125.5, which becomes -2.5, inside min -10. Pressures 4 and 5 are the
    // raw word /256 x 6.25, so raw 512 gives 12.50.
    const char* const lines[] = {
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
        "<Pribor Mdf=\"%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%\">",
        "\t<Title>%SYSTEM_NAME%</Title>",
        CP1251("\t<Description>Прибор безопасности крана %SYSTEM_NAME%</Description>"),
        "\t<Parameters>",
        "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-10\" max=\"125\">",
        CP1251("\t\t\t<Title ShortName=\"UgStr\" EI=\"град\">Угол подъема стрелы</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"2\" Type=\"Analog\" min=\"0\" max=\"63\">",
        CP1251("\t\t\t<Title ShortName=\"LStr\" EI=\"м\">Длина стрелы</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"3\" Type=\"Analog\" min=\"0\" max=\"360\">",
        CP1251("\t\t\t<Title ShortName=\"g\" EI=\"град\">Угол азимута</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"4\" Type=\"Analog\" min=\"0\" max=\"1000\">",
        CP1251("\t\t\t<Title ShortName=\"Pp\" EI=\"МПа\">Поршневое давление</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"5\" Type=\"Analog\" min=\"0\" max=\"1000\">",
        CP1251("\t\t\t<Title ShortName=\"Psh\" EI=\"МПа\">Штоковое давление</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"6\" Type=\"Analog\">",
        CP1251("\t\t\t<Title ShortName=\"Nп\" EI=\"\">Кратность запасовки полиспаста</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"7\" Type=\"Analog\">",
        CP1251("\t\t\t<Title ShortName=\"Nstr\" EI=\"\">Код стрелового оборудования</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"8\" Type=\"Analog\">",
        CP1251("\t\t\t<Title ShortName=\"Nк\" EI=\"\">Код опорного контура</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"9\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"50\">",
        CP1251("\t\t\t<Title ShortName=\"Q\" EI=\"т\">Масса груза</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"10\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"40\">",
        CP1251("\t\t\t<Title ShortName=\"R\" EI=\"м\">Вылет</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"11\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"50\">",
        CP1251("\t\t\t<Title ShortName=\"H\" EI=\"м\">Высота подъема оголовка</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"12\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"40\">",
        CP1251("\t\t\t<Title ShortName=\"Qmax\" EI=\"т\">Максимальная масса груза</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"13\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmax=\"90\">",
        CP1251("\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>"),
        "\t\t</Param>",
        "\t\t<Param ID=\"14\" Type=\"Digital\" Length=\"8\">",
        CP1251("\t\t\t<Title>Действия</Title>"),
        "\t\t\t\t<BitList>",
        CP1251("\t\t\t\t\t<Bit Position=\"0\">стрела вниз</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"1\">стрела вверх</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"2\">втягивание</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"3\">выдвижение</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"4\">лебедка вниз</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"5\">лебедка вверх</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"6\">поворот влево</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"7\">поворот вправо</Bit>"),
        "\t\t\t\t</BitList>",
        "\t\t</Param>",
        "\t\t<Param ID=\"15\" Type=\"Digital\" Length=\"11\">",
        CP1251("\t\t\t<Title>Ограничения</Title>"),
        "\t\t\t\t<BitList>",
        CP1251("\t\t\t\t\t<Bit Position=\"0\">крюк внизу</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"1\">крюк вверху</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"2\">нераб.зона</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"3\">ЛЭП</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"4\">\"потолок\"</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"5\">\"стена\"</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"6\">\"вправо\"</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"7\">\"влево\"</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"8\">мин.вылет</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"9\">макс.вылет</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"10\">отказ датчика</Bit>"),
        "\t\t\t\t</BitList>",
        "\t\t</Param>",
        "\t\t<Param ID=\"16\" Type=\"Digital\" Length=\"4\">",
        CP1251("\t\t\t<Title>Флаги</Title>"),
        "\t\t\t\t<BitList>",
        CP1251("\t\t\t\t\t<Bit Position=\"0\">уск.ход</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"1\">настройка</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"2\">оператор</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"3\">не использ.</Bit>"),
        "\t\t\t\t</BitList>",
        "\t\t</Param>",
        "\t\t<Param ID=\"17\" Type=\"Digital\" Length=\"2\">",
        CP1251("\t\t\t<Title>Выходы</Title>"),
        "\t\t\t\t<BitList>",
        CP1251("\t\t\t\t\t<Bit Position=\"0\">вых. 1</Bit>"),
        CP1251("\t\t\t\t\t<Bit Position=\"1\">вых. 2</Bit>"),
        "\t\t\t\t</BitList>",
        "\t\t</Param>",
        "\t</Parameters>",
        "</Pribor>",
    };
    // No line count is passed because the whole array goes to write_text_file, so a line added to
    // the initializer is written with no other change. Its result is returned as is.
    return write_text_file(dir, file_name, lines, name_out);
}

// The qvb004_01_VTK500_14 kit uses this as its param_descr_writer.
int write_param_descr_004_01(const char* dir, char* name_out) {
    return write_param_descr_named(dir, "004-01.xml", name_out);
}

// The qvb004_02_VTK500_14 kit uses this; it writes the same text as 004-01.xml under its own name.
int write_param_descr_004_02(const char* dir, char* name_out) {
    return write_param_descr_named(dir, "004-02.xml", name_out);
}

} // namespace qvb004
