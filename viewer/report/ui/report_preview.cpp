/*
 * Shows a finished report PDF in a dialog. The PDF bytes are read through a QBuffer over the
 * dialog's own byte array into a QPdfDocument, which a multi-page QPdfView displays. A toolbar
 * handles moving between sheets, zoom steps and the two fit modes. current_ is the zero-based
 * sheet in view. Every scroll or zoom done in code sets moving_, so the scroll-bar handler does
 * not recompute current_ from an in-between position. Positions come from the layout helpers fed
 * by column(), and updateTools refreshes every control after each change.
 */
#include "report_preview.h"

#include <QAction>
#include <QBuffer>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace qvx {

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

TPreviewFit FitOf(QPdfView::ZoomMode mode) {
    switch (mode) {
    case QPdfView::ZoomMode::FitToWidth:
        return TPreviewFit::Width;
    case QPdfView::ZoomMode::FitInView:
        return TPreviewFit::Page;
    default:
        return TPreviewFit::None;
    }
}

QPdfView::ZoomMode ModeOf(TPreviewFit fit) {
    switch (fit) {
    case TPreviewFit::Width:
        return QPdfView::ZoomMode::FitToWidth;
    case TPreviewFit::Page:
        return QPdfView::ZoomMode::FitInView;
    default:
        return QPdfView::ZoomMode::Custom;
    }
}

} // namespace

// The buffer keeps a pointer to pdf_, so the bytes it reads are the dialog's member, not the
// caller's array.
TReportPreview::TReportPreview(const QByteArray& pdf, QWidget* parent) : QDialog(parent), pdf_(pdf) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(S("Предварительный просмотр"));
    resize(900, 700);
    // The view sizes its pages by the logical resolution of this screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        screenPixelsPerPoint_ = screen->logicalDotsPerInch() / 72.0;
    buffer_ = new QBuffer(&pdf_, this);
    buffer_->open(QIODevice::ReadOnly);
    doc_ = new QPdfDocument(this);
    doc_->load(buffer_);
    view_ = new QPdfView(this);
    view_->setObjectName(QStringLiteral("PreviewView"));
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setDocument(doc_);
    // Watched so that Ctrl with the wheel zooms instead of scrolling (eventFilter).
    view_->viewport()->installEventFilter(this);

    tools_ = new QToolBar(this);
    tools_->setObjectName(QStringLiteral("PreviewTools"));
    tools_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools_->setFloatable(false);
    tools_->setMovable(false);
    // Adds a text button to the toolbar with its object name, tooltip and shortcuts, and returns
    // it for connecting.
    auto action = [this](const char* text, const char* name, const char* tip, const QList<QKeySequence>& keys) {
        QAction* a = tools_->addAction(S(text));
        a->setObjectName(QLatin1String(name));
        a->setToolTip(S(tip));
        a->setShortcuts(keys);
        return a;
    };
    print_ = action("Печать", "aPreviewPrint", "Печать отчета", {QKeySequence::Print});
    pageSetup_ = action("Страница", "aPreviewPageSetup", "Параметры страницы", {});
    tools_->addSeparator();
    first_ = action("«", "aFirstSheet", "Первый лист (Home)", {Qt::Key_Home, Qt::CTRL | Qt::Key_Home});
    previous_ = action("‹", "aPreviousSheet", "Предыдущий лист (PgUp)", {Qt::Key_PageUp});
    sheetBox_ = new QSpinBox(tools_);
    sheetBox_->setObjectName(QStringLiteral("sbSheet"));
    sheetBox_->setToolTip(S("Перейти к листу"));
    // The box reports a value only on Enter or when focus leaves, so typing "12" does not first
    // jump to sheet 1.
    sheetBox_->setKeyboardTracking(false);
    sheetBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sheetBox_->setAlignment(Qt::AlignRight);
    tools_->addWidget(sheetBox_);
    counter_ = new QLabel(tools_);
    counter_->setObjectName(QStringLiteral("lblSheet"));
    counter_->setContentsMargins(6, 0, 6, 0);
    tools_->addWidget(counter_);
    next_ = action("›", "aNextSheet", "Следующий лист (PgDn)", {Qt::Key_PageDown});
    last_ = action("»", "aLastSheet", "Последний лист (End)", {Qt::Key_End, Qt::CTRL | Qt::Key_End});
    tools_->addSeparator();
    // Each key once: a key twice on one action is taken as ambiguous.
    zoomOut_ = action("−", "aZoomOut", "Уменьшить (Ctrl+-)", {Qt::CTRL | Qt::Key_Minus});
    zoomLabel_ = new QLabel(tools_);
    zoomLabel_->setObjectName(QStringLiteral("lblZoom"));
    zoomLabel_->setAlignment(Qt::AlignCenter);
    // Wide enough for the widest percent text, so the toolbar does not shift as the zoom changes.
    zoomLabel_->setMinimumWidth(zoomLabel_->fontMetrics().horizontalAdvance(QStringLiteral("0000 %")));
    tools_->addWidget(zoomLabel_);
    zoomIn_ = action("+", "aZoomIn", "Увеличить (Ctrl++)", {Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal});
    fitWidth_ = action("По ширине", "aFitWidth", "Лист по ширине окна", {});
    fitWidth_->setCheckable(true);
    fitPage_ = action("Страница целиком", "aFitPage", "Лист целиком в окне", {});
    fitPage_->setCheckable(true);
    // The expanding widget pushes "Закрыть" to the right edge of the toolbar.
    auto* stretch = new QWidget(tools_);
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tools_->addWidget(stretch);
    close_ = action("Закрыть", "aPreviewClose", "Закрыть просмотр", {});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools_);
    layout->addWidget(view_, 1);

    connect(print_, &QAction::triggered, this, &TReportPreview::PrintRequested);
    connect(pageSetup_, &QAction::triggered, this, &TReportPreview::PageSetupRequested);
    connect(first_, &QAction::triggered, this, [this] { GoToSheet(1); });
    connect(previous_, &QAction::triggered, this, [this] { GoToSheet(CurrentSheet() - 1); });
    connect(next_, &QAction::triggered, this, [this] { GoToSheet(CurrentSheet() + 1); });
    connect(last_, &QAction::triggered, this, [this] { GoToSheet(SheetCount()); });
    // updateTools sets this box's value with its signals blocked, so only user edits reach
    // GoToSheet.
    connect(sheetBox_, &QSpinBox::valueChanged, this, [this](int sheet) { GoToSheet(sheet); });
    connect(zoomIn_, &QAction::triggered, this, &TReportPreview::ZoomIn);
    connect(zoomOut_, &QAction::triggered, this, &TReportPreview::ZoomOut);
    connect(fitWidth_, &QAction::triggered, this, &TReportPreview::FitWidth);
    connect(fitPage_, &QAction::triggered, this, &TReportPreview::FitPage);
    connect(close_, &QAction::triggered, this, &QDialog::reject);
    // Scrolled or resized by the user: the sheet in view is the current one.
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
    // A change in range follows a zoom, a resize or a reload, and the sheet in view may change
    // with it.
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { followScroll(); });
    view_->setFocus();
    updateTools();
}

TReportPreview::~TReportPreview() {
    // The view is detached from the document while both still exist.
    view_->setDocument(nullptr);
}

int TReportPreview::SheetCount() const {
    // Never negative, so loops and ranges over sheets stay valid.
    return std::max(0, doc_->pageCount());
}

void TReportPreview::SetPdf(const QByteArray& pdf) {
    // The sheet in view is kept, limited to the new document's sheet count. While the document and
    // buffer are swapped, moving_ stops the scroll signals from changing current_. The buffer is
    // pointed at pdf_ again after the assignment, before it is reopened.
    const int keep = CurrentSheet();
    moving_ = true;
    doc_->close();
    buffer_->close();
    pdf_ = pdf;
    buffer_->setBuffer(&pdf_);
    buffer_->open(QIODevice::ReadOnly);
    doc_->load(buffer_);
    moving_ = false;
    current_ = 0;
    GoToSheet(std::min(keep, SheetCount()));
}

// A snapshot of everything the layout helpers need: each sheet's size in points, the screen scale,
// fit mode, zoom, viewport, margins and spacing.
TPreviewColumn TReportPreview::column() const {
    TPreviewColumn c;
    for (int i = 0; i < SheetCount(); ++i) c.SheetsPt << doc_->pagePointSize(i);
    c.PixelsPerPoint = screenPixelsPerPoint_;
    c.Fit = FitOf(view_->zoomMode());
    c.Zoom = view_->zoomFactor();
    c.Viewport = view_->viewport()->size();
    c.Margins = view_->documentMargins();
    c.Spacing = view_->pageSpacing();
    return c;
}

// Sheet numbers count from 1 and are clamped, so 0 goes to sheet 1 and n+5 to sheet n. With no
// sheets, current_ is 0 and nothing scrolls.
void TReportPreview::GoToSheet(int sheet) {
    const int n = SheetCount();
    if (n > 0) {
        current_ = std::clamp(sheet, 1, n) - 1;
        moving_ = true;
        // With moving_ set, followScroll does not replace the chosen sheet with the one the scroll
        // position shows. That can differ near the end, where the last sheets cannot reach the
        // top.
        view_->verticalScrollBar()->setValue(
            PreviewScrollFor(PreviewSheetRects(column()), current_, view_->documentMargins()));
        moving_ = false;
    } else {
        current_ = 0;
    }
    updateTools();
}

double TReportPreview::Zoom() const {
    // Worked out from the layout for the current sheet, not read from the view's factor, so the
    // fit modes show a real percentage too.
    return PreviewZoomOf(column(), current_);
}

void TReportPreview::ZoomIn() { rezoom(TPreviewFit::None, PreviewZoomIn(Zoom())); }
void TReportPreview::ZoomOut() { rezoom(TPreviewFit::None, PreviewZoomOut(Zoom())); }
void TReportPreview::SetZoom(double zoom) {
    rezoom(TPreviewFit::None, std::clamp(zoom, kPreviewMinZoom, kPreviewMaxZoom));
}
// The factor passed here is unused, because rezoom applies it only when there is no fit mode.
void TReportPreview::FitWidth() { rezoom(TPreviewFit::Width, view_->zoomFactor()); }
void TReportPreview::FitPage() { rezoom(TPreviewFit::Page, view_->zoomFactor()); }

// Keeps the same place within the current sheet across a zoom. If the sheet's top is at 1000 and
// it is 800 high, with the bar at 1200, within is 0.25. After doubling, the top is at 2000 and the
// height 1600, so the bar goes to 2400. The fraction is clamped to -0.1 to 1.0, so a position far
// above or below the sheet does not throw the view off.
void TReportPreview::rezoom(TPreviewFit fit, double zoom) {
    QScrollBar* bar = view_->verticalScrollBar();
    const QList<QRect> before = PreviewSheetRects(column());
    double within = 0;
    if (current_ < before.size() && before[current_].height() > 0)
        within = std::clamp(double(bar->value() - before[current_].top()) / before[current_].height(), -0.1, 1.0);
    moving_ = true;
    // The factor is set before the mode changes to Custom, so the view lays out at the new zoom.
    if (fit == TPreviewFit::None) view_->setZoomFactor(zoom);
    view_->setZoomMode(ModeOf(fit));
    const QList<QRect> after = PreviewSheetRects(column());
    if (current_ < after.size()) {
        // A whole sheet in view shows from its top.
        if (fit == TPreviewFit::Page)
            bar->setValue(PreviewScrollFor(after, current_, view_->documentMargins()));
        else
            bar->setValue(after[current_].top() + int(within * after[current_].height()));
    }
    moving_ = false;
    updateTools();
}

void TReportPreview::followScroll() {
    // Ignored while code is scrolling, so current_ is not overwritten.
    if (moving_) return;
    const QList<QRect> rects = PreviewSheetRects(column());
    if (!rects.isEmpty())
        current_ = PreviewSheetAt(rects, view_->verticalScrollBar()->value(), view_->viewport()->height());
    updateTools();
}

void TReportPreview::updateTools() {
    const int n = SheetCount();
    counter_->setText(SheetCounterText(n > 0 ? current_ + 1 : 0, n));
    {
        // The blocker keeps setRange and setValue from emitting valueChanged and calling GoToSheet
        // again. With no sheets, the range and value are 0.
        const QSignalBlocker block(sheetBox_);
        sheetBox_->setRange(n > 0 ? 1 : 0, n);
        sheetBox_->setValue(n > 0 ? current_ + 1 : 0);
    }
    sheetBox_->setEnabled(n > 1);
    first_->setEnabled(current_ > 0);
    previous_->setEnabled(current_ > 0);
    next_->setEnabled(current_ < n - 1);
    last_->setEnabled(current_ < n - 1);
    const double zoom = Zoom();
    zoomLabel_->setText(ZoomPercentText(zoom));
    // The small tolerances let a zoom at either limit, give or take rounding, count as at the
    // limit and disable its button.
    zoomIn_->setEnabled(n > 0 && zoom < kPreviewMaxZoom * 0.999);
    zoomOut_->setEnabled(n > 0 && zoom > kPreviewMinZoom * 1.001);
    fitWidth_->setChecked(view_->zoomMode() == QPdfView::ZoomMode::FitToWidth);
    fitPage_->setChecked(view_->zoomMode() == QPdfView::ZoomMode::FitInView);
    print_->setEnabled(n > 0);
}

bool TReportPreview::eventFilter(QObject* o, QEvent* e) {
    // Ctrl and the wheel: the zoom.
    if (o == view_->viewport() && e->type() == QEvent::Wheel) {
        const auto* w = static_cast<QWheelEvent*>(e);
        if (w->modifiers() & Qt::ControlModifier) {
            const int delta = w->angleDelta().y();
            // A delta of 0, as from a sideways wheel, is still consumed with Ctrl held, but it
            // changes nothing. Without Ctrl the event passes on, and the view scrolls.
            if (delta > 0) ZoomIn();
            else if (delta < 0) ZoomOut();
            e->accept();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace qvx
