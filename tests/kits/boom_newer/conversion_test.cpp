// Whole conversions by the four kit libraries: the complete file set of each
// template table, root.xml byte for byte, the report layout and front page,
// the frame files, and the report style sheets run over the written data.xml.
#include <gtest/gtest.h>

#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "boom_newer_kits.h"
#include "kit_test_util.h"

namespace {

using namespace boom_newer_test;

// Each test gets a fresh temporary directory. SetUp loads the kit library, writes a sample with
// 520 operating frames and 30 overloads, and converts it into the out/ subdirectory. A failed
// ASSERT in SetUp keeps the test body from running.
class BoomConversion : public ::testing::TestWithParam<Kit> {
protected:
    void SetUp() override {
        lib_ = std::make_unique<Kit_library>(GetParam().name);
        ASSERT_TRUE(lib_->loaded()) << lib_->error();
        qvx::test::sample_dump_boom_newer(GetParam().format(), 520, 30).save(dir_.file("in.qvb"));
        // The out/ directory must exist before converting, since out() hands the library a prefix
        // ending in "out/".
        std::filesystem::create_directory(dir_.path() / "out");
        ASSERT_TRUE(lib_->convert(dir_.file("in.qvb"), out()));
    }
    // With no name, out() gives the directory prefix with its trailing slash, which is the form
    // convert takes.
    std::string out(const std::string& name = {}) const { return dir_.prefix() + "out/" + name; }
    std::string read(const std::string& name) const { return qvx::test::read_file(out(name)); }

    // HTML text of a style sheet of the set run over data.xml (UTF-8).
    std::string transform(const std::string& sheet) const {
        // Returns "<no sheet>" when the sheet does not parse, so the text searches fail visibly
        // instead of comparing against "".
        xsltStylesheetPtr style = xsltParseStylesheetFile(BAD_CAST out(sheet).c_str());
        if (!style) return "<no sheet>";
        Xml_doc data(out("data.xml"));
        std::string text;
        if (xmlDocPtr result = xsltApplyStylesheet(style, data.doc, nullptr)) {
            xmlChar* buf = nullptr;
            int len = 0;
            // The return code is not checked; only a non-null buffer is copied, by the reported
            // length.
            xsltSaveResultToString(&buf, &len, result, style);
            if (buf) text.assign(reinterpret_cast<char*>(buf), std::size_t(len));
            xmlFree(buf);
            xmlFreeDoc(result);
        }
        xsltFreeStylesheet(style);
        return text;
    }

    // dir_ is declared before lib_, so lib_ is destroyed first and the library is released before
    // the directory goes.
    Temp_dir dir_;
    std::unique_ptr<Kit_library> lib_;
};

TEST_P(BoomConversion, CompleteFileSet) {
    const Kit& k = GetParam();
    EXPECT_EQ(lib_->progress(), 100);
    // The fixed outputs, the description named after the number, fram.bin when the kit writes it,
    // and every template. list_dir is compared as a set, so order does not count.
    std::set<std::string> expected = {"root.xml", "data.xml", "tpchr_001.xml", "tpchr_002.xml", "tp_001.xml",
                                      "event.txt", "bios_log.txt", std::string(k.number) + ".xml"};
    if (k.fram) expected.insert("fram.bin");
    expected.insert(k.templates.begin(), k.templates.end());
    EXPECT_EQ(kit_test::list_dir(out()), expected);
    // The template count plus the description must match the table. 21 parameters gives 26;
    // otherwise a fram kit gives 29 and 002-06 gives 32.
    EXPECT_EQ(k.templates.size() + 1, k.param_count == 21 ? 26u : k.fram ? 29u : 32u);
    // Unlike the boom2011 kits, the newer kits write no std_report.xml.
    EXPECT_EQ(expected.count("std_report.xml"), 0u);
    for (const auto& name : expected) {
        // Only .xml and .xsl files must parse; .htm, .txt, .css and .bin files are not checked.
        if (name.ends_with(".xml") || name.ends_with(".xsl")) {
            EXPECT_NE(Xml_doc(out(name)).doc, nullptr) << name;
        }
    }
}

TEST_P(BoomConversion, RootXml) {
    const Kit& k = GetParam();
    const std::string descr = std::string(k.number) + ".xml";
    // root.xml is compared byte for byte with the CRLF-joined lines. Every val comes from the
    // sample dump, and the signature attribute is fixed.
    EXPECT_EQ(read("root.xml"),
              kit_test::crlf({
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                  "<Device signature=\"$5EC01A37\">",
                  "\t<KranName val=\"КС-55713-1В\">Наименование крана</KranName>",
                  "\t<MaxQ val=\"25.0\">Максимальная грузоподъемность, т</MaxQ>",
                  "\t<ImportDT val=\"08.07.2016 09:10:11\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время считывания</ImportDT>",
                  "\t<KranNumber val=\"123456789012\">Номер крана</KranNumber>",
                  "\t<DeviceNumber val=\"A17\">Номер прибора</DeviceNumber>",
                  "\t<devInstallDate val=\"01.05.2015\">Дата установки прибора</devInstallDate>",
                  "\t<devSetupDate val=\"20.05.2015\">Дата настройки прибора</devSetupDate>",
                  "\t<flDevParamDescr fname=\"" + descr + "\"/>",
                  "\t<flDevData fname=\"data.xml\"/>",
                  "\t<flDevReport fname=\"custom_report.xml\"/>",
                  "\t<devOpTime BeginDT=\"2016/06/30 22:00:00\" EndDT=\"2016/07/01 06:39:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>",
                  "</Device>",
              }));
    // The archive name is built from the crane name, the crane number and the import date to the
    // minute, in windows-1251.
    EXPECT_EQ(lib_->qvd_name(dir_.file("in.qvb")), kit_test::w1251("КС-55713-1В №123456789012 2016.07.08 09-10.qvd"));
}

TEST_P(BoomConversion, ReportLayoutAndFrontPage) {
    const Kit& k = GetParam();
    EXPECT_EQ(read("custom_report.xml"),
              kit_test::crlf({
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                  "<report>",
                  "\t<template>",
                  "\t\t<frame fname=\"front_page.htm\" selected=\"True\">Титульный лист</frame>",
                  "\t\t<frame fname=\"std_table_opr.htm\" selected=\"True\">Таблица оперативных данных</frame>",
                  "\t\t<frame fname=\"crane_settings.htm\" selected=\"True\">Настройки прибора</frame>",
                  "\t\t<frame fname=\"std_table_ovr.htm\">Таблица перегрузок</frame>",
                  "\t\t<frame fname=\"std_chart_opr.htm\">График оперативных данных</frame>",
                  "\t\t<frame fname=\"std_param_list.htm\" selected=\"True\">Приложение. Список параметров прибора</frame>",
                  "\t</template>",
                  "\t<head fname=\"std_head.htm\"/>",
                  "\t<tail fname=\"std_tail.htm\"/>",
                  "\t<pagebreak fname=\"std_pagebreak.htm\"/>",
                  "</report>",
              }));
    const std::string front = read("front_page.htm");
    // Only 002-06 has std_cycles5.xsl in its template list; the others apply cycles_universal.xml.
    const bool five = std::string(k.number) == "002-06";
    EXPECT_NE(front.find(five ? "template=std_cycles5.xsl>" : "template=cycles_universal.xml>"), std::string::npos);
    EXPECT_NE(front.find("<#apply_xsl src=data template=kran_optime.xsl>"), std::string::npos);
    EXPECT_NE(front.find("<#apply_xsl src=root template=std_basic_info_MaxQ.xsl>"), std::string::npos);
    // The placeholders of the description are replaced from the dump.
    const std::string descr = read(std::string(k.number) + ".xml");
    // The title comes from the dump, which shows that the writer's placeholders were replaced
    // during conversion.
    EXPECT_NE(descr.find(kit_test::w1251("<Title>ОНК-140-40</Title>")), std::string::npos);
    EXPECT_NE(descr.find("Mdf=\"" + std::string(k.number) + "\""), std::string::npos);
}

TEST_P(BoomConversion, FramesCarryEveryParameter) {
    const Kit& k = GetParam();
    const auto frames = qvx::test::read_frames(out("tpchr_001.xml"));
    // 520 operating frames split into 500 in tpchr_001 and 20 in tpchr_002; the 30 overloads go to
    // tp_001.
    ASSERT_EQ(frames.size(), 500u);
    EXPECT_EQ(frames[0].dt, "30.06.16 22:00:00");
    // Every frame must carry one value per parameter of the kit.
    for (const auto& f : frames) ASSERT_EQ(int(f.pars.size()), k.param_count);
    EXPECT_EQ(qvx::test::read_frames(out("tpchr_002.xml")).size(), 20u);
    EXPECT_EQ(qvx::test::read_frames(out("tp_001.xml")).size(), 30u);
}

TEST_P(BoomConversion, SettingsSheetsFindTheTypedTables) {
    // characteristic_report.xml is applied over data.xml like any other style sheet.
    const std::string settings = transform("characteristic_report.xml");
    for (const char* s : {"Технические параметры", "Ограничения движений", "Основная ГХ",
                          "Дополнительная ГХ (вход 3)", "Вылет, м", "Грузоподъёмность, т", "Параметр"})
        EXPECT_NE(settings.find(kit_test::w1251(s)), std::string::npos) << s;
    // The settings output has no inputs/outputs section.
    EXPECT_EQ(settings.find(kit_test::w1251("Входы/выходы")), std::string::npos);
    // Main chart before the input-3 chart; no input-2 chart (one point).
    EXPECT_LT(settings.find(kit_test::w1251("Основная ГХ")), settings.find(kit_test::w1251("Дополнительная ГХ (вход 3)")));
    EXPECT_EQ(settings.find(kit_test::w1251("Дополнительная ГХ (вход 2)</caption>")), std::string::npos);

    const std::string koord = transform("koord_tables_report.xml");
    // The coordinate values are written with two decimals, so this checks number formatting as
    // well as presence.
    for (const char* s : {"Координатная защита стрелы", "Площадки", "Точка", "12.50, -1.00",
                          "(1.00, -2.00), (5.50, 3.25)", "Площадка-2"})
        EXPECT_NE(koord.find(kit_test::w1251(s)), std::string::npos) << s;

    const std::string optime = transform("kran_optime.xsl");
    // The operating-time sheet must show these values from the sample dump.
    EXPECT_NE(optime.find("1234.5"), std::string::npos);
    EXPECT_NE(optime.find("A5"), std::string::npos);
}

TEST_P(BoomConversion, CycleSheet) {
    const Kit& k = GetParam();
    // 002-06 is checked through std_cycles5.xsl and returns early; the universal sheet is not part
    // of its set.
    if (std::string(k.number) == "002-06") {
        // The untyped five-class table, read by the kit layer's sheet.
        const std::string cycles5 = transform("std_cycles5.xsl");
        EXPECT_NE(cycles5.find("[3;12.5)"), std::string::npos);
        EXPECT_NE(cycles5.find("&gt;100"), std::string::npos);
        return;
    }
    const std::string cycles = transform("cycles_universal.xml");
    EXPECT_NE(cycles.find("Q/Qmax, %:"), std::string::npos);
    EXPECT_NE(cycles.find("115&gt;"), std::string::npos);
    // The 21-parameter kit has a main and an auxiliary hoist, each with its own table, and the
    // main table must come first.
    if (k.param_count == 21) {
        // The sheets write windows-1251.
        const auto main = cycles.find(kit_test::w1251("основного подъёма:</th>"));
        const auto aux = cycles.find(kit_test::w1251("вспомогательного подъёма:</th>"));
        ASSERT_NE(main, std::string::npos);
        ASSERT_NE(aux, std::string::npos);
        EXPECT_LT(main, aux);
        EXPECT_NE(cycles.find("<td>91</td>"), std::string::npos);    // main-hoist total
        EXPECT_NE(cycles.find("<td>77</td>"), std::string::npos);    // auxiliary total as stored
        EXPECT_NE(cycles.find("<td>130</td>"), std::string::npos);   // auxiliary class 13
    } else {
        EXPECT_NE(cycles.find("<td>91</td>"), std::string::npos);
        EXPECT_NE(cycles.find("<td>13</td>"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Kits, BoomConversion, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

// qvb002_06 replaces five characters in the archive name, the other kits nine;
// a dump without device sections or frames still converts.
TEST(BoomArchiveName, NarrowAndWideBuilders) {
    // Each kit gets its own directory and library instance, so no output carries over between
    // kits.
    for (const Kit& k : kits()) {
        Temp_dir dir;
        qvx::test::DumpBuilder b;
        // The dump is built from the kit's format id and version alone, with no device sections or
        // frames.
        b.format("X", std::uint16_t(k.format().id), std::uint16_t(k.format().ver));
        // The setup date has year byte 0.
        b.basic_info_82("A<1>:B", "7", "1", {}, qvx::test::DumpTime{2000, 0, 0, 0, 0, 0},
                        qvx::test::DumpTime{2016, 1, 2, 3, 4, 5});
        b.save(dir.file("in.qvb"));
        Kit_library lib(k.name);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        // The narrow builder replaces only ':', giving "A<1>_B". The wide one also replaces '<'
        // and '>', giving "A_1__B".
        EXPECT_EQ(lib.qvd_name(dir.file("in.qvb")), std::string(k.narrow_archive_name ? "A<1>_B" : "A_1__B") +
                                                         kit_test::w1251(" №7 2016.01.02 03-04.qvd"))
            << k.name;
        // root.xml escapes the name, and shows the setup date's own (zero) field.
        ASSERT_TRUE(lib.convert(dir.file("in.qvb"), dir.prefix()));
        const std::string root = qvx::test::read_file(dir.file("root.xml"));
        // Inside the XML attribute, '<' and '>' are escaped, while ':' is kept as it is.
        EXPECT_NE(root.find("<KranName val=\"A&lt;1&gt;:B\">"), std::string::npos) << k.name;
        EXPECT_NE(root.find("<devSetupDate val=\"00.00.2000\">"), std::string::npos) << k.name;
    }
}

} // namespace
