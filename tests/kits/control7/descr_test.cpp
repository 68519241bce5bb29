// Parameter descriptions of the four MRDA701 kits: windows-1251 text with
// CR LF lines, well-formed XML whose Param IDs follow the value functions,
// and the lines the device descriptions are known to hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "control7_kits.h"
#include "kit_test_util.h"

using namespace control7;
using kit_test::split_crlf;
using kit_test::w1251;

namespace {

// SetUp writes the kit's description into a fresh temporary folder and checks its file name. It
// keeps the raw bytes for the encoding checks and the CR LF-split lines for the text checks.
class Control7Descr : public ::testing::TestWithParam<Kit> {
protected:
    void SetUp() override {
        const Kit& k = GetParam();
        char name[TEMPLATE_NAME_ROOM] = {};
        // The writer must return 1 and report the file name it chose, expected to be the kit
        // number with ".xml".
        ASSERT_EQ(k.write_param_descr(dir_.prefix().c_str(), name), 1);
        ASSERT_EQ(std::string(name), std::string(k.number) + ".xml");
        path_ = dir_.file(name);
        bytes_ = kit_test::read_file(path_);
        // The split lines carry no line ends, which is why lines_[0] is compared without "\r\n".
        lines_ = split_crlf(bytes_);
    }

    kit_test::TempDir dir_;
    std::string path_;
    std::string bytes_;
    std::vector<std::string> lines_;
};

TEST_P(Control7Descr, IsWindows1251TextWithCrLfLines) {
    ASSERT_GE(bytes_.size(), 2u);
    // A final CR LF together with equal counts of "\n" and "\r\n" means every line, the last
    // included, ends in CR LF and no bare LF occurs.
    EXPECT_EQ(bytes_.substr(bytes_.size() - 2), "\r\n");
    EXPECT_EQ(kit_test::count_of(bytes_, "\n"), kit_test::count_of(bytes_, "\r\n"));
    ASSERT_GE(lines_.size(), 5u);
    EXPECT_EQ(lines_[0], "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    // The description keeps its placeholders as written. Conversion fills them, and the conversion
    // test checks the filled form.
    EXPECT_EQ(lines_[1], "<Pribor Mdf=\"%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%\">");
    EXPECT_EQ(lines_[2], "\t<Title>%SYSTEM_NAME%</Title>");
    EXPECT_EQ(lines_[3], w1251("\t<Description>Система управления %SYSTEM_NAME%</Description>"));
    EXPECT_EQ(lines_[4], "\t<Parameters>");
    EXPECT_EQ(lines_[lines_.size() - 2], "\t</Parameters>");
    EXPECT_EQ(lines_.back(), "</Pribor>");
}

// Param n is the value function's parameter n: the IDs run 1..N in the
// device's order, and every digital Param lists one Bit per character of
// its value (Питание keeps Length 7 where it lists eight).
TEST_P(Control7Descr, ParamIdsFollowTheValueFunction) {
    const Kit& k = GetParam();
    Xml_doc doc(path_);
    ASSERT_NE(doc.doc, nullptr) << "the description does not parse";
    const auto params = children(child(doc.root(), "Parameters"), "Param");
    ASSERT_EQ(int(params.size()), k.param_count());
    // Every parameter is evaluated on the same all-zero record, so each value shows that
    // parameter's zero form.
    const qvx::test::Bytes zeros(64, 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int n = int(i + 1);
        SCOPED_TRACE(k.params[i]);
        EXPECT_EQ(attr(params[i], "ID"), std::to_string(n));
        const xmlNodePtr title = child(params[i], "Title");
        const std::string value = frame_value(k, zeros, n);
        if (attr(params[i], "Type") == "Analog") {
            EXPECT_EQ(attr(title, "ShortName"), k.params[i]);
            // A zero record: every analog value is zero in its format, the
            // mains frequency 40 Hz.
            const std::set<std::string> zero = {"0", " 0.00", "0.00"};
            // Analog values may print as "0", " 0.00" or "0.00" depending on the parameter's
            // format.
            if (k.params[i] == "FQ") EXPECT_EQ(value, "40.0");
            else EXPECT_TRUE(zero.count(value)) << value;
        } else {
            EXPECT_EQ(attr(params[i], "Type"), "Digital");
            EXPECT_EQ(text(title), k.params[i]);
            const auto bits = children(child(params[i], "BitList"), "Bit");
            // Each character of a digital value is one bit: the Bit count equals the value's
            // length, and Positions run 0, 1 and on.
            EXPECT_EQ(bits.size(), value.size());
            EXPECT_EQ(value, std::string(bits.size(), '0'));
            for (std::size_t b = 0; b < bits.size(); ++b) EXPECT_EQ(attr(bits[b], "Position"), std::to_string(b));
            EXPECT_EQ(attr(params[i], "Length"), k.params[i] == "Питание" ? "7" : std::to_string(bits.size()));
        }
    }
    // A number one past the last parameter gives an empty value, so param_count is the exact upper
    // bound.
    EXPECT_EQ(frame_value(k, zeros, k.param_count() + 1), "");
}

// Lines of the descriptions, exactly (UTF-8 here, windows-1251 in the file).
TEST_P(Control7Descr, HoldsTheDevicesLines) {
    // A line must appear inside its version range and be absent outside it, so a line leaking into
    // another version fails too.
    struct Expected_line {
        int min_ver;        // from this version on
        int max_ver;        // up to this version
        const char* line;
    };
    static const Expected_line expected[] = {
        {1, 4, "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-90\" max=\"90\">"},
        {1, 4, "\t\t\t<Title ShortName=\"UgStr\" EI=\"град\">Угол подъема стрелы</Title>"},
        {1, 4, "\t\t\t<Title ShortName=\"H\" EI=\"м\">Высота подъема оголовка</Title>"},
        {1, 4, "\t\t<Param ID=\"11\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"100\" wmax=\"90\">"},
        {1, 4, "\t\t\t<Title ShortName=\"Мз\" EI=\"%\">Степень загрузки</Title>"},
        {1, 4, "\t\t<Param ID=\"12\" Type=\"Analog\" min=\"0\" max=\"450\">"},
        {1, 4, "\t\t\t<Title ShortName=\"I2\" EI=\"А\">Ток 2</Title>"},
        {1, 2, "\t\t<Param ID=\"15\" Type=\"Digital\" Length=\"12\">"},
        {1, 2, "\t\t<Param ID=\"21\" Type=\"Digital\" Length=\"7\">"},
        {3, 3, "\t\t<Param ID=\"15\" Type=\"Analog\" min=\"0\" max=\"64\">"},
        {3, 4, "\t\t\t<Title ShortName=\"wind\" EI=\"м/с\">Скорость ветра</Title>"},
        {3, 3, "\t\t<Param ID=\"23\" Type=\"Digital\" Length=\"7\">"},
        {3, 4, "\t\t\t\t\t<Bit Position=\"7\">выключатель массы</Bit>"},
        {4, 4, "\t\t<Param ID=\"14\" Type=\"Analog\" min=\"0\" max=\"100\">"},   // I1 after FQ
        {4, 4, "\t\t\t<Title ShortName=\"FQ\" EI=\"Гц\">Частота напряжения сети</Title>"},
        {4, 4, "\t\t<Param ID=\"24\" Type=\"Digital\" Length=\"7\">"},
        {1, 4, "\t\t\t<Title>Ограничения</Title>"},
        {1, 4, "\t\t\t\t<BitList>"},
        {1, 4, "\t\t\t\t\t<Bit Position=\"2\">\"мин.вылет\"</Bit>"},
        {1, 4, "\t\t\t\t\t<Bit Position=\"4\">\"потолок\"\"</Bit>"},
        {1, 4, "\t\t\t\t\t<Bit Position=\"6\">всп.ледедка вниз</Bit>"},
        {1, 4, "\t\t\t\t\t<Bit Position=\"11\">лев.гуc.назад</Bit>"},   // Latin c
        {1, 4, "\t\t\t\t\t<Bit Position=\"3\">настройка MRDA</Bit>"},
        {1, 4, "\t\t\t\t\t<Bit Position=\"7\">левая:вперед</Bit>"},
        {1, 4, "\t\t\t\t</BitList>"},
    };
    const int ver = GetParam().format().ver;
    for (const auto& e : expected) {
        // lines_ hold windows-1251 text, so each UTF-8 line is converted before whole lines are
        // compared.
        const std::string line = w1251(e.line);
        const bool present = std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        EXPECT_EQ(present, ver >= e.min_ver && ver <= e.max_ver) << e.line;
    }
    // Version 1 and 2 describe the same parameters with the same text.
    if (ver <= 2) {
        kit_test::TempDir other;
        char name[TEMPLATE_NAME_ROOM] = {};
        // 2 - ver picks index 1 (007-02) for version 1 and index 0 (007-01) for version 2, so each
        // of the first two kits is compared with the other byte for byte.
        ASSERT_EQ(kits()[std::size_t(2 - ver)].write_param_descr(other.prefix().c_str(), name), 1);
        EXPECT_EQ(kit_test::read_file(other.file(name)), bytes_);
    }
}

// Same per-kit instantiation and naming as the conversion tests.
INSTANTIATE_TEST_SUITE_P(Kits, Control7Descr, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
