// A report and the members of the log it is built from: the note of pages
// that sign.txt does not list is kept with the report.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "log_document.h"
#include "program_folder.h"
#include "report_builder.h"
#include "report_engine.h"
#include "report_layout.h"
#include "report_naming.h"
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
