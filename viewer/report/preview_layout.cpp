/*
 * Lays out the sheets of a print preview as one column of rectangles, one per sheet. It also
 * answers what a preview view asks of that layout: which sheet lies under the reading line, where
 * to scroll to show a sheet, what zoom a fitted sheet is shown at, and which zoom step comes next.
 * Each size starts from the sheet's points times PixelsPerPoint; the fit mode then decides whether
 * Zoom applies or the viewport sets the scale.
 */
#include "preview_layout.h"

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

// The zoom steps in ascending order; past either end, zooming returns kPreviewMaxZoom or
// kPreviewMinZoom.
constexpr double kZoomSteps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0};

// A sheet's size on the screen at zoom 1.
QSize ScreenSize(const TPreviewColumn& c, int sheet) {
    return (c.SheetsPt[sheet] * c.PixelsPerPoint).toSize();
}

} // namespace

QList<QRect> PreviewSheetRects(const TPreviewColumn& c) {
    QList<QRect> rects;
    rects.reserve(c.SheetsPt.size());
    int widest = 0;
    for (int i = 0; i < c.SheetsPt.size(); ++i) {
        QSize size;
        switch (c.Fit) {
        case TPreviewFit::None:
            size = (c.SheetsPt[i] * c.PixelsPerPoint * c.Zoom).toSize();
            break;
        case TPreviewFit::Width: {
            size = ScreenSize(c, i);
            // The sheet is scaled to fill the viewport's width between the side margins; a sheet
            // of zero width keeps its zoom-1 size.
            if (size.width() > 0)
                size *= double(c.Viewport.width() - c.Margins.left() - c.Margins.right()) / size.width();
            break;
        }
        case TPreviewFit::Page: {
            // The sheet must fit within that width and within the viewport's height less one
            // spacing, with its aspect ratio kept, so a whole sheet is visible at once.
            const QSize room(c.Viewport.width() - c.Margins.left() - c.Margins.right(),
                             c.Viewport.height() - c.Spacing);
            size = ScreenSize(c, i).scaled(room, Qt::KeepAspectRatio);
            break;
        }
        }
        widest = std::max(widest, size.width());
        rects << QRect(QPoint(0, 0), size);
    }
    const int total = widest + c.Margins.left() + c.Margins.right();
    int y = c.Margins.top();
    for (QRect& r : rects) {
        // Each sheet is centred in the wider of the viewport and the widest sheet plus its
        // margins, so sheets of different widths share one centre line.
        r.moveTopLeft(QPoint((std::max(total, c.Viewport.width()) - r.width()) / 2, y));
        y += r.height() + c.Spacing;
    }
    return rects;
}

double PreviewZoomOf(const TPreviewColumn& c, int sheet) {
    // Without a fit, or for a sheet out of range, the answer is Zoom. With a fit, it is the
    // laid-out width over the zoom-1 width: 300 px laid out over a 600 px base gives 0.5.
    if (c.Fit == TPreviewFit::None || sheet < 0 || sheet >= c.SheetsPt.size()) return c.Zoom;
    const double base = c.SheetsPt[sheet].width() * c.PixelsPerPoint;
    if (base <= 0) return c.Zoom;
    return PreviewSheetRects(c)[sheet].width() / base;
}

int PreviewSheetAt(const QList<QRect>& rects, int scrollY, int viewportHeight) {
    // The reading line lies 40% down the viewport. The answer is the last sheet whose top is at
    // most one pixel below that line, and 0 when no sheet's is: scrollY 1000 with height 500 puts
    // the line at 1200.
    const int line = int(scrollY + viewportHeight * 0.4);
    int at = 0;
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].top() > line + 1) break;
        at = i;
    }
    return at;
}

int PreviewScrollFor(const QList<QRect>& rects, int sheet, const QMargins& margins) {
    // Sheet 0, and any number before it, scrolls to the very top so the top margin stays in view;
    // numbers past the end are clamped to the last sheet.
    if (sheet <= 0 || rects.isEmpty()) return 0;
    sheet = std::min(sheet, int(rects.size()) - 1);
    return std::max(0, rects[sheet].top() - margins.top());
}

double PreviewZoomIn(double zoom) {
    for (double step : kZoomSteps)
        if (step > zoom * 1.001) return step;
    return kPreviewMaxZoom;
}

double PreviewZoomOut(double zoom) {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < zoom * 0.999) return *it;
    return kPreviewMinZoom;
}

QString SheetCounterText(int sheet, int sheets) {
    return QString::fromUtf8("Лист %1 из %2").arg(sheet).arg(sheets);
}

QString ZoomPercentText(double zoom) {
    // Rounded to a whole percent, so 0.333 is shown as "33 %".
    return QStringLiteral("%1 %").arg(std::lround(zoom * 100));
}

} // namespace qvx
