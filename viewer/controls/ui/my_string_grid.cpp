/*
 * A table view that works as a string grid addressed by (col, row). Cells live in a row-major
 * vector of string lists, or come from a cell-source callback for rows past the fixed rows.
 * TStringGridModel maps grid rows to model rows, and takes row 0 out as the horizontal header when
 * there is a fixed row. Fixed columns are a second table view (frozen_) laid over the left edge.
 * It shares the model and selection model, and its scroll position, row heights and column widths
 * are mirrored with the grid. Every change to counts or fixed rows goes through resetModel, which
 * reapplies widths and rebuilds the fixed columns.
 */
#include "my_string_grid.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>

#include <algorithm>
#include <utility>

namespace qvx {

// ---------------------------------------------------------------- model

TStringGridModel::TStringGridModel(TMyStringGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

int TStringGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Example: 10 rows with 1 fixed row give 9 model rows. With 2 fixed rows there are still 9,
    // and grid row 1 is a model row painted as fixed.
    const int header = (grid_->fixedRows_ >= 1 && grid_->rowCount_ >= 1) ? 1 : 0;
    return std::max(0, grid_->rowCount_ - header);
}

int TStringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_->colCount_;
}

// Uses the same condition as rowCount. When there is a header, model row 0 is grid row 1.
int TStringGridModel::gridRowOf(int modelRow) const {
    return (grid_->fixedRows_ >= 1 && grid_->rowCount_ >= 1) ? modelRow + 1 : modelRow;
}

int TStringGridModel::modelRowOf(int gridRow) const {
    return (grid_->fixedRows_ >= 1 && grid_->rowCount_ >= 1) ? gridRow - 1 : gridRow;
}

QVariant TStringGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // Only DisplayRole returns text; every other role gets an empty variant.
        const QString text = grid_->Cell(index.column(), gridRowOf(index.row()));
        if (role == Qt::ToolTipRole) return QVariant();
        return text;
    }
    return {};
}

QVariant TStringGridModel::headerData(int section, Qt::Orientation o, int role) const {
    // Only grid row 0 is ever a header. Further fixed rows stay ordinary model rows.
    if (o == Qt::Horizontal && role == Qt::DisplayRole && grid_->fixedRows_ >= 1)
        return grid_->Cell(section, 0);
    return {};
}

// ---------------------------------------------------------------- painting

namespace {

// A cell is fixed if its column is within FixedCols or its row within FixedRows.
bool IsFixed(const TMyStringGrid* g, int col, int row) {
    return col < g->FixedCols() || row < g->FixedRows();
}

void DefaultPaintCell(const TMyStringGrid* g, QPainter& p, int col, int row, const QRect& r,
                      bool selected) {
    const bool fixed = IsFixed(g, col, row);
    // Fixed cells are drawn in button face with shadow lines on the right and bottom. Selection
    // colours apply only to non-fixed cells.
    QColor fill = fixed ? ToQColor(clBtnFace) : ToQColor(g->Color());
    QColor text = ToQColor(clWindowText);
    if (selected && !fixed) {
        fill = ToQColor(clHighlight);
        text = ToQColor(clHighlightText);
    }
    p.fillRect(r, fill);
    if (fixed) {
        p.setPen(ToQColor(clBtnShadow));
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }
    p.setPen(text);
    p.setFont(g->font());
    const QFontMetrics fm(g->font());
    // Text is inset 2 pixels at the left and top and 1 at the right, and is drawn on a single
    // line. The delegate's clip cuts it at the cell edge.
    p.drawText(r.adjusted(2, 2, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               g->Cell(col, row));
}

} // namespace

class TStringGridDelegate : public QStyledItemDelegate {
public:
    explicit TStringGridDelegate(TMyStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        // Turns the model row back into a grid row, so drawCell_ and DefaultPaintCell always get
        // grid coordinates. This applies in both the grid and the fixed-column view.
        const int row = grid_->model_->gridRowOf(idx.row());
        p->save();
        // Save, clip and restore keep a callback's drawing and pen or font changes inside this
        // cell.
        p->setClipRect(opt.rect);
        if (grid_->drawCell_) {
            grid_->drawCell_(*p, idx.column(), row, opt.rect);
        } else {
            DefaultPaintCell(grid_, *p, idx.column(), row, opt.rect,
                             opt.state & QStyle::State_Selected);
        }
        p->restore();
    }

private:
    TMyStringGrid* grid_;
};

class TGridHeader : public QHeaderView {
public:
    explicit TGridHeader(TMyStringGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {}

protected:
    void paintSection(QPainter* p, const QRect& rect, int section) const override {
        if (!rect.isValid()) return;
        p->save();
        p->setClipRect(rect);
        // Header sections are drawn as grid row 0; ownerDrawHeader draws nothing unless drawCell_
        // is set.
        if (grid_->HasOwnerDraw()) {
            grid_->ownerDrawHeader(*p, section, rect);
        } else {
            DefaultPaintCell(grid_, *p, section, 0, rect, false);
        }
        p->restore();
    }

private:
    TMyStringGrid* grid_;
};

void TMyStringGrid::ownerDrawHeader(QPainter& p, int col, const QRect& r) const {
    if (drawCell_) drawCell_(p, col, 0, r);
}

// The grid's row sizes; a reset of them (every row back to the default
// height) reaches the fixed columns' rows too.
class TGridRows : public QHeaderView {
public:
    explicit TGridRows(TMyStringGrid* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {}
    // Resetting the grid's row sizes also resets the fixed view's, so both go back to the default
    // height together.
    void reset() override {
        QHeaderView::reset();
        if (grid_->frozen_) grid_->frozen_->verticalHeader()->reset();
    }

private:
    TMyStringGrid* grid_;
};

// ---------------------------------------------------------------- grid

TMyStringGrid::TMyStringGrid(QWidget* parent) : QTableView(parent) {
    // Storage is sized from the initial counts before the model first asks for them.
    cells_.resize(rowCount_);
    for (auto& r : cells_) r.resize(colCount_);
    colWidths_.fill(defaultColWidth_, colCount_);
    model_ = new TStringGridModel(this);
    // The custom headers are installed before setModel, so the model is attached to them.
    setHorizontalHeader(new TGridHeader(this));
    setVerticalHeader(new TGridRows(this));
    setModel(model_);
    setItemDelegate(new TStringGridDelegate(this));
    // Rows have no visible header and cannot be resized by the user; heights still change through
    // setRowHeight.
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Also fixes the header to the row height, so the header row is as tall as the others.
    SetDefaultRowHeight(defaultRowHeight_);
    // The first reset sets header visibility and column widths, and creates the fixed columns if
    // any.
    resetModel();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this]() { emit OnVScroll(this, verticalScrollBar()); });
    // Row heights and column widths set on the grid reach the fixed columns.
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int size) {
        // Only heights that differ are copied to the fixed view.
        if (frozen_ && frozen_->rowHeight(row) != size) frozen_->setRowHeight(row, size);
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        // Only fixed columns are copied, and zero sizes (hidden columns) are skipped. The overlay
        // width is recomputed after every such change.
        if (!frozen_ || col >= fixedCols_) return;
        if (frozen_->columnWidth(col) != size && size > 0) frozen_->setColumnWidth(col, size);
        placeFixedColumns();
    });
    // Lets eventFilter repaint the fixed columns whenever the grid paints.
    viewport()->installEventFilter(this);
}

void TMyStringGrid::updateFixedColumns() {
    if (fixedCols_ <= 0 || colCount_ <= 0) {
        // Cleared before the view goes: its viewport still reports to our
        // event filter while it is being destroyed.
        delete std::exchange(frozen_, nullptr);
        return;
    }
    if (!frozen_) {
        frozen_ = new QTableView(this);
        frozen_->setObjectName(QStringLiteral("FixedColumns"));
        // A TGridHeader bound to this grid, so the header sections paint as on the main grid.
        auto* header = new TGridHeader(this);
        frozen_->setHorizontalHeader(header);
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setStretchLastSection(false);
        // With the same model and selection model, a selection or cell change in either view shows
        // in both.
        frozen_->setModel(model_);
        frozen_->setSelectionModel(selectionModel());
        auto* delegate = new TStringGridDelegate(this);
        // Parented to the overlay so that it is deleted with it; it still draws for this grid.
        delegate->setParent(frozen_);
        frozen_->setItemDelegate(delegate);
        frozen_->verticalHeader()->hide();
        frozen_->verticalHeader()->setMinimumSectionSize(1);
        frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Keyboard focus stays on the main grid.
        frozen_->setFocusPolicy(Qt::NoFocus);
        frozen_->setFrameShape(QFrame::NoFrame);
        // The overlay never scrolls sideways; its vertical position comes from the links below.
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frozen_->setWordWrap(false);
        frozen_->setAutoScroll(false);
        frozen_->viewport()->installEventFilter(this);
        // Two-way link. setValue with an unchanged value emits nothing, so the pair does not loop.
        connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(), &QScrollBar::setValue);
        // Clicks on fixed cells surface as the grid's own signals, with the same model index.
        connect(frozen_, &QAbstractItemView::clicked, this, &QAbstractItemView::clicked);
        connect(frozen_, &QAbstractItemView::doubleClicked, this, &QAbstractItemView::doubleClicked);
        // A drag on the overlay header updates colWidths_ and the main header. The equality check
        // ends the echo from the grid's own width link.
        connect(header, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
            // A fixed column sized by the user with the mouse.
            if (col >= fixedCols_ || size <= 0 || horizontalHeader()->sectionSize(col) == size) return;
            colWidths_[col] = size;
            horizontalHeader()->resizeSection(col, size);
        });
        // Heights already set are copied once at creation; later changes arrive through the
        // sectionResized link.
        for (int r = 0; r < model_->rowCount(); ++r)
            if (rowHeight(r) != defaultRowHeight_) frozen_->setRowHeight(r, rowHeight(r));
        frozen_->show();
    }
    // Header visibility and height follow the main grid so the rows line up.
    frozen_->horizontalHeader()->setVisible(!horizontalHeader()->isHidden());
    frozen_->horizontalHeader()->setFixedHeight(defaultRowHeight_);
    frozen_->verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    for (int c = 0; c < colCount_; ++c) {
        const int w = colWidths_.value(c, defaultColWidth_);
        // Non-fixed columns are always hidden in the overlay; a fixed column of width 0 is hidden
        // too.
        const bool shown = c < fixedCols_ && w > 0;
        frozen_->setColumnHidden(c, !shown);
        if (shown) frozen_->setColumnWidth(c, w);
    }
    placeFixedColumns();
}

void TMyStringGrid::placeFixedColumns() {
    if (!frozen_) return;
    // Example: three fixed columns of widths 64, 0 (hidden) and 80 give an overlay 144 wide. The
    // width is capped at the viewport width, and the height adds the header so rows and header are
    // both covered.
    int w = 0;
    for (int c = 0; c < std::min(fixedCols_, colCount_); ++c)
        if (!isColumnHidden(c)) w += columnWidth(c);
    const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    const int f = frameWidth();
    // View settings are copied on every placement, so the overlay follows the grid's current
    // lines, selection and scroll modes.
    frozen_->setShowGrid(showGrid());
    frozen_->setSelectionMode(selectionMode());
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setVerticalScrollMode(verticalScrollMode());
    frozen_->setGeometry(f, f, std::min(w, viewport()->width()), viewport()->height() + header);
    // The overlay is hidden when all fixed columns are hidden.
    frozen_->setVisible(w > 0);
    // Re-syncs the overlay's scroll position after its geometry changes.
    frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TMyStringGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    placeFixedColumns();
}

void TMyStringGrid::updateGeometries() {
    // Runs whenever headers and scroll bars are laid out again, so the overlay's size follows.
    QTableView::updateGeometries();
    placeFixedColumns();
}

void TMyStringGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Kept so that the horizontal position can be restored for fixed columns.
    const int before = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (!frozen_ || !frozen_->isVisible() || !index.isValid()) return;
    if (index.column() < fixedCols_) {
        // A fixed column is always in view: only the rows scroll.
        horizontalScrollBar()->setValue(before);
        return;
    }
    // A cell that would come to lie under the fixed columns is brought out.
    const int x = columnViewportPosition(index.column());
    // Example: overlay 100 wide and the column starting at x = 60. The scroll value drops by 40,
    // which moves the column to x = 100, just clear of the overlay.
    if (x < frozen_->width()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (frozen_->width() - x));
}

bool TMyStringGrid::eventFilter(QObject* watched, QEvent* e) {
    if (frozen_ && watched == viewport() && e->type() == QEvent::Paint) {
        // Whatever repaints the grid repaints its fixed columns too.
        frozen_->viewport()->update();
    } else if (frozen_ && watched == frozen_->viewport() && e->type() == QEvent::ContextMenu &&
               contextMenuPolicy() == Qt::CustomContextMenu) {
        // The menu request from the overlay is emitted again in main-viewport coordinates.
        // Returning true stops the overlay's own handling.
        auto* c = static_cast<QContextMenuEvent*>(e);
        emit customContextMenuRequested(viewport()->mapFromGlobal(c->globalPos()));
        return true;
    }
    return QTableView::eventFilter(watched, e);
}

void TMyStringGrid::resetModel() {
    // An empty reset makes both views ask for counts and data again.
    model_->beginResetModel();
    model_->endResetModel();
    // The header shows only when grid row 0 serves as the header.
    horizontalHeader()->setVisible(fixedRows_ >= 1 && rowCount_ >= 1);
    applyColumnWidths();
    updateFixedColumns();
}

void TMyStringGrid::applyColumnWidths() {
    for (int c = 0; c < colCount_; ++c) {
        const int w = colWidths_.value(c, defaultColWidth_);
        // A width of 0 or less hides the column; missing entries use the default width.
        setColumnHidden(c, w <= 0);
        if (w > 0) horizontalHeader()->resizeSection(c, w);
    }
}

void TMyStringGrid::SetColCount(int n) {
    n = std::max(0, n);
    if (n == colCount_) return;
    colCount_ = n;
    // Every stored row is resized, including rows kept beyond the row count.
    for (auto& r : cells_) r.resize(n);
    const int old = colWidths_.size();
    colWidths_.resize(n);
    // Only new columns get the default width; existing widths are kept.
    for (int c = old; c < n; ++c) colWidths_[c] = defaultColWidth_;
    resetModel();
}

void TMyStringGrid::SetRowCount(int n) {
    n = std::max(0, n);
    if (n == rowCount_) return;
    const int old = rowCount_;
    const bool headerBefore = fixedRows_ >= 1 && old >= 1;
    const bool headerAfter = fixedRows_ >= 1 && n >= 1;
    // When the header's presence is unchanged, rows are inserted or removed at the end with exact
    // signals. Otherwise the model is fully reset. Example: with 1 fixed row, going from 5 to 8
    // rows inserts model rows 4 to 6. Going from 1 row to 0 drops the header and resets.
    if (headerBefore == headerAfter) {
        const int h = headerAfter ? 1 : 0;
        if (n > old) {
            model_->beginInsertRows({}, old - h, n - h - 1);
            rowCount_ = n;
            cells_.resize(keptRows(n));
            for (int r = old; r < cells_.size(); ++r) cells_[r].resize(colCount_);
            model_->endInsertRows();
        } else {
            model_->beginRemoveRows({}, n - h, old - h - 1);
            rowCount_ = n;
            // Stored rows at index n and beyond are dropped.
            cells_.resize(std::min<qsizetype>(cells_.size(), n));
            model_->endRemoveRows();
        }
        return;
    }
    rowCount_ = n;
    cells_.resize(keptRows(n));
    for (int r = old; r < cells_.size(); ++r) cells_[r].resize(colCount_);
    resetModel();
}

void TMyStringGrid::SetFixedRows(int n) {
    // A full reset follows, since the header row may appear or vanish.
    fixedRows_ = std::max(0, n);
    resetModel();
}

void TMyStringGrid::SetFixedCols(int n) {
    fixedCols_ = std::max(0, n);
    // Fixed columns do not change the model; only the overlay is rebuilt.
    updateFixedColumns();
    viewport()->update();
}

QString TMyStringGrid::Cell(int col, int row) const {
    // Any cell outside the grid reads as an empty string.
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_) return {};
    // Rows from max(fixedRows, 1) on come from the source, so row 0 is always stored. Example:
    // with 2 fixed rows, rows 0 and 1 are stored and rows from 2 on come from the source.
    if (cellSource_ && row >= std::max(fixedRows_, 1)) return cellSource_(col, row);
    if (row >= cells_.size() || col >= cells_[row].size()) return {};
    return cells_[row][col];
}

void TMyStringGrid::SetCell(int col, int row, const QString& text) {
    if (row < 0 || col < 0) return;
    // For source rows the text is discarded; only a repaint is asked for, so the view reads the
    // source again.
    if (cellSource_ && row >= std::max(fixedRows_, 1)) {
        if (row < rowCount_ && col < colCount_) {
            const QModelIndex idx = model_->index(model_->modelRowOf(row), col);
            emit model_->dataChanged(idx, idx, {Qt::DisplayRole});
        }
        return;
    }
    // Like the old grids, a cell beyond the current size is kept (and shown
    // once the grid grows to it).
    if (row >= cells_.size()) cells_.resize(row + 1);
    if (col >= cells_[row].size()) cells_[row].resize(std::max<qsizetype>(col + 1, colCount_));
    cells_[row][col] = text;
    // Stored but not signalled while beyond the current size.
    if (row >= rowCount_ || col >= colCount_) return;
    // The header row repaints through the header; other rows signal dataChanged on their model
    // row.
    if (fixedRows_ >= 1 && row == 0) {
        emit model_->headerDataChanged(Qt::Horizontal, col, col);
        horizontalHeader()->viewport()->update();
    } else {
        const QModelIndex idx = model_->index(model_->modelRowOf(row), col);
        emit model_->dataChanged(idx, idx, {Qt::DisplayRole});
    }
}

void TMyStringGrid::ClearRow(int row) {
    // Goes through SetCell, so each cleared cell is repainted; source rows only repaint.
    for (int c = 0; c < colCount_; ++c) SetCell(c, row, QString());
}

void TMyStringGrid::ClearCells() {
    for (auto& r : cells_)
        for (auto& c : r) c.clear();
    // Counts are unchanged; the reset repaints every cell.
    resetModel();
}

QStringList TMyStringGrid::Row(int row) const {
    QStringList out;
    // Always colCount_ entries, empty for a row outside the grid.
    for (int c = 0; c < colCount_; ++c) out << Cell(c, row);
    return out;
}

void TMyStringGrid::SetCellSource(CellSourceFn source) {
    cellSource_ = std::move(source);
    // When a source takes over, stored rows beyond keptRows are dropped and their capacity is
    // released by squeeze.
    if (cellSource_ && cells_.size() > keptRows(rowCount_)) {
        cells_.resize(keptRows(rowCount_));
        cells_.squeeze();
    }
    resetModel();
}

// Out of range reads as 0, the same as a hidden column.
int TMyStringGrid::ColWidth(int col) const { return colWidths_.value(col, 0); }

void TMyStringGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= colCount_) return;
    colWidths_[col] = std::max(0, width);
    // A negative width hides the column and is stored as 0.
    setColumnHidden(col, width <= 0);
    if (width > 0) horizontalHeader()->resizeSection(col, width);
    // Fixed columns are copied to the overlay at once, including hiding, which sectionResized does
    // not report.
    if (frozen_ && col < fixedCols_) {
        frozen_->setColumnHidden(col, width <= 0);
        if (width > 0) frozen_->setColumnWidth(col, width);
        placeFixedColumns();
    }
}

void TMyStringGrid::SetDefaultColWidth(int w) {
    defaultColWidth_ = std::max(0, w);
    // Every column's own width is discarded in favour of the new default.
    for (auto& cw : colWidths_) cw = defaultColWidth_;
    applyColumnWidths();
    updateFixedColumns();
}

void TMyStringGrid::SetDefaultRowHeight(int h) {
    // At least 1 pixel. The header height follows the row height.
    defaultRowHeight_ = std::max(1, h);
    verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
    horizontalHeader()->setFixedHeight(defaultRowHeight_);
    if (frozen_) updateFixedColumns();
}

void TMyStringGrid::SetAltBorder(bool on) {
    altBorder_ = on;
    if (on) {
        // With no border colour, a sunken one-pixel panel is used. With a colour, a plain box is
        // used and event() then draws over it. Turning the border off leaves the current frame as
        // it is.
        setFrameShape(altBorderColor_ == clNone ? QFrame::Panel : QFrame::Box);
        setFrameShadow(altBorderColor_ == clNone ? QFrame::Sunken : QFrame::Plain);
        setLineWidth(1);
    }
    update();
}

void TMyStringGrid::SetAltBorderColor(TColor c) {
    altBorderColor_ = c;
    // Reapplies the frame style for the new colour.
    SetAltBorder(altBorder_);
}

void TMyStringGrid::SetColor(TColor c) {
    color_ = c;
    // DefaultPaintCell fills non-fixed cells with this colour, so only the viewport needs a
    // repaint.
    viewport()->update();
}

int TMyStringGrid::TextWidth(const QString& text, bool bold) const {
    QFont f = font();
    if (bold) f.setBold(true);
    // Measured in the grid's font, bold when asked; used by the column-fitting helpers.
    return QFontMetrics(f).horizontalAdvance(text);
}

void TMyStringGrid::InvalidateRow(int row) {
    if (fixedRows_ >= 1 && row == 0) {
        horizontalHeader()->viewport()->update();
        return;
    }
    const int mr = model_->modelRowOf(row);
    // Rows outside the model are ignored. Fixed-column cells repaint in the overlay as well.
    if (mr < 0 || mr >= model_->rowCount()) return;
    for (int c = 0; c < colCount_; ++c) {
        update(model_->index(mr, c));
        if (frozen_ && c < fixedCols_) frozen_->update(model_->index(mr, c));
    }
}

bool TMyStringGrid::event(QEvent* e) {
    // The base class paints first; the one-pixel frame line is drawn over its output.
    const bool done = QTableView::event(e);
    if (e->type() == QEvent::Paint && altBorder_ && altBorderColor_ != clNone) {
        // A flat one-pixel frame over the outer rectangle.
        QPainter p(this);
        p.setPen(ToQColor(altBorderColor_));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    return done;
}

void InvalidateGridRow(TMyStringGrid* grid, int row) {
    if (grid) grid->InvalidateRow(row);
}

// Row 0 is measured bold, the other rows plain, each plus extra + 10; columns of width 0 keep it.
// Example: a bold header of 50, a widest cell of 70 and extra 6 give 86.
void FitGridColumnsExtra(TMyStringGrid* grid, int extra) {
    if (!grid) return;
    for (int c = 0; c < grid->ColCount(); ++c) {
        if (grid->ColWidth(c) == 0) continue;
        int w = grid->TextWidth(grid->Cell(c, 0), true) + extra + 10;
        for (int r = 1; r < grid->RowCount(); ++r)
            w = std::max(w, grid->TextWidth(grid->Cell(c, r)) + extra + 10);
        grid->SetColWidth(c, w);
    }
}

void FitGridColumns(TMyStringGrid* grid) {
    if (!grid) return;
    for (int c = 0; c < grid->ColCount(); ++c) {
        if (grid->ColWidth(c) == 0) continue;
        // Row 0 gets 12 of padding, the other rows 10. Example: a header of 60 and a widest cell
        // of 55 give max(72, 65) = 72.
        int w = grid->TextWidth(grid->Cell(c, 0), true) + 12;
        for (int r = 1; r < grid->RowCount(); ++r)
            w = std::max(w, grid->TextWidth(grid->Cell(c, r)) + 10);
        grid->SetColWidth(c, w);
    }
}

} // namespace qvx
