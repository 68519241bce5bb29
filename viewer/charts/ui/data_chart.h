// TDataChart: the line chart of the data table. Draws the series of a
// TChartData over a date-time bottom axis, a percent left axis and a fixed
// right axis of 0 to 10; zooms (rubber band, percentage zoom, the wheel),
// scrolls, reports clicks on points, and draws the cursor of the shown
// frame. Dense series are reduced to the plot's pixel columns when drawn.
#pragma once

#include <QFont>
#include <QWidget>

#include "data_chart_model.h"

namespace qvx {

class TDataChart : public QWidget {
    Q_OBJECT
public:
    explicit TDataChart(QWidget* parent = nullptr);

    TChartData& Data() { return data_; }
    const TChartData& Data() const { return data_; }
    // After the data changed: the zoom is undone and the chart repainted.
    void DataChanged();

    // Fonts of the bottom and the left axis (labels and titles).
    void SetAxisFont(const QFont& f);
    QFont AxisFont() const { return axisFont_; }

    // Point symbols: circles of this half-size, drawn while visible.
    void SetPointSize(int size);
    int PointSize() const { return pointSize_; }
    void SetPointsVisible(bool on);
    bool PointsVisible() const { return pointsVisible_; }

    // Cursor of the shown frame (index of a point of series 0; -1 none).
    void SetCursor(int index, bool visible);
    int CursorIndex() const { return cursorIndex_; }
    bool CursorVisible() const { return cursorVisible_; }

    // ---- zoom
    void UndoZoom();
    void ZoomPercent(double percent);
    bool Zoomed() const { return zoomed_; }
    // Scrolls the bottom axis by dx (milliseconds).
    void ScrollBottom(double dx);
    TAxisRange BottomRange() const;
    TAxisRange LeftRange() const;
    static constexpr TAxisRange RightRange() { return {0, 10}; }

    // ---- geometry (widget coordinates, for the current size)
    QRect PlotRect() const { return plotRect(size()); }
    double XToScreen(double x) const;
    double YToScreen(double y) const;
    // The screen position of point i of series k.
    QPointF PointPos(int k, int i) const;
    // Series and point under a widget position; false when none.
    bool HitPoint(const QPoint& pos, int& series, int& index) const;

    // Draws the whole chart into a rectangle of that size (pictures).
    void Render(QPainter& p, const QSize& size) const;
    // Texts of the axis labels as drawn at the current size.
    QStringList LeftLabels() const;
    QStringList BottomLabels() const;

Q_SIGNALS:
    // A click on point index of series (DataChartClickSeries).
    void clickSeries(int series, int index);
    // After every zoom or scroll.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    struct TLayout {
        QRect plot;
        TAxisRange x, y;
        QList<double> xTicks, yTicks;
    };
    TLayout layoutFor(const QSize& size) const;
    QRect plotRect(const QSize& size) const { return layoutFor(size).plot; }
    void autoRanges(TAxisRange& x, TAxisRange& y) const;
    void drawSeries(QPainter& p, const TLayout& l, int k) const;
    void drawCursor(QPainter& p, const TLayout& l) const;

    TChartData data_;
    QFont axisFont_;
    int pointSize_ = 3;
    bool pointsVisible_ = false;
    int cursorIndex_ = -1;
    bool cursorVisible_ = false;
    bool zoomed_ = false;
    TAxisRange zx_, zy_;  // the view while zoomed

    // mouse
    enum class TDrag { None, Zoom, Pan } drag_ = TDrag::None;
    QPoint dragStart_, dragNow_;
    TAxisRange panX_, panY_;
};

} // namespace qvx
