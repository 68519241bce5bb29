// TMyStringGrid: a string grid addressed as cells (column, row) like the
// grids of the old desktop library: row 0 is the fixed header row while
// FixedRows is at least 1, the first FixedCols columns are painted as fixed
// cells. Optional flat one-colour border and a notification after every
// vertical scroll.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVector>

#include <functional>

#include "colormgmt.h"
#include "qt_color.h"

class QScrollBar;

namespace qvx {

class TMyStringGrid;

// Cell storage of a grid; the Qt model shows row 0 as the horizontal header
// when there is a fixed row.
class TStringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TStringGridModel(TMyStringGrid* grid);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    int gridRowOf(int modelRow) const;
    int modelRowOf(int gridRow) const;

private:
    friend class TMyStringGrid;
    TMyStringGrid* grid_;
};

class TMyStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TMyStringGrid(QWidget* parent = nullptr);

    int ColCount() const { return colCount_; }
    void SetColCount(int n);
    int RowCount() const { return rowCount_; }
    void SetRowCount(int n);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int n);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int n);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // Every cell of the row emptied.
    void ClearRow(int row);
    // Every cell emptied, the dimensions kept.
    void ClearCells();
    QStringList Row(int row) const;

    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int h);

    // Text indent used by owner drawing (the grid's tag).
    int Tag() const { return tag_; }
    void SetTag(int t) { tag_ = t; }

    bool AltBorder() const { return altBorder_; }
    void SetAltBorder(bool on);
    TColor AltBorderColor() const { return altBorderColor_; }
    void SetAltBorderColor(TColor c);

    // Fill colour of ordinary cells (the grid's colour).
    TColor Color() const { return color_; }
    void SetColor(TColor c);

    // Owner drawing of a cell: (painter, column, row, cell rectangle). When
    // set, it replaces the default cell painting.
    using DrawCellFn = std::function<void(QPainter&, int, int, const QRect&)>;
    void SetOnDrawCell(DrawCellFn fn) { drawCell_ = std::move(fn); viewport()->update(); }
    bool HasOwnerDraw() const { return bool(drawCell_); }

    // Rows below the fixed rows served from outside (a large table keeps its
    // own compact store): the grid then keeps no cell of those rows, Cell
    // asks source, and SetCell only repaints them. Null: cells kept here.
    using CellSourceFn = std::function<QString(int col, int row)>;
    void SetCellSource(CellSourceFn source);
    bool HasCellSource() const { return bool(cellSource_); }

    // Text width of a text in the grid's font (bold for the header).
    int TextWidth(const QString& text, bool bold = false) const;

    // Repaints every cell of one row.
    void InvalidateRow(int row);

    // The fixed columns stay on screen while the others scroll sideways: a
    // second view over them lies on the grid's left edge, sharing the cells,
    // the selection and the vertical scrolling. Null while there is no fixed
    // column.
    QTableView* FixedColumnsView() const { return frozen_; }
    // Scrolling to a cell keeps it clear of the fixed columns.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // After every vertical scroll: the grid and its vertical scroll bar.
    void OnVScroll(QWidget* sender, QScrollBar* bar);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;

private:
    friend class TStringGridModel;
    friend class TStringGridDelegate;
    friend class TGridHeader;
    friend class TGridRows;
    void ownerDrawHeader(QPainter& p, int col, const QRect& r) const;
    void resetModel();
    void applyColumnWidths();
    // The view over the fixed columns: made, dropped and laid out to match.
    void updateFixedColumns();
    void placeFixedColumns();
    QTableView* frozen_ = nullptr;

    TStringGridModel* model_;
    QVector<QStringList> cells_; // [row][col]
    QVector<int> colWidths_;
    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    int tag_ = 0;
    bool altBorder_ = false;
    TColor altBorderColor_ = clBtnShadow;
    TColor color_ = clWindow;
    DrawCellFn drawCell_;
    CellSourceFn cellSource_;
    // Rows whose cells are kept here: all rows, or only the fixed ones while
    // a cell source serves the others.
    int keptRows(int n) const { return cellSource_ ? std::min(n, std::max(fixedRows_, 1)) : n; }
};

// Repaints every cell of one row.
void InvalidateGridRow(TMyStringGrid* grid, int row);

// Column fitting: every column whose width is not 0 becomes as wide as the
// widest of its texts (row 0 measured bold + 12, the others + 10 + extra).
void FitGridColumns(TMyStringGrid* grid);
void FitGridColumnsExtra(TMyStringGrid* grid, int extra);

} // namespace qvx
