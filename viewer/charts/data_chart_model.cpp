/*
 * Turns a frame table into chart data and supplies the chart's axis helpers. BuildLegendEntries
 * picks the analog columns, and TChartData::Build takes them to collect one point per dated row.
 * Each series value is scaled to a percent of its column maximum. The sorted_ flag, set while
 * building, decides whether range and nearest-point queries use binary search or a full scan. The
 * free functions choose axis ranges, zoom, tick positions and labels, and build the value rows
 * shown for one point.
 */
#include "data_chart_model.h"

#include <QDateTime>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <vector>

#include "chart_palette.h"
#include "frame_table.h"
#include "globals.h"
#include "log_document.h"

namespace qvx {

namespace {

QDateTime FromMsecs(double msecs) {
    // Axis positions far outside any log still convert without overflow.
    msecs = std::isfinite(msecs) ? std::clamp(msecs, -1e16, 1e16) : 0.0;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(msecs)), Qt::UTC);
}

// A value as the chart stores it: finite, within the float range.
float ChartValue(double v) {
    // Non-finite values become 0 and values beyond the float range are clamped, so the float cast
    // never yields an infinity.
    if (!std::isfinite(v)) return 0.0f;
    if (v > double(FLT_MAX)) return FLT_MAX;
    if (v < -double(FLT_MAX)) return -FLT_MAX;
    return float(v);
}

} // namespace

QList<TLegendEntry> BuildLegendEntries(const TFrameTable& table) {
    QList<TLegendEntry> out;
    // Columns 0 and 1 hold the row number and date/time, so parameters start at column 2.
    for (int c = 2; c < table.ColumnCount(); ++c) {
        if (table.Limit(c).Kind != kColumnAnalog) continue;
        TLegendEntry e;
        e.Caption = table.Header(c);
        e.Column = c;
        // The palette index counts analog entries only, wrapping at 13: the fourteenth analog
        // column gets index 0.
        e.ImageIndex = int(out.size()) % kSeriesPaletteSize;
        out << e;
    }
    return out;
}

void TChartData::Clear() {
    times_.clear();
    rows_.clear();
    series_.clear();
    sorted_ = true;
}

void TChartData::Build(const TFrameTable& table, const QList<TLegendEntry>& legend) {
    // Clearing first lets the chart be rebuilt without points piling up; it also resets sorted_ to
    // true.
    Clear();
    static const QString kRowFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    // The points: rows whose date-time cell is not empty.
    const int rowCount = table.RowCount();
    times_.reserve(std::size_t(std::max(0, rowCount - 1)));
    rows_.reserve(times_.capacity());
    // Row 0 is never a point. A row without stored milliseconds falls back to parsing its
    // date/time text, and a row with empty text is skipped.
    for (int row = 1; row < rowCount; ++row) {
        qint64 ms = 0;
        if (!table.RowMsecs(row, ms)) {
            const QString text = table.Cell(1, row);
            if (text.isEmpty()) continue;
            ms = ParseDateByFormat(kRowFormat, text).toMSecsSinceEpoch();
        }
        // One backward step in time marks the data unsorted; IndexRange and NearestIndex then stop
        // using binary search.
        if (!times_.empty() && ms < times_.back()) sorted_ = false;
        times_.push_back(ms);
        rows_.push_back(row);
    }
    series_.resize(std::size_t(legend.size()));
    for (int k = 0; k < int(legend.size()); ++k) {
        TChartSeries& s = series_[std::size_t(k)];
        s.Column = legend[k].Column;
        const TPrmLimit& lim = table.Limit(s.Column);
        // A maximum of 0 (or one that is not finite) would divide by zero:
        // such a column is drawn like one without a maximum.
        s.Divisor = (lim.NoMax || lim.MaxValue == 0 || !std::isfinite(lim.MaxValue)) ? 1.0 : lim.MaxValue;
        s.Color = SeriesPaletteColor(k);
        s.Active = legend[k].Checked;
        s.Y.resize(times_.size());
    }
    // Each point's row is split once; a value that is not a number (the
    // separator rows' empty cells too) is 0.
    const TNumberReader numbers;
    std::vector<std::string_view> values;
    const int columns = table.ColumnCount();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const bool frame = table.RowValues(rows_[i], values);
        for (TChartSeries& s : series_) {
            double v = 0;
            const bool ok = frame && s.Column >= 2 && s.Column < columns &&
                            numbers.Read(values[std::size_t(s.Column - 2)], v);
            if (!ok || !std::isfinite(v)) v = 0;
            s.Y[i] = ChartValue(v / s.Divisor * 100.0);
        }
    }
}

void TChartData::SetActive(int k, bool on) {
    // An index outside the series is ignored.
    if (k >= 0 && k < SeriesCount()) series_[std::size_t(k)].Active = on;
}

bool TChartData::AnyActive() const {
    return std::any_of(series_.begin(), series_.end(), [](const TChartSeries& s) { return s.Active; });
}

bool TChartData::FullXRange(double& lo, double& hi) const {
    // With no points, false is returned and lo and hi are left unchanged.
    if (times_.empty()) return false;
    if (sorted_) {
        lo = double(times_.front());
        hi = double(times_.back());
    } else {
        const auto [mn, mx] = std::minmax_element(times_.begin(), times_.end());
        lo = double(*mn);
        hi = double(*mx);
    }
    return true;
}

bool TChartData::FullYRange(double& lo, double& hi) const {
    bool any = false;
    for (const TChartSeries& s : series_) {
        // Only active series with values count; with none, false is returned and lo and hi are
        // untouched.
        if (!s.Active || s.Y.empty()) continue;
        const auto [mn, mx] = std::minmax_element(s.Y.begin(), s.Y.end());
        if (!any) {
            lo = *mn;
            hi = *mx;
            any = true;
        } else {
            lo = std::min(lo, double(*mn));
            hi = std::max(hi, double(*mx));
        }
    }
    return any;
}

std::pair<int, int> TChartData::IndexRange(double x0, double x1) const {
    const int n = PointCount();
    if (n == 0) return {0, -1};
    // Unsorted times cannot be searched, so the whole range is used; no points gives the empty
    // range {0, -1}.
    if (!sorted_) return {0, n - 1};
    // The range is widened by one point on each side so lines crossing the view edges are still
    // drawn. For times 0, 10, 20, 30 and the view 15..25, lower_bound finds index 2, so a = 1.
    // upper_bound finds index 3, so b = 3.
    const auto first = std::lower_bound(times_.begin(), times_.end(), x0,
                                        [](qint64 t, double x) { return double(t) < x; });
    const auto last = std::upper_bound(times_.begin(), times_.end(), x1,
                                       [](double x, qint64 t) { return x < double(t); });
    const int a = std::max(0, int(first - times_.begin()) - 1);
    const int b = std::min(n - 1, int(last - times_.begin()));
    return {a, b};
}

int TChartData::NearestIndex(double x) const {
    const int n = PointCount();
    if (n == 0) return -1;
    if (sorted_) {
        const auto it = std::lower_bound(times_.begin(), times_.end(), x,
                                         [](qint64 t, double v) { return double(t) < v; });
        int i = int(it - times_.begin());
        if (i >= n) return n - 1;
        // Ties go to the earlier point: for times 0 and 10 and x = 5, index 0 is returned.
        if (i > 0 && std::abs(X(i - 1) - x) <= std::abs(X(i) - x)) --i;
        return i;
    }
    // Unsorted data is scanned in full; the first of equally near points wins.
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs(X(i) - x) < std::abs(X(best) - x)) best = i;
    return best;
}

TAxisRange AutoRange(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0, 100};
    if (hi < lo) std::swap(lo, hi);
    // A range that is empty within a relative 1e-12 is widened by one on each side: 50..50 becomes
    // 49..51.
    if (hi - lo <= std::max(std::abs(hi), 1.0) * 1e-12) return {lo - 1, hi + 1};
    return {lo, hi};
}

TAxisRange ZoomPercent(const TAxisRange& r, double percent) {
    const double p = std::clamp(percent, 1.0, 199.0);
    // Percents above 100 shrink the range and those below widen it. For 0..100, 150 gives 25..75
    // and 50 gives -25..125. The clamp to 1..199 keeps Min below Max.
    const double cut = r.Span() * (p - 100.0) / 200.0;
    return {r.Min + cut, r.Max - cut};
}

QString PercentAxisLabel(double value, const QLocale& userLocale) {
    QLocale locale = userLocale;  // "#,##0": always with group separators
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    // Values are rounded to three decimals before formatting, so 12.5 shows as "12.5 %" and 3.0 as
    // "3 %" once zeros are stripped.
    double v = std::round(value * 1000.0) / 1000.0;
    if (v == 0) v = 0;  // no "-0"
    QString text = locale.toString(v, 'f', 3);
    // "0.###": drop trailing zeros of the fraction and a bare separator.
    const QString dp = locale.decimalPoint();
    const qsizetype sep = text.lastIndexOf(dp);
    if (sep >= 0) {
        qsizetype end = text.size();
        while (end > sep + dp.size() && text.at(end - 1) == locale.zeroDigit().at(0)) --end;
        // A separator with nothing after it is dropped too.
        if (end == sep + dp.size()) end = sep;
        text.truncate(end);
    }
    return text + QStringLiteral(" %");
}

QString TimeAxisLabel(double msecs) {
    const QDateTime t = FromMsecs(msecs);
    // Time on the first line and date on the second, both in UTC.
    return t.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('\n') + t.toString(QStringLiteral("dd.MM.yy"));
}

QList<double> ValueTicks(const TAxisRange& r, int maxTicks) {
    QList<double> out;
    const double span = r.Span();
    if (!(span > 0) || !std::isfinite(span) || maxTicks < 1) return out;
    const double raw = span / maxTicks;
    // The step is the first of 1, 2 or 5 times a power of ten that reaches span/maxTicks. For
    // 0..100 and 6 ticks, raw is 16.7 and the step is 20, giving ticks 0, 20 … 100.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        step = f * mag;
        if (step >= raw) break;
    }
    const double first = std::ceil(r.Min / step - 1e-9) * step;
    for (int i = 0; i <= maxTicks + 1; ++i) {
        const double v = first + i * step;
        if (v > r.Max + step * 1e-9) break;
        // The small tolerances keep rounding error from dropping an end tick, and a near-zero tick
        // is written as exactly 0.
        out << (std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return out;
}

QList<double> TimeTicks(const TAxisRange& r, int maxTicks) {
    QList<double> out;
    const double span = r.Span();
    if (!(span > 0) || !std::isfinite(span) || maxTicks < 1) return out;
    static const double kSteps[] = {
        1e3, 2e3, 5e3, 10e3, 15e3, 30e3,                             // seconds
        60e3, 120e3, 300e3, 600e3, 900e3, 1800e3,                    // minutes
        3600e3, 7200e3, 10800e3, 21600e3, 43200e3,                   // hours
        86400e3, 2 * 86400e3, 7 * 86400e3, 14 * 86400e3, 30 * 86400e3,  // days
    };
    // The first listed step at least span/maxTicks is taken. For a one-hour span and 6 ticks, raw
    // is 10 minutes, so the step is 600000 ms.
    const double raw = span / maxTicks;
    double step = 0;
    for (double s : kSteps) {
        if (s >= raw) {
            step = s;
            break;
        }
    }
    if (step == 0) {
        // Years and beyond: whole multiples of 365 days.
        const double years = std::ceil(raw / (365 * 86400e3));
        // For example, a raw step of 400 days becomes two years of 730 days.
        step = years * 365 * 86400e3;
    }
    // Ticks are whole multiples of the step counted from the epoch, so they fall on round UTC
    // times.
    const double first = std::ceil(r.Min / step) * step;
    for (int i = 0; i <= maxTicks + 1; ++i) {
        const double v = first + i * step;
        if (v > r.Max) break;
        out << v;
    }
    return out;
}

QList<TValueRow> FrameValueRows(const TChartData& data, const TFrameTable& table, const QStringList& hints,
                                int point) {
    QList<TValueRow> out;
    if (point < 0 || point >= data.PointCount()) return out;
    const int row = data.Row(point);
    for (int k = 0; k < data.SeriesCount(); ++k) {
        const int col = data.Series(k).Column;
        // Each series gives its column's hint (empty when hints is shorter) and the table's raw
        // cell text, not the scaled chart value.
        out << TValueRow{hints.value(col), table.Cell(col, row)};
    }
    return out;
}

int ClampPointIndex(int index, int count) {
    // With no points, 0 is returned, not -1.
    if (count <= 0) return 0;
    return std::clamp(index, 0, count - 1);
}

QString FrameTimeCaption(double msecs, const QLocale& locale) {
    const QDateTime t = FromMsecs(msecs);
    // The date follows the locale's short format and the time is always 24-hour; both are in UTC.
    return QStringLiteral("Дата/Время : ") + t.toString(locale.dateFormat(QLocale::ShortFormat)) +
           QLatin1Char(' ') + t.toString(QStringLiteral("hh:mm:ss"));
}

} // namespace qvx
