// The filter frames in the main window, offscreen: "Обновить" with its
// progress window, the grid over the loaded rows, value colours, report
// flags, column setup written to the settings and the column search.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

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
#include "viewer_test_support.h"

using namespace qvx;
using namespace qvx::test;

namespace {

class TablesUiTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }
    void TearDown() override {
        window_.reset();
        SetModalRunner({});
    }

    TfrmVadIdidev& Open(FileSet files = ThreeDayLog()) {
        settings_ = std::make_unique<TSettingsFile>(prog_.IniPath());
        paths_ = std::make_unique<TAppPaths>(prog_.Path(), QStringLiteral("Quarvex3"), prog_.File("cfg"));
        window_ = std::make_unique<TfrmVadIdidev>(*settings_, *paths_);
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

    TProgramDir prog_;
    QTemporaryDir logs_;
    TRecordingBoxes boxes_;
    std::unique_ptr<TSettingsFile> settings_;
    std::unique_ptr<TAppPaths> paths_;
    std::unique_ptr<TfrmVadIdidev> window_;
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
    FileSet files = ThreeDayLog();
    std::string list;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "big_" + std::to_string(i) + ".xml";
        files[name] = FrameFile(200, i * 200, 20);
        list += FileEntry(name, "20.01.14 00:00:00", "21.01.14 00:00:00", "20");
    }
    std::string& data = files["data.xml"];
    const auto a = data.find("\t<DataFileList>\r\n") + 17;
    data.insert(a, list);
    Resign(files);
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

} // namespace
