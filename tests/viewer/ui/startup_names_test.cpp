// The program given a log on its command line whose name is not UTF-8 (a
// byte such as 0xFF), under a UTF-8 and under the C locale: such a name
// cannot be carried by the program's file names, so the log is reported as
// a missing file, naming it; never left in silence. Names in UTF-8 open.
// The real program runs (QVX_EXIT_AFTER_OPEN), with the name's bytes as its
// argument.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "test_archives.h"

using namespace qvx::test;

namespace {

enum class TLog { Archive, Folder, RootFile, Dump, Nothing };

struct NameCase {
    const char* label;
    const char* name;  // bytes of the name below the test's folder
    TLog log;
    bool opens;     // opened cleanly; otherwise reported as a missing file
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

const NameCase kNames[] = {
    {"ArchiveNamedNotInUtf8", "bad\xff" "name.qvd", TLog::Archive, false},
    {"FolderNamedNotInUtf8", "bad\xff" "name", TLog::Folder, false},
    {"RootFileInAFolderNamedNotInUtf8", "bad\xff" "dir/root.xml", TLog::RootFile, false},
    {"DumpNamedNotInUtf8", "bad\xff" "name.qvb", TLog::Dump, false},
    {"NothingNamedNotInUtf8", "bad\xff" "gone.qvd", TLog::Nothing, false},
    {"ArchiveNamedInUtf8", "журнал.qvd", TLog::Archive, true},
    {"FolderNamedInUtf8", "журнал", TLog::Folder, true},
};

const char* const kLocales[] = {"C.UTF-8", "C"};

using Case = std::tuple<NameCase, const char*>;

class StartupNames : public testing::TestWithParam<Case> {};

TEST_P(StartupNames, OpenOrAreReportedAsMissing) {
    const auto& [c, locale] = GetParam();
    const QString bin = qEnvironmentVariable("QVX_BIN_DIR");
    if (bin.isEmpty() || !QFileInfo(bin + "/Quarvex3").isExecutable()) GTEST_SKIP() << "no Quarvex3 in QVX_BIN_DIR";
    QTemporaryDir tmp;
    const std::string dir = QFile::encodeName(tmp.path()).toStdString();
    // Qt lists no entry whose name it cannot decode, so QTemporaryDir would
    // leave the folder behind: it goes by its bytes.
    struct RemoveAll {
        std::string dir;
        ~RemoveAll() {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(dir), ignored);
        }
    } removeAll{dir};
    // The program in a folder of its own, with its parameter description.
    const QString program = tmp.path() + "/program/Quarvex3";
    QDir().mkpath(tmp.path() + "/program");
    ASSERT_TRUE(QFile::copy(bin + "/Quarvex3", program));
    const FileSet files = SampleLog();
    ASSERT_TRUE(WriteFile(tmp.path() + "/program/SYSTEMS/004-01.xml", files.at("004-01.xml")));

    // The log under its name, made with the name's bytes.
    const std::string name = dir + "/" + c.name;
    const std::string folder = name.substr(0, name.rfind('/'));
    ASSERT_TRUE(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) << folder;
    const QString staging = tmp.path() + "/staging";
    WriteFiles(staging, files);
    std::string source;
    switch (c.log) {
    case TLog::Archive: {
        std::vector<ZipMember> list;
        for (const auto& [n, content] : files) list.push_back({n, content, true});
        source = QFile::encodeName(staging + "/log.qvd").toStdString();
        ASSERT_TRUE(WriteFile(staging + "/log.qvd", MakeZip(list)));
        break;
    }
    case TLog::Folder:
    case TLog::RootFile:
        source = QFile::encodeName(staging).toStdString();
        break;
    case TLog::Dump:
        source = QFile::encodeName(staging + "/root.xml").toStdString();
        break;
    case TLog::Nothing:
        break;
    }
    const std::string target = c.log == TLog::RootFile ? folder : name;
    if (!source.empty()) {
        ASSERT_EQ(::rename(source.c_str(), target.c_str()), 0) << target;
    }

    const std::string home = dir + "/home";
    const RunResult r = runWithBytes(QFile::encodeName(program).toStdString(), name, dir,
                                     {"LANG=" + std::string(locale), "LC_ALL=" + std::string(locale),
                                      "QT_QPA_PLATFORM=offscreen", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                      "XDG_DATA_HOME=" + home + "/.local/share"});
    ASSERT_NE(r.exitCode, -1) << "the program did not end";
    if (c.opens) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("opened ", 0), 0u) << r.out;
        return;
    }
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // Bytes that are not UTF-8 read as U+FFFD.
    std::string shown = name;
    for (std::size_t at; (at = shown.find('\xff')) != std::string::npos;) shown.replace(at, 1, "\xef\xbf\xbd");
    const std::string message = "Quarvex 3: Ошибка чтения файла " + shown;
    EXPECT_NE(r.err.find(message), std::string::npos) << "stderr: " << r.err << "\nwanted: " << message;
    // A name of nothing is said to be so.
    if (c.log == TLog::Nothing) {
        EXPECT_NE(r.err.find("Нет такого файла или папки"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupNames, testing::Combine(testing::ValuesIn(kNames), testing::ValuesIn(kLocales)),
                         [](const auto& info) {
                             std::string locale = std::get<1>(info.param);
                             for (char& ch : locale)
                                 if (ch == '.' || ch == '-') ch = '_';
                             return std::string(std::get<0>(info.param).label) + "_" + locale;
                         });

// Run by root (as in containers), the program shows reports: the browser
// runs without its sandbox then, which Chromium would otherwise refuse by
// ending the whole program. The real program opens a log and shows the
// newest report of its reports folder (QVX_EXIT_AFTER_OPEN=report), with no
// sandbox setting of the caller's.
TEST(StartupAsRoot, ShowsReports) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const QString bin = qEnvironmentVariable("QVX_BIN_DIR");
    if (bin.isEmpty() || !QFileInfo(bin + "/Quarvex3").isExecutable()) GTEST_SKIP() << "no Quarvex3 in QVX_BIN_DIR";
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/program/Quarvex3";
    QDir().mkpath(tmp.path() + "/program/REPORTS");
    ASSERT_TRUE(QFile::copy(bin + "/Quarvex3", program));
    const FileSet files = SampleLog();
    ASSERT_TRUE(WriteFile(tmp.path() + "/program/SYSTEMS/004-01.xml", files.at("004-01.xml")));
    std::vector<ZipMember> list;
    for (const auto& [n, content] : files) list.push_back({n, content, true});
    ASSERT_TRUE(WriteFile(tmp.path() + "/log.qvd", MakeZip(list)));
    ASSERT_TRUE(WriteFile(tmp.path() + "/program/REPORTS/report.htm",
                          "<html><head><title>report</title></head><body><p>report</p></body></html>"));

    const std::string dir = QFile::encodeName(tmp.path()).toStdString();
    const std::string home = dir + "/home";
    const RunResult r =
        runWithBytes(QFile::encodeName(program).toStdString(), dir + "/log.qvd", dir,
                     {"QVX_EXIT_AFTER_OPEN=report", "QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS",
                      "QT_QPA_PLATFORM=offscreen", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                      "XDG_DATA_HOME=" + home + "/.local/share"});
    ASSERT_NE(r.exitCode, -1) << "the program did not end";
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("report shown: report.htm"), std::string::npos) << r.out << r.err;
    // The user is told why the browser runs without its sandbox.
    EXPECT_NE(r.err.find("sandbox"), std::string::npos) << r.err;
}

} // namespace
