// The parameter chart without any widget: the legend entries of a loaded
// data table, the line series built from its rows (each parameter as a
// percentage of its maximum over time), the axis ranges and labels, the
// percentage zoom and the rows of the frame-value table.
//
// Points are held compactly (one time and one row index per point, one
// float per point and series), so a table of a million frames costs the
// chart about 12 + 4 x series bytes per frame; drawing reduces the points
// to what the plot's pixel columns can show.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "viewer_locale.h"

namespace qvx {

class TFrameTable;

// One entry of the chart legend: an analog column of the data table.
struct TLegendEntry {
    QString Caption;     // the column's header text
    int Column = 0;      // the column of the data table (the entry's data)
    bool Checked = true;
    int ImageIndex = 0;  // line sample: entry number mod 13
    int StateIndex = 1;  // 1 lit (checked), 0 dark
};

// One entry per analog column of the table, in column order from the first
// parameter column (column 2).
QList<TLegendEntry> BuildLegendEntries(const TFrameTable& table);

// One line series: a legend entry's column drawn in percent of its maximum.
struct TChartSeries {
    int Column = 0;
    double Divisor = 1;    // MaxValue, or 1 when the column has no (usable) maximum
    quint32 Color = 0;     // 0x00BBGGRR, palette entry k mod 13
    bool Active = true;
    std::vector<float> Y;  // one value per point, percent
};

class TChartData {
public:
    // Builds one series per legend entry from the table's rows: every row
    // from 1 on whose date-time cell is not empty gives a point; its value
    // is the cell read as a number (0 when it is not one) / divisor * 100.
    // Day separator rows therefore give a point of value 0.
    void Build(const TFrameTable& table, const QList<TLegendEntry>& legend);
    void Clear();

    int SeriesCount() const { return int(series_.size()); }
    int PointCount() const { return int(times_.size()); }
    bool IsEmpty() const { return series_.empty() || times_.empty(); }

    // X of point i: milliseconds since 1970 of the row's wall-clock time.
    double X(int i) const { return double(times_[std::size_t(i)]); }
    // The table row of point i (row i + 1 after an ordinary load).
    int Row(int i) const { return rows_[std::size_t(i)]; }
    const TChartSeries& Series(int k) const { return series_[std::size_t(k)]; }
    double Y(int k, int i) const { return series_[std::size_t(k)].Y[std::size_t(i)]; }
    void SetActive(int k, bool on);
    bool AnyActive() const;

    // Whether the times never decrease (then visible points are found by
    // binary search).
    bool TimesSorted() const { return sorted_; }
    // Range of all X values; false without points.
    bool FullXRange(double& lo, double& hi) const;
    // Range of the values of the active series (the automatic left axis);
    // false when no active series has points.
    bool FullYRange(double& lo, double& hi) const;
    // Indices of the points to look at for the X span [x0, x1]: with sorted
    // times the points inside plus one on either side, otherwise all.
    std::pair<int, int> IndexRange(double x0, double x1) const;
    // The point whose X lies nearest to x (sorted times: binary search).
    int NearestIndex(double x) const;

private:
    std::vector<qint64> times_;
    std::vector<int> rows_;
    std::vector<TChartSeries> series_;
    bool sorted_ = true;
};

// ---- axes

struct TAxisRange {
    double Min = 0;
    double Max = 0;
    double Span() const { return Max - Min; }
    bool operator==(const TAxisRange&) const = default;
};

// Automatic range of an axis from its data: a flat range is widened by 1
// on both sides (so a single value still has room).
TAxisRange AutoRange(double lo, double hi);
// Percentage zoom around the range's centre: 110 shrinks the range by a
// tenth, 90 widens it by a tenth. Percentages outside 1..199 are clamped.
TAxisRange ZoomPercent(const TAxisRange& r, double percent);

// Label of the left axis: "#,##0.### %" (group separators, at most three
// decimals, a blank and the percent sign).
QString PercentAxisLabel(double value, const QLocale& locale = QLocale());
// Label of the bottom axis: time and date on two lines, "HH:mm:ss" and
// "dd.MM.yy".
QString TimeAxisLabel(double msecs);
// Ticks of a value axis: multiples of 1, 2 or 5 times a power of ten, at
// most maxTicks of them inside [lo, hi].
QList<double> ValueTicks(const TAxisRange& r, int maxTicks);
// Ticks of a date-time axis at round seconds, minutes, hours or days.
QList<double> TimeTicks(const TAxisRange& r, int maxTicks);

// ---- frame-value table

struct TValueRow {
    QString Caption;  // the column's hint
    QString Value;    // the table's cell text
};

// One row per series: the hint of its column and the table's cell of that
// column in the row of point i. Empty when i addresses no point.
QList<TValueRow> FrameValueRows(const TChartData& data, const TFrameTable& table, const QStringList& hints,
                                int point);
// A point index kept between 0 and the last point (0 without points).
int ClampPointIndex(int index, int count);
// "Дата/Время : " and the time of point i in the viewer's short date format
// and "hh:mm:ss".
QString FrameTimeCaption(double msecs, const QLocale& locale = ViewerLocale());

} // namespace qvx
