// Parameter description "010-01.xml" of qvb010_01: key lines byte for
// byte, a well-formed document whose Param IDs are the Par numbers of the
// value function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control7_kits.h"
#include "kit_test_util.h"
#include "qvb010_device.h"

using kit_test::crlf;

namespace {

// SetUp writes the description into the temporary directory and reads it back as text once for
// each test.
class Qvb010Description : public ::testing::Test {
protected:
    void SetUp() override {
        char name[TEMPLATE_NAME_ROOM] = {};
        // The writer must return 1 and fill name with the file name it used; the name must fit in
        // TEMPLATE_NAME_ROOM.
        ASSERT_EQ(qvb010_01_write_param_descr(dir_.prefix().c_str(), name), 1);
        ASSERT_STREQ(name, "010-01.xml");
        text_ = kit_test::read_file(dir_.file("010-01.xml"));
    }
    kit_test::TempDir dir_;
    std::string text_;
};

TEST_F(Qvb010Description, KeyLinesByteForByte) {
    // The raw description keeps its placeholders unfilled; they are only replaced during a
    // conversion.
    const std::string head = crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                                   "<Pribor Mdf=\"%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%\">",
                                   "\t<Title>%SYSTEM_NAME%</Title>",
                                   "\t<Description>Прибор безопасности дизель-электрического крана</Description>",
                                   "\t<Parameters>",
                                   "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"0\" max=\"90\">",
                                   "\t\t\t<Title ShortName=\"UgStr\" EI=\"град\">Угол подъема стрелы</Title>",
                                   "\t\t</Param>"});
    EXPECT_EQ(text_.substr(0, head.size()), head);
    // Each block of lines must appear as one contiguous run, which fixes the order of a Param's
    // attributes, its Title and its BitList.
    for (const std::string& lines : {
             crlf({"\t\t<Param ID=\"7\" Type=\"Analog\">",
                   "\t\t\t<Title ShortName=\"Nп\" EI=\"\">Кратность запасовки полиспаста</Title>"}),
             crlf({"\t\t<Param ID=\"9\" Type=\"Analog\" min=\"0\" max=\"40\">",
                   "\t\t\t<Title ShortName=\"Q\" EI=\"т\">Масса груза</Title>"}),
             crlf({"\t\t<Param ID=\"13\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmax=\"90\">",
                   "\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>",
                   "\t\t</Param>",
                   "\t\t<Param ID=\"14\" Type=\"Digital\" Length=\"17\">",
                   "\t\t\t<Title>Ограничения</Title>",
                   "\t\t\t\t<BitList>",
                   "\t\t\t\t\t<Bit Position=\"0\">не настроен q</Bit>"}),
             crlf({"\t\t\t\t\t<Bit Position=\"9\">\"потолок\"\"</Bit>",
                   "\t\t\t\t\t<Bit Position=\"10\">\"стена\"</Bit>"}),
             crlf({"\t\t\t\t\t<Bit Position=\"16\">перегрузка</Bit>", "\t\t\t\t</BitList>", "\t\t</Param>",
                   "\t\t<Param ID=\"15\" Type=\"Digital\" Length=\"8\">"}),
             crlf({"\t\t\t\t\t<Bit Position=\"4\">засорен фильтр1</Bit>", "\t\t\t\t</BitList>", "\t\t</Param>",
                   "\t</Parameters>", "</Pribor>"}),
         })
        EXPECT_NE(text_.find(lines), std::string::npos) << lines;
    // The file ends with a CRLF after </Pribor>.
    EXPECT_TRUE(text_.ends_with(crlf({"</Pribor>"})));
}

// Every Param of the document is a Par of the value function, in ID order;
// digital values have one character per listed bit.
TEST_F(Qvb010Description, ParamIdsMatchTheValueFunction) {
    // IDs 1 to 13 are checked by their ShortName. IDs 14 to 19 are checked by their Title text,
    // because digital Params have no ShortName in the lines checked above.
    control7::Xml_doc doc(dir_.file("010-01.xml"));
    ASSERT_NE(doc.doc, nullptr);
    EXPECT_EQ(control7::attr(doc.root(), "Mdf"), "%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%");
    const auto params = control7::children(control7::child(doc.root(), "Parameters"), "Param");
    const std::vector<std::string> names = {"UgStr", "LStr", "UgGus", "LGus", "g", "F", "Nп", "Nstr", "Q", "R",
                                            "H", "Qmax", "Мз", "Ограничения", "Флаги", "Операции", "Выходы",
                                            "Отказ датчика", "Сервис"};
    ASSERT_EQ(params.size(), names.size());

    // Every byte of the record is set to the same non-zero pattern, so each Par is formatted from
    // non-zero data.
    u8 record[FRAME_RECORD_BUFFER];
    std::memset(record, 0xA5, sizeof record);
    char out[FRAME_VALUE_ROOM];
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int id = int(i + 1);
        SCOPED_TRACE("ID " + std::to_string(id));
        EXPECT_EQ(control7::attr(params[i], "ID"), std::to_string(id));
        qvb010_01_frame_value(out, u8(id), record);
        const std::string value = out;
        EXPECT_FALSE(value.empty());
        const xmlNodePtr title = control7::child(params[i], "Title");
        if (id <= 13) {
            EXPECT_EQ(control7::attr(params[i], "Type"), "Analog");
            EXPECT_EQ(control7::attr(title, "ShortName"), names[i]);
        } else {
            EXPECT_EQ(control7::attr(params[i], "Type"), "Digital");
            EXPECT_EQ(control7::text(title), names[i]);
            const auto bits = control7::children(control7::child(params[i], "BitList"), "Bit");
            // Length must equal the number of listed bits and also the length of the value.
            // Positions must run 0, 1, 2 and so on, in document order.
            EXPECT_EQ(control7::attr(params[i], "Length"), std::to_string(bits.size()));
            EXPECT_EQ(value.size(), bits.size());
            for (std::size_t b = 0; b < bits.size(); ++b)
                EXPECT_EQ(control7::attr(bits[b], "Position"), std::to_string(b));
        }
    }
    // One past the last ID, that is 20, the value function returns an empty string.
    qvb010_01_frame_value(out, u8(params.size() + 1), record);
    EXPECT_STREQ(out, "");
}

} // namespace
