// The program started where no display can be reached, and with a log that
// is not there. The real program runs, in a program folder of its own.
//  - A window wanted and no display (neither DISPLAY nor WAYLAND_DISPLAY),
//    or one that cannot be reached: the display is named on the standard
//    error and the program ends with its exit code for it, never by Qt's
//    abort.
//  - No window wanted (QVX_EXIT_AFTER_OPEN): the log opens without any
//    display.
//  - A first argument that names nothing is said, with its name.
//  - checkassociations and deleteassociations say what they found and did.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "program_run.h"
#include "startup.h"
#include "test_archives.h"

using namespace qvx::test;

namespace {

// A display number no server here answers (checked below).
constexpr char kDeadDisplay[] = ":4711";

class StartupProgram : public testing::Test {
protected:
    void SetUp() override {
        const QString bin = qEnvironmentVariable("QVX_BIN_DIR");
        if (bin.isEmpty() || !QFileInfo(bin + "/Quarvex3").isExecutable()) GTEST_SKIP() << "no Quarvex3 in QVX_BIN_DIR";
        program_ = tmp_.path() + "/program/Quarvex3";
        QDir().mkpath(tmp_.path() + "/program");
        ASSERT_TRUE(QFile::copy(bin + "/Quarvex3", program_));
        const FileSet files = SampleLog();
        ASSERT_TRUE(WriteFile(tmp_.path() + "/program/SYSTEMS/004-01.xml", files.at("004-01.xml")));
        std::vector<ZipMember> list;
        for (const auto& [n, content] : files) list.push_back({n, content, true});
        log_ = tmp_.path() + "/log.qvd";
        ASSERT_TRUE(WriteFile(log_, MakeZip(list)));
    }

    RunResult run(const QString& argument, std::vector<std::string> env) {
        const std::string dir = QFile::encodeName(tmp_.path()).toStdString();
        const std::string home = dir + "/home";
        for (const std::string& e :
             {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share"})
            env.push_back(e);
        return runWithBytes(QFile::encodeName(program_).toStdString(), QFile::encodeName(argument).toStdString(),
                            dir, env);
    }

    QTemporaryDir tmp_;
    QString program_, log_;
};

struct DisplayCase {
    const char* label;
    std::vector<std::string> env;  // besides the folders; "NAME" removes NAME
    bool windowWanted;             // false: QVX_EXIT_AFTER_OPEN=1
    int exitCode;
    const char* named;  // what the standard error names (empty: nothing wanted)
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.label; }

const std::string kDead = std::string("DISPLAY=") + kDeadDisplay;

const DisplayCase kDisplays[] = {
    {"NoDisplayAWindowWanted", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QVX_EXIT_AFTER_OPEN"}, true,
     qvx::kExitNoDisplay, "DISPLAY"},
    {"NoDisplayNoWindowWanted", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, false, 0, ""},
    {"EmptyDisplayNoWindowWanted", {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM"}, false, 0, ""},
    {"DisplayNotAnsweringAWindowWanted", {kDead, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QVX_EXIT_AFTER_OPEN"}, true,
     qvx::kExitNoDisplay, kDeadDisplay},
    {"DisplayNotAnsweringNoWindowWanted", {kDead, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, false, qvx::kExitNoDisplay,
     kDeadDisplay},
    // A Wayland display is a display: the program does not go offscreen,
    // and where it cannot use it, says so.
    {"WaylandDisplayNotReachable", {"DISPLAY", "WAYLAND_DISPLAY=quarvex-test-none", "QT_QPA_PLATFORM=xcb",
                                    "QVX_EXIT_AFTER_OPEN"},
     true, qvx::kExitNoDisplay, "quarvex-test-none"},
};

class StartupDisplay : public StartupProgram, public testing::WithParamInterface<DisplayCase> {};

TEST_P(StartupDisplay, NamesTheDisplayOrOpensWithoutOne) {
    const DisplayCase& c = GetParam();
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + QString::fromLatin1(kDeadDisplay + 1)));
    const RunResult r = run(log_, c.env);
    ASSERT_NE(r.exitCode, -1) << "ended by signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (c.exitCode == 0) {
        EXPECT_EQ(r.out.rfind("opened ", 0), 0u) << r.out << r.err;
        return;
    }
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Quarvex3: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupDisplay, testing::ValuesIn(kDisplays),
                         [](const auto& info) { return std::string(info.param.label); });

// A log named on the command line that is not there is said, with its name
// and that it does not exist (never an empty window without a word).
TEST_F(StartupProgram, ALogThatIsNotThereIsSaid) {
    for (const QString& name : {tmp_.path() + "/DUMP.qvd", tmp_.path() + "/gone/log", tmp_.path() + "/notes.txt"}) {
        SCOPED_TRACE(name.toStdString());
        const RunResult r = run(name, {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_NE(r.exitCode, -1) << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("Quarvex 3: Ошибка чтения файла " + name.toStdString()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Нет такого файла или папки"), std::string::npos) << r.err;
    }
}

// The association commands say what they found and did, on the standard
// output: made, in order, removed, or not there; the files by their paths.
TEST_F(StartupProgram, TheAssociationCommandsSayWhatTheyDid) {
    const std::string data = QFile::encodeName(tmp_.path()).toStdString() + "/home/.local/share";
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_DATA_DIRS=/nonexistent"};
    struct Step {
        const char* command;
        std::vector<std::string> said;  // each on the standard output
    };
    const Step steps[] = {
        {"checkassociations",
         {"Связь архивов *.qvd с программой создана:\n", "  " + data + "/mime/packages/quarvex2-qvd.xml\n",
          "  " + data + "/applications/quarvex2-qvd.desktop\n", "  значки: 18 файлов в " + data + "/icons/hicolor\n"}},
        {"checkassociations", {"Связь архивов *.qvd с программой в порядке: " + data + "/applications/quarvex2-qvd.desktop\n"}},
        {"deleteassociations",
         {"Связь архивов *.qvd и дампов *.qvb с программой удалена:\n", "  " + data + "/mime/packages/quarvex2-qvd.xml\n",
          "  значки: 18 файлов в " + data + "/icons/hicolor\n"}},
        {"deleteassociations", {"Связи архивов *.qvd и дампов *.qvb с программой у пользователя нет: ничего не удалено\n"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const RunResult r = run(QString::fromLatin1(step.command), env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const std::string& line : step.said) EXPECT_NE(r.out.find(line), std::string::npos) << r.out << "\nwanted: " << line;
    }
}

} // namespace
