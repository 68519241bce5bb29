// The report window and the new-report wizard offscreen: the list of
// reports, its order and deletion, the page setup values, the wizard's
// steps, and a report shown in the browser without running its script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QPointer>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QWebEngineProfile>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QKeyEvent>
#include <QTest>
#include <QTranslator>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWindow>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "codepage_qt.h"
#include "frame_table.h"
#include "grid_filter_frame.h"
#include "main_window.h"
#include "modal_runner.h"
#include "log_document.h"
#include "report_builder.h"
#include "report_engine.h"
#include "report_layout.h"
#include "report_support.h"
#include "report_window.h"
#include "report_wizard.h"
#include "pdf_overlay.h"
#include "browser_wait.h"
#include "page_setup.h"
#include "report_preview.h"
#include "report_printing.h"
#include "report_sheets.h"
#include "settings_file.h"
#include "startup.h"
#include "test_archives.h"
#include "viewer_test_support.h"
#include "xsl_faults.h"
#include "xsl_producer.h"

using namespace qvx;
using namespace qvx::test;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The text of the page the view shows, once it has some (empty when none
// came within ms). The page answers every request, also those still open
// when it goes (with an empty text, maybe after this has returned and the
// caller's strings are gone): the text the answers go into is theirs.
QString ShownText(QWebEngineView* view, int ms) {
    const auto text = std::make_shared<QString>();
    WaitFor(
        [&] {
            view->page()->toPlainText([text](const QString& t) { *text = t; });
            return !text->isEmpty();
        },
        ms);
    return *text;
}

QStringList Captions(const QTreeWidget* lv) {
    QStringList out;
    for (int i = 0; i < lv->topLevelItemCount(); ++i) out << lv->topLevelItem(i)->text(0);
    return out;
}

class ReportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureBrowserApp();
        settings = std::make_unique<TSettingsFile>(prog.IniPath());
        paths = std::make_unique<TAppPaths>(prog.Path(), QStringLiteral("Quarvex3"), prog.File("cfg"));
    }
    void TearDown() override { SetModalRunner({}); }
    QString Reports() const { return prog.File("REPORTS"); }
    void Report(const char* name, const QDateTime& time) {
        const QString path = Reports() + '/' + U(name) + ".htm";
        WriteBytes(path, Cp1251(U("<html><head><title>Отчет</title></head><body>x</body></html>")));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }

    TProgramDir prog;
    std::unique_ptr<TSettingsFile> settings;
    std::unique_ptr<TAppPaths> paths;
};

// The «Дата» column writes a report's date and time the viewer's way, in
// its own language, whatever the locale of the system or the program.
TEST_F(ReportWindowTest, ListDatesAreWrittenTheViewersWay) {
    const QLocale before;
    Report("Альфа", QDateTime(QDate(2010, 5, 31), QTime(9, 30)));
    for (const QLocale& system : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(system.name().toStdString());
        QLocale::setDefault(system);
        TfrmHTMLReport w(*settings, *paths);
        w.show();
        QTreeWidget* lv = w.lvReportDir();
        ASSERT_EQ(lv->topLevelItemCount(), 1);
        EXPECT_EQ(lv->topLevelItem(0)->text(1), QStringLiteral("31.05.2010 09:30"));
    }
    QLocale::setDefault(before);
}

TEST_F(ReportWindowTest, ListsSortsAndDeletesReports) {
    Report("Бета", QDateTime(QDate(2024, 2, 1), QTime(10, 0)));
    Report("Альфа", QDateTime(QDate(2024, 2, 1), QTime(10, 1)));
    Report("Гамма", QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
    WriteBytes(Reports() + U("/Бета.files/chart.png"), "png");
    WriteBytes(Reports() + "/other.txt", "x");

    TfrmHTMLReport w(*settings, *paths);
    EXPECT_EQ(w.windowTitle(), U("Формирование отчетов"));
    w.show();
    QTreeWidget* lv = w.lvReportDir();
    EXPECT_EQ(lv->headerItem()->text(0), U("Имя"));
    EXPECT_EQ(lv->headerItem()->text(1), U("Дата"));
    EXPECT_EQ(Captions(lv), (QStringList{U("Альфа"), U("Бета"), U("Гамма")}));  // newest first
    w.lvReportDirColumnClick(1);
    EXPECT_EQ(Captions(lv), (QStringList{U("Гамма"), U("Бета"), U("Альфа")}));
    w.lvReportDirColumnClick(0);
    EXPECT_EQ(Captions(lv), (QStringList{U("Альфа"), U("Бета"), U("Гамма")}));
    w.lvReportDirColumnClick(0);
    EXPECT_EQ(Captions(lv), (QStringList{U("Гамма"), U("Бета"), U("Альфа")}));

    lv->topLevelItem(1)->setSelected(true);  // Бета
    EXPECT_EQ(w.N1()->text(), U("Удалить выделенные"));
    w.N1()->trigger();
    EXPECT_EQ(Captions(lv), (QStringList{U("Гамма"), U("Альфа")}));
    EXPECT_FALSE(QFile::exists(Reports() + U("/Бета.htm")));
    EXPECT_FALSE(QFileInfo::exists(Reports() + U("/Бета.files")));
    EXPECT_TRUE(QFile::exists(Reports() + U("/Альфа.htm")));
    EXPECT_EQ(w.N2()->text(), U("Удалить все"));
    w.N2()->trigger();
    EXPECT_EQ(lv->topLevelItemCount(), 0);
    EXPECT_FALSE(QFile::exists(Reports() + U("/Альфа.htm")));
    EXPECT_TRUE(QFile::exists(Reports() + "/other.txt"));
}

TEST_F(ReportWindowTest, PageSetupValuesWhileTheWindowExists) {
    settings->WriteString(U("PageSetup"), U("footer"), U("own footer"));
    settings->WriteString(U("PageSetup"), U("header"), U("own header"));
    {
        TfrmHTMLReport w(*settings, *paths);
        TSettingsFile during(prog.IniPath());
        EXPECT_EQ(during.ReadString(U("PageSetup"), U("footer")), U("&b&p"));
        EXPECT_EQ(during.ReadString(U("PageSetup"), U("header")), QString());
        EXPECT_EQ(during.ReadString(U("PageSetup"), U("margin_left")), U("0.4"));
    }
    TSettingsFile after(prog.IniPath());
    EXPECT_EQ(after.ReadString(U("PageSetup"), U("footer")), U("own footer"));
    EXPECT_EQ(after.ReadString(U("PageSetup"), U("header")), U("own header"));
}

TEST_F(ReportWindowTest, ShowsAReportWithoutRunningItsScript) {
    const QString path = Reports() + "/s.htm";
    WriteBytes(path, Cp1251(U("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                              "<title>Отчет</title></head><body>"
                              "<script>document.title='script ran';</script>"
                              "<img src=\"http://127.0.0.1:9/x.png\"></body></html>")));
    TfrmHTMLReport w(*settings, *paths);
    w.resize(800, 600);
    w.show();
    EXPECT_FALSE(w.Navigated());
    QString location;
    QObject::connect(&w, &TfrmHTMLReport::NavigateComplete, [&](const QString& l) { location = l; });
    w.lvReportDirClick(w.lvReportDir()->topLevelItem(0));
    ASSERT_TRUE(WaitFor([&] { return w.Navigated(); }, 60000));
    EXPECT_EQ(w.property("navigated").toBool(), true);
    WaitFor([&] { return !location.isEmpty() && location == w.WebBrowser()->title(); }, 5000);
    EXPECT_EQ(w.LocationName(), U("Отчет"));
}

TEST_F(ReportWindowTest, WizardStepsWithALayout) {
    TCustomReportLayout layout;
    const char* titles[] = {"Титульный лист", "Таблица оперативных данных", "Таблица перегрузок",
                            "График оперативных данных", "Приложение. Список параметров прибора"};
    for (int i = 0; i < 5; ++i) {
        TTitleFileNamePair p;
        p.PageTitle = U(titles[i]);
        p.PageFile = QStringLiteral("p%1.htm").arg(i);
        p.Selected = i == 0 || i == 1 || i == 4;
        layout.Pages << p;
    }
    TRecordingBoxes boxes;
    TfrmChooseRPform wiz(&layout, prog.File("RPFORMS"), Reports());
    EXPECT_EQ(wiz.windowTitle(), U("Формирование отчета"));
    EXPECT_TRUE(wiz.rbAll()->isChecked());
    EXPECT_EQ(wiz.lblStep()->text(), U("Шаг 1. Выбор периода времени"));
    EXPECT_FALSE(wiz.btnPrev()->isEnabled());
    EXPECT_TRUE(wiz.lvRPforms()->isHidden());
    EXPECT_EQ(wiz.CheckedPages(), (QList<int>{0, 1, 4}));
    wiz.btnNext()->click();
    EXPECT_EQ(wiz.Step(), 1);
    EXPECT_FALSE(wiz.pnlStepBrowseForms()->isHidden());
    for (int i = 0; i < 5; ++i) wiz.clbRPtemplates()->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(wiz.btnNext()->isEnabled());
    wiz.clbRPtemplates()->item(3)->setCheckState(Qt::Checked);
    EXPECT_TRUE(wiz.btnNext()->isEnabled());
    wiz.btnNext()->click();
    EXPECT_EQ(wiz.btnNext()->text(), U("Завершить"));
    EXPECT_FALSE(wiz.btnNext()->isEnabled());
    wiz.edtRepFileName()->setText(U("Отчет"));
    // Back to the start and forward again keeps the choices.
    wiz.btnPrev()->click();
    wiz.btnPrev()->click();
    EXPECT_EQ(wiz.Step(), 0);
    EXPECT_EQ(wiz.btnNext()->text(), U("&Далее >"));
    wiz.btnNext()->click();
    wiz.btnNext()->click();
    EXPECT_EQ(wiz.CheckedPages(), (QList<int>{3}));
    EXPECT_EQ(wiz.edtRepFileName()->text(), U("Отчет"));
    // An existing report: No keeps the wizard open, Yes closes it with OK.
    WriteBytes(Reports() + U("/Отчет.htm"), "x");
    boxes.Answers = {false, true};
    wiz.btnNext()->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Boxes[0].Caption, U("Предупреждение"));
    EXPECT_EQ(boxes.Boxes[0].Text, U("Файл с таким именем уже существует в каталоге отчетов\r\nПерезаписать его ?"));
    EXPECT_EQ(wiz.result(), 0);
    EXPECT_EQ(wiz.Step(), 2);
    wiz.btnNext()->click();
    EXPECT_EQ(wiz.result(), int(QDialog::Accepted));
    EXPECT_EQ(wiz.ReportPath(), Reports() + U("/Отчет.htm"));
}

TEST_F(ReportWindowTest, WizardWithoutLayoutListsReportForms) {
    WriteBytes(prog.File("RPFORMS/b.htm"), "x");
    WriteBytes(prog.File("RPFORMS/a.HTM"), "x");
    WriteBytes(prog.File("RPFORMS/c.html"), "x");
    TRecordingBoxes boxes;
    TfrmChooseRPform wiz(nullptr, prog.File("RPFORMS"), Reports());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(wiz.clbRPtemplates()->isHidden());
    ASSERT_EQ(wiz.lvRPforms()->count(), 2);
    EXPECT_EQ(wiz.lvRPforms()->item(0)->text(), U("a.HTM"));
    wiz.btnNext()->click();
    EXPECT_FALSE(wiz.btnNext()->isEnabled());
    wiz.lvRPforms()->item(1)->setSelected(true);
    EXPECT_TRUE(wiz.btnNext()->isEnabled());
    EXPECT_EQ(wiz.SelectedForm(), U("b.htm"));

    TfrmChooseRPform none(nullptr, prog.File("NOFORMS"), Reports());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Boxes[0].Caption, U("Регистратор"));
    EXPECT_EQ(boxes.Boxes[0].Text, U("Ошибка поиска шаблонов отчетов"));
}

TEST_F(ReportWindowTest, NewReportFromTheMainWindow) {
    const QString host = BinDir() + "/qvbconv";
    if (BinDir().isEmpty() || !QFile::exists(host)) GTEST_SKIP() << "qvbconv not built";
    QTemporaryDir logs;
    const QString dump = logs.path() + "/crane.qvb", qvd = logs.path() + "/crane.qvd";
    ASSERT_TRUE(qvx::test::Run(BinDir() + "/qvbsample", {"004-01", dump, "30", "3"}));
    ASSERT_TRUE(qvx::test::Run(host, {dump, "-o", qvd, "--kits", BinDir() + "/kits"}));

    prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
    TSettingsFile ini(prog.IniPath());
    TfrmVadIdidev w(ini, *paths);
    w.OpenLog(qvd);
    ASSERT_FALSE(w.LogPath().isEmpty());
    // "Обновить" on the data table: its rows go into the report.
    w.btnGOClick(w.DataGridFilter());
    const int frames = w.DataGridFilter()->Table().FrameCount();
    bool ran = false;
    SetModalRunner([&](QDialog* d) {
        auto* wiz = qobject_cast<TfrmChooseRPform*>(d);
        if (!wiz) return int(QDialog::Rejected);
        ran = true;
        EXPECT_TRUE(wiz->lblNewDetails()->text().endsWith(U("\r\n\r\ncrane.qvd")));
        wiz->edtRepFileName()->setText(U("Мой отчет"));
        wiz->btnNext()->click();
        wiz->btnNext()->click();
        wiz->btnNext()->click();
        return wiz->result();
    });
    ASSERT_TRUE(BuildReport(&w));
    EXPECT_TRUE(ran);
    const QString path = prog.File(U("REPORTS/Мой отчет.htm"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QFileInfo(prog.File(U("REPORTS/Мой отчет.files"))).isDir());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = FromCp1251(f.readAll());
    EXPECT_TRUE(html.contains(U("Таблица аналоговых параметров")));
    EXPECT_TRUE(html.contains(U("<caption>Таблица оперативных данных</caption>")));
    EXPECT_GT(frames, 0);
    EXPECT_EQ(html.count(U("<TR>\r\n<TD>")), frames);
    auto* rw = qobject_cast<TfrmHTMLReport*>(w.ReportWindow());
    ASSERT_NE(rw, nullptr);
    EXPECT_FALSE(rw->isHidden());
    EXPECT_TRUE(Captions(rw->lvReportDir()).contains(U("Мой отчет")));
    EXPECT_EQ(w.aReport()->text(), U("Документ"));
    ASSERT_TRUE(WaitFor([&] { return rw->Navigated(); }, 60000));
    w.UpdateActions();
    EXPECT_TRUE(w.aReportPrint()->isEnabled());
}

// A member that sign.txt lists and the log lacks: said when the log opens,
// and named again, with what the report then lacks, before the report is
// built (where «Нет» goes back to the wizard, and no report is written). A
// lacking report layout offers no report at all.
TEST_F(ReportWindowTest, AListedFileTheLogLacksIsSaidAtTheOpenAndBeforeTheReport) {
    struct Case {
        const char* erased;
        const char* named;  // in the box before the report; null: no report is offered
    };
    const Case cases[] = {
        {"front_page.htm", "front_page.htm («Титульный лист»)"},
        {"std_styles.css", "std_styles.css"},
        {"std_report.xml", nullptr},
    };
    prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
    TSettingsFile ini(prog.IniPath());
    QTemporaryDir logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.erased);
        FileSet files = SampleReportLog();
        files.erase(c.erased);
        std::vector<ZipMember> members;
        for (const auto& [n, content] : files) members.push_back({n, content, true});
        const QString qvd = logs.filePath(U(c.erased) + ".qvd");
        WriteBytes(qvd, QByteArray::fromStdString(MakeZip(members)));

        TRecordingBoxes boxes;
        TfrmVadIdidev w(ini, *paths);
        w.OpenLog(qvd);
        ASSERT_FALSE(w.LogPath().isEmpty());
        ASSERT_EQ(boxes.Count(), 1) << boxes.Texts().join('|').toStdString();
        EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Error);
        EXPECT_EQ(boxes.Boxes[0].Text,
                  U("В журнале нет файлов, перечисленных в его цифровой подписи sign.txt:\n\r") + U(c.erased));

        boxes.Boxes.clear();
        boxes.Answers = {false};  // «Нет»: back to the wizard, which is then cancelled
        int wizards = 0;
        SetModalRunner([&](QDialog* d) {
            auto* wiz = qobject_cast<TfrmChooseRPform*>(d);
            if (!wiz || ++wizards > 1) return int(QDialog::Rejected);
            wiz->edtRepFileName()->setText(U("Неполный"));
            wiz->btnNext()->click();
            wiz->btnNext()->click();
            wiz->btnNext()->click();
            return wiz->result();
        });
        EXPECT_FALSE(BuildReport(&w));
        SetModalRunner({});
        ASSERT_EQ(boxes.Count(), 1) << boxes.Texts().join('|').toStdString();
        if (c.named) {
            EXPECT_EQ(wizards, 2);
            EXPECT_EQ(boxes.Boxes[0].Buttons, TMsgButtons::YesNo);
            EXPECT_TRUE(boxes.Boxes[0].Text.contains(U("В журнале нет файлов отчета, перечисленных в его цифровой "
                                                       "подписи sign.txt; в отчет они не войдут:\r\n") +
                                                     U(c.named)))
                << boxes.Boxes[0].Text.toStdString();
        } else {
            EXPECT_EQ(wizards, 0);
            EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Error);
            EXPECT_EQ(boxes.Boxes[0].Text,
                      U("В журнале нет файлов, перечисленных в его цифровой подписи sign.txt:\n\rstd_report.xml"));
        }
        EXPECT_FALSE(QFile::exists(Reports() + U("/Неполный.htm")));
    }
}

// ---------------------------------------------------------------- style sheets that take long

// A report whose style sheet runs long (one XPath call or one sort that no
// bound of steps sees): while it runs the window is served, a progress
// window names the sheet, and its «Отмена» ends the sheet's process; no
// report is written and nothing is said.
struct TSlowSheet {
    const char* Name;
    std::string Sheet;
    const char* Source;
    int SortNodes = 0;
};

void PrintTo(const TSlowSheet& s, std::ostream* os) { *os << s.Name; }

class ReportSlowSheetTest : public ReportWindowTest, public ::testing::WithParamInterface<TSlowSheet> {
protected:
    void TearDown() override {
        ResetXslLimits();
        ReportWindowTest::TearDown();
    }
};

TEST_P(ReportSlowSheetTest, TheWindowIsServedWithAProgressWhoseCancelEndsTheSheet) {
    const TSlowSheet& slow = GetParam();
    // No limit ends it before the cancel does.
    TXslLimits limits;
    limits.CpuMs = limits.WallMs = limits.SheetMs = 600'000;
    SetXslLimits(limits);
    FileSet files = SampleLog();
    if (slow.SortNodes > 0) AddSortNodes(files, slow.SortNodes);
    files = WithReportPage(files, "<h1>Отчет</h1>" + XslTag(slow.Source, "slow.xsl"), {{"slow.xsl", slow.Sheet}});
    QTemporaryDir logs;
    std::vector<ZipMember> members;
    for (const auto& [name, content] : files) members.push_back({name, content, true});
    const QString qvd = logs.filePath("slow.qvd");
    ASSERT_TRUE(WriteFile(qvd, MakeZip(members)));

    prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
    TSettingsFile ini(prog.IniPath());
    TfrmVadIdidev w(ini, *paths);
    w.OpenLog(qvd);
    ASSERT_FALSE(w.LogPath().isEmpty());
    TRecordingBoxes boxes;
    SetModalRunner([&](QDialog* d) {
        auto* wiz = qobject_cast<TfrmChooseRPform*>(d);
        if (!wiz) return int(QDialog::Rejected);
        wiz->edtRepFileName()->setText(U("Медленный"));
        for (int i = 0; i < 3; ++i) wiz->btnNext()->click();
        return wiz->result();
    });
    // The progress window, once it shows: the sheet's process is running,
    // the window names the sheet, and «Отмена» is pressed.
    QTimer look;
    bool pressed = false;
    std::size_t processes = 0;
    QString shownName;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (pressed || top->objectName() != QLatin1String("frmXslProgress") || !top->isVisible()) continue;
            auto* button = top->findChild<QPushButton*>(QStringLiteral("btnCancel"));
            auto* name = top->findChild<QLabel*>(QStringLiteral("lblName"));
            if (!button || !name) continue;
            pressed = true;
            processes = StyleSheetProcesses().size();
            shownName = name->text();
            EXPECT_EQ(button->text(), U("Отмена"));
            button->click();
        }
    });
    look.start(20);
    const bool built = BuildReport(&w);
    look.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(processes, 1u);
    EXPECT_EQ(shownName, U("slow.xsl"));
    EXPECT_FALSE(built);
    EXPECT_FALSE(QFile::exists(prog.File(U("REPORTS/Медленный.htm"))));
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
    EXPECT_TRUE(StyleSheetProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Sheets, ReportSlowSheetTest,
                         ::testing::Values(TSlowSheet{"ContainsWithA16KiBNeedle", ContainsOnALongString(16), "root"},
                                           TSlowSheet{"ContainsWithA64KiBNeedle", ContainsOnALongString(64), "root"},
                                           TSlowSheet{"SortOf131072NodesInTheWorstOrder", SortOfManyNodes(),
                                                      "data", 131072}),
                         [](const ::testing::TestParamInfo<TSlowSheet>& i) { return std::string(i.param.Name); });

// ---------------------------------------------------------------- printing

// A report as the kits' pages make it: sections separated by the page
// break lines (a rule and a line break of class "pagebreak") and the
// kits' print styles.
QByteArray BrokenReport(const QStringList& sections, const QString& extra = QString()) {
    QString html = U("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                     "<title>Отчет</title><style type=\"text/css\">br.pagebreak { display: block; }"
                     " @media print { hr.pagebreak { display: none; } br.pagebreak { page-break-after: always; } }"
                     "</style></head><body>");
    for (int i = 0; i < sections.size(); ++i) {
        if (i) html += U("<!-- Начало новой страницы -->\r\n<hr class=\"pagebreak\">\r\n<br class=\"pagebreak\">\r\n");
        html += U("<p>") + sections[i] + U("</p>");
    }
    html += extra + U("</body></html>");
    return Cp1251(html);
}

// Text read back from a PDF with every white space removed: how a reader
// splits the glyphs into words and lines depends on the fonts installed
// (with some monospaced fonts each glyph comes back on a line of its own).
QString Glued(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace()) out += c;
    return out;
}

// A PDF in memory opened for reading.
struct TPdfReader {
    explicit TPdfReader(const QByteArray& pdf) : Data(pdf), Buffer(&Data) {
        Buffer.open(QIODevice::ReadOnly);
        Doc.load(&Buffer);
    }
    QByteArray Data;
    QBuffer Buffer;
    QPdfDocument Doc;
};

// The text layer of each page, glued.
QStringList PdfPageTexts(const QByteArray& pdf) {
    TPdfReader reader(pdf);
    QPdfDocument& doc = reader.Doc;
    QStringList out;
    for (int i = 0; i < doc.pageCount(); ++i) out << Glued(doc.getAllText(i).text());
    return out;
}

class ReportPrintTest : public ReportWindowTest {
protected:
    // Shows the report file in the window and waits for it.
    void Show(TfrmHTMLReport& w, const QString& path) {
        w.resize(800, 600);
        w.show();
        w.Navigate(path);
        ASSERT_TRUE(WaitFor([&] { return w.Navigated(); }, 60000));
    }
};

// A report built from pages that the log's sign.txt does not list carries a
// note: a line above the report while it is shown (a label, not a box), in
// this session and in any later one, and a line at the top of every
// printed page. A report of listed pages has none.
TEST_F(ReportPrintTest, AReportOfUnlistedPagesShowsAndPrintsItsNote) {
    const QString noteText =
        U("Страницы этого отчета не защищены цифровой подписью журнала: их содержание могло быть изменено");
    // Both reports as an earlier session built them.
    QTemporaryDir logs;
    auto build = [&](FileSet files, const QString& name) {
        const QString qvd = logs.filePath(name + ".qvd");
        std::vector<ZipMember> members;
        for (const auto& [n, c] : files) members.push_back({n, c, true});
        WriteBytes(qvd, QByteArray::fromStdString(MakeZip(members)));
        TLogDocument doc(*settings, *paths);
        EXPECT_TRUE(doc.LoadLog(qvd).IsOk());
        const auto layout = ReadReportLayout(doc);
        TReportTagHandler h(doc, *paths);
        TReportRequest req;
        req.ReportPath = Reports() + '/' + name + ".htm";
        req.Layout = layout.get();
        req.ChosenPages = {0, 1};
        const TReportBuildResult r = BuildReportFile(h, req);
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        return req.ReportPath;
    };
    FileSet other = SampleReportLog();
    SignCoreOnly(other);
    const QString unlisted = build(other, U("Чужой")), listed = build(SampleReportLog(), U("Свой"));

    TfrmHTMLReport w(*settings, *paths);
    QLabel* note = w.lblSignatureNote();
    ASSERT_NE(note, nullptr);
    w.resize(1600, 975);
    w.show();
    w.Navigate(unlisted);
    ASSERT_TRUE(WaitFor([&] { return w.Navigated(); }, 60000));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), noteText);
    // A line or two of the window, however wide it is.
    for (const int width : {1600, 800}) {
        w.resize(width, 975);
        QApplication::processEvents();
        EXPECT_LE(note->height(), 2 * note->fontMetrics().lineSpacing() + 12) << width;
        EXPECT_GT(w.WebBrowser()->height(), 975 * 3 / 4) << width;
    }
    // Every printed page carries it (at its top: ThePrintedNoteTakesOneOrTwoLines).
    TReportPdf pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    QStringList texts = PdfPageTexts(pdf.Pdf);
    ASSERT_EQ(texts.size(), 2);
    for (const QString& t : texts) EXPECT_TRUE(t.contains(Glued(noteText))) << qPrintable(t);
    EXPECT_TRUE(texts[0].contains(U("Титульныйлистотчета"))) << qPrintable(texts[0]);

    w.Navigate(listed);
    ASSERT_TRUE(WaitFor([&] { return w.Navigated() && w.WebBrowser()->url() == QUrl::fromLocalFile(listed); }, 60000));
    EXPECT_FALSE(note->isVisible());
    pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    texts = PdfPageTexts(pdf.Pdf);
    ASSERT_EQ(texts.size(), 2);
    for (const QString& t : texts) EXPECT_FALSE(t.contains(Glued(noteText))) << qPrintable(t);
}

// The printed note takes one line where the paper is wide enough, two
// where it is not, and never more: what does not fit ends in an ellipsis.
TEST_F(ReportWindowTest, ThePrintedNoteTakesOneOrTwoLines) {
    TReportPrintInput in;
    in.Setup = DefaultPageSetup();
    in.Note = U("Страницы этого отчета не защищены цифровой подписью журнала: их содержание могло быть изменено");
    struct Case {
        QPageSize::PageSizeId paper;
        int lines;
    };
    for (const Case& c : {Case{QPageSize::A4, 1}, Case{QPageSize::A5, 2}, Case{QPageSize::A7, 2}}) {
        SCOPED_TRACE(int(c.paper));
        in.Paper = QPageLayout(QPageSize(c.paper), QPageLayout::Portrait, QMarginsF());
        EXPECT_EQ(NoteLineCount(in), c.lines);
        const QMarginsF margins = ContentMarginsPt(in);
        EXPECT_DOUBLE_EQ(margins.top(), 0.2 * 72 + c.lines * kNoteLinePt);
        EXPECT_DOUBLE_EQ(margins.bottom(), 0.2 * 72 + kPageTextBandPt);
        const QStringList pages = PdfPageTexts(DrawPageTexts(in, 3, QDateTime::currentDateTime()));
        ASSERT_EQ(pages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(pages[i].startsWith(Glued(c.paper == QPageSize::A7 ? in.Note.left(20) : in.Note)))
                << qPrintable(pages[i]);
            EXPECT_TRUE(pages[i].endsWith(QString::number(i + 1))) << qPrintable(pages[i]);
            if (c.paper == QPageSize::A7) {
                EXPECT_TRUE(pages[i].contains(QChar(0x2026))) << qPrintable(pages[i]);
            }
        }
    }
    in.Note.clear();
    in.Paper = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    EXPECT_EQ(NoteLineCount(in), 0);
    EXPECT_DOUBLE_EQ(ContentMarginsPt(in).top(), 0.2 * 72);
}

TEST_F(ReportPrintTest, EveryPageBreakStartsASheetAndEverySheetCarriesItsNumber) {
    const QStringList sections{U("Альфа"), U("Бета"), U("Гамма"), U("Дельта")};
    const QString path = Reports() + U("/Разрывы.htm");
    WriteBytes(path, BrokenReport(sections));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);

    // The window's own page setup: no header, the page number at the right.
    TReportPdf pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    EXPECT_EQ(pdf.Pages, 4);
    QStringList texts = PdfPageTexts(pdf.Pdf);
    ASSERT_EQ(texts.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(texts[i].contains(sections[i])) << i;
        for (int j = 0; j < 4; ++j)
            if (j != i) {
                EXPECT_FALSE(texts[i].contains(sections[j])) << i << " " << j;
            }
        EXPECT_TRUE(texts[i].contains(QString::number(i + 1))) << qPrintable(texts[i]);
    }
    // The report file is not changed by printing.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), BrokenReport(sections));

    // Header and footer codes of the settings, on every sheet.
    settings->WriteString(U("PageSetup"), U("header"), U("&w&b&u"));
    settings->WriteString(U("PageSetup"), U("footer"), U("Лист &p из &P&b&&"));
    pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    texts = PdfPageTexts(pdf.Pdf);
    ASSERT_EQ(texts.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(texts[i].contains(U("Отчет"))) << qPrintable(texts[i]);
        EXPECT_TRUE(texts[i].contains(U("Лист%1из4").arg(i + 1))) << qPrintable(texts[i]);
        EXPECT_TRUE(texts[i].contains(U("Разрывы.htm")) || texts[i].contains(U("%D0%A0%D0%B0"))) << qPrintable(texts[i]);
    }
    // Another reader finds the same text layer.
    if (QFile::exists(QStringLiteral("/usr/bin/pdftotext"))) {
        QTemporaryDir tmp;
        WriteBytes(tmp.filePath("r.pdf"), pdf.Pdf);
        QProcess p;
        p.start(QStringLiteral("/usr/bin/pdftotext"), {tmp.filePath("r.pdf"), QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString text = Glued(QString::fromUtf8(p.readAllStandardOutput()));
        EXPECT_TRUE(text.contains(U("Гамма")));
        EXPECT_TRUE(text.contains(U("Лист3из4")));
    }
}

// «Отмена» in the progress ends the print: no PDF, no error, at any step.
// The print's pages are never put in the shown report's browser process,
// even where the browser runs short of processes and puts pages side by
// side: a print cut short there could not end its process, and went on
// in it, a burden on the shown report. Run in a program of its own whose
// browser has one process where it can.
class ReportPrintAloneTest : public ReportPrintTest {
protected:
    // Exits 0 when a page of the print had a process of its own.
    [[noreturn]] void PreviewBesideTheShownReport() {
        const QString path = Reports() + U("/Рядом.htm");
        WriteBytes(path, BrokenReport({U("Один"), U("Два"), U("Три")}));
        TfrmHTMLReport w(*settings, *paths);
        Show(w, path);
        const qint64 shown = w.WebBrowser()->page()->renderProcessPid();
        bool apart = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (const qint64 pid : BrowserPageProcesses()) apart = apart || pid != shown;
        });
        look.start(5);
        SetModalRunner([](QDialog*) { return int(QDialog::Rejected); });
        w.PrintPreview();
        look.stop();
        SetModalRunner({});
        std::_Exit(shown <= 0 ? 2 : apart ? 0 : 3);
    }
};

TEST_F(ReportPrintAloneTest, APrintsPagesNeverShareTheShownReportsProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --renderer-process-limit=1");
    EXPECT_EXIT(PreviewBesideTheShownReport(), ::testing::ExitedWithCode(0), "");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

TEST_F(ReportPrintTest, ACancelledPrintEndsWithoutAnError) {
    const QString path = Reports() + U("/Отмена.htm");
    WriteBytes(path, BrokenReport({U("Один"), U("Два"), U("Три")}));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);
    QWebEngineProfile profile;
    TReportPrintInput in;
    in.ReportPath = path;
    in.Setup = ReadPageSetup(*settings);
    in.Paper = w.PagePaper();
    // Cancelled while the copy loads, or while it is printed.
    for (const int atStep : {-1, 0}) {
        TBrowserWait wait;
        wait.OnProgress = [&](const TBrowserWaitState& st) {
            if (atStep < 0 || (st.Steps > 0 && st.Done == atStep)) wait.Cancel();
        };
        const TReportPdf pdf = MakeReportPdf(&profile, in, &wait);
        EXPECT_FALSE(pdf.Ok) << atStep;
        EXPECT_TRUE(pdf.Cancelled) << atStep;
        EXPECT_TRUE(pdf.Error.isEmpty()) << atStep << qPrintable(pdf.Error);
        EXPECT_TRUE(pdf.Pdf.isEmpty()) << atStep;
    }

    // In the window: the progress's «Отмена» leaves no box and no preview.
    TRecordingBoxes boxes;
    bool previewShown = false;
    SetModalRunner([&](QDialog* d) {
        if (qobject_cast<TReportPreview*>(d)) previewShown = true;
        return int(QDialog::Rejected);
    });
    QTimer press;
    bool pressed = false;
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* progress = w.findChild<QProgressDialog*>(QStringLiteral("PrintProgress"));
        auto* button = progress ? progress->findChild<QPushButton*>() : nullptr;
        // The window shows only once the print has taken half a second; its
        // button is there from the start, so a quick print is cancelled too.
        if (button && !pressed) {
            pressed = true;
            EXPECT_EQ(button->text(), U("Отмена"));
            button->click();
        }
    });
    press.start(20);
    w.PrintPreview();
    press.stop();
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(previewShown);
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
}

TEST_F(ReportPrintTest, PrintToFileWritesTheVectorPdfAndPreviewShowsIt) {
    const QString path = Reports() + U("/Файл.htm");
    WriteBytes(path, BrokenReport({U("Первый"), U("Второй")}));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);
    const TReportPdf pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    EXPECT_EQ(pdf.Pages, 2);
    EXPECT_FALSE(pdf.Pdf.contains("/DCTDecode")) << "no page pictures";

    QTemporaryDir tmp;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(tmp.filePath("out.pdf"));
    QString error;
    ASSERT_TRUE(PrintReportPdf(pdf.Pdf, &printer, &error)) << qPrintable(error);
    QFile out(tmp.filePath("out.pdf"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), pdf.Pdf);

    // The preview shows the same pages.
    int shown = -1;
    QString title;
    SetModalRunner([&](QDialog* d) {
        if (auto* p = qobject_cast<TReportPreview*>(d)) {
            title = p->windowTitle();
            shown = p->View()->document() ? p->View()->document()->pageCount() : -2;
        }
        return int(QDialog::Rejected);
    });
    w.PrintPreview();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(title, U("Предварительный просмотр"));
}

// Content four times as wide as the paper still prints whole, its sheet
// breaks kept; the viewer's measuring runs none of the report's scripts.
TEST_F(ReportPrintTest, AWideReportIsScaledOntoThePaperWithoutItsScripts) {
    const QString path = Reports() + U("/Широкий.htm");
    const QString wide = U("Слева<div style=\"width:3000px\">Начало<span style=\"float:right\">Конец</span></div>");
    const QString script =
        QStringLiteral("<script>document.body.appendChild(document.createTextNode('SCRIPTRAN'));</script>");
    WriteBytes(path, BrokenReport({wide, U("Второй")}, script));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);
    const TReportPdf pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    const QStringList texts = PdfPageTexts(pdf.Pdf);
    ASSERT_EQ(texts.size(), 2);
    for (const char* word : {"Слева", "Начало", "Конец"})
        EXPECT_TRUE(texts[0].contains(U(word))) << word << ": " << qPrintable(texts[0]);
    EXPECT_TRUE(texts[1].contains(U("Второй"))) << qPrintable(texts[1]);
    EXPECT_FALSE(texts.join(QString()).contains(U("SCRIPTRAN")));
}

TEST_F(ReportPrintTest, AFramedFileOutsideTheReportIsNotRead) {
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret.txt");
    WriteBytes(secret, "TOPSECRET 4711");
    WriteBytes(Reports() + U("/Кадр.files/note.txt"), "PICTURENOTE");
    const QString path = Reports() + U("/Кадр.htm");
    WriteBytes(path, BrokenReport({U("Видимо")}, QStringLiteral("<iframe src=\"%1\"></iframe>"
                                                               "<iframe src=\"%2\"></iframe>")
                                                      .arg(QUrl::fromLocalFile(secret).toString(),
                                                           QUrl::fromLocalFile(Reports() + U("/Кадр.files/note.txt"))
                                                               .toString(QUrl::FullyEncoded))));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);
    const TReportPdf pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    const QString text = PdfPageTexts(pdf.Pdf).join(QString());
    EXPECT_TRUE(text.contains(U("Видимо")));
    EXPECT_TRUE(text.contains(U("PICTURENOTE"))) << "the report's own folder is readable";
    EXPECT_FALSE(text.contains(U("TOPSECRET")));
    EXPECT_TRUE(w.UrlFilter()->Refused().contains(QUrl::fromLocalFile(secret).toString()));
}

// A report that is no regular file when it is printed (a FIFO, a link to
// /dev/zero, a folder, a socket) or one that reads on: the print fails at
// once with the reader's message, without waiting on the file or reading on.
TEST_F(ReportPrintTest, AReportThatIsNoRegularFileIsNotPrinted) {
    const std::pair<TSpecialFile, QString> kinds[] = {
        {TSpecialFile::Fifo, "Not a regular file"},
        {TSpecialFile::DevZeroLink, "Not a regular file"},
        {TSpecialFile::Folder, QString::fromLocal8Bit(std::strerror(EISDIR))},
        {TSpecialFile::Socket, "Not a regular file"},
        {TSpecialFile::EndlessLink, "The file is too large."},
    };
    QWebEngineProfile profile;
    for (const auto& [kind, reason] : kinds) {
        SCOPED_TRACE(SpecialFileLabel(kind));
        const QString path = Reports() + U("/Особый.htm");
        if (!MakeSpecialFile(path, kind)) continue;
        TWatchdog dog(QString("print/%1").arg(SpecialFileLabel(kind)), 10,
                      kind == TSpecialFile::Fifo ? QStringList{path} : QStringList{});
        TReportPrintInput in;
        in.ReportPath = path;
        in.Paper = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        const TReportPdf pdf = MakeReportPdf(&profile, in);
        EXPECT_FALSE(pdf.Ok);
        EXPECT_EQ(pdf.Error, U("Ошибка чтения файла ") + path + U(": ") + reason) << pdf.Error.toStdString();
        EXPECT_FALSE(dog.Fired()) << "the report was waited on";
    }
}

// The keys of a print dialog accepted with a held Return: the dialog took
// the first press; what follows (repeats and the release) reaches the
// report list once the print runs.
void PostHeldReturnTail(QWidget* to) {
    for (int i = 0; i < 2; ++i)
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(),
                                                      /*autorep=*/true));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
}

class ReportPrintToFileTest : public ReportPrintTest {
protected:
    // Two reports in the list: the printed one shown, the other one current
    // in the list (where the Return of the dialog would take the user).
    void SetUpWindow() {
        printed = Reports() + U("/Печать.htm");
        WriteBytes(printed, BrokenReport({U("Первый"), U("Второй")}));
        const QString other = Reports() + U("/Другой.htm");
        WriteBytes(other, BrokenReport({U("Чужой")}));
        w = std::make_unique<TfrmHTMLReport>(*settings, *paths);
        Show(*w, printed);
        QTreeWidget* lv = w->lvReportDir();
        for (int i = 0; i < lv->topLevelItemCount(); ++i)
            if (lv->topLevelItem(i)->text(0) == U("Другой")) lv->setCurrentItem(lv->topLevelItem(i));
        ASSERT_EQ(lv->currentItem()->text(0), U("Другой"));
        // The print dialog: a PDF file, accepted with a held Return.
        SetModalRunner([this](QDialog* d) {
            auto* dlg = qobject_cast<QPrintDialog*>(d);
            if (!dlg) return int(QDialog::Rejected);
            ++dialogs;
            dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
            dlg->printer()->setOutputFileName(tmp.filePath(QStringLiteral("out%1.pdf").arg(dialogs)));
            PostHeldReturnTail(w->lvReportDir());
            return int(QDialog::Accepted);
        });
    }
    int PagesOf(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return -1;
        return int(PdfPageTexts(f.readAll()).size());
    }

    QTemporaryDir tmp;
    QString printed;
    std::unique_ptr<TfrmHTMLReport> w;
    int dialogs = 0;
};

TEST_F(ReportPrintToFileTest, AReturnReleasedWhileTheCopyLoadsDoesNotFailThePrint) {
    SetUpWindow();
    TRecordingBoxes boxes;
    w->Print();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
    EXPECT_EQ(PagesOf(tmp.filePath("out1.pdf")), 2);
    // The release had no press in the list: nothing was opened.
    QApplication::processEvents();
    EXPECT_EQ(w->ReportPath(), printed);
}

TEST_F(ReportPrintToFileTest, AClickOnTheListWhileThePrintIsMadeOpensNothing) {
    SetUpWindow();
    TRecordingBoxes boxes;
    bool during = false;
    SetModalRunner([&](QDialog* d) {
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(tmp.filePath("out.pdf"));
        QMetaObject::invokeMethod(
            w.get(),
            [&] {
                during = w->Printing();
                w->lvReportDirClick(w->lvReportDir()->currentItem());
            },
            Qt::QueuedConnection);
        return int(QDialog::Accepted);
    });
    w->Print();
    EXPECT_TRUE(during);
    EXPECT_FALSE(w->Printing());
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
    EXPECT_EQ(PagesOf(tmp.filePath("out.pdf")), 2);
    EXPECT_EQ(w->ReportPath(), printed);
    // Afterwards the list opens reports again.
    w->lvReportDirClick(w->lvReportDir()->currentItem());
    EXPECT_EQ(w->ReportPath(), Reports() + U("/Другой.htm"));
}

TEST_F(ReportPrintToFileTest, AnotherReportShownWhileThePrintIsMadeDoesNotFailIt) {
    SetUpWindow();
    TRecordingBoxes boxes;
    const QString other = Reports() + U("/Другой.htm");
    SetModalRunner([&](QDialog* d) {
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(tmp.filePath("out.pdf"));
        QMetaObject::invokeMethod(w.get(), [&] { w->Navigate(other); }, Qt::QueuedConnection);
        return int(QDialog::Accepted);
    });
    w->Print();
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
    const QStringList texts = [&] {
        QFile f(tmp.filePath("out.pdf"));
        return f.open(QIODevice::ReadOnly) ? PdfPageTexts(f.readAll()) : QStringList();
    }();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(U("Первый")));
    EXPECT_EQ(w->ReportPath(), other);
}

TEST_F(ReportPrintToFileTest, ReturnPressedInTheListOpensTheCurrentReport) {
    SetUpWindow();
    QTreeWidget* lv = w->lvReportDir();
    // A release alone opens nothing.
    QTest::keyRelease(lv, Qt::Key_Return);
    EXPECT_EQ(w->ReportPath(), printed);
    QTest::keyPress(lv, Qt::Key_Return);
    EXPECT_EQ(w->ReportPath(), Reports() + U("/Другой.htm"));
    QTest::keyRelease(lv, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return w->LocationName() == U("Отчет") && !w->WebBrowser()->url().isEmpty() &&
                                     w->WebBrowser()->url().toLocalFile().endsWith(U("Другой.htm")); },
                        60000));
}

// A Return held down in the print dialog: the dialog takes the first
// press; its repeats (each a release and a press of the same time, which a
// busy program does not always see as repeats) reach what comes next.
void SendEnterRepeats(QWidget* to, quint64 time) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (const bool autoRepeat : {true, false}) {
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
            release.setTimestamp(time);
            QCoreApplication::sendEvent(to, &release);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
            press.setTimestamp(time);
            QCoreApplication::sendEvent(to, &press);
            time += 150;
        }
    }
}

// The progress of the print shows (it shows once the print has taken half
// a second, as it does on a busy machine) and takes the repeats: its
// «Отмена» stays unpressed, the print goes to its file, no box.
TEST_F(ReportPrintToFileTest, TheRepeatsOfAHeldReturnDoNotCancelThePrint) {
    SetUpWindow();
    TRecordingBoxes boxes;
    bool sent = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = w->findChild<QProgressDialog*>(QStringLiteral("PrintProgress"));
        auto* button = progress ? progress->findChild<QPushButton*>() : nullptr;
        if (sent || !button) return;
        sent = true;
        progress->show();
        QApplication::processEvents();
        button->setFocus();
        SendEnterRepeats(button, 1000);
        SendEnterRepeats(progress, 2000);
    });
    watch.start(5);
    w->Print();
    watch.stop();
    EXPECT_TRUE(sent);
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
    EXPECT_EQ(PagesOf(tmp.filePath("out1.pdf")), 2) << "the print was cancelled";
}

// While a print is made, page setup, preview and print do nothing (a second
// print would run inside the first's wait); the print dialog has gone by
// then, so that the repeats of a held key find none to accept again.
TEST_F(ReportPrintToFileTest, NothingElseStartsWhileAPrintIsMade) {
    SetUpWindow();
    TRecordingBoxes boxes;
    QStringList dialogsSeen;
    bool during = false, dialogGone = false;
    SetModalRunner([&](QDialog* d) {
        dialogsSeen << QString::fromLatin1(d->metaObject()->className());
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        if (!dlg || dialogsSeen.size() > 1) return int(QDialog::Rejected);
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(tmp.filePath("out.pdf"));
        const QPointer<QDialog> dialog(d);
        QMetaObject::invokeMethod(
            w.get(),
            [&, dialog] {
                during = w->Printing();
                dialogGone = dialog.isNull();
                w->Print();
                w->PrintPreview();
                w->PageSetup();
            },
            Qt::QueuedConnection);
        return int(QDialog::Accepted);
    });
    w->Print();
    EXPECT_TRUE(during);
    EXPECT_TRUE(dialogGone) << "the print dialog was there while the print was made";
    EXPECT_EQ(dialogsSeen, QStringList{QStringLiteral("QPrintDialog")});
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
    EXPECT_EQ(PagesOf(tmp.filePath("out.pdf")), 2);
    EXPECT_FALSE(w->Printing());
}

// The repeats of a held Return that reach the list once the print is made
// open nothing, even where they do not come as repeats; a new press does.
TEST_F(ReportPrintToFileTest, TheRepeatsOfAHeldReturnOpenNothingInTheList) {
    SetUpWindow();
    QTreeWidget* lv = w->lvReportDir();
    SendEnterRepeats(lv, 5000);
    QApplication::processEvents();
    EXPECT_EQ(w->ReportPath(), printed);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    press.setTimestamp(9000);
    QCoreApplication::sendEvent(lv, &press);
    EXPECT_EQ(w->ReportPath(), Reports() + U("/Другой.htm"));
}

// QVX_PRINT_REPEAT sets how many (default 50).
TEST_F(ReportPrintToFileTest, PrintsInARowAllSucceed) {
    SetUpWindow();
    const int count = qEnvironmentVariableIsSet("QVX_PRINT_REPEAT") ? qEnvironmentVariableIntValue("QVX_PRINT_REPEAT")
                                                                     : 50;
    TRecordingBoxes boxes;
    int written = 0;
    for (int i = 1; i <= count; ++i) {
        w->Print();
        if (PagesOf(tmp.filePath(QStringLiteral("out%1.pdf").arg(i))) == 2) ++written;
    }
    EXPECT_EQ(dialogs, count);
    EXPECT_EQ(written, count);
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
}

// The left edge of a sheet's text, points from the sheet's left.
double TextLeftPt(const QByteArray& pdf, int sheet) {
    TPdfReader reader(pdf);
    QPdfDocument& doc = reader.Doc;
    return doc.getAllText(sheet).boundingRectangle().left();
}

TEST_F(ReportPrintTest, PreviewPageSetupRedrawsThePreviewAndPrintsWhatItShows) {
    const QString path = Reports() + U("/Просмотр.htm");
    WriteBytes(path, BrokenReport({U("Первый"), U("Второй"), U("Третий")}));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);
    QTemporaryDir tmp;
    QByteArray first, redrawn, printed;
    int sheetsBefore = 0, sheetAfter = 0, setups = 0;
    SetModalRunner([&](QDialog* d) {
        if (auto* p = qobject_cast<TReportPreview*>(d)) {
            first = p->Pdf();
            p->GoToSheet(2);
            sheetsBefore = p->SheetCount();
            // "Страница" cancelled: the same PDF.
            p->aPageSetup()->trigger();
            EXPECT_EQ(p->Pdf(), first);
            // Wider margins: a new PDF, still on the second sheet.
            p->aPageSetup()->trigger();
            redrawn = p->Pdf();
            sheetAfter = p->CurrentSheet();
            EXPECT_EQ(p->Document()->pageCount(), p->SheetCount());
            p->aPrint()->trigger();
            return int(QDialog::Rejected);
        }
        if (auto* s = qobject_cast<QPageSetupDialog*>(d)) {
            if (++setups == 1) return int(QDialog::Rejected);
            s->printer()->setPageMargins(QMarginsF(2, 1, 1, 1), QPageLayout::Inch);
            return int(QDialog::Accepted);
        }
        if (auto* pd = qobject_cast<QPrintDialog*>(d)) {
            pd->printer()->setOutputFormat(QPrinter::PdfFormat);
            pd->printer()->setOutputFileName(tmp.filePath("out.pdf"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    w.PrintPreview();
    EXPECT_EQ(setups, 2);
    EXPECT_EQ(sheetsBefore, 3);
    ASSERT_FALSE(redrawn.isEmpty());
    EXPECT_NE(redrawn, first);
    EXPECT_EQ(sheetAfter, 2);
    EXPECT_LT(TextLeftPt(first, 0), 72.0);
    EXPECT_GT(TextLeftPt(redrawn, 0), 140.0) << "the left margin of 2 inches";
    EXPECT_EQ(ReadPageSetup(*settings).MarginsInch, QMarginsF(2, 1, 1, 1));
    // "Печать" of the preview prints the PDF it shows.
    QFile out(tmp.filePath("out.pdf"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), redrawn);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QSizeF> PdfPageSizes(const QByteArray& pdf) {
    TPdfReader reader(pdf);
    QPdfDocument& doc = reader.Doc;
    QList<QSizeF> out;
    for (int i = 0; i < doc.pageCount(); ++i) out << doc.pagePointSize(i);
    return out;
}

// Runs «Страница» for real: the dialog is shown, paper A5 and «Альбомная»
// chosen and the dialog accepted (or, with choose false, only looked at and closed).
struct TPageSetupRun {
    bool Choose = true;
    bool Shown = false;
    bool LandscapeChecked = false;
    QString PaperShown;
    QPageLayout::Orientation PrinterOrientation = QPageLayout::Portrait;
    int operator()(QDialog* d) {
        auto* dlg = qobject_cast<QPageSetupDialog*>(d);
        if (!dlg) return int(QDialog::Rejected);
        Shown = true;
        PrinterOrientation = dlg->printer()->pageLayout().orientation();
        auto* landscape = dlg->findChild<QRadioButton*>(QStringLiteral("landscape"));
        LandscapeChecked = landscape && landscape->isChecked();
        auto* sizes = dlg->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
        PaperShown = sizes ? sizes->currentText() : QString();
        const bool choose = Choose;
        QTimer::singleShot(0, dlg, [dlg, landscape, sizes, choose] {
            if (choose && sizes) sizes->setCurrentIndex(sizes->findText(QStringLiteral("A5")));
            if (choose && landscape) landscape->click();
            if (choose)
                dlg->accept();
            else
                dlg->reject();
        });
        return dlg->exec();
    }
};

TEST_F(ReportPrintTest, PaperAndLandscapeFromPageSetupAreKeptForPreviewPrintAndFile) {
    const QStringList sections{U("Первый"), U("Второй")};
    const QString path = Reports() + U("/Альбом.htm");
    WriteBytes(path, BrokenReport(sections));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);

    TPageSetupRun choose;
    SetModalRunner([&](QDialog* d) { return choose(d); });
    w.PageSetup();
    ASSERT_TRUE(choose.Shown);
    EXPECT_FALSE(choose.LandscapeChecked) << "portrait before anything is chosen";

    // «Страница» again: still landscape.
    TPageSetupRun look;
    look.Choose = false;
    SetModalRunner([&](QDialog* d) { return look(d); });
    w.PageSetup();
    ASSERT_TRUE(look.Shown);
    EXPECT_EQ(look.PrinterOrientation, QPageLayout::Landscape);
    EXPECT_TRUE(look.LandscapeChecked);
    EXPECT_EQ(look.PaperShown, QStringLiteral("A5"));
    EXPECT_EQ(w.PagePaper().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(w.PagePaper().pageSize().id(), QPageSize::A5);
    const QSizeF a5 = QPageSize(QPageSize::A5).size(QPageSize::Point).transposed();

    // The preview shows landscape pages.
    QList<QSizeF> previewed;
    SetModalRunner([&](QDialog* d) {
        if (auto* p = qobject_cast<TReportPreview*>(d))
            for (int i = 0; i < p->Document()->pageCount(); ++i) previewed << p->Document()->pagePointSize(i);
        return int(QDialog::Rejected);
    });
    w.PrintPreview();
    ASSERT_EQ(previewed.size(), 2);
    for (const QSizeF& s : previewed) {
        EXPECT_NEAR(s.width(), a5.width(), 1.0) << s.width() << "x" << s.height();
        EXPECT_NEAR(s.height(), a5.height(), 1.0) << s.width() << "x" << s.height();
    }

    // Printed to a file: landscape as well, the print dialog showing it.
    QTemporaryDir tmp;
    const QString file = tmp.filePath("landscape.pdf");
    QPageLayout::Orientation offered = QPageLayout::Portrait;
    SetModalRunner([&](QDialog* d) {
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        if (!dlg) return int(QDialog::Rejected);
        offered = dlg->printer()->pageLayout().orientation();
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(file);
        return int(QDialog::Accepted);
    });
    w.Print();
    EXPECT_EQ(offered, QPageLayout::Landscape);
    const QList<QSizeF> printed = PdfPageSizes(ReadAll(file));
    ASSERT_EQ(printed.size(), 2);
    for (const QSizeF& s : printed) {
        EXPECT_NEAR(s.width(), a5.width(), 1.0) << s.width() << "x" << s.height();
        EXPECT_NEAR(s.height(), a5.height(), 1.0) << s.width() << "x" << s.height();
    }
}

TEST_F(ReportPrintTest, PrintDialogChoicesReachTheFile) {
    const QStringList sections{U("Альфа"), U("Бета"), U("Гамма"), U("Дельта")};
    const QString path = Reports() + U("/Выбор.htm");
    WriteBytes(path, BrokenReport(sections));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);
    QTemporaryDir tmp;

    // "Страницы с 2 по 3" to a file: two pages, with their own numbers.
    const QString range = tmp.filePath("range.pdf");
    SetModalRunner([&](QDialog* d) {
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(range);
        dlg->printer()->setPrintRange(QPrinter::PageRange);
        dlg->printer()->setFromTo(2, 3);
        return int(QDialog::Accepted);
    });
    w.Print();
    QStringList texts = PdfPageTexts(ReadAll(range));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(sections[1])) << qPrintable(texts[0]);
    EXPECT_TRUE(texts[1].contains(sections[2])) << qPrintable(texts[1]);
    EXPECT_FALSE(texts.join(QString()).contains(sections[0]));
    EXPECT_FALSE(texts.join(QString()).contains(sections[3]));
    EXPECT_TRUE(texts[0].endsWith(u'2')) << qPrintable(texts[0]);
    EXPECT_TRUE(texts[1].endsWith(u'3')) << qPrintable(texts[1]);

    // From the preview: page 4 alone, landscape chosen in the print dialog.
    const QString fourth = tmp.filePath("fourth.pdf");
    SetModalRunner([&](QDialog* d) {
        if (auto* p = qobject_cast<TReportPreview*>(d)) {
            p->aPrint()->trigger();
            return int(QDialog::Rejected);
        }
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(fourth);
        dlg->printer()->setPageOrientation(QPageLayout::Landscape);
        dlg->printer()->setPrintRange(QPrinter::PageRange);
        dlg->printer()->setFromTo(4, 4);
        return int(QDialog::Accepted);
    });
    w.PrintPreview();
    const QByteArray pdf = ReadAll(fourth);
    texts = PdfPageTexts(pdf);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains(sections[3])) << qPrintable(texts[0]);
    const QList<QSizeF> sizes = PdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1);
    EXPECT_GT(sizes[0].width(), sizes[0].height());
}

// ------------------------------------------------------ wide tables

// The frame rows of the data and overload tables of a report file: the
// texts of their cells, each row one list.
QList<QStringList> ReportTableRows(const QString& html) {
    static const QRegularExpression row(QStringLiteral("<TR>\\r\\n((?:<TD>[^\\r\\n]*</TD>\\r\\n)+)</TR>"));
    static const QRegularExpression cell(QStringLiteral("<TD>([^\\r\\n]*)</TD>"));
    QList<QStringList> out;
    for (auto r = row.globalMatch(html); r.hasNext();) {
        const QString cells = r.next().captured(1);
        QStringList texts;
        for (auto c = cell.globalMatch(cells); c.hasNext();) texts << c.next().captured(1);
        out << texts;
    }
    return out;
}

// The words of a PDF's text in the order the pages draw them (a table
// cell by cell, row by row, however the cells wrap).
QStringList PdfWords(const QByteArray& pdf) {
    QTemporaryDir tmp;
    WriteBytes(tmp.filePath("p.pdf"), pdf);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/pdftotext"), {QStringLiteral("-raw"), tmp.filePath("p.pdf"), QStringLiteral("-")});
    if (!p.waitForFinished(60000)) return {};
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString::fromUtf8(p.readAllStandardOutput()).split(space, Qt::SkipEmptyParts);
}

// The kits with the widest frame tables.
struct TWideKit {
    const char* Format;  // qvbsample's format of the kit's dump
    int Columns;         // columns of its data and overload tables
};

void PrintTo(const TWideKit& k, std::ostream* os) { *os << k.Format; }

class ReportWideTablePrintTest : public ReportPrintTest, public ::testing::WithParamInterface<TWideKit> {};

// Every cell of every table row of the report reaches the printed PDF as
// text, the cells of a row one after the other in the report's order, with
// the paper upright and on its side; the preview shows the same pages.
TEST_P(ReportWideTablePrintTest, EveryColumnOfTheTablesIsPrinted) {
    if (!QFile::exists(QStringLiteral("/usr/bin/pdftotext"))) GTEST_SKIP() << "pdftotext not installed";
    const QString host = BinDir() + "/qvbconv";
    if (BinDir().isEmpty() || !QFile::exists(host)) GTEST_SKIP() << "qvbconv not built";
    QTemporaryDir logs;
    const QString dump = logs.path() + "/wide.qvb", qvd = logs.path() + "/wide.qvd";
    ASSERT_TRUE(qvx::test::Run(BinDir() + "/qvbsample", {QString::fromLatin1(GetParam().Format), dump, "70", "5"}));
    ASSERT_TRUE(qvx::test::Run(host, {dump, "-o", qvd, "--kits", BinDir() + "/kits"}));

    prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
    TSettingsFile ini(prog.IniPath());
    TfrmVadIdidev w(ini, *paths);
    w.resize(1000, 700);
    w.OpenLog(qvd);
    ASSERT_FALSE(w.LogPath().isEmpty());
    w.btnGOClick(w.DataGridFilter());
    w.btnGOClick(w.RstGridFilter());
    ASSERT_EQ(w.DataGridFilter()->Table().ColumnCount(), GetParam().Columns);
    // The report of both tables alone.
    SetModalRunner([&](QDialog* d) {
        auto* wiz = qobject_cast<TfrmChooseRPform*>(d);
        if (!wiz) return int(QDialog::Rejected);
        for (int i = 0; i < wiz->clbRPtemplates()->count(); ++i) {
            QListWidgetItem* page = wiz->clbRPtemplates()->item(i);
            page->setCheckState(page->text().startsWith(U("Таблица")) ? Qt::Checked : Qt::Unchecked);
        }
        wiz->edtRepFileName()->setText(U("Широкий"));
        for (int i = 0; i < 3; ++i) wiz->btnNext()->click();
        return wiz->result();
    });
    ASSERT_TRUE(BuildReport(&w));
    QFile report(prog.File(U("REPORTS/Широкий.htm")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = ReportTableRows(FromCp1251(report.readAll()));
    ASSERT_GE(rows.size(), 70);
    for (const QStringList& r : rows) ASSERT_EQ(r.size(), GetParam().Columns) << qPrintable(r.join(u' '));
    auto* rw = qobject_cast<TfrmHTMLReport*>(w.ReportWindow());
    ASSERT_NE(rw, nullptr);
    ASSERT_TRUE(WaitFor([&] { return rw->Navigated(); }, 60000));

    for (const QPageLayout::Orientation orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        SCOPED_TRACE(orientation == QPageLayout::Portrait ? "portrait" : "landscape");
        QTemporaryDir tmp;
        const QString file = tmp.filePath("wide.pdf");
        QByteArray previewed;
        SetModalRunner([&](QDialog* d) {
            if (auto* s = qobject_cast<QPageSetupDialog*>(d)) {
                s->printer()->setPageSize(QPageSize(QPageSize::A4));
                s->printer()->setPageOrientation(orientation);
                return int(QDialog::Accepted);
            }
            if (auto* p = qobject_cast<TReportPreview*>(d)) {
                previewed = p->Pdf();
                return int(QDialog::Rejected);
            }
            if (auto* pd = qobject_cast<QPrintDialog*>(d)) {
                pd->printer()->setOutputFormat(QPrinter::PdfFormat);
                pd->printer()->setOutputFileName(file);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        rw->PageSetup();
        ASSERT_EQ(rw->PagePaper().orientation(), orientation);
        rw->PrintPreview();
        rw->Print();
        const QByteArray printed = ReadAll(file);
        ASSERT_FALSE(printed.isEmpty());
        const QStringList words = PdfWords(printed);
        EXPECT_EQ(PdfWords(previewed), words) << "the preview shows what is printed";
        // Each row's values, in the report's order, one after the other.
        qsizetype at = 0;
        for (const QStringList& r : rows) {
            const QStringList values = r.join(u' ').split(u' ', Qt::SkipEmptyParts);
            qsizetype found = at;
            while (found + values.size() <= words.size() && words.mid(found, values.size()) != values) ++found;
            ASSERT_LE(found + values.size(), words.size())
                << "row not printed whole: " << qPrintable(values.join(u' '));
            at = found + values.size();
        }
        // The report's own sheet breaks (after 55 rows of the data table,
        // before the overload table) start sheets, and every sheet carries
        // its number.
        const QString data = U("Таблицаоперативныхданных"), more = data + U("(продолжение)"),
                      overloads = U("Таблицаперегрузок");
        const QStringList sheets = PdfPageTexts(printed);
        QStringList starts;
        for (int i = 0; i < sheets.size(); ++i) {
            for (const QString& caption : {more, data, overloads})
                if (sheets[i].startsWith(caption)) {
                    starts << caption;
                    break;
                }
            EXPECT_LE(sheets[i].count(U("Таблица")), 1) << i;
            EXPECT_TRUE(sheets[i].endsWith(QString::number(i + 1))) << i;
        }
        EXPECT_EQ(starts, (QStringList{data, more, overloads}));
    }
}

INSTANTIATE_TEST_SUITE_P(Kits, ReportWideTablePrintTest,
                         ::testing::Values(TWideKit{"003-01", 29}, TWideKit{"011-06", 22}, TWideKit{"016-01", 31}),
                         [](const ::testing::TestParamInfo<TWideKit>& i) {
                             return "qvb" + std::string(i.param.Format).replace(3, 1, "_");
                         });

// Claims Ctrl+C and Ctrl+X for the browser page as an editor does.
struct TClaimEditingKeys : QObject {
    int Claimed = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut)) {
            ++Claimed;
            e->accept();
            return true;
        }
        return false;
    }
};

TEST_F(ReportWindowTest, CaptionExitKeyAndRussianDialogs) {
    prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
    TSettingsFile ini(prog.IniPath());
    const QString path = Reports() + "/k.htm";
    WriteBytes(path, BrokenReport({U("Ключ")}));
    TfrmVadIdidev w(ini, *paths);
    w.resize(900, 700);
    w.show();
    // The report window without a report: the program's name alone.
    TfrmHTMLReport* rw = ShowReportWindow(&w);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(w.windowTitle(), U("Tavrisol Quarvex 3"));
    w.aReport()->trigger();
    EXPECT_EQ(w.windowTitle(), U("Tavrisol Quarvex 3"));
    w.aReport()->trigger();
    EXPECT_EQ(w.windowTitle(), U("Tavrisol Quarvex 3"));

    // Ctrl+X with the focus in the shown report ends the program, also
    // where the browser claims the editing keys for itself (as it does for
    // Ctrl+X = cut in an editable field): the window's short cuts go first.
    rw->Navigate(path);
    ASSERT_TRUE(WaitFor([&] { return rw->Navigated(); }, 60000));
    QApplication::setActiveWindow(&w);
    auto* page = qobject_cast<QQuickWidget*>(rw->WebBrowser()->focusProxy());
    ASSERT_NE(page, nullptr);
    page->setFocus();
    TClaimEditingKeys claim;
    page->quickWindow()->installEventFilter(&claim);
    int exits = 0;
    QObject::connect(w.aFileExit(), &QAction::triggered, [&] { ++exits; });
    QTest::keyClick(page, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(claim.Claimed, 1) << "the browser still gets the keys the window has no use for";
    QTest::keyClick(page, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(exits, 1);
    page->quickWindow()->removeEventFilter(&claim);

    // Qt's standard dialogs in Russian.
    const QList<QTranslator*> translators = InstallQtTranslations();
    EXPECT_FALSE(translators.isEmpty());
    QColorDialog colours;
    colours.setOption(QColorDialog::DontUseNativeDialog);
    const QString title = colours.windowTitle();
    EXPECT_NE(title, QStringLiteral("Select Color"));
    EXPECT_NE(QApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QApplication::translate("QPrintDialog", "Print"), QStringLiteral("Print"));
    for (QTranslator* t : translators) {
        QApplication::removeTranslator(t);
        delete t;
    }
}

// The page setup in Russian writes inches as inches: the unit "Дюймы (″)",
// margins such as 0.40″ and paper sizes such as "Executive (7.5 x 10″)",
// never "дм" (which reads as decimetres); the rest of Qt's Russian texts
// stay. The margins of the report window's page setup are inches, so the
// dialog opens in them.
TEST_F(ReportWindowTest, ThePageSetupWritesInchesAsInches) {
    const QList<QTranslator*> translators = InstallQtTranslations();
    ASSERT_FALSE(translators.isEmpty());
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageMargins(QMarginsF(0.4, 0.2, 0.4, 0.2), QPageLayout::Inch);
    QPageSetupDialog dlg(&printer);
    dlg.show();
    QApplication::processEvents();
    QStringList units, suffixes;
    for (const QComboBox* c : dlg.findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i) units << c->itemText(i);
    for (const QDoubleSpinBox* b : dlg.findChildren<QDoubleSpinBox*>()) suffixes << b->suffix() << b->text();
    EXPECT_TRUE(units.contains(U("Дюймы (″)"))) << units.join('|').toStdString();
    EXPECT_TRUE(units.contains(U("Миллиметры (мм)"))) << units.join('|').toStdString();
    EXPECT_TRUE(suffixes.contains(U("″"))) << suffixes.join('|').toStdString();
    EXPECT_TRUE(units.contains(U("Executive (7.5 x 10″)"))) << units.join('|').toStdString();
    EXPECT_EQ(QApplication::translate("QPageSize", "Custom (%1in x %2in)"), U("Особый (%1″ x %2″)"));
    EXPECT_TRUE(suffixes.contains(U("0.40″")) || suffixes.contains(U("0,40″"))) << suffixes.join('|').toStdString();
    for (const QString& t : units + suffixes) EXPECT_FALSE(t.contains(U("дм"))) << t.toStdString();
    dlg.close();
    for (QTranslator* t : translators) {
        QApplication::removeTranslator(t);
        delete t;
    }
}

// A report stays in its view: a meta refresh or a link that a click
// follows does not take the view to another page (which the filter would
// refuse: a blocked page, named by its address), and the main window's
// caption shows the report's title as plain text, never what another page
// says.
struct TLeaveCase {
    const char* name;
    const char* head;  // inside <head>
    const char* body;
    const char* click; // a script of the viewer's own world that clicks, or null
};

void PrintTo(const TLeaveCase& c, std::ostream* os) { *os << c.name; }

class ReportStaysTest : public ReportWindowTest, public ::testing::WithParamInterface<TLeaveCase> {};

TEST_P(ReportStaysTest, TheReportViewStaysOnTheReport) {
    const TLeaveCase& c = GetParam();
    prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
    TSettingsFile ini(prog.IniPath());
    WriteBytes(Reports() + "/other.htm", Cp1251(U("<html><head><title>Чужая страница</title></head><body>o</body></html>")));
    const QString path = Reports() + "/r.htm";
    WriteBytes(path, Cp1251(U("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                              "charset=windows-1251\"><title>Отчет [*] &lt;b&gt;1&lt;/b&gt;</title>") +
                            U(c.head) +
                            U("</head><body>") + U(c.body) + U("</body></html>")));
    // Before the window: its page may still call back as it goes.
    int completed = 0;
    bool clicked = false;
    TfrmVadIdidev w(ini, *paths);
    w.resize(900, 700);
    w.show();
    TfrmHTMLReport* rw = ShowReportWindow(&w);
    ASSERT_NE(rw, nullptr);
    QObject::connect(rw->WebBrowser(), &QWebEngineView::loadFinished, [&](bool) { ++completed; });
    rw->Navigate(path);
    ASSERT_TRUE(WaitFor([&] { return rw->Navigated(); }, 60000));
    if (c.click) {
        rw->WebBrowser()->page()->runJavaScript(QString::fromUtf8(c.click), QWebEngineScript::ApplicationWorld,
                                                [&](const QVariant&) { clicked = true; });
        ASSERT_TRUE(WaitFor([&] { return clicked; }, 10000));
    }
    // Time for the refresh or the link to be followed.
    WaitFor([&] { return completed > 1; }, 3000);
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(rw->WebBrowser()->url(), QUrl::fromLocalFile(path));
    EXPECT_EQ(rw->WebBrowser()->title(), U("Отчет [*] <b>1</b>"));
    // The title as the user sees it: the marks of the caption are text.
    EXPECT_EQ(w.windowHandle()->title(), U("Tavrisol Quarvex 3 - Отчет [*] <b>1</b>"));
}

const TLeaveCase kLeaveCases[] = {
    {"MetaRefreshToAnotherReport", "<meta http-equiv=\"refresh\" content=\"0; url=other.htm\">", "r", nullptr},
    {"MetaRefreshToAFileOutside", "<meta http-equiv=\"refresh\" content=\"0; url=file:///etc/hostname\">", "r",
     nullptr},
    {"FollowedLink", "", "<a id=\"l\" href=\"other.htm\">other</a>", "document.getElementById('l').click()"},
    {"FollowedLinkToAFileOutside", "", "<a id=\"l\" href=\"/etc/hostname\">x</a>",
     "document.getElementById('l').click()"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReportStaysTest, ::testing::ValuesIn(kLeaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The browser's process of a shown report ends (killed, or out of memory
// with a very large report): a message says so, and the next report shows.
TEST_F(ReportWindowTest, AnEndedRendererIsReportedAndTheNextReportShows) {
    TRecordingBoxes boxes;
    WriteBytes(Reports() + "/a.htm", Cp1251(U("<html><head><title>А</title></head><body>первый</body></html>")));
    WriteBytes(Reports() + "/b.htm", Cp1251(U("<html><head><title>Б</title></head><body>второй</body></html>")));
    TfrmHTMLReport w(*settings, *paths);
    w.resize(800, 600);
    w.show();
    w.Navigate(Reports() + "/a.htm");
    ASSERT_TRUE(WaitFor([&] { return w.Navigated() && w.WebBrowser()->page()->renderProcessPid() > 0; }, 60000));
    const qint64 pid = w.WebBrowser()->page()->renderProcessPid();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return boxes.Count() > 0; }, 20000)) << "the ended renderer went unnoticed";
    EXPECT_TRUE(boxes.Boxes[0].Text.contains(U("Отчет не показан"))) << boxes.Boxes[0].Text.toStdString();
    EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Error);

    w.Navigate(Reports() + "/b.htm");
    // The page answers every request, the ones still open when it goes too
    // (with an empty text): the text outlives the window.
    const auto text = std::make_shared<QString>();
    ASSERT_TRUE(WaitFor(
        [&] {
            w.WebBrowser()->page()->toPlainText([text](const QString& t) { *text = t; });
            return text->contains(U("второй"));
        },
        60000))
        << "the next report did not show";
    EXPECT_EQ(w.LocationName(), U("Б"));
    EXPECT_EQ(boxes.Count(), 1);
}

} // namespace

namespace {

// ---------------------------------------------------------------- quitting

int Renderers() { return int(BrowserPageProcesses().size()); }

// Processes that carry the given word in their environment.
int ProcessesWith(const QByteArray& word) {
    int n = 0;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile env(QStringLiteral("/proc/%1/environ").arg(name));
        if (env.open(QIODevice::ReadOnly) && env.readAll().contains(word)) ++n;
    }
    return n;
}

struct TQuitCase {
    const char* name;
    enum TWhen { WhileTheReportLoads, WhileThePartsLoad, WhileThePartsPrint, WhileThePreviewShows } when;
};

void PrintTo(const TQuitCase& c, std::ostream* os) { *os << c.name; }

class ReportQuitTest : public ReportWindowTest, public ::testing::WithParamInterface<TQuitCase> {
protected:
    // The program's run: its main window showing a large report, a print or
    // a preview of it begun, and the main window closed at the given
    // moment. Ends the process: 0 when the program's event loop returned
    // with browser processes (a report's, a print's) alive at the close.
    [[noreturn]] void RunAndClose(TQuitCase::TWhen when) {
        QApplication* app = EnsureApp();
        app->setQuitOnLastWindowClosed(true);
        prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
        TSettingsFile ini(prog.IniPath());
        TEngineReport spec;
        spec.Rows = 4000;
        const QString path = Reports() + U("/Большой.htm");
        if (!WriteEngineReport(prog, path, spec)) std::_Exit(2);
        auto w = std::make_unique<TfrmVadIdidev>(ini, *paths);
        w->resize(900, 700);
        w->show();
        TfrmHTMLReport* rw = ShowReportWindow(w.get());
        if (!rw) std::_Exit(2);
        int alive = 0;
        auto close = [&] {
            alive = Renderers();
            w->close();
        };
        SetModalRunner([&](QDialog* d) {
            if (auto* print = qobject_cast<QPrintDialog*>(d)) {
                print->printer()->setOutputFormat(QPrinter::PdfFormat);
                print->printer()->setOutputFileName(prog.File(QStringLiteral("out.pdf")));
                return int(QDialog::Accepted);
            }
            if (qobject_cast<TReportPreview*>(d)) QTimer::singleShot(100, w.get(), close);
            return d->exec();
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, w.get(), [&] {
            auto* progress = rw->findChild<QProgressDialog*>(QStringLiteral("PrintProgress"));
            auto* bar = progress ? progress->findChild<QProgressBar*>() : nullptr;
            if (!bar || alive) return;
            watch.stop();
            if (when == TQuitCase::WhileThePartsLoad) {
                while (Renderers() < 2) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                close();
                return;
            }
            // Past the half of the print's steps: the parts print. The
            // window is closed from the event loop, as a user closes it.
            if (when == TQuitCase::WhileThePartsPrint)
                QObject::connect(bar, &QProgressBar::valueChanged, w.get(), [&, bar](int value) {
                    if (bar->maximum() > 0 && value * 2 > bar->maximum())
                        QTimer::singleShot(0, w.get(), [&] {
                            if (!alive) close();
                        });
                });
        });
        watch.start(10);
        rw->Navigate(path);
        if (when == TQuitCase::WhileTheReportLoads) {
            QTimer::singleShot(0, w.get(), [&] {
                while (Renderers() < 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                close();
            });
        } else {
            QTimer::singleShot(0, w.get(), [&] {
                while (!rw->Navigated()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                if (when == TQuitCase::WhileThePreviewShows) rw->PrintPreview();
                else rw->Print();
            });
        }
        app->exec();
        watch.stop();
        SetModalRunner({});
        w.reset();
        std::_Exit(alive > 0 ? 0 : 3);
    }
};

// Closing the main window (the program quits) while a large report loads,
// while the parts of its print load or print, or while its preview shows:
// the print ends with its browser processes, the program's event loop
// returns, and no process of the browser outlives the program.
TEST_P(ReportQuitTest, ClosingTheMainWindowEndsTheWorkAndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray word = "QVX_QUIT_TEST=" + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
                            QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    qputenv("QVX_QUIT_TEST", word.mid(14));
    EXPECT_EXIT(RunAndClose(GetParam().when), ::testing::ExitedWithCode(0), "");
    // The browser's processes go when the program has gone.
    EXPECT_TRUE(WaitFor([&] { return ProcessesWith(word) == 0; }, 250000)) << ProcessesWith(word);
    qunsetenv("QVX_QUIT_TEST");
}

INSTANTIATE_TEST_SUITE_P(Moments, ReportQuitTest,
                         ::testing::Values(TQuitCase{"WhileTheReportLoads", TQuitCase::WhileTheReportLoads},
                                           TQuitCase{"WhileThePartsLoad", TQuitCase::WhileThePartsLoad},
                                           TQuitCase{"WhileThePartsPrint", TQuitCase::WhileThePartsPrint},
                                           TQuitCase{"WhileThePreviewShows", TQuitCase::WhileThePreviewShows}),
                         [](const ::testing::TestParamInfo<TQuitCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The print dialog proposes the report's own name (a print to a file, the
// printer's job), from the window and from the preview.
TEST_F(ReportPrintTest, ThePrintDialogProposesTheReportsOwnName) {
    const QString path = Reports() + U("/Кран №5 [01].htm");
    WriteBytes(path, BrokenReport({U("Один"), U("Два")}));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);
    QStringList names;
    SetModalRunner([&](QDialog* d) {
        if (auto* print = qobject_cast<QPrintDialog*>(d)) names << print->printer()->docName();
        if (auto* preview = qobject_cast<TReportPreview*>(d)) Q_EMIT preview->PrintRequested();
        return int(QDialog::Rejected);
    });
    w.Print();
    w.PrintPreview();
    EXPECT_EQ(names, (QStringList{U("Кран №5 [01]"), U("Кран №5 [01]")}));
}

// A report too large for the browser to show whole shows its beginning, of
// whole sheets, and says so; preview and print are of the whole report. One
// too large whose sheets are not known shows its beginning of whole rows,
// said the same way; it still prints whole.
TEST_F(ReportPrintTest, AReportTooLargeToShowShowsItsBeginningAndPrintsWhole) {
    TEngineReport spec;
    spec.Rows = 400;
    const QString path = Reports() + U("/Большой.htm");
    ASSERT_TRUE(WriteEngineReport(prog, path, spec));
    TfrmHTMLReport w(*settings, *paths);
    w.SetMaxShownReportBytes(QFileInfo(path).size() / 4);
    Show(w, path);
    EXPECT_FALSE(w.lblShownPart()->isHidden());
    EXPECT_TRUE(w.lblShownPart()->text().contains(U("показано его начало"))) << qPrintable(w.lblShownPart()->text());
    EXPECT_EQ(w.LocationName(), U("Отчет"));
    QString shown = ShownText(w.WebBrowser(), 60000);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.contains(U("Отчет регистратора")));
    EXPECT_TRUE(shown.contains(U("08:00:00"))) << "the first row";
    EXPECT_FALSE(shown.contains(U("09:39:00"))) << "no later than the beginning: the last row";
    const TReportPdf pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    const QString printed = PdfPageTexts(pdf.Pdf).join(QString());
    EXPECT_TRUE(printed.contains(U("08:00:00")));
    EXPECT_TRUE(printed.contains(U("09:39:00")));

    // Without its sheets: its beginning of whole rows, said, printed whole.
    QFile::remove(ReportSheetsPath(path));
    w.Navigate(path);
    ASSERT_TRUE(WaitFor([&] { return !w.Loading(); }, 60000));
    EXPECT_TRUE(w.lblShownPart()->text().contains(U("показано его начало"))) << qPrintable(w.lblShownPart()->text());
    shown = ShownText(w.WebBrowser(), 60000);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.contains(U("08:00:00")));
    EXPECT_FALSE(shown.contains(U("09:39:00")));
    const TReportPdf whole = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(whole.Ok) << qPrintable(whole.Error);
    EXPECT_TRUE(PdfPageTexts(whole.Pdf).join(QString()).contains(U("09:39:00")));

    // A report small enough is shown whole, without the line.
    w.SetMaxShownReportBytes(kMaxShownReportBytes);
    Show(w, path);
    EXPECT_TRUE(w.lblShownPart()->isHidden());
}

} // namespace

namespace {

// Every line break of class "pagebreak" (the class as the browser matches
// it: among others, in any case in a report of no document type) ends the
// sheet; a plain line break, or another class, does not.
TEST_F(ReportPrintTest, EveryLineBreakOfClassPagebreakEndsItsSheet) {
    const QString path = Reports() + U("/Классы.htm");
    WriteBytes(path, Cp1251(U("<html><head><title>t</title></head><body>Альфа<hr class=\"pagebreak\"> "
                              "<br class=\"pagebreak\">Бета<br>Гамма<BR CLASS=pagebreak>Дельта"
                              "<br class='x pagebreak'>Эпсилон<br class=\"pagebreaks\">Дзета</body></html>")));
    TfrmHTMLReport w(*settings, *paths);
    Show(w, path);
    const TReportPdf pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    const QStringList texts = PdfPageTexts(pdf.Pdf);
    ASSERT_EQ(texts.size(), 4);
    const QList<QStringList> sheets{{U("Альфа")}, {U("Бета"), U("Гамма")}, {U("Дельта")}, {U("Эпсилон"), U("Дзета")}};
    for (int i = 0; i < 4; ++i)
        for (const QString& word : sheets[i]) EXPECT_TRUE(texts[i].contains(word)) << i << qPrintable(texts[i]);
}

} // namespace

namespace {

// A report with a title of its own (the page's «&w»).
QByteArray TitledReport(const QString& title, const QString& body) {
    return Cp1251(U("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                    "<title>") +
                  title + U("</title></head><body><p>") + body + U("</p></body></html>"));
}

// «Печать» and «Просмотр» pressed while the browser still loads the report
// (the first one the window shows, or one after another) act: they wait for
// the load, then open their dialog on the report that was shown, titled as
// it is; «Страница» opens at once.
TEST_F(ReportPrintTest, PrintAndPreviewPressedWhileTheReportLoadsOpenOnceItHasLoaded) {
    const QString first = Reports() + U("/Первый.htm"), second = Reports() + U("/Второй.htm");
    WriteBytes(first, TitledReport(U("Первый отчет"), U("Альфа")));
    WriteBytes(second, TitledReport(U("Второй отчет"), U("Бета")));
    TfrmHTMLReport w(*settings, *paths);
    w.resize(800, 600);
    w.show();
    struct TOpened {
        QString Dialog;
        bool Loading = false;
        QString Location, DocName;
    };
    QList<TOpened> opened;
    SetModalRunner([&](QDialog* d) {
        TOpened o{QString::fromLatin1(d->metaObject()->className()), w.Loading(), w.LocationName(), QString()};
        if (auto* p = qobject_cast<QPrintDialog*>(d)) o.DocName = p->printer()->docName();
        opened << o;
        return int(QDialog::Rejected);
    });
    TRecordingBoxes boxes;
    const struct {
        const char* name;
        void (TfrmHTMLReport::*action)();
        const char* dialog;
    } actions[] = {{"print", &TfrmHTMLReport::Print, "QPrintDialog"},
                   {"preview", &TfrmHTMLReport::PrintPreview, "qvx::TReportPreview"}};
    for (const auto& a : actions) {
        for (const QString& path : {first, second}) {
            SCOPED_TRACE(std::string(a.name) + " " + QFileInfo(path).fileName().toStdString());
            opened.clear();
            w.Navigate(path);
            ASSERT_TRUE(w.Loading());
            EXPECT_TRUE(w.HasReport());
            (w.*a.action)();
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0].Dialog, U(a.dialog));
            EXPECT_FALSE(opened[0].Loading);
            const QString title = path == first ? U("Первый отчет") : U("Второй отчет");
            EXPECT_EQ(opened[0].Location, title);
            if (opened[0].Dialog == U("QPrintDialog")) {
                EXPECT_EQ(opened[0].DocName, QFileInfo(path).completeBaseName());
            }
            EXPECT_FALSE(w.Printing());
        }
    }
    opened.clear();
    w.Navigate(first);
    w.PageSetup();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].Dialog, U("QPageSetupDialog"));
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
    ASSERT_TRUE(WaitFor([&] { return !w.Loading(); }, 60000));
}

// A report of some thousand rows: the browser takes a while to load it.
QString LongReport(const TProgramDir& prog, const QString& name) {
    TEngineReport spec;
    spec.Rows = 4000;
    spec.RowCount = 50;
    spec.Columns = 8;
    const QString path = prog.File(U("REPORTS/") + name + U(".htm"));
    return WriteEngineReport(prog, path, spec) ? path : QString();
}

// While a report loads for longer than a moment a line above it shows how
// far the load has come, and goes once it is loaded. A print that waits for
// the load ends with «Отмена» of its progress, without a dialog or a box.
TEST_F(ReportPrintTest, ALongLoadShowsItsProgressAndAPrintWaitingForItCanBeCancelled) {
    const QString path = LongReport(prog, U("Длинный"));
    ASSERT_FALSE(path.isEmpty());
    TfrmHTMLReport w(*settings, *paths);
    w.SetMaxShownReportBytes(QFileInfo(path).size());
    w.resize(800, 600);
    w.show();
    QProgressBar* bar = w.pbReportLoad();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    int dialogs = 0;
    SetModalRunner([&](QDialog*) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    TRecordingBoxes boxes;
    w.Navigate(path);
    // «Отмена» of the wait's progress (its button is there before the
    // window shows).
    bool cancelled = false;
    QTimer::singleShot(0, &w, [&] {
        auto* progress = w.findChild<QProgressDialog*>(QStringLiteral("LoadProgress"));
        auto* button = progress ? progress->findChild<QPushButton*>() : nullptr;
        if (button) {
            cancelled = true;
            EXPECT_EQ(button->text(), U("Отмена"));
            button->click();
        }
    });
    w.Print();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(boxes.Count(), 0) << qPrintable(boxes.Texts().join(u'\n'));
    EXPECT_FALSE(w.Printing());
    ASSERT_TRUE(w.Loading()) << "loaded at once: the report is too small to see its progress";
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }, 60000));
    EXPECT_TRUE(bar->text().startsWith(U("Отчет загружается"))) << qPrintable(bar->text());
    EXPECT_LE(bar->height(), 2 * bar->fontMetrics().lineSpacing());
    ASSERT_TRUE(WaitFor([&] { return !w.Loading(); }, 120000));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(w.Navigated());
}

// The buttons of the main window act as soon as a report is given to the
// browser, not only once it has loaded it; before any report they do not.
TEST_F(ReportWindowTest, TheReportButtonsActFromTheMomentAReportIsShown) {
    prog.WriteIni(QStringLiteral("[COMMON]\nAskForExit=0\n"));
    TSettingsFile ini(prog.IniPath());
    const QString path = Reports() + U("/Кнопки.htm");
    WriteBytes(path, BrokenReport({U("Кнопки")}));
    TfrmVadIdidev w(ini, *paths);
    w.resize(900, 700);
    w.show();
    TfrmHTMLReport* rw = ShowReportWindow(&w);
    ASSERT_NE(rw, nullptr);
    for (QAction* a : {w.aReportPageSetup(), w.aReportPreview(), w.aReportPrint()}) EXPECT_FALSE(a->isEnabled());
    rw->Navigate(path);
    ASSERT_TRUE(rw->Loading());
    for (QAction* a : {w.aReportPageSetup(), w.aReportPreview(), w.aReportPrint()})
        EXPECT_TRUE(a->isEnabled()) << qPrintable(a->objectName());
    EXPECT_EQ(w.windowTitle(), U("Tavrisol Quarvex 3 - Кнопки.htm"));
    ASSERT_TRUE(WaitFor([&] { return !rw->Loading(); }, 60000));
    for (QAction* a : {w.aReportPageSetup(), w.aReportPreview(), w.aReportPrint()}) EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(w.windowTitle(), U("Tavrisol Quarvex 3 - Отчет"));
}

// The line above a report shown by its beginning takes a line of the
// window, two where it is narrow, as the note of unsigned pages does; the
// report keeps the rest.
TEST_F(ReportPrintTest, TheLineOfAReportShownByItsBeginningTakesALine) {
    TEngineReport spec;
    spec.Rows = 400;
    const QString path = Reports() + U("/Строка.htm");
    ASSERT_TRUE(WriteEngineReport(prog, path, spec));
    TfrmHTMLReport w(*settings, *paths);
    w.SetMaxShownReportBytes(QFileInfo(path).size() / 2);
    w.resize(1600, 975);
    Show(w, path);
    QLabel* line = w.lblShownPart();
    ASSERT_TRUE(line->isVisible());
    const int lineHeight = line->fontMetrics().lineSpacing();
    for (const auto& [width, lines] : {std::pair{1600, 1}, std::pair{800, 2}}) {
        w.resize(width, 975);
        QApplication::processEvents();
        EXPECT_LE(line->height(), lines * lineHeight + 12) << width;
        EXPECT_GE(line->height(), lineHeight) << width;
        EXPECT_GT(w.WebBrowser()->height(), 975 * 3 / 4) << width;
    }
}

// A report too large to show whose size is one long output of a style
// sheet (no sheets of the engine's to cut at) shows its beginning, cut
// before a row, and says so; print takes the whole.
TEST_F(ReportPrintTest, AReportOfOneLongStyleSheetOutputShowsItsBeginning) {
    TEngineReport spec;
    spec.Rows = 10;
    QString output = U("<table class=\"param_list\">");
    for (int i = 0; i < 3000; ++i) output += U("<tr><td>Строка %1</td><td>значение</td></tr>\r\n").arg(i, 5, 10, QChar(u'0'));
    spec.After = output + U("</table>");
    const QString path = Reports() + U("/Вывод.htm");
    ASSERT_TRUE(WriteEngineReport(prog, path, spec));
    TfrmHTMLReport w(*settings, *paths);
    w.SetMaxShownReportBytes(QFileInfo(path).size() / 3);
    Show(w, path);
    EXPECT_FALSE(w.lblShownPart()->isHidden());
    EXPECT_TRUE(w.lblShownPart()->text().contains(U("показано его начало"))) << qPrintable(w.lblShownPart()->text());
    QString shown = ShownText(w.WebBrowser(), 60000);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.contains(U("Отчет регистратора")));
    EXPECT_TRUE(shown.contains(U("Строка 00000")));
    EXPECT_FALSE(shown.contains(U("Строка 02999")));
    // Whole rows: the last one shown has its value.
    const QStringList lines = shown.trimmed().split(u'\n');
    EXPECT_TRUE(lines.last().contains(U("значение"))) << qPrintable(lines.last());
    const TReportPdf pdf = w.MakePrintPdf(w.PagePaper());
    ASSERT_TRUE(pdf.Ok) << qPrintable(pdf.Error);
    EXPECT_TRUE(PdfPageTexts(pdf.Pdf).join(QString()).contains(U("Строка02999")));
}

} // namespace
