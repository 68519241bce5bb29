// A genuine log of another producer: sign.txt over root.xml, data.xml and
// the frame files only, the parameter description unlisted. Every kit,
// given dumps whose device titles (and every other text) differ from its
// sample's, writes a description that the viewer finds equal to the
// installed one in what the log shows, so the log opens without a word;
// the same description with a column's unit changed is said.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "kit_harness.h"
#include "log_document.h"
#include "samples_all.h"
#include "settings_file.h"
#include "test_archives.h"
#include "xml_document.h"

using namespace qvx;
using namespace qvx::test;

namespace {

// The kits installed from bin/kits, from the build (comma-separated names).
std::vector<std::string> KitNames() {
    std::vector<std::string> out;
    for (const QString& n : QString::fromLatin1(QVX_KIT_NAMES).split(u',', Qt::SkipEmptyParts))
        out.push_back(n.toStdString());
    return out;
}

// The dumps of a kit: its sample, and the sample with every text field
// (the system name, which becomes the device's title, among them) set to
// another text.
struct DumpTexts {
    const char* label;
    std::optional<std::string> texts;
};
const std::vector<DumpTexts>& Dumps() {
    static const std::vector<DumpTexts> dumps = {
        {"the sample", std::nullopt},
        {"another device title", cp1251("КС-3577 ОНК-999М")},
        {"a title in Latin letters", std::string("Crane safety unit 7")},
        {"a title with markup characters", cp1251("Кран & <тест> \"1\"")},
    };
    return dumps;
}

// The files a kit wrote into dir, name -> bytes.
FileSet FilesIn(const std::filesystem::path& dir) {
    FileSet files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path().string());
    return files;
}

// sign.txt as other producers write it: root.xml, data.xml and the frame
// files data.xml lists.
void SignAsAnotherProducer(FileSet& files) {
    std::vector<std::string> names{"root.xml", "data.xml"};
    TXmlDocument data;
    ASSERT_TRUE(data.LoadFromText(QByteArray::fromStdString(files.at("data.xml"))));
    for (const char* list : {"DataFileList", "RstFileList"})
        for (const TXmlElement& f : data.Root().Child(list).Children()) {
            const std::string name = f.Attr("fname").toStdString();
            if (files.count(name)) names.push_back(name);
        }
    files["sign.txt"] = SignLetters(files, names);
}

class KitDescriptions : public testing::TestWithParam<std::string> {
protected:
    Temp_dir tmp;
};

} // namespace

TEST_P(KitDescriptions, AnotherDevicesTitleIsNoDifferenceAChangedUnitIs) {
    const std::string& kit = GetParam();
    const QString bin = qEnvironmentVariable("QVX_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty()) << "QVX_BIN_DIR is not set";
    // The viewer of the build folder: its SYSTEMS folder is bin/SYSTEMS.
    TSettingsFile settings(QString::fromStdString(tmp.file("Quarvex3.ini")));
    const TAppPaths paths(bin, QStringLiteral("Quarvex3"), QString::fromStdString(tmp.file("config")));
    Kit_library library(kit);
    ASSERT_TRUE(library.loaded()) << library.error();

    int compared = 0;
    for (const DumpTexts& d : Dumps()) {
        SCOPED_TRACE(d.label);
        const std::string dump = tmp.file("sample.qvb");
        {
            std::optional<Text_field_override> texts;
            if (d.texts) texts.emplace(*d.texts);
            ASSERT_NO_THROW(sample_dump_for(kit, 3, 2).save(dump));
        }
        const std::filesystem::path out = tmp.path() / ("out" + std::to_string(compared));
        std::filesystem::create_directory(out);
        ASSERT_TRUE(library.convert(dump, out.string() + "/"));
        FileSet files = FilesIn(out);
        SignAsAnotherProducer(files);
        if (HasFailure()) return;

        std::vector<ZipMember> members;
        for (const auto& [n, c] : files) members.push_back({n, c, true});
        const QString archive = QString::fromStdString(tmp.file("log" + std::to_string(compared) + ".qvd"));
        ASSERT_TRUE(WriteFile(archive, MakeZip(members)));
        TLogDocument doc(settings, paths);
        TLoadLogOutcome opened = doc.LoadLog(archive);
        ASSERT_TRUE(opened.IsOk()) << opened.Message.toStdString();
        EXPECT_TRUE(opened.ParamMessage.isEmpty()) << opened.ParamMessage.toStdString();
        EXPECT_TRUE(opened.ParamNotice.isEmpty()) << opened.ParamNotice.toStdString();
        ++compared;

        // The description as the viewer read it, one column's unit changed:
        // said. (A kit whose description root.xml does not name as a member,
        // qvb002_041, reads the installed one and has nothing to compare.)
        const std::string descr = doc.ParamDescrName().toStdString();
        if (!files.count(descr)) continue;
        std::string& text = files[descr];
        const std::size_t unit = text.find("EI=\"");
        if (unit == std::string::npos) continue;
        text.insert(unit + 4, "k");
        SignAsAnotherProducer(files);
        members.clear();
        for (const auto& [n, c] : files) members.push_back({n, c, true});
        ASSERT_TRUE(WriteFile(archive, MakeZip(members)));
        opened = doc.LoadLog(archive);
        ASSERT_TRUE(opened.IsOk()) << opened.Message.toStdString();
        EXPECT_TRUE(opened.ParamNotice.startsWith(QString::fromUtf8("Описание прибора ") + doc.ParamDescrName() +
                                                  QString::fromUtf8(" не защищено цифровой подписью и отличается")))
            << opened.ParamNotice.toStdString();
    }
    EXPECT_EQ(compared, int(Dumps().size()));
}

INSTANTIATE_TEST_SUITE_P(EveryKit, KitDescriptions, testing::ValuesIn(KitNames()),
                         [](const auto& info) { return info.param; });
