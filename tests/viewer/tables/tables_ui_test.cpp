// The filter frames in the main window, offscreen: "Обновить" with its
// progress window, the grid over the loaded rows with its fixed columns,
// value colours, report flags, the bit-mask edit, column setup written to
// the settings, the column search and the filter panel's layout.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>

#include "date_time_picker.h"
#include "grid_filter_frame.h"
#include "grid_setup_dialog.h"
#include "main_window.h"
#include "modal_runner.h"
#include "my_page_control.h"
#include "my_string_grid.h"
#include "progress_window.h"
#include "frame_load.h"
#include "search_dialog.h"
#include "settings_file.h"
#include "table_logs.h"
#include "viewer_locale.h"
#include "main_window_fixture.h"
#include "viewer_test_support.h"

using namespace qvx;
using namespace qvx::test;

namespace {

// A key pressed and released in a widget.
void Key(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// The mouse moved (no button) to point p of widget top: the event goes to
// the child under the point, as the window system would deliver it.
void MoveMouse(QWidget* top, const QPoint& p) {
    QWidget* target = top->childAt(p);
    if (!target) target = top;
    const QPointF local = target->mapFrom(top, p);
    QMouseEvent e(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

class TablesUiTest : public TMainWindowTest {
protected:
    TfrmVadIdidev& Open(FileSet files = ThreeDayLog()) {
        NewWindow();
        std::vector<ZipMember> list;
        for (const auto& [n, c] : files) list.push_back({n, c, true});
        const QString path = logs_.filePath("log.qvd");
        WriteFile(path, MakeZip(list));
        const TLoadLogOutcome out = window_->LoadLog(path);
        EXPECT_TRUE(out.IsOk()) << out.Message.toStdString();
        return *window_;
    }
    // The whole range as the period.
    static void WholePeriod(TfrmGridFilter* f) {
        f->CmbLocalBDate()->SetDateTime(f->RangeBegin());
        f->CmbLocalEDate()->SetDateTime(f->RangeEnd());
        f->RbPeriod()->setChecked(true);
    }
    static QStringList Column(TMyStringGrid* g, int col) {
        QStringList out;
        for (int r = 1; r < g->RowCount(); ++r) out << g->Cell(col, r);
        return out;
    }

};

TEST_F(TablesUiTest, RefreshFillsTheDataTableThroughTheGrid) {
    TfrmVadIdidev& w = Open();
    TfrmGridFilter* f = w.DataGridFilter();
    EXPECT_EQ(f->Calendar().Year(), 2014);
    EXPECT_EQ(f->TbYear()->text(), QString("2014 год"));
    WholePeriod(f);
    int listened = 0;
    f->Table().AddLoadedListener([&](const TFrameTable& t) { listened = t.FrameCount(); });
    f->BtnRefresh()->click();
    EXPECT_EQ(boxes_.Count(), 0) << boxes_.Texts().join("|").toStdString();
    EXPECT_EQ(listened, 7);
    TMyStringGrid* g = f->DataGrid();
    EXPECT_TRUE(g->isEnabled());
    EXPECT_TRUE(w.pcGrids()->isEnabled());
    EXPECT_EQ(g->RowCount(), 11);
    EXPECT_EQ(Column(g, 0), (QStringList{"", "1", "2", "3", "", "4", "5", "", "6", "7"}));
    EXPECT_EQ(g->Cell(2, 2), "5");
    // The header of column 1 shows the date of the selected row (1).
    EXPECT_EQ(g->Cell(1, 0), "10.01.2014");
    EXPECT_EQ(f->SelectedRow(), 1);

    // The overload table keeps its own rows.
    TfrmGridFilter* o = w.RstGridFilter();
    WholePeriod(o);
    o->BtnRefresh()->click();
    EXPECT_EQ(Column(o->DataGrid(), 1), (QStringList{"11.01.2014 05:00:00", "12.01.2014 06:00:00"}));
    EXPECT_EQ(g->RowCount(), 11);

    // The day mode through the calendar: 10 January, 22:00 and 23:00 (23:59:30 is out).
    const TCalendarCell day = f->Calendar().CurrentDay();
    ASSERT_TRUE(day.Valid);
    f->SelectDayCell(day.Col, day.Row);
    EXPECT_TRUE(f->RbCalendar()->isChecked());
    f->SelectMonthCell(0, 0);
    for (int r = 1; r < 7; ++r)
        for (int c = 0; c < 7; ++c)
            if (f->Calendar().DayCell(c, r) == "s10") f->SelectDayCell(c, r);
    f->BtnRefresh()->click();
    EXPECT_EQ(Column(g, 1), (QStringList{"10.01.2014 22:00:00", "10.01.2014 22:00:00", "10.01.2014 23:00:00"}));
}

TEST_F(TablesUiTest, ValueFilterControlsAndTheBitEditor) {
    TfrmVadIdidev& w = Open();
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);
    f->ChkAnalog()->setChecked(true);
    f->CmbPrms()->setCurrentIndex(0);
    EXPECT_EQ(f->EdtMinVal()->text(), "-10");   // the limits of UgStr
    EXPECT_EQ(f->EdtMaxVal()->text(), "125");
    f->EdtMinVal()->setText("10");
    f->EdtMaxVal()->setText("20");
    f->ChkDigital()->setChecked(true);
    f->CmbFlags()->setCurrentIndex(0);
    EXPECT_EQ(f->EdtMask()->text(), "XXX");
    ASSERT_EQ(f->BitMask()->rowCount(), 3);
    // Bit 0 set to "0" in the editor makes the mask's last place '0'.
    f->BitMask()->item(0, 1)->setText("0");
    EXPECT_EQ(f->EdtMask()->text(), "XX0");
    f->EdtMask()->setText("XX1");
    EXPECT_EQ(f->BitMask()->item(0, 1)->text(), "1");
    f->BtnRefresh()->click();
    // Mask XX1 and bounds 10..20: "15" (001); "---" passes the bounds and its
    // value "10" is compared over its length; "20" keeps the "10" before it.
    QStringList got;
    for (int r = 1; r < f->DataGrid()->RowCount(); ++r)
        if (f->Table().IsFrameRow(r)) got << f->DataGrid()->Cell(2, r);
    EXPECT_EQ(got, (QStringList{"15", "---", "20"}));
}

TEST_F(TablesUiTest, ValueColoursByLimits) {
    FileSet files = ThreeDayLog();
    std::string& p = files["004-01.xml"];
    p.replace(p.find("min=\"-10\" max=\"125\""), 19, "min=\"0\" wmin=\"10\" wmax=\"90\" max=\"100\"");
    files["tpchr_001.xml"] = FramesXml({{"10.01.14 22:00:00", {"-1", "1", "1"}},
                                        {"10.01.14 22:01:00", {"5", "1", "1"}},
                                        {"10.01.14 22:02:00", {"50", "1", "1"}},
                                        {"10.01.14 22:03:00", {"95", "1", "1"}},
                                        {"10.01.14 22:04:00", {"101", "1", "1"}},
                                        {"10.01.14 22:05:00", {"abc", "1", "1"}}});
    Resign(files);
    TfrmVadIdidev& w = Open(files);
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);
    f->BtnRefresh()->click();
    const auto& colors = w.CellColors();
    auto pixel = [&](int row) {
        QImage img(60, 22, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        f->DataGridDrawCell(p, 2, row, QRect(0, 0, 60, 22));
        p.end();
        return img.pixelColor(2, 2);
    };
    auto bgr = [](quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
    // Row 1 is the day separator, then the six frames.
    ASSERT_EQ(f->Table().Cell(2, 2), "-1");
    EXPECT_EQ(pixel(3), bgr(colors[1]));
    EXPECT_EQ(pixel(5), bgr(colors[2]));
    EXPECT_EQ(pixel(6), bgr(colors[3]));
    EXPECT_NE(pixel(4), bgr(colors[0]));
    f->SelectCell(3, 4);   // away from rows 2 and 4's highlight
    EXPECT_EQ(pixel(2), bgr(colors[0]));
}

TEST_F(TablesUiTest, ReportFlagsAndTheMenu) {
    TfrmVadIdidev& w = Open();
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);
    f->BtnRefresh()->click();
    TMyStringGrid* g = f->DataGrid();
    f->SelectCell(2, 5);
    f->SelectCell(2, 9, true);
    f->mnAddToRptClick();
    for (int r = 1; r < g->RowCount(); ++r) EXPECT_EQ(g->rowHeight(r - 1), r >= 5 && r <= 9 ? 24 : 22) << r;
    // Selected upwards the range does not enable "Убрать строки из отчета".
    f->SelectCell(2, 9);
    f->SelectCell(2, 5, true);
    f->DataGridMenuPopup();
    EXPECT_FALSE(f->MnExcludeRows()->isEnabled());
    f->SelectCell(2, 5);
    f->SelectCell(2, 9, true);
    f->DataGridMenuPopup();
    EXPECT_TRUE(f->MnExcludeRows()->isEnabled());
    f->mnExcludeRowsClick();
    EXPECT_FALSE(f->Table().AnyFlagged(1, 10));
    EXPECT_EQ(g->rowHeight(6), 22);
    // A reload gives every row the default height again.
    f->SelectCell(2, 3);
    f->SelectCell(2, 4, true);
    f->mnAddToRptClick();
    ASSERT_EQ(g->rowHeight(2), 24);
    f->BtnRefresh()->click();
    EXPECT_EQ(g->rowHeight(2), 22);
    EXPECT_FALSE(f->Table().AnyFlagged(1, 10));
}

TEST_F(TablesUiTest, TamperedFileIsReportedAndCancelKeepsRows) {
    FileSet files = ThreeDayLogWithBigFiles();
    files["tpchr_002.xml"] += " ";   // changed after signing
    TfrmVadIdidev& w = Open(files);
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);
    int ticks = 0;
    const TLoadResult r = LoadFrames(&w, w.Document(), f, w.pcGrids(), [&](TfrmPrcInd* p) {
        if (++ticks == 2) p->BtnCancel()->click();
    });
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Seen, 200);
    EXPECT_TRUE(w.pcGrids()->isEnabled());
    EXPECT_EQ(f->Table().FrameCount(), 200);
    EXPECT_EQ(boxes_.Count(), 0);   // the tampered file comes after the cancel
    f->BtnRefresh()->click();
    ASSERT_EQ(boxes_.Count(), 1);
    EXPECT_EQ(boxes_.Boxes[0].Text, QString("Файл данных не считан : \n\rtpchr_002.xml"));
    EXPECT_EQ(boxes_.Boxes[0].Caption, QString("Quarvex 3"));
    EXPECT_EQ(f->Table().FrameCount(), 600 + 3);
}

// A folder log whose long-term document or frame file is no regular file
// (or one that reads on without end): the window's open and "Обновить" tell
// it in a box and go on, the window usable; none of them waits on a FIFO.
struct SpecialInFolder {
    const char* label;
    const char* file;
    bool longTerm;  // the long-term document: the open tells it, "Обновить" refuses
};

class SpecialFileInFolder
    : public TablesUiTest,
      public ::testing::WithParamInterface<std::tuple<SpecialInFolder, TSpecialFile>> {};

TEST_P(SpecialFileInFolder, IsToldAndTheWindowGoesOn) {
    const auto& [c, kind] = GetParam();
    const FileSet files = ThreeDayLog();
    const QString dir = logs_.filePath("set"), path = dir + "/" + c.file;
    WriteFiles(dir, files);
    ASSERT_TRUE(WriteFile(prog_.File("SYSTEMS/004-01.xml"), files.at("004-01.xml")));
    if (!MakeSpecialFile(path, kind)) GTEST_SKIP() << SpecialFileLabel(kind) << " cannot be made here";
    TWatchdog dog(QString("%1/%2").arg(c.label, SpecialFileLabel(kind)), 10,
                  kind == TSpecialFile::Fifo ? QStringList{path} : QStringList{});
    NewWindow();
    window_->OpenLog(dir);
    EXPECT_EQ(window_->LogPath(), dir + "/root.xml");
    EXPECT_EQ(boxes_.Texts(), c.longTerm ? QStringList{"Ошибка чтения файла долговременной информации\n\r" + path}
                                         : QStringList{});
    boxes_.Boxes.clear();
    TfrmGridFilter* f = window_->DataGridFilter();
    if (!c.longTerm) WholePeriod(f);
    f->BtnRefresh()->click();
    EXPECT_EQ(boxes_.Texts(),
              QStringList{c.longTerm ? QString("Ошибка чтения файла долговременной информации.\n\r"
                                               "Считывание оперативных данных невозможно!")
                                     : "Файл данных не считан : \n\r" + path});
    EXPECT_EQ(f->Table().FrameCount(), c.longTerm ? 0 : 4);
    EXPECT_TRUE(window_->pcGrids()->isEnabled());
    EXPECT_FALSE(dog.Fired()) << "the window was still reading after 10 s";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialFileInFolder,
    ::testing::Combine(::testing::Values(SpecialInFolder{"LongTermDocument", "data.xml", true},
                                         SpecialInFolder{"FrameFile", "tpchr_001.xml", false}),
                       ::testing::Values(TSpecialFile::Fifo, TSpecialFile::DevZeroLink, TSpecialFile::Socket,
                                         TSpecialFile::Folder, TSpecialFile::DanglingLink,
                                         TSpecialFile::EndlessLink)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + "_" + SpecialFileLabel(std::get<1>(info.param));
    });

TEST_F(TablesUiTest, ColumnSetupIsWrittenAndAppliedOnReload) {
    TfrmVadIdidev& w = Open();
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);
    f->BtnRefresh()->click();
    QStringList names;
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmGridSetup*>(d);
        if (!s) return int(QDialog::Rejected);
        for (int i = 0; i < s->LbCols()->count(); ++i) names << s->LbCols()->item(i)->text();
        s->mnGridSetupAllClick(false);
        s->LbCols()->item(1)->setCheckState(Qt::Checked);
        return int(QDialog::Accepted);
    });
    f->mnSetColsClick();
    EXPECT_EQ(names, (QStringList{"Угол подъема стрелы UgStr", "Длина стрелы LStr", "Выходы "}));
    EXPECT_EQ(f->DataGrid()->ColWidth(2), 0);
    EXPECT_GT(f->DataGrid()->ColWidth(3), 0);
    EXPECT_EQ(f->DataGrid()->ColWidth(4), 0);
    TSettingsFile reread(prog_.IniPath());
    const QString stored = reread.ReadString("INTERFACE", QString("ОНК-160СDataGrid"));
    EXPECT_TRUE(stored.startsWith("20,74,0,")) << stored.toStdString();
    EXPECT_TRUE(stored.endsWith(",0"));
    // A reload hides the same columns after fitting.
    f->BtnRefresh()->click();
    EXPECT_EQ(f->DataGrid()->ColWidth(2), 0);
    EXPECT_EQ(f->DataGrid()->ColWidth(4), 0);
    EXPECT_GT(f->DataGrid()->ColWidth(3), 0);
    // Cancel changes nothing.
    SetModalRunner([&](QDialog* d) {
        if (auto* s = qobject_cast<TfrmGridSetup*>(d)) s->mnGridSetupAllClick(true);
        return int(QDialog::Rejected);
    });
    f->mnSetColsClick();
    EXPECT_EQ(f->DataGrid()->ColWidth(2), 0);
}

// A device title that holds line breaks (the parameter description is not
// signed): «Настройка вида таблицы…» → OK writes its column list under a key
// that stays one line of INTERFACE, plants no section, and is applied again
// on reload.
TEST_F(TablesUiTest, ColumnSetupUnderATitleWithLineBreaksStaysInItsSection) {
    FileSet files = ThreeDayLog();
    std::string& descr = files["004-01.xml"];
    const std::string title = Cp1251(std::string("<Title>ОНК-160С</Title>"));
    const size_t at = descr.find(title);
    ASSERT_NE(at, std::string::npos);
    descr.replace(at, title.size(),
                  "<Title>x&#13;&#10;[SIGNATURE]&#10;Key=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345&#10;"
                  "Salt=abcdefghijklmnopqrstuvwxyz543210&#10;y=</Title>");
    Resign(files);
    TfrmVadIdidev& w = Open(files);
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);
    f->BtnRefresh()->click();
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmGridSetup*>(d);
        if (!s) return int(QDialog::Rejected);
        s->mnGridSetupAllClick(false);
        s->LbCols()->item(1)->setCheckState(Qt::Checked);
        return int(QDialog::Accepted);
    });
    f->mnSetColsClick();
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    const TSettingsFile reread(prog_.IniPath());
    EXPECT_EQ(reread.Sections(), QStringList{"INTERFACE"});
    const QStringList keys = reread.ReadSection("INTERFACE");
    ASSERT_EQ(keys.size(), 1) << keys.join('|').toStdString();
    EXPECT_TRUE(reread.ReadString("INTERFACE", keys[0]).startsWith("20,74,0,"));
    // A new window, the same log: the stored list hides the same columns.
    TfrmVadIdidev& again = Open(files);
    TfrmGridFilter* g = again.DataGridFilter();
    WholePeriod(g);
    g->BtnRefresh()->click();
    EXPECT_EQ(g->DataGrid()->ColWidth(2), 0);
    EXPECT_GT(g->DataGrid()->ColWidth(3), 0);
    EXPECT_EQ(g->DataGrid()->ColWidth(4), 0);
}

TEST_F(TablesUiTest, ColumnSearchFindsTheNextRowAndEnds) {
    TfrmVadIdidev& w = Open();
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);
    f->BtnRefresh()->click();
    f->SelectCell(4, 2);   // Выходы of the first frame: "101"
    std::vector<int> found;
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmSearch*>(d);
        if (!s) return int(QDialog::Rejected);
        EXPECT_TRUE(s->PnlDigital()->isVisibleTo(s));
        EXPECT_EQ(s->LblTitle()->text(), QString("Выходы "));
        s->EdtMask()->setText("1X1");
        s->btnSearchClick();
        found.push_back(f->DataGrid()->currentIndex().row() + 1);
        s->btnAgainClick();
        found.push_back(f->DataGrid()->currentIndex().row() + 1);
        s->btnAgainClick();   // no further row: "Поиск завершен"
        return int(QDialog::Rejected);
    });
    f->mnSearchClick();
    EXPECT_EQ(found, (std::vector<int>{2, 6}));
    ASSERT_EQ(boxes_.Count(), 1);
    EXPECT_EQ(boxes_.Boxes[0].Text, QString("Поиск завершен"));
    EXPECT_EQ(boxes_.Boxes[0].Caption, QString("Поиск"));

    // An analog column: a bound that is not a number turns red, nothing runs.
    f->SelectCell(2, 2);
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmSearch*>(d);
        if (!s) return int(QDialog::Rejected);
        EXPECT_TRUE(s->PnlAnalog()->isVisibleTo(s));
        s->EdtMin()->setText("abc");
        s->btnSearchClick();
        EXPECT_TRUE(s->EdtMin()->property("red").toBool());
        s->EdtMin()->setText("20");
        s->EdtMax()->setText("30");
        s->btnSearchClick();
        found.push_back(f->DataGrid()->currentIndex().row() + 1);
        return int(QDialog::Rejected);
    });
    f->mnSearchClick();
    EXPECT_EQ(found.back(), 4);   // 25
    EXPECT_EQ(boxes_.Count(), 1);
}

TEST_F(TablesUiTest, DateColumnKeepsItsHeaderWidthAcrossReloads) {
    TfrmVadIdidev& w = Open();
    TfrmGridFilter* f = w.DataGridFilter();
    TMyStringGrid* g = f->DataGrid();
    WholePeriod(f);
    f->BtnRefresh()->click();
    const int first = g->ColWidth(1);
    EXPECT_EQ(first, g->TextWidth(QStringLiteral("Дата / время"), true) + 8);
    // A frame row below the first selected, then "Обновить" again: the width
    // still comes from the header (the selected row's date), never from an
    // emptied one.
    f->SelectCell(2, 6);
    ASSERT_EQ(g->Cell(1, 0), "11.01.2014");
    f->BtnRefresh()->click();
    EXPECT_EQ(g->ColWidth(1), g->TextWidth(QStringLiteral("11.01.2014"), true) + 8);
    EXPECT_GT(g->ColWidth(1), g->TextWidth(QStringLiteral("00:00:00")) + 8);
    // A load that takes no frame leaves the header empty; the next load
    // measures the column's own title.
    f->ChkDigital()->setChecked(true);
    f->CmbFlags()->setCurrentIndex(0);
    f->EdtMask()->setText("011");
    f->BtnRefresh()->click();
    ASSERT_EQ(f->Table().FrameCount(), 0);
    f->ChkDigital()->setChecked(false);
    f->BtnRefresh()->click();
    ASSERT_EQ(f->Table().FrameCount(), 7);
    EXPECT_EQ(g->ColWidth(1), first);
}

TEST_F(TablesUiTest, HintFollowsThePointerPastTheFrozenColumns) {
    TfrmVadIdidev& w = Open();
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);
    f->BtnRefresh()->click();
    TMyStringGrid* g = f->DataGrid();
    w.resize(700, 500);
    w.show();
    w.pcMain()->show();   // as the open command shows the log view
    w.pcMain()->setCurrentIndex(1);
    w.pcGrids()->setCurrentIndex(0);
    QApplication::processEvents();
    ASSERT_TRUE(g->isVisible());
    for (int c = 2; c < g->ColCount(); ++c) g->SetColWidth(c, 400);
    QApplication::processEvents();
    QScrollBar* h = g->horizontalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    h->setValue(h->maximum());
    QApplication::processEvents();
    const int fixedW = g->ColWidth(0) + g->ColWidth(1);
    const int y = g->frameWidth() + g->horizontalHeader()->height() + 5;
    QStatusBar* bar = w.statusBar();
    // Over the first parameter column right of the fixed ones: its hint.
    const int x = g->frameWidth() + fixedW + 5;
    const int col = g->columnAt(x - g->frameWidth());
    ASSERT_GE(col, 2);
    MoveMouse(g, QPoint(x, y));
    EXPECT_EQ(bar->currentMessage(), w.Document().Params().Columns[col].Hint);
    EXPECT_FALSE(bar->currentMessage().isEmpty());
    // Over the fixed columns, which stay in place: no hint.
    MoveMouse(g, QPoint(g->frameWidth() + 10, y));
    EXPECT_TRUE(bar->currentMessage().isEmpty()) << bar->currentMessage().toStdString();
    MoveMouse(g, QPoint(x, y));
    EXPECT_FALSE(bar->currentMessage().isEmpty());
}

TEST_F(TablesUiTest, MaskEditOverwritesPlacesAndTheBitListFollows) {
    TfrmVadIdidev& w = Open();
    TfrmGridFilter* f = w.DataGridFilter();
    f->ChkDigital()->setChecked(true);
    f->CmbFlags()->setCurrentIndex(0);
    QLineEdit* e = f->EdtMask();
    ASSERT_TRUE(e->isEnabled());
    ASSERT_EQ(e->text(), "XXX");
    ASSERT_EQ(f->BitMask()->rowCount(), 3);
    auto bits = [&]() {   // the bit list's values from bit 2 down to bit 0
        QString out;
        for (int k = 2; k >= 0; --k) out += f->BitMask()->item(k, 1)->text();
        return out;
    };
    struct Step {
        const char* name;
        int cursor;     // -1: keep
        int key;
        QString text;
        QString mask;
        int cursorAfter;
    };
    const std::vector<Step> steps{
        {"key 5 over the middle place enters 1", 1, Qt::Key_5, "5", "X1X", 2},
        {"the next key goes to the next place", -1, Qt::Key_0, "0", "X10", 3},
        {"after the last place nothing is typed", -1, Qt::Key_1, "1", "X10", 3},
        {"overwrites the first place", 0, Qt::Key_1, "1", "110", 1},
        {"a letter is refused", -1, Qt::Key_A, "a", "110", 1},
        {"Delete puts X in place, nothing shifts", 1, Qt::Key_Delete, "", "1X0", 1},
        {"Backspace puts X before the cursor", 3, Qt::Key_Backspace, "", "1XX", 2},
        {"Backspace over X", -1, Qt::Key_Backspace, "", "1XX", 1},
        {"Delete of the first place", 0, Qt::Key_Delete, "", "XXX", 0},
    };
    for (const Step& s : steps) {
        if (s.cursor >= 0) e->setCursorPosition(s.cursor);
        Key(e, s.key, s.text);
        EXPECT_EQ(e->text(), s.mask) << s.name;
        EXPECT_EQ(e->cursorPosition(), s.cursorAfter) << s.name;
        EXPECT_EQ(bits(), s.mask) << s.name << ": every bit shows its mask character";
    }
    // The middle place selected and the key 5 typed over it.
    e->setText("XXX");
    e->setSelection(1, 1);
    Key(e, Qt::Key_5, "5");
    EXPECT_EQ(e->text(), "X1X");
    EXPECT_EQ(bits(), "X1X");
    // The bit editor still writes the mask.
    f->BitMask()->item(0, 1)->setText("0");
    EXPECT_EQ(e->text(), "X10");
    EXPECT_EQ(bits(), "X10");
}

TEST_F(TablesUiTest, ProgressShowsFrameTimesWithoutAZoneName) {
    FileSet files = ThreeDayLog();
    files["big.xml"] = FrameFile(150, 0, 20);
    std::string& data = files["data.xml"];
    data.insert(data.find("\t<DataFileList>\r\n") + 17, FileEntry("big.xml", "20.01.14 00:00:00", "21.01.14 00:00:00", "20"));
    Resign(files);
    TfrmVadIdidev& w = Open(files);
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);
    QStringList shown;
    LoadFrames(&w, w.Document(), f, w.pcGrids(), [&](TfrmPrcInd* p) { shown << p->LblPrc()->text(); });
    ASSERT_FALSE(shown.isEmpty());
    for (const QString& t : shown) EXPECT_FALSE(t.contains("UTC")) << t.toStdString();
    // The 100th frame (01:39 of 20 January): the viewer's short date and
    // long time, whatever the system locale.
    EXPECT_EQ(shown[0], ProgressFrameTime(DT(20, 1, 2014, 1, 39), ViewerLocale()));
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("20.01.2014 "))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("1:39:00")) << shown[0].toStdString();
}

// A box shown during a load (here for a refused frame file) stands above
// the progress window, which is kept on top, and leaves it usable:
// «Отмена» clicked while the box waits ends the load and closes the box.
TEST_F(TablesUiTest, ABoxDuringALoadStandsAboveTheProgressAndCancelStillWorks) {
    FileSet files = ThreeDayLogWithBigFiles();
    files["big_0.xml"] += " ";   // changed after signing: the first file is refused
    TfrmVadIdidev& w = Open(files);
    w.show();
    TfrmGridFilter* f = w.DataGridFilter();
    WholePeriod(f);

    // The program's own boxes, answered by nobody but the cancel.
    SetMessageBoxes(nullptr);
    bool boxSeen = false, aboveProgress = false, onTop = false, gaveUp = false;
    QString boxText;
    int phase = 0;
    QElapsedTimer clicked;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        QMessageBox* box = nullptr;
        TfrmPrcInd* progress = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets()) {
            if (!t->isVisible()) continue;
            if (auto* b = qobject_cast<QMessageBox*>(t)) box = b;
            if (auto* p = qobject_cast<TfrmPrcInd*>(t)) progress = p;
        }
        if (phase == 0) {
            if (!box || !progress) return;
            boxSeen = true;
            boxText = box->text();
            aboveProgress = box->windowHandle() && box->windowHandle()->transientParent() == progress->windowHandle();
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            // A click as the window system delivers it: a modal box would block it.
            QPushButton* cancel = progress->BtnCancel();
            QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              cancel->mapTo(progress, cancel->rect().center()));
            clicked.start();
            phase = 1;
        } else if (phase == 1 && box && clicked.elapsed() > 3000) {
            box->done(0);   // the cancel did not reach the load: end the test
            gaveUp = true;
            phase = 2;
        }
    });
    poll.start(20);
    const TLoadResult r = LoadFrames(&w, w.Document(), f, w.pcGrids());
    poll.stop();
    SetMessageBoxes(&boxes_);

    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(boxText, QString("Файл данных не считан : \nbig_0.xml"));
    EXPECT_TRUE(aboveProgress) << "the box belongs to the progress window";
    EXPECT_TRUE(onTop) << "the box is kept on top as the progress window is";
    EXPECT_EQ(phase, 1) << "no click on «Отмена» while the box waited";
    EXPECT_FALSE(gaveUp) << "«Отмена» did not close the waiting box";
    for (QWidget* t : QApplication::topLevelWidgets())
        EXPECT_FALSE(t->isVisible() && qobject_cast<QMessageBox*>(t)) << "a box is left";
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.FilesRead, 0) << "no file is read after the cancel";
    EXPECT_EQ(r.Skipped.size(), 1);
    EXPECT_TRUE(w.pcGrids()->isEnabled());
}

struct PanelCase {
    const char* name;
    QLocale locale;
    int fontSize;   // COMMON/FontSize
};

std::string Where(const PanelCase& c, const TfrmGridFilter* f, const QWidget* w = nullptr) {
    std::string s = std::string(c.name) + (f->Tag() == 0 ? " data" : " overload");
    if (w) s += std::string(" ") + w->metaObject()->className() + " " + w->objectName().toStdString();
    return s;
}

QRect RectIn(const QWidget* w, const QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size()); }

// Every visible control inside its parent and inside the panel; buttons and
// labels at least as wide as their texts need.
void ExpectChildrenInside(const PanelCase& c, const TfrmGridFilter* f) {
    QWidget* pnl = f->PnlFilter();
    for (QWidget* w : pnl->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(pnl) || w->isWindow()) continue;
        EXPECT_TRUE(pnl->rect().contains(RectIn(w, pnl))) << Where(c, f, w);
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << Where(c, f, w);
        if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QAbstractButton*>(w)) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << Where(c, f, w);
        }
    }
}

// All columns and rows of a calendar grid inside its viewport, and the
// texts within their cells.
void ExpectGridShown(const PanelCase& c, const TfrmGridFilter* f, TMyStringGrid* g, const QStringList& texts) {
    const int cols = g->ColCount();
    const int rows = g->model()->rowCount();
    EXPECT_LE(g->columnViewportPosition(cols - 1) + g->columnWidth(cols - 1), g->viewport()->width()) << Where(c, f, g);
    EXPECT_LE(g->rowViewportPosition(rows - 1) + g->rowHeight(rows - 1), g->viewport()->height()) << Where(c, f, g);
    const QFontMetrics fm(g->font());
    for (int col = 0; col < cols; ++col)
        for (const QString& t : texts) EXPECT_LT(fm.horizontalAdvance(t), g->columnWidth(col)) << Where(c, f, g) << " " << t.toStdString();
}

// The filter panel sized from its content: at the default font and at a
// larger one, in a Russian and an English locale, every control of both
// pages lies inside the panel, the day and month grids show all their cells,
// the tabs are not cut and the bit list shows its value column. CTest runs
// these offscreen and, where xvfb-run is installed, once more under a
// virtual X server.
class FilterPanelTest : public TablesUiTest, public ::testing::WithParamInterface<PanelCase> {
protected:
    void TearDown() override {
        TablesUiTest::TearDown();
        QLocale::setDefault(QLocale::c());
    }
    TfrmVadIdidev& OpenShown(const PanelCase& c) {
        QLocale::setDefault(c.locale);
        prog_.WriteIni(QStringLiteral("[COMMON]\r\nFontSize=%1\r\n").arg(c.fontSize));
        TfrmVadIdidev& w = Open();
        w.show();
        w.pcMain()->show();   // as the open command shows the log view
        w.pcMain()->setCurrentIndex(1);
        QApplication::processEvents();
        return w;
    }
};

TEST_P(FilterPanelTest, NothingIsClipped) {
    const PanelCase& c = GetParam();
    TfrmVadIdidev& w = OpenShown(c);
    for (TfrmGridFilter* f : {w.DataGridFilter(), w.RstGridFilter()}) {
        w.pcGrids()->setCurrentIndex(f->Tag());
        QApplication::processEvents();
        ASSERT_TRUE(f->PnlFilter()->isVisible()) << Where(c, f);
        TMyPageControl* pc = f->PcCalFilt();

        // The time page: calendar grids with all their cells.
        pc->setCurrentIndex(0);
        QApplication::processEvents();
        ExpectChildrenInside(c, f);
        QStringList months;
        for (const QString& m : f->Calendar().Months()) months << m.mid(1);
        ExpectGridShown(c, f, f->GrdMonths(), months);
        ExpectGridShown(c, f, f->GrdDays(), {QStringLiteral(" Пн"), QStringLiteral(" Ср"), QStringLiteral("28")});

        // The tabs: both whole, inside the page control, no scroll arrows.
        QTabBar* bar = pc->tabBar();
        for (int i = 0; i < pc->count(); ++i) {
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << Where(c, f) << " tab " << i;
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(pc->tabText(i).trimmed()))
                << Where(c, f) << " tab " << i;
        }
        EXPECT_TRUE(pc->rect().contains(bar->geometry())) << Where(c, f);
        for (QToolButton* b : bar->findChildren<QToolButton*>()) EXPECT_FALSE(b->isVisible()) << Where(c, f);

        // The value page with a digital parameter's bit list.
        pc->setCurrentIndex(1);
        f->ChkDigital()->setChecked(true);
        f->CmbFlags()->setCurrentIndex(0);
        QApplication::processEvents();
        ExpectChildrenInside(c, f);
        QTableWidget* bits = f->BitMask();
        ASSERT_GT(bits->rowCount(), 0);
        const int valueRight = bits->columnViewportPosition(1) + bits->columnWidth(1);
        EXPECT_LE(valueRight, bits->viewport()->width()) << Where(c, f);
        EXPECT_GE(bits->columnWidth(1), bits->fontMetrics().horizontalAdvance(QStringLiteral("Значение")))
            << Where(c, f);
        EXPECT_EQ(bits->horizontalScrollBar()->maximum(), 0) << Where(c, f);
    }
}

TEST_P(FilterPanelTest, ReferenceSizesAtTheDefaultFontGrowWithALargerOne) {
    const PanelCase& c = GetParam();
    TfrmVadIdidev& w = OpenShown(c);
    TfrmGridFilter* f = w.DataGridFilter();
    const int dpi = f->logicalDpiX();
    if (c.fontSize == 8 && dpi == 96) {
        EXPECT_EQ(f->GrdDays()->columnWidth(0), 28);
        EXPECT_EQ(f->PnlFilter()->width(), 224);
    } else {
        EXPECT_GE(f->GrdDays()->columnWidth(0), 28);
        EXPECT_GE(f->PnlFilter()->width(), 224);
    }
    if (c.fontSize > 8) {
        EXPECT_GT(f->GrdDays()->columnWidth(0), 28) << "the day grid grows with the font";
        EXPECT_GT(f->PnlFilter()->width(), 224) << "the panel grows with the font";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FilterPanelTest,
    ::testing::Values(PanelCase{"russian_8pt", QLocale(QLocale::Russian, QLocale::Russia), 8},
                      PanelCase{"english_8pt", QLocale(QLocale::English, QLocale::UnitedStates), 8},
                      PanelCase{"russian_12pt", QLocale(QLocale::Russian, QLocale::Russia), 12},
                      PanelCase{"english_12pt", QLocale(QLocale::English, QLocale::UnitedStates), 12}),
    [](const ::testing::TestParamInfo<PanelCase>& i) { return std::string(i.param.name); });

} // namespace
