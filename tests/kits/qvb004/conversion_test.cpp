// Whole conversions through the built kit libraries, byte for byte.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "kit_test_util.h"

using kit_test::crlf;
using kit_test::w1251;
using qvx::test::Bytes;
using qvx::test::DumpBuilder;
using qvx::test::DumpTime;
using qvx::test::Vtk500_14_fields;

namespace {

// Builds $QVX_BIN_DIR/kits/<kit>.so, or bin/kits/<kit>.so when the variable is unset, e.g.
// "bin/kits/qvb004_01_VTK500_14.so".
std::string kit_path(const std::string& kit) {
    const char* bin = std::getenv("QVX_BIN_DIR");
    return std::string(bin ? bin : "bin") + "/kits/" + kit + ".so";
}

// One loaded kit library and its four exports.
struct Kit {
    // RTLD_NOW resolves the library's symbols at load time, so a missing dependency fails here;
    // RTLD_LOCAL keeps the symbols out of the global scope. If dlopen fails, every pointer stays
    // null and ok() returns false.
    explicit Kit(const std::string& name) {
        handle = dlopen(kit_path(name).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        set_qvb_name = reinterpret_cast<char* (*)(const char*)>(dlsym(handle, "_dll_set_qvb_name"));
        get_qvd_name = reinterpret_cast<void (*)(char*)>(dlsym(handle, "_dll_get_qvd_name"));
        get_progress = reinterpret_cast<int (*)()>(dlsym(handle, "_dll_get_progress"));
        generate_files = reinterpret_cast<bool (*)(const char*)>(dlsym(handle, "_dll_generate_files"));
    }
    // Unloads the library when the Kit goes out of scope. The function pointers must not be called
    // after that.
    ~Kit() {
        if (handle) dlclose(handle);
    }
    // True only when the library loaded and all four symbols resolved.
    bool ok() const { return handle && set_qvb_name && get_qvd_name && get_progress && generate_files; }

    void* handle = nullptr;
    char* (*set_qvb_name)(const char*) = nullptr;
    void (*get_qvd_name)(char*) = nullptr;
    int (*get_progress)() = nullptr;
    bool (*generate_files)(const char*) = nullptr;
};

// Installation, setup and read times of the dump. root.xml must show them as 14.05.2012,
// 01.06.2012 and 28.03.2014 04:36:12, and the read time also appears in the output file name.
const DumpTime kInstall{2012, 5, 14, 0, 0, 0}, kSetup{2012, 6, 1, 0, 0, 0}, kRead{2014, 3, 28, 4, 36, 12};

// Record with mid-range values; its 17 parameter texts are kValuesA. For example, angle 0x7300
// prints "115.00" and loading 50 prints "50".
Bytes record_a(const DumpTime& t) {
    return qvx::test::vtk500_14_record({.time = t, .angle = 0x7300, .length = 0x0A00, .azimuth = 0x0368,
                                        .p_piston = 0x8100, .p_rod = 0x0080, .load = 0x0C80, .reach = 0x1400,
                                        .height = 0x2000, .q_max = 0x1900, .loading = 50, .reeving = 0x24,
                                        .actions = 0x02, .limits = 0x80});
}

// Record with extreme and sign-bit values; its texts are kValuesB. For example, angle 0xF380
// prints "-12.50", the high byte 0xF3 read as -13 plus 0x80/256 = 0.5, and loading 255 prints
// "255".
Bytes record_b(const DumpTime& t) {
    return qvx::test::vtk500_14_record({.time = t, .angle = 0xF380, .length = 0xC100, .azimuth = 0xFE05,
                                        .p_piston = 0x7FFF, .p_rod = 0, .load = 0, .reach = 0xFFFF,
                                        .height = 0x0005, .q_max = 0x0001, .loading = 255, .reeving = 0xF0,
                                        .actions = 0xFF, .limits = 0x00});
}

// Builds a small qvb004 dump. sub_number 2 gets the 114-byte basic info with a second name, which
// root.xml appends to KranName. Any other value gets the 82-byte form.
DumpBuilder small_dump(int sub_number) {
    DumpBuilder b;
    b.format(w1251("ОНК-140"), 4, std::uint16_t(sub_number));
    if (sub_number == 2)
        b.basic_info_114(w1251("КС-55713-1К"), w1251("Галичанин"), "0815", "12345", kInstall, kSetup, kRead);
    else
        b.basic_info_82(w1251("КС-55713-1К"), "0815", "12345", kInstall, kSetup, kRead);
    b.max_val(25.0f);
    // Thirteen cycle bins, C1 to C13 in data.xml. Their sum, 120 + 340 + … + 1 + 0 = 2247, is
    // c_sum.
    b.cycles({120, 340, 560, 410, 300, 220, 150, 90, 40, 12, 4, 1, 0});
    // B1 to B3 in data.xml; 5 + 2 + 1 = 8 is b_sum.
    b.blocks12(5, 2, 1);
    // These print with one decimal: Mch "1234.5", q_sum "5678.3" and Np "0.1".
    b.kran_optime(1234.5f, 5678.25f, 0.125f);
    // The third record is dated 30 February. The expected tpchr_001.xml and devOpTime hold only
    // the first two records, 08:00:00 to 08:01:00, while TPCHR in data.xml reads 3.
    b.frames("tpchr", 26, {record_a({2014, 1, 10, 8, 0, 0}), record_b({2014, 1, 10, 8, 1, 0}),
                           record_a({2014, 2, 30, 0, 0, 0})});
    // One tp record, expected as tp_001.xml with the kValuesB texts.
    b.frames("tp", 26, {record_b({2014, 1, 11, 0, 0, 7})});
    b.event(16, {{{2014, 3, 1, 8, 5, 9}, 17, "Start"}});
    qvx::test::ProgramRecord p;
    p.index = 1;
    p.installed = {2013, 11, 7, 9, 5, 0};
    p.version = 0x0102;
    p.build_date = "Nov 07 2013";
    p.system_name = "VTK500";
    // The version words print as two-digit pairs: 0x0100 as v.01.00, 0x0203 as v.02.03, and the
    // program's 0x0102 as v.01.02.
    b.bios_log("AT91", 0x0100, 0x0203, 52, {p});
    // These four bytes must come back unchanged as fram.bin.
    b.fram(4, {0xDE, 0xAD, 0xBE, 0xEF});
    return b;
}

// The 26 fixed template files a conversion writes besides the files it generates. Together with
// the eight generated ones, they give the 34 files expected.
const char* const kTemplateFiles[] = {
    "front_page.htm", "std_basic_info_MaxQ.xsl", "std_basic_info_qmax.xsl", "std_blocks3_ovr_tbl1.xsl",
    "std_blocks3_sw_tbl1.xsl", "std_chart_opr.htm", "std_cycles5.xsl", "std_cycles12.xsl", "std_cycles13_1.xsl",
    "std_cycles13.xsl", "std_head.htm", "std_kran_optime_bMch_bQ_bNp.xsl", "std_kran_optime_Mch_qsum_Np.xsl",
    "std_pagebreak.htm", "std_param_analog.xsl", "std_param_digital.xsl", "std_param_list_2p.htm",
    "std_param_list.htm", "std_report_header.xsl", "report_pl2p.xml", "std_report_sign.xsl", "std_report.xml",
    "std_styles.css", "std_table_opr.htm", "std_table_ovr.htm", "std_tail.htm"};

// Expected root.xml. Only the crane name and the description file name vary between the two kits.
std::string expected_root(const std::string& kran_name, const char* param_descr) {
    return crlf({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                 "<Device signature=\"$5EC01A37\">",
                 "\t<KranName val=\"" + kran_name + "\">Наименование крана</KranName>",
                 "\t<q_max val=\"25.0\">Максимальная грузоподъёмность, т</q_max>",
                 "\t<ImportDT val=\"28.03.2014 04:36:12\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время "
                 "считывания</ImportDT>",
                 "\t<KranNumber val=\"0815\">Номер крана</KranNumber>",
                 "\t<DeviceNumber val=\"12345\">Номер прибора</DeviceNumber>",
                 "\t<devInstallDate val=\"14.05.2012\">Дата установки прибора</devInstallDate>",
                 "\t<devSetupDate val=\"01.06.2012\">Дата настройки прибора</devSetupDate>",
                 std::string("\t<flDevParamDescr fname=\"") + param_descr + "\"/>",
                 "\t<flDevData fname=\"data.xml\"/>",
                 "\t<flDevReport fname=\"std_report.xml\"/>",
                 "\t<devOpTime BeginDT=\"2014/01/10 08:00:00\" EndDT=\"2014/01/10 08:01:00\" "
                 "DTformat=\"yyyy/MM/dd hh:mm:ss\"/>",
                 "</Device>"});
}

// Expected data.xml, the same for both kits. Each File entry lists its month with the day numbers,
// each followed by a space, e.g. Days="10 ".
const std::string kExpectedData = crlf({
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
    "<Data>",
    "\t<TableList>",
    "\t\t<LLItable Title=\"Долговрем. информ.\">",
    "\t\t\t<c_sum val=\"2247\">Общее количество рабочих циклов</c_sum>",
    "\t\t\t<b_sum val=\"8\">Количество рабочих циклов с перегрузкой</b_sum>",
    "\t\t\t<Mch val=\"1234.5\">Моточасы</Mch>",
    "\t\t\t<Np val=\"0.1\">Характеристическое число</Np>",
    "\t\t\t<q_sum val=\"5678.3\">Суммарная приведённая масса поднятых грузов</q_sum>",
    "\t\t\t<TPCHR val=\"3\">Размер ТПЧР</TPCHR>",
    "\t\t\t<TP val=\"1\">Размер ТП</TP>",
    "\t\t</LLItable>",
    "\t\t<LDtable Title=\"Распределение рабочих циклов\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
    "Ylabel=\"кол-во циклов\">",
    "\t\t\t<C1 val=\"120\">(5;15)</C1>",
    "\t\t\t<C2 val=\"340\">[15;25)</C2>",
    "\t\t\t<C3 val=\"560\">[25;35)</C3>",
    "\t\t\t<C4 val=\"410\">[35;45)</C4>",
    "\t\t\t<C5 val=\"300\">[45;55)</C5>",
    "\t\t\t<C6 val=\"220\">[55;65)</C6>",
    "\t\t\t<C7 val=\"150\">[65;75)</C7>",
    "\t\t\t<C8 val=\"90\">[75;85)</C8>",
    "\t\t\t<C9 val=\"40\">[85;95)</C9>",
    "\t\t\t<C10 val=\"12\">[95;105)</C10>",
    "\t\t\t<C11 val=\"4\">[105;115)</C11>",
    "\t\t\t<C12 val=\"1\">[115;125]</C12>",
    "\t\t\t<C13 val=\"0\">&gt;125%</C13>",
    "\t\t</LDtable>",
    "\t\t<LDtable1 Title=\"Циклы с перегрузкой\" View=\"chart\" Xlabel=\"степень нагрузки, %\" "
    "Ylabel=\"кол-во циклов\">",
    "\t\t\t<B1 val=\"5\">(100%;110%]</B1>",
    "\t\t\t<B2 val=\"2\">(110%;125%]</B2>",
    "\t\t\t<B3 val=\"1\">&gt;125%</B3>",
    "\t\t</LDtable1>",
    "\t</TableList>",
    "\t<DataFileList>",
    "\t\t<File fname=\"tpchr_001.xml\" BeginDT=\"10.01.14 08:00:00\" EndDT=\"10.01.14 08:01:00\" "
    "DTformat=\"dd.MM.yy hh:mm:ss\">",
    "\t\t\t<Month Number=\"01\" Year=\"2014\" Days=\"10 \"/>",
    "\t\t</File>",
    "\t</DataFileList>",
    "\t<RstFileList>",
    "\t\t<File fname=\"tp_001.xml\" BeginDT=\"11.01.14 00:00:07\" EndDT=\"11.01.14 00:00:07\" "
    "DTformat=\"dd.MM.yy hh:mm:ss\">",
    "\t\t\t<Month Number=\"01\" Year=\"2014\" Days=\"11 \"/>",
    "\t\t</File>",
    "\t</RstFileList>",
    "</Data>",
});

// One frame: the DT header, 17 Par lines with IDs 1 to 17 in order, and the closing tag. Seventeen
// is also the number of Params in the description.
std::vector<std::string> frame_lines(const char* dt, const char* const (&values)[17]) {
    std::vector<std::string> lines{std::string("\t<Frame DT=\"") + dt + "\">"};
    for (int i = 0; i < 17; ++i)
        lines.push_back("\t\t<Par ID=\"" + std::to_string(i + 1) + "\">" + values[i] + "</Par>");
    lines.push_back("\t</Frame>");
    return lines;
}

// The texts record_a yields for IDs 1 to 17, in order.
const char* const kValuesA[17] = {"115.00", "10.00", "360", " 6.25", " 3.12", "4", "2", "1", "12.50",
                                  "20.00", "32.00", "25.00", "50", "00000001", "00000000001", "0000", "01"};
// The texts record_b yields for IDs 1 to 17, in order.
const char* const kValuesB[17] = {"-12.50", " 1.00", "5", "799.98", " 0.00", "0", "15", "7", " 0.00", "256.00",
                                  " 0.02", " 0.00", "255", "11111111", "10000001100", "1111", "00"};

// XML header, Data element carrying DTformat, then the given frames. Every line ends in CR LF, the
// closing tag included.
std::string frame_file(std::initializer_list<std::vector<std::string>> frames) {
    std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data DTformat=\"dd.MM.yy hh:mm:ss\">\r\n";
    for (const auto& f : frames)
        for (const auto& l : f) out += l + "\r\n";
    return out + "</Data>\r\n";
}

// Parameter 2 selects qvb004_02 and 1 selects qvb004_01. dir_ holds the input dump.
class Qvb004Conversion : public ::testing::TestWithParam<int> {
protected:
    std::string kit_name() const { return GetParam() == 2 ? "qvb004_02_VTK500_14" : "qvb004_01_VTK500_14"; }
    kit_test::TempDir dir_;
};

// The four exports and the optional fifth, the cause of a failed conversion.
TEST_P(Qvb004Conversion, ExportsOnlyTheKitFunctions) {
    // nm -D --defined-only lists the dynamic symbols the library defines. The path is
    // single-quoted for the shell.
    const std::string cmd = "nm -D --defined-only '" + kit_path(kit_name()) + "'";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The symbol name is the last space-separated field of each nm line.
        const std::size_t sp = s.rfind(' ');
        if (sp != std::string::npos) names.insert(s.substr(sp + 1));
    }
    // Zero means nm ran and exited normally.
    EXPECT_EQ(pclose(p), 0);
    // Exactly these five names. Any extra exported symbol, or a missing one, fails.
    EXPECT_EQ(names, (std::set<std::string>{"_dll_set_qvb_name", "_dll_get_qvd_name", "_dll_get_progress",
                                            "_dll_generate_files", "_dll_get_output_error"}));
}

TEST_P(Qvb004Conversion, SmallDumpByteForByte) {
    Kit kit(kit_name());
    ASSERT_TRUE(kit.ok()) << dlerror();
    const int sub = GetParam();
    const std::string dump = dir_.file("in.qvb");
    small_dump(sub).save(dump);
    // set_qvb_name must return text equal to the dump path it was given.
    EXPECT_STREQ(kit.set_qvb_name(dump.c_str()), dump.c_str());

    char name[256];
    kit.get_qvd_name(name);
    // Crane name, crane number and the read time kRead formatted as "2014.03.28 04-36".
    EXPECT_EQ(std::string(name), w1251("КС-55713-1К №0815 2014.03.28 04-36.qvd"));

    kit_test::TempDir out;
    EXPECT_TRUE(kit.generate_files(out.prefix().c_str()));
    // Progress is 100 once generate_files has returned.
    EXPECT_EQ(kit.get_progress(), 100);
    const char* descr = sub == 2 ? "004-02.xml" : "004-01.xml";

    std::set<std::string> expected_files{"root.xml", "data.xml",    "tpchr_001.xml", "tp_001.xml",
                                         "event.txt", "bios_log.txt", "fram.bin",      descr};
    for (const char* t : kTemplateFiles) expected_files.insert(t);
    // Set equality: any extra or missing output file fails the test.
    EXPECT_EQ(kit_test::list_dir(out.path()), expected_files);

    const std::string kran = sub == 2 ? "КС-55713-1К Галичанин" : "КС-55713-1К";
    EXPECT_EQ(kit_test::read_file(out.file("root.xml")), expected_root(kran, descr));
    EXPECT_EQ(kit_test::read_file(out.file("data.xml")), kExpectedData);
    EXPECT_EQ(kit_test::read_file(out.file("tpchr_001.xml")),
              frame_file({frame_lines("10.01.14 08:00:00", kValuesA), frame_lines("10.01.14 08:01:00", kValuesB)}));
    EXPECT_EQ(kit_test::read_file(out.file("tp_001.xml")), frame_file({frame_lines("11.01.14 00:00:07", kValuesB)}));
    EXPECT_EQ(kit_test::read_file(out.file("event.txt")),
              crlf({"Перечень событий:", "", "01.03.2014 08:05:09   17 Start"}));
    EXPECT_EQ(kit_test::read_file(out.file("bios_log.txt")),
              crlf({"Платформа:", "AT91:               v.01.00", "BIOS:               v.02.03", "",
                    "История программ:", "Индекс:             1", "Дата установки:     07.11.2013 09:05",
                    "Система:            VTK500", "Версия программы:   v.01.02", "Дата программы:     Nov 07 2013",
                    ""}));
    EXPECT_EQ(kit_test::read_file(out.file("fram.bin")), std::string("\xDE\xAD\xBE\xEF"));

    // The parameter description, its placeholders replaced.
    const std::string descr_text = kit_test::read_file(out.file(descr));
    const auto lines = kit_test::split_crlf(descr_text);
    // At least 11 lines, so the fixed indexes below are in range.
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    // In a converted archive the Mdf placeholder is replaced by the kit number.
    EXPECT_EQ(lines[1], sub == 2 ? "<Pribor Mdf=\"004-02\">" : "<Pribor Mdf=\"004-01\">");
    EXPECT_EQ(lines[2], w1251("\t<Title>ОНК-140</Title>"));
    EXPECT_EQ(lines[3], w1251("\t<Description>Прибор безопасности крана ОНК-140</Description>"));
    EXPECT_EQ(lines.back(), "</Pribor>");
    // 17 Params, matching the 17 Par values in each frame.
    EXPECT_EQ(kit_test::count_of(descr_text, "<Param "), 17u);
    EXPECT_NE(descr_text.find(w1251("\t\t<Param ID=\"13\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" "
                                    "wmax=\"90\">\r\n\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>")),
              std::string::npos);
    EXPECT_NE(descr_text.find(w1251("\t\t\t<Title>Ограничения</Title>\r\n\t\t\t\t<BitList>\r\n"
                                    "\t\t\t\t\t<Bit Position=\"0\">крюк внизу</Bit>")),
              std::string::npos);
    EXPECT_NE(descr_text.find(w1251("\t\t\t\t\t<Bit Position=\"4\">\"потолок\"</Bit>")), std::string::npos);
}

TEST_P(Qvb004Conversion, ProgressFromAnotherThreadAndRepeatedRuns) {
    Kit kit(kit_name());
    ASSERT_TRUE(kit.ok());
    const std::string dump = dir_.file("big.qvb");
    qvx::test::sample_dump_qvb004(GetParam(), 6000, 700).save(dump);
    // Two runs on the same loaded library, so state left over from the first run would show in the
    // second.
    for (int run = 0; run < 2; ++run) {
        // A new dump starts a new conversion: a host polling across two runs
        // in one process sees the progress begin at 0, never drop back to it.
        kit.set_qvb_name(dump.c_str());
        EXPECT_EQ(kit.get_progress(), 0) << "run " << run;
        kit_test::TempDir out;
        std::atomic<bool> done{false};
        std::atomic<bool> monotonic{true};
        std::atomic<int> last{0};
        // Polls progress while generate_files runs in this thread. A reading lower than the
        // previous one, or above 100, clears monotonic.
        std::thread poller([&] {
            while (!done.load()) {
                const int p = kit.get_progress();
                if (p < last.load() || p > 100) monotonic = false;
                last = p;
            }
        });
        EXPECT_TRUE(kit.generate_files(out.prefix().c_str()));
        // done is set only after generate_files returns, and the join comes before monotonic is
        // read, so every reading has been checked.
        done = true;
        poller.join();
        EXPECT_TRUE(monotonic.load());
        EXPECT_EQ(kit.get_progress(), 100);
        const auto files = kit_test::list_dir(out.path());
        // The big dump must fill exactly tpchr_001 to tpchr_012 and tp_001 to tp_002.
        EXPECT_EQ(files.count("tpchr_012.xml"), 1u);
        EXPECT_EQ(files.count("tpchr_013.xml"), 0u);
        EXPECT_EQ(files.count("tp_002.xml"), 1u);
        // No output name may end in '$'.
        for (const auto& f : files) EXPECT_NE(f.back(), '$') << f;
    }
}

// Test names end in "qvb004_01" and "qvb004_02".
INSTANTIATE_TEST_SUITE_P(Kits, Qvb004Conversion, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return "qvb004_0" + std::to_string(i.param); });

} // namespace
