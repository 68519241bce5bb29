// The chart tab in the main window: drawn after "Обновить" of the data
// table, left alone by an overload load, hidden again when the log closes.
#include <gtest/gtest.h>

#include <QImageReader>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

#include "chart_picture.h"
#include "data_chart.h"
#include "data_chart_page.h"
#include "date_time_picker.h"
#include "frame_table.h"
#include "grid_filter_frame.h"
#include "main_window.h"
#include "my_page_control.h"
#include "settings_file.h"
#include "table_logs.h"
#include "main_window_fixture.h"
#include "viewer_test_support.h"

namespace qvx {
namespace {

using namespace qvx::test;

class ChartWindowTest : public TMainWindowTest {
protected:
    TfrmVadIdidev& Open() {
        NewWindow();
        std::vector<ZipMember> list;
        for (const auto& [n, c] : ThreeDayLog()) {
            ZipMember m;
            m.name = n;
            m.data = c;
            list.push_back(m);
        }
        const QString path = logs_.filePath("log.qvd");
        WriteFile(path, MakeZip(list));
        const TLoadLogOutcome out = window_->LoadLog(path);
        EXPECT_TRUE(out.IsOk()) << out.Message.toStdString();
        return *window_;
    }
    static void Refresh(TfrmGridFilter* f) {
        f->CmbLocalBDate()->SetDateTime(f->RangeBegin());
        f->CmbLocalEDate()->SetDateTime(f->RangeEnd());
        f->RbPeriod()->setChecked(true);
        f->BtnRefresh()->click();
    }
    static bool ChartTabVisible(TfrmVadIdidev& w) {
        return w.pcGrids()->isTabVisible(w.pcGrids()->indexOf(w.ChartPage()));
    }

};

TEST_F(ChartWindowTest, DataLoadDrawsTheChartAndShowsItsTab) {
    TfrmVadIdidev& w = Open();
    EXPECT_FALSE(ChartTabVisible(w));
    EXPECT_EQ(w.pcGrids()->tabText(w.pcGrids()->indexOf(w.ChartPage())), "Графики   ");

    // An overload load leaves the chart alone.
    Refresh(w.RstGridFilter());
    EXPECT_FALSE(ChartTabVisible(w));

    Refresh(w.DataGridFilter());
    EXPECT_EQ(boxes_.Count(), 0) << boxes_.Texts().join("|").toStdString();
    EXPECT_TRUE(ChartTabVisible(w));
    const QListWidget* legend = w.ChartPage()->lstLegend();
    ASSERT_EQ(legend->count(), 2);  // the two analog parameters, not the digital one
    EXPECT_EQ(legend->item(0)->text(), "UgStr");
    EXPECT_EQ(legend->item(1)->text(), "LStr");
    const TChartData& d = w.ChartPage()->DataChart()->Data();
    const TFrameTable& table = w.DataGridFilter()->Table();
    EXPECT_EQ(d.PointCount(), table.RowCount() - 1);  // every frame and separator row
    EXPECT_FLOAT_EQ(d.Y(0, 0), 0);                     // day separator
    EXPECT_FLOAT_EQ(d.Y(0, 1), 4);                     // 5 of 125
    EXPECT_NEAR(d.Y(1, 1), 100.0 / d.Series(1).Divisor, 1e-4);  // 1 of its maximum

    // The report's chart picture comes from the window's chart.
    QTemporaryDir dir;
    EXPECT_TRUE(SaveDataChartPicture(w.DataChart(), dir.filePath("chart.png"), 650, 400));
    EXPECT_EQ(QImageReader(dir.filePath("chart.png")).size(), QSize(650, 400));

    w.CloseLog();
    EXPECT_FALSE(ChartTabVisible(w));
    EXPECT_EQ(legend->count(), 0);
    EXPECT_EQ(d.SeriesCount(), 0);
}

} // namespace
} // namespace qvx
