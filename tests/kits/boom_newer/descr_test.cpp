// Parameter descriptions of the four kits: well-formed XML whose Param IDs
// are exactly the parameters the value function answers, the attributes and
// bit lists of the device, and the closing empty lines of each kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boom_newer_kits.h"
#include "kit_test_util.h"

namespace {

using namespace boom_newer_test;
using qvx::test::attr;
using qvx::test::child;
using qvx::test::children;
using qvx::test::text;

class BoomDescription : public ::testing::TestWithParam<Kit> {
protected:
    void SetUp() override {
        char name[TEMPLATE_NAME_ROOM] = {};
        ASSERT_EQ(GetParam().write_param_descr(dir_.prefix().c_str(), name), 1);
        EXPECT_EQ(std::string(name), std::string(GetParam().number) + ".xml");
        path_ = dir_.file(name);
    }
    Temp_dir dir_;
    std::string path_;
};

TEST_P(BoomDescription, IdsMatchTheValueFunction) {
    const Kit& k = GetParam();
    Xml_doc doc(path_);
    ASSERT_NE(doc.doc, nullptr);
    const auto params = children(child(doc.root(), "Parameters"), "Param");
    ASSERT_EQ(int(params.size()), k.param_count);

    // A record with every bit set gives a text for each parameter and none after.
    const std::vector<std::uint8_t> record(k.format().record_size, 0xFF);
    for (int i = 0; i < k.param_count; ++i) {
        EXPECT_EQ(attr(params[i], "ID"), std::to_string(i + 1));
        const std::string value = frame_value(k.value_fn, record, i + 1);
        EXPECT_FALSE(value.empty()) << "parameter " << i + 1;
        if (attr(params[i], "Type") == "Digital") {
            EXPECT_EQ(attr(params[i], "Length"), std::to_string(value.size()));
            EXPECT_EQ(children(child(params[i], "BitList"), "Bit").size(), value.size());
        }
    }
    EXPECT_EQ(frame_value(k.value_fn, record, k.param_count + 1), "");
}

TEST_P(BoomDescription, DeviceAttributes) {
    const Kit& k = GetParam();
    Xml_doc doc(path_);
    ASSERT_NE(doc.doc, nullptr);
    EXPECT_EQ(attr(doc.root(), "Mdf"), "%BBOX_FORMAT_ID%-%BBOX_FORMAT_VER%");
    const auto params = children(child(doc.root(), "Parameters"), "Param");
    ASSERT_EQ(int(params.size()), k.param_count);
    // The raw sensor readings have no unit: no EI attribute at all.
    std::vector<int> no_ei = {1, 2, 3, 4, 5};
    if (k.param_count == 21) no_ei.insert(no_ei.end(), {17, 18});
    for (int id : no_ei) {
        xmlNodePtr title = child(params[id - 1], "Title");
        EXPECT_EQ(xmlHasProp(title, BAD_CAST "EI"), nullptr) << id;
        EXPECT_EQ(attr(params[id - 1], "max"), "65534");
    }
    EXPECT_EQ(attr(child(params[7], "Title"), "ShortName"), "Азимут");
    EXPECT_EQ(attr(params[7], "min"), "-1080");
    EXPECT_EQ(attr(params[12], "Kind"), "Calc");
    EXPECT_EQ(attr(params[12], "wmax"), "90");
    EXPECT_EQ(attr(child(params[12], "Title"), "EI"), "%");
    const int digital = k.param_count - 3;
    EXPECT_EQ(text(child(params[digital], "Title")), "Входы");
    EXPECT_EQ(text(children(child(params[digital + 1], "BitList"), "Bit")[12]), "выход 13");
    EXPECT_EQ(text(children(child(params[digital + 2], "BitList"), "Bit")[0]), "настройка");
}

TEST_P(BoomDescription, LayoutAndClosingLines) {
    const Kit& k = GetParam();
    const std::string body = qvx::test::read_file(path_);
    std::string ending = "</Pribor>\r\n";
    for (int i = 0; i < k.empty_lines; ++i) ending += "\r\n";
    ASSERT_GE(body.size(), ending.size());
    EXPECT_EQ(body.substr(body.size() - ending.size()), ending);
    // The bit list stands at the depth of the Title (three TABs, each Bit four).
    EXPECT_NE(body.find("\t\t\t<BitList>\r\n\t\t\t\t<Bit Position=\"0\">"), std::string::npos);
    EXPECT_NE(body.find(kit_test::crlf({"\t\t<Param ID=\"1\" Type=\"Analog\" min=\"0\" max=\"65534\">",
                                        "\t\t\t<Title ShortName=\"force\">Значение датчика усилия</Title>"})),
              std::string::npos);
    EXPECT_NE(body.find(kit_test::crlf({"\t\t<Param ID=\"8\" Type=\"Analog\" min=\"-1080\" max=\"1080\">",
                                        "\t\t\t<Title ShortName=\"Азимут\" EI=\"град\">Угол азимута</Title>"})),
              std::string::npos);
    EXPECT_NE(body.find(kit_test::crlf({"\t<Description>Прибор безопасности крана %SYSTEM_NAME%</Description>"})),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kits, BoomDescription, ::testing::ValuesIn(kits()),
                         [](const auto& info) { return kit_test_name(info.param); });

// The auxiliary parameters of qvb018_01 come between the analog and the
// digital parameters of the other kits.
TEST(BoomDescription21, AuxiliaryParameters) {
    Temp_dir dir;
    char name[TEMPLATE_NAME_ROOM] = {};
    ASSERT_EQ(write_param_descr_21(dir.prefix().c_str(), name), 1);
    Xml_doc doc(dir.file(name));
    const auto params = children(child(doc.root(), "Parameters"), "Param");
    ASSERT_EQ(params.size(), 21u);
    const char* const short_names[] = {"Q2", "H2", "Мз2", "h2", "force2"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(attr(params[13 + i], "Type"), "Analog");
        EXPECT_EQ(attr(child(params[13 + i], "Title"), "ShortName"), short_names[i]);
    }
    EXPECT_EQ(attr(params[14], "min"), "-100");
    EXPECT_EQ(attr(params[15], "Kind"), "Calc");
    EXPECT_EQ(attr(params[18], "Type"), "Digital");
}

} // namespace
