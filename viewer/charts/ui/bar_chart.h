// TBarChart: the bar chart of a long-term table. One bar per row, its label
// on the bottom axis and its value written above it; each bar in its own
// colour, flat or with a gradient and a dark outline.
#pragma once

#include <QChartView>
#include <QList>

#include "colormgmt.h"

QT_BEGIN_NAMESPACE
class QBarCategoryAxis;
class QChart;
class QGraphicsSimpleTextItem;
class QStackedBarSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace qvx {

struct TBar {
    QString Label;
    double Value = 0;
    TColor Color = clGreen;
};

class TBarChart : public QChartView {
    Q_OBJECT
public:
    explicit TBarChart(QWidget* parent = nullptr);

    // Axis titles: bottom (default "значение") and left (default "параметр").
    void SetBottomTitle(const QString& t);
    void SetLeftTitle(const QString& t);
    QString BottomTitle() const;
    QString LeftTitle() const;

    // Replaces the bars. flat: plain rectangles; otherwise gradient bars.
    void SetBars(const QList<TBar>& bars, bool flat);
    const QList<TBar>& Bars() const { return bars_; }
    bool Flat() const { return flat_; }

    // Background of the chart (the frame's colour).
    void SetBackground(const QColor& c);
    // Font of the value labels above the bars.
    void SetValueLabelFont(const QFont& f);

    // The value label texts, in bar order (as drawn).
    QStringList ValueLabels() const;
    // Left axis range and step.
    double AxisMax() const;
    double AxisStep() const;

    static constexpr TColor kOutline = 0x4B4B4B;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeLabels();
    QChart* chart_;
    QStackedBarSeries* series_ = nullptr;
    QBarCategoryAxis* axisX_;
    QValueAxis* axisY_;
    QList<QGraphicsSimpleTextItem*> labels_;
    QList<TBar> bars_;
    QString bottomTitle_, leftTitle_;
    QFont labelFont_;
    bool flat_ = false;
};

// Text of a bar value as the chart writes it (no trailing zeros).
QString BarValueText(double v);

} // namespace qvx
