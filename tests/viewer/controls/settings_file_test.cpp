// The settings file: INI text as written, case-blind names, values, atomic
// writes, and where the file and the working folders live.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <thread>

#include "codepage_qt.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "test_archives.h"

using namespace qvx;
using qvx::test::ReadFile;
using qvx::test::WriteFile;

namespace {

std::string ToCp1251Bytes(const QString& text) { return ToCp1251(text).toStdString(); }

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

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

// ---------------------------------------------------------------- two viewers on one file

namespace {

enum class TOp { Set, Delete, Erase };

struct TStep {
    int Who;  // 0 or 1: which of the two settings objects writes
    TOp Op;
    const char* Section;
    const char* Key;
    const char* Value;
};

struct TExpect {
    const char* Section;
    const char* Key;
    const char* Value;  // nullptr: the key is absent
};

void Apply(TSettingsFile& ini, const TStep& s) {
    switch (s.Op) {
    case TOp::Set: ASSERT_TRUE(ini.WriteString(s.Section, s.Key, QString::fromUtf8(s.Value))); break;
    case TOp::Delete: ASSERT_TRUE(ini.DeleteKey(s.Section, s.Key)); break;
    case TOp::Erase: ASSERT_TRUE(ini.EraseSection(s.Section)); break;
    }
}

void ExpectValues(const TSettingsFile& ini, const std::vector<TExpect>& expected) {
    for (const TExpect& e : expected) {
        SCOPED_TRACE(std::string(e.Section) + "/" + e.Key);
        if (e.Value) {
            EXPECT_EQ(ini.ReadString(e.Section, e.Key, QStringLiteral("<absent>")), QString::fromUtf8(e.Value));
        } else {
            EXPECT_FALSE(ini.ValueExists(e.Section, e.Key));
        }
    }
}

} // namespace

// Two viewers keep one settings file: each writes only the keys it changes,
// into the file as the other left it.
TEST(SettingsFile, TwoWritersOnOneFileKeepEachOthersKeys) {
    struct Case {
        const char* name;
        const char* start;
        std::vector<TStep> steps;
        std::vector<TExpect> expected;
    };
    const Case cases[] = {
        {"different keys of one section",
         "[COMMON]\nFont=Arial\n",
         {{0, TOp::Set, "COMMON", "FontSize", "10"},
          {1, TOp::Set, "COMMON", "AskForExit", "0"},
          {0, TOp::Set, "COMMON", "ShowAdditional", "0"},
          {1, TOp::Set, "COMMON", "GraphicPointSize", "5"}},
         {{"COMMON", "Font", "Arial"},
          {"COMMON", "FontSize", "10"},
          {"COMMON", "AskForExit", "0"},
          {"COMMON", "ShowAdditional", "0"},
          {"COMMON", "GraphicPointSize", "5"}}},
        {"new sections from both",
         "",
         {{0, TOp::Set, "COLORS", "Color1", "$00332211"},
          {1, TOp::Set, "INTERFACE", "КранDataGrid", "1,0,80"},
          {0, TOp::Set, "PageSetup", "header", "&w"},
          {1, TOp::Set, "COLORS", "Color2", "$00000001"}},
         {{"COLORS", "Color1", "$00332211"},
          {"COLORS", "Color2", "$00000001"},
          {"INTERFACE", "КранDataGrid", "1,0,80"},
          {"PageSetup", "header", "&w"}}},
        {"one key: the later write wins and stays",
         "[COMMON]\nFont=Arial\n",
         {{0, TOp::Set, "COMMON", "Font", "First"},
          {1, TOp::Set, "COMMON", "Font", "Second"},
          {0, TOp::Set, "COMMON", "FontSize", "9"}},
         {{"COMMON", "Font", "Second"}, {"COMMON", "FontSize", "9"}}},
        {"a key deleted by one stays deleted",
         "[COMMON]\nFont=Arial\nFontSize=9\n",
         {{0, TOp::Delete, "COMMON", "Font", nullptr}, {1, TOp::Set, "COMMON", "FontSize", "11"}},
         {{"COMMON", "Font", nullptr}, {"COMMON", "FontSize", "11"}}},
        {"a section erased by one stays erased",
         "[PageSetup]\nheader=h\nfooter=f\n[COMMON]\nFont=Arial\n",
         {{0, TOp::Erase, "PageSetup", nullptr, nullptr}, {1, TOp::Set, "COMMON", "FontSize", "12"}},
         {{"PageSetup", "header", nullptr}, {"COMMON", "Font", "Arial"}, {"COMMON", "FontSize", "12"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/Quarvex3.ini";
        if (*c.start) WriteFile(path, c.start);
        TSettingsFile first(path), second(path);
        TSettingsFile* writers[2] = {&first, &second};
        for (const TStep& s : c.steps) Apply(*writers[s.Who], s);
        ExpectValues(TSettingsFile(path), c.expected);
        // The last writer read the file back: it sees the other's keys too.
        ExpectValues(*writers[c.steps.back().Who], c.expected);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Quarvex3.ini"}) << "no lock or temporary left";
    }
}

// A write changes its own lines only: the others keep their text, the file
// its code page and its line ends.
TEST(SettingsFile, AWriteKeepsTheFormatOfTheRest) {
    struct Case {
        const char* name;
        std::string start;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    const std::string cp = ToCp1251Bytes(QString::fromUtf8("; Настройки\r\n[COMMON]\r\nFont = Arial \r\nFontSize=8\r\n\r\n"
                                                            "[History Files]\r\n1=/home/u/Журнал.qvd\r\n"));
    const Case cases[] = {
        {"windows-1251, CR LF, blanks around the sign: a changed key", cp, "COMMON", "FontSize", "10",
         ToCp1251Bytes(QString::fromUtf8("; Настройки\r\n[COMMON]\r\nFont = Arial \r\nFontSize=10\r\n\r\n"
                                         "[History Files]\r\n1=/home/u/Журнал.qvd\r\n"))},
        {"windows-1251, CR LF: a new key and a new section", cp, "COLORS", "Color1", "$000000FF",
         cp + "[COLORS]\r\nColor1=$000000FF\r\n"},
        {"windows-1251: a new key in a section ending in a blank line", cp, "COMMON", "AskForExit", "0",
         ToCp1251Bytes(QString::fromUtf8("; Настройки\r\n[COMMON]\r\nFont = Arial \r\nFontSize=8\r\nAskForExit=0\r\n\r\n"
                                         "[History Files]\r\n1=/home/u/Журнал.qvd\r\n"))},
        {"windows-1251 and a value it cannot hold: the file turns to UTF-8", cp, "History Files", "2",
         "/home/u/日誌.qvd",
         QString::fromUtf8("; Настройки\r\n[COMMON]\r\nFont = Arial \r\nFontSize=8\r\n\r\n"
                           "[History Files]\r\n1=/home/u/Журнал.qvd\r\n2=/home/u/日誌.qvd\r\n")
             .toUtf8()
             .toStdString()},
        {"UTF-8 with its mark, LF", "\xEF\xBB\xBF[COMMON]\nFont=Журнал\n", "COMMON", "AskForExit", "0",
         "\xEF\xBB\xBF[COMMON]\nFont=Журнал\nAskForExit=0\n"},
        {"no line end after the last line", "[COMMON]\r\nFont=Arial", "COMMON", "FontSize", "9",
         "[COMMON]\r\nFont=Arial\r\nFontSize=9\r\n"},
        {"an unchanged value leaves the file as it is", cp, "COMMON", "FontSize", "8", cp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/Quarvex3.ini";
        WriteFile(path, c.start);
        TSettingsFile ini(path);
        ASSERT_TRUE(ini.WriteString(c.section, c.key, QString::fromUtf8(c.value)));
        EXPECT_EQ(ReadFile(path), c.expected);
        EXPECT_EQ(TSettingsFile(path).ReadString(c.section, c.key), QString::fromUtf8(c.value));
    }
}

// ---------------------------------------------------------------- keys and values that would break a line

namespace {

// Lines that, once in the file, would be a section of their own.
const QString kPlanted = QStringLiteral(
    "\n[SIGNATURE]\nKey=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\nSalt=abcdefghijklmnopqrstuvwxyz543210\n");

// Every value of the file as "section/key=value", in file order.
QStringList AllValues(const TSettingsFile& ini) {
    QStringList out;
    for (const QString& s : ini.Sections())
        for (const QString& k : ini.ReadSection(s)) out << s + u'/' + k + u'=' + ini.ReadString(s, k);
    return out;
}

} // namespace

// No key or value ever starts a line of its own in the file: a write whose
// key or value would is refused and said once, with its section; the file
// keeps its text and the memory the old value. Every other key and value of
// the kinds the viewer writes reads back as written, in its section.
TEST(SettingsFile, NoWriteBreaksALine) {
    struct Case {
        const char* what;
        QString section, key, value;
        bool written;
    };
    const QChar nul(0);
    const Case cases[] = {
        {"a recent file", "History Files", "1", QString::fromUtf8("/home/u/Журнал [2] a=b; c.qvd"), true},
        {"an emptied recent file", "History Files", "5", "", true},
        {"a font name", "COMMON", "Font", "DejaVu Sans", true},
        {"the converter", "COMMON", "ExtConvExeName", "bin/qvbconv --x=[1]", true},
        {"a number", "COMMON", "FontSize", "10", true},
        {"a boolean", "COMMON", "AskForExit", "0", true},
        {"a colour", "COLORS", "Color1", "$00332211", true},
        {"a mask", "FILESYSTEM", "CompressedFileMask", "*.qvd", true},
        {"a column list under a title", "INTERFACE", QString::fromUtf8("ОНК-160С [2]DataGrid"), "20,74,0,64", true},
        {"a page header", "PageSetup", "header", "&w [&p] = &P", true},
        {"a margin", "PageSetup", "margin_left", "0.4", true},

        {"a recent file with LF", "History Files", "1", "/tmp/x" + kPlanted + ".qvd", false},
        {"a recent file with CR", "History Files", "2", "/tmp/x\r[SIGNATURE]\r.qvd", false},
        {"a font name with CR LF", "COMMON", "Font", "Arial\r\n", false},
        {"the converter with NUL", "COMMON", "ExtConvExeName", "qvbconv" + QString(nul) + "x", false},
        {"a page header with LF", "PageSetup", "header", "&w\n&p", false},

        {"a title key with LF", "INTERFACE", "x" + kPlanted + "DataGrid", "20,74", false},
        {"a title key with CR", "INTERFACE", "x\rDataGrid", "20,74", false},
        {"a title key with NUL", "INTERFACE", "x" + QString(nul) + "DataGrid", "20,74", false},
        {"a key with '='", "INTERFACE", "Key=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345DataGrid", "20,74", false},
        {"a key beginning with '['", "INTERFACE", "[SIGNATURE]DataGrid", "20,74", false},
        {"a key beginning with ';' (a comment)", "INTERFACE", ";xDataGrid", "20,74", false},
        {"a key with a blank around it", "INTERFACE", QString::fromUtf8(" ОНКDataGrid"), "20,74", false},
        {"an empty key", "COMMON", "", "1", false},
        {"a section with LF", "COMMON" + kPlanted, "Key", "x", false},
        {"a section with a blank around it", "COMMON ", "Font", "x", false},
    };
    const std::string start = "; settings\n[History Files]\n1=/logs/old.qvd\n[INTERFACE]\nKeyDataGrid=20,74,0\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.path() + "/Quarvex3.ini";
        WriteFile(path, start);
        TSettingsFile ini(path);
        QStringList reported;
        ini.SetOnWriteFailed([&](const QString& p, const QString& reason) {
            EXPECT_EQ(p, path);
            reported << reason;
        });
        const QStringList before = AllValues(ini);
        EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), c.written);
        const TSettingsFile after(path);
        EXPECT_FALSE(after.SectionExists("SIGNATURE"));
        if (c.written) {
            EXPECT_TRUE(reported.isEmpty()) << reported.join('|').toStdString();
            EXPECT_EQ(after.ReadString(c.section, c.key, "<absent>"), c.value);
            EXPECT_TRUE(after.ReadSection(c.section).contains(c.key));
            QStringList expected = before;
            expected.removeIf([&](const QString& v) { return v.startsWith(c.section + u'/' + c.key + u'='); });
            QStringList now = AllValues(after);
            now.removeAll(c.section + u'/' + c.key + u'=' + c.value);
            EXPECT_EQ(now, expected) << "the other keys stay";
        } else {
            if (reported.size() != 1) {
                ADD_FAILURE() << "said " << reported.size() << " times";
                continue;
            }
            EXPECT_EQ(reported[0], ini.LastError());
            EXPECT_TRUE(reported[0].contains(u'[' + c.section.left(6))) << reported[0].toStdString();
            EXPECT_FALSE(reported[0].contains(u'\n') || reported[0].contains(u'\r')) << reported[0].toStdString();
            EXPECT_EQ(ReadFile(path), start);
            EXPECT_EQ(AllValues(ini), before) << "nothing is kept in memory either";
            // A write that fits goes through and arms the message again.
            EXPECT_TRUE(ini.WriteString("COMMON", "FontSize", "9"));
            EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value));
            EXPECT_EQ(reported.size(), 2);
        }
    }
}

// In one change of the file, the writes that fit reach it; one that does not
// is refused, and the change says so.
TEST(SettingsFile, AnUpdateWritesWhatFitsAndSaysWhatItRefused) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Quarvex3.ini";
    WriteFile(path, "[COMMON]\nFont=Arial\n");
    TSettingsFile ini(path);
    QStringList reported;
    ini.SetOnWriteFailed([&](const QString&, const QString& reason) { reported << reason; });
    EXPECT_FALSE(ini.Update([](TSettingsFile& f) {
        f.WriteString("History Files", "1", "/logs/a.qvd");
        f.WriteString("History Files", "2", "/logs/b" + kPlanted + ".qvd");
        f.WriteString("COMMON", "FontSize", "9");
    }));
    EXPECT_EQ(reported.size(), 1);
    EXPECT_EQ(ReadFile(path), "[COMMON]\nFont=Arial\nFontSize=9\n[History Files]\n1=/logs/a.qvd\n");
    EXPECT_FALSE(ini.ValueExists("History Files", "2"));
}

// A key is read from the section it stands in, and from no other: a line is
// a section's header only when it holds its bracketed name alone, so a key
// line beginning with a bracketed name (as a device title could write one)
// opens no section.
TEST(SettingsFile, AKeyIsReadFromTheSectionItStandsIn) {
    struct Case {
        const char* what;
        const char* text;
        QStringList sections;
        std::vector<TExpect> expected;
    };
    const Case cases[] = {
        {"a key line beginning with a bracketed name",
         "[INTERFACE]\n[SIGNATURE]DataGrid=20,74\nKey=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n",
         {"INTERFACE"},
         {{"SIGNATURE", "Key", nullptr},
          {"INTERFACE", "Key", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
          {"INTERFACE", "[SIGNATURE]DataGrid", "20,74"}}},
        {"text after a header's bracket",
         "[COMMON]\nFont=Arial\n[SIGNATURE] x\nKey=K\n",
         {"COMMON"},
         {{"SIGNATURE", "Key", nullptr}, {"COMMON", "Key", "K"}, {"COMMON", "Font", "Arial"}}},
        {"a title key holding '='",
         "[INTERFACE]\nKey=ABCDataGrid=20,74\n",
         {"INTERFACE"},
         {{"SIGNATURE", "Key", nullptr}, {"INTERFACE", "Key", "ABCDataGrid=20,74"}}},
        {"keys before any section",
         "Key=K\n[SIGNATURE]\nSalt=S\n",
         {"SIGNATURE"},
         {{"SIGNATURE", "Key", nullptr}, {"SIGNATURE", "Salt", "S"}}},
        {"a header with blanks around and inside its brackets",
         "  [ SIGNATURE ]  \r\nKey=K\r\n",
         {"SIGNATURE"},
         {{"SIGNATURE", "Key", "K"}}},
        {"a bare CR inside a line",
         "[History Files]\n1=/tmp/x\r[SIGNATURE]\rKey=K\n",
         {"History Files"},
         {{"SIGNATURE", "Key", nullptr}, {"History Files", "1", "/tmp/x\r[SIGNATURE]\rKey=K"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.path() + "/Quarvex3.ini";
        WriteFile(path, c.text);
        const TSettingsFile ini(path);
        EXPECT_EQ(ini.Sections(), c.sections);
        ExpectValues(ini, c.expected);
    }
}

// The lock of the file: a write waits while another holds it, and gives up
// with a reason when it is held too long; a lock left by a program that
// ended is taken over.
TEST(SettingsFile, AWriteWaitsForTheLock) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Quarvex3.ini";
    WriteFile(path, "[COMMON]\nFont=Arial\n");
    TSettingsFile ini(path);

    {  // held a moment: the write waits, then goes into the file
        QLockFile other(ini.LockPath());
        ASSERT_TRUE(other.tryLock(0));
        std::thread release([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.unlock();
        });
        QElapsedTimer t;
        t.start();
        const bool ok = ini.WriteString("COMMON", "FontSize", "10");
        const qint64 waited = t.elapsed();
        release.join();
        EXPECT_TRUE(ok) << ini.LastError().toStdString();
        EXPECT_GE(waited, 250);
        EXPECT_EQ(TSettingsFile(path).ReadString("COMMON", "FontSize"), "10");
    }
    {  // held past the wait: refused with a reason, the file untouched, the value kept
        QLockFile other(ini.LockPath());
        ASSERT_TRUE(other.tryLock(0));
        ini.SetLockTimeout(200);
        const std::string before = ReadFile(path);
        EXPECT_FALSE(ini.WriteString("COMMON", "AskForExit", "0"));
        EXPECT_TRUE(ini.LastError().contains(ini.LockPath())) << ini.LastError().toStdString();
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(ini.ReadString("COMMON", "AskForExit"), "0");
        other.unlock();
        // The next write that gets the lock brings the waiting value along.
        ASSERT_TRUE(ini.WriteString("COMMON", "ShowAdditional", "0"));
        TSettingsFile after(path);
        EXPECT_EQ(after.ReadString("COMMON", "AskForExit"), "0");
        EXPECT_EQ(after.ReadString("COMMON", "ShowAdditional"), "0");
        EXPECT_EQ(after.ReadString("COMMON", "FontSize"), "10");
    }
}

namespace {

QString WriterProgram() { return QStringLiteral(QVX_SETTINGS_WRITER); }

} // namespace

TEST(SettingsFile, ALockLeftByAProgramThatEndedIsTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Quarvex3.ini";
    WriteFile(path, "[COMMON]\nFont=Arial\n");
    QProcess holder;
    holder.start(WriterProgram(), {"hold", path});
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << "the holder did not take the lock";
    ASSERT_EQ(holder.readAll().trimmed(), "locked");
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(30000));
    TSettingsFile ini(path);
    ASSERT_TRUE(QFile::exists(ini.LockPath())) << "the killed holder leaves its lock file";
    ini.SetLockTimeout(3000);
    EXPECT_TRUE(ini.WriteString("COMMON", "FontSize", "10")) << ini.LastError().toStdString();
    EXPECT_EQ(TSettingsFile(path).ReadString("COMMON", "FontSize"), "10");
}

// ---------------------------------------------------------------- another user's lock

namespace {

constexpr int kLockOwner = 65534;  // nobody: the user whose program left the lock
constexpr int kWriter = 4242;      // the user whose viewer writes

struct TWriterRun {
    int code = -1;
    QString error;
    qint64 ms = 0;
};

// One write of COMMON/FontSize=10 by the writer program as user kWriter.
TWriterRun WriteAsOtherUser(const QString& path, int waitMs) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(WriterProgram(), {"--uid", QString::number(kWriter), "--wait", QString::number(waitMs), "set", path,
                              "COMMON", "FontSize", "10"});
    TWriterRun run;
    if (!p.waitForFinished(60000)) return run;
    run.ms = t.elapsed();
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.error = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return run;
}

} // namespace

// A lock file of another user. Left by a program that ended (its process
// gone, the file two minutes old), it is removed and taken over at once where
// the folder allows removing it; in a sticky folder, where only its owner
// may remove it, the write is refused at once, and the reason is the
// permission, not a busy file. While its program runs (and holds the file
// locked, however old the file is), the write waits and the file is busy. A
// lock file the writer cannot open and lock is never removed, whatever its
// age: the write waits, and the message says it cannot be opened.
TEST(SettingsFile, AnotherUsersLockIsTakenOverWhereTheFolderAllows) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to write as two other users";
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t lockMode;  // 0: as its program made it
        bool ownerRuns;
        bool aged;        // the lock file two minutes old
        bool written;
        QStringList reasons;  // in the message of a refused write
    };
    const QString busy = QString::fromUtf8("занят");
    const Case cases[] = {
        {"left in a folder the writer may change", 0777, 0, false, true, true, {}},
        {"left unreadable to the writer", 0777, 0600, false, true, false, {busy, SystemText(EACCES)}},
        {"left in a sticky folder", 01777, 0, false, true, false, {SystemText(EPERM)}},
        {"held by its running program", 0777, 0, true, false, false, {busy}},
        {"held by its running program, old", 0777, 0, true, true, false, {busy}},
        {"held by its running program, unreadable to the writer", 0777, 0600, true, false, false,
         {busy, SystemText(EACCES)}},
        {"held by its running program, unreadable to the writer, old", 0777, 0600, true, true, false,
         {busy, SystemText(EACCES)}},
    };
    constexpr int kWait = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.path() + "/cfg";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        const QString path = folder + "/Quarvex3.ini";
        WriteFile(path, "[COMMON]\nFont=Arial\n");
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kWriter, kWriter), 0);
        const QString lockPath = TSettingsFile(path).LockPath();

        QProcess owner;
        owner.start(WriterProgram(), {"--uid", QString::number(kLockOwner), "hold", path});
        ASSERT_TRUE(owner.waitForReadyRead(30000)) << owner.readAllStandardError().toStdString();
        ASSERT_EQ(owner.readAll().trimmed(), "locked");
        if (!c.ownerRuns) {
            owner.kill();
            ASSERT_TRUE(owner.waitForFinished(30000));
        }
        if (c.aged) {
            const struct timespec twoMinutesAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lockPath).constData(), twoMinutesAgo, 0), 0);
        }
        if (c.lockMode) {
            ASSERT_EQ(::chmod(QFile::encodeName(lockPath).constData(), c.lockMode), 0);
        }
        struct stat lockStat {};
        ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &lockStat), 0);
        ASSERT_EQ(lockStat.st_uid, uid_t(kLockOwner));

        const TWriterRun run = WriteAsOtherUser(path, kWait);
        if (c.written) {
            EXPECT_EQ(run.code, 0) << run.error.toStdString();
            EXPECT_LT(run.ms, kWait) << "taken over without waiting for it";
            EXPECT_EQ(TSettingsFile(path).ReadString("COMMON", "FontSize"), "10");
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Quarvex3.ini"});
        } else {
            EXPECT_EQ(run.code, 1);
            EXPECT_TRUE(run.error.contains(lockPath)) << run.error.toStdString();
            for (const QString& reason : c.reasons)
                EXPECT_TRUE(run.error.contains(reason)) << run.error.toStdString();
            EXPECT_EQ(ReadFile(path), "[COMMON]\nFont=Arial\n");
            struct stat after {};
            EXPECT_EQ(::stat(QFile::encodeName(lockPath).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, lockStat.st_ino) << "the lock file stays";
            if (!c.reasons.contains(busy)) {
                EXPECT_FALSE(run.error.contains(busy)) << run.error.toStdString();
                EXPECT_LT(run.ms, kWait) << "refused without waiting";
            } else {
                EXPECT_GE(run.ms, kWait);
            }
        }
        if (owner.state() != QProcess::NotRunning) {
            owner.kill();
            owner.waitForFinished(30000);
        }
    }
}

// Two programs writing at the same time, each its own keys: every key of
// both reaches the file.
TEST(SettingsFile, TwoProgramsWritingAtOnceLoseNothing) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Quarvex3.ini";
    WriteFile(path, "[COMMON]\nFont=Arial\n");
    constexpr int kKeys = 40;
    QProcess a, b;
    a.start(WriterProgram(), {"write", path, "FIRST", "a", QString::number(kKeys)});
    b.start(WriterProgram(), {"write", path, "SECOND", "b", QString::number(kKeys)});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    const TSettingsFile ini(path);
    EXPECT_EQ(ini.ReadString("COMMON", "Font"), "Arial");
    EXPECT_EQ(ini.ReadSection("FIRST").size(), kKeys);
    EXPECT_EQ(ini.ReadSection("SECOND").size(), kKeys);
    for (int i = 1; i <= kKeys; ++i) {
        EXPECT_EQ(ini.ReadString("FIRST", QStringLiteral("a%1").arg(i)), QString::number(i));
        EXPECT_EQ(ini.ReadString("SECOND", QStringLiteral("b%1").arg(i)), QString::number(i));
    }
}

// ---------------------------------------------------------------- a write that fails

namespace {

// A tmpfs of size bytes mounted on a folder of the test (root only), private
// to this process where the system allows it; unmounted at the end.
class TScratchMount {
public:
    explicit TScratchMount(const QString& where, qint64 size) : where_(QFile::encodeName(where)) {
        if (geteuid() != 0) return;
        static const bool isolated = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        (void)isolated;
        const QByteArray options = "size=" + QByteArray::number(size);
        mounted_ = mount("tmpfs", where_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~TScratchMount() {
        if (mounted_) umount2(where_.constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    bool SetReadOnly(bool ro) {
        return mount(nullptr, where_.constData(), nullptr, MS_REMOUNT | (ro ? MS_RDONLY : 0), nullptr) == 0;
    }

private:
    QByteArray where_;
    bool mounted_ = false;
};

// Fills the file system of folder until no byte more fits.
void FillUp(const QString& folder) {
    QFile filler(folder + "/filler");
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    const QByteArray byte(1, 'x');
    while (filler.write(byte) == 1) {
    }
}

// How a case breaks writing into the settings file at path in folder (giving
// the reason the system will name), and how it mends it.
struct TBreakCase {
    const char* name;
    std::function<QString(const QString& folder, const QString& path, TScratchMount* m)> breakIt;
    std::function<void(const QString& folder, const QString& path, TScratchMount* m)> mend;
};

// A settings file that cannot be written is said once, with the file and
// the system's reason, however many keys fail; the file is not lost; a write
// that succeeds brings the waiting values into the file and arms the message
// again.
void ExpectReportedOncePerFailure(const TBreakCase& c, const QString& folder, TScratchMount& mount) {
    SCOPED_TRACE(c.name);
    const QString path = folder + "/Quarvex3.ini";
    ASSERT_TRUE(WriteFile(path, "[COMMON]\nFont=Arial\n"));
    TSettingsFile ini(path);
    QStringList reported;
    ini.SetOnWriteFailed([&](const QString& p, const QString& reason) { reported << p + " | " + reason; });

    const QString reason = c.breakIt(folder, path, &mount);
    EXPECT_FALSE(ini.WriteString("COMMON", "FontSize", "10"));
    EXPECT_FALSE(ini.WriteBool("COMMON", "AskForExit", false));
    EXPECT_FALSE(ini.Update([](TSettingsFile& f) {
        f.WriteString("History Files", "1", "/logs/a.qvd");
        f.WriteString("History Files", "2", "/logs/b.qvd");
    }));
    ASSERT_EQ(reported.size(), 1) << reported.join('\n').toStdString();
    EXPECT_EQ(reported[0], path + " | " + reason);
    EXPECT_EQ(ini.ReadString("COMMON", "FontSize"), "10") << "kept in memory";
    if (QFileInfo(path).isFile()) {
        EXPECT_EQ(ReadFile(path), "[COMMON]\nFont=Arial\n") << "the file is not lost";
    }

    // Mended: the next write takes the waiting values along, silently.
    c.mend(folder, path, &mount);
    EXPECT_TRUE(ini.WriteString("COMMON", "ShowAdditional", "0")) << ini.LastError().toStdString();
    EXPECT_EQ(reported.size(), 1);
    const TSettingsFile after(path);
    EXPECT_EQ(after.ReadString("COMMON", "FontSize"), "10");
    EXPECT_EQ(after.ReadString("COMMON", "AskForExit"), "0");
    EXPECT_EQ(after.ReadString("History Files", "2"), "/logs/b.qvd");
    EXPECT_EQ(after.ReadString("COMMON", "ShowAdditional"), "0");

    // Broken again: said again, once.
    c.breakIt(folder, path, &mount);
    EXPECT_FALSE(ini.WriteString("COMMON", "FontSize", "11"));
    EXPECT_FALSE(ini.WriteString("COMMON", "FontSize", "12"));
    EXPECT_EQ(reported.size(), 2);
    c.mend(folder, path, &mount);
}

} // namespace

// A folder where the file should be, and a folder that cannot be written
// (a read-only tmpfs for root, whom file modes do not stop).
TEST(SettingsFile, AFailedWriteIsReportedOncePerFailure) {
    const TBreakCase cases[] = {
        {"the settings file is a folder",
         [](const QString&, const QString& path, TScratchMount*) {
             QFile::remove(path);
             QDir().mkpath(path);
             return SystemText(EISDIR);
         },
         [](const QString&, const QString& path, TScratchMount*) { QDir(path).removeRecursively(); }},
        {"its folder is read-only",
         [](const QString& folder, const QString&, TScratchMount* m) {
             if (m->Mounted()) {
                 m->SetReadOnly(true);
                 return SystemText(EROFS);
             }
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
             return SystemText(EACCES);
         },
         [](const QString& folder, const QString&, TScratchMount* m) {
             if (m->Mounted())
                 m->SetReadOnly(false);
             else
                 QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         }},
    };
    QStringList notRun;
    for (const TBreakCase& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/cfg";
        QDir().mkpath(folder);
        TScratchMount mount(folder, 256 * 1024);
        if (geteuid() == 0 && !mount.Mounted() && std::string(c.name) == "its folder is read-only") {
            notRun << c.name;
            continue;
        }
        ExpectReportedOncePerFailure(c, folder, mount);
    }
    if (!notRun.isEmpty()) GTEST_SKIP() << "no tmpfs could be mounted for: " << notRun.join(", ").toStdString();
}

// A full file system (a small tmpfs: root only): the file keeps its text.
TEST(SettingsFile, AFullFileSystemIsReportedOnceAndTheFileStays) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    QTemporaryDir dir;
    const QString folder = dir.path() + "/cfg";
    QDir().mkpath(folder);
    TScratchMount mount(folder, 256 * 1024);
    if (!mount.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted";
    const TBreakCase full{"its file system is full",
                          [](const QString& f, const QString&, TScratchMount*) {
                              FillUp(f);
                              return SystemText(ENOSPC);
                          },
                          [](const QString& f, const QString&, TScratchMount*) { QFile::remove(f + "/filler"); }};
    ExpectReportedOncePerFailure(full, folder, mount);
}
