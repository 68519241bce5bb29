/*
 * Builds the chart tab: a tool bar with painted icons, a side panel with the frame-value table
 * (hidden at first), the TDataChart and a checkable legend list with a context menu. A table load
 * runs FillLegend and then BuildDataChart, which reads the legend's check states back through
 * LegendEntries, so the legend must be filled first. The index shown_ is shared by showFrame, the
 * frame-step buttons and updateCursor, and the chart's cursor follows it. legendFilling_ mutes
 * lstLegendChange while the page edits legend items itself. The page keeps a pointer to the loaded
 * table, not a copy, until Clear.
 */
#include "data_chart_page.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "chart_font.h"
#include "chart_palette.h"
#include "data_chart.h"
#include "frame_table.h"
#include "qt_color.h"

namespace qvx {

namespace {

constexpr int kColumnRole = Qt::UserRole;       // the legend entry's column
// Kept equal to the item's check state by lstLegendChange and returned as StateIndex by
// LegendEntries.
constexpr int kStateRole = Qt::UserRole + 1;    // state image: 1 lit, 0 dark
constexpr int kImageRole = Qt::UserRole + 2;    // line image index

enum class TGlyph { Grid, ZoomFull, ZoomIn, ZoomOut, Back, Forward };

// Paints a 16x16 glyph. The three zoom glyphs share a lens and handle: ZoomOut adds a horizontal
// bar, ZoomIn adds a vertical bar as well (a plus), and ZoomFull adds a small square instead.
QIcon ToolIcon(TGlyph g) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x20, 0x60), 1.4));
    switch (g) {
    case TGlyph::Grid:
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        for (int y : {6, 10}) p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
        p.drawLine(QPointF(7, 2.5), QPointF(7, 13.5));
        break;
    case TGlyph::ZoomFull:
    case TGlyph::ZoomIn:
    case TGlyph::ZoomOut:
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        // A thicker pen for the handle only; the thinner pen is restored for the inner marks.
        p.setPen(QPen(QColor(0x20, 0x20, 0x60), 2.2));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        p.setPen(QPen(QColor(0x20, 0x20, 0x60), 1.4));
        if (g != TGlyph::ZoomFull) p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
        if (g == TGlyph::ZoomIn) p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
        if (g == TGlyph::ZoomFull) p.drawRect(QRectF(4, 4, 4, 4));
        break;
    case TGlyph::Back:
    case TGlyph::Forward: {
        p.setBrush(QColor(0x20, 0x20, 0x60));
        const bool back = g == TGlyph::Back;
        // The same triangle mirrored: Back points left (tip at x 4), Forward points right (tip at
        // x 12).
        const QPointF tri[3] = {QPointF(back ? 11 : 5, 3), QPointF(back ? 11 : 5, 13), QPointF(back ? 4 : 12, 8)};
        p.drawPolygon(tri, 3);
        break;
    }
    }
    return QIcon(pm);
}

} // namespace

// A 2-pixel horizontal line across the middle, in series palette colour k.
QPixmap LegendLineImage(int k) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(ToQColor(TColor(SeriesPaletteColor(k))), 2));
    p.drawLine(1, 8, 14, 8);
    return pm;
}

TDataChartPage::TDataChartPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsGrafs"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    tbChart_ = new QToolBar(this);
    tbChart_->setObjectName(QStringLiteral("tbChart"));
    tbChart_->setIconSize(QSize(16, 16));
    tbChartGrid_ = tbChart_->addAction(ToolIcon(TGlyph::Grid), QString());
    tbChartGrid_->setObjectName(QStringLiteral("tbChartGrid"));
    tbChartGrid_->setCheckable(true);
    tbChartGrid_->setToolTip(QStringLiteral("Таблица значений кадра"));
    tbChart_->addSeparator();
    zoomFull_ = tbChart_->addAction(ToolIcon(TGlyph::ZoomFull), QString());
    zoomFull_->setObjectName(QStringLiteral("ToolButton2"));
    zoomFull_->setToolTip(QStringLiteral("Показать полностью"));
    zoomIn_ = tbChart_->addAction(ToolIcon(TGlyph::ZoomIn), QString());
    zoomIn_->setObjectName(QStringLiteral("ToolButton3"));
    zoomIn_->setToolTip(QStringLiteral("Увеличить масштаб"));
    zoomOut_ = tbChart_->addAction(ToolIcon(TGlyph::ZoomOut), QString());
    zoomOut_->setObjectName(QStringLiteral("ToolButton4"));
    zoomOut_->setToolTip(QStringLiteral("Уменьшить масштаб"));
    tbChart_->addSeparator();
    tbBack_ = tbChart_->addAction(ToolIcon(TGlyph::Back), QString());
    tbBack_->setObjectName(QStringLiteral("tbBack"));
    tbBack_->setToolTip(QStringLiteral("Предыдущий кадр"));
    // The tag is the step passed to tbForwardClick by the lambdas below: -1 here, +1 for
    // tbForward.
    tbBack_->setProperty("tag", -1);
    tbBack_->setVisible(false);
    tbForward_ = tbChart_->addAction(ToolIcon(TGlyph::Forward), QString());
    tbForward_->setObjectName(QStringLiteral("tbForward"));
    tbForward_->setToolTip(QStringLiteral("Следующий кадр"));
    tbForward_->setProperty("tag", 1);
    tbForward_->setVisible(false);
    v->addWidget(tbChart_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("GridChartSplitter"));
    splitter_->setChildrenCollapsible(false);
    // Between 200 and 400 pixels wide; with stretch factor 0 it keeps its width while the chart
    // takes any extra space.
    pnlChartGrid_ = new QWidget(splitter_);
    pnlChartGrid_->setObjectName(QStringLiteral("pnlChartGrid"));
    pnlChartGrid_->setMinimumWidth(200);
    pnlChartGrid_->setMaximumWidth(400);
    auto* pv = new QVBoxLayout(pnlChartGrid_);
    pv->setContentsMargins(2, 2, 2, 2);
    lblDateTime_ = new QLabel(QStringLiteral("Дата/Время :"), pnlChartGrid_);
    lblDateTime_->setObjectName(QStringLiteral("lblDateTime"));
    lblDateTime_->setTextFormat(Qt::PlainText);
    pv->addWidget(lblDateTime_);
    lvChartGrid_ = new QTableWidget(0, 2, pnlChartGrid_);
    lvChartGrid_->setObjectName(QStringLiteral("lvChartGrid"));
    lvChartGrid_->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    lvChartGrid_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lvChartGrid_->setColumnWidth(0, 140);
    lvChartGrid_->setColumnWidth(1, 100);
    lvChartGrid_->verticalHeader()->hide();
    lvChartGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvChartGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvChartGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    lvChartGrid_->setShowGrid(true);
    // Lets eventFilter turn the Left and Right keys in the table into frame steps.
    lvChartGrid_->installEventFilter(this);
    pv->addWidget(lvChartGrid_, 1);
    auto* lblLegend = new QLabel(QStringLiteral("Легенда"), pnlChartGrid_);
    lblLegend->setTextFormat(Qt::PlainText);
    pv->addWidget(lblLegend);
    chart_ = new TDataChart(splitter_);
    splitter_->addWidget(pnlChartGrid_);
    splitter_->addWidget(chart_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // Shown only while tbChartGrid is checked (btnChartGridClick).
    pnlChartGrid_->hide();
    v->addWidget(splitter_, 1);

    lstLegend_ = new QListWidget(this);
    lstLegend_->setObjectName(QStringLiteral("lstLegend"));
    lstLegend_->setViewMode(QListView::ListMode);
    lstLegend_->setFlow(QListView::LeftToRight);
    lstLegend_->setWrapping(true);
    lstLegend_->setResizeMode(QListView::Adjust);
    lstLegend_->setIconSize(QSize(16, 16));
    lstLegend_->setMaximumHeight(64);
    lstLegend_->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(lstLegend_);

    legendMenu_ = new QMenu(this);
    legendMenu_->setObjectName(QStringLiteral("LegendMenu"));
    QAction* lineLook = legendMenu_->addAction(QStringLiteral("Изменить вид линии..."));
    lineLook->setEnabled(false);
    legendMenu_->addSeparator();
    mnCheckAll_ = legendMenu_->addAction(QStringLiteral("Показать все линии"));
    mnCheckAll_->setObjectName(QStringLiteral("mnCheckAll"));
    // Tag 0 makes the lambda call mnCheckAllClick(true); mnUncheckAll's tag 1 gives false.
    mnCheckAll_->setProperty("tag", 0);
    mnUncheckAll_ = legendMenu_->addAction(QStringLiteral("Убрать все линии"));
    mnUncheckAll_->setObjectName(QStringLiteral("mnUncheckAll"));
    mnUncheckAll_->setProperty("tag", 1);

    connect(tbChartGrid_, &QAction::triggered, this, [this]() { btnChartGridClick(); });
    connect(zoomFull_, &QAction::triggered, this, [this]() { btnZoomFullClick(); });
    connect(zoomIn_, &QAction::triggered, this, [this]() { btnZoomInClick(); });
    connect(zoomOut_, &QAction::triggered, this, [this]() { btnZoomOutClick(); });
    connect(tbBack_, &QAction::triggered, this, [this]() { tbForwardClick(tbBack_->property("tag").toInt()); });
    connect(tbForward_, &QAction::triggered, this,
            [this]() { tbForwardClick(tbForward_->property("tag").toInt()); });
    connect(mnCheckAll_, &QAction::triggered, this,
            [this]() { mnCheckAllClick(mnCheckAll_->property("tag").toInt() == 0); });
    connect(mnUncheckAll_, &QAction::triggered, this,
            [this]() { mnCheckAllClick(mnUncheckAll_->property("tag").toInt() == 0); });
    connect(chart_, &TDataChart::clickSeries, this, [this](int k, int i) { DataChartClickSeries(k, i); });
    connect(lstLegend_, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) { lstLegendChange(it); });
    connect(lstLegend_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { legendMenu_->popup(lstLegend_->viewport()->mapToGlobal(pos)); });
}

void TDataChartPage::LoadFromTable(const TFrameTable& table, const QStringList& hints, int pointSize,
                                   const QFont& font) {
    // The chart's series are built from the legend entries, so this order is required.
    FillLegend(table);
    BuildDataChart(table, hints, pointSize, font);
}

void TDataChartPage::FillLegend(const TFrameTable& table) {
    // Raised for the whole rebuild so any itemChanged emitted meanwhile does not reach
    // lstLegendChange.
    legendFilling_ = true;
    lstLegend_->clear();
    for (const TLegendEntry& e : BuildLegendEntries(table)) {
        auto* item = new QListWidgetItem(QIcon(LegendLineImage(e.ImageIndex)), e.Caption);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(kColumnRole, e.Column);
        item->setData(kStateRole, 1);
        item->setData(kImageRole, e.ImageIndex);
        lstLegend_->addItem(item);
    }
    legendFilling_ = false;
}

// Entries come back in list order, so entry k belongs to series k, the same index lstLegendChange
// passes to SetActive.
QList<TLegendEntry> TDataChartPage::LegendEntries() const {
    QList<TLegendEntry> out;
    for (int k = 0; k < lstLegend_->count(); ++k) {
        const QListWidgetItem* item = lstLegend_->item(k);
        TLegendEntry e;
        e.Caption = item->text();
        e.Column = item->data(kColumnRole).toInt();
        e.Checked = item->checkState() == Qt::Checked;
        e.ImageIndex = item->data(kImageRole).toInt();
        e.StateIndex = item->data(kStateRole).toInt();
        out << e;
    }
    return out;
}

void TDataChartPage::BuildDataChart(const TFrameTable& table, const QStringList& hints, int pointSize,
                                    const QFont& font) {
    // Only the address is kept; showFrame reads values from it later.
    table_ = &table;
    hints_ = hints;
    SetChartFont(chart_, font);
    chart_->SetPointSize(pointSize);
    chart_->Data().Build(table, LegendEntries());
    // Point symbols are drawn only while the value table is open.
    chart_->SetPointsVisible(tbChartGrid_->isChecked());
    // The shown frame stays across a reload while the new series still hold it.
    shown_ = ClampPointIndex(shown_, chart_->Data().PointCount());
    // An index at or past the new point count falls back to the first frame.
    if (shown_ >= chart_->Data().PointCount()) shown_ = 0;
    chart_->DataChanged();
    // With the table open, showFrame refills it and moves the cursor; otherwise the old rows are
    // dropped and updateCursor hides the cursor, because the button is unchecked or there are no
    // series.
    if (tbChartGrid_->isChecked() && chart_->Data().SeriesCount() > 0) {
        showFrame(0, shown_);
    } else {
        lvChartGrid_->setRowCount(0);
        updateCursor();
    }
}

void TDataChartPage::Clear() {
    // Muted so clearing the list does not switch series off one by one.
    legendFilling_ = true;
    lstLegend_->clear();
    legendFilling_ = false;
    chart_->Data().Clear();
    chart_->DataChanged();
    lvChartGrid_->setRowCount(0);
    lblDateTime_->setText(QStringLiteral("Дата/Время :"));
    table_ = nullptr;
    hints_.clear();
    updateCursor();
}

void TDataChartPage::btnZoomFullClick() { chart_->UndoZoom(); }
// The percentage is passed to TDataChart::ZoomPercent: 110 for zooming in, 90 for zooming out.
void TDataChartPage::btnZoomInClick() { chart_->ZoomPercent(110); }
void TDataChartPage::btnZoomOutClick() { chart_->ZoomPercent(90); }

// Opening the table jumps to the first frame. When the button is unchecked, showFrame returns at
// once, so only the panel, the step buttons and the cursor are hidden.
void TDataChartPage::btnChartGridClick() {
    const bool down = tbChartGrid_->isChecked();
    chart_->SetPointsVisible(down);
    pnlChartGrid_->setVisible(down);
    tbBack_->setVisible(down);
    tbForward_->setVisible(down);
    updateCursor();
    if (down) lvChartGrid_->setFocus();
    if (chart_->Data().SeriesCount() > 0) showFrame(0, 0);
}

void TDataChartPage::DataChartClickSeries(int series, int index) { showFrame(series, index); }

void TDataChartPage::showFrame(int series, int index) {
    const TChartData& d = chart_->Data();
    // Nothing is shown while the table is closed or there is no series.
    if (!tbChartGrid_->isChecked() || d.SeriesCount() == 0) return;
    const int count = d.PointCount();
    index = ClampPointIndex(index, count);
    if (count > 0) lblDateTime_->setText(FrameTimeCaption(d.X(index)));
    // Emptying the table first removes the old items before the new rows are set.
    lvChartGrid_->setRowCount(0);
    QList<TValueRow> rows;
    // Rows are read only when a table is loaded, there are points, and the point's table row still
    // lies inside the table; otherwise the table stays empty.
    if (table_ && count > 0 && d.Row(index) < table_->RowCount()) rows = FrameValueRows(d, *table_, hints_, index);
    lvChartGrid_->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        lvChartGrid_->setItem(r, 0, new QTableWidgetItem(rows[r].Caption));
        auto* value = new QTableWidgetItem(rows[r].Value);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lvChartGrid_->setItem(r, 1, value);
    }
    shown_ = index;
    updateCursor();
    Q_UNUSED(series);  // every series has the same points
    // With 5 points and index 4, Back is enabled and Forward disabled; at index 0 it is the other
    // way round.
    tbBack_->setEnabled(index > 0);
    tbForward_->setEnabled(index < count - 1);
}

// Steps shown_ by tag (-1 or +1). If the new point lands on or outside the plot's left or right
// edge, the bottom axis scrolls by the time difference of the two points. For example, old X 1000
// ms and new X 1500 ms scroll the axis by 500 ms, so the cursor keeps its place on screen.
void TDataChartPage::tbForwardClick(int tag) {
    const TChartData& d = chart_->Data();
    if (d.SeriesCount() == 0 || d.PointCount() == 0) return;
    const int old = ClampPointIndex(shown_, d.PointCount());
    const int next = ClampPointIndex(shown_ + tag, d.PointCount());
    showFrame(0, next);
    const QRect plot = chart_->PlotRect();
    const double x = chart_->XToScreen(d.X(next));
    if (x >= plot.right() || x <= plot.left()) chart_->ScrollBottom(d.X(next) - d.X(old));
}

// The legend row k is the series index. The bounds check skips rows that have no series.
void TDataChartPage::lstLegendChange(QListWidgetItem* item) {
    if (legendFilling_ || !item) return;
    const bool on = item->checkState() == Qt::Checked;
    if (item->data(kStateRole).toInt() != (on ? 1 : 0)) {
        // setData emits itemChanged again; the flag keeps that second call from running the rest
        // of this handler.
        legendFilling_ = true;  // the state image is no check change
        item->setData(kStateRole, on ? 1 : 0);
        legendFilling_ = false;
    }
    const int k = lstLegend_->row(item);
    if (k >= 0 && k < chart_->Data().SeriesCount()) {
        chart_->Data().SetActive(k, on);
        chart_->update();
    }
}

// Each setCheckState emits itemChanged, so lstLegendChange switches the series one by one.
void TDataChartPage::mnCheckAllClick(bool check) {
    for (int k = 0; k < lstLegend_->count(); ++k)
        lstLegend_->item(k)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
}

void TDataChartPage::updateCursor() {
    const TChartData& d = chart_->Data();
    // The cursor is shown only while the value table is open and at least one series with points
    // exists.
    chart_->SetCursor(shown_, tbChartGrid_->isChecked() && d.SeriesCount() > 0 && d.PointCount() > 0);
}

bool TDataChartPage::eventFilter(QObject* o, QEvent* e) {
    // Left and Right in the value table step the frame, as the Back and Forward buttons do. The
    // key is consumed even when the button is disabled, so the table's own cursor does not move.
    // Other keys pass through.
    if (o == lvChartGrid_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        QAction* a = key == Qt::Key_Left ? tbBack_ : key == Qt::Key_Right ? tbForward_ : nullptr;
        if (a) {
            if (a->isEnabled()) a->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace qvx
