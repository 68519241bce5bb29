// The settings file: INI text as written, case-blind names, values, atomic
// writes, and where the file and the working folders live.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "settings_file.h"
#include "settings_keys.h"
#include "test_archives.h"

using namespace qvx;
using qvx::test::ReadFile;
using qvx::test::WriteFile;

TEST(SettingsFile, MissingFileGivesDefaults) {
    QTemporaryDir dir;
    TSettingsFile ini(dir.path() + "/none.ini");
    EXPECT_EQ(ini.ReadString(ini::kFileSystem, ini::kRootFileMask, ini::kDefRootFileMask), "*root.xml");
    EXPECT_EQ(ini.ReadInteger(ini::kCommon, ini::kFontSize, 8), 8);
    EXPECT_TRUE(ini.ReadBool(ini::kCommon, ini::kAskForExit, true));
    EXPECT_EQ(ini.ReadColor(ini::kColors, "Color1", ini::kDefColors[0]), 0xFF0000u);
    EXPECT_FALSE(QFile::exists(dir.path() + "/none.ini"));
}

TEST(SettingsFile, ValuesAsWritten) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Quarvex3.ini";
    WriteFile(path,
              "; settings\r\n[COMMON]\r\nFontSize = 10 \r\nAskForExit=0\r\nShowAdditional=2\r\nGraphicPointSize=abc\r\n"
              "Font=\r\n[colors]\r\nColor1=$00FF00FF\r\nColor2=65280\r\nColor3=blue\r\n"
              "[History Files]\r\n1=/home/u/Журнал.qvd\r\n2=/tmp/b.qvd\r\n");
    TSettingsFile ini(path);
    EXPECT_EQ(ini.ReadInteger("common", "fontsize", 8), 10);
    EXPECT_FALSE(ini.ReadBool("COMMON", "AskForExit", true));
    EXPECT_TRUE(ini.ReadBool("COMMON", "ShowAdditional", false));  // any non-zero
    EXPECT_EQ(ini.ReadInteger("COMMON", "ShowAdditional", 1), 2);
    EXPECT_EQ(ini.ReadInteger("COMMON", "GraphicPointSize", 3), 3);
    EXPECT_TRUE(ini.ValueExists("COMMON", "Font"));
    EXPECT_EQ(ini.ReadString("COMMON", "Font", "x"), "");
    EXPECT_EQ(ini.ReadColor("COLORS", "Color1", 0), 0x00FF00FFu);
    EXPECT_EQ(ini.ReadColor("COLORS", "Color2", 0), 65280u);
    EXPECT_EQ(ini.ReadColor("COLORS", "Color3", 7), 7u);
    EXPECT_EQ(ini.ReadSection("history files"), (QStringList{"1", "2"}));
    EXPECT_EQ(ini.ReadString("History Files", "1"), QString::fromUtf8("/home/u/Журнал.qvd"));
}

TEST(SettingsFile, EveryWriteReachesTheFileAndKeepsTheRest) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Quarvex3.ini";
    WriteFile(path, "; keep me\n[History Files]\n1=a.qvd\n\n[COMMON]\nFont=Arial\n");
    TSettingsFile ini(path);
    ASSERT_TRUE(ini.WriteColor("COLORS", "Color4", 0x0000FF));
    ASSERT_TRUE(ini.WriteBool("common", "AskForExit", false));
    ASSERT_TRUE(ini.WriteString("History Files", "2", "b.qvd"));
    ASSERT_TRUE(ini.WriteString("COMMON", "FONT", "DejaVu Sans"));
    EXPECT_EQ(ReadFile(path),
              "; keep me\n[History Files]\n1=a.qvd\n2=b.qvd\n\n[COMMON]\nFont=DejaVu Sans\nAskForExit=0\n"
              "[COLORS]\nColor4=$000000FF\n");
    // Another reader sees the values at once; no temporary file is left.
    TSettingsFile other(path);
    EXPECT_EQ(other.ReadColor("COLORS", "Color4", 0), 0xFFu);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Quarvex3.ini"});

    ASSERT_TRUE(ini.EraseSection("history files"));
    ASSERT_TRUE(ini.DeleteKey("COMMON", "font"));
    TSettingsFile third(path);
    EXPECT_FALSE(third.SectionExists("History Files"));
    EXPECT_FALSE(third.ValueExists("COMMON", "Font"));
    EXPECT_TRUE(third.ValueExists("COMMON", "AskForExit"));
}

TEST(SettingsFile, UnwritableFileIsReportedAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/Quarvex3.ini";
    WriteFile(path, "[COMMON]\nFontSize=9\n");
    TSettingsFile ini(path);
    QFile::remove(path);
    QDir().rmdir(dir.path() + "/sub");
    WriteFile(dir.path() + "/sub", "a file where the folder was");
    EXPECT_FALSE(ini.WriteInteger("COMMON", "FontSize", 11));
    EXPECT_FALSE(ini.LastError().isEmpty());
    EXPECT_EQ(ini.ReadInteger("COMMON", "FontSize", 8), 11);  // kept in memory
}

TEST(AppPaths, BesideTheProgramOrInTheConfigFolder) {
    QTemporaryDir dir;
    const QString program = dir.path() + "/bin", config = dir.path() + "/config";
    QDir().mkpath(program);
    TAppPaths writable(program, "Quarvex3", config);
    EXPECT_TRUE(writable.ProgramDirWritable());
    EXPECT_EQ(writable.IniPath(), program + "/Quarvex3.ini");
    EXPECT_EQ(writable.SubDir(" SYSTEMS "), program + "/SYSTEMS");
    EXPECT_EQ(writable.LookupDirs("SYSTEMS"), QStringList{program + "/SYSTEMS"});

    // A folder that cannot be written (here: one that does not exist, since
    // the tests may run with every right): the user's configuration folder,
    // seeded with the settings beside the program when there are some.
    const QString readOnly = dir.path() + "/usr/bin";
    TAppPaths fallback(readOnly, "Quarvex3", config);
    EXPECT_FALSE(fallback.ProgramDirWritable());
    EXPECT_EQ(fallback.IniPath(), config + "/Quarvex3.ini");
    EXPECT_EQ(fallback.SubDir("REPORTS"), config + "/REPORTS");
    EXPECT_EQ(fallback.LookupDirs("SYSTEMS"), (QStringList{config + "/SYSTEMS", readOnly + "/SYSTEMS"}));
}

// An installed program (its prefix holds share/quarvex/): settings in the
// user's configuration folder, seeded from the shipped settings; the working
// folders in the user's data folder, even when the program's folder could be
// written (a root session); SYSTEMS and RPFORMS also read from the shared folder.
TEST(AppPaths, InstalledProgramUsesTheUserFoldersAndTheSharedFiles) {
    QTemporaryDir dir;
    const QString prefix = dir.path() + "/usr", program = prefix + "/bin", shared = prefix + "/share/quarvex";
    const QString config = dir.path() + "/config", data = dir.path() + "/data";
    QDir().mkpath(program);
    QDir().mkpath(shared + "/SYSTEMS");
    WriteFile(shared + "/Quarvex3.ini", "[COMMON]\nExtConvExeName=qvbconv\n");
    TAppPaths installed(program, "Quarvex3", config, data);
    EXPECT_TRUE(installed.Installed());
    EXPECT_EQ(installed.IniPath(), config + "/Quarvex3.ini");
    EXPECT_EQ(ReadFile(config + "/Quarvex3.ini"), "[COMMON]\nExtConvExeName=qvbconv\n");
    EXPECT_FALSE(QFile::exists(program + "/Quarvex3.ini"));
    EXPECT_EQ(installed.SubDir("REPORTS"), data + "/REPORTS");
    for (const char* sub : {"SYSTEMS", "RPFORMS"})
        EXPECT_EQ(installed.LookupDirs(sub), (QStringList{data + "/" + sub, shared + "/" + sub})) << sub;

    // The user's settings are never replaced by the shipped ones.
    WriteFile(config + "/Quarvex3.ini", "[COMMON]\nAskForExit=0\n");
    EXPECT_EQ(installed.IniPath(), config + "/Quarvex3.ini");
    EXPECT_EQ(ReadFile(config + "/Quarvex3.ini"), "[COMMON]\nAskForExit=0\n");

    // A build folder (no shared folder beside it) keeps everything beside the program.
    QDir().mkpath(dir.path() + "/build/bin");
    TAppPaths build(dir.path() + "/build/bin", "Quarvex3", config, data);
    EXPECT_FALSE(build.Installed());
    EXPECT_EQ(build.SubDir("REPORTS"), dir.path() + "/build/bin/REPORTS");
}
