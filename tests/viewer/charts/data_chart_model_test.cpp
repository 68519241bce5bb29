// The chart's data without widgets: legend entries, series values, the
// palette, axis ranges and labels, and the rows of the frame-value table.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

#include "chart_palette.h"
#include "data_chart_model.h"
#include "frame_table.h"
#include "log_document.h"

namespace qvx {
namespace {

// Checks the chart model without widgets: which table columns become series, how cell text turns
// into percent values, the colour palette, axis labels, ranges and ticks, and how times map to
// point indices. Each table is filled in a fixed order: SetColumns, BeginLoad, then separators and
// frames, then FinishLoad. BuildLegendEntries reads only the column kinds, and TChartData::Build
// takes the table with those entries. FrameValueRows then joins a built TChartData with the table
// and the caption hints to list one frame's raw cells.
TPrmLimit Analog(double max, bool noMax = false) {
    TPrmLimit l;
    l.Kind = kColumnAnalog;
    l.MaxValue = max;
    l.NoMax = noMax;
    return l;
}

// Only Kind is set; a digital column gets no legend entry, so it never becomes a series.
TPrmLimit Digital() {
    TPrmLimit l;
    l.Kind = kColumnDigital;
    return l;
}

// The default limit marks the number and time columns, which carry no series.
TPrmLimit NoParam() { return TPrmLimit{}; }

// UTC times keep the millisecond X values the same under any local time zone.
QDateTime T(int day, int h, int m, int s) { return QDateTime(QDate(2024, 3, day), QTime(h, m, s), Qt::UTC); }

// Columns: №, time, A (max 125), D (digital), B (no max), C (max 0), E (max 10).
class ChartTableTest : public ::testing::Test {
protected:
    // B (no max) and C (max 0) both end up with divisor 1, so their values are the cell times 100.
    void SetUp() override {
        table.SetColumns({"№", "Дата / время", "A", "D", "B", "C", "E"},
                         {NoParam(), NoParam(), Analog(125), Digital(), Analog(0, true), Analog(0), Analog(10)});
        hints = QStringList{"", "", "hint A", "hint D", "hint B", "hint C", "hint E"};
        table.BeginLoad(T(1, 0, 0, 0), T(3, 0, 0, 0));
        table.AddDaySeparator(T(1, 10, 0, 0));
        // The first cell of each list fills the № column, then A, D, B, C and E follow; the
        // frame's time comes from the first argument.
        table.AddFrame(T(1, 10, 0, 0), {"", "62.5", "101", "0.5", "2", "abc"});
        table.AddFrame(T(1, 10, 0, 5), {"", "125", "110", "", "-1.5", "5"});
        table.AddDaySeparator(T(2, 8, 0, 0));
        // "1e400" overflows a double and so counts as 0, while " 3 " with its spaces still reads
        // as 3 (300 %).
        table.AddFrame(T(2, 8, 0, 0), {"", "0", "000", "1e400", " 3 ", "10"});
        table.FinishLoad();
    }
    TFrameTable table{kDataTable};
    QStringList hints;
};

// ImageIndex counts legend entries, not columns: E in column 6 gets image 3 because D is skipped.
TEST_F(ChartTableTest, LegendHasOneCheckedEntryPerAnalogColumnInColumnOrder) {
    const QList<TLegendEntry> legend = BuildLegendEntries(table);
    ASSERT_EQ(legend.size(), 4);
    const int columns[] = {2, 4, 5, 6};
    const char* captions[] = {"A", "B", "C", "E"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(legend[k].Column, columns[k]);
        EXPECT_EQ(legend[k].Caption, QString::fromUtf8(captions[k]));
        EXPECT_TRUE(legend[k].Checked);
        EXPECT_EQ(legend[k].ImageIndex, k);
        EXPECT_EQ(legend[k].StateIndex, 1);
    }
}

TEST_F(ChartTableTest, SeriesArePercentOfMaximumWithSeparatorsAtZero) {
    TChartData d;
    d.Build(table, BuildLegendEntries(table));
    ASSERT_EQ(d.SeriesCount(), 4);
    // Table row 0 holds no point, so point i is table row i+1.
    ASSERT_EQ(d.PointCount(), 5);  // two separators, three frames
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.Row(i), i + 1);
    // X is milliseconds since the epoch; the separator and the first frame share 10:00:00.
    EXPECT_EQ(d.X(0), double(T(1, 10, 0, 0).toMSecsSinceEpoch()));
    EXPECT_EQ(d.X(2), double(T(1, 10, 0, 5).toMSecsSinceEpoch()));
    EXPECT_TRUE(d.TimesSorted());

    struct Case {
        int series;
        double divisor;
        float y[5];
    };
    // A: max 125, 62.5 -> 50. B: no max, 0.5 -> 50, empty -> 0, "1e400" is
    // no finite number -> 0. C: max 0 is treated as no max. E: "abc" -> 0.
    const Case cases[] = {
        {0, 125, {0, 50, 100, 0, 0}},
        {1, 1, {0, 50, 0, 0, 0}},
        {2, 1, {0, 200, -150, 0, 300}},
        {3, 10, {0, 0, 50, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.series);
        EXPECT_EQ(d.Series(c.series).Divisor, c.divisor);
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(d.Y(c.series, i), c.y[i]) << "point " << i;
    }
    // With every series active the range comes from C (-1.5 -> -150, " 3 " -> 300); once C is off,
    // A and E give 0..100.
    double lo = 0, hi = 0;
    ASSERT_TRUE(d.FullYRange(lo, hi));
    EXPECT_EQ(lo, -150);
    EXPECT_EQ(hi, 300);
    d.SetActive(2, false);
    ASSERT_TRUE(d.FullYRange(lo, hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
}

TEST_F(ChartTableTest, ValueRowsNameTheColumnOfEachSeriesPastDigitalColumns) {
    TChartData d;
    d.Build(table, BuildLegendEntries(table));
    // Index 2 is a point index: point 0 is the separator, point 1 the first frame, point 2 the
    // second frame.
    const QList<TValueRow> rows = FrameValueRows(d, table, hints, 2);  // second frame
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].Caption, "hint A");
    // Values are the raw cell text, not percents; the empty B cell stays empty.
    EXPECT_EQ(rows[0].Value, "125");
    EXPECT_EQ(rows[1].Caption, "hint B");  // not the digital column's hint
    EXPECT_EQ(rows[1].Value, "");
    EXPECT_EQ(rows[3].Caption, "hint E");
    EXPECT_EQ(rows[3].Value, "5");
    // With 5 points, index 5 and index -1 both lie outside and give no rows.
    EXPECT_TRUE(FrameValueRows(d, table, hints, 5).isEmpty());
    EXPECT_TRUE(FrameValueRows(d, table, hints, -1).isEmpty());
}

TEST(ChartDataTest, EmptyTableGivesSeriesWithoutPoints) {
    TFrameTable table(kDataTable);
    table.SetColumns({"№", "Дата / время", "A"}, {NoParam(), NoParam(), Analog(10)});
    table.BeginLoad(T(1, 0, 0, 0), T(2, 0, 0, 0));
    table.FinishLoad();
    TChartData d;
    d.Build(table, BuildLegendEntries(table));
    EXPECT_EQ(d.SeriesCount(), 1);
    EXPECT_EQ(d.PointCount(), 0);
    EXPECT_TRUE(d.IsEmpty());
    double lo, hi;
    EXPECT_FALSE(d.FullXRange(lo, hi));
    EXPECT_FALSE(d.FullYRange(lo, hi));
    // No points: NearestIndex gives -1, and IndexRange gives an end below its start, which means
    // an empty range.
    EXPECT_EQ(d.NearestIndex(0), -1);
    const auto [a, b] = d.IndexRange(0, 1e15);
    EXPECT_LT(b, a);
}

TEST(ChartDataTest, FourteenthAnalogParameterIsRedAgain) {
    QStringList headers{"№", "Дата / время"};
    TPrmLimits limits{NoParam(), NoParam()};
    for (int i = 0; i < 14; ++i) {
        headers << QStringLiteral("P%1").arg(i + 1);
        limits << Analog(100);
    }
    TFrameTable table(kDataTable);
    table.SetColumns(headers, limits);
    const QList<TLegendEntry> legend = BuildLegendEntries(table);
    ASSERT_EQ(legend.size(), 14);
    // There are 13 palette entries, so the fourteenth entry (index 13) wraps to image 0.
    EXPECT_EQ(legend[13].ImageIndex, 0);
    TChartData d;
    d.Build(table, legend);
    EXPECT_EQ(d.Series(13).Color, d.Series(0).Color);
    // 0x0000FF is red in the blue-green-red byte order that the palette test lists.
    EXPECT_EQ(d.Series(0).Color, 0x0000FFu);
}

TEST(ChartPaletteTest, ThirteenColoursInOrder) {
    const quint32 bgr[13] = {0x0000FF, 0xFF0000, 0x008000, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFFFF00,
                             0x000080, 0x800000, 0x808000, 0x800080, 0x008080, 0x000000};
    const char* html[13] = {"FF0000", "0000FF", "008000", "FFFF00", "00FF00", "FF00FF", "00FFFF",
                            "800000", "000080", "008080", "800080", "808000", "000000"};
    // Index k+13 wraps to k, and SeriesColorHtml writes the same colour with red first, as the
    // byte pairs of each table show reversed.
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(SeriesPaletteColor(k), bgr[k]) << k;
        EXPECT_EQ(SeriesPaletteColor(k + 13), bgr[k]) << k;
        EXPECT_EQ(SeriesColorHtml(k), QString::fromLatin1(html[k])) << k;
    }
    // A negative index maps to the last colour.
    EXPECT_EQ(SeriesPaletteColor(-1), bgr[12]);
}

TEST(ChartAxisTest, PercentLabels) {
    const QLocale c = QLocale::c();
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {
        {50, "50 %"}, {0, "0 %"}, {-0.0001, "0 %"}, {0.1, "0.1 %"}, {12.3456, "12.346 %"},
        {1234.5, "1,234.5 %"}, {-250, "-250 %"}, {100.0004, "100 %"},
    };
    // Labels keep at most three decimals with the locale's grouping; -0.0001 rounds to "0 %" with
    // no minus sign, and 100.0004 rounds to "100 %".
    for (const Case& k : cases) EXPECT_EQ(PercentAxisLabel(k.v, c), QString::fromUtf8(k.text)) << k.v;
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(PercentAxisLabel(1234.5, ru), QStringLiteral("1") + ru.groupSeparator() + QStringLiteral("234,5 %"));
}

TEST(ChartAxisTest, TimeLabelHasTimeAndDateOnTwoLines) {
    EXPECT_EQ(TimeAxisLabel(double(T(5, 14, 7, 9).toMSecsSinceEpoch())), "14:07:09\n05.03.24");
}

// The frame's time beside the chart is written the viewer's way whatever
// the system locale: the day before the month, the year in full.
TEST(ChartAxisTest, FrameTimeCaptionKeepsTheViewersDateUnderAnySystemLocale) {
    // The default locale is saved and put back after the loop, so the locales set here do not
    // reach other tests.
    const QLocale before;
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const double t = double(T(31, 9, 30, 5).toMSecsSinceEpoch());
    for (const QLocale& system : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(system);
        EXPECT_EQ(FrameTimeCaption(t), FrameTimeCaption(t, ru)) << system.name().toStdString();
        EXPECT_TRUE(FrameTimeCaption(t).endsWith(QStringLiteral("31.03.2024 09:30:05")))
            << FrameTimeCaption(t).toStdString();
    }
    QLocale::setDefault(before);
}

TEST(ChartAxisTest, RangesAndZoom) {
    // Equal ends widen by 1 on each side, reversed ends are swapped, and a non-finite end falls
    // back to 0..100.
    EXPECT_EQ(AutoRange(0, 100), (TAxisRange{0, 100}));
    EXPECT_EQ(AutoRange(50, 50), (TAxisRange{49, 51}));
    EXPECT_EQ(AutoRange(7, 3), (TAxisRange{3, 7}));
    EXPECT_EQ(AutoRange(std::numeric_limits<double>::infinity(), 1), (TAxisRange{0, 100}));
    struct Case {
        double percent, min, max;
    };
    // ZoomPercent changes the span by (percent - 100) % and splits that change evenly: 110 on
    // 0..100 cuts 10, which leaves 5..95, and 95 adds 5, which gives -2.5..102.5.
    const Case cases[] = {{110, 5, 95}, {90, -5, 105}, {105, 2.5, 97.5}, {95, -2.5, 102.5}, {100, 0, 100}};
    for (const Case& k : cases) {
        const TAxisRange r = ZoomPercent({0, 100}, k.percent);
        EXPECT_DOUBLE_EQ(r.Min, k.min) << k.percent;
        EXPECT_DOUBLE_EQ(r.Max, k.max) << k.percent;
    }
    // Out-of-range percentages never turn the range over.
    EXPECT_GT(ZoomPercent({0, 100}, 1000).Span(), 0);
}

TEST(ChartAxisTest, Ticks) {
    // Ten steps over 0..100 give a step of 10 with both ends included, which makes 11 ticks.
    const QList<double> v = ValueTicks({0, 100}, 10);
    ASSERT_EQ(v.size(), 11);
    EXPECT_EQ(v.front(), 0);
    EXPECT_EQ(v.back(), 100);
    // A step of 2 over -3..7 keeps only the multiples of 2 inside the range; a zero span gives no
    // ticks.
    EXPECT_EQ(ValueTicks({-3, 7}, 5), (QList<double>{-2, 0, 2, 4, 6}));
    EXPECT_TRUE(ValueTicks({1, 1}, 5).isEmpty());

    const double h = double(T(1, 10, 0, 0).toMSecsSinceEpoch());
    // The range is about one hour and 6 ticks are asked for, so the step is ten minutes on round
    // minutes; the start h+1 s skips h, and the first tick is h+10 min.
    const QList<double> t = TimeTicks({h + 1000, h + 3600e3}, 6);
    ASSERT_FALSE(t.isEmpty());
    EXPECT_LE(t.size(), 7);
    EXPECT_EQ(t.front(), h + 600e3);  // ten-minute steps on round minutes
    for (int i = 1; i < t.size(); ++i) EXPECT_EQ(t[i] - t[i - 1], 600e3);
    // Spans of years still give a handful of ticks.
    EXPECT_LE(TimeTicks({0, 50 * 365 * 86400e3}, 5).size(), 7);
}

TEST(ChartDataTest, NearestAndVisibleIndices) {
    TFrameTable table(kDataTable);
    table.SetColumns({"№", "Дата / время", "A"}, {NoParam(), NoParam(), Analog(10)});
    table.BeginLoad(T(1, 0, 0, 0), T(2, 0, 0, 0));
    table.AddDaySeparator(T(1, 1, 0, 0));
    for (int s = 0; s < 10; ++s) table.AddFrame(T(1, 1, 0, 0).addSecs(s * 10), {"", QString::number(s)});
    table.FinishLoad();
    TChartData d;
    d.Build(table, BuildLegendEntries(table));
    ASSERT_EQ(d.PointCount(), 11);
    const double t0 = d.X(0);
    EXPECT_EQ(d.NearestIndex(t0 - 5000), 0);
    // Points 0 and 1 both lie at t0, and each later point is 10 s after the one before, so 20 s is
    // point 3.
    EXPECT_EQ(d.NearestIndex(t0 + 24000), 3);  // points 1..10 at 0, 10, 20, 30 s; 24 s is nearest 20 s
    EXPECT_EQ(d.NearestIndex(t0 + 1e9), 10);
    // Points 4 (30 s) and 5 (40 s) fall inside 25..45 s, and the range reaches one point further
    // on each side.
    const auto [a, b] = d.IndexRange(t0 + 25000, t0 + 45000);
    EXPECT_EQ(a, 3);  // one point before the span
    EXPECT_EQ(b, 6);  // one point after it
    EXPECT_EQ(ClampPointIndex(-3, 11), 0);

    // Frames out of time order: every point is looked at.
    TFrameTable unsorted(kDataTable);
    unsorted.SetColumns({"№", "Дата / время", "A"}, {NoParam(), NoParam(), Analog(10)});
    unsorted.BeginLoad(T(1, 0, 0, 0), T(2, 0, 0, 0));
    // The hours 5, 3, 4 make the times unsorted.
    for (int h : {5, 3, 4}) unsorted.AddFrame(T(1, h, 0, 0), {"", "1"});
    unsorted.FinishLoad();
    d.Build(unsorted, BuildLegendEntries(unsorted));
    EXPECT_FALSE(d.TimesSorted());
    const auto [ua, ub] = d.IndexRange(double(T(1, 4, 0, 0).toMSecsSinceEpoch()), double(T(1, 4, 0, 0).toMSecsSinceEpoch()));
    // Without sorted times, even a zero-width range at 4 h spans every point, 0..2.
    EXPECT_EQ(ua, 0);
    EXPECT_EQ(ub, 2);
    EXPECT_EQ(d.NearestIndex(double(T(1, 3, 10, 0).toMSecsSinceEpoch())), 1);
    double lo = 0, hi = 0;
    // FullXRange takes the least and greatest time, not the first and last point.
    ASSERT_TRUE(d.FullXRange(lo, hi));
    EXPECT_EQ(lo, double(T(1, 3, 0, 0).toMSecsSinceEpoch()));
    EXPECT_EQ(hi, double(T(1, 5, 0, 0).toMSecsSinceEpoch()));
    EXPECT_EQ(ClampPointIndex(11, 11), 10);
    // A count of zero still clamps to 0.
    EXPECT_EQ(ClampPointIndex(4, 0), 0);
}

} // namespace
} // namespace qvx
