/*
 * A widget that draws a TChartData by hand with QPainter. Each paint, hit test and coordinate
 * conversion first computes a layout from the widget size and axis font: ranges, ticks and the
 * plot rectangle. The layout is then used to draw the grid, the labels, a fixed right axis, the
 * active series and a cursor line. The ranges come from the data until zoomed_ is set. The wheel,
 * ZoomPercent, ScrollBottom, a left-drag rectangle or a right-drag pan then store zx_ and zy_, and
 * UndoZoom returns to the automatic ranges. Render takes any painter and size, so pictures can be
 * drawn without the widget's own paint event.
 */
#include "data_chart.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "qt_color.h"

namespace qvx {

namespace {

// Screen coordinates are kept within this distance of the plot, so that a
// far zoom never hands the painter huge numbers.
constexpr double kCoordLimit = 1e6;
// Least spans of a zoomed view (a millisecond, a millionth of a percent).
constexpr double kMinXSpan = 1.0;
// The two span limits are checked in UsableRange whenever a zoom is stored.
constexpr double kMinYSpan = 1e-6;
constexpr double kMaxSpan = 1e300;
// Greatest span of the time axis in a zoomed view (about 3000 years).
constexpr double kMaxXSpan = 1e14;

// Every screen coordinate handed to the painter or returned by XToScreen and YToScreen passes
// through this clamp.
double ClampCoord(double v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

// Only the low 24 bits of the series' 0x00BBGGRR colour are kept before conversion.
QColor BgrColor(quint32 c) { return ToQColor(TColor(c & 0xFFFFFFu)); }

// This rejects NaN or infinite ends, spans outside [minSpan, maxSpan] and ends more than ten times
// maxSpan from zero. Example: a time view 0.5 ms wide fails against kMinXSpan.
bool UsableRange(const TAxisRange& r, double minSpan, double maxSpan = kMaxSpan) {
    return std::isfinite(r.Min) && std::isfinite(r.Max) && r.Span() >= minSpan && r.Span() <= maxSpan &&
           std::abs(r.Min) <= maxSpan * 10 && std::abs(r.Max) <= maxSpan * 10;
}

} // namespace

TDataChart::TDataChart(QWidget* parent) : QWidget(parent), axisFont_(font()) {
    setObjectName(QStringLiteral("DataChart"));
    setMouseTracking(false);
    setMinimumSize(120, 80);
    setAutoFillBackground(false);
}

void TDataChart::DataChanged() {
    // An index past the new point count falls back to 0, or to -1 when there are no points. A
    // negative index is kept.
    if (cursorIndex_ >= data_.PointCount()) cursorIndex_ = data_.PointCount() > 0 ? 0 : -1;
    UndoZoom();
}

void TDataChart::SetAxisFont(const QFont& f) {
    axisFont_ = f;
    update();
}

void TDataChart::SetPointSize(int size) {
    pointSize_ = std::clamp(size, 0, 50);
    update();
}

void TDataChart::SetPointsVisible(bool on) {
    pointsVisible_ = on;
    update();
}

void TDataChart::SetCursor(int index, bool visible) {
    cursorIndex_ = index;
    cursorVisible_ = visible;
    update();
}

void TDataChart::autoRanges(TAxisRange& x, TAxisRange& y) const {
    double lo = 0, hi = 0;
    x = data_.FullXRange(lo, hi) ? AutoRange(lo, hi) : TAxisRange{0, 1};
    // AutoRange widens a flat range by only 1, which is one millisecond on the time axis. A single
    // time therefore gets a second on each side instead. Without points the ranges are 0..1 and
    // 0..100.
    if (data_.FullXRange(lo, hi) && hi == lo) x = {lo - 1000, hi + 1000};
    y = data_.FullYRange(lo, hi) ? AutoRange(lo, hi) : TAxisRange{0, 100};
}

// Without a zoom the range is recomputed from the data on each call. Activating or hiding a series
// therefore changes the left range at once.
TAxisRange TDataChart::BottomRange() const {
    if (zoomed_) return zx_;
    TAxisRange x, y;
    autoRanges(x, y);
    return x;
}

TAxisRange TDataChart::LeftRange() const {
    if (zoomed_) return zy_;
    TAxisRange x, y;
    autoRanges(x, y);
    return y;
}

// Only the flag is cleared; zx_ and zy_ keep their old values but are no longer read.
void TDataChart::UndoZoom() {
    zoomed_ = false;
    update();
    Q_EMIT viewChanged();
}

// Both axes are zoomed about their centres. If either result fails UsableRange, the whole zoom is
// dropped silently and the view stays as it was.
void TDataChart::ZoomPercent(double percent) {
    const TAxisRange x = qvx::ZoomPercent(BottomRange(), percent);
    const TAxisRange y = qvx::ZoomPercent(LeftRange(), percent);
    if (!UsableRange(x, kMinXSpan, kMaxXSpan) || !UsableRange(y, kMinYSpan)) return;
    zx_ = x;
    zy_ = y;
    zoomed_ = true;
    update();
    Q_EMIT viewChanged();
}

void TDataChart::ScrollBottom(double dx) {
    if (!std::isfinite(dx) || dx == 0) return;
    const TAxisRange x = BottomRange();
    // The current left range is frozen into zy_, so scrolling the time axis of an automatic view
    // does not rescale the values.
    zy_ = LeftRange();
    zx_ = {x.Min + dx, x.Max + dx};
    zoomed_ = true;
    update();
    Q_EMIT viewChanged();
}

// The top margin is 12 px. The bottom margin holds two text lines (time and date) plus 10 px.
// Example: a 15 px font in a 300 px high widget gives plotH 248 and at most 248/30 = 8 value
// ticks.
TDataChart::TLayout TDataChart::layoutFor(const QSize& size) const {
    TLayout l;
    l.x = BottomRange();
    l.y = LeftRange();
    const QFontMetrics fm(axisFont_);
    const int lineH = fm.height();
    // Left labels decide the left margin; the plot's height their count.
    const int top = 12;
    const int bottomH = 2 * lineH + 10;
    const int plotH = std::max(10, size.height() - top - bottomH);
    l.yTicks = ValueTicks(l.y, std::max(2, plotH / std::max(1, 2 * lineH)));
    int leftW = 0;
    for (double v : l.yTicks) leftW = std::max(leftW, fm.horizontalAdvance(PercentAxisLabel(v)));
    int rightW = 0;
    for (int v = 0; v <= 10; ++v) rightW = std::max(rightW, fm.horizontalAdvance(QString::number(v)));
    // The left margin follows the widest value label. The right margin follows the widest of
    // "0".."10", the labels of the fixed right axis.
    const int left = leftW + 12;
    const int right = rightW + 14;
    l.plot = QRect(left, top, std::max(10, size.width() - left - right), plotH);
    const int labelW = fm.horizontalAdvance(QStringLiteral("00:00:00")) + 16;
    // Time ticks are spaced by a "00:00:00" label plus 16 px, and there are none when there are no
    // points.
    if (data_.PointCount() > 0) l.xTicks = TimeTicks(l.x, std::max(1, l.plot.width() / labelW));
    return l;
}

// The conversion uses the widget's current size, not a size passed to Render.
double TDataChart::XToScreen(double x) const {
    const TLayout l = layoutFor(size());
    return ClampCoord(l.plot.left() + (x - l.x.Min) / l.x.Span() * l.plot.width());
}

double TDataChart::YToScreen(double y) const {
    const TLayout l = layoutFor(size());
    return ClampCoord(l.plot.bottom() - (y - l.y.Min) / l.y.Span() * l.plot.height());
}

QPointF TDataChart::PointPos(int k, int i) const {
    return QPointF(XToScreen(data_.X(i)), YToScreen(data_.Y(k, i)));
}

// The mouse x is mapped to data time and the nearest point is taken. It counts only within tol px
// horizontally, which is at least 4, or the point radius plus 2. The first active series in order
// whose value lies within tol vertically wins. The plot is enlarged by 6 px so that points on its
// edge can be hit.
bool TDataChart::HitPoint(const QPoint& pos, int& series, int& index) const {
    if (data_.IsEmpty()) return false;
    const TLayout l = layoutFor(size());
    if (!l.plot.adjusted(-6, -6, 6, 6).contains(pos)) return false;
    const double x = l.x.Min + (pos.x() - l.plot.left()) / double(l.plot.width()) * l.x.Span();
    const int i = data_.NearestIndex(x);
    if (i < 0) return false;
    const double tol = std::max(4, pointSize_ + 2);
    const double sx = l.plot.left() + (data_.X(i) - l.x.Min) / l.x.Span() * l.plot.width();
    if (std::abs(sx - pos.x()) > tol) return false;
    for (int k = 0; k < data_.SeriesCount(); ++k) {
        if (!data_.Series(k).Active) continue;
        const double sy = l.plot.bottom() - (data_.Y(k, i) - l.y.Min) / l.y.Span() * l.plot.height();
        if (std::abs(sy - pos.y()) <= tol) {
            series = k;
            index = i;
            return true;
        }
    }
    return false;
}

QStringList TDataChart::LeftLabels() const {
    QStringList out;
    for (double v : layoutFor(size()).yTicks) out << PercentAxisLabel(v);
    return out;
}

QStringList TDataChart::BottomLabels() const {
    QStringList out;
    for (double v : layoutFor(size()).xTicks) out << TimeAxisLabel(v);
    return out;
}

void TDataChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Render(p, size());
    // The rubber band is drawn after Render, over the finished chart, in widget coordinates.
    if (drag_ == TDrag::Zoom) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(dragStart_, dragNow_).normalized());
    }
}

void TDataChart::Render(QPainter& p, const QSize& size) const {
    const TLayout l = layoutFor(size);
    // save and restore leave the caller's painter as it was, which matters when Render draws onto
    // a picture.
    p.save();
    p.fillRect(QRect(QPoint(0, 0), size), ToQColor(clBtnFace));
    p.setFont(axisFont_);
    const QFontMetrics fm(axisFont_);
    const QRect& pr = l.plot;

    // Grid and ticks.
    QPen grid(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine);
    QPen axisPen(Qt::black, 1);
    for (double v : l.yTicks) {
        const int y = int(std::lround(pr.bottom() - (v - l.y.Min) / l.y.Span() * pr.height()));
        // Ticks more than a pixel outside the plot after rounding are skipped.
        if (y < pr.top() - 1 || y > pr.bottom() + 1) continue;
        p.setPen(grid);
        p.drawLine(pr.left(), y, pr.right(), y);
        p.setPen(axisPen);
        p.drawLine(pr.left() - 4, y, pr.left(), y);
        const QString t = PercentAxisLabel(v);
        p.drawText(QRect(0, y - fm.height() / 2, pr.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter, t);
    }
    for (double v : l.xTicks) {
        const int x = int(std::lround(pr.left() + (v - l.x.Min) / l.x.Span() * pr.width()));
        if (x < pr.left() - 1 || x > pr.right() + 1) continue;
        p.setPen(grid);
        p.drawLine(x, pr.top(), x, pr.bottom());
        p.setPen(axisPen);
        p.drawLine(x, pr.bottom(), x, pr.bottom() + 4);
        const QString t = TimeAxisLabel(v);
        // The label box is 8 px wider than "00:00:00" and two lines high, for the time line and
        // the date line.
        const int w = fm.horizontalAdvance(QStringLiteral("00:00:00")) + 8;
        p.drawText(QRect(x - w / 2, pr.bottom() + 6, w, 2 * fm.height()), Qt::AlignHCenter | Qt::AlignTop, t);
    }
    // The right axis: a fixed 0 to 10 without series.
    p.setPen(axisPen);
    // The right axis always shows 0..10 in steps of 2, with no link to any series.
    for (int v = 0; v <= 10; v += 2) {
        const int y = int(std::lround(pr.bottom() - v / 10.0 * pr.height()));
        p.drawLine(pr.right(), y, pr.right() + 4, y);
        p.drawText(QRect(pr.right() + 6, y - fm.height() / 2, size.width() - pr.right() - 6, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(v));
    }
    // The plot's frame (the back wall is not filled).
    p.setPen(axisPen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(pr);

    // The clip is widened by the point radius plus 1, so symbols on the plot's border are not cut
    // in half.
    p.setClipRect(pr.adjusted(-pointSize_ - 1, -pointSize_ - 1, pointSize_ + 1, pointSize_ + 1));
    for (int k = 0; k < data_.SeriesCount(); ++k)
        if (data_.Series(k).Active) drawSeries(p, l, k);
    p.setClipping(false);
    drawCursor(p, l);
    p.restore();
}

void TDataChart::drawSeries(QPainter& p, const TLayout& l, int k) const {
    const TChartSeries& s = data_.Series(k);
    // With sorted times the range covers the visible points plus one neighbour on each side, so
    // lines leaving the plot are still drawn. Otherwise it covers all points.
    const auto [a, b] = data_.IndexRange(l.x.Min, l.x.Max);
    if (b < a) return;
    const QRect& pr = l.plot;
    const double sx = pr.width() / l.x.Span();
    const double sy = pr.height() / l.y.Span();
    auto px = [&](int i) { return ClampCoord(pr.left() + (data_.X(i) - l.x.Min) * sx); };
    auto py = [&](int i) { return ClampCoord(pr.bottom() - (double(s.Y[std::size_t(i)]) - l.y.Min) * sy); };

    const QColor color = BgrColor(s.Color);
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);

    // Points falling into one pixel column are drawn as their first, least,
    // greatest and last value; the line is handed to the painter in pieces
    // of bounded size.
    QPolygonF line;
    line.reserve(4096);
    auto flush = [&]() {
        if (line.size() > 1) p.drawPolyline(line);
        if (!line.isEmpty()) {
            const QPointF last = line.last();
            line.clear();
            line << last;
        }
    };
    // Worked example: points at x 10.2, 10.7 and 10.9 with y 50, 40 and 60 share column 10. They
    // give the vertices (10,50), (10,40) and (10,60). last equals hi, so it is not added again. x
    // is replaced by the column number.
    long long col = 0;
    double first = 0, lo = 0, hi = 0, last = 0;
    bool open = false;
    for (int i = a; i <= b; ++i) {
        const double x = px(i), y = py(i);
        const long long c = (long long)std::floor(x);
        if (open && c == col) {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            last = y;
            continue;
        }
        if (open) {
            line << QPointF(col, first);
            if (lo != first) line << QPointF(col, lo);
            if (hi != lo) line << QPointF(col, hi);
            if (last != hi) line << QPointF(col, last);
            // After 4000 vertices the piece is drawn. flush keeps its last vertex as the start of
            // the next piece, so the pieces join up. The reserve of 4096 covers 4000 plus one
            // column.
            if (line.size() >= 4000) flush();
        }
        col = c;
        first = lo = hi = last = y;
        open = true;
    }
    if (open) {
        line << QPointF(col, first);
        if (lo != first) line << QPointF(col, lo);
        if (hi != lo) line << QPointF(col, hi);
        if (last != hi) line << QPointF(col, last);
    }
    // A single vertex means one column with one value. A polyline would draw nothing for it, so it
    // is drawn as a point.
    if (line.size() == 1) p.drawPoint(line.first());
    flush();

    // Symbols only where they can be told apart: no more visible points
    // than the plot has pixel columns.
    if (pointsVisible_ && pointSize_ > 0 && (b - a + 1) <= pr.width()) {
        p.setBrush(color);
        p.setPen(QPen(Qt::black, 1));
        for (int i = a; i <= b; ++i) {
            const QPointF c(px(i), py(i));
            if (!pr.contains(c.toPoint())) continue;
            p.drawEllipse(c, pointSize_, pointSize_);
        }
    }
}

void TDataChart::drawCursor(QPainter& p, const TLayout& l) const {
    // Nothing is drawn for a hidden cursor, an index outside the points or a chart without series.
    // A cursor whose time lies outside the visible span is skipped too.
    if (!cursorVisible_ || data_.SeriesCount() == 0 || cursorIndex_ < 0 || cursorIndex_ >= data_.PointCount()) return;
    const QRect& pr = l.plot;
    const double xd = pr.left() + (data_.X(cursorIndex_) - l.x.Min) / l.x.Span() * pr.width();
    if (!(xd >= pr.left() && xd <= pr.right())) return;
    const int x = int(std::lround(xd));
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(x, pr.top(), x, pr.bottom());
    p.setBrush(Qt::white);
    // The 5 px triangle sits in the 12 px top margin, pointing down at the plot.
    const QPointF tri[3] = {QPointF(x, pr.top()), QPointF(x - 5, pr.top() - 5), QPointF(x + 5, pr.top() - 5)};
    p.drawPolygon(tri, 3);
}

void TDataChart::mousePressEvent(QMouseEvent* e) {
    dragStart_ = dragNow_ = e->position().toPoint();
    // A left press starts a rubber-band zoom. A right press starts a pan and freezes the ranges at
    // the moment of the press.
    if (e->button() == Qt::LeftButton) {
        drag_ = TDrag::Zoom;
    } else if (e->button() == Qt::RightButton) {
        drag_ = TDrag::Pan;
        panX_ = BottomRange();
        panY_ = LeftRange();
    }
}

void TDataChart::mouseMoveEvent(QMouseEvent* e) {
    if (drag_ == TDrag::None) return;
    dragNow_ = e->position().toPoint();
    if (drag_ == TDrag::Pan) {
        const QRect pr = PlotRect();
        // Offsets are measured from the press against the frozen ranges, so repeated moves do not
        // add up errors. x subtracts because dragging right should show earlier times; y adds
        // because screen y grows downward.
        const double dx = (dragNow_.x() - dragStart_.x()) / double(pr.width()) * panX_.Span();
        const double dy = (dragNow_.y() - dragStart_.y()) / double(pr.height()) * panY_.Span();
        zx_ = {panX_.Min - dx, panX_.Max - dx};
        zy_ = {panY_.Min + dy, panY_.Max + dy};
        zoomed_ = true;
        Q_EMIT viewChanged();
    }
    update();
}

void TDataChart::mouseReleaseEvent(QMouseEvent* e) {
    const TDrag drag = drag_;
    drag_ = TDrag::None;
    dragNow_ = e->position().toPoint();
    const QPoint d = dragNow_ - dragStart_;
    if (drag == TDrag::Zoom) {
        // Only a drag of more than 4 px in both directions counts as a zoom. Anything smaller
        // falls through to the click test below.
        if (std::abs(d.x()) > 4 && std::abs(d.y()) > 4) {
            if (d.x() < 0) {
                // Dragged to the left: the zoom is undone.
                UndoZoom();
            } else {
                const TLayout l = layoutFor(size());
                const QRect r = QRect(dragStart_, dragNow_).normalized().intersected(l.plot);
                if (r.width() > 1 && r.height() > 1) {
                    // Example: with the plot at left 50 and 400 px wide over 0..4000 ms, a
                    // rectangle from 150 to 250 becomes 1000..2000 ms. The value range uses the
                    // distance up from the plot's bottom.
                    const TAxisRange x{l.x.Min + (r.left() - l.plot.left()) / double(l.plot.width()) * l.x.Span(),
                                       l.x.Min + (r.right() - l.plot.left()) / double(l.plot.width()) * l.x.Span()};
                    const TAxisRange y{l.y.Min + (l.plot.bottom() - r.bottom()) / double(l.plot.height()) * l.y.Span(),
                                       l.y.Min + (l.plot.bottom() - r.top()) / double(l.plot.height()) * l.y.Span()};
                    if (UsableRange(x, kMinXSpan, kMaxXSpan) && UsableRange(y, kMinYSpan)) {
                        zx_ = x;
                        zy_ = y;
                        zoomed_ = true;
                        Q_EMIT viewChanged();
                    }
                }
            }
        } else if (e->button() == Qt::LeftButton) {
            int k = 0, i = 0;
            // A short left click reports the series and point under the release position, if any.
            if (HitPoint(dragNow_, k, i)) Q_EMIT clickSeries(k, i);
        }
    }
    update();
}

void TDataChart::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    // Turning the wheel down (negative delta) widens the view by 5%, and turning it up narrows it.
    // The event is accepted even when the zoom is refused.
    ZoomPercent(delta < 0 ? 95 : 105);
    e->accept();
}

} // namespace qvx
