// Every kit's proposed archive name, as `qvbconv --name` prints it, against
// the root.xml the same kit writes for the same dump: the crane (or lift)
// name and number the proposal carries are those of root.xml, in UTF-8 -
// whatever the encoding the device keeps them in - with the characters the
// kit's name form replaces by '_' and the blanks at their end left out.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cp1251_text.h"
#include "host_test_util.h"
#include "kit_files.h"
#include "samples_all.h"

namespace qvx::host::test {
namespace {

// The characters a kit's name form replaces by '_'.
constexpr const char* kNine = "\\/?*:<>\"|";
constexpr const char* kFive = "\\/?*:";

// What of root.xml's name the proposal carries.
enum class NamePart {
    kWhole,          // the name
    kFirstOfTwo,     // the first of its two parts (root.xml joins them with a blank)
    kNotInRoot,      // root.xml names no crane; only the number is compared
    kEmptyAsZero,    // root.xml's lift name is empty, the proposal has "0"
};

struct NameForm {
    const char* replaced;
    NamePart part = NamePart::kWhole;
};

const std::map<std::string, NameForm> kForms = {
    {"qvb001_01_VTK500_20", {kNine}},
    {"qvb002_01_VTK500_40", {kFive}},
    {"qvb002_02_VTK500_40", {kFive}},
    {"qvb002_03_VTK500_40", {kFive}},
    {"qvb002_041_VTK500_40", {kNine}},
    {"qvb002_04_VTK500_40", {kNine}},
    {"qvb002_05_VTK500_40", {kFive}},
    {"qvb002_06_VTK500_40", {kFive}},
    {"qvb002_07_VTK500_40", {kNine}},
    {"qvb003_01_MRDA610_20", {kFive, NamePart::kNotInRoot}},
    {"qvb004_01_VTK500_14", {kNine}},
    {"qvb004_02_VTK500_14", {kNine, NamePart::kFirstOfTwo}},
    {"qvb005_01_MRDA600", {kNine}},
    {"qvb006_01_VTK500_50", {kFive}},
    {"qvb006_02_VTK500_50", {kFive}},
    {"qvb007_01_MRDA701", {kNine}},
    {"qvb007_02_MRDA701", {kFive}},
    {"qvb007_03_MRDA701", {kNine}},
    {"qvb007_04_MRDA701", {kNine}},
    {"qvb008_01_VTK500_30_11_201", {kFive}},
    {"qvb008_02_VTK500_23", {kNine}},
    {"qvb008_03_VTK500_23", {kFive}},
    {"qvb008_04_VTK500_23", {kFive}},
    {"qvb008_05_VTK500_23", {kNine}},
    {"qvb009_01_VTK500_30", {kFive}},
    {"qvb009_02_VTK500_30", {kFive}},
    {"qvb009_03_VTK500_30", {kNine}},
    {"qvb010_01_MRDA600_10_602_20", {kNine}},
    {"qvb011_01_MRDA612_10_20_60", {kNine}},
    {"qvb011_02_MRDA616", {kNine}},
    {"qvb011_03_MRDA617", {kNine}},
    {"qvb011_04_MRDA618", {kNine}},
    {"qvb011_05_MRDA620", {kNine, NamePart::kEmptyAsZero}},
    {"qvb011_06_MRDA621", {kNine}},
    {"qvb012_01_VTK70_5_05", {kNine}},
    {"qvb015_01_VTK500_16", {kFive}},
    {"qvb016_01_VTK500_16", {kNine}},
    {"qvb016_02_VTK500_16", {kNine}},
    {"qvb017_01_VTK500_60", {kNine}},
    {"qvb018_01_VTK500_60", {kNine}},
    {"qvb019_01_TNR500_51", {kNine}},
    {"qvb020_01_VTK500_16", {kNine, NamePart::kFirstOfTwo}},
    {"qvb020_02_VTK500_16", {kNine, NamePart::kFirstOfTwo}},
    // The device keeps the crane name in UTF-8; root.xml has it in windows-1251.
    {"qvb022_01_KX", {kNine}},
};

// The value of the attribute val of root.xml's element, its entities
// resolved, in UTF-8; nullopt when there is no such element.
std::optional<std::string> RootValue(const std::string& root, const std::string& element) {
    const std::regex re("<" + element + R"re(\s+val="([^"]*)")re");
    std::smatch m;
    if (!std::regex_search(root, m, re)) return std::nullopt;
    std::string v = m[1].str();
    for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&amp;", "&"}}) {
        for (std::size_t at = 0; (at = v.find(entity, at)) != std::string::npos; at += c.size()) v.replace(at, entity.size(), c);
    }
    const bool cp1251 = root.substr(0, root.find('\n')).find("windows-1251") != std::string::npos;
    return cp1251 ? Cp1251ToUtf8(v) : v;
}

// The text as the name form writes it: blanks at the end left out, the
// replaced characters as '_'.
std::string AsInName(std::string text, const char* replaced) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    for (char& c : text)
        if (c != '\0' && std::strchr(replaced, c)) c = '_';
    return text;
}

class EveryKitsProposedName : public ::testing::TestWithParam<Kit_file> {};

TEST_P(EveryKitsProposedName, CarriesTheNameAndNumberOfItsRootXml) {
    const Kit_file& kit = GetParam();
    const auto form = kForms.find(kit.name);
    ASSERT_NE(form, kForms.end()) << "no name form of " << kit.name << " in the table";
    ScratchDir work, tmp;
    const std::string dump = work / "sample.qvb";
    qvx::test::sample_dump_for(kit.name, 3, 2).save(dump);
    const std::string kit_path = BinDir() + "/" + kit.subdir + "/" + kit.name + ".so";

    const RunResult named = RunProgram(QvbconvPath(), {dump, "--kit", kit_path, "--name"}, {"TMPDIR=" + tmp.path()});
    ASSERT_EQ(named.code, 0) << named.err;
    const RunResult set = RunProgram(QvbconvPath(), {dump, "--kit", kit_path, "--dir", work / "log"}, {"TMPDIR=" + tmp.path()});
    ASSERT_EQ(set.code, 0) << set.err;
    const std::string root = ReadFile(work / "log/root.xml");

    static const std::regex proposal(R"re(^(.*) №(.*) \d{4}\.\d{2}\.\d{2} \d{2}-\d{2}\.qvd\n$)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(named.out, m, proposal)) << named.out;
    const std::string name = m[1].str(), number = m[2].str();

    const auto root_number = RootValue(root, "KranNumber");
    ASSERT_TRUE(root_number.has_value());
    EXPECT_EQ(number, AsInName(*root_number, form->second.replaced)) << named.out;

    const auto root_name = RootValue(root, "KranName");
    switch (form->second.part) {
    case NamePart::kWhole:
        ASSERT_TRUE(root_name.has_value());
        EXPECT_EQ(name, AsInName(*root_name, form->second.replaced)) << named.out;
        break;
    case NamePart::kFirstOfTwo: {
        ASSERT_TRUE(root_name.has_value());
        const std::string whole = AsInName(*root_name, form->second.replaced);
        EXPECT_EQ(whole.rfind(name + " ", 0), 0u) << named.out << " against " << whole;
        break;
    }
    case NamePart::kNotInRoot:
        EXPECT_FALSE(root_name.has_value());
        break;
    case NamePart::kEmptyAsZero:
        ASSERT_TRUE(root_name.has_value());
        EXPECT_EQ(*root_name, "");
        EXPECT_EQ(name, "0");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kits, EveryKitsProposedName, ::testing::ValuesIn(kit_files()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
} // namespace qvx::host::test
