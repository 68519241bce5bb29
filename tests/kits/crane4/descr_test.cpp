// Parameter descriptions of the qvb022, qvb006 and qvb008 devices: the fixed
// text as written (windows-1251, CR LF, TAB depths, optional attributes),
// well-formed XML, and Param IDs that match the value functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "crane4_kits.h"
#include "kit_test_util.h"

using namespace crane4;

namespace {

// Counts the TABs before the first other character; a line of only TABs counts all of them.
int leading_tabs(const std::string& line) {
    return int(std::find_if(line.begin(), line.end(), [](char c) { return c != '\t'; }) - line.begin());
}

// Expected Description text in UTF-8. The 006 devices have a fixed text and the rest carry the
// %SYSTEM_NAME% placeholder; rfind at position 0 tests for the prefix.
std::string description_of(const Device& d) {
    if (std::string(d.number).rfind("006-", 0) == 0) return "Прибор безопасности мостовых и козловых кранов";
    return "Прибор безопасности крана %SYSTEM_NAME%";
}

// Writes the device's description into a fresh directory before each test and keeps its bytes and
// its CR LF lines.
class Crane4Descr : public ::testing::TestWithParam<Device> {
protected:
    void SetUp() override {
        const Device& d = GetParam();
        // Zero-filled, so a writer that stores no name leaves an empty string and the name check
        // fails.
        char name[TEMPLATE_NAME_ROOM] = {};
        d.write_param_descr(dir.prefix().c_str(), name);
        // The writer names the file after the device number, for example 022-01.xml.
        ASSERT_EQ(std::string(name), std::string(d.number) + ".xml");
        path = dir.file(name);
        bytes = kit_test::read_file(path);
        // A failed ASSERT in SetUp skips the test body, so the tests never see an empty file.
        ASSERT_FALSE(bytes.empty());
        lines = kit_test::split_crlf(bytes);
    }
    kit_test::TempDir dir;
    std::string path, bytes;
    std::vector<std::string> lines;
};

// Checks the fixed frame of every description and the TAB depths of its bit lists. BitList tags
// sit at bitlist_tabs and each Bit one deeper: four and five TABs for 022-01, three and four for
// the others.
TEST_P(Crane4Descr, HeadAndLineEndsAreTheFixedText) {
    const Device& d = GetParam();
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Equal counts of LF, CR and CR LF mean that no line ends in a lone LF or CR.
    EXPECT_EQ(kit_test::count_of(bytes, "\n"), kit_test::count_of(bytes, "\r\n"));
    EXPECT_EQ(kit_test::count_of(bytes, "\r"), kit_test::count_of(bytes, "\r\n"));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    EXPECT_EQ(lines[1], "<Pribor Mdf=\"%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%\">");
    EXPECT_EQ(lines[2], "\t<Title>%SYSTEM_NAME%</Title>");
    // The file is in windows-1251, so the UTF-8 text is converted before comparing.
    EXPECT_EQ(lines[3], "\t<Description>" + kit_test::w1251(description_of(d)) + "</Description>");
    EXPECT_EQ(lines[4], "\t<Parameters>");
    // The ASSERT above guarantees at least six lines, so these indices stay inside the vector.
    EXPECT_EQ(lines[lines.size() - 2], "\t</Parameters>");
    EXPECT_EQ(lines.back(), "</Pribor>");
    for (const std::string& l : lines) {
        if (l.find("<BitList>") != std::string::npos || l.find("</BitList>") != std::string::npos) {
            EXPECT_EQ(leading_tabs(l), d.bitlist_tabs) << l;
        }
        if (l.find("<Bit ") != std::string::npos) {
            EXPECT_EQ(leading_tabs(l), d.bitlist_tabs + 1) << l;
        }
    }
}

// The Param list parses and agrees with the value function: IDs 1..count in
// order, digital exactly where the value is a bit string, one Bit per
// character of it.
TEST_P(Crane4Descr, ParamsMatchTheValueFunction) {
    const Device& d = GetParam();
    // A null root is reported as XML that does not parse.
    Xml_doc doc(path);
    ASSERT_NE(doc.root(), nullptr) << "not well-formed";
    const auto params_el = children(doc.root(), "Parameters");
    ASSERT_EQ(params_el.size(), 1u);
    const auto params = children(params_el[0], "Param");
    ASSERT_EQ(int(params.size()), d.param_count);
    // Sixty-four 0xFF bytes set every bit a value function can read. A digital value is therefore
    // all '1's, and its length counts the bits it reports.
    const std::vector<std::uint8_t> ones(64, 0xFF);
    for (int i = 0; i < d.param_count; ++i) {
        xmlNodePtr p = params[std::size_t(i)];
        const int id = i + 1;
        SCOPED_TRACE("ID " + std::to_string(id));
        EXPECT_EQ(attr(p, "ID"), std::to_string(id));
        const auto titles = children(p, "Title");
        ASSERT_EQ(titles.size(), 1u);
        const std::string type = attr(p, "Type");
        if (type == "Digital") {
            const auto lists = children(p, "BitList");
            ASSERT_EQ(lists.size(), 1u);
            const auto bits = children(lists[0], "Bit");
            EXPECT_EQ(frame_value(d.value_fn, ones, id), std::string(bits.size(), '1'));
            // Bit elements must appear in Position order 0, 1, 2 and so on.
            for (std::size_t b = 0; b < bits.size(); ++b) EXPECT_EQ(attr(bits[b], "Position"), std::to_string(b));
            // Length is present exactly for devices whose digital_length is true; qvb008_03 and
            // qvb008_05 leave it out.
            EXPECT_EQ(has_attr(p, "Length"), d.digital_length);
            // The inputs of qvb006_02 keep the Length 5 of their older five-bit list.
            const bool older_length = std::string(d.number) == "006-02" && id == 8;
            // Otherwise Length equals the number of Bit elements.
            if (d.digital_length) {
                EXPECT_EQ(attr(p, "Length"), older_length ? "5" : std::to_string(bits.size()));
            }
            EXPECT_FALSE(has_attr(titles[0], "ShortName"));
            EXPECT_FALSE(has_attr(p, "min"));
        } else {
            // Any type other than Digital must be Analog.
            ASSERT_EQ(type, "Analog");
            EXPECT_TRUE(children(p, "BitList").empty());
            EXPECT_FALSE(attr(titles[0], "ShortName").empty());
            EXPECT_TRUE(has_attr(p, "min") && has_attr(p, "max"));
            // Kind is optional, and Calc is its only accepted value.
            if (has_attr(p, "Kind")) {
                EXPECT_EQ(attr(p, "Kind"), "Calc");
            }
            EXPECT_FALSE(has_attr(p, "Length"));
            // An analog text of the all-0xFF record may hold only digits, spaces, minus signs and
            // points, as in padded numbers like " 5.00".
            const std::string v = frame_value(d.value_fn, ones, id);
            EXPECT_EQ(v.find_first_not_of(" -.0123456789"), std::string::npos) << v;
        }
    }
}

// One instance per device, named like qvb008_03.
INSTANTIATE_TEST_SUITE_P(Devices, Crane4Descr, ::testing::ValuesIn(devices()),
                         [](const auto& info) { return test_name(info.param); });

// Lines of the descriptions, byte for byte (UTF-8 here, windows-1251 in the file).
struct Key_line {
    // Device number as in Device::number, and one whole line in UTF-8.
    const char* device;
    const char* line;
};

// Each entry must equal a whole line of that device's description, but order and count are not
// checked. The leading TABs are part of the line. The digital Param of 008-03 has no Length
// because its digital_length is false.
const Key_line KEY_LINES[] = {
    {"022-01", "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-180\" max=\"180\">"},
    {"022-01", "\t\t\t<Title ShortName=\"KneeAngle\" EI=\"м\">Угол наклона шарнирного колена</Title>"},
    {"022-01", "\t\t<Param ID=\"4\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\">"},
    {"022-01", "\t\t<Param ID=\"8\" Type=\"Analog\" min=\"-128\" max=\"126\">"},
    {"022-01", "\t\t\t<Title ShortName=\"AmbTemp\" EI=\"\">Температура окружающей среды</Title>"},
    {"022-01", "\t\t\t<Title ShortName=\"rpm\" EI=\"1/мин\">Обороты ДВС</Title>"},
    {"022-01", "\t\t\t<Title ShortName=\"PLevel\" EI=\"%\">Уровень пенообразователя</Title>"},
    {"022-01", "\t\t<Param ID=\"16\" Type=\"Digital\" Length=\"7\">"},
    {"022-01", "\t\t\t<Title>Входы/Выходы 1</Title>"},
    {"022-01", "\t\t\t\t\t<Bit Position=\"6\">Приближение к препятствию</Bit>"},
    {"022-01", "\t\t\t\t\t<Bit Position=\"0\">Состояние КОМа включения пожарного насоса</Bit>"},
    {"006-01", "\t\t<Param ID=\"2\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmax=\"90\">"},
    {"006-01", "\t\t\t<Title ShortName=\"q1\" EI=\"т\">Вес груза на лебёдке №1</Title>"},
    {"006-01", "\t\t<Param ID=\"6\" Type=\"Digital\" Length=\"5\">"},
    {"006-01", "\t\t\t\t<Bit Position=\"4\">Главный подъём</Bit>"},
    {"006-01", "\t\t\t\t<Bit Position=\"1\">Режим блокировки</Bit>"},
    {"006-02", "\t\t<Param ID=\"5\" Type=\"Analog\" min=\"0\" max=\"500\">"},
    {"006-02", "\t\t<Param ID=\"8\" Type=\"Digital\" Length=\"5\">"},
    {"006-02", "\t\t\t\t<Bit Position=\"0\">Лебёдка №3</Bit>"},
    {"006-02", "\t\t<Param ID=\"11\" Type=\"Analog\" min=\"0\" max=\"15000\">"},
    {"006-02", "\t\t\t<Title ShortName=\"force3\" EI=\"кг\">Значение усилия с датчика №3</Title>"},
    {"008-01", "\t\t<Param ID=\"6\" Type=\"Analog\" min=\"0\" max=\"10000\">"},
    {"008-01", "\t\t\t<Title ShortName=\"kontrweigh\" EI=\"т\">Масса противовеса</Title>"},
    {"008-01", "\t\t<Param ID=\"15\" Type=\"Analog\" min=\"1\" max=\"3\">"},
    {"008-01", "\t\t<Param ID=\"17\" Type=\"Digital\" Length=\"10\">"},
    {"008-02", "\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>"},
    {"008-02", "\t\t<Param ID=\"11\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmax=\"90\">"},
    {"008-02", "\t\t\t<Title ShortName=\"pol\">Кратность запасовки</Title>"},
    {"008-02", "\t\t\t<Title ShortName=\"kren\" EI=\"°\">Площадка</Title>"},
    {"008-02", "\t\t\t<Title>Ограничения1</Title>"},
    {"008-02", "\t\t\t\t<Bit Position=\"10\">гусёк &lt;90°</Bit>"},
    {"008-03", "\t\t<Param ID=\"16\" Type=\"Digital\">"},
    {"008-03", "\t\t\t<Title>Ограничения 1</Title>"},
    {"008-04", "\t\t<Param ID=\"20\" Type=\"Digital\" Length=\"15\">"},
    {"008-05", "\t\t\t\t<Bit Position=\"5\">СМ5</Bit>"},
    {"008-05", "\t\t<Param ID=\"15\" Type=\"Analog\" min=\"0\" max=\"3\">"},
};

// Writes every device's description into its own directory. It then converts each of that device's
// key lines to windows-1251 and looks it up as a whole line. Key lines of other devices are
// skipped by their number.
TEST(Crane4DescrLines, KeyLinesStandAsWritten) {
    for (const Device& d : devices()) {
        kit_test::TempDir dir;
        char name[TEMPLATE_NAME_ROOM] = {};
        d.write_param_descr(dir.prefix().c_str(), name);
        const auto lines = kit_test::split_crlf(kit_test::read_file(dir.file(name)));
        const std::set<std::string> present(lines.begin(), lines.end());
        for (const Key_line& k : KEY_LINES) {
            if (std::string(k.device) != d.number) continue;
            EXPECT_TRUE(present.count(kit_test::w1251(k.line))) << d.name << ": " << k.line;
        }
    }
}

} // namespace
