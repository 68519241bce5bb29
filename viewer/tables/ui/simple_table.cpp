/*
 * Shows one long-term table either as a bar chart or as a grid. Both sit in one stacked layout,
 * and only the chosen one is visible. FillFromTable picks the view from the table's View, fills it
 * and hides the other one. In the two-column view it also sets a flag so that every later resize
 * refits the value column to the remaining width.
 */
#include "simple_table.h"

#include <QStackedLayout>

#include <algorithm>

#include "bar_chart.h"
#include "my_string_grid.h"
#include "qt_color.h"

namespace qvx {

namespace {
// Columns beyond this are not made, whatever a table claims.
constexpr int kMaxGridColumns = 256;
} // namespace

TfrmSimpleTable::TfrmSimpleTable(QWidget* parent) : QWidget(parent) {
    auto* lay = new QStackedLayout(this);
    // StackAll places both widgets in the same area, so the view is switched with show and hide
    // rather than with the layout's current index.
    lay->setStackingMode(QStackedLayout::StackAll);
    grid_ = new TMyStringGrid(this);
    grid_->setObjectName(QStringLiteral("Grid"));
    // The starting shape is two columns and a header row until a table fills the grid.
    grid_->SetColCount(2);
    grid_->SetRowCount(2);
    grid_->SetFixedRows(1);
    grid_->SetFixedCols(0);
    grid_->SetDefaultRowHeight(22);
    grid_->SetColWidth(0, 197);
    grid_->SetColWidth(1, 97);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->hide();
    chart_ = new TBarChart(this);
    chart_->setObjectName(QStringLiteral("LDChart"));
    chart_->SetBackground(ToQColor(kFrameColor));
    chart_->hide();
    lay->addWidget(grid_);
    lay->addWidget(chart_);
}

bool TfrmSimpleTable::ShowsChart() const { return !chart_->isHidden(); }

void TfrmSimpleTable::FillFromTable(const TLongTermTable& t) {
    TableName = t.Name;
    // Cleared first so that a chart or multi-column grid stops the resize fitting left by an
    // earlier two-column fill.
    twoColumn_ = false;
    switch (t.View) {
    case TTableView::Chart: {
        if (!t.Xlabel.isEmpty()) chart_->SetBottomTitle(t.Xlabel);
        if (!t.Ylabel.isEmpty()) chart_->SetLeftTitle(t.Ylabel);
        QList<TBar> bars;
        for (const TChartBar& b : t.Bars)
            bars.append({b.Label, b.Value, b.HasColor ? TColor(b.Color) : TColor(kFrameColor)});
        chart_->SetBars(bars, t.FlatBars);
        grid_->hide();
        chart_->show();
        break;
    }
    case TTableView::Grid: {
        // As many columns as the table says, but no more than its cells fill.
        int held = int(t.Header.size());
        // held is the widest of the header and all rows. The clamp keeps at least 1 and at most
        // kMaxGridColumns columns: Columns 10 with a 3-cell header and rows of up to 4 cells gives
        // 4 columns, and Columns 0 gives 1.
        for (const QStringList& r : t.Rows) held = std::max(held, int(r.size()));
        const int cols = std::clamp(std::min(t.Columns, held), 1, kMaxGridColumns);
        grid_->SetColCount(cols);
        // One grid row per table row, plus the header in row 0.
        grid_->SetRowCount(int(t.Rows.size()) + 1);
        for (int c = 0; c < cols; ++c) grid_->SetCell(c, 0, t.Header.value(c));
        for (int r = 0; r < t.Rows.size(); ++r)
            for (int c = 0; c < cols; ++c) grid_->SetCell(c, r + 1, t.Rows[r].value(c));
        chart_->hide();
        grid_->show();
        break;
    }
    case TTableView::TwoColumn: {
        grid_->SetColCount(2);
        grid_->SetRowCount(int(t.Rows.size()) + 1);
        grid_->SetCell(0, 0, t.Header.value(0));
        grid_->SetCell(1, 0, t.Header.value(1));
        for (int r = 0; r < t.Rows.size(); ++r) {
            grid_->SetCell(0, r + 1, t.Rows[r].value(0));
            grid_->SetCell(1, r + 1, t.Rows[r].value(1));
        }
        grid_->show();
        chart_->hide();
        FitGridColumns(grid_);
        // Adds 20 pixels of slack to the fitted name column.
        grid_->SetColWidth(0, grid_->ColWidth(0) + 20);
        twoColumn_ = true;
        // The flag must be set before this call, because fitTwoColumns does nothing without it.
        fitTwoColumns();
        break;
    }
    }
}

void TfrmSimpleTable::fitTwoColumns() {
    if (!twoColumn_) return;
    // The value column gets the widget width minus the name column and 24 pixels, but never less
    // than the default column width: a width of 400 with a 150-pixel name column gives 226.
    const int w = width() - grid_->ColWidth(0) - 24;
    grid_->SetColWidth(1, std::max(w, grid_->DefaultColWidth()));
}

void TfrmSimpleTable::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The value column takes what the name column leaves.
    fitTwoColumns();
}

} // namespace qvx
