// The reports of the main window ("Новый"): a report that cannot be
// written is said in the program's own box («Quarvex 3», the error icon),
// naming the file or folder and the system's reason, and leaves nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "main_window.h"
#include "modal_runner.h"
#include "report_support.h"
#include "report_wizard.h"
#include "settings_file.h"
#include "test_archives.h"
#include "viewer_test_support.h"

using namespace qvx;
using namespace qvx::test;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class ReportSupportTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureBrowserApp();
        prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
        settings = std::make_unique<TSettingsFile>(prog.IniPath());
        paths = std::make_unique<TAppPaths>(prog.Path(), QStringLiteral("Quarvex3"), prog.File("cfg"));
    }
    void TearDown() override { SetModalRunner({}); }

    // A log of report pages, open in a new window.
    std::unique_ptr<TfrmVadIdidev> openWindow() {
        std::vector<ZipMember> members;
        for (const auto& [n, content] : SampleReportLog()) members.push_back({n, content, true});
        const QString qvd = prog.File("log.qvd");
        EXPECT_TRUE(WriteFile(qvd, MakeZip(members)));
        auto w = std::make_unique<TfrmVadIdidev>(*settings, *paths);
        w->OpenLog(qvd);
        return w;
    }
    // The wizard answered with a report of that name.
    void answerWizard(const QString& name) {
        SetModalRunner([name](QDialog* d) {
            auto* wiz = qobject_cast<TfrmChooseRPform*>(d);
            if (!wiz) return int(QDialog::Rejected);
            wiz->edtRepFileName()->setText(name);
            wiz->btnNext()->click();
            wiz->btnNext()->click();
            wiz->btnNext()->click();
            return wiz->result();
        });
    }

    TProgramDir prog;
    std::unique_ptr<TSettingsFile> settings;
    std::unique_ptr<TAppPaths> paths;
};

} // namespace

TEST_F(ReportSupportTest, AReportThatCannotBeWrittenIsSaidInTheProgramsBox) {
    auto w = openWindow();
    ASSERT_FALSE(w->LogPath().isEmpty());
    // A file where the report's picture folder goes.
    const QString files = prog.File(U("REPORTS/Отчет.files"));
    QDir().mkpath(prog.File("REPORTS"));
    ASSERT_TRUE(WriteFile(files, "a file"));
    TRecordingBoxes boxes;
    answerWizard(U("Отчет"));
    EXPECT_FALSE(BuildReport(w.get()));
    // The warning that no table was loaded (answered «Да»), then the failure.
    ASSERT_EQ(boxes.Count(), 2) << boxes.Texts().join('|').toStdString();
    EXPECT_EQ(boxes.Boxes[0].Buttons, TMsgButtons::YesNo);
    const TRecordedBox& failed = boxes.Boxes[1];
    EXPECT_EQ(failed.Caption, U("Quarvex 3"));
    EXPECT_EQ(failed.Icon, TMsgIcon::Error);
    EXPECT_EQ(failed.Text, U("Не удалось создать папку ") + files + U("\n\r") +
                               QString::fromLocal8Bit(std::strerror(EEXIST)));
    EXPECT_FALSE(QFile::exists(prog.File(U("REPORTS/Отчет.htm"))));
    EXPECT_TRUE(QFileInfo(files).isFile());
}
