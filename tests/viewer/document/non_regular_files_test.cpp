// Files of a log that are no regular files (a FIFO, a link to /dev/zero, a
// socket, a folder, a dangling link), or a regular file that states no size
// and reads on far beyond every limit, on each road that reads them: the
// open, "Обновить" and the report. Every road goes on (or stops) as for a
// missing or unreadable file, with its message, never waits on a FIFO and
// never reads past its limit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "codepage_qt.h"
#include "frame_loader.h"
#include "frame_table.h"
#include "log_document.h"
#include "report_builder.h"
#include "report_engine.h"
#include "report_print.h"
#include "settings_file.h"
#include "test_archives.h"

using namespace qvx;
using namespace qvx::test;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Where the file made special lies.
enum class TPlace { Log, Systems, Program, Forms };

// Expected messages: "%1" stands for the special file's path; a text ending
// in "*" is followed by the system's reason.
using Texts = std::vector<const char*>;

struct SpecialMember {
    const char* label;
    const char* file;
    TPlace place;
    bool archiveLog;   // the log is an archive, made special between the open and the load
    Texts open;        // messages of the open (the outcome's texts)
    Texts endlessOpen; // the same when the file is a regular one that reads on (empty: as open)
    bool opens;        // the open goes on to the other roads
    Texts load;        // messages of "Обновить" on the data table
    int frames;        // frames it takes
    const char* reportError;  // nullptr: the report is written
    const char* reportText;   // what the written report holds from the style sheet
};

void PrintTo(const SpecialMember& m, std::ostream* os) { *os << m.label; }

const char* const kSheetOutput = "XSL:КС-55713-1К";

const SpecialMember kMembers[] = {
    {"RootFile", "root.xml", TPlace::Log, false, {"Ошибка чтения файла %1"}, {"Ошибка чтения файла\n\r%1"},
     false, {}, 0, nullptr, nullptr},
    {"SignFile", "sign.txt", TPlace::Log, false, {"Ошибка чтения цифровой подписи sign.txt"}, {}, false, {}, 0,
     nullptr, nullptr},
    {"ParamDescription", "004-01.xml", TPlace::Systems, false, {"Ошибка чтения файла описания прибора\n\r%1"}, {},
     true, {"Ошибка чтения файла описания прибора.\n\rСчитывание оперативных данных невозможно!"}, 0, nullptr,
     kSheetOutput},
    {"LongTermDocument", "data.xml", TPlace::Log, false, {"Ошибка чтения файла долговременной информации\n\r%1"}, {},
     true, {"Ошибка чтения файла долговременной информации.\n\rСчитывание оперативных данных невозможно!"}, 0,
     nullptr, kSheetOutput},
    {"FrameFile", "tpchr_001.xml", TPlace::Log, false, {}, {}, true, {"Файл данных не считан : \n\r%1"}, 2, nullptr,
     kSheetOutput},
    {"Archive", "log.qvd", TPlace::Log, true, {}, {}, true, {"Cannot open file \"%1\". *"}, 0, nullptr,
     kSheetOutput},
    {"StyleSheet", "sheet.xsl", TPlace::Program, false, {}, {}, true, {}, 5, nullptr, "ошибка обработки sheet.xsl"},
    {"ReportForm", "form.htm", TPlace::Forms, false, {}, {}, true, {}, 5, "Файл шаблона не найден: form.htm",
     nullptr},
};

const TSpecialFile kKinds[] = {TSpecialFile::Fifo,   TSpecialFile::DevZeroLink,  TSpecialFile::Socket,
                               TSpecialFile::Folder, TSpecialFile::DanglingLink, TSpecialFile::EndlessLink};

using Case = std::tuple<SpecialMember, TSpecialFile>;

class SpecialFiles : public testing::TestWithParam<Case> {
protected:
    QTemporaryDir tmp;
    QString program = tmp.path() + "/bin";
    QString logDir = tmp.path() + "/set";
    TAppPaths paths{program, "Quarvex3", tmp.path() + "/config"};
    TSettingsFile settings{program + "/Quarvex3.ini"};

    void SetUp() override {
        const FileSet files = SampleLog();
        WriteFiles(logDir, files);
        ASSERT_TRUE(WriteFile(program + "/SYSTEMS/004-01.xml", files.at("004-01.xml")));
        ASSERT_TRUE(WriteFile(program + "/sheet.xsl",
                              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                              "<xsl:output method=\"html\" encoding=\"UTF-8\"/><xsl:template match=\"/\">XSL:"
                              "<xsl:value-of select=\"Device/KranName/@val\"/></xsl:template></xsl:stylesheet>"));
        ASSERT_TRUE(WriteFile(program + "/RPFORMS/form.htm",
                              Cp1251("<html><body><#prib_name>|<#apply_xsl src=ROOT template=sheet.xsl>|"
                                     "<#data_table caption=Данные></body></html>")));
        std::vector<ZipMember> list;
        for (const auto& [n, c] : files) list.push_back({n, c, true});
        ASSERT_TRUE(WriteFile(logDir + "/log.qvd", MakeZip(list)));
    }

    QString placeOf(TPlace p) const {
        switch (p) {
        case TPlace::Log: return logDir;
        case TPlace::Systems: return program + "/SYSTEMS";
        case TPlace::Program: return program;
        case TPlace::Forms: return program + "/RPFORMS";
        }
        return QString();
    }
};

QStringList nonEmpty(const QStringList& texts) {
    QStringList out;
    for (const QString& t : texts)
        if (!t.isEmpty()) out << t;
    return out;
}

void expectTexts(const QStringList& actual, const Texts& expected, const QString& path, const char* road) {
    SCOPED_TRACE(road);
    ASSERT_EQ(actual.size(), qsizetype(expected.size())) << actual.join(" | ").toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QString want = U(expected[i]);
        if (want.contains(u"%1")) want = want.arg(path);
        if (want.endsWith(u'*'))
            EXPECT_TRUE(actual[qsizetype(i)].startsWith(want.chopped(1))) << actual[qsizetype(i)].toStdString();
        else
            EXPECT_EQ(actual[qsizetype(i)], want);
    }
}

TEST_P(SpecialFiles, EveryRoadGoesOnAsForAnUnreadableFile) {
    const auto& [m, kind] = GetParam();
    const QString path = placeOf(m.place) + "/" + U(m.file);
    if (!m.archiveLog && !MakeSpecialFile(path, kind)) GTEST_SKIP() << SpecialFileLabel(kind) << " cannot be made here";
    TWatchdog dog(QString("%1/%2").arg(m.label, SpecialFileLabel(kind)), 10,
                  kind == TSpecialFile::Fifo ? QStringList{path} : QStringList{});

    // The open.
    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(m.archiveLog ? path : logDir + "/root.xml");
    const Texts& openTexts = kind == TSpecialFile::EndlessLink && !m.endlessOpen.empty() ? m.endlessOpen : m.open;
    expectTexts(nonEmpty({out.Message, out.ParamMessage, out.LongTermMessage}), openTexts, path, "open");
    EXPECT_EQ(out.IsOk(), m.opens);
    if (!out.IsOk()) {
        EXPECT_FALSE(dog.Fired()) << "the open was still reading after 10 s";
        return;
    }
    if (m.archiveLog && !MakeSpecialFile(path, kind)) GTEST_SKIP() << SpecialFileLabel(kind) << " cannot be made here";

    // "Обновить" on the data table, the whole range.
    TFrameTable table(kDataTable);
    TFrameLoader loader(doc, table);
    const TTimeWindow all{QDateTime(QDate(2014, 1, 1), QTime(0, 0), Qt::UTC),
                          QDateTime(QDate(2014, 1, 31), QTime(0, 0), Qt::UTC)};
    const TLoadResult res = loader.Run({all, {}});
    expectTexts(nonEmpty(QStringList{res.Message, res.Exception} + res.Skipped), m.load, path, "load");
    EXPECT_EQ(res.Taken, m.frames);

    // The report of a report form: the tables as they are shown.
    TReportTagHandler handler(doc, paths);
    handler.SetTables({&table, {}}, {});
    const QString reportPath = program + "/REPORTS/report.htm";
    QDir().mkpath(program + "/REPORTS");
    const TReportBuildResult r = BuildReportFile(handler, {reportPath, nullptr, {}, program + "/RPFORMS", "form.htm"});
    if (m.reportError) {
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error, U(m.reportError));
        EXPECT_FALSE(QFile::exists(reportPath));
    } else {
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        QFile f(reportPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = FromCp1251(f.readAll());
        EXPECT_TRUE(html.contains(U(m.reportText))) << html.toStdString();
        EXPECT_EQ(html.count(U("<TR>\r\n<TD>")), m.frames);
    }
    EXPECT_FALSE(dog.Fired()) << "a road was still reading after 10 s";
}

// Every member with every kind; but an archive is read up to 4 GiB, too much
// for a test to read on.
std::vector<Case> cases() {
    std::vector<Case> out;
    for (const SpecialMember& m : kMembers)
        for (TSpecialFile kind : kKinds)
            if (!(m.archiveLog && kind == TSpecialFile::EndlessLink)) out.emplace_back(m, kind);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFiles, testing::ValuesIn(cases()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) + "_" +
                                    SpecialFileLabel(std::get<1>(info.param));
                         });

} // namespace

// ---------------------------------------------------------------- the settings file and a report's links

namespace {

// The kind of what stands at path (S_IFMT of lstat), or 0.
mode_t kindAt(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

struct SpecialSetting {
    TSpecialFile kind;
    QString reason;  // the reader's message, at the end of a write's
};

void PrintTo(const SpecialSetting& s, std::ostream* os) { *os << SpecialFileLabel(s.kind); }

const SpecialSetting kSettingKinds[] = {
    {TSpecialFile::Fifo, "Not a regular file"},
    {TSpecialFile::DevZeroLink, "Not a regular file"},
    {TSpecialFile::Socket, "Not a regular file"},
    {TSpecialFile::Folder, QString::fromLocal8Bit(std::strerror(EISDIR))},
    {TSpecialFile::EndlessLink, "The file is too large."},
};

class SpecialSettingsFile : public testing::TestWithParam<SpecialSetting> {};

} // namespace

// A settings file that is no regular file, or one that reads on: the viewer
// starts on the defaults without waiting or reading on, a write fails with
// the reader's message, and what stands there stays.
TEST_P(SpecialSettingsFile, TheDefaultsHoldAndAWriteSaysWhy) {
    const SpecialSetting& c = GetParam();
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/Quarvex3.ini";
    if (!MakeSpecialFile(path, c.kind)) GTEST_SKIP() << SpecialFileLabel(c.kind) << " cannot be made here";
    const mode_t kind = kindAt(path);
    TWatchdog dog(QString("settings/%1").arg(SpecialFileLabel(c.kind)), 10,
                  c.kind == TSpecialFile::Fifo ? QStringList{path} : QStringList{});
    TSettingsFile ini(path);
    EXPECT_EQ(ini.ReadString("COMMON", "Font", "Default"), "Default");
    EXPECT_FALSE(ini.WriteString("COMMON", "Font", "Arial"));
    EXPECT_TRUE(ini.LastError().endsWith(c.reason)) << ini.LastError().toStdString();
    ini.Reload();
    EXPECT_EQ(ini.ReadString("COMMON", "Font", "Default"), "Arial") << "the value is kept for the next write";
    EXPECT_FALSE(dog.Fired()) << "the settings file was waited on";
    EXPECT_EQ(kindAt(path), kind);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialSettingsFile, testing::ValuesIn(kSettingKinds),
                         [](const auto& info) { return std::string(SpecialFileLabel(info.param.kind)); });

// A report that is no regular file: its rules allow the report itself and
// no style sheet, and no time is spent waiting on it.
TEST(SpecialReportFile, ItsRulesAreMadeWithoutWaiting) {
    for (const TSpecialFile kind : kKinds) {
        SCOPED_TRACE(SpecialFileLabel(kind));
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/report.htm";
        if (!MakeSpecialFile(path, kind)) continue;
        TWatchdog dog(QString("report rules/%1").arg(SpecialFileLabel(kind)), 10,
                      kind == TSpecialFile::Fifo ? QStringList{path} : QStringList{});
        const TReportFileRules rules = TReportFileRules::ForReport(path);
        EXPECT_TRUE(rules.Allows(path));
        EXPECT_FALSE(rules.Allows(tmp.path() + "/other.css"));
        EXPECT_FALSE(dog.Fired()) << "the report was waited on";
    }
}
