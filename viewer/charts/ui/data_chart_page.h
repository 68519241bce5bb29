// TDataChartPage: the chart tab of the operating data. The tool bar
// (value table, zoom, frame steps), the frame-value table on the left, the
// line chart of the data table and the legend with its check boxes below.
// Filled after every load of the data table.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "data_chart_model.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPixmap;
class QSplitter;
class QTableWidget;
class QToolBar;

namespace qvx {

class TDataChart;
class TFrameTable;

class TDataChartPage : public QWidget {
    Q_OBJECT
public:
    explicit TDataChartPage(QWidget* parent = nullptr);

    // After a load of the data table: the legend (one checked entry per
    // analog column), then the chart. hints: one per column (status texts
    // of the columns); pointSize: COMMON/GraphicPointSize; font: the axes'.
    void LoadFromTable(const TFrameTable& table, const QStringList& hints, int pointSize, const QFont& font);
    // The two steps of it.
    void FillLegend(const TFrameTable& table);
    void BuildDataChart(const TFrameTable& table, const QStringList& hints, int pointSize, const QFont& font);
    // The log was closed: no legend, no series, no table.
    void Clear();

    // The legend as it stands (captions, columns, check states).
    QList<TLegendEntry> LegendEntries() const;
    // Index of the frame shown in the value table.
    int ShownIndex() const { return shown_; }

    // ---- controls
    TDataChart* DataChart() const { return chart_; }
    QToolBar* tbChart() const { return tbChart_; }
    QAction* tbChartGrid() const { return tbChartGrid_; }
    QAction* ToolButton2() const { return zoomFull_; }
    QAction* ToolButton3() const { return zoomIn_; }
    QAction* ToolButton4() const { return zoomOut_; }
    QAction* tbBack() const { return tbBack_; }
    QAction* tbForward() const { return tbForward_; }
    QWidget* pnlChartGrid() const { return pnlChartGrid_; }
    QSplitter* GridChartSplitter() const { return splitter_; }
    QLabel* lblDateTime() const { return lblDateTime_; }
    QTableWidget* lvChartGrid() const { return lvChartGrid_; }
    QListWidget* lstLegend() const { return lstLegend_; }
    QMenu* LegendMenu() const { return legendMenu_; }
    QAction* mnCheckAll() const { return mnCheckAll_; }
    QAction* mnUncheckAll() const { return mnUncheckAll_; }

    // ---- handlers
    void btnZoomFullClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnChartGridClick();
    // Shows the frame of point index (a click on a point of series).
    void DataChartClickSeries(int series, int index);
    // tbBack (tag -1) and tbForward (tag +1).
    void tbForwardClick(int tag);
    void lstLegendChange(QListWidgetItem* item);
    // "Показать все линии" (check) and "Убрать все линии".
    void mnCheckAllClick(bool check);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void showFrame(int series, int index);
    void updateCursor();

    QToolBar* tbChart_;
    QAction* tbChartGrid_;
    QAction* zoomFull_;
    QAction* zoomIn_;
    QAction* zoomOut_;
    QAction* tbBack_;
    QAction* tbForward_;
    QSplitter* splitter_;
    QWidget* pnlChartGrid_;
    QLabel* lblDateTime_;
    QTableWidget* lvChartGrid_;
    TDataChart* chart_;
    QListWidget* lstLegend_;
    QMenu* legendMenu_;
    QAction* mnCheckAll_;
    QAction* mnUncheckAll_;

    const TFrameTable* table_ = nullptr;
    QStringList hints_;
    bool legendFilling_ = false;
    int shown_ = 0;
};

// The line sample of legend image k (palette entry k mod 13).
QPixmap LegendLineImage(int k);

} // namespace qvx
