// TfrmSimpleTable: one further table of the long-term document on its own
// tab: a bar chart (View="chart"), a grid of several columns (Columns,
// TitleRow, Row) or a two-column grid of names and values.
#pragma once

#include <QWidget>

#include "log_document.h"

namespace qvx {

class TBarChart;
class TMyStringGrid;

class TfrmSimpleTable : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSimpleTable(QWidget* parent = nullptr);

    // The element name of the table (e.g. LDtable).
    QString TableName;

    // Builds the view from the table; once per frame.
    void FillFromTable(const TLongTermTable& table);

    TMyStringGrid* Grid() const { return grid_; }
    TBarChart* LDChart() const { return chart_; }
    bool ShowsChart() const;

    // Frame colour (the chart's background and uncoloured bars).
    static constexpr quint32 kFrameColor = 0xFF00000Fu; // button face

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitTwoColumns();
    TMyStringGrid* grid_;
    TBarChart* chart_;
    bool twoColumn_ = false;
};

} // namespace qvx
