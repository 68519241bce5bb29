// The arithmetic of the print preview: where its sheets lie in the view's
// column, which sheet is the current one, the steps of its zoom and the
// texts of its tool row. The column is laid out as Qt's PDF view lays out
// its pages (sheets one below the other, centred, with margins around the
// column and a gap between sheets).
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace qvx {

enum class TPreviewFit {
    None,    // the zoom as set
    Width,   // every sheet as wide as the view
    Page,    // every sheet whole in the view
};

struct TPreviewColumn {
    QList<QSizeF> SheetsPt;              // sheet sizes in points
    double PixelsPerPoint = 96.0 / 72.0; // of the screen
    TPreviewFit Fit = TPreviewFit::Width;
    double Zoom = 1.0;                   // used with TPreviewFit::None
    QSize Viewport;                      // the visible part, pixels
    QMargins Margins{6, 6, 6, 6};        // around the column
    int Spacing = 3;                     // between sheets
};

// The sheets in the column, pixels from its top left corner.
QList<QRect> PreviewSheetRects(const TPreviewColumn& column);
// The zoom a sheet is shown at (1: a point is a point of the screen).
double PreviewZoomOf(const TPreviewColumn& column, int sheet);
// The sheet (from 0) under the line at 40 % of the visible height with the
// column scrolled to scrollY; the sheet above when the line falls between
// sheets; 0 when there are none.
int PreviewSheetAt(const QList<QRect>& rects, int scrollY, int viewportHeight);
// Where the column is scrolled to show a sheet from its top.
int PreviewScrollFor(const QList<QRect>& rects, int sheet, const QMargins& margins);

// The zoom steps: 25 % to 400 %.
inline constexpr double kPreviewMinZoom = 0.25;
inline constexpr double kPreviewMaxZoom = 4.0;
// The next step up or down from a zoom (the zoom of a fit lies anywhere).
double PreviewZoomIn(double zoom);
double PreviewZoomOut(double zoom);

// "Лист 3 из 26" (sheet counted from 1).
QString SheetCounterText(int sheet, int sheets);
// "125 %".
QString ZoomPercentText(double zoom);

} // namespace qvx
