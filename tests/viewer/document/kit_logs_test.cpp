// The log of every kit, as the build's own converter host writes it from the
// kit's sample dump, opens in the viewer core without an error: unpacked into
// a folder (whose parameter description always comes from SYSTEMS) and
// packed into an archive (where qvb002_041's description member, 002-041.xml,
// is not the 002-41.xml that root.xml names). The descriptions are those of
// the build's bin/SYSTEMS, each the kit's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>
#include <string>
#include <vector>

#include "log_document.h"
#include "settings_file.h"
#include "test_archives.h"

using namespace qvx;
using namespace qvx::test;

namespace {

enum class Form { Folder, Archive };

struct KitLog {
    std::string kit;
    Form form;
};

void PrintTo(const KitLog& c, std::ostream* os) { *os << c.kit << (c.form == Form::Folder ? " folder" : " archive"); }

// The kits installed from bin/kits, from the build (comma-separated names).
std::vector<std::string> KitNames() {
    std::vector<std::string> out;
    const QStringList names = QString::fromLatin1(QVX_KIT_NAMES).split(u',', Qt::SkipEmptyParts);
    for (const QString& n : names) out.push_back(n.toStdString());
    return out;
}

std::vector<KitLog> Cases() {
    std::vector<KitLog> out;
    for (const std::string& k : KitNames())
        for (Form f : {Form::Folder, Form::Archive}) out.push_back({k, f});
    return out;
}

QString BinDir() { return qEnvironmentVariable("QVX_BIN_DIR"); }

bool RunProgram(const QString& program, const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool done = p.waitForFinished(120000);
    *output = QString::fromLocal8Bit(p.readAll());
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The parameter description a kit wrote into a folder: the one document
// whose element is Pribor.
QStringList DescriptionsIn(const QString& dir) {
    QStringList out;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile f(dir + u'/' + name);
        if (!f.open(QIODevice::ReadOnly)) continue;
        if (f.read(512).contains("<Pribor")) out << f.fileName();
    }
    return out;
}

class KitLogs : public testing::TestWithParam<KitLog> {
protected:
    QTemporaryDir tmp;
};

} // namespace

TEST_P(KitLogs, OpenWithoutAnError) {
    const KitLog& c = GetParam();
    const QString bin = BinDir();
    ASSERT_FALSE(bin.isEmpty()) << "QVX_BIN_DIR is not set";
    const QString kit = QString::fromStdString(c.kit);
    const QString dump = tmp.filePath(QStringLiteral("sample.qvb"));
    QString out;
    ASSERT_TRUE(RunProgram(bin + QStringLiteral("/qvbsample"), {kit, dump, QStringLiteral("30"), QStringLiteral("3")}, &out))
        << out.toStdString();
    const QString folder = tmp.filePath(QStringLiteral("unpacked"));
    const QString archive = tmp.filePath(QStringLiteral("sample.qvd"));
    const QStringList convert = c.form == Form::Folder ? QStringList{dump, QStringLiteral("--dir"), folder}
                                                       : QStringList{dump, QStringLiteral("-o"), archive};
    ASSERT_TRUE(RunProgram(bin + QStringLiteral("/qvbconv"), convert + QStringList{QStringLiteral("--kits"), KitsDir()}, &out))
        << out.toStdString();

    // The viewer of the build folder: its SYSTEMS folder is bin/SYSTEMS.
    TSettingsFile settings(tmp.filePath(QStringLiteral("Quarvex3.ini")));
    const TAppPaths paths(bin, QStringLiteral("Quarvex3"), tmp.filePath(QStringLiteral("config")));
    TLogDocument doc(settings, paths);
    const QString systems = bin + QStringLiteral("/SYSTEMS");
    ASSERT_EQ(QFileInfo(doc.SystemsDirs().value(0)).absoluteFilePath(), QFileInfo(systems).absoluteFilePath());

    const TLoadLogOutcome opened =
        doc.LoadLog(c.form == Form::Folder ? folder + QStringLiteral("/root.xml") : archive);
    ASSERT_TRUE(opened.IsOk()) << opened.Message.toStdString();
    EXPECT_TRUE(opened.ParamMessage.isEmpty()) << opened.ParamMessage.toStdString();
    EXPECT_TRUE(opened.LongTermMessage.isEmpty()) << opened.LongTermMessage.toStdString();
    EXPECT_TRUE(opened.MissingMessage.isEmpty()) << opened.MissingMessage.toStdString();
    EXPECT_TRUE(doc.SignListsEveryMember());
    EXPECT_GT(doc.Params().ColumnCount(), 2);
    EXPECT_EQ(doc.Params().SkippedParams, 0);

    // Every frame file passes its digest.
    int files = 0;
    for (int table : {0, 1})
        for (const TFileEntry& f : doc.FileList(table).Files) {
            const TFrameFileRead r = doc.ReadFrameFile(f);
            EXPECT_TRUE(r.Ok) << r.Message.toStdString();
            ++files;
        }
    EXPECT_GT(files, 0);

    if (c.form == Form::Folder) {
        // The description of bin/SYSTEMS, under the name root.xml gives, is
        // the one this kit wrote for the same sample, byte for byte.
        const QStringList own = DescriptionsIn(folder);
        ASSERT_EQ(own.size(), 1) << own.join(u' ').toStdString();
        const QString shipped = systems + u'/' + doc.ParamDescrName();
        EXPECT_EQ(ReadFile(shipped), ReadFile(own.first())) << shipped.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKit, KitLogs, testing::ValuesIn(Cases()), [](const auto& info) {
    return info.param.kit + (info.param.form == Form::Folder ? "_folder" : "_archive");
});

// One description per kit format in bin/SYSTEMS, named "%03d-%02d.xml" from
// the format id and version of the kit's file name.
TEST(SystemsFolder, OneDescriptionPerKitFormat) {
    const QString systems = BinDir() + QStringLiteral("/SYSTEMS");
    for (const std::string& k : KitNames()) {
        const QString kit = QString::fromStdString(k);
        const int id = kit.mid(3, kit.indexOf(u'_') - 3).toInt();
        const QString rest = kit.mid(kit.indexOf(u'_') + 1);
        const int ver = rest.left(rest.indexOf(u'_')).toInt();
        const QString name = QString::asprintf("%03d-%02d.xml", id, ver);
        EXPECT_TRUE(QFileInfo(systems + u'/' + name).isFile()) << k << ": " << name.toStdString();
    }
}
