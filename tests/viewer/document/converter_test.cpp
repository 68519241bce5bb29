// Hand-over of a raw dump to the external converter.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "converter.h"
#include "settings_file.h"
#include "test_archives.h"

using namespace qvx;
using qvx::test::WriteFile;

TEST(DumpConverter, WaitsAndFindsTheArchiveBesideTheDump) {
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/bin";
    TAppPaths paths(program, "Quarvex3", tmp.path() + "/config");
    // The converter writes "<dump without extension>.qvd" unless the dump's
    // name says "noarchive".
    WriteFile(program + "/conv/qvbconv.sh",
              "#!/bin/sh\ncase \"$1\" in *noarchive*) exit 0;; esac\nprintf x > \"${1%.*}.qvd\"\n");
    QFile::setPermissions(program + "/conv/qvbconv.sh", QFile::permissions(program + "/conv/qvbconv.sh") | QFile::ExeOwner);
    TSettingsFile settings(program + "/Quarvex3.ini");

    EXPECT_FALSE(TDumpConverter(settings, paths).Available());
    EXPECT_EQ(TDumpConverter(settings, paths).Convert("x.qvb", "*.qvd").Result, TConvertOutcome::NotAvailable);

    settings.WriteString("COMMON", "ExtConvExeName", "conv/qvbconv.sh");
    settings.WriteInteger("COMMON", "ExtConvWaitForResult", 1);
    const TDumpConverter conv(settings, paths);
    ASSERT_TRUE(conv.Available());
    const QString dump = tmp.path() + "/dumps/Кран №1 2014.qvb";
    WriteFile(dump, "QVB");
    TConvertOutcome out = conv.Convert(dump, "*.qvd");
    EXPECT_EQ(out.Result, TConvertOutcome::Finished) << out.Error.toStdString();
    EXPECT_EQ(out.ArchivePath, tmp.path() + "/dumps/Кран №1 2014.qvd");

    out = conv.Convert(tmp.path() + "/dumps/noarchive.qvb", "*.qvd");
    EXPECT_EQ(out.Result, TConvertOutcome::NoArchive);

    // A dump named relative to the viewer's working folder (a command line
    // such as "Quarvex3 dumps/x.qvb"): the converter runs in its own folder,
    // so it must get the dump's full path.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    WriteFile(tmp.path() + "/dumps/relative.qvb", "QVB");
    out = conv.Convert("dumps/relative.qvb", "*.qvd");
    QDir::setCurrent(cwd);
    EXPECT_EQ(out.Result, TConvertOutcome::Finished) << out.Error.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.path() + "/dumps/relative.qvd").isFile());

    // A converter that cannot start is reported.
    QFile::setPermissions(program + "/conv/qvbconv.sh", QFile::ReadOwner | QFile::WriteOwner);
    out = TDumpConverter(settings, paths).Convert(dump, "*.qvd");
    EXPECT_EQ(out.Result, TConvertOutcome::StartFailed);
    EXPECT_FALSE(out.Error.isEmpty());
}
