// Window-free logic of the viewer program: colour routines, the command
// line, the recent-files list, action states, the converter's archive check,
// the file association and the open dialog's preview rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include "about_box.h"
#include "app_icons.h"
#include "colormgmt.h"
#include "file_associations.h"
#include "history_list.h"
#include "main_window_logic.h"
#include "output_limits.h"
#include "open_preview.h"
#include "settings_file.h"
#include "startup.h"
#include "viewer_test_support.h"

using namespace qvx;

// ---------------------------------------------------------------- colours

TEST(ColorManagement, CmykRoundTripAndBlack) {
    const TCMYK k = ColorToCMYK(RGBColor(0x40, 0x80, 0xFF));
    EXPECT_EQ(k.c, 191);
    EXPECT_EQ(k.m, 127);
    EXPECT_EQ(k.y, 0);
    EXPECT_EQ(k.k, 0);
    const TCMYK g = ColorToCMYK(RGBColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(g.k, 15);
    EXPECT_EQ(g.c + g.m + g.y, 0);
    // A sum of 255 or more gives 0, never a wrapped byte.
    EXPECT_EQ(CMYKToColor(200, 100, 0, 100), RGBColor(0, 55, 155));
}

TEST(ColorManagement, ResolveColorTable) {
    const TColor base = RGBColor(0x40, 0x80, 0xFF);  // no black part
    struct Case { TColor value; TColor base; TColor expected; const char* what; };
    const Case cases[] = {
        {Tint(0), base, base, "tint 0 % of a base without black is the base"},
        {Tint(100), base, clBlack, "tint 100 % is black"},
        {0xAA000000u | 32u, base, ResolveColor(Tint(32), base), "both tint prefixes agree"},
        {Tint(32), clBtnFace, RGBColor(173, 173, 173), "button face base loses its own black"},
        {Tint(50), clWhite, RGBColor(127, 127, 127), "50 % rounds half to even (127.5 -> 128 black)"},
        {clBtnFace, base, SystemColor(15), "system colour by its index"},
        {clRed, base, clRed, "a plain colour as it is"},
        {clNone, base, clNone, "no colour as it is"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveColor(c.value, c.base), c.expected) << c.what;
}

// ---------------------------------------------------------------- start-up

TEST(Startup, CommandLineIsComparedWithCase) {
    struct Case { QStringList args; TStartupCommand expected; };
    const Case cases[] = {
        {{}, TStartupCommand::Run},
        {{"deleteassociations"}, TStartupCommand::DeleteAssociations},
        {{"checkassociations"}, TStartupCommand::CheckAssociations},
        {{"Checkassociations"}, TStartupCommand::Run},
        {{" checkassociations"}, TStartupCommand::Run},
        {{"file.qvd", "checkassociations"}, TStartupCommand::Run},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseStartupCommand(c.args), c.expected) << c.args.join('|').toStdString();
}

TEST(Startup, FileToOpenIsTrimmedAndMustExist) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("log.qvd"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(StartupFileToOpen({QStringLiteral("  ") + file + QStringLiteral(" ")}), file);
    EXPECT_TRUE(StartupFileToOpen({dir.filePath(QStringLiteral("missing.qvd"))}).isEmpty());
    EXPECT_TRUE(StartupFileToOpen({}).isEmpty());
}

// A folder (an unpacked log) is opened like a file: through its root file.
TEST(Startup, AFolderIsOpenedToo) {
    QTemporaryDir dir;
    EXPECT_EQ(StartupFileToOpen({dir.path()}), dir.path());
    EXPECT_EQ(StartupFileToOpen({QStringLiteral(" ") + dir.path() + QStringLiteral(" ")}), dir.path());
}

// The first argument's bytes decide: a name that is not UTF-8 never opens
// what its decoded text (U+FFFD in place of the bad bytes) would name; it is
// out of reach when its bytes name something. A name of nothing is missing
// (said as such), a blank one ignored.
TEST(Startup, ANameNotInUtf8IsOutOfReachNeverAnotherFile) {
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    const QString decoded = dir.path() + QString::fromUtf8("/bad\xef\xbf\xbdname");
    // A file really named with U+FFFD, which the decoded text would reach.
    QFile(decoded).open(QIODevice::WriteOnly);
    const QString good = dir.filePath(QString::fromUtf8("журнал.qvd"));
    QFile(good).open(QIODevice::WriteOnly);
    struct Case {
        const char* label;
        QByteArray bytes;
        QString path, outOfReach, missing;
    };
    const QList<Case> cases = {
        {"UTF-8 name", QFile::encodeName(good), good, {}, {}},
        {"UTF-8 name in blanks", " " + QFile::encodeName(good) + " ", good, {}, {}},
        {"bytes not UTF-8 naming a folder", base + "/bad\xff" "name", {}, decoded, {}},
        {"bytes not UTF-8 naming nothing", base + "/bad\xff" "gone", {}, {},
         dir.path() + QString::fromUtf8("/bad\xef\xbf\xbdgone")},
        {"UTF-8 name of nothing, in blanks", " " + base + "/gone.qvd ", {}, {}, dir.path() + "/gone.qvd"},
        {"no argument", {}, {}, {}, {}},
        {"an empty argument", "", {}, {}, {}},
        {"blanks", "  ", {}, {}, {}},
    };
    ASSERT_EQ(::mkdir((base + "/bad\xff" "name").constData(), 0700), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList args = c.bytes.isNull() ? QStringList() : QStringList{QFile::decodeName(c.bytes)};
        const TStartupFile start = StartupFile(args, c.bytes);
        EXPECT_EQ(start.Path, c.path);
        EXPECT_EQ(start.OutOfReach, c.outOfReach);
        EXPECT_EQ(start.Missing, c.missing);
    }
    ::rmdir((base + "/bad\xff" "name").constData());
}

// Where no display is given, a window cannot be shown: the program says so
// (and ends with kExitNoDisplay) unless no window is wanted, when it goes
// on Qt's offscreen platform. A platform named by the user is kept.
TEST(Startup, DisplayIsPlannedFromTheEnvironment) {
    struct Case {
        const char* label;
        TDisplayEnv env;
        bool windowWanted;
        bool offscreen, missing;
    };
    const Case cases[] = {
        {"X11 display", {{}, ":0", {}}, true, false, false},
        {"Wayland display", {{}, {}, "wayland-0"}, true, false, false},
        {"no display, a window", {{}, {}, {}}, true, false, true},
        {"empty ones, a window", {{}, "", ""}, true, false, true},
        {"no display, no window", {{}, {}, {}}, false, true, false},
        {"a display, no window", {{}, ":0", {}}, false, false, false},
        {"a platform named, no display", {"offscreen", {}, {}}, true, false, false},
        {"xcb named, no display, no window", {"xcb", {}, {}}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TDisplayPlan plan = PlanDisplay(c.env, c.windowWanted);
        EXPECT_EQ(plan.Offscreen, c.offscreen);
        EXPECT_EQ(plan.Missing, c.missing);
    }
    // The texts name what was looked at.
    const QString none = NoDisplayText(TDisplayEnv{});
    EXPECT_TRUE(none.contains(QStringLiteral("DISPLAY")) && none.contains(QStringLiteral("WAYLAND_DISPLAY"))) << none.toStdString();
    EXPECT_TRUE(none.contains(QStringLiteral("QVX_EXIT_AFTER_OPEN"))) << none.toStdString();
    const QString failed = DisplayFailedText(TDisplayEnv{"xcb", ":7", "wl-1"});
    for (const char* part : {"DISPLAY=:7", "WAYLAND_DISPLAY=wl-1", "QT_QPA_PLATFORM=xcb"})
        EXPECT_TRUE(failed.contains(QLatin1String(part))) << failed.toStdString();
}

// ---------------------------------------------------------------- recent files

class HistoryListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ini_ = std::make_unique<TSettingsFile>(dir_.filePath(QStringLiteral("h.ini")));
        list_.SetMaxItems(4);
        list_.ShowFullPath = false;
        list_.ShowNumber = false;
        list_.FileMustExist = true;
    }
    QString MakeFile(const QString& name) {
        const QString p = dir_.filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        return p;
    }
    QTemporaryDir dir_;
    std::unique_ptr<TSettingsFile> ini_;
    THistoryList list_;
};

TEST_F(HistoryListTest, SixOpensKeepFourShownAndOneReserve) {
    QStringList files;
    for (int i = 1; i <= 6; ++i) files << MakeFile(QStringLiteral("log%1.qvd").arg(i));
    for (const QString& f : files) list_.AddFile(*ini_, f);
    const QStringList stored = list_.Stored(*ini_);
    EXPECT_EQ(stored, (QStringList{files[5], files[4], files[3], files[2], files[1]}));
    QList<THistoryEntry> shown = list_.Entries(*ini_);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("log6.qvd"));
    EXPECT_EQ(shown[3].FileName, files[2]);

    // The file of a shown entry is deleted: the reserve name moves up.
    QFile::remove(files[4]);
    shown = list_.Entries(*ini_);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[1].FileName, files[3]);
    EXPECT_EQ(shown[3].FileName, files[1]);
    EXPECT_TRUE(list_.Stored(*ini_).at(4).isEmpty());
}

// A folder log stays in the list while its folder exists.
TEST_F(HistoryListTest, AFolderIsKeptWhileItExists) {
    const QString folder = dir_.filePath(QStringLiteral("unpacked log"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = MakeFile(QStringLiteral("log.qvd"));
    list_.AddFile(*ini_, file);
    list_.AddFile(*ini_, folder);
    QList<THistoryEntry> shown = list_.Entries(*ini_);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].FileName, folder);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("unpacked log"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    shown = list_.Entries(*ini_);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].FileName, file);
}

TEST_F(HistoryListTest, SameNameInOtherLatinCaseKeepsOneEntryCyrillicDoesNot) {
    const QString a = dir_.filePath(QStringLiteral("Лог.qvd"));
    list_.FileMustExist = false;
    list_.AddFile(*ini_, a);
    list_.AddFile(*ini_, a);
    list_.AddFile(*ini_, dir_.filePath(QStringLiteral("Лог.QVD")));
    EXPECT_EQ(list_.Entries(*ini_).size(), 1);
    list_.AddFile(*ini_, dir_.filePath(QStringLiteral("лог.QVD")));
    EXPECT_EQ(list_.Entries(*ini_).size(), 2);
}

TEST_F(HistoryListTest, CaptionsNumbersAndAmpersands) {
    list_.ShowNumber = true;
    list_.ShowFullPath = true;
    list_.LocalPath = QStringLiteral("/logs");
    EXPECT_EQ(list_.CaptionOf(2, QStringLiteral("/logs/a&b.qvd")), QStringLiteral("&2 a&&b.qvd"));
    EXPECT_EQ(list_.CaptionOf(1, QStringLiteral("/other/x.qvd")), QStringLiteral("&1 /other/x.qvd"));
    // A bare name is put into LocalPath.
    list_.FileMustExist = false;
    list_.AddFile(*ini_, QStringLiteral("bare.qvd"));
    EXPECT_EQ(list_.Stored(*ini_).first(), QStringLiteral("/logs/bare.qvd"));
}

// A name given relative to the current folder is stored absolute and clean,
// so that the entry names the same file from any folder.
TEST_F(HistoryListTest, NamesAreStoredAbsoluteAndClean) {
    list_.FileMustExist = false;
    const QString here = dir_.filePath(QStringLiteral("here"));
    ASSERT_TRUE(QDir().mkpath(here));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here));
    struct Case {
        QString given;
        QString stored;
    };
    const Case cases[] = {
        {QStringLiteral("x.qvd"), here + QStringLiteral("/x.qvd")},
        {QStringLiteral("./x.qvd"), here + QStringLiteral("/x.qvd")},
        {QStringLiteral("a/../b.qvd"), here + QStringLiteral("/b.qvd")},
        {QStringLiteral("sub/./c.qvd"), here + QStringLiteral("/sub/c.qvd")},
        {QStringLiteral("../up.qvd"), dir_.filePath(QStringLiteral("up.qvd"))},
        {here + QStringLiteral("//twice//./d.qvd"), here + QStringLiteral("/twice/d.qvd")},
        {here + QStringLiteral("/e/../Журнал.qvd"), here + QStringLiteral("/Журнал.qvd")},
    };
    for (const Case& c : cases) {
        list_.AddFile(*ini_, c.given);
        EXPECT_EQ(list_.Stored(*ini_).first(), c.stored) << c.given.toStdString();
    }
    // "x.qvd" and "./x.qvd" name one file: one entry.
    list_.AddFile(*ini_, QStringLiteral("x.qvd"));
    list_.AddFile(*ini_, QStringLiteral("./x.qvd"));
    QDir::setCurrent(before);
    EXPECT_EQ(list_.Stored(*ini_).mid(0, 2), (QStringList{here + QStringLiteral("/x.qvd"), here + QStringLiteral("/Журнал.qvd")}));
}

// Two viewers on one settings file: each open puts its name in front of the
// entries the file holds now, the other viewer's included.
TEST_F(HistoryListTest, TwoViewersMergeTheirRecentFiles) {
    QStringList files;
    for (int i = 1; i <= 6; ++i) files << MakeFile(QStringLiteral("log%1.qvd").arg(i));
    TSettingsFile other(ini_->Path());
    list_.AddFile(*ini_, files[0]);
    list_.AddFile(other, files[1]);
    list_.AddFile(*ini_, files[2]);
    list_.AddFile(other, files[3]);
    EXPECT_EQ(list_.Stored(TSettingsFile(ini_->Path())), (QStringList{files[3], files[2], files[1], files[0], QString()}));
    // One viewer opens again what the other opened: it moves to the front.
    list_.AddFile(*ini_, files[1]);
    EXPECT_EQ(list_.Stored(TSettingsFile(ini_->Path())), (QStringList{files[1], files[3], files[2], files[0], QString()}));
    // A deleted file dropped by one keeps the other's newer entries.
    list_.AddFile(other, files[4]);
    QFile::remove(files[3]);
    const QList<THistoryEntry> shown = list_.Entries(*ini_);
    QStringList names;
    for (const THistoryEntry& e : shown) names << e.FileName;
    EXPECT_EQ(names, (QStringList{files[4], files[1], files[2], files[0]}));
    EXPECT_EQ(list_.Stored(TSettingsFile(ini_->Path())), (QStringList{files[4], files[1], files[2], files[0], QString()}));
}

// A name that holds a line break or NUL is not put into the list: the list
// and the settings file stay as they were, and nothing is said. Other
// characters a file name may hold are kept as they are.
TEST_F(HistoryListTest, ANameThatWouldBreakALineIsNotStored) {
    struct Case {
        const char* what;
        QString name;
        bool stored;
    };
    const QString planted = QStringLiteral("\n[SIGNATURE]\nKey=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n"
                                           "Salt=abcdefghijklmnopqrstuvwxyz543210\n");
    const Case cases[] = {
        {"LF", QStringLiteral("x") + planted + QStringLiteral(".qvd"), false},
        {"CR", QStringLiteral("x\r[SIGNATURE]\r.qvd"), false},
        {"CR LF", QStringLiteral("x\r\n.qvd"), false},
        {"NUL", QStringLiteral("x") + QChar(0) + QStringLiteral(".qvd"), false},
        {"'=', brackets and ';'", QStringLiteral("[SIGNATURE]Key=x;y.qvd"), true},
    };
    const QStringList old{MakeFile(QStringLiteral("old1.qvd")), MakeFile(QStringLiteral("old2.qvd"))};
    for (const QString& f : old) list_.AddFile(*ini_, f);
    QStringList reported;
    ini_->SetOnWriteFailed([&](const QString&, const QString& reason) { reported << reason; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = list_.Stored(*ini_);
        const QString name = dir_.filePath(c.name);
        if (!c.name.contains(QChar(0))) MakeFile(c.name);
        list_.AddFile(*ini_, name);
        const TSettingsFile file(ini_->Path());
        EXPECT_FALSE(file.SectionExists(QStringLiteral("SIGNATURE")));
        EXPECT_EQ(file.Sections(), QStringList{QStringLiteral("History Files")});
        if (c.stored) {
            EXPECT_EQ(list_.Stored(file).first(), name);
        } else {
            EXPECT_EQ(list_.Stored(file), before);
            EXPECT_EQ(list_.Stored(*ini_), before);
        }
        EXPECT_TRUE(reported.isEmpty()) << reported.join('|').toStdString();
    }
}

// ---------------------------------------------------------------- main window logic

TEST(MainWindowLogic, CaptionAndHints) {
    EXPECT_EQ(MainCaption(QString()), QStringLiteral("Tavrisol Quarvex 3"));
    EXPECT_EQ(MainCaption(QStringLiteral("/a/b.qvd")), QStringLiteral("Tavrisol Quarvex 3 - /a/b.qvd"));
    // A caption takes "[*]" for its mark of a change: written doubled, it shows as it is.
    EXPECT_EQ(MainCaption(QStringLiteral("/a [*]/b[*][*].qvd")),
              QStringLiteral("Tavrisol Quarvex 3 - /a [*][*]/b[*][*][*][*].qvd"));
    // The report window's caption names the shown report; with none shown
    // it is the program's alone (never a caption ending in " - ").
    EXPECT_EQ(ReportCaption(QStringLiteral("Отчет")), QStringLiteral("Tavrisol Quarvex 3 - Отчет"));
    EXPECT_EQ(ReportCaption(QString()), QStringLiteral("Tavrisol Quarvex 3"));
    const THint h = SplitHint(QStringLiteral("Новый отчет|Создать файл отчета"));
    EXPECT_EQ(h.ToolTip, QStringLiteral("Новый отчет"));
    EXPECT_EQ(h.StatusTip, QStringLiteral("Создать файл отчета"));
    const THint plain = SplitHint(QStringLiteral("Печать отчета"));
    EXPECT_EQ(plain.ToolTip, plain.StatusTip);
}

TEST(MainWindowLogic, ActionStates) {
    struct Case {
        TActionInputs in;
        bool newVisible;
        int tag;
        const char* caption;
        bool toolsVisible;
        bool toolsEnabled;
        bool closeEnabled;
    };
    const Case cases[] = {
        {{false, true, false, false, false, false}, false, 0, "Отчеты", false, false, false},
        {{true, true, false, false, false, true}, true, 0, "Отчеты", false, false, true},
        {{true, false, true, true, false, true}, false, 1, "Документ", true, false, true},
        {{true, false, true, true, true, true}, false, 1, "Документ", true, true, true},
        {{true, true, true, false, true, true}, true, 0, "Отчеты", false, false, true},
        // The empty view after a failed open: the actions of no log.
        {{true, true, false, false, false, false}, false, 0, "Отчеты", false, false, false},
        {{true, false, true, true, true, false}, false, 1, "Документ", true, true, false},
    };
    for (const Case& c : cases) {
        const TActionStates s = ComputeActionStates(c.in);
        EXPECT_EQ(s.CloseEnabled, c.closeEnabled);
        EXPECT_EQ(s.ReportNewVisible, c.newVisible);
        EXPECT_EQ(s.ReportTag, c.tag);
        EXPECT_EQ(s.ReportCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(s.ReportToolsVisible, c.toolsVisible);
        EXPECT_EQ(s.ReportToolsEnabled, c.toolsEnabled);
    }
}

// ---------------------------------------------------------------- associations

namespace {

QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool WriteTextFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString ExecValue(const QString& desktopText) {
    for (const QString& line : desktopText.split('\n'))
        if (line.startsWith(QStringLiteral("Exec="))) return line.mid(5);
    return {};
}

// Reads the first argument of an Exec value the way a desktop environment
// does: the string escapes first, then the quoting, then "%%".
QString FirstExecArgument(const QString& exec) {
    QString s;
    for (int i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            const QChar n = exec[++i];
            s += n == 's' ? QChar(' ') : n == 'n' ? QChar('\n') : n == 't' ? QChar('\t') : n;
        } else {
            s += exec[i];
        }
    }
    QString arg;
    int i = 0;
    if (s.isEmpty() || s[0] != '"') return {};
    for (i = 1; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        arg += s[i];
    }
    if (i >= s.size()) return {};  // unterminated quote
    arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arg;
}

} // namespace

TEST(FileAssociations, WrittenRepairedAfterMoveAndRemoved) {
    QTemporaryDir data;
    TFileAssociations first(QStringLiteral("/opt/quarvex/Quarvex3"), data.path());
    first.SetRunTools(false);
    EXPECT_EQ(first.CheckAndRepair(QStringLiteral("*.qvd")), TFileAssociations::TResult::Written);
    const QString mime = data.path() + QStringLiteral("/mime/packages/quarvex2-qvd.xml");
    const QString desktop = data.path() + QStringLiteral("/applications/quarvex2-qvd.desktop");
    ASSERT_TRUE(QFileInfo::exists(mime));
    ASSERT_TRUE(QFileInfo::exists(desktop));
    EXPECT_TRUE(ReadText(mime).contains(QStringLiteral("<glob pattern=\"*.qvd\"/>")));
    EXPECT_TRUE(ReadText(mime).contains(QStringLiteral("application/x-quarvex2-qvd")));
    EXPECT_TRUE(ReadText(desktop).contains(QStringLiteral("MimeType=application/x-quarvex2-qvd;")));
    EXPECT_EQ(FirstExecArgument(ExecValue(ReadText(desktop))), QStringLiteral("/opt/quarvex/Quarvex3"));
    EXPECT_EQ(first.CheckAndRepair(QStringLiteral("*.qvd")), TFileAssociations::TResult::Unchanged);

    // The program moved: the entry is rewritten, the type kept.
    TFileAssociations moved(QStringLiteral("/home/u/new place/Quarvex3"), data.path());
    moved.SetRunTools(false);
    const QString mimeBefore = ReadText(mime);
    EXPECT_EQ(moved.CheckAndRepair(QStringLiteral("*.qvd")), TFileAssociations::TResult::Repaired);
    EXPECT_EQ(ReadText(mime), mimeBefore);
    EXPECT_EQ(FirstExecArgument(ExecValue(ReadText(desktop))), QStringLiteral("/home/u/new place/Quarvex3"));

    // Another archive mask associates its own extension.
    EXPECT_EQ(moved.CheckAndRepair(QStringLiteral("*.zip")), TFileAssociations::TResult::Written);
    EXPECT_TRUE(QFileInfo::exists(data.path() + QStringLiteral("/mime/packages/quarvex2-zip.xml")));

    moved.Remove(QStringLiteral("*.qvd"), QStringLiteral("*.qvb"));
    EXPECT_FALSE(QFileInfo::exists(mime));
    EXPECT_FALSE(QFileInfo::exists(desktop));
    EXPECT_TRUE(QFileInfo::exists(data.path() + QStringLiteral("/mime/packages/quarvex2-zip.xml")));
}

// Removing the association takes away what it made and nothing else: the
// user's MIME type and desktop entry of this program (a file of that name
// the user wrote stays), its icons and the folders of them left empty, and,
// where no other MIME package of the user is left, what update-mime-database
// generated for it (its database files and type folders; the MIME folder
// itself when empty). Another package of the user keeps its database. What
// was done is listed (Changed).
TEST(FileAssociations, RemovedLeavesNothingOfItsOwn) {
    const bool tool = !QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty();
    auto icons = [](TFileAssociations::TIconRole, int size) { return QByteArray("icon ") + QByteArray::number(size); };
    auto files = [](const QString& dir) {
        QStringList out;
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
        out.sort();
        return out;
    };
    const QString mine = QStringLiteral("<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/"
                                        "shared-mime-info\"><mime-type type=\"text/x-mine\"><glob pattern=\"*.mine\"/>"
                                        "</mime-type></mime-info>\n");
    struct Case {
        const char* label;
        bool otherPackage;  // the user has a MIME package of their own
    };
    for (const Case c : {Case{"alone", false}, Case{"beside the user's own package", true}}) {
        SCOPED_TRACE(c.label);
        QTemporaryDir data;
        QDir(data.path()).mkpath(QStringLiteral("applications"));
        const QString other = data.path() + QStringLiteral("/applications/other.desktop");
        ASSERT_TRUE(WriteTextFile(other, "[Desktop Entry]\nName=Other\n"));
        if (c.otherPackage) {
            QDir(data.path()).mkpath(QStringLiteral("mime/packages"));
            ASSERT_TRUE(WriteTextFile(data.path() + QStringLiteral("/mime/packages/mine.xml"), mine.toUtf8()));
        }
        TFileAssociations a(QStringLiteral("/opt/quarvex/Quarvex3"), data.path());
        a.SetIconSource(icons);
        ASSERT_EQ(a.CheckAndRepair(QStringLiteral("*.qvd")), TFileAssociations::TResult::Written);
        EXPECT_EQ(a.Changed().size(), 2 + 2 * TFileAssociations::IconSizes().size()) << a.Changed().join('|').toStdString();
        if (tool) {
            EXPECT_TRUE(QFileInfo(data.path() + QStringLiteral("/mime/mime.cache")).isFile());
        }
        a.Remove(QStringLiteral("*.qvd"), QStringLiteral("*.qvb"));
        QStringList left = files(data.path());
        EXPECT_TRUE(a.Changed().contains(a.MimeFilePath(QStringLiteral(".qvd")))) << a.Changed().join('|').toStdString();
        EXPECT_TRUE(a.Changed().contains(a.DesktopFilePath(QStringLiteral(".qvd"))));
        if (!c.otherPackage) {
            EXPECT_EQ(left.join('|').toStdString(), "applications|applications/other.desktop");
        } else {
            EXPECT_TRUE(left.contains(QStringLiteral("mime/packages/mine.xml"))) << left.join('|').toStdString();
            if (tool) {
                EXPECT_TRUE(left.contains(QStringLiteral("mime/mime.cache"))) << "the user's package keeps its database";
                EXPECT_TRUE(left.contains(QStringLiteral("mime/text/x-mine.xml"))) << left.join('|').toStdString();
            }
            EXPECT_FALSE(left.contains(QStringLiteral("mime/application"))) << left.join('|').toStdString();
            EXPECT_FALSE(left.contains(QStringLiteral("icons"))) << left.join('|').toStdString();
        }
    }
    // A file of the type's or the entry's name that the user wrote is the user's.
    QTemporaryDir data;
    TFileAssociations a(QStringLiteral("/opt/quarvex/Quarvex3"), data.path());
    a.SetRunTools(false);
    const QString ownMime = a.MimeFilePath(QStringLiteral(".qvd")), ownEntry = a.DesktopFilePath(QStringLiteral(".qvd"));
    QDir().mkpath(QFileInfo(ownMime).absolutePath());
    QDir().mkpath(QFileInfo(ownEntry).absolutePath());
    ASSERT_TRUE(WriteTextFile(ownMime, mine.toUtf8()));
    ASSERT_TRUE(WriteTextFile(ownEntry, "[Desktop Entry]\nName=Mine\nExec=mine %f\n"));
    a.Remove(QStringLiteral("*.qvd"), QStringLiteral("*.qvb"));
    EXPECT_TRUE(a.Changed().isEmpty()) << a.Changed().join('|').toStdString();
    EXPECT_TRUE(QFileInfo(ownMime).isFile());
    EXPECT_TRUE(QFileInfo(ownEntry).isFile());
}

// What the association commands say, for each outcome (the program's run
// of them is in the start-up tests).
TEST(FileAssociations, TheCommandsSayWhatTheyFoundAndDid) {
    using R = TFileAssociations::TResult;
    const QString home = QStringLiteral("/home/u/.local/share");
    const QStringList written = {home + "/mime/packages/quarvex2-qvd.xml", home + "/icons/hicolor/16x16/apps/quarvex3.png"};
    struct Case {
        TStartupCommand command;
        R result;
        QStringList changed;
        const char* mask;
        const char* text;
        bool failed;
    };
    const Case cases[] = {
        {TStartupCommand::CheckAssociations, R::Repaired, written, "*.qvd",
         "Связь архивов *.qvd с программой восстановлена:\n  /home/u/.local/share/mime/packages/quarvex2-qvd.xml\n"
         "  значки: 1 файлов в /home/u/.local/share/icons/hicolor\n",
         false},
        {TStartupCommand::CheckAssociations, R::System, {}, "*.qvd",
         "Связь архивов *.qvd с программой задана в системе (установленный пакет программы): для пользователя ничего не "
         "записано\n",
         false},
        {TStartupCommand::CheckAssociations, R::System, {written[0]}, "*.qvd",
         "Связь архивов *.qvd с программой задана в системе (установленный пакет программы): для пользователя ничего не "
         "записано\nУдалены файлы, записанные программой раньше:\n  /home/u/.local/share/mime/packages/quarvex2-qvd.xml\n",
         false},
        {TStartupCommand::CheckAssociations, R::Failed, {}, "*.qvd",
         "Не удалось записать связь архивов *.qvd с программой в /home/u/.local/share\n", true},
        {TStartupCommand::CheckAssociations, R::Failed, {}, "*", "Маска архивов «*» не задает расширения: связь не создана\n",
         true},
        {TStartupCommand::DeleteAssociations, R::Unchanged, {}, "*.zip",
         "Связи архивов *.zip и дампов *.qvb с программой у пользователя нет: ничего не удалено\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TAssociationText t = AssociationText(c.command, int(c.result), c.changed, QString::fromUtf8(c.mask),
                                                   QStringLiteral("*.qvb"), home, home + "/applications/quarvex2-qvd.desktop");
        EXPECT_EQ(t.Text.toStdString(), c.text);
        EXPECT_EQ(t.Failed, c.failed);
    }
}

// Files of the association that cannot be written whole (here no file may
// grow beyond 64 bytes): the association fails, and no cut type or entry is
// left for the desktop to read.
TEST(FileAssociations, FilesThatCannotBeWrittenWholeAreNotLeftCut) {
    QTemporaryDir data;
    const std::string answer = qvx::test::run_with_file_size_limit(64, [&] {
        TFileAssociations assoc(QStringLiteral("/opt/quarvex/Quarvex3"), data.path());
        assoc.SetRunTools(false);
        return assoc.CheckAndRepair(QStringLiteral("*.qvd")) == TFileAssociations::TResult::Failed ? std::string("failed")
                                                                                                : std::string("written");
    });
    EXPECT_EQ(answer, "failed");
    EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/mime/packages/quarvex2-qvd.xml")));
    EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/applications/quarvex2-qvd.desktop")));
}

// The association names its icons (the program's and the archive type's),
// and the program writes them into the user's icon theme when they are missing.
TEST(FileAssociations, IconsNamedAndWrittenIntoTheUsersTheme) {
    QTemporaryDir data;
    TFileAssociations a(QStringLiteral("/opt/quarvex/Quarvex3"), data.path());
    a.SetRunTools(false);
    a.SetIconSource([](TFileAssociations::TIconRole role, int size) {
        return QByteArray(role == TFileAssociations::TIconRole::Program ? "program " : "archive ") +
               QByteArray::number(size);
    });
    ASSERT_EQ(a.CheckAndRepair(QStringLiteral("*.qvd")), TFileAssociations::TResult::Written);
    const QString mime = ReadText(data.path() + QStringLiteral("/mime/packages/quarvex2-qvd.xml"));
    const QString desktop = ReadText(data.path() + QStringLiteral("/applications/quarvex2-qvd.desktop"));
    EXPECT_TRUE(mime.contains(QStringLiteral("<icon name=\"application-x-quarvex2-qvd\"/>"))) << mime.toStdString();
    EXPECT_TRUE(desktop.contains(QStringLiteral("\nIcon=quarvex3\n"))) << desktop.toStdString();

    const QString theme = data.path() + QStringLiteral("/icons/hicolor/");
    struct Expected {
        const char* file;
        const char* bytes;
    };
    const Expected icons[] = {
        {"16x16/apps/quarvex3.png", "program 16"},
        {"256x256/apps/quarvex3.png", "program 256"},
        {"scalable/apps/quarvex3.svg", "program 0"},
        {"16x16/mimetypes/application-x-quarvex2-qvd.png", "archive 16"},
        {"48x48/mimetypes/application-x-quarvex2-qvd.png", "archive 48"},
        {"scalable/mimetypes/application-x-quarvex2-qvd.svg", "archive 0"},
    };
    for (const Expected& e : icons) EXPECT_EQ(ReadText(theme + QLatin1String(e.file)), QLatin1String(e.bytes)) << e.file;
    EXPECT_EQ(a.CheckAndRepair(QStringLiteral("*.qvd")), TFileAssociations::TResult::Unchanged);

    // A lost icon comes back.
    QFile::remove(theme + QStringLiteral("32x32/mimetypes/application-x-quarvex2-qvd.png"));
    EXPECT_EQ(a.CheckAndRepair(QStringLiteral("*.qvd")), TFileAssociations::TResult::Repaired);
    EXPECT_EQ(ReadText(theme + QStringLiteral("32x32/mimetypes/application-x-quarvex2-qvd.png")), QStringLiteral("archive 32"));

    // Removing the association takes the archive type's icons along.
    a.Remove(QStringLiteral("*.qvd"), QStringLiteral("*.qvb"));
    for (const Expected& e : icons) EXPECT_FALSE(QFileInfo::exists(theme + QLatin1String(e.file))) << e.file;
}

// The icon files come from the program's own icon art: PNGs of the asked
// size that draw something, and an SVG of the same layers.
TEST(AppIcons, IconFilesInEverySize) {
    for (const TIconKind kind : {TIconKind::Program, TIconKind::Archive}) {
        for (const int size : TFileAssociations::IconSizes()) {
            const QByteArray bytes = IconFileBytes(kind, size);
            ASSERT_FALSE(bytes.isEmpty()) << size;
            if (size == 0) {
                const QString svg = QString::fromUtf8(bytes);
                EXPECT_TRUE(svg.contains(QStringLiteral("viewBox=\"0 0 32 32\""))) << svg.toStdString();
                EXPECT_GE(svg.count(QStringLiteral("<path d=\"M")), 3) << svg.toStdString();
                // Closed shapes stay closed (a clean corner where the outline meets itself).
                EXPECT_TRUE(svg.contains(QStringLiteral("Z\" fill="))) << svg.toStdString();
                EXPECT_TRUE(svg.trimmed().endsWith(QStringLiteral("</svg>")));
                continue;
            }
            const QImage img = QImage::fromData(bytes, "PNG");
            ASSERT_EQ(img.size(), QSize(size, size));
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) opaque += qAlpha(img.pixel(x, y)) > 200;
            EXPECT_GT(opaque, size * size / 4) << size;
        }
    }
    EXPECT_NE(IconFileBytes(TIconKind::Program, 48), IconFileBytes(TIconKind::Archive, 48));
    EXPECT_TRUE(IconFileBytes(TIconKind::Program, -1).isEmpty());
}

// The installed desktop entry: the program by its full path, listed in the
// menus, with its icon and the archive type. Its comment says what the
// program is; the archive type's own description is the prog id's,
// "Файл данных Quarvex2". The user's entry has the same comment.
TEST(FileAssociations, InstalledDesktopEntry) {
    const QString text = QString::fromUtf8(
        TFileAssociations::InstalledDesktopText(QStringLiteral(".qvd"), QStringLiteral("/usr/bin/Quarvex3")));
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=\"/usr/bin/Quarvex3\" %f\n",
                             "\nIcon=quarvex3\n", "\nMimeType=application/x-quarvex2-qvd;\n", "\nTerminal=false\n",
                             "\nComment=Просмотр журналов приборов безопасности кранов и подъемников\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("NoDisplay")));
    EXPECT_FALSE(text.contains(QStringLiteral("Quarvex2")));
    const QString mime = QString::fromUtf8(TFileAssociations::MimeText(QStringLiteral(".qvd")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<icon name=\"application-x-quarvex2-qvd\"/>")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<comment>Файл данных Quarvex2</comment>"))) << mime.toStdString();
    EXPECT_EQ(FirstExecArgument(ExecValue(text)), QStringLiteral("/usr/bin/Quarvex3"));
    EXPECT_TRUE(TFileAssociations::InstalledDesktopText(QStringLiteral(".qvd"), QStringLiteral("/a\nb")).isEmpty());

    QTemporaryDir data;
    TFileAssociations user(QStringLiteral("/opt/quarvex/Quarvex3"), data.path());
    user.SetRunTools(false);
    user.SetSystemDataDirs({});
    ASSERT_EQ(user.CheckAndRepair(QStringLiteral("*.qvd")), TFileAssociations::TResult::Written);
    EXPECT_TRUE(ReadText(user.DesktopFilePath(QStringLiteral(".qvd")))
                    .contains(QStringLiteral("\nComment=Просмотр журналов приборов безопасности кранов и подъемников\n")));
}

// The user's desktop entry, MIME type and icons are written only where the
// system's data folders hold no association for this very program: the
// package's entry (run by its full path, or by a name the search path finds
// it under) with the MIME type beside it. Where the system has one, what the
// program wrote for the user earlier is taken away (nothing is left to point
// at the program once the package is removed); another program's files and
// files that are not the program's stay.
TEST(FileAssociations, WrittenForTheUserOnlyWhereTheSystemHasNoneForThisProgram) {
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin")), other = root.filePath(QStringLiteral("other"));
    QDir().mkpath(bin);
    QDir().mkpath(other);
    const QString program = bin + QStringLiteral("/Quarvex3"), otherProgram = other + QStringLiteral("/Quarvex3");
    for (const QString& p : {program, otherProgram}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ":/usr/bin:/bin");
    struct Case {
        const char* label;
        QString exec;          // the system entry's Exec, or null: no entry
        bool mimePackage;      // the system has the MIME type of the archives
        const char* mimeType;  // the entry's MimeType
        bool userWritten;
    };
    const Case cases[] = {
        {"no system entry", QString(), true, "application/x-quarvex2-qvd;", true},
        {"the package's entry by full path", TFileAssociations::ExecLine(program), true, "application/x-quarvex2-qvd;",
         false},
        {"by a name on the search path", QStringLiteral("Quarvex3 %f"), true, "application/x-quarvex2-qvd;", false},
        {"of another program", TFileAssociations::ExecLine(otherProgram), true, "application/x-quarvex2-qvd;", true},
        {"without the archive type", TFileAssociations::ExecLine(program), true, "text/plain;", true},
        {"without the MIME package", TFileAssociations::ExecLine(program), false, "application/x-quarvex2-qvd;", true},
    };
    auto icons = [](TFileAssociations::TIconRole role, int size) {
        return QByteArray(role == TFileAssociations::TIconRole::Program ? "program " : "archive ") +
               QByteArray::number(size);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir system, data;
        if (!c.exec.isNull()) {
            QDir().mkpath(system.filePath(QStringLiteral("applications")));
            QFile e(system.filePath(QStringLiteral("applications/quarvex3.desktop")));
            ASSERT_TRUE(e.open(QIODevice::WriteOnly));
            e.write(("[Desktop Entry]\nType=Application\nName=Quarvex 3\nExec=" + c.exec + "\nMimeType=" +
                     QString::fromLatin1(c.mimeType) + "\n")
                        .toUtf8());
        }
        if (c.mimePackage) {
            QDir().mkpath(system.filePath(QStringLiteral("mime/packages")));
            QFile m(system.filePath(QStringLiteral("mime/packages/quarvex2-qvd.xml")));
            ASSERT_TRUE(m.open(QIODevice::WriteOnly));
            m.write(TFileAssociations::MimeText(QStringLiteral(".qvd")));
        }
        // What an earlier start wrote for the user (with no system entry
        // then), and a file of the user's own beside it.
        {
            TFileAssociations earlier(program, data.path());
            earlier.SetRunTools(false);
            earlier.SetSystemDataDirs({});
            earlier.SetIconSource(icons);
            ASSERT_EQ(earlier.CheckAndRepair(QStringLiteral("*.qvd")), TFileAssociations::TResult::Written);
        }
        const QString own = data.filePath(QStringLiteral("applications/other.desktop"));
        QFile o(own);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("[Desktop Entry]\n");
        o.close();

        TFileAssociations a(program, data.path());
        a.SetRunTools(false);
        a.SetSystemDataDirs({system.path()});
        a.SetIconSource(icons);
        EXPECT_EQ(a.SystemHasAssociation(QStringLiteral(".qvd")), !c.userWritten);
        EXPECT_EQ(a.CheckAndRepair(QStringLiteral("*.qvd")),
                  c.userWritten ? TFileAssociations::TResult::Unchanged : TFileAssociations::TResult::System);
        const QString icon = a.IconFilePath(TFileAssociations::TIconRole::Archive, QStringLiteral(".qvd"), 48);
        for (const QString& file : {a.DesktopFilePath(QStringLiteral(".qvd")), a.MimeFilePath(QStringLiteral(".qvd")), icon})
            EXPECT_EQ(QFileInfo::exists(file), c.userWritten) << file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(own));
        // Started anew with nothing of the user's: written only where the system has none.
        TFileAssociations fresh(program, data.path());
        fresh.SetRunTools(false);
        fresh.SetSystemDataDirs({system.path()});
        fresh.SetIconSource(icons);
        EXPECT_EQ(fresh.CheckAndRepair(QStringLiteral("*.qvd")),
                  c.userWritten ? TFileAssociations::TResult::Unchanged : TFileAssociations::TResult::System);
        EXPECT_EQ(QFileInfo::exists(fresh.DesktopFilePath(QStringLiteral(".qvd"))), c.userWritten);
    }
    // The default system folders: those of $XDG_DATA_DIRS that are absolute.
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", "/opt/share:relative:/usr/share/");
    EXPECT_EQ(TFileAssociations::DefaultSystemDataDirs(), (QStringList{"/opt/share", "/usr/share"}));
    qputenv("XDG_DATA_DIRS", "");
    EXPECT_EQ(TFileAssociations::DefaultSystemDataDirs(), (QStringList{"/usr/local/share", "/usr/share"}));
    if (oldDirs.isNull()) qunsetenv("XDG_DATA_DIRS");
    else qputenv("XDG_DATA_DIRS", oldDirs);
    qputenv("PATH", oldPath);
}

TEST(FileAssociations, ProgramPathIsQuotedForTheExecLine) {
    const QString paths[] = {
        QStringLiteral("/opt/Quarvex 3/Quarvex3"),
        QStringLiteral("/opt/100%/Quarvex3 %f"),
        QStringLiteral("/opt/a\"b/$HOME/`id`/back\\slash/Quarvex3"),
        QStringLiteral("/opt/x; rm -rf ~/Quarvex3"),
    };
    for (const QString& p : paths) {
        const QString exec = TFileAssociations::ExecLine(p);
        ASSERT_FALSE(exec.isEmpty()) << p.toStdString();
        EXPECT_TRUE(exec.endsWith(QStringLiteral("\" %f"))) << exec.toStdString();
        EXPECT_EQ(FirstExecArgument(exec), p) << exec.toStdString();
        // No field code may appear but the file's.
        QString rest = exec;
        rest.replace(QStringLiteral("%%"), QString());
        EXPECT_EQ(rest.count('%'), 1) << exec.toStdString();
    }
    EXPECT_TRUE(TFileAssociations::ExecLine(QStringLiteral("/opt/a\nb/Quarvex3")).isEmpty());
}

TEST(FileAssociations, MasksThatNameNoExtensionAreNotAssociated) {
    QTemporaryDir data;
    TFileAssociations a(QStringLiteral("/opt/Quarvex3"), data.path());
    a.SetRunTools(false);
    for (const char* mask : {"*", "*.", "*.q/../../x", "*.*", "noext"})
        EXPECT_EQ(a.CheckAndRepair(QString::fromLatin1(mask)), TFileAssociations::TResult::Failed) << mask;
    EXPECT_TRUE(QDir(data.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(FileAssociations, DataHomeFollowsXdgWhenAbsolute) {
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-test-home");
    EXPECT_EQ(TFileAssociations::DefaultDataHome(), QStringLiteral("/tmp/xdg-test-home"));
    qputenv("XDG_DATA_HOME", "relative/dir");
    EXPECT_EQ(TFileAssociations::DefaultDataHome(), QDir::homePath() + QStringLiteral("/.local/share"));
    if (old.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", old);
}

// ---------------------------------------------------------------- open dialog preview

TEST(OpenPreview, RowsFollowTheChildPositions) {
    QTemporaryDir dir;
    test::TLogSet set = test::TLogSet::Standard();
    set.WriteFolder(dir.path());
    const QList<TInfoRow> rows = PreviewRows(dir.filePath(QStringLiteral("root.xml")), QStringLiteral("*.qvd"),
                                             QStringLiteral("*root.xml"));
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0].Caption, QStringLiteral("Наименование крана"));
    EXPECT_EQ(rows[0].Value, QStringLiteral("КС-55713-1К"));
    EXPECT_EQ(rows[2].Caption, QStringLiteral("Пустое значение")) << "unlike the information grid, rows keep their place";
    EXPECT_TRUE(rows[4].Caption.isEmpty()) << "flDevParamDescr has no text";

    if (test::HavePython()) {
        const QString archive = dir.filePath(QStringLiteral("log.qvd"));
        ASSERT_TRUE(set.WriteArchive(archive));
        const QList<TInfoRow> fromArchive =
            PreviewRows(archive, QStringLiteral("*.qvd"), QStringLiteral("*root.xml"));
        ASSERT_EQ(fromArchive.size(), 8);
        EXPECT_EQ(fromArchive[1].Value, QStringLiteral("25.0"));
    }
}

TEST(OpenPreview, NoLogGivesNoRows) {
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.qvd"));
    QFile f(junk);
    f.open(QIODevice::WriteOnly);
    f.write("PK\x03\x04 this is not really an archive");
    f.close();
    EXPECT_TRUE(PreviewRows(junk, QStringLiteral("*.qvd"), QStringLiteral("*root.xml")).isEmpty());
    EXPECT_TRUE(PreviewRows(dir.filePath(QStringLiteral("none.qvd")), QStringLiteral("*.qvd"),
                            QStringLiteral("*root.xml")).isEmpty());
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile t(text);
    t.open(QIODevice::WriteOnly);
    t.write("<x/>");
    t.close();
    EXPECT_TRUE(PreviewRows(text, QStringLiteral("*.qvd"), QStringLiteral("*root.xml")).isEmpty());
}

// The program itself with the two association commands: no window, the
// files written and removed in the user's data folder.
TEST(ProgramCommandLine, AssociationCommands) {
    const QString bin = test::BinDir();
    const QString program = bin + QStringLiteral("/Quarvex3");
    if (bin.isEmpty() || !QFileInfo(program).isExecutable()) GTEST_SKIP() << "Quarvex3 not built in QVX_BIN_DIR";
    QTemporaryDir data;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    const QString desktop = data.path() + QStringLiteral("/applications/quarvex2-qvd.desktop");
    p.start(program, {QStringLiteral("checkassociations")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    ASSERT_TRUE(QFileInfo::exists(desktop));
    EXPECT_EQ(FirstExecArgument(ExecValue(ReadText(desktop))), QFileInfo(program).canonicalFilePath());
    p.start(program, {QStringLiteral("deleteassociations")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(desktop));
    EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/mime/packages/quarvex2-qvd.xml")));
}

// --help and --version as the first argument: the usage and the version
// printed as a Qt program prints them, exit code 0, no window (there is no
// display to open one on) and no association written. The version is the
// package's, and «О программе» shows the same. The usage offers no option
// it does not honour (Qt's --help-all, which would promise Qt's own options,
// is taken as --help); a standard output that cannot be written is said.
TEST(ProgramCommandLine, HelpAndVersionArePrintedWithoutAWindow) {
    const QString bin = test::BinDir();
    const QString program = bin + QStringLiteral("/Quarvex3");
    if (bin.isEmpty() || !QFileInfo(program).isExecutable()) GTEST_SKIP() << "Quarvex3 not built in QVX_BIN_DIR";
    struct Case {
        const char* argument;
        QStringList printed;  // lines the output holds
    };
    const QStringList usage{QStringLiteral("[файл | checkassociations | deleteassociations]"),
                            QStringLiteral("  checkassociations   проверить и восстановить связь архивов *.qvd с программой"),
                            QStringLiteral("  deleteassociations  удалить эту связь"),
                            QStringLiteral("  -v, --version")};
    const Case cases[] = {
        {"--help", usage},
        {"-h", usage},
        {"-?", usage},
        {"--help-all", usage},
        {"--version", {QStringLiteral("Quarvex3 3.0.2")}},
        {"-v", {QStringLiteral("Quarvex3 3.0.2")}},
    };
    EXPECT_EQ(QString::fromLatin1(TAboutBox::kVersion), QStringLiteral("3.0.2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        QTemporaryDir data;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.start(program, {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        for (const QString& line : c.printed) EXPECT_TRUE(out.contains(line)) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("--help-all"))) << out.toStdString();
        EXPECT_TRUE(QDir(data.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(program, {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                  QStringLiteral("Quarvex3: cannot write the standard output: No space left on device\n"));
    }
}

// The program started with a file that is no log: said (here on the
// standard error, as the scripts' check prints its boxes), not opened.
TEST(ProgramCommandLine, AFileThatIsNoLogIsSaid) {
    const QString bin = test::BinDir();
    const QString program = bin + QStringLiteral("/Quarvex3");
    if (bin.isEmpty() || !QFileInfo(program).isExecutable()) GTEST_SKIP() << "Quarvex3 not built in QVX_BIN_DIR";
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello\n");
    f.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QVX_EXIT_AFTER_OPEN"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(program, {notes});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).startsWith(QStringLiteral("not opened")));
    EXPECT_TRUE(err.contains(QStringLiteral("Файл не является журналом и не открыт:")) && err.contains(notes))
        << err.toStdString();
}
