/*
 * Builds a filter frame: a data grid read straight from a TFrameTable, a detail panel under it, a
 * filter panel with time and value pages, and the grid's pop-up menu. The grid keeps no row texts;
 * its cell source and draw callback read the table, whose row numbers match the grid's with row 0
 * the header, so a model row is the table row minus 1. The selected, anchor and current rows drive
 * the range fill and the report-flag commands, which write flags into the table and heights into
 * the grid. The time page feeds the calendar and two pickers that LoadWindow turns into a load
 * window, and the value page feeds ValueFilter. SetContext supplies the document, settings,
 * colours and status bar; SetupColumns comes before a load and ShowLoadedRows after it.
 */
#include "grid_filter_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

#include "colormgmt.h"
#include "date_time_picker.h"
#include "globals.h"
#include "grid_setup_dialog.h"
#include "log_document.h"
#include "modal_runner.h"
#include "my_page_control.h"
#include "my_string_grid.h"
#include "qt_color.h"
#include "search_dialog.h"
#include "settings_file.h"
#include "plain_text.h"
#include "settings_keys.h"
#include "viewer_locale.h"

namespace qvx {

namespace {

// Height of every plain row; flagged rows get 2 pixels more, and ResetRows and the exclude command
// put this height back.
constexpr int kRowHeight = 22;
constexpr int kFlaggedHeight = kRowHeight + 2;
// Fill of flagged rows; the range fill below is applied after it, so a flagged row inside the
// range shows the range fill.
const QColor kFlagFill(0xEF, 0xEF, 0xEF);
const QColor kRangeFill(0xDF, 0xDF, 0xDF);

// Colours are stored with red in the low byte: 0x0000FF gives red 255, green 0, blue 0.
QColor FromBgr(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// Filters the mouse over the table: a move with the left button extends the
// row range until the button is released.
class TGridMouse : public QObject {
public:
    // The filter is a child of parent, so it goes away with the watched view's owner.
    TGridMouse(QObject* parent, std::function<void(bool)> setExtend, std::function<void(const QPoint&)> moved)
        : QObject(parent), setExtend_(std::move(setExtend)), moved_(std::move(moved)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseMove) {
            auto* m = static_cast<QMouseEvent*>(e);
            // A move with the left button held turns extending on; a move without buttons does not
            // turn it off, only a release does.
            if (m->buttons() & Qt::LeftButton) setExtend_(true);
            // Moves are reported with or without buttons, which needs mouse tracking on the
            // viewport.
            moved_(m->position().toPoint());
        } else if (e->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(e);
            // In a release event buttons() no longer holds the released button, so releasing the
            // left button turns extending off.
            setExtend_(bool(m->buttons() & Qt::LeftButton));
        }
        // Events are only watched, never consumed, so the view still handles them.
        return false;
    }

private:
    std::function<void(bool)> setExtend_;
    std::function<void(const QPoint&)> moved_;
};

// The bit mask: a masked edit of n places, each '0', '1' or 'X' (empty).
// Typing overwrites the place at the cursor and moves on; Delete and
// Backspace empty a place without shifting the others.
class TBitMaskEdit : public QLineEdit {
public:
    explicit TBitMaskEdit(QWidget* parent) : QLineEdit(parent) {
        // Without a context menu, drops or input methods, the text changes only through
        // keyPressEvent and setText.
        setContextMenuPolicy(Qt::NoContextMenu);
        setAcceptDrops(false);
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Editing that would insert, remove or shift places is not offered.
        for (QKeySequence::StandardKey k :
             {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
              QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
              QKeySequence::DeleteCompleteLine}) {
            // These sequences are swallowed, so they reach neither the base class nor the mask.
            if (e->matches(k)) {
                e->accept();
                return;
            }
        }
        QString mask = text();
        // With a selection, editing works from its start.
        int cursor = hasSelectedText() ? selectionStart() : cursorPosition();
        if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
            bool changed = false;
            if (hasSelectedText()) {
                // Every place in the selection is emptied where it is; none are removed, so the
                // mask keeps its length.
                for (int i = selectionStart(); i < selectionStart() + int(selectedText().size()); ++i)
                    changed = MaskClearPlace(mask, i, false) || changed;
            } else {
                changed = MaskClearPlace(mask, cursor, e->key() == Qt::Key_Backspace);
            }
            if (changed) putMask(mask, cursor);
            e->accept();
            return;
        }
        const QString t = e->text();
        // One printable character without Ctrl or Alt; Shift is allowed. The event is accepted
        // even when MaskTypeKey refuses the character, so it never reaches QLineEdit.
        if (t.size() == 1 && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (MaskTypeKey(mask, cursor, t[0])) putMask(mask, cursor);
            e->accept();
            return;
        }
        // Keys that do not change places go to the base class.
        QLineEdit::keyPressEvent(e);   // moving the cursor, selecting, copying
    }

private:
    void putMask(const QString& mask, int cursor) {
        setText(mask);
        // setText puts the cursor at the end, so it is put back where editing left it.
        setCursorPosition(cursor);
    }
};

} // namespace

// The table gets the same tag, so IsDataTable agrees with the frame's tag.
TfrmGridFilter::TfrmGridFilter(int tag, QWidget* parent) : QWidget(parent), tag_(tag), table_(tag) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);

    auto* left = new QVBoxLayout();
    left->setSpacing(2);
    grid_ = new TMyStringGrid(this);
    grid_->setObjectName(QStringLiteral("DataGrid"));
    grid_->SetDefaultRowHeight(kRowHeight);
    grid_->SetAltBorder(true);
    grid_->SetAltBorderColor(clGray);
    // The grid starts at two columns and two rows, header fixed, and stays disabled until a load
    // enables it.
    grid_->SetColCount(2);
    grid_->SetRowCount(2);
    grid_->SetFixedRows(1);
    grid_->SetFixedCols(1);
    grid_->setEnabled(false);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Cells are asked from the table when needed, so millions of rows are never copied into the
    // grid.
    grid_->SetCellSource([this](int col, int row) { return table_.Cell(col, row); });
    grid_->SetOnDrawCell([this](QPainter& p, int col, int row, const QRect& r) { DataGridDrawCell(p, col, row, r); });
    left->addWidget(grid_, 1);

    pnlBottom_ = new QWidget(this);
    pnlBottom_->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom_->setFixedHeight(80);
    auto* bottom = new QHBoxLayout(pnlBottom_);
    bottom->setContentsMargins(2, 2, 2, 2);
    auto* bottomLeft = new QVBoxLayout();
    cmbSelectPrm_ = new QComboBox(pnlBottom_);
    cmbSelectPrm_->setObjectName(QStringLiteral("cmbSelectPrm"));
    cmbSelectPrm_->addItem(QStringLiteral("Авто"));
    lblFlagTitle_ = new QLabel(QStringLiteral("Дополнительно"), pnlBottom_);
    // The title of a parameter, as the log writes it.
    SetPlainText(lblFlagTitle_);
    lblFlagTitle_->setObjectName(QStringLiteral("lblFlagTitle"));
    bottomLeft->addWidget(lblFlagTitle_);
    bottomLeft->addWidget(cmbSelectPrm_);
    bottomLeft->addStretch(1);
    bottom->addLayout(bottomLeft);
    grdFlagList_ = new TMyStringGrid(pnlBottom_);
    grdFlagList_->setObjectName(QStringLiteral("grdFlagList"));
    grdFlagList_->SetFixedRows(0);
    grdFlagList_->SetFixedCols(0);
    grdFlagList_->SetDefaultColWidth(150);
    grdFlagList_->SetDefaultRowHeight(20);
    grdFlagList_->SetColCount(1);
    grdFlagList_->SetRowCount(2);
    grdFlagList_->setEnabled(false);
    // Detail cells carry a one-character kind before their text, which drawFlagCell reads.
    grdFlagList_->SetOnDrawCell([this](QPainter& p, int col, int row, const QRect& r) { drawFlagCell(p, col, row, r); });
    bottom->addWidget(grdFlagList_, 1);
    left->addWidget(pnlBottom_);
    outer->addLayout(left, 1);

    pnlFilter_ = new QGroupBox(QStringLiteral(" Фильтрация данных "), this);
    pnlFilter_->setObjectName(QStringLiteral("pnlFilter"));
    auto* fl = new QVBoxLayout(pnlFilter_);
    fl->setContentsMargins(0, 2, 0, 2);
    fl->setSpacing(4);
    pcCalFilt_ = new TMyPageControl(pnlFilter_);
    pcCalFilt_->setObjectName(QStringLiteral("pcCalFilt"));
    // Both tabs whole: the panel is as wide as they need.
    pcCalFilt_->Bar()->setUsesScrollButtons(false);
    auto* byTime = new QWidget();
    buildTimePage(byTime);
    auto* byValue = new QWidget();
    buildValuePage(byValue);
    pcCalFilt_->addTab(byTime, QStringLiteral("По времени   "));
    pcCalFilt_->addTab(byValue, QStringLiteral("По значению   "));
    fl->addWidget(pcCalFilt_, 1);
    btnRefresh_ = new QPushButton(QStringLiteral("Обновить"), pnlFilter_);
    btnRefresh_->setObjectName(QStringLiteral("btnRefresh"));
    fl->addWidget(btnRefresh_);
    outer->addWidget(pnlFilter_);
    connect(btnRefresh_, &QPushButton::clicked, this, [this]() { Q_EMIT RefreshRequested(this); });
    // The guard is cleared before the first sizing, otherwise sizeFilterPanel would return at
    // once.
    sizingPanel_ = false;
    sizeFilterPanel();
    // The filter resizes the panel whenever its layout asks for it (see eventFilter).
    pnlFilter_->installEventFilter(this);

    // The table's pop-up menu.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("DataGridMenu"));
    mnAddToRpt_ = menu_->addAction(QStringLiteral("Добавить строки в отчет"), this, [this]() { mnAddToRptClick(); });
    mnExcludeRows_ = menu_->addAction(QStringLiteral("Убрать строки из отчета"), this, [this]() { mnExcludeRowsClick(); });
    mnSearch_ = menu_->addAction(QStringLiteral("Поиск значения в столбце..."), this, [this]() { mnSearchClick(); });
    menu_->addSeparator();
    mnSetCols_ = menu_->addAction(QStringLiteral("Настройка вида таблицы..."), this, [this]() { mnSetColsClick(); });
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The exclude command is enabled or disabled from the current range before the menu shows.
        DataGridMenuPopup();
        menu_->popup(grid_->viewport()->mapToGlobal(pos));
    });

    // Selection, detail panel, hints, header date while scrolling.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
                // Invalid indexes and the current-cell move caused by ResetRows' row cut are not
                // user selections.
                if (!cur.isValid() || resettingRows_) return;
                const bool extend = QApplication::keyboardModifiers() & Qt::ShiftModifier;
                // Model row + 1 is the table row. The range extends when Shift is held or while
                // the left button drags, which TGridMouse records in the property.
                SelectCell(cur.column(), cur.row() + 1, extend || property("extendSelection").toBool());
            });
    connect(grid_, &QAbstractItemView::clicked, this, [this](const QModelIndex&) { DataGridClick(); });
    // Choosing a parameter in the detail combo rebuilds the detail panel like a click does.
    connect(cmbSelectPrm_, &QComboBox::currentIndexChanged, this, [this](int) { DataGridClick(); });
    connect(grid_, &TMyStringGrid::OnVScroll, this, [this](QWidget*, QScrollBar*) {
        // Only the data table with more than the header and one row shows a date in the header.
        if (!table_.IsDataTable() || table_.RowCount() <= 2) return;
        // rowAt gives the model row of the topmost visible row, -1 when none, so top is 0 then and
        // nothing is written.
        const int top = grid_->rowAt(0) + 1;
        // The first 10 characters of the stored "dd.MM.yyyy hh:mm:ss" are the date of the top row.
        if (top >= 1) grid_->SetCell(1, 0, table_.Cell(1, top).left(10));
    });
    watchFixedColumns();
    grid_->viewport()->setMouseTracking(true);
    // Over parameter columns the status bar shows the column's hint; over columns 0 and 1 or
    // outside any column (columnAt gives -1) it is cleared.
    grid_->viewport()->installEventFilter(new TGridMouse(
        this, [this](bool on) { setProperty("extendSelection", on); },
        [this](const QPoint& pos) {
            const int col = grid_->columnAt(pos.x());
            if (col >= 2) showHint(col);
            else if (statusBar_) statusBar_->clearMessage();
        }));
}

TfrmGridFilter::~TfrmGridFilter() = default;

TfrmSearch* TfrmGridFilter::SearchDialog() const { return search_; }

void TfrmGridFilter::watchFixedColumns() {
    QTableView* fixed = grid_->FixedColumnsView();
    // The property marks a view that already has the filter, so repeated calls from SetupColumns
    // do not install a second one.
    if (!fixed || fixed->property("qvxWatched").toBool()) return;
    fixed->setProperty("qvxWatched", true);
    fixed->viewport()->setMouseTracking(true);
    // The filter is a child of the fixed view, so it goes with that view; over the fixed columns
    // it only clears the status bar.
    fixed->viewport()->installEventFilter(new TGridMouse(
        fixed, [this](bool on) { setProperty("extendSelection", on); },
        [this](const QPoint&) {
            if (statusBar_) statusBar_->clearMessage();
        }));
}

// ---------------------------------------------------------------- panel size

void TfrmGridFilter::sizeFilterPanel() {
    // Resizing grids and the panel here raises LayoutRequest, which calls back through
    // eventFilter; the guard stops that re-entry.
    if (sizingPanel_) return;
    sizingPanel_ = true;
    // Scale of the font against 8 points at 96 dpi (10.67 pixels).
    const QFont f = font();
    // Font size in pixels: the pixel size if set, else points times dpi / 72. A 10-point font at
    // 96 dpi is 13.33 px, scale 13.33 / 10.67 = 1.25, so scaled(22) is 28.
    const double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * logicalDpiY() / 72.0;
    // Fonts smaller than 8 points never shrink the controls.
    const double scale = std::max(1.0, px / (8.0 * 96.0 / 72.0));
    auto scaled = [scale](int v) { return int(std::lround(v * scale)); };
    const QFontMetrics fm(f);
    QFont bold = f;
    bold.setBold(true);
    const QFontMetrics fmBold(bold);

    // Calendar rows are at least the scaled 22 and always fit the font with 6 pixels to spare.
    const int rowH = std::max(scaled(22), fm.height() + 6);
    int dayW = std::max(scaled(28), fm.horizontalAdvance(QStringLiteral("00")) + 8);
    // Row 0 of the day grid holds the weekday titles, which also have to fit.
    for (int c = 0; c < 7; ++c) dayW = std::max(dayW, fm.horizontalAdvance(calendar_.DayCell(c, 0)) + 8);
    int monthW = scaled(49);
    // Month entries carry a one-character prefix that drawMonthCell does not draw, so it is not
    // measured.
    for (const QString& m : calendar_.Months()) monthW = std::max(monthW, fm.horizontalAdvance(m.mid(1)) + 8);
    for (int m = 1; m <= 12; ++m)
        monthW = std::max(monthW, fm.horizontalAdvance(ViewerLocale().monthName(m, QLocale::ShortFormat)) + 8);
    for (auto [g, cols, rows, w] : {std::tuple{grdMonths_, 4, 3, monthW}, std::tuple{grdDays_, 7, 7, dayW}}) {
        g->SetDefaultRowHeight(rowH);
        g->SetDefaultColWidth(w);
        // Scroll bars are off, so each grid is sized to show all cells exactly: 4 by 3 months, 7
        // by 7 days, plus the frame on both sides.
        g->setFixedSize(cols * w + 2 * g->frameWidth(), rows * rowH + 2 * g->frameWidth());
    }
    // The bit list: the value column as wide as its title, the bits beside it.
    QHeaderView* bh = bitMask_->horizontalHeader();
    bh->setMinimumSectionSize(1);
    bh->setSectionResizeMode(0, QHeaderView::Stretch);
    bh->setSectionResizeMode(1, QHeaderView::Fixed);
    bh->resizeSection(1, fmBold.horizontalAdvance(QStringLiteral("Значение")) + 16);
    bh->setStretchLastSection(false);

    // At least the scaled 224 pixels, and never narrower than the content asks.
    pnlFilter_->setFixedWidth(std::max(scaled(224), pnlFilter_->minimumSizeHint().width()));
    sizingPanel_ = false;
}

void TfrmGridFilter::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // A locale change alters month names and a font change alters every measure, so both re-size
    // the panel.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LocaleChange) sizeFilterPanel();
}

bool TfrmGridFilter::eventFilter(QObject* watched, QEvent* e) {
    // The panel follows its content: a control that needs more room asks
    // for a new layout of the panel.
    if (watched == pnlFilter_ && e->type() == QEvent::LayoutRequest) sizeFilterPanel();
    return QWidget::eventFilter(watched, e);
}

void TfrmGridFilter::SetContext(TLogDocument* doc, TSettingsFile* settings, const std::array<quint32, 4>* colors,
                                QStatusBar* statusBar) {
    doc_ = doc;
    settings_ = settings;
    colors_ = colors;
    statusBar_ = statusBar;
}

// ---------------------------------------------------------------- pages

void TfrmGridFilter::buildTimePage(QWidget* page) {
    auto* tl = new QVBoxLayout(page);
    tl->setContentsMargins(1, 2, 1, 2);
    tl->setSpacing(2);
    rbLast2h_ = new QRadioButton(QStringLiteral("последние 2 часа работы"), page);
    rbLast2h_->setObjectName(QStringLiteral("rbLast2h"));
    // The three buttons share a parent, so they are exclusive; the last 2 hours is the default
    // mode.
    rbLast2h_->setChecked(true);
    rbCalendar_ = new QRadioButton(QStringLiteral("за сутки"), page);
    rbCalendar_->setObjectName(QStringLiteral("rbCalendar"));
    rbPeriod_ = new QRadioButton(QStringLiteral("за период"), page);
    rbPeriod_->setObjectName(QStringLiteral("rbPeriod"));
    for (auto* rb : {rbLast2h_, rbCalendar_, rbPeriod_}) {
        // toggled fires for the button being unchecked and the one being checked; both only
        // refresh the date label's weight.
        connect(rb, &QRadioButton::toggled, this, [this](bool) { rbCalendarClick(); });
    }
    tl->addWidget(rbLast2h_);
    tl->addWidget(rbCalendar_);

    // The tag property holds the step direction, -1 or +1, of an arrow button.
    auto arrow = [page](Qt::ArrowType a, int tag, const char* name) {
        auto* b = new QToolButton(page);
        b->setArrowType(a);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("tag", tag);
        b->setAutoRaise(true);
        return b;
    };
    auto* yearRow = new QHBoxLayout();
    btnPrev_ = arrow(Qt::LeftArrow, -1, "btnPrev");
    btnNext_ = arrow(Qt::RightArrow, +1, "btnNext");
    tbYear_ = new QLabel(page);
    SetPlainText(tbYear_);
    tbYear_->setObjectName(QStringLiteral("tbYear"));
    tbYear_->setAlignment(Qt::AlignCenter);
    yearRow->addWidget(btnPrev_);
    yearRow->addWidget(tbYear_, 1);
    yearRow->addWidget(btnNext_);
    tl->addLayout(yearRow);
    connect(btnPrev_, &QToolButton::clicked, this, [this]() { StepYear(-1); });
    connect(btnNext_, &QToolButton::clicked, this, [this]() { StepYear(+1); });

    grdMonths_ = new TMyStringGrid(page);
    grdMonths_->setObjectName(QStringLiteral("grdMonths"));
    grdMonths_->SetFixedRows(0);
    grdMonths_->SetFixedCols(0);
    grdMonths_->SetColCount(4);
    grdMonths_->SetRowCount(3);
    grdMonths_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdMonths_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdMonths_->SetOnDrawCell([this](QPainter& p, int c, int r, const QRect& rc) { drawMonthCell(p, c, r, rc); });
    connect(grdMonths_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { SelectMonthCell(i.column(), i.row()); });
    tl->addWidget(grdMonths_);

    auto* monthRow = new QHBoxLayout();
    btnPrevMonth_ = arrow(Qt::LeftArrow, -1, "btnPrevMonth");
    btnNextMonth_ = arrow(Qt::RightArrow, +1, "btnNextMonth");
    tbMonth_ = new QLabel(page);
    SetPlainText(tbMonth_);
    tbMonth_->setObjectName(QStringLiteral("tbMonth"));
    tbMonth_->setAlignment(Qt::AlignCenter);
    monthRow->addWidget(btnPrevMonth_);
    monthRow->addWidget(tbMonth_, 1);
    monthRow->addWidget(btnNextMonth_);
    tl->addLayout(monthRow);
    connect(btnPrevMonth_, &QToolButton::clicked, this, [this]() { StepMonth(-1); });
    connect(btnNextMonth_, &QToolButton::clicked, this, [this]() { StepMonth(+1); });

    grdDays_ = new TMyStringGrid(page);
    grdDays_->setObjectName(QStringLiteral("grdDays"));
    grdDays_->SetColCount(7);
    grdDays_->SetRowCount(7);
    grdDays_->SetFixedRows(1);
    grdDays_->SetFixedCols(0);
    grdDays_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdDays_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdDays_->SetOnDrawCell([this](QPainter& p, int c, int r, const QRect& rc) { drawDayCell(p, c, r, rc); });
    connect(grdDays_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { SelectDayCell(i.column(), i.row() + 1); });
    tl->addWidget(grdDays_);
    for (auto* g : {grdMonths_, grdDays_}) {
        g->viewport()->setMouseTracking(true);
        // These grids never extend a range; the filter only sets a pointing-hand cursor over
        // months or days the calendar can select.
        g->viewport()->installEventFilter(new TGridMouse(
            g, [](bool) {},
            [this, g](const QPoint& pos) {
                const QModelIndex i = g->indexAt(pos);
                bool hand = false;
                if (i.isValid()) {
                    hand = g == grdMonths_ ? calendar_.MonthSelectable(i.column(), i.row())
                                           : calendar_.DaySelectable(i.column(), i.row() + 1);
                }
                g->viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
            }));
    }

    lblDate_ = new QLabel(page);
    SetPlainText(lblDate_);
    lblDate_->setObjectName(QStringLiteral("lblDate"));
    tl->addWidget(lblDate_);

    tl->addWidget(rbPeriod_);
    bDate_ = new TMyProfDateTimePicker(page);
    bDate_->setObjectName(QStringLiteral("cmbLocalBDate"));
    eDate_ = new TMyProfDateTimePicker(page);
    eDate_->setObjectName(QStringLiteral("cmbLocalEDate"));
    for (auto* p : {bDate_, eDate_}) p->setDisplayFormat(QStringLiteral("dd MMM yyyyг HH:mm:ss"));
    tl->addWidget(new QLabel(QStringLiteral("с"), page));
    tl->addWidget(bDate_);
    tl->addWidget(new QLabel(QStringLiteral("по"), page));
    tl->addWidget(eDate_);
    tl->addStretch(1);
    // Both pickers go through onBeginPicked and onEndPicked, which clamp the values and switch to
    // the period mode.
    connect(bDate_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime&) { onBeginPicked(); });
    connect(eDate_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime&) { onEndPicked(); });
}

void TfrmGridFilter::buildValuePage(QWidget* page) {
    auto* vl = new QVBoxLayout(page);
    vl->setContentsMargins(1, 2, 1, 2);
    vl->setSpacing(2);
    chkAnalog_ = new QCheckBox(QStringLiteral("Аналоговый параметр:"), page);
    chkAnalog_->setObjectName(QStringLiteral("chkANLG_FLT"));
    cmbPrms_ = new QComboBox(page);
    cmbPrms_->setObjectName(QStringLiteral("cmbPrms"));
    edtMin_ = new QLineEdit(page);
    edtMin_->setObjectName(QStringLiteral("edtMIN_VAL"));
    edtMax_ = new QLineEdit(page);
    edtMax_->setObjectName(QStringLiteral("edtMAX_VAL"));
    auto* lblFrom = new QLabel(QStringLiteral(" от : "), page);
    auto* lblTo = new QLabel(QStringLiteral("до :"), page);
    vl->addWidget(chkAnalog_);
    vl->addWidget(cmbPrms_);
    auto* bounds = new QHBoxLayout();
    bounds->addWidget(lblFrom);
    bounds->addWidget(edtMin_);
    bounds->addWidget(lblTo);
    bounds->addWidget(edtMax_);
    vl->addLayout(bounds);
    // These controls are enabled or disabled together with chkAnalog_ in chkFilterDTClick.
    analogGroup_ = {cmbPrms_, edtMin_, edtMax_, lblFrom, lblTo};

    chkDigital_ = new QCheckBox(QStringLiteral("Дискретный параметр:"), page);
    chkDigital_->setObjectName(QStringLiteral("chkDIG_FLT"));
    cmbFlags_ = new QComboBox(page);
    cmbFlags_->setObjectName(QStringLiteral("cmbFlags"));
    auto* lblMask = new QLabel(QStringLiteral("Маска : "), page);
    edtMask_ = new TBitMaskEdit(page);
    edtMask_->setObjectName(QStringLiteral("edtMASK"));
    edtMask_->setEnabled(false);
    bitMask_ = new QTableWidget(0, 2, page);
    bitMask_->setObjectName(QStringLiteral("BitMask"));
    bitMask_->setHorizontalHeaderLabels({QStringLiteral("Разряд"), QStringLiteral("Значение")});
    bitMask_->verticalHeader()->hide();
    bitMask_->horizontalHeader()->setStretchLastSection(true);
    vl->addWidget(chkDigital_);
    vl->addWidget(cmbFlags_);
    auto* maskRow = new QHBoxLayout();
    maskRow->addWidget(lblMask);
    maskRow->addWidget(edtMask_, 1);
    vl->addLayout(maskRow);
    vl->addWidget(bitMask_, 1);
    digitalGroup_ = {cmbFlags_, edtMask_, lblMask};

    connect(chkAnalog_, &QCheckBox::toggled, this, [this](bool) { chkFilterDTClick(); });
    connect(chkDigital_, &QCheckBox::toggled, this, [this](bool) { chkFilterDTClick(); });
    connect(cmbPrms_, &QComboBox::currentIndexChanged, this, [this](int) { cmbPrmsChange(); });
    connect(cmbFlags_, &QComboBox::currentIndexChanged, this, [this](int) { cmbFlagsChange(); });
    // Every change of the mask text, however it came, is shown in the bit list.
    connect(edtMask_, &QLineEdit::textChanged, this, [this](const QString&) { onMaskEdited(edtMask_->text()); });
    connect(bitMask_, &QTableWidget::cellChanged, this, [this](int r, int c) { onBitEdited(r, c); });
    // Sets the initial enabled state of both groups from the unchecked boxes.
    chkFilterDTClick();
}

// ---------------------------------------------------------------- columns

void TfrmGridFilter::SetupColumns(const TParamTable& p) {
    const int cols = p.ColumnCount();
    table_.SetColumns(p);
    grid_->SetRowCount(2);
    // At least one column is kept even for an empty description; up to two columns, the number and
    // the time, stay fixed.
    grid_->SetColCount(std::max(cols, 1));
    grid_->SetFixedRows(1);
    grid_->SetFixedCols(std::min(2, cols));
    // Checks the fixed-columns view again after SetFixedCols.
    watchFixedColumns();
    grid_->ClearCells();
    for (int c = 0; c < cols; ++c) {
        const TParamColumn& col = p.Columns[c];
        grid_->SetCell(c, 0, col.Header);
        // A column is either as wide as its header text plus 8 or takes the width from the
        // description.
        const int w = col.WidthFromHeader ? grid_->TextWidth(col.Header) + 8 : col.Width;
        grid_->SetColWidth(c, w);
    }
    // Blocking stops clearing and filling the combos from running cmbPrmsChange, cmbFlagsChange
    // and DataGridClick on a half-built state.
    const QSignalBlocker b1(cmbPrms_), b2(cmbFlags_), b3(cmbSelectPrm_);
    cmbPrms_->clear();
    cmbPrms_->addItems(p.AnalogEntries);
    // No parameter is chosen after new columns, so the bounds and mask stay empty.
    cmbPrms_->setCurrentIndex(-1);
    cmbFlags_->clear();
    cmbFlags_->addItems(p.DigitalEntries);
    cmbFlags_->setCurrentIndex(-1);
    cmbSelectPrm_->clear();
    if (p.SelectEntries.isEmpty())
        cmbSelectPrm_->addItem(QStringLiteral("Авто"));
    else
        cmbSelectPrm_->addItems(p.SelectEntries);
    edtMin_->clear();
    edtMax_->clear();
    edtMask_->clear();
    edtMask_->setEnabled(false);
    bitMask_->setRowCount(0);
    selectedRow_ = anchorRow_ = currentRow_ = 0;
}

void TfrmGridFilter::ClearTable() {
    ResetRows();
    // Unlike ResetRows, this also empties the header row.
    grid_->ClearRow(0);
}

void TfrmGridFilter::ResetRows() {
    table_.ClearRows();
    // Cutting the rows moves the grid's current cell to the empty row; that
    // is not a selection by the user and leaves the header's date alone.
    resettingRows_ = true;
    grid_->SetRowCount(2);
    resettingRows_ = false;
    // Rows flagged before were 2 pixels taller; every remaining row gets the plain height back.
    for (int r = 0; r < grid_->model()->rowCount(); ++r) grid_->setRowHeight(r, kRowHeight);
    selectedRow_ = anchorRow_ = currentRow_ = 0;
    grid_->viewport()->update();
}

void TfrmGridFilter::FitColumns() {
    const QStringList longest = table_.LongestTexts();
    for (int c = 0; c < grid_->ColCount(); ++c) {
        // Hidden columns have width 0 and stay hidden.
        if (grid_->ColWidth(c) == 0) continue;
        int w = grid_->TextWidth(grid_->Cell(c, 0), true) + 12;
        // The width is the larger of the header text plus 12 and the longest cell text plus 10.
        w = std::max(w, grid_->TextWidth(longest.value(c)) + 10);
        grid_->SetColWidth(c, w);
    }
}

void TfrmGridFilter::ApplyStoredColumns() {
    if (!settings_ || !doc_) return;
    const QString list = settings_->ReadString(QString::fromLatin1(ini::kInterface),
                                               ColumnSettingsKey(doc_->Params().DeviceTitle, tag_));
    // Hidden columns are stored per device title and table tag.
    const QList<bool> hidden = HiddenColumnsFromList(list, grid_->ColCount(), grid_->FixedCols());
    for (int c = 0; c < hidden.size(); ++c)
        if (hidden[c]) grid_->SetColWidth(c, 0);
}

void TfrmGridFilter::ShowLoadedRows(const QFont& font) {
    grid_->SetRowCount(table_.RowCount());
    // Every new row has the default height; the model reset keeps none.
    grid_->verticalHeader()->reset();
    grid_->setFont(font);
    // Fitting comes first, the column 1 override next and the stored hidden columns last, so a
    // stored hide wins.
    FitColumns();
    if (table_.IsDataTable() && grid_->ColWidth(1) > 0) {
        // Column 1 shows only times or dates: as wide as its header (a date
        // or its title; the title when a load without frames emptied it).
        QString header = grid_->Cell(1, 0);
        if (header.isEmpty()) header = table_.Header(1);
        grid_->SetColWidth(1, grid_->TextWidth(header, true) + 8);
    }
    ApplyStoredColumns();
    selectedRow_ = anchorRow_ = currentRow_ = 0;
    grid_->setEnabled(true);
    // Selecting cell (1, 1) also writes the first row's date into the header of the data table.
    SelectCell(1, 1);
    grid_->viewport()->update();
}

// ---------------------------------------------------------------- time filter

void TfrmGridFilter::SetupTimeRange(const QDateTime& begin, const QDateTime& end, const TFileList* list) {
    rangeBegin_ = begin;
    rangeEnd_ = end;
    // The period starts as the whole range of the document.
    periodBegin_ = begin;
    periodEnd_ = end;
    // The guard keeps the limit and value changes below from running the pickers' clamping and
    // checking the period button.
    inPickerChange_ = true;
    for (auto* p : {bDate_, eDate_}) {
        p->ClearLimits();
        if (begin.isValid())
            p->setMinimumDateTime(QDateTime(begin.date().addDays(-1), QTime(0, 0), begin.timeSpec()));
        if (end.isValid()) p->setMaximumDateTime(QDateTime(end.date().addDays(1), QTime(23, 59, 59), end.timeSpec()));
    }
    if (begin.isValid()) bDate_->SetDateTime(begin);
    if (end.isValid()) eDate_->SetDateTime(end);
    inPickerChange_ = false;
    calendar_.SetRange(begin, end, list);
    showCalendar();
    sizeFilterPanel();
}

void TfrmGridFilter::showCalendar() {
    // A year of 0 means no range, shown as an empty caption.
    tbYear_->setText(calendar_.Year() ? calendar_.YearCaption() : QString());
    btnPrev_->setEnabled(calendar_.PrevYearEnabled());
    btnNext_->setEnabled(calendar_.NextYearEnabled());
    const TCalendarCell m = calendar_.CurrentMonth();
    if (m.Valid) grdMonths_->setCurrentIndex(grdMonths_->model()->index(m.Row, m.Col));
    btnPrevMonth_->setEnabled(calendar_.PrevMonthEnabled());
    btnNextMonth_->setEnabled(calendar_.NextMonthEnabled());
    tbMonth_->setText(calendar_.MonthCaption());
    const TCalendarCell d = calendar_.CurrentDay();
    // Day cells count the weekday title row as row 0, while the grid's model starts below it,
    // hence - 1.
    if (d.Valid) grdDays_->setCurrentIndex(grdDays_->model()->index(d.Row - 1, d.Col));
    grdMonths_->viewport()->update();
    grdDays_->viewport()->update();
}

void TfrmGridFilter::StepYear(int step) {
    calendar_.StepYear(step);
    showCalendar();
}

void TfrmGridFilter::StepMonth(int step) {
    calendar_.StepMonth(step);
    showCalendar();
}

void TfrmGridFilter::SelectMonthCell(int col, int row) {
    if (calendar_.SelectMonth(col, row)) showCalendar();
}

void TfrmGridFilter::SelectDayCell(int col, int row) {
    if (!calendar_.SelectDay(col, row)) return;
    // Choosing a day switches to the one-day mode.
    if (!rbCalendar_->isChecked()) rbCalendar_->setChecked(true);
    lblDate_->setText(calendar_.DayLabel(col, row));
    showCalendar();
}

void TfrmGridFilter::rbCalendarClick() {
    QFont f = lblDate_->font();
    // The date label is bold only while the one-day mode is chosen.
    f.setBold(rbCalendar_->isChecked());
    lblDate_->setFont(f);
}

void TfrmGridFilter::onBeginPicked() {
    if (inPickerChange_) return;
    QDateTime v = bDate_->dateTime();
    if (rangeBegin_.isValid() && v < rangeBegin_) v = rangeBegin_;
    // The begin is clamped to the range start and never passes the end; a pick before the range
    // becomes its start.
    if (v > eDate_->dateTime()) v = eDate_->dateTime();
    inPickerChange_ = true;
    // The clamped value is written back under the guard, so this handler does not run again for
    // it.
    if (v != bDate_->dateTime()) bDate_->SetDateTime(v);
    inPickerChange_ = false;
    periodBegin_ = v;
    // Any pick by the user switches to the period mode.
    rbPeriod_->setChecked(true);
}

void TfrmGridFilter::onEndPicked() {
    if (inPickerChange_) return;
    QDateTime v = eDate_->dateTime();
    if (rangeEnd_.isValid() && v > rangeEnd_) v = rangeEnd_;
    // The end is clamped to the range end and never comes before the begin.
    if (v < bDate_->dateTime()) v = bDate_->dateTime();
    inPickerChange_ = true;
    if (v != eDate_->dateTime()) eDate_->SetDateTime(v);
    inPickerChange_ = false;
    periodEnd_ = v;
    rbPeriod_->setChecked(true);
}

TTimeMode TfrmGridFilter::TimeMode() const {
    if (rbLast2h_->isChecked()) return TTimeMode::Last2h;
    if (rbCalendar_->isChecked()) return TTimeMode::Calendar;
    // The period is the mode when neither other button is checked.
    return TTimeMode::Period;
}

TTimeWindow TfrmGridFilter::LoadWindow() const {
    QDateTime b = bDate_->dateTime(), e = eDate_->dateTime();
    // setTimeSpec keeps the shown date and time and only relabels them as UTC, matching the
    // table's UTC wall clock.
    b.setTimeSpec(Qt::UTC);
    e.setTimeSpec(Qt::UTC);
    return ComputeLoadWindow(TimeMode(), b, e, calendar_.SelectedDay(), rangeBegin_, rangeEnd_);
}

// ---------------------------------------------------------------- value filters

TValueFilter TfrmGridFilter::ValueFilter() const {
    return TValueFilter::FromControls(table_.Limits(), chkAnalog_->isChecked(), cmbPrms_->currentIndex(),
                                      edtMin_->text(), edtMax_->text(), chkDigital_->isChecked(),
                                      cmbFlags_->currentIndex(), edtMask_->text());
}

void TfrmGridFilter::chkFilterDTClick() {
    for (QWidget* w : analogGroup_) w->setEnabled(chkAnalog_->isChecked());
    for (QWidget* w : digitalGroup_) {
        // The mask can be edited only with the digital filter on and a bit list to edit.
        if (w == edtMask_) w->setEnabled(chkDigital_->isChecked() && bitMask_->rowCount() > 0);
        else w->setEnabled(chkDigital_->isChecked());
    }
    bitMask_->setEnabled(chkDigital_->isChecked());
}

void TfrmGridFilter::cmbPrmsChange() {
    // The combo index picks the n-th analog column of the limits; when nothing is chosen or found,
    // the bounds are emptied.
    const int c = FindFilterColumn(table_.Limits(), kColumnAnalog, cmbPrms_->currentIndex());
    if (cmbPrms_->currentIndex() < 0 || c < 0) {
        edtMin_->clear();
        edtMax_->clear();
        return;
    }
    const TPrmLimit& l = table_.Limit(c);
    // The default locale's shortest round-trip form shows each limit without trailing digits.
    const QLocale loc;
    edtMin_->setText(loc.toString(l.MinValue, 'g', QLocale::FloatingPointShortest));
    edtMax_->setText(loc.toString(l.MaxValue, 'g', QLocale::FloatingPointShortest));
}

TXmlElement TfrmGridFilter::paramOfColumn(int col) const {
    // Columns without a parameter give a null element, which the callers treat as nothing to show.
    if (!doc_ || table_.Limit(col).Kind == kColumnNone) return {};
    return doc_->PribXml().Root().Child("Parameters").ChildAt(table_.Limit(col).NodeIndex);
}

QString TfrmGridFilter::columnTitle(int col) const {
    const TXmlElement t = paramOfColumn(col).Child("Title");
    // The title is the element's text, a space, then its ShortName attribute.
    return t.Text() + u' ' + t.Attr("ShortName");
}

void TfrmGridFilter::cmbFlagsChange() {
    // Rebuilding the list fires cellChanged; onBitEdited ignores it until bitMaskLive_ is set
    // again.
    bitMaskLive_ = false;
    edtMask_->clear();
    bitMask_->setRowCount(0);
    const int c = FindFilterColumn(table_.Limits(), kColumnDigital, cmbFlags_->currentIndex());
    const TXmlElement param = c >= 0 ? paramOfColumn(c) : TXmlElement();
    const int n = param.IsNull() ? 0 : BitCount(param);
    // A parameter without bits leaves the mask empty and disabled.
    if (n == 0) {
        edtMask_->setEnabled(false);
        return;
    }
    edtMask_->setEnabled(chkDigital_->isChecked());
    edtMask_->setMaxLength(n);
    // Every place starts as 'X', empty, and the mask can never grow past n places.
    edtMask_->setText(QString(n, u'X'));
    const QList<TBitEntry> entries = FillBitList(edtMask_->text(), param);
    {
        const QSignalBlocker b(bitMask_);
        bitMask_->setRowCount(int(entries.size()));
        for (int k = 0; k < entries.size(); ++k) {
            auto* key = new QTableWidgetItem(entries[k].Key);
            key->setFlags(Qt::ItemIsEnabled);
            bitMask_->setItem(k, 0, key);
            auto* val = new QTableWidgetItem(entries[k].Value);
            // Only entries with a pick list can be edited; the others are display only.
            if (!entries[k].HasPickList) val->setFlags(Qt::ItemIsEnabled);
            bitMask_->setItem(k, 1, val);
        }
    }
    bitMaskLive_ = true;
}

void TfrmGridFilter::onMaskEdited(const QString& text) {
    const int n = int(text.size());
    // The list is updated only when the mask has one place per list row.
    if (n == 0 || n != bitMask_->rowCount()) return;
    const QSignalBlocker b(bitMask_);
    for (int i = 0; i < n; ++i) {
        // The mask and the list run in opposite order: with 8 places, the first character goes to
        // row 7 and the last to row 0.
        QTableWidgetItem* it = bitMask_->item(n - 1 - i, 1);
        // Rows that cannot be edited keep their text.
        if (it && (it->flags() & Qt::ItemIsEditable)) it->setText(QString(text[i]));
    }
}

void TfrmGridFilter::onBitEdited(int row, int column) {
    // Changes during a rebuild and in the key column are ignored.
    if (!bitMaskLive_ || column != 1) return;
    QTableWidgetItem* it = bitMask_->item(row, 1);
    if (!it) return;
    const QString v = it->text().trimmed();
    const QString mask = MaskWithBit(edtMask_->text(), row, v);
    if (mask == edtMask_->text() && !(v.size() == 1 && BitEditorAcceptsKey(v[0]))) {
        // Anything but 0, 1 and X is refused: the entry shows the mask again.
        const QSignalBlocker b(bitMask_);
        const int n = int(mask.size());
        // The list row is put back from the mask's matching place, counted from the end, or 'X'
        // past the mask.
        it->setText(row < n ? QString(mask[n - 1 - row]) : QStringLiteral("X"));
        return;
    }
    // setText fires textChanged, so onMaskEdited writes the new mask back into the list under a
    // blocker.
    edtMask_->setText(mask);
}

// ---------------------------------------------------------------- selection, flags

void TfrmGridFilter::showHint(int col) {
    if (!statusBar_ || !doc_) return;
    const auto& cols = doc_->Params().Columns;
    // Columns outside the document's list give an empty message, which clears the bar.
    statusBar_->showMessage(col >= 0 && col < cols.size() ? cols[col].Hint : QString());
}

void TfrmGridFilter::SelectCell(int col, int row, bool extend) {
    // Moving to another row of the data table writes that row's date into the header.
    if (row != selectedRow_ && table_.IsDataTable()) grid_->SetCell(1, 0, table_.Cell(1, row).left(10));
    const int previous = currentRow_;
    selectedRow_ = row;
    grid_->InvalidateRow(row);
    // Both the new and the previous row are redrawn, so the selection fill moves.
    grid_->InvalidateRow(previous);
    showHint(col);
    currentRow_ = row;
    // Without extending, the range collapses to the new row.
    if (!extend) anchorRow_ = row;
    // A range spans many rows, so the whole viewport is redrawn.
    if (anchorRow_ != currentRow_) grid_->viewport()->update();
    if (row >= 1 && row < grid_->RowCount()) {
        const QModelIndex idx = grid_->model()->index(row - 1, col);
        if (grid_->currentIndex() != idx) {
            // Blocking stops setCurrentIndex from re-entering here through currentChanged.
            const QSignalBlocker b(grid_->selectionModel());
            grid_->setCurrentIndex(idx);
        }
    }
}

bool TfrmGridFilter::IsRowFlagged(int row) const { return table_.Flagged(row); }

void TfrmGridFilter::mnAddToRptClick() {
    // Either end being 0 means no row was chosen since the last reset.
    if (anchorRow_ == 0 || currentRow_ == 0) return;
    table_.SetFlagged(anchorRow_, currentRow_, true);
    // Flagged rows are drawn 2 pixels taller; model row is table row - 1.
    for (int r = std::min(anchorRow_, currentRow_); r <= std::max(anchorRow_, currentRow_); ++r)
        if (r >= 1) grid_->setRowHeight(r - 1, kFlaggedHeight);
    // After the command the range collapses to the current row.
    anchorRow_ = currentRow_;
    grid_->viewport()->update();
}

void TfrmGridFilter::mnExcludeRowsClick() {
    if (anchorRow_ == 0 || currentRow_ == 0) return;
    table_.SetFlagged(anchorRow_, currentRow_, false);
    for (int r = std::min(anchorRow_, currentRow_); r <= std::max(anchorRow_, currentRow_); ++r)
        if (r >= 1) grid_->setRowHeight(r - 1, kRowHeight);
    anchorRow_ = currentRow_;
    grid_->viewport()->update();
}

void TfrmGridFilter::DataGridMenuPopup() {
    // Enabled only when the anchor is not below the current row and some row of that range is
    // flagged.
    mnExcludeRows_->setEnabled(anchorRow_ <= currentRow_ && table_.AnyFlagged(anchorRow_, currentRow_));
}

// ---------------------------------------------------------------- dialogs

void TfrmGridFilter::mnSetColsClick() {
    // Without a document or columns there are no titles to offer.
    if (!doc_ || table_.Limits().isEmpty()) return;
    TfrmGridSetup dlg(this);
    dlg.setFont(font());
    QList<bool> checked;
    QStringList names;
    // Entry i of the dialog is column i + 2, the parameter columns only.
    for (int c = 2; c < table_.Limits().size(); ++c) {
        names << columnTitle(c);
        checked << (grid_->ColWidth(c) != 0);
    }
    dlg.SetEntries(names, checked);
    if (RunModal(&dlg) != QDialog::Accepted) return;
    const QList<bool> now = dlg.Checked();
    // Checked columns come back at the default width, unchecked ones are hidden with width 0.
    for (int i = 0; i < now.size(); ++i) grid_->SetColWidth(i + 2, now[i] ? grid_->DefaultColWidth() : 0);
    // Shown columns are refitted before the widths are saved.
    FitColumns();
    QList<int> widths;
    for (int c = 0; c < grid_->ColCount(); ++c) widths << grid_->ColWidth(c);
    // All widths are saved per device title and table tag, the key ApplyStoredColumns reads.
    if (settings_)
        settings_->WriteString(QString::fromLatin1(ini::kInterface),
                               ColumnSettingsKey(doc_->Params().DeviceTitle, tag_), FormatColumnWidths(widths));
}

void TfrmGridFilter::mnSearchClick() {
    const QModelIndex cur = grid_->currentIndex();
    const int col = cur.isValid() ? cur.column() : 1;
    // Without a current cell the search starts from column 1, row 1.
    const int row = cur.isValid() ? cur.row() + 1 : 1;
    // The dialog is made once and kept for later searches.
    if (!search_) search_ = new TfrmSearch(this);
    search_->Setup(this, col, table_.Limit(col).Kind, columnTitle(col), table_.Cell(col, row));
    search_->setFont(font());
    RunModal(search_);
    if (search_) search_->close();
}

// ---------------------------------------------------------------- detail panel

void TfrmGridFilter::DataGridClick() {
    grdFlagList_->SetColCount(1);
    grdFlagList_->SetRowCount(2);
    grdFlagList_->ClearCells();
    // The detail grid is emptied first, so it stays empty when there is nothing to show.
    grdFlagList_->SetColWidth(0, grdFlagList_->DefaultColWidth());
    const int sel = cmbSelectPrm_->currentIndex();
    const QModelIndex cur = grid_->currentIndex();
    // A combo index above 0 picks that column directly, so index 3 is column 3; index 0 follows
    // the grid's current column.
    const int col = sel > 0 ? sel : (cur.isValid() ? cur.column() : -1);
    // Without a current cell the last selected row is used.
    const int row = cur.isValid() ? cur.row() + 1 : selectedRow_;
    if (col < 0) return;
    const TDetailPanel d = BuildDetailPanel(table_.Limit(col), paramOfColumn(col), table_.Cell(col, row));
    if (!d.SetTitle) return;
    lblFlagTitle_->setText(d.Title);
    grdFlagList_->SetColCount(d.Columns);
    for (int c = 0; c < d.Cells.size(); ++c)
        for (int r = 0; r < 2; ++r) grdFlagList_->SetCell(c, r, d.Cells[c].value(r));
    for (int c = 0; c < d.Columns; ++c) grdFlagList_->SetColWidth(c, grdFlagList_->DefaultColWidth());
    if (d.FitExtra22) FitGridColumnsExtra(grdFlagList_, 22);
    else FitGridColumns(grdFlagList_);
}

// ---------------------------------------------------------------- drawing

void TfrmGridFilter::DataGridDrawCell(QPainter& p, int col, int row, const QRect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    const QWidget* top = window();
    // Nothing is painted while the top-level window is disabled.
    if (top && !top->isEnabled()) return;
    const bool header = row == 0;
    const bool fixedCol = col < grid_->FixedCols();
    QColor fill = ToQColor(grid_->Color());
    // The selected row keeps the grid colour here; the range fill overrides the flag fill.
    if (row > 1 && row != selectedRow_) {
        if (table_.Flagged(row)) fill = kFlagFill;
        const int lo = std::min(anchorRow_, currentRow_), hi = std::max(anchorRow_, currentRow_);
        if (row >= lo && row <= hi) fill = kRangeFill;
    }
    QFont f = grid_->font();
    // The header and the date of separator rows in column 1 are bold.
    f.setBold(header || (col == 1 && table_.IsDataTable() && table_.IsDaySeparator(row)));
    QColor textColor(Qt::black);
    // The header comes from the grid, which may hold the scrolled-to date; other rows use the
    // table's display text.
    QString text = header ? grid_->Cell(col, 0) : table_.DisplayText(col, row);

    bool valueColored = false, strike = false;
    // Only analog values of frame rows are classified.
    if (!header && col >= 2 && table_.Limit(col).Kind == kColumnAnalog && table_.IsFrameRow(row)) {
        const TCellLook look = ClassifyValue(table_.Limit(col), text);
        if (look.Unreadable) {
            strike = true;
            textColor = Qt::red;
        } else if (look.Color != TValueColor::None) {
            static constexpr quint32 kDefaults[4] = {0xFF0000u, 0xFFFF00u, 0x00FFFFu, 0x0000FFu};
            // Colour classes start at 1, so class 1 takes the first configured or default colour.
            const int i = int(look.Color) - 1;
            fill = FromBgr(colors_ ? (*colors_)[std::size_t(i)] : kDefaults[i]);
            valueColored = true;
            // Some classes show only the fill, without the value.
            if (look.HideText) text.clear();
        }
    }
    const QModelIndex cur = grid_->currentIndex();
    const bool isCurrent = cur.isValid() && cur.row() == row - 1 && cur.column() == col;
    // Cells of the selected row other than the current cell, in rows with a time in column 1, get
    // silver when they still have the plain grid fill and no value colour.
    if (!header && !table_.Cell(1, row).isEmpty() && (isCurrent || row == selectedRow_) && !valueColored &&
        fill == ToQColor(grid_->Color()) && !isCurrent)
        fill = ToQColor(clSilver);
    if (header) fill = ToQColor(clBtnFace);
    p.fillRect(r, fill);

    p.setFont(f);
    p.setPen(textColor);
    QFont tf = f;
    tf.setStrikeOut(strike);
    p.setFont(tf);
    const QFontMetrics fm(tf);
    const int tw = fm.horizontalAdvance(text);
    int x;
    // The header and fixed columns are centred, values right-aligned 4 pixels from the right edge,
    // and never start left of 4 pixels in; longer text is cut on the right.
    if (header || fixedCol) x = r.left() + (r.width() - tw) / 2;
    else x = r.right() - 4 - tw;
    x = std::max(x, r.left() + 4);
    const int th = fm.height();
    // The top offset comes from the default row height, so text in taller flagged rows sits where
    // it does in plain rows.
    const int y = r.top() + std::max(2, (grid_->DefaultRowHeight() - th) / 2);
    p.drawText(QRect(x, y, std::max(0, r.right() - x), th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);

    p.setPen(ToQColor(header ? clBtnShadow : clSilver));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.setPen(ToQColor(fixedCol ? clBtnShadow : clSilver));
    const bool full = !text.isEmpty() || header || col == grid_->ColCount() - 1;
    // Empty cells other than the header and the last column stop the right line one pixel short.
    p.drawLine(r.topRight(), full ? r.bottomRight() : r.bottomRight() - QPoint(0, 1));
    // The current value cell gets a grey frame and, while the grid has focus, a dotted inner one.
    if (isCurrent && !header && !fixedCol) {
        p.setPen(ToQColor(clGray));
        p.drawRect(r.adjusted(1, 1, -2, -2));
        if (grid_->hasFocus()) {
            QPen dots(Qt::DotLine);
            p.setPen(dots);
            p.drawRect(r.adjusted(2, 2, -3, -3));
        }
    }
}

void TfrmGridFilter::drawMonthCell(QPainter& p, int col, int row, const QRect& r) {
    // Months run row by row, 4 to a row: row 1, column 2 is entry 6.
    const QString cell = calendar_.Months().value(row * 4 + col);
    p.fillRect(r, ToQColor(clWindow));
    QFont f = grdMonths_->font();
    // A '*' prefix marks a month with data: blue and underlined; others grey. The prefix is never
    // drawn.
    const bool listed = cell.startsWith(u'*');
    f.setUnderline(listed);
    p.setFont(f);
    p.setPen(ToQColor(listed ? clBlue : clGrayText));
    p.drawText(r, Qt::AlignCenter, cell.mid(1));
    const TCalendarCell cur = calendar_.CurrentMonth();
    if (cur.Valid && cur.Col == col && cur.Row == row && grdMonths_->hasFocus()) {
        p.setPen(QPen(Qt::DotLine));
        p.drawRect(r.adjusted(1, 1, -2, -2));
    }
}

void TfrmGridFilter::drawDayCell(QPainter& p, int col, int row, const QRect& r) {
    // Day cells below the title row start with a one-character kind: 's' selectable, 'p' drawn in
    // the inactive caption colour.
    const QString cell = calendar_.DayCell(col, row);
    QColor fill = ToQColor(row == 0 ? clBtnFace : clWindow);
    QColor pen = ToQColor(clGrayText);
    QFont f = grdDays_->font();
    const TCalendarCell cur = calendar_.CurrentDay();
    const bool isCur = cur.Valid && cur.Col == col && cur.Row == row;
    if (row > 0 && cell.startsWith(u'p')) pen = ToQColor(clInactiveCaptionText);
    // Selectable days are blue and underlined; the current one is filled grey with a
    // window-coloured text.
    if (row > 0 && cell.startsWith(u's')) {
        pen = ToQColor(clBlue);
        f.setUnderline(true);
        if (isCur) {
            fill = ToQColor(clGray);
            pen = ToQColor(clWindow);
        }
    }
    p.fillRect(r, fill);
    p.setFont(f);
    p.setPen(pen);
    // Weekday titles have no prefix and are drawn whole.
    p.drawText(r, Qt::AlignCenter, row == 0 ? cell : cell.mid(1));
    p.setPen(ToQColor(clWindow));
    // Window-coloured borders make the cell lines invisible against the background.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (row == 0) {
        p.setPen(ToQColor(clSilver));
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }
    if (isCur && cell.startsWith(u's') && grdDays_->hasFocus()) {
        p.setPen(QPen(Qt::DotLine));
        p.drawRect(r.adjusted(1, 1, -2, -2));
    }
}

void TfrmGridFilter::drawFlagCell(QPainter& p, int col, int row, const QRect& r) {
    const QString cell = grdFlagList_->Cell(col, row);
    // Empty cells only get the background.
    if (cell.isEmpty()) {
        p.fillRect(r, ToQColor(grdFlagList_->Color()));
        return;
    }
    p.fillRect(r, ToQColor(grdFlagList_->Color()));
    QFont f = grdFlagList_->font();
    // The first character is the kind: '1' bold with a lit indicator, '0' with an unlit one,
    // anything else text only.
    const QChar kind = cell[0];
    f.setBold(kind == u'1');
    p.setFont(f);
    int x = r.left();
    if (kind == u'1' || kind == u'0') {
        // The indicator: lit (green) for a set bit, unlit (grey) for a cleared one.
        const QRect led(r.left() + 2, r.top() + (r.height() - 12) / 2, 12, 12);
        p.setPen(Qt::darkGray);
        p.setBrush(kind == u'1' ? QColor(0, 200, 0) : QColor(0xC0, 0xC0, 0xC0));
        p.drawEllipse(led);
        p.setBrush(Qt::NoBrush);
        // The text starts 20 pixels right of the indicator's left edge.
        x = led.left() + 20;
    }
    p.setPen(Qt::black);
    // The kind character is never drawn.
    p.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, cell.mid(1));
}

} // namespace qvx
