// The program's own controls on the offscreen platform: the string grid,
// the page control's tinted look, the draw panel, the date-time picker and
// the bar chart of the long-term tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QChart>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "bar_chart.h"
#include "date_time_picker.h"
#include "draw_panel.h"
#include "my_page_control.h"
#include "my_string_grid.h"
#include "qt_color.h"
#include "simple_table.h"
#include "viewer_test_support.h"

using namespace qvx;

class ControlsTest : public ::testing::Test {
protected:
    // Runs before every test, so each widget built in a test body already has the application
    // object that widgets need.
    void SetUp() override { test::EnsureApp(); }
};

// With one fixed row, row 0 of the grid becomes the horizontal header, so the model shows RowCount
// minus FixedRows rows: 4 grid rows give 3 model rows. SetCell and Cell take the column first,
// then the row.
TEST_F(ControlsTest, GridCellsRowsAndTheFixedHeader) {
    TMyStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(4);
    g.SetFixedRows(1);
    g.SetCell(0, 0, QStringLiteral("Заголовок"));
    g.SetCell(2, 3, QStringLiteral("низ"));
    EXPECT_EQ(g.model()->rowCount(), 3) << "row 0 is the header";
    EXPECT_EQ(g.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Заголовок"));
    // Grid cell (column 2, row 3) is model index (2, 2), because the header row takes grid row 0
    // out of the model.
    EXPECT_EQ(g.model()->index(2, 2).data().toString(), QStringLiteral("низ"));
    // Cells outside the grid read empty and writing them does no harm.
    EXPECT_TRUE(g.Cell(7, 1).isEmpty());
    EXPECT_TRUE(g.Cell(-1, 0).isEmpty());
    // Column 9, row 9 lies outside the 3 by 4 grid, so the write must not grow the grid; the row
    // count stays 4.
    g.SetCell(9, 9, QStringLiteral("x"));
    EXPECT_EQ(g.RowCount(), 4);
    // Shrinking to 2 rows and growing back to 4 must bring rows 2 and 3 back blank rather than
    // restore their old text.
    g.SetRowCount(2);
    g.SetRowCount(4);
    EXPECT_TRUE(g.Cell(2, 3).isEmpty()) << "rows cut off lose their cells";
    // With no fixed rows, grid row 0 returns to the model as an ordinary row, giving 4 model rows,
    // and the header is hidden.
    g.SetFixedRows(0);
    EXPECT_EQ(g.model()->rowCount(), 4);
    EXPECT_TRUE(g.horizontalHeader()->isHidden());
}

TEST_F(ControlsTest, GridScrollNotification) {
    TMyStringGrid g;
    g.resize(200, 120);
    g.SetColCount(2);
    // 200 rows in a 120-pixel-high grid give the vertical bar a range. Showing the grid and
    // processing events lays it out, so the bar's value can move by 5.
    g.SetRowCount(200);
    g.show();
    QApplication::processEvents();
    QList<std::pair<QWidget*, QScrollBar*>> calls;
    // The connection is made only after the layout above, so the list counts only the single step
    // below.
    QObject::connect(&g, &TMyStringGrid::OnVScroll,
                     [&](QWidget* sender, QScrollBar* bar) { calls.append({sender, bar}); });
    g.verticalScrollBar()->setValue(g.verticalScrollBar()->value() + 5);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].first, &g);
    EXPECT_EQ(calls[0].second, g.verticalScrollBar());
}

// The column shown at point p of the grid (in whichever view lies there),
// -1 when no cell is there.
int ColumnShownAt(TMyStringGrid& g, const QPoint& p) {
    // childAt returns the deepest child at p. Cells are painted in an item view's viewport, so the
    // viewport's parent is the view that holds the cell.
    QWidget* w = g.childAt(p);
    auto* view = w ? qobject_cast<QAbstractItemView*>(w->parentWidget()) : nullptr;
    // Points on a header, a scroll bar or the frame hit no viewport and give -1.
    if (!view || view->viewport() != w) return -1;
    // p is in grid coordinates and is mapped into that viewport. Outside any cell, indexAt gives
    // an invalid index, whose column is -1.
    return view->indexAt(w->mapFrom(&g, p)).column();
}
// Same lookup as ColumnShownAt, but returns the row of the cell shown at p.
int RowShownAt(TMyStringGrid& g, const QPoint& p) {
    QWidget* w = g.childAt(p);
    auto* view = w ? qobject_cast<QAbstractItemView*>(w->parentWidget()) : nullptr;
    if (!view || view->viewport() != w) return -1;
    return view->indexAt(w->mapFrom(&g, p)).row();
}

TEST_F(ControlsTest, FixedColumnsStayInPlaceWhileTheOthersScroll) {
    TMyStringGrid g;
    g.resize(360, 240);
    g.SetColCount(12);
    g.SetRowCount(60);
    g.SetFixedRows(1);
    g.SetFixedCols(2);
    // Widths of 40 and 120 put the fixed columns at x 0 to 160 inside the frame, which is why
    // fixedArea is 160 wide.
    g.SetColWidth(0, 40);
    g.SetColWidth(1, 120);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 12; ++c) g.SetCell(c, r, QStringLiteral("%1:%2").arg(c).arg(r));
    g.show();
    QApplication::processEvents();
    const int f = g.frameWidth();
    // top is the first pixel below the header, so top + 5 lies in the first visible data row.
    const int top = f + g.horizontalHeader()->height();
    const QRect fixedArea(f, f, 160, g.viewport()->height() + g.horizontalHeader()->height());
    const QImage before = g.grab(fixedArea).toImage();

    QScrollBar* h = g.horizontalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    h->setValue(h->maximum());
    QApplication::processEvents();
    EXPECT_EQ(g.grab(fixedArea).toImage(), before) << "the fixed columns and their headers stay";
    // f + 10 falls in column 0 (0 to 40) and f + 150 in column 1 (40 to 160). f + 165 is just past
    // the fixed part, so after scrolling fully right it shows column 2 or a later one.
    EXPECT_EQ(ColumnShownAt(g, QPoint(f + 10, top + 5)), 0);
    EXPECT_EQ(ColumnShownAt(g, QPoint(f + 150, top + 5)), 1);
    EXPECT_GE(ColumnShownAt(g, QPoint(f + 165, top + 5)), 2) << "the parameter columns scroll beside them";

    // Both parts scroll down together, by wheel or scroll bar alike.
    g.verticalScrollBar()->setValue(20);
    QApplication::processEvents();
    EXPECT_EQ(RowShownAt(g, QPoint(f + 10, top + 5)), RowShownAt(g, QPoint(f + 200, top + 5)));
    EXPECT_EQ(RowShownAt(g, QPoint(f + 10, top + 5)), 20);
    // A taller (flagged) row is as tall in both parts.
    g.setRowHeight(21, g.DefaultRowHeight() + 2);
    QApplication::processEvents();
    const int y = top + g.rowHeight(20) + g.DefaultRowHeight() + 1;
    EXPECT_EQ(RowShownAt(g, QPoint(f + 10, y)), RowShownAt(g, QPoint(f + 200, y)));

    // Selecting a cell left of the view brings it out from under the fixed columns.
    h->setValue(h->maximum());
    // Column 2 is the first scrolling column. Selecting it in model row 20 while scrolled fully
    // right must scroll it back so it shows just right of the fixed columns at f + 165.
    g.setCurrentIndex(g.model()->index(20, 2));
    QApplication::processEvents();
    EXPECT_EQ(ColumnShownAt(g, QPoint(f + 165, top + 5)), 2);

    // Without fixed columns nothing lies over the grid.
    g.SetFixedCols(0);
    QApplication::processEvents();
    h->setValue(h->maximum());
    QApplication::processEvents();
    // With no columns fixed, the leftmost point now shows a scrolled column (2 or later) instead
    // of column 0.
    EXPECT_GE(ColumnShownAt(g, QPoint(f + 10, top + 5)), 2);
}

// No fixed rows are set here, yet row 0 is still measured as a header, in bold.
TEST_F(ControlsTest, FitGridColumnsMeasuresHeaderBoldAndKeepsHiddenColumns) {
    TMyStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(3);
    g.SetCell(0, 0, QStringLiteral("Имя"));
    g.SetCell(0, 1, QStringLiteral("очень длинное значение"));
    g.SetCell(1, 0, QStringLiteral("Широкий заголовок столбца"));
    g.SetCell(1, 2, QStringLiteral("x"));
    g.SetColWidth(2, 0);
    FitGridColumns(&g);
    // Column 0's widest text is the row 1 value, so its width is that text's width plus 10.
    EXPECT_EQ(g.ColWidth(0), g.TextWidth(QStringLiteral("очень длинное значение")) + 10);
    // In column 1, the row 0 heading (measured in bold, plus 12) is wider than the "x" in row 2.
    EXPECT_EQ(g.ColWidth(1), g.TextWidth(QStringLiteral("Широкий заголовок столбца"), true) + 12);
    EXPECT_EQ(g.ColWidth(2), 0) << "a hidden column stays hidden";
    EXPECT_TRUE(g.isColumnHidden(2));
    // The extra 5 adds to the usual padding of 10, giving the text width plus 15.
    FitGridColumnsExtra(&g, 5);
    EXPECT_EQ(g.ColWidth(0), g.TextWidth(QStringLiteral("очень длинное значение")) + 15);
}

TEST_F(ControlsTest, GridFlatBorder) {
    TMyStringGrid g;
    g.resize(100, 80);
    g.SetAltBorder(true);
    g.SetAltBorderColor(clRed);
    // x 0 and x 99 are the left and right edge columns of the 100-pixel-wide grid, and y 40 is
    // halfway down.
    const QImage flat = g.grab().toImage();
    EXPECT_EQ(flat.pixelColor(0, 40), QColor(255, 0, 0));
    EXPECT_EQ(flat.pixelColor(99, 40), QColor(255, 0, 0));
    g.SetAltBorderColor(clNone);
    const QImage sunken = g.grab().toImage();
    EXPECT_NE(sunken.pixelColor(0, 40), QColor(255, 0, 0)) << "no colour: a sunken edge instead";
}

TEST_F(ControlsTest, DrawPanelLetsItsOwnerPaint) {
    TDrawPanel p;
    p.resize(40, 30);
    p.SetColor(clBlue);
    int calls = 0;
    // The handler paints a green square at 0..4 × 0..4 through the panel's painter.
    QObject::connect(&p, &TDrawPanel::OnDrawWindow, [&](QWidget* sender, QPainter* painter) {
        ++calls;
        EXPECT_EQ(sender, &p);
        painter->fillRect(QRect(0, 0, 5, 5), Qt::green);
    });
    const QImage img = p.grab().toImage();
    EXPECT_GE(calls, 1);
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::green));
    // (20, 20) lies outside the handler's square and keeps the panel's blue. If the panel filled
    // after the handler, (2, 2) would be blue instead of green.
    EXPECT_EQ(img.pixelColor(20, 20), QColor(0, 0, 255)) << "its own painting first";
}

TEST_F(ControlsTest, PageControlTintedLook) {
    TMyPageControl pc;
    pc.resize(300, 200);
    // The captions end in blanks, which the width check at the end of this block relies on.
    pc.addTab(new QWidget(), QStringLiteral("Первая   "));
    pc.addTab(new QWidget(), QStringLiteral("Вторая   "));
    TpcAppearance a;
    a.SetBaseWhite(clWhite);
    // With a white base, Tint(50) resolves to (127, 127, 127), and the control takes that as its
    // own colour.
    a.SetActivePageColor(Tint(50));
    a.SetActivePageBorderColor(clBlack);
    a.SetBackgroundColor(clRed);
    a.SetInactivePageColor(clBlue);
    a.SetInactivePageBorderColor(clBlue);
    pc.SetAppearance(a);
    pc.SetOwnerDrawWindow(true);
    EXPECT_EQ(pc.Color(), QColor(127, 127, 127)) << "own colour = the resolved active page colour";

    pc.show();
    QApplication::processEvents();
    const QImage img = pc.grab().toImage();
    const QRect t0 = pc.TabRectInControl(0);
    const QRect t1 = pc.TabRectInControl(1);
    // The page area in the active colour, the inactive tab in its colour,
    // the space beside the tabs in the background colour.
    EXPECT_EQ(img.pixelColor(150, 150), QColor(127, 127, 127));
    EXPECT_EQ(img.pixelColor(t1.center().x(), t1.bottom() - 2), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(295, t0.center().y()), QColor(255, 0, 0));
    // Captions are drawn trimmed, but the blanks widen the tab.
    EXPECT_GT(t0.width(), QFontMetrics(pc.Appearance()->ActivePageFont()).horizontalAdvance(QStringLiteral("Первая")));

    // A change of the active colour repaints and recolours the control.
    pc.Appearance()->SetActivePageColor(clYellow);
    EXPECT_EQ(pc.Color(), QColor(255, 255, 0));
    QApplication::processEvents();
    EXPECT_EQ(pc.grab().toImage().pixelColor(150, 150), QColor(255, 255, 0));

    // Tabs on the left: a left tab rectangle, taller than wide.
    pc.SetTabsOnLeft(true);
    QApplication::processEvents();
    const QRect left = pc.TabRectInControl(0);
    EXPECT_GT(left.height(), left.width());
    // Tabs on the left lie within the first 100 pixels and are taller than they are wide.
    EXPECT_LT(left.right(), 100);

    // Not owner-drawn: the ordinary look, no background fill of ours.
    pc.SetOwnerDrawWindow(false);
    QApplication::processEvents();
    // The top-right corner would be red only if the control still filled its own background.
    EXPECT_NE(pc.grab().toImage().pixelColor(295, 5), QColor(255, 0, 0));
}

TEST_F(ControlsTest, PageControlClientBorder) {
    TMyPageControl pc;
    pc.resize(300, 200);
    auto* page = new QWidget();
    pc.addTab(page, QStringLiteral("Одна"));
    pc.SetOwnerDrawWindow(true);
    pc.show();
    QApplication::processEvents();
    const QRect before = page->geometry();
    // A border of 6 on each side takes 12 from both the page's width and its height.
    pc.Appearance()->SetClientBorderWidth(6);
    QApplication::processEvents();
    const QRect after = page->geometry();
    EXPECT_EQ(after.width(), before.width() - 12);
    EXPECT_EQ(after.height(), before.height() - 12);
}

TEST_F(ControlsTest, DateTimePickerCanBeEmpty) {
    TMyProfDateTimePicker p;
    p.setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    p.SetDateTime(QDateTime(QDate(2014, 1, 10), QTime(8, 0)));
    EXPECT_EQ(p.text(), QStringLiteral("10.01.2014 08:00:00"));
    // Setting the picker empty blanks its text but keeps its value. Setting a new date-time clears
    // the empty state.
    p.SetEmpty(true);
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_TRUE(p.text().isEmpty());
    EXPECT_EQ(p.dateTime(), QDateTime(QDate(2014, 1, 10), QTime(8, 0))) << "the value is kept";
    p.SetDateTime(QDateTime(QDate(2014, 1, 11), QTime(9, 30)));
    EXPECT_FALSE(p.IsEmpty());
    EXPECT_EQ(p.text(), QStringLiteral("11.01.2014 09:30:00"));
}

// The pickers of the period show Russian month names next to their "г",
// whatever the system locale.
TEST_F(ControlsTest, DateTimePickerNamesMonthsInRussianUnderAnySystemLocale) {
    // The default locale is saved here and restored at the end, so later tests see the same
    // default.
    const QLocale before;
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QString format = QStringLiteral("dd MMM yyyyг HH:mm:ss");
    // 31 May is chosen because an English format would show "May", which the loop checks for.
    const QDateTime t(QDate(2010, 5, 31), QTime(9, 30));
    for (const QLocale& system : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        // setDefault stands in for the system locale. A new picker is built each pass so it starts
        // under that default.
        QLocale::setDefault(system);
        TMyProfDateTimePicker p;
        p.setDisplayFormat(format);
        p.SetDateTime(t);
        EXPECT_EQ(p.text(), ru.toString(t, format)) << system.name().toStdString();
        EXPECT_FALSE(p.text().contains(QStringLiteral("May"))) << p.text().toStdString();
        // The calendar that drops down names its months the same way.
        ASSERT_NE(p.calendarWidget(), nullptr);
        EXPECT_EQ(p.calendarWidget()->locale().language(), QLocale::Russian);
    }
    QLocale::setDefault(before);
}

TEST_F(ControlsTest, LongTermTableViews) {
    TfrmSimpleTable chartFrame;
    chartFrame.resize(400, 300);
    TLongTermTable chart;
    chart.Name = QStringLiteral("LDtable");
    chart.View = TTableView::Chart;
    // 13 bars with values 10 to 130.
    for (int i = 1; i <= 13; ++i) chart.Bars.append({QStringLiteral("C%1").arg(i), double(i * 10), false, 0});
    chartFrame.FillFromTable(chart);
    ASSERT_TRUE(chartFrame.ShowsChart());
    EXPECT_TRUE(chartFrame.Grid()->isHidden());
    EXPECT_EQ(chartFrame.LDChart()->Bars().size(), 13);
    EXPECT_FALSE(chartFrame.LDChart()->Flat()) << "no BGRcolor: gradient bars";
    EXPECT_EQ(chartFrame.LDChart()->BottomTitle(), QStringLiteral("значение")) << "default titles stay";
    EXPECT_EQ(chartFrame.LDChart()->LeftTitle(), QStringLiteral("параметр"));
    EXPECT_GE(chartFrame.LDChart()->AxisStep(), 10.0);
    // The axis must reach at least 130, the tallest bar, with steps of at least 10.
    EXPECT_GE(chartFrame.LDChart()->AxisMax(), 130.0);

    // A grid that claims more columns than its rows hold keeps to the cells.
    TfrmSimpleTable gridFrame;
    TLongTermTable grid;
    grid.View = TTableView::Grid;
    // Only 3 cells are held, so the claimed 100000 columns are cut to 3. The rows are the header
    // plus one data row.
    grid.Columns = 100000;
    grid.Header = {QStringLiteral("a"), QStringLiteral("b")};
    grid.Rows = {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}};
    gridFrame.FillFromTable(grid);
    EXPECT_EQ(gridFrame.Grid()->ColCount(), 3);
    EXPECT_EQ(gridFrame.Grid()->RowCount(), 2);
    EXPECT_EQ(gridFrame.Grid()->Cell(2, 1), QStringLiteral("3"));

    // Two columns: the value column takes what the name column leaves.
    TfrmSimpleTable two;
    two.resize(500, 200);
    TLongTermTable t;
    t.View = TTableView::TwoColumn;
    t.Header = {QStringLiteral("Параметр"), QStringLiteral("Значение")};
    t.Rows = {{QStringLiteral("Моточасы"), QStringLiteral("12")}};
    two.FillFromTable(t);
    two.show();
    QApplication::processEvents();
    // At a width of 500, column 1 takes what column 0 leaves, less 24. At 120 that remainder would
    // be too small, so column 1 falls back to the default width.
    EXPECT_EQ(two.Grid()->ColWidth(1), 500 - two.Grid()->ColWidth(0) - 24);
    two.resize(120, 200);
    QApplication::processEvents();
    EXPECT_EQ(two.Grid()->ColWidth(1), two.Grid()->DefaultColWidth()) << "never narrower than the default";
}

TEST_F(ControlsTest, BarChartDrawsBarsInTheirColours) {
    TBarChart chart;
    chart.resize(400, 300);
    chart.SetBackground(Qt::white);
    chart.SetBars({{QStringLiteral("a"), 50, clBlue}, {QStringLiteral("b"), 100, clRed}}, true);
    chart.show();
    QApplication::processEvents();
    const QImage img = chart.grab().toImage();
    // Counting exact-colour pixels only works when each bar is filled in a single colour.
    int blue = 0, red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == QColor(0, 0, 255)) ++blue;
            if (c == QColor(255, 0, 0)) ++red;
        }
    EXPECT_GT(blue, 500);
    // The bar of 100 is twice as high as the bar of 50, so it covers more pixels.
    EXPECT_GT(red, blue) << "the higher bar covers more";
    EXPECT_EQ(chart.ValueLabels(), (QStringList{"50", "100"}));
}

TEST_F(ControlsTest, BarLabelsAreDrawnAsPlainText) {
    TBarChart chart;
    chart.resize(480, 300);
    chart.SetBackground(Qt::white);
    // Each label holds a character that rich text would treat as markup.
    const QStringList labels{QStringLiteral("<10"), QStringLiteral(">125%"), QStringLiteral("a&b")};
    chart.SetBars({{labels[0], 50, clBlue}, {labels[1], 80, clBlue}, {labels[2], 30, clBlue}}, true);
    chart.show();
    QApplication::processEvents();
    const QImage img = chart.grab().toImage();
    const QRectF plot = chart.chart()->plotArea();
    // The plot is split into three equal slots, one per bar.
    const double barW = plot.width() / 3;
    for (int i = 0; i < 3; ++i) {
        // Dark pixels of the label under the middle of bar i.
        int ink = 0;
        // The band runs from 6 to 30 pixels below the plot, between 20% and 80% of the slot width,
        // and qGray below 128 counts as ink.
        for (int y = int(plot.bottom()) + 6; y < int(plot.bottom()) + 30 && y < img.height(); ++y)
            for (int x = int(plot.left() + barW * (i + 0.2)); x < int(plot.left() + barW * (i + 0.8)); ++x)
                if (qGray(img.pixel(x, y)) < 128) ++ink;
        EXPECT_GT(ink, 10) << "label " << labels[i].toStdString() << " is drawn";
    }
    EXPECT_EQ(chart.Bars()[0].Label, labels[0]);
    // Axis titles are plain text as well.
    chart.SetBottomTitle(QStringLiteral("<b>x</b>"));
    // The title is stored exactly as given, tags included.
    EXPECT_EQ(chart.BottomTitle(), QStringLiteral("<b>x</b>"));
}
