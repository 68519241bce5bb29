// A report and the members of the log it is built from: the note of pages
// that sign.txt does not list is kept with the report, and the files that
// sign.txt lists and the log lacks are named before the report is built.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "codepage_qt.h"
#include "log_document.h"
#include "output_limits.h"
#include "program_folder.h"
#include "report_builder.h"
#include "report_engine.h"
#include "report_layout.h"
#include "report_naming.h"
#include "report_wizard_logic.h"
#include "test_archives.h"

using namespace qvx;
using namespace qvx::test;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class ReportMembers : public ProgramFolderTest {
protected:
    TLogDocument doc{settings, paths};

    void SetUp() override {
        ProgramFolderTest::SetUp();
        QDir().mkpath(Reports());
    }
    QString Reports() const { return program + "/REPORTS"; }

    // Opens the log and builds the report of its chosen pages under name.
    TReportBuildResult build(const FileSet& files, const QString& name, QList<int> chosen = {0, 1}) {
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        EXPECT_TRUE(out.IsOk()) << out.Message.toStdString();
        const auto layout = ReadReportLayout(doc);
        EXPECT_TRUE(layout);
        TReportTagHandler h(doc, paths);
        TReportRequest req;
        req.ReportPath = ReportPathOf(Reports(), name);
        req.Layout = layout.get();
        req.ChosenPages = chosen;
        return BuildReportFile(h, req);
    }
    QString NoteFile(const QString& name) const { return Reports() + "/" + name + ".files/signature-note.txt"; }
};

} // namespace

// A report of pages that sign.txt does not list keeps its note in its
// picture folder, where a later session finds it; the same report built
// again from listed pages loses it, and a report of listed pages has none.
TEST_F(ReportMembers, TheNoteOfUnlistedPagesIsKeptWithTheReport) {
    FileSet other = SampleReportLog();
    SignCoreOnly(other);
    const FileSet own = SampleReportLog();
    const QString name = U("Отчет");

    TReportBuildResult r = build(other, name);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.PagesUnsigned);
    EXPECT_TRUE(QFileInfo(NoteFile(name)).isFile());
    EXPECT_EQ(QString::fromStdString(ReadFile(NoteFile(name))).trimmed(),
              U("Страницы этого отчета не защищены цифровой подписью журнала: их содержание могло быть изменено"));

    r = build(own, name);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(r.PagesUnsigned);
    EXPECT_FALSE(QFileInfo::exists(NoteFile(name)));
    EXPECT_TRUE(QFileInfo(Reports() + "/" + name + ".htm").isFile());

    r = build(own, U("Свой"));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(NoteFile(U("Свой"))));
}

// A report of listed pages built under the name of one of unlisted pages
// whose file cannot be written: the older report stays as it was, and so
// does its note.
TEST_F(ReportMembers, AReportThatCannotBeWrittenLeavesTheOlderReportItsNote) {
    FileSet other = SampleReportLog();
    SignCoreOnly(other);
    const QString name = U("Отчет");
    const TReportBuildResult r = build(other, name);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    ASSERT_TRUE(QFileInfo(NoteFile(name)).isFile());
    const std::string before = ReadFile(Reports() + "/" + name + ".htm");
    const QString own = archive(SampleReportLog(), "own.qvd");
    // No file may grow beyond 64 bytes: the report cannot be written.
    const std::string answer = run_with_file_size_limit(64, [&] {
        if (!doc.LoadLog(own).IsOk()) return std::string("not opened");
        const auto layout = ReadReportLayout(doc);
        if (!layout) return std::string("no layout");
        TReportTagHandler h(doc, paths);
        TReportRequest req;
        req.ReportPath = ReportPathOf(Reports(), name);
        req.Layout = layout.get();
        req.ChosenPages = {0, 1};
        const TReportBuildResult r = BuildReportFile(h, req);
        return r.Ok ? std::string("written") : r.Error.toStdString();
    });
    EXPECT_NE(answer, "not opened");
    EXPECT_NE(answer, "no layout");
    EXPECT_NE(answer, "written");
    EXPECT_NE(answer, "child ended abnormally");
    EXPECT_EQ(ReadFile(Reports() + "/" + name + ".htm"), before);
    EXPECT_TRUE(QFileInfo(NoteFile(name)).isFile());
}

// A report file that sign.txt lists and the log lacks: before the report is
// built, the box that says what it lacks names it (a page by its file and
// title); what the report does not take (a page not chosen, the break of a
// report of one page) is not named. In the report, a lacking style file
// leaves no link into the reports folder, and a lacking style sheet is not
// replaced by one of the program's folder. A file the report looks for by
// its name, with case, is lacking as well when it was moved into a folder
// of the archive or renamed in capitals.
TEST_F(ReportMembers, AReportNamesTheListedFilesTheLogLacksBeforeItIsBuilt) {
    struct Case {
        const char* label;
        std::vector<std::string> erased;
        QList<int> chosen;
        QStringList named;
        std::vector<std::pair<std::string, std::string>> renamed{};  // member, its new name
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {0, 1}, {}},
        {"the title page", {"front_page.htm"}, {0, 1}, {U("front_page.htm («Титульный лист»)")}},
        {"a table page", {"std_table_opr.htm"}, {0, 1}, {U("std_table_opr.htm («Таблица оперативных данных»)")}},
        {"a page not chosen", {"std_param_list.htm"}, {0, 1}, {}},
        {"the head", {"std_head.htm"}, {0, 1}, {U("std_head.htm")}},
        {"the break", {"std_pagebreak.htm"}, {0, 1}, {U("std_pagebreak.htm")}},
        {"the break of a report of one page", {"std_pagebreak.htm"}, {1}, {}},
        {"the tail", {"std_tail.htm"}, {0, 1}, {U("std_tail.htm")}},
        {"the style file", {"std_styles.css"}, {0, 1}, {U("std_styles.css")}},
        {"a style sheet", {"std_report_header.xsl"}, {0, 1}, {U("std_report_header.xsl")}},
        {"a style sheet and the title page that applies it", {"std_report_header.xsl", "front_page.htm"}, {0, 1},
         {U("front_page.htm («Титульный лист»)")}},
        {"the style file moved into a folder", {}, {0, 1}, {U("std_styles.css")},
         {{"std_styles.css", "old/std_styles.css"}}},
        {"the style file renamed in capitals", {}, {0, 1}, {U("std_styles.css")}, {{"std_styles.css", "STD_STYLES.CSS"}}},
        {"a style sheet renamed in capitals", {}, {0, 1}, {U("std_report_header.xsl")},
         {{"std_report_header.xsl", "STD_REPORT_HEADER.XSL"}}},
        {"the title page moved into a folder", {}, {0, 1}, {U("front_page.htm («Титульный лист»)")},
         {{"front_page.htm", "old\\front_page.htm"}}},
    };
    // A sheet of that name in the program's folder takes no lacking one's place.
    WriteFile(program + "/std_report_header.xsl", SampleReportLog().at("std_report_header.xsl"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileSet files = SampleReportLog();
        std::vector<std::string> lost = c.erased;
        for (const std::string& name : c.erased) files.erase(name);
        for (const auto& [from, to] : c.renamed) {
            files[to] = files.at(from);
            files.erase(from);
            lost.push_back(from);
        }
        ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
        const auto layout = ReadReportLayout(doc);
        ASSERT_TRUE(layout);
        EXPECT_FALSE(layout->Missing);
        TReportTagHandler h(doc, paths);
        TReportRequest req;
        req.Layout = layout.get();
        req.ChosenPages = c.chosen;
        QString text;
        ASSERT_TRUE(ReportPageText(h, req, text));
        const QStringList named = MissingReportFiles(doc, *layout, c.chosen, text);
        EXPECT_EQ(named, c.named);
        const QString warning = ReportCoverageWarning(ReportSourcesOf(text), TReportRows(), {}, {}, {}, {}, {}, named);
        if (c.named.isEmpty()) {
            EXPECT_FALSE(warning.contains(U("sign.txt"))) << warning.toStdString();
        } else {
            EXPECT_TRUE(warning.contains(U("В журнале нет файлов отчета, перечисленных в его цифровой подписи "
                                           "sign.txt; в отчет они не войдут:\r\n") +
                                         c.named.join(U("\r\n"))))
                << warning.toStdString();
        }

        const TReportBuildResult r = build(files, U("Отчет"), c.chosen);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        const QString html = FromCp1251(QByteArray::fromStdString(ReadFile(Reports() + U("/Отчет.htm"))));
        EXPECT_FALSE(html.contains(U("<link"))) << html.toStdString();
        EXPECT_EQ(html.contains(U("<style")), std::find(lost.begin(), lost.end(), "std_styles.css") == lost.end() &&
                                                  std::find(lost.begin(), lost.end(), "std_head.htm") == lost.end())
            << html.toStdString();
        if (c.named == QStringList{U("std_report_header.xsl")}) {
            EXPECT_TRUE(html.contains(U("ошибка обработки std_report_header.xsl"))) << html.toStdString();
            EXPECT_FALSE(html.contains(U("crane 12345"))) << html.toStdString();
        }
    }
}

// The report layout that sign.txt lists and the log lacks offers no pages:
// it is known as missing (the report says so and is not offered); so is one
// moved into a folder of the archive or renamed in capitals.
TEST_F(ReportMembers, ALayoutTheLogLacksIsKnownAsMissing) {
    const struct {
        const char* label;
        std::string renamed;  // empty: taken out
    } cases[] = {{"taken out", ""}, {"moved into a folder", "old/std_report.xml"}, {"renamed in capitals", "STD_REPORT.XML"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FileSet files = SampleReportLog();
        if (!c.renamed.empty()) files[c.renamed] = files.at("std_report.xml");
        files.erase("std_report.xml");
        ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
        const auto layout = ReadReportLayout(doc);
        ASSERT_TRUE(layout);
        EXPECT_TRUE(layout->Missing);
        EXPECT_TRUE(layout->Pages.isEmpty());
        // Of another producer, whose sign.txt never listed it: not missing.
        SignCoreOnly(files);
        ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
        EXPECT_FALSE(ReadReportLayout(doc)->Missing);
    }
}

// A report file of the archive that cannot be read (its CRC fails, or it is
// larger than a page may be) ends the report with the reader's error naming
// it, whether sign.txt lists it or not: never a report without it (nor a
// link into the reports folder for a style file). A layout that cannot be
// read offers no pages and says why.
TEST_F(ReportMembers, AReportFileThatCannotBeReadEndsTheReportWithItsError) {
    struct Case {
        const char* label;
        std::string name;
        bool tooLarge = false;
    };
    const Case cases[] = {
        {"the style file", "std_styles.css"},
        {"the title page", "front_page.htm"},
        {"a style sheet", "std_report_header.xsl"},
        {"the head", "std_head.htm"},
        {"the style file larger than a page may be", "std_styles.css", true},
    };
    // An archive of the files in which one member fails to be read.
    auto damaged = [this](const FileSet& files, const std::string& bad, bool tooLarge) {
        std::vector<ZipMember> list;
        for (const auto& [n, c] : files) {
            if (n == bad && tooLarge) {
                list.push_back(RepeatedMember(n, ' ', std::uint64_t(2) << 20));
                continue;
            }
            ZipMember m{n, c, true};
            if (n == bad) m.crc = 0x12345678u;
            list.push_back(m);
        }
        const QString path = tmp.path() + "/damaged.qvd";
        WriteFile(path, MakeZip(list));
        return path;
    };
    for (const bool everyMember : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (everyMember ? " (listed)" : " (another producer's)"));
            QFile::remove(Reports() + U("/Отчет.htm"));
            FileSet files = SampleReportLog();
            if (!everyMember) SignCoreOnly(files);
            ASSERT_TRUE(doc.LoadLog(damaged(files, c.name, c.tooLarge)).IsOk());
            const auto layout = ReadReportLayout(doc);
            ASSERT_TRUE(layout);
            EXPECT_TRUE(layout->ReadError.isEmpty());
            TReportTagHandler h(doc, paths);
            TReportRequest req;
            req.ReportPath = ReportPathOf(Reports(), U("Отчет"));
            req.Layout = layout.get();
            req.ChosenPages = {0, 1};
            const TReportBuildResult r = BuildReportFile(h, req);
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.Error, U("CRC Error in \"%1\".").arg(QString::fromStdString(c.name)));
            EXPECT_FALSE(QFileInfo::exists(Reports() + U("/Отчет.htm")));
        }
        SCOPED_TRACE(everyMember ? "the layout (listed)" : "the layout (another producer's)");
        FileSet files = SampleReportLog();
        if (!everyMember) SignCoreOnly(files);
        ASSERT_TRUE(doc.LoadLog(damaged(files, "std_report.xml", false)).IsOk());
        const auto layout = ReadReportLayout(doc);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->ReadError, U("CRC Error in \"std_report.xml\"."));
        EXPECT_TRUE(layout->Pages.isEmpty());
        EXPECT_FALSE(layout->Missing);
        TReportTagHandler h(doc, paths);
        TReportRequest req;
        req.ReportPath = ReportPathOf(Reports(), U("Отчет"));
        req.Layout = layout.get();
        const TReportBuildResult r = BuildReportFile(h, req);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error, layout->ReadError);
    }
}

// The names a box lists one a line come from the log: a line break in one
// would make it two names, a direction mark or override would turn the
// text after it around. They are shown with such characters as "_": the
// lacking files before a report (a page's title from the layout, a sheet's
// name from a page), and the members that sign.txt lists at the open.
// (A page's text is windows-1251: no direction mark in a sheet's name.)
TEST_F(ReportMembers, NamesThatABoxListsALineEachStayOneLine) {
    struct Case {
        const char* label;
        std::string title;  // of the title page, as the layout writes it
        std::string sheet;  // as the title page names it
        QString named;      // what the box says of the title page, or of the sheet
    };
    const std::vector<Case> cases = {
        {"a line break in a page's title", "Титульный&#10;лист", "", U("front_page.htm («Титульный_лист»)")},
        {"CR LF in a page's title", "Титульный&#13;&#10;std_tail.htm", "",
         U("front_page.htm («Титульный__std_tail.htm»)")},
        {"an override in a page's title", "&#x202E;тсил йыньлутиТ", "", U("front_page.htm («_тсил йыньлутиТ»)")},
        {"an isolate and a mark in a page's title", "A&#x2067;B&#x200F;C&#x85;D", "", U("front_page.htm («A_B_C_D»)")},
        {"a line break in a sheet's name", "Титульный лист", "x\r\nstd_tail.htm/std_report_header.xsl",
         U("x__std_tail.htm/std_report_header.xsl")},
        {"a control character in a sheet's name", "Титульный лист", "\x1C" "x/std_report_header.xsl",
         U("_x/std_report_header.xsl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileSet files = SampleReportLog();
        std::string& layout = files.at("std_report.xml");
        const std::string title = Cp1251("Титульный лист");
        const auto at = layout.find(title);
        ASSERT_NE(at, std::string::npos);
        layout.replace(at, title.size(), Cp1251(c.title));
        if (!c.sheet.empty()) files.at("front_page.htm") += "<#apply_xsl src=root template=\"" + c.sheet + "\">";
        Resign(files);
        if (c.sheet.empty()) files.erase("front_page.htm");
        ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
        const auto read = ReadReportLayout(doc);
        ASSERT_TRUE(read);
        TReportTagHandler h(doc, paths);
        TReportRequest req;
        req.Layout = read.get();
        req.ChosenPages = {0};
        QString text;
        ASSERT_TRUE(ReportPageText(h, req, text));
        EXPECT_EQ(MissingReportFiles(doc, *read, req.ChosenPages, text).join(U("|")).toStdString(),
                  c.named.toStdString());
    }
}

// At the open: a name that sign.txt lists holds a control character.
TEST_F(ReportMembers, ListedMembersTheLogLacksAreSaidALineEach) {
    for (const char* name : {"a\x0B" "b.htm", "a\x0C" "b.htm", "a\x1C" "b.htm", "a\x7F" "b.htm"}) {
        SCOPED_TRACE(name);
        FileSet files = SampleReportLog();
        files[name] = "<p>x</p>";
        Resign(files);
        files.erase(name);
        const TLoadLogOutcome out = doc.LoadLog(archive(files));
        ASSERT_TRUE(out.IsOk());
        const QStringList lines = out.MissingMessage.split(U("\n\r"));
        ASSERT_EQ(lines.size(), 2) << out.MissingMessage.toStdString();
        EXPECT_EQ(lines.at(1), FromCp1251(QByteArray(name)).replace(1, 1, u'_'));
    }
}
