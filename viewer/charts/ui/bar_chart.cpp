/*
 * Draws a long-term table as a Qt Charts bar chart with one category per bar. SetBars rebuilds a
 * stacked bar series in which bar i is its own set: the set holds the bar's value at category i
 * and zero everywhere else, so each bar keeps its own brush. SetBars also creates one text item
 * per bar and chooses the step and range of the left axis. placeLabels runs after SetBars, on
 * resize, on a font change and whenever the plot area moves. It turns the category texts upright
 * when they do not fit and puts each value text above its bar. bars_ and labels_ stay index for
 * index.
 */
#include "bar_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QLinearGradient>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

#include "qt_color.h"

namespace qvx {

// 15 significant digits in 'g' form drop trailing zeros: 2.5 gives "2.5" and 10.0 gives "10".
QString BarValueText(double v) {
    return QString::number(v, 'g', 15);
}

// The chart starts with a 0..10 left axis, step 10 anchored at 0, until SetBars works out a range
// from the bars.
TBarChart::TBarChart(QWidget* parent) : QChartView(parent) {
    chart_ = new QChart();
    chart_->setTitle(QString());
    chart_->legend()->hide();
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(4, 18, 8, 4));
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::NoRubberBand);
    setDragMode(QGraphicsView::NoDrag);

    axisX_ = new QBarCategoryAxis(chart_);
    axisY_ = new QValueAxis(chart_);
    // The setters dereference axisX_ and axisY_, so they must run after both axes exist. They keep
    // the plain text for the getters and hand the axes the escaped text.
    SetBottomTitle(QStringLiteral("значение"));
    SetLeftTitle(QStringLiteral("параметр"));
    for (QAbstractAxis* a : {static_cast<QAbstractAxis*>(axisX_), static_cast<QAbstractAxis*>(axisY_)}) {
        a->setGridLineVisible(false);
        a->setMinorGridLineVisible(false);
    }
    axisY_->setMinorTickCount(0);
    axisY_->setLabelFormat(QStringLiteral("%g"));
    axisY_->setTickType(QValueAxis::TicksDynamic);
    axisY_->setTickAnchor(0);
    axisY_->setTickInterval(10);
    axisY_->setRange(0, 10);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // The value labels are free scene items placed by hand, so they must follow every move of the
    // plot area: layout, title font or label angle.
    connect(chart_, &QChart::plotAreaChanged, this, [this]() { placeLabels(); });
}

// The chart's axes take their labels and titles as rich text; the texts of
// a long-term table are plain ("<10", ">125%", "a&b").
static QString PlainAxisText(const QString& t) { return t.toHtmlEscaped(); }

void TBarChart::SetBottomTitle(const QString& t) {
    bottomTitle_ = t;
    axisX_->setTitleText(PlainAxisText(t));
}
void TBarChart::SetLeftTitle(const QString& t) {
    leftTitle_ = t;
    axisY_->setTitleText(PlainAxisText(t));
}
// These return the plain titles as given, not the escaped text shown on the axes.
QString TBarChart::BottomTitle() const { return bottomTitle_; }
QString TBarChart::LeftTitle() const { return leftTitle_; }
double TBarChart::AxisMax() const { return axisY_->max(); }
double TBarChart::AxisStep() const { return axisY_->tickInterval(); }

// The chart's brush and the view's brush both take the colour, and the plot area's own background
// is hidden so the colour shows through behind the bars.
void TBarChart::SetBackground(const QColor& c) {
    chart_->setBackgroundBrush(c);
    chart_->setPlotAreaBackgroundVisible(false);
    setBackgroundBrush(c);
}

// The font is stored so that labels created by a later SetBars take it as well. Existing labels
// are placed again because their size changes.
void TBarChart::SetValueLabelFont(const QFont& f) {
    labelFont_ = f;
    for (auto* l : labels_) l->setFont(f);
    placeLabels();
}

QStringList TBarChart::ValueLabels() const {
    QStringList out;
    for (auto* l : labels_) out << l->text();
    return out;
}

void TBarChart::SetBars(const QList<TBar>& bars, bool flat) {
    bars_ = bars;
    flat_ = flat;
    // The labels are children of chart_; deleting them takes them out of the scene before new ones
    // are made.
    for (auto* l : labels_) delete l;
    labels_.clear();
    if (series_) {
        // removeSeries hands the series back to the caller, so it is deleted here along with all
        // its sets.
        chart_->removeSeries(series_);
        delete series_;
        series_ = nullptr;
    }
    series_ = new QStackedBarSeries();
    // A width of 1.0 fills each category's slot. Because only one set is non-zero per category,
    // each slot shows exactly one bar.
    series_->setBarWidth(1.0);
    series_->setLabelsVisible(false);
    const int n = int(bars.size());
    QStringList categories;
    double lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        const TBar& b = bars[i];
        // The same label twice would merge two categories: keep them apart.
        QString cat = PlainAxisText(b.Label);
        while (categories.contains(cat)) cat += QChar(0x200B);
        categories << cat;
        // The set's label is the hidden legend's, which is laid out as rich
        // text all the same.
        auto* set = new QBarSet(PlainAxisText(b.Label));
        // For three bars, set 1 holds {0, v1, 0}.
        for (int k = 0; k < n; ++k) set->append(k == i ? b.Value : 0.0);
        const QColor color = ToQColor(b.Color);
        if (flat) {
            set->setBrush(color);
        } else {
            // In object bounding mode, 0 and 1 stand for each bar's own top and bottom. Every bar
            // therefore shades from lighter(160) at its top to its colour at its foot, whatever
            // its height.
            QLinearGradient g(0, 0, 0, 1);
            g.setCoordinateMode(QGradient::ObjectBoundingMode);
            g.setColorAt(0, color.lighter(160));
            g.setColorAt(1, color);
            set->setBrush(g);
        }
        set->setPen(QPen(ToQColor(kOutline), 1));
        series_->append(set);
        // lo and hi start at 0, so the axis range always includes zero.
        lo = std::min(lo, b.Value);
        hi = std::max(hi, b.Value);
        auto* label = new QGraphicsSimpleTextItem(BarValueText(b.Value), chart_);
        label->setFont(labelFont_);
        label->setZValue(100);
        labels_ << label;
    }
    axisX_->clear();
    axisX_->append(categories);
    chart_->addSeries(series_);
    series_->attachAxis(axisX_);
    series_->attachAxis(axisY_);
    // A step of at least 10 and at most ten steps over the range; room above
    // the highest bar for its label.
    double step = 10;
    // Worked example: with hi = 230 and lo = 0, span = 253. The step grows 10 → 20 → 50 and stops
    // at 50 because 253/50 ≤ 10. The top is then ceil(253/50)·50 = 300. The 400-pass cap bounds
    // the loop for an infinite span.
    const double span = std::max(hi * 1.1, 1.0) - std::min(lo * 1.1, 0.0);
    static const double factors[] = {2, 2.5, 2};
    for (int i = 0; span / step > 10 && i < 400; ++i) step *= factors[i % 3];
    // The top is at least one step, so bars that are all 0 still get a 0..10 axis. A negative lo
    // puts the bottom on a multiple of the step below 1.1·lo.
    const double top = std::max(step, std::ceil(hi * 1.1 / step) * step);
    const double bottom = lo < 0 ? std::floor(lo * 1.1 / step) * step : 0.0;
    axisY_->setTickInterval(step);
    axisY_->setRange(bottom, top);
    placeLabels();
}

void TBarChart::resizeEvent(QResizeEvent* e) {
    QChartView::resizeEvent(e);
    placeLabels();
}

void TBarChart::placeLabels() {
    // Nothing is placed before the first SetBars.
    if (!series_) return;
    // Category texts that do not fit under their bars are turned upright.
    const int n = int(bars_.size());
    if (n > 0 && chart_->plotArea().width() > 0) {
        const QFontMetrics fm(axisX_->labelsFont());
        int widest = 0;
        for (const TBar& b : bars_) widest = std::max(widest, fm.horizontalAdvance(b.Label));
        // Example: a 400 px plot with 8 bars gives 50 px per category. A 60 px label then turns
        // every category text upright (-90°).
        const int angle = widest + 4 > chart_->plotArea().width() / n ? -90 : 0;
        // The angle is set only when it differs, so an unchanged angle does not re-lay out the
        // chart.
        if (axisX_->labelsAngle() != angle) axisX_->setLabelsAngle(angle);
    }
    for (int i = 0; i < labels_.size(); ++i) {
        const double v = bars_[i].Value;
        // Category i at max(0, v) is the top of a positive bar or the zero line under a negative
        // one. The label is centred there and lifted 2 px above it.
        const QPointF top = chart_->mapToPosition(QPointF(i, std::max(0.0, v)), series_);
        QGraphicsSimpleTextItem* l = labels_[i];
        const QRectF br = l->boundingRect();
        l->setPos(top.x() - br.width() / 2, top.y() - br.height() - 2);
        // Labels stay hidden while the plot area has no width, as before the first layout.
        l->setVisible(chart_->plotArea().width() > 0);
    }
}

} // namespace qvx
