// The chart tab offscreen: legend and line switching, the value table with
// its frame steps and cursor, zoom, and chart pictures written as PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QListWidget>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>

#include "bar_chart.h"
#include "chart_picture.h"
#include "data_chart.h"
#include "data_chart_page.h"
#include "frame_table.h"
#include "log_document.h"
#include "output_limits.h"
#include "viewer_test_support.h"

namespace qvx {
namespace {

TPrmLimit Limit(quint8 kind, double max = 100) {
    TPrmLimit l;
    l.Kind = kind;
    l.MaxValue = max;
    return l;
}

QDateTime T(int h, int m, int s) { return QDateTime(QDate(2024, 5, 6), QTime(h, m, s), Qt::UTC); }

// A, a digital D between analog parameters, B; a day separator and
// `frames` frames 10 s apart.
void FillTable(TFrameTable& table, int frames) {
    table.SetColumns({"№", "Дата / время", "A", "D", "B"},
                     {Limit(kColumnNone), Limit(kColumnNone), Limit(kColumnAnalog, 200), Limit(kColumnDigital),
                      Limit(kColumnAnalog, 10)});
    table.BeginLoad(T(0, 0, 0), T(23, 0, 0));
    if (frames > 0) table.AddDaySeparator(T(10, 0, 0));
    for (int i = 0; i < frames; ++i)
        table.AddFrame(T(10, 0, 0).addSecs(10 * i), {"", QString::number(i * 10), "01", QString::number(i % 10)});
    table.FinishLoad();
}

const QStringList kHints{"", "", "Параметр A, т", "биты D", "Параметр B, м"};

// The application exists before the fixture's widgets.
struct WithApp : ::testing::Test {
    WithApp() { test::EnsureApp(); }
};

class ChartPageTest : public WithApp {
protected:
    void SetUp() override {
        FillTable(table, 5);
        page.resize(900, 600);
        page.show();
        page.LoadFromTable(table, kHints, 3, QApplication::font());
    }
    TFrameTable table{kDataTable};
    TDataChartPage page;
};

TEST_F(ChartPageTest, BuildFillsLegendAndSeries) {
    const QListWidget* legend = page.lstLegend();
    ASSERT_EQ(legend->count(), 2);
    EXPECT_EQ(legend->item(0)->text(), "A");
    EXPECT_EQ(legend->item(1)->text(), "B");
    EXPECT_EQ(legend->item(1)->checkState(), Qt::Checked);
    const TChartData& d = page.DataChart()->Data();
    ASSERT_EQ(d.SeriesCount(), 2);
    EXPECT_EQ(d.PointCount(), 6);
    EXPECT_FLOAT_EQ(d.Y(0, 5), 20);  // 40 of 200
    EXPECT_FLOAT_EQ(d.Y(1, 5), 40);  // 4 of 10
    EXPECT_EQ(d.Series(1).Column, 4);
    EXPECT_FALSE(page.pnlChartGrid()->isVisible());
    EXPECT_FALSE(page.tbBack()->isVisible());
    for (const QString& label : page.DataChart()->LeftLabels()) EXPECT_TRUE(label.endsWith(" %")) << label.toStdString();
    const QStringList bottom = page.DataChart()->BottomLabels();
    ASSERT_FALSE(bottom.isEmpty());
    EXPECT_TRUE(bottom.front().endsWith("\n06.05.24")) << bottom.front().toStdString();
}

TEST(ChartPageLabelsTest, ParameterNamesAreShownAsPlainText) {
    test::EnsureApp();
    TFrameTable table{kDataTable};
    table.SetColumns({"№", "Дата / время", "<10", ">125%", "a&b"},
                     {Limit(kColumnNone), Limit(kColumnNone), Limit(kColumnAnalog), Limit(kColumnAnalog),
                      Limit(kColumnAnalog)});
    table.BeginLoad(T(0, 0, 0), T(23, 0, 0));
    table.AddFrame(T(10, 0, 0), {"", "1", "2", "3"});
    table.AddFrame(T(10, 0, 10), {"", "4", "5", "6"});
    table.FinishLoad();
    TDataChartPage page;
    page.resize(900, 600);
    page.show();
    page.LoadFromTable(table, {"", "", "<10, т", ">125%, %", "a&b, м"}, 3, QApplication::font());
    const QStringList names{"<10", ">125%", "a&b"};
    ASSERT_EQ(page.lstLegend()->count(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(page.lstLegend()->item(k)->text(), names[k]);
    page.tbChartGrid()->trigger();
    QApplication::processEvents();
    const QTableWidget* grid = page.lvChartGrid();
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 0)->text(), "<10, т");
    EXPECT_EQ(grid->item(2, 0)->text(), "a&b, м");
    // The labels of the tab: plain text whatever they hold.
    for (const QLabel* l : page.findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
}

TEST_F(ChartPageTest, LegendSwitchesLinesAndMenuShowsAllAgain) {
    QListWidget* legend = page.lstLegend();
    legend->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(page.DataChart()->Data().Series(0).Active);
    EXPECT_TRUE(page.DataChart()->Data().Series(1).Active);
    EXPECT_FALSE(page.LegendEntries()[0].Checked);
    EXPECT_EQ(page.LegendEntries()[0].StateIndex, 0);
    page.mnUncheckAll()->trigger();
    EXPECT_FALSE(page.DataChart()->Data().AnyActive());
    page.mnCheckAll()->trigger();
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(page.DataChart()->Data().Series(k).Active) << k;
        EXPECT_EQ(page.LegendEntries()[k].StateIndex, 1) << k;
    }
}

TEST_F(ChartPageTest, ValueTableStepsThroughFramesWithArrowKeys) {
    page.tbChartGrid()->trigger();  // down
    EXPECT_TRUE(page.tbChartGrid()->isChecked());
    EXPECT_TRUE(page.pnlChartGrid()->isVisible());
    EXPECT_TRUE(page.tbForward()->isVisible());
    EXPECT_TRUE(page.DataChart()->PointsVisible());
    EXPECT_EQ(page.ShownIndex(), 0);
    EXPECT_FALSE(page.tbBack()->isEnabled());
    EXPECT_TRUE(page.lblDateTime()->text().startsWith("Дата/Время : "));
    EXPECT_TRUE(page.lblDateTime()->text().endsWith("10:00:00"));

    QTableWidget* grid = page.lvChartGrid();
    for (int step = 1; step <= 6; ++step) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(grid, &right);
    }
    EXPECT_EQ(page.ShownIndex(), 5);  // stays at the last point
    EXPECT_FALSE(page.tbForward()->isEnabled());
    EXPECT_TRUE(page.tbBack()->isEnabled());
    ASSERT_EQ(grid->rowCount(), 2);
    // Each row names the parameter it shows, past the digital column.
    EXPECT_EQ(grid->item(0, 0)->text(), "Параметр A, т");
    EXPECT_EQ(grid->item(0, 1)->text(), "40");
    EXPECT_EQ(grid->item(1, 0)->text(), "Параметр B, м");
    EXPECT_EQ(grid->item(1, 1)->text(), "4");
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(grid, &left);
    EXPECT_EQ(page.ShownIndex(), 4);
    EXPECT_EQ(page.DataChart()->CursorIndex(), 4);
    EXPECT_TRUE(page.DataChart()->CursorVisible());

    // A reload with fewer points brings the shown frame back into the series.
    TFrameTable smaller(kDataTable);
    FillTable(smaller, 2);
    page.LoadFromTable(smaller, kHints, 3, QApplication::font());
    EXPECT_LT(page.ShownIndex(), page.DataChart()->Data().PointCount());
    EXPECT_EQ(page.lvChartGrid()->rowCount(), 2);

    page.tbChartGrid()->trigger();  // up again
    EXPECT_FALSE(page.pnlChartGrid()->isVisible());
    EXPECT_FALSE(page.tbBack()->isVisible());
    EXPECT_FALSE(page.DataChart()->CursorVisible());
}

TEST_F(ChartPageTest, ClickOnAPointShowsItsFrame) {
    TDataChart* chart = page.DataChart();
    const QPoint at = chart->PointPos(1, 3).toPoint();
    auto click = [&](const QPoint& pos) {
        QMouseEvent press(QEvent::MouseButtonPress, pos, chart->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(chart, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, chart->mapToGlobal(pos), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &release);
    };
    click(at);  // value table closed: nothing shown
    EXPECT_EQ(page.lvChartGrid()->rowCount(), 0);
    page.tbChartGrid()->trigger();
    click(at);
    EXPECT_EQ(page.ShownIndex(), 3);
    EXPECT_EQ(page.lvChartGrid()->item(1, 1)->text(), "2");
    click(QPoint(at.x(), chart->PlotRect().top() + 1));  // beside the lines
    EXPECT_EQ(page.ShownIndex(), 3);
}

TEST_F(ChartPageTest, SteppingOutOfTheViewScrollsTheTimeAxis) {
    TDataChart* chart = page.DataChart();
    page.tbChartGrid()->trigger();
    for (int i = 0; i < 10; ++i) page.btnZoomInClick();  // about 14 s around 10:00:20
    page.tbForwardClick(+1);                              // point 1: same time as point 0
    const TAxisRange before = chart->BottomRange();
    ASSERT_LT(chart->Data().X(2), before.Min);            // 10:00:10 lies left of the view
    page.tbForwardClick(+1);
    EXPECT_EQ(page.ShownIndex(), 2);
    EXPECT_DOUBLE_EQ(chart->BottomRange().Min, before.Min + 10000);
    EXPECT_DOUBLE_EQ(chart->BottomRange().Max, before.Max + 10000);
    // In the whole view every point is inside: no scroll.
    page.btnZoomFullClick();
    page.tbForwardClick(+1);
    EXPECT_EQ(page.ShownIndex(), 3);
    EXPECT_FALSE(chart->Zoomed());
}

TEST_F(ChartPageTest, CursorIsDrawnWhiteAtTheShownPoint) {
    page.tbChartGrid()->trigger();
    page.tbForwardClick(+1);
    page.tbForwardClick(+1);
    TDataChart* chart = page.DataChart();
    QImage img(chart->size(), QImage::Format_RGB32);
    QPainter p(&img);
    chart->Render(p, img.size());
    p.end();
    const int x = int(std::lround(chart->XToScreen(chart->Data().X(2))));
    const QRect plot = chart->PlotRect();
    EXPECT_EQ(img.pixelColor(x, plot.top() - 2), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(x, plot.center().y() + 7), QColor(Qt::white));
}

TEST_F(ChartPageTest, ZoomButtonsAndWheel) {
    TDataChart* chart = page.DataChart();
    const TAxisRange full = chart->BottomRange();
    page.ToolButton3()->trigger();  // in
    EXPECT_TRUE(chart->Zoomed());
    EXPECT_NEAR(chart->BottomRange().Span(), full.Span() * 0.9, 1);
    page.ToolButton4()->trigger();  // out
    EXPECT_NEAR(chart->BottomRange().Span(), full.Span() * 0.9 * 1.1, 1);
    page.ToolButton2()->trigger();  // full
    EXPECT_FALSE(chart->Zoomed());
    EXPECT_EQ(chart->BottomRange(), full);

    QWheelEvent away(QPointF(200, 200), chart->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &away);
    EXPECT_NEAR(chart->BottomRange().Span(), full.Span() * 0.95, 1);
    // Zooming in without end stops at a least span instead of collapsing.
    for (int i = 0; i < 2000; ++i) page.btnZoomInClick();
    EXPECT_GT(chart->BottomRange().Span(), 0);
    QImage img(chart->size(), QImage::Format_RGB32);
    QPainter p(&img);
    chart->Render(p, img.size());
    // Zooming out without end stops at a greatest span and still draws.
    for (int i = 0; i < 3000; ++i) page.btnZoomOutClick();
    EXPECT_LE(chart->BottomRange().Span(), 1e14);
    EXPECT_TRUE(std::isfinite(chart->LeftRange().Span()));
    chart->Render(p, img.size());
    EXPECT_FALSE(chart->BottomLabels().isEmpty());
}

TEST_F(ChartPageTest, ChartPictureHasTheRequestedSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.png");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
    }
    bool ok = false;
    EXPECT_EQ(SaveChartPicture(page.DataChart(), path, 400, 650, &ok), "chart.png");
    EXPECT_TRUE(ok);
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), QSize(650, 400));

    // 0 keeps the control's own size; the control is not resized.
    const QSize own = page.DataChart()->size();
    const QString second = dir.filePath("own.png");
    EXPECT_TRUE(SaveDataChartPicture(page.DataChart(), second, 0, 0));
    EXPECT_EQ(QImageReader(second).size(), own);
    EXPECT_EQ(page.DataChart()->size(), own);

    // No control, no path: nothing is written.
    EXPECT_EQ(SaveChartPicture(nullptr, dir.filePath("none.png"), 10, 10, &ok), "none.png");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
    // Sizes beyond the limit are cut.
    EXPECT_TRUE(SaveDataChartPicture(page.DataChart(), dir.filePath("big.png"), 100000, 20));
    EXPECT_EQ(QImageReader(dir.filePath("big.png")).size(), QSize(kMaxChartPictureSide, 20));
    // A folder that does not exist: reported, no crash.
    EXPECT_FALSE(SaveDataChartPicture(page.DataChart(), dir.filePath("no/such/x.png"), 50, 50));
}

// A picture that does not fit on the disk is no picture: the save fails
// and a picture of that name written before stays as it was.
TEST_F(ChartPageTest, APictureThatCannotBeWrittenWholeFailsAndLeavesTheOldOne) {
    test::Small_tmpfs disk("16k");
    if (!disk.mounted()) GTEST_SKIP() << "no small file system: " << disk.reason();
    const QString path = QString::fromStdString(disk.path()) + QStringLiteral("/chart.png");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write("old picture"), 11);
    }
    for (const QSize size : {QSize(1600, 1200), QSize(kMaxChartPictureSide, kMaxChartPictureSide)}) {
        SCOPED_TRACE(size.width());
        bool ok = true;
        EXPECT_EQ(SaveChartPicture(page.DataChart(), path, size.height(), size.width(), &ok), "chart.png");
        EXPECT_FALSE(ok);
        EXPECT_FALSE(SaveDataChartPicture(page.DataChart(), path, size.width(), size.height()));
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("old picture"));
    }
}

// Under a file size limit the picture is cut short without the disk
// saying so: the save fails all the same, and nothing cut is left.
TEST_F(ChartPageTest, APictureCutShortByAFileSizeLimitIsNoPicture) {
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.png");
    const std::string answer = test::run_with_file_size_limit(4096, [&] {
        bool ok = true;
        SaveChartPicture(page.DataChart(), path, 1200, 1600, &ok);
        return std::string(ok ? "written" : "failed");
    });
    EXPECT_EQ(answer, "failed");
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ChartPictureTest, BarChartIsDrawnAtTheRequestedSizeAndKeepsItsOwn) {
    test::EnsureApp();
    QWidget host;
    host.resize(500, 300);
    auto* bars = new TBarChart(&host);
    bars->setGeometry(0, 0, 500, 300);
    bars->SetBars({{"C1", 10, clGreen}, {"C2", 30, clGreen}}, false);
    host.show();
    QTemporaryDir dir;
    bool ok = false;
    EXPECT_EQ(SaveChartPicture(bars, dir.filePath("lli.png"), 240, 320, &ok), "lli.png");
    EXPECT_TRUE(ok);
    EXPECT_EQ(QImageReader(dir.filePath("lli.png")).size(), QSize(320, 240));
    EXPECT_EQ(bars->size(), QSize(500, 300));
}

TEST(ChartPageEmptyTest, EmptyAndClearedChartsDrawAndSave) {
    test::EnsureApp();
    TDataChartPage page;
    page.resize(600, 400);
    TFrameTable table(kDataTable);
    FillTable(table, 0);
    page.LoadFromTable(table, kHints, 3, QApplication::font());
    EXPECT_EQ(page.DataChart()->Data().PointCount(), 0);
    page.tbChartGrid()->trigger();
    page.tbForwardClick(1);
    EXPECT_EQ(page.ShownIndex(), 0);
    QTemporaryDir dir;
    EXPECT_TRUE(SaveDataChartPicture(page.DataChart(), dir.filePath("e.png"), 300, 200));
    page.Clear();
    EXPECT_EQ(page.lstLegend()->count(), 0);
    EXPECT_EQ(page.DataChart()->Data().SeriesCount(), 0);
    EXPECT_TRUE(SaveDataChartPicture(page.DataChart(), dir.filePath("c.png"), 300, 200));
}

// A chart on a tab that was never opened has no size of its own: a picture
// without a size takes the usual size of a report chart, not the few
// pixels of a new widget.
TEST(ChartPageEmptyTest, PictureOfAChartWhoseTabWasNeverShown) {
    test::EnsureApp();
    QTabWidget tabs;
    tabs.resize(900, 600);
    tabs.addTab(new QLabel(QStringLiteral("table")), QStringLiteral("Таблица"));
    auto* page = new TDataChartPage;
    tabs.addTab(page, QStringLiteral("График"));
    TFrameTable table(kDataTable);
    FillTable(table, 20);
    page->LoadFromTable(table, kHints, 3, QApplication::font());
    tabs.show();
    ASSERT_FALSE(page->DataChart()->isVisible());
    QTemporaryDir dir;
    ASSERT_TRUE(SaveDataChartPicture(page->DataChart(), dir.filePath("never.png"), 0, 0));
    EXPECT_EQ(QImageReader(dir.filePath("never.png")).size(), QSize(650, 400));
    // Once shown it keeps the size it has on its tab.
    tabs.setCurrentIndex(1);
    QApplication::processEvents();
    const QSize own = page->DataChart()->size();
    ASSERT_TRUE(SaveDataChartPicture(page->DataChart(), dir.filePath("shown.png"), 0, 0));
    EXPECT_EQ(QImageReader(dir.filePath("shown.png")).size(), own);
}

// A large table: drawing goes through the pixel columns, not every point.
TEST(ChartPageLargeTest, ManyPointsDrawQuickly) {
    test::EnsureApp();
    TFrameTable table(kDataTable);
    FillTable(table, 200000);
    TDataChartPage page;
    page.resize(800, 500);
    page.LoadFromTable(table, kHints, 3, QApplication::font());
    page.tbChartGrid()->trigger();  // symbols asked for: too dense, left out
    EXPECT_EQ(page.DataChart()->Data().PointCount(), 200001);
    QTemporaryDir dir;
    EXPECT_TRUE(SaveDataChartPicture(page.DataChart(), dir.filePath("big.png"), 400, 650));
}

} // namespace
} // namespace qvx
