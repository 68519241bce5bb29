// Documents of the qvb006 and qvb008 kits line by line: data.xml with the
// winch tables and technical parameters, root.xml with the commissioning
// date or without the setup date, the kits' own report sheets run over the
// documents, and the template files that differ between the kits.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "crane68_test_util.h"
#include "kit/kit.h"
#include "kit/templates.h"
#include "qvb002/boom_templates.h"
#include "qvb006_kit.h"

using namespace crane68;
using kit_test::crlf;
using kit_test::w1251;
using qvx::test::Bytes;
using qvx::test::DumpTime;

namespace {

// Finds the KITS entry with the given number. An unknown number throws invalid_argument carrying
// that number, so a mistyped case fails at once.
const Kit_case& kit_case(const std::string& number) {
    for (const Kit_case& k : KITS)
        if (number == k.number) return k;
    throw std::invalid_argument(number);
}

// Fixture for the document checks. Each call to convert_sample replaces conv, and each Converter
// owns its own temporary folder, so one test can convert with two kits in turn.
class Converted : public ::testing::Test {
protected:
    void convert_sample(const std::string& number) {
        conv = std::make_unique<Converter>(kit_case(number).kit);
        ASSERT_TRUE(conv->loaded()) << conv->error();
        // The same 600 and 20 sample that the conversion tests use, so the values here match those
        // documents.
        ASSERT_TRUE(conv->convert(qvx::test::sample_dump_crane68(qvx::test::crane68_format(number), 600, 20)));
    }
    std::unique_ptr<Converter> conv;
};

// ---------------------------------------------------------------------------
// qvb006: data.xml.

TEST_F(Converted, TwoWinchLongTermTable) {
    convert_sample("006-01");
    const std::string data = conv->read("data.xml");
    // Bytes 148..207 of "kran_life" (winch 3) are not read by the two-winch kit.
    EXPECT_EQ(lines_between(data, "<LLItable", "</LLItable>"),
              crlf({"\t\t<LLItable Title=\"Долговрем. информ.\">",
                    "\t\t\t<c_sum1 val=\"754\">Количество рабочих циклов лебедки №1</c_sum1>",
                    "\t\t\t<c_sum2 val=\"-2147482970\">Количество рабочих циклов лебедки №2</c_sum2>",
                    "\t\t\t<Mch val=\"4321.0\">Моточасы</Mch>",
                    "\t\t\t<bTO val=\"250\">Время до ТО</bTO>",
                    "\t\t\t<bKp val=\"0.13\">Коэфф. распределения нагрузок</bKp>",
                    "\t\t\t<bNp1 val=\"1234.6\">Характеристическое число лебедки №1</bNp1>",
                    "\t\t\t<bNp2 val=\"98.8\">Характеристическое число лебедки №2</bNp2>",
                    "\t\t\t<bQ val=\"3\">Режим нагружения</bQ>",
                    "\t\t\t<bU val=\"U3\">Класс использования</bU>",
                    "\t\t\t<bA val=\"A5\">Группа режимов работы крана</bA>",
                    "\t\t\t<bMchQ1 val=\"1500\">Моточасы работы лебёдки №1</bMchQ1>",
                    "\t\t\t<bMchQ2 val=\"700\">Моточасы работы лебёдки №2</bMchQ2>",
                    "\t\t\t<bMchCAR val=\"320\">Моточасы мех.передвиж. грузовой тележки</bMchCAR>",
                    "\t\t\t<bMchMoveKRAN val=\"410\">Моточасы мех.передвиж. крана</bMchMoveKRAN>",
                    "\t\t\t<bNumQ1 val=\"-1\">Количество включений лебёдки №1</bNumQ1>",
                    "\t\t\t<bNumQ2 val=\"88\">Количество включений лебёдки №2</bNumQ2>",
                    "\t\t\t<TPCHR val=\"600\">Размер ТПЧР</TPCHR>",
                    "\t\t\t<TP val=\"20\">Размер ТП</TP>",
                    "\t\t</LLItable>"}));
    // With "<C2 " as the end marker, only the LDtable1 header and its first two class lines are
    // compared. C1 holds -2147483648, the smallest signed 32-bit value.
    EXPECT_EQ(lines_between(data, "<LDtable1 ", "<C2 "),
              crlf({"\t\t<LDtable1 Title=\"Рабочие циклы лебедки №2\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
                    "Ylabel=\"кол-во циклов\">",
                    "\t\t\t<C1 val=\"-2147483648\">&lt;10</C1>", "\t\t\t<C2 val=\"51\">[10;20)</C2>"}));
    // The end of the first winch table, C12, C13 and its closing tag, is found as one block. The
    // lines before it are not pinned down.
    EXPECT_NE(data.find(crlf({"\t\t\t<C12 val=\"23\">[115;125]</C12>", "\t\t\t<C13 val=\"16\">&gt;125</C13>",
                              "\t\t</LDtable>"})),
              std::string::npos);
    // The Latin C of "Cуммарная" is part of the caption.
    EXPECT_EQ(lines_between(data, "<LDtable2 ", "</LDtable2>"),
              crlf({"\t\t<LDtable2 Title=\"Технические параметры\">",
                    "\t\t\t<mode_work val=\"защита от перекоса при подъеме контейнера\">Режим работы крана:</mode_work>",
                    "\t\t\t<number_dat_q1 val=\"2\">Количество датчиков лебедки №1</number_dat_q1>",
                    "\t\t\t<number_dat_q2 val=\"4\">Количество датчиков лебедки №2</number_dat_q2>",
                    "\t\t\t<MaxQ1 val=\"12.5\">Грузоподъемность лебедки №1, т</MaxQ1>",
                    "\t\t\t<MaxQ2 val=\"5.0\">Грузоподъемность лебедки №2, т</MaxQ2>",
                    "\t\t\t<SumQ val=\"17.5\">Cуммарная грузоподъёмность двух лебёдок, т</SumQ>",
                    "\t\t\t<ConsoleQ val=\"8.3\">Грузоподъёмность на консоли, т</ConsoleQ>",
                    "\t\t\t<HookQ1 val=\"0.8\">Вес крюка лебедки №1, т</HookQ1>",
                    "\t\t\t<HookQ2 val=\"0.3\">Вес крюка лебедки №2, т</HookQ2>",
                    "\t\t\t<ZahvatQ val=\"1.5\">Вес для контроля захвата, т</ZahvatQ>",
                    "\t\t\t<SpadKanatQ val=\"0.2\">Вес для контроля спадания канатов, т</SpadKanatQ>",
                    "\t\t\t<MaxV val=\"15.0\">Максимальная скорость ветра, м/с</MaxV>",
                    "\t\t\t<TimeWind val=\"3\">Усреднение показаний времени ДСВ, сек</TimeWind>",
                    "\t\t\t<DeltaQ val=\"10\">Перекос между группами датчиков (режим №4), %</DeltaQ>",
                    "\t\t\t<f_bvn val=\"да\">Наличие БВН:</f_bvn>",
                    "\t\t\t<f_dsv val=\"нет\">Наличие ДСВ:</f_dsv>",
                    "\t\t\t<f_BlockOn val=\"да\">Наличие блокировки:</f_BlockOn>",
                    "\t\t\t<f_ButtonOn val=\"откл.\">Включение кнопки для снятия блокировки:</f_ButtonOn>",
                    "\t\t</LDtable2>"}));
    // The text `SumQ val="17.5">` is 16 characters long, so offset 16 is the first character of
    // the caption. That byte must be the ASCII letter C.
    EXPECT_EQ(data[std::size_t(data.find("SumQ val=\"17.5\">") + 16)], 'C');
    // The two-winch kit writes no third-winch table at all.
    EXPECT_EQ(data.find("LDtable3"), std::string::npos);
}

TEST_F(Converted, ThreeWinchLongTermTables) {
    convert_sample("006-02");
    const std::string data = conv->read("data.xml");
    // Each piece is converted by w1251 before the search. The 006-02 captions spell the winch word
    // with ё, where the 006-01 captions use е.
    for (const char* line :
         {"\t\t\t<c_sum2 val=\"-2147482970\">Количество рабочих циклов лебёдки №2</c_sum2>\r\n"
          "\t\t\t<c_sum3 val=\"650\">Количество рабочих циклов лебёдки №3</c_sum3>\r\n\t\t\t<Mch val=\"4321.0\">",
          "\t\t\t<bNp2 val=\"98.8\">Характеристическое число лебёдки №2</bNp2>\r\n"
          "\t\t\t<bNp3 val=\"7.8\">Характеристическое число лебёдки №3</bNp3>\r\n",
          "\t\t<LDtable3 Title=\"Рабочие циклы лебёдки №3\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
          "Ylabel=\"кол-во циклов\">\r\n\t\t\t<C1 val=\"0\">&lt;10</C1>\r\n\t\t\t<C2 val=\"1\">",
          "\t\t\t<mode_work val=\"сумма с трёх лебёдок №1, №2, №3\">Режим работы крана:</mode_work>\r\n",
          "\t\t\t<number_dat_q2 val=\"4\">Количество датчиков лебёдки №2</number_dat_q2>\r\n"
          "\t\t\t<number_dat_q3 val=\"3\">Количество датчиков лебёдки №3</number_dat_q3>\r\n"
          "\t\t\t<MaxQ1 val=\"12.5\">Грузоподъёмность лебёдки №1, т</MaxQ1>\r\n",
          "\t\t\t<MaxQ3 val=\"3.2\">Грузоподъёмность лебёдки №3, т</MaxQ3>\r\n"
          "\t\t\t<SumQ val=\"17.5\">Cуммарная грузоподъёмность лебёдок, т</SumQ>\r\n",
          "\t\t\t<HookQ3 val=\"0.4\">Вес грузозахватного приспособления лебёдки №3, т</HookQ3>\r\n"})
        EXPECT_NE(data.find(w1251(line)), std::string::npos) << line;
    // Tabs of the viewer: winch 1, winch 2, winch 3, technical parameters.
    const std::size_t t1 = data.find("<LDtable "), t2 = data.find("<LDtable1 "), t3 = data.find("<LDtable3 "),
                      t4 = data.find("<LDtable2 ");
    // npos is the largest size_t, so a missing t1, t2 or t3 makes one of these ordering checks
    // fail. A missing t4 would pass t3 < t4, which is why t4 is checked on its own.
    EXPECT_LT(t1, t2);
    EXPECT_LT(t2, t3);
    EXPECT_LT(t3, t4);
    EXPECT_NE(t4, std::string::npos);
}

// One expected caption per mode byte and winch-count flag, written in UTF-8.
struct Mode_case {
    unsigned mode;
    bool three;
    const char* text;
};

TEST(Qvb006ModeWork, TextOfTheOperatingMode) {
    // For two winches, modes 0, 5, 6, 9 and 255 give "?". For three winches, 7, 9 and 255 do,
    // while 4, 5 and 6 have their own texts.
    const Mode_case cases[] = {
        {0, false, "?"},
        {1, false, "одна лебедка"},
        {3, false, "сумма с двух лебедок"},
        {5, false, "?"},
        {6, false, "?"},
        {9, false, "?"},
        {255, false, "?"},
        {1, true, "одна лебёдка"},
        {3, true, "сумма с двух лебёдок №1 и №2"},
        {4, true, "защита лебёдки №1 от перекоса при подъёме контейнера"},
        {5, true, "три лебёдки"},
        {6, true, "сумма с трёх лебёдок №1, №2, №3"},
        {7, true, "?"},
        {9, true, "?"},
        {255, true, "?"},
    };
    // The mode is narrowed to a byte by u8, and the expected text is compared after w1251
    // conversion.
    for (const Mode_case& c : cases)
        EXPECT_EQ(mode_work_text(u8(c.mode), c.three), w1251(c.text)) << c.mode << " " << c.three;
}

// Only "format" and "basic_info": the device records read as zeros, no frame lists.
TEST_F(Converted, MissingDeviceSectionsReadAsZeros) {
    // The converter is built here rather than through convert_sample, because the dump below is
    // assembled by hand.
    conv = std::make_unique<Converter>("qvb006_02_VTK500_50");
    ASSERT_TRUE(conv->loaded());
    qvx::test::DumpBuilder b;
    // The format section's numbers 6 and 2 match this kit's 006-02.
    b.format("OHK", 6, 2);
    // The basic_info section gets empty texts and default DumpTime values.
    b.section("basic_info", qvx::test::basic_info_88("", "", DumpTime{}, "", DumpTime{}, DumpTime{}, DumpTime{}));
    // A tp section with a record size of 22 and no records.
    b.frames("tp", 22, {});
    ASSERT_TRUE(conv->convert(b));
    const std::string data = conv->read("data.xml");
    // Zero bytes in the absent device records give the unknown mode "?", a zero coefficient and
    // zero list sizes.
    EXPECT_NE(data.find(w1251("\t\t\t<mode_work val=\"?\">")), std::string::npos);
    EXPECT_NE(data.find(w1251("\t\t\t<bKp val=\"0.00\">")), std::string::npos);
    EXPECT_NE(data.find(w1251("\t\t\t<TPCHR val=\"0\">Размер ТПЧР</TPCHR>\r\n\t\t\t<TP val=\"0\">")), std::string::npos);
    // No tpchr section means no DataFileList. An empty tp section still gets an RstFileList.
    EXPECT_EQ(data.find("DataFileList"), std::string::npos);
    EXPECT_NE(data.find("<RstFileList"), std::string::npos);   // a "tp" section with no records
    const std::string root = conv->read("root.xml");
    // With no frames at all, the period's begin and end are the same instant.
    EXPECT_NE(root.find("BeginDT=\"1899/12/30 00:00:00\" EndDT=\"1899/12/30 00:00:00\""), std::string::npos);
    // The expected name is written as raw bytes, so this comparison does not pass through w1251.
    EXPECT_EQ(conv->qvd_name(b), "OHK \xB9" "0 2014.03.28 04-36.qvd");
}

// ---------------------------------------------------------------------------
// qvb006: root.xml and the own sheets.

TEST_F(Converted, Qvb006RootWithCommissioningDate) {
    convert_sample("006-01");
    // KranName escapes the angle brackets. KranNumber shows a slash where the archive names in
    // KITS have an underscore. The device_date line sits between KranNumber and DeviceNumber.
    EXPECT_EQ(lines_between(conv->read("root.xml"), "<KranName", "<devSetupDate"),
              crlf({"\t<KranName val=\"КК-32М &lt;козловой&gt;\">Наименование крана</KranName>",
                    "\t<q_max val=\"12.5\">Максимальная грузоподъёмность, т</q_max>",
                    "\t<ImportDT val=\"11.02.2025 09:05:33\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время "
                    "считывания</ImportDT>",
                    "\t<KranNumber val=\"MK-2011/0457\">Номер крана</KranNumber>",
                    "\t<device_date val=\"20.11.2018\">Дата ввода крана в экплуатацию</device_date>",
                    "\t<DeviceNumber val=\"0805-113377\">Номер прибора</DeviceNumber>",
                    "\t<devInstallDate val=\"03.07.2020\">Дата установки прибора</devInstallDate>",
                    "\t<devSetupDate val=\"10.07.2000\">Дата настройки прибора</devSetupDate>"}));
}

struct Sheet_case {
    const char* number;
    const char* sheet;
    const char* document;
    std::vector<const char*> expected;   // pieces of the HTML output (UTF-8)
};

// Each case converts its own small sample of 10 and 1 records with its kit, then runs one sheet
// over one document.
TEST(Qvb006Sheets, OwnSheetsShowTheDocuments) {
    const Sheet_case cases[] = {
        {"006-01", "basic_info.xsl", "root.xml",
         {"<td>КК-32М &lt;козловой&gt;; №MK-2011/0457</td>", "Максимальная грузоподъемность, т:</th>",
          "<td>VTK500-5__.____; №0805-113377</td>", "<td>20.11.2018</td>", "<td>10.07.2000</td>"}},
        {"006-02", "basic_info.xsl", "root.xml",
         {"Максимальная грузоподъёмность, т:</th>", "<td>ОНК-160М; №0805-113377</td>"}},
        {"006-01", "cycles_1.xsl", "data.xml",
         {"Статистика поднятых грузов осн. лебёдкой", "<td>754</td>", "<th>&lt;10</th>", "<td>100</td>"}},
        {"006-01", "cycles_2.xsl", "data.xml",
         {"Статистика поднятых грузов всп. лебёдкой", "<td>-2147482970</td>", "<td>-2147483648</td>"}},
        {"006-02", "cycles_all3.xsl", "data.xml",
         {"<td>Лебёдка №3</td>", "<td>754</td>\n<td>-2147482970</td>\n<td>650</td>",
          "<td>[20;30)</td>\n<td>86</td>\n<td>52</td>\n<td>4</td>",
          "<td>&gt;125</td>\n<td>16</td>\n<td>62</td>\n<td>144</td>"}},
        {"006-01", "kran_optime.xsl", "data.xml",
         {"Наработка крана", "<th>Наработка осн. лебёдки, м-ч:</th>", "<td>1500</td>", "<td>-1</td>",
          "<th>Время до ТО, ч:</th>"}},
        {"006-02", "kran_optime.xsl", "data.xml",
         {"<th>Характеристическое число лебёдки №3:</th>", "<td>7.8</td>"}},
        {"006-01", "kran_tech.xsl", "data.xml",
         {"Технические параметры крана", "<th>Суммарная грузоподъемность двух лебёдок, т:</th>", "<td>17.5</td>",
          "<th>Перекос между группами датчиков (режим №4), %:</th>", "<td>откл.</td>"}},
        {"006-02", "kran_tech.xsl", "data.xml",
         {"<th>Суммарная грузоподъёмность лебёдок, т:</th>", "<th>Количество датчиков лебёдки №3:</th>",
          "<td>3.2</td>"}},
    };
    for (const Sheet_case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.sheet);
        Converter conv(kit_case(c.number).kit);
        ASSERT_TRUE(conv.loaded());
        ASSERT_TRUE(conv.convert(qvx::test::sample_dump_crane68(qvx::test::crane68_format(c.number), 10, 1)));
        const std::string html = conv.transform(c.sheet, c.document);
        // Every piece must occur in the output, and the whole HTML is printed when one is missing.
        for (const char* piece : c.expected) EXPECT_NE(html.find(w1251(piece)), std::string::npos) << piece << "\n" << html;
        // TimeWind has no row in the technical-parameter sheet.
        EXPECT_EQ(html.find(w1251("ДСВ, сек")), std::string::npos);
    }
}

TEST_F(Converted, FrontPagesPlaceTheSheets) {
    convert_sample("006-01");
    const std::string page = conv->read("front_page.htm");
    // On the 006-01 front page, a page-break block follows the kran_optime sheet directly.
    EXPECT_NE(page.find(crlf({"\t<#apply_xsl src=data template=kran_optime.xsl>", "</table>",
                              "<!-- Начало новой страницы -->", "<hr class=\"pagebreak\">",
                              "<br class=\"pagebreak\">"})),
              std::string::npos)
        << page;
    EXPECT_LT(page.find("template=cycles_1.xsl"), page.find("template=cycles_2.xsl"));
    EXPECT_LT(page.find("template=cycles_2.xsl"), page.find("template=std_report_sign.xsl"));
    // Replaces conv with a 006-02 converter and a fresh output folder.
    convert_sample("006-02");
    const std::string page2 = conv->read("front_page.htm");
    // The 006-02 page holds no HTML comment. There, the page break comes between kran_tech and
    // kran_optime, and cycles_all3 comes last.
    EXPECT_EQ(page2.find("<!--"), std::string::npos);
    EXPECT_LT(page2.find("template=kran_tech.xsl"), page2.find("pagebreak"));
    EXPECT_LT(page2.find("pagebreak"), page2.find("template=kran_optime.xsl"));
    EXPECT_LT(page2.find("template=kran_optime.xsl"), page2.find("template=cycles_all3.xsl"));
}

// ---------------------------------------------------------------------------
// qvb008: root.xml without the setup date.

TEST_F(Converted, Qvb008RootKeepsTheStoredTexts) {
    convert_sample("008-04");
    // The qvb008 root keeps the trailing spaces of the stored name and escapes its quotes. It has
    // no device_date and no devSetupDate, so flDevParamDescr follows devInstallDate directly.
    EXPECT_EQ(lines_between(conv->read("root.xml"), "<KranName", "<flDevParamDescr"),
              crlf({"\t<KranName val=\"КС-55713 &quot;Галичанин&quot;  \">Наименование крана</KranName>",
                    "\t<q_max val=\"32.0\">Максимальная грузоподъемность, т</q_max>",
                    "\t<ImportDT val=\"11.02.2025 09:05:33\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время "
                    "считывания</ImportDT>",
                    "\t<KranNumber val=\"MK-2011/0457\">Номер крана</KranNumber>",
                    "\t<DeviceNumber val=\"0805-113377\">Номер прибора</DeviceNumber>",
                    "\t<devInstallDate val=\"03.07.2020\">Дата установки прибора</devInstallDate>",
                    "\t<flDevParamDescr fname=\"008-04.xml\"/>"}));
}

// Stored crane texts paired with the val attributes expected in root.xml.
struct Text_case {
    const char* name;       // stored crane name
    const char* number;     // stored crane number
    const char* name_val;   // val of KranName
    const char* number_val; // val of KranNumber
};

TEST(Qvb008Root, TextsAreKeptButStayWellFormed) {
    // The cases check five things: the name keeps its trailing spaces while the number loses them
    // but keeps its leading ones; empty texts stay empty; control bytes become underscores; XML
    // specials become entities; a 32-character name and a 16-character number are kept whole.
    const Text_case cases[] = {
        {"KC-45  ", "  12  ", "KC-45  ", "  12"},
        {"", "", "", ""},
        {"A\x01" "B\x1F", "N\x02", "A_B_", "N_"},
        {"<&>", "a\"b", "&lt;&amp;&gt;", "a&quot;b"},
        {"123456789012345678901234567890AB", "1234567890123456", "123456789012345678901234567890AB",
         "1234567890123456"},
    };
    // One converter serves all cases. Each convert writes into a new numbered out folder, so no
    // file from an earlier case is read back.
    Converter conv("qvb008_02_VTK500_23");
    ASSERT_TRUE(conv.loaded());
    for (const Text_case& c : cases) {
        SCOPED_TRACE(c.name_val);
        qvx::test::DumpBuilder b;
        b.format("OHK", 8, 2);
        // The crane name and number come from the case, with default DumpTime values for the three
        // times.
        b.basic_info_82(c.name, c.number, "D-1", DumpTime{}, DumpTime{}, DumpTime{});
        ASSERT_TRUE(conv.convert(b));
        const std::string root = conv.read("root.xml");
        EXPECT_NE(root.find(std::string("\t<KranName val=\"") + c.name_val + "\">"), std::string::npos) << root;
        EXPECT_NE(root.find(std::string("\t<KranNumber val=\"") + c.number_val + "\">"), std::string::npos) << root;
        EXPECT_EQ(root.find("devSetupDate"), std::string::npos);
        crane4::Xml_doc doc(conv.out() + "root.xml");
        // Parsing root.xml again shows that the escaping leaves it well-formed.
        EXPECT_NE(doc.root(), nullptr);
    }
}

// ---------------------------------------------------------------------------
// qvb008: template files that differ between the five kits.

struct Variant_case {
    const char* number;
    const char* file;
    Template_writer writer;   // the writer whose text the kit carries
};

TEST(Qvb008Templates, EachKitCarriesItsVariant) {
    // Each row names the writer whose exact text a kit's file must equal. Some kits use the qvb002
    // older variants, and others use this kit's own writers.
    const Variant_case cases[] = {
        {"008-01", "std_basic_info_MaxQ.xsl", qvb002::write_tpl_std_basic_info_MaxQ_older_xsl},
        {"008-01", "std_basic_info_qmax.xsl", qvb002::write_tpl_std_basic_info_qmax_older_xsl},
        {"008-01", "std_param_digital.xsl", qvb002::write_tpl_std_param_digital_older_xsl},
        {"008-01", "std_styles.css", qvb002::write_tpl_std_styles_older_css},
        {"008-01", "std_blocks3_ovr_tbl1.xsl", write_tpl_std_blocks3_ovr_tbl1_xsl},
        {"008-02", "std_basic_info_MaxQ.xsl", write_tpl_std_basic_info_MaxQ_xsl},
        {"008-02", "std_param_digital.xsl", write_tpl_std_param_digital_xsl},
        {"008-02", "std_styles.css", write_tpl_std_styles_css},
        {"008-03", "std_basic_info_MaxQ.xsl", qvb002::write_tpl_std_basic_info_MaxQ_older_xsl},
        {"008-03", "std_basic_info_qmax.xsl", qvb002::write_tpl_std_basic_info_qmax_older_xsl},
        {"008-03", "std_param_digital.xsl", write_tpl_std_param_digital_xsl},
        {"008-03", "std_styles.css", write_tpl_std_styles_css},
        {"008-04", "std_basic_info_qmax.xsl", write_tpl_std_basic_info_qmax_xsl},
        {"008-04", "std_blocks3_ovr_tbl1.xsl", write_tpl_std_blocks3_ovr_tbl1_xsl},
        {"008-04", "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl", write_tpl_std_kran_optime_bMch_bKm_bQ_bNp_bU_bA_xsl},
        {"008-05", "std_basic_info_MaxQ.xsl", write_tpl_std_basic_info_MaxQ_xsl},
        {"008-05", "std_styles.css", write_tpl_std_styles_css},
    };
    for (const Variant_case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.file);
        Converter conv(kit_case(c.number).kit);
        ASSERT_TRUE(conv.loaded());
        // A minimal sample of 2 and 0 records is enough, because only template files are compared.
        const qvx::test::DumpBuilder dump = qvx::test::sample_dump_crane68(qvx::test::crane68_format(c.number), 2, 0);
        ASSERT_TRUE(conv.convert(dump));
        kit_test::TempDir ref;
        // A one-entry table makes write_report_templates produce only the file under test.
        const Template_writer table[] = {c.writer};
        // The reference file with its placeholders filled from the same dump.
        dump.save(ref.file("in.qvb"));
        // The name set here is the saved copy of the same dump, so the reference writer gets the
        // input the kit read.
        kit_set_qvb_name(ref.file("in.qvb").c_str());
        write_report_templates(ref.prefix().c_str(), table, 1);
        // The kit's file must equal the reference byte for byte.
        EXPECT_EQ(conv.read(c.file), kit_test::read_file(ref.file(c.file)));
    }
}

// qvb008_05's overload sheet shows nothing when data.xml holds no overload table.
TEST(Qvb008Templates, OwnOverloadSheetNeedsTheOverloadTable) {
    Converter conv("qvb008_05_VTK500_23");
    ASSERT_TRUE(conv.loaded());
    ASSERT_TRUE(conv.convert(qvx::test::sample_dump_crane68(qvx::test::crane68_format("008-05"), 2, 0)));
    // Over data.xml, the sheet must show its title and the cells 5 and 8.
    const std::string with = conv.transform("std_blocks3_ovr_tbl1.xsl", "data.xml");
    EXPECT_NE(with.find(w1251("Качество управления краном")), std::string::npos) << with;
    EXPECT_NE(with.find("<td>5</td>"), std::string::npos) << with;
    EXPECT_NE(with.find("<td>8</td>"), std::string::npos) << with;
    // root.xml holds no overload table, so the sheet must produce neither rows nor its title.
    const std::string without = conv.transform("std_blocks3_ovr_tbl1.xsl", "root.xml");
    EXPECT_EQ(without.find("<tr>"), std::string::npos) << without;
    EXPECT_EQ(without.find(w1251("Качество")), std::string::npos) << without;
}

} // namespace

namespace {

// Frames whose times are all rejected give the empty period in devOpTime.
TEST(Qvb008Root, OnlyInvalidFrameTimesGiveTheEmptyPeriod) {
    Converter conv("qvb008_03_VTK500_23");
    ASSERT_TRUE(conv.loaded());
    const auto& f = qvx::test::crane68_format("008-03");
    qvx::test::DumpBuilder b;
    // The format section's numbers match this kit's 008-03.
    b.format("OHK", 8, 3);
    b.basic_info_82("KC", "1", "2", DumpTime{}, DumpTime{}, DumpTime{});
    // A valid record for index 1 whose first four bytes are then zeroed.
    Bytes bad = qvx::test::sample_crane68_record(f, 1, DumpTime{});
    qvx::test::put_u32(bad, 0, 0);   // month 0, day 0
    // Two copies of the same rejected record fill the tpchr section, using the format's record
    // size.
    b.frames("tpchr", f.record_size, {bad, bad});
    ASSERT_TRUE(conv.convert(b));
    // With every frame time rejected, the expected period has its begin later than its end.
    EXPECT_NE(conv.read("root.xml").find("<devOpTime BeginDT=\"2900/01/01 00:00:00\" EndDT=\"1900/01/01 00:00:00\""),
              std::string::npos)
        << conv.read("root.xml");
}

} // namespace
