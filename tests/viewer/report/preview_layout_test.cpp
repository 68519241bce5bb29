// The print preview's arithmetic without a window: the column of sheets,
// the current sheet, the zoom steps and the texts of the tool row.
#include <gtest/gtest.h>

#include "preview_layout.h"

using namespace qvx;

namespace {

// Two A4 sheets and a landscape one on a 96 dpi screen.
TPreviewColumn Column(TPreviewFit fit, double zoom = 1.0) {
    TPreviewColumn c;
    c.SheetsPt = {QSizeF(595, 842), QSizeF(595, 842), QSizeF(842, 595)};
    c.PixelsPerPoint = 96.0 / 72.0;
    c.Fit = fit;
    c.Zoom = zoom;
    c.Viewport = QSize(812, 600);
    return c;
}

TEST(PreviewLayout, SheetsOneBelowTheOtherAtAGivenZoom) {
    const QList<QRect> r = PreviewSheetRects(Column(TPreviewFit::None, 1.0));
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].size(), QSize(793, 1123));
    EXPECT_EQ(r[2].size(), QSize(1123, 793));
    // Centred in the widest sheet plus the margins; 6 pixels above, 3 between.
    EXPECT_EQ(r[2].left(), 6);
    EXPECT_EQ(r[0].left(), (1135 - 793) / 2);
    EXPECT_EQ(r[0].top(), 6);
    EXPECT_EQ(r[1].top(), 6 + 1123 + 3);
    EXPECT_EQ(r[2].top(), 6 + 2 * (1123 + 3));
    const QList<QRect> half = PreviewSheetRects(Column(TPreviewFit::None, 0.5));
    EXPECT_EQ(half[0].size(), QSize(397, 561));
}

TEST(PreviewLayout, FitsAndTheZoomTheyGive) {
    TPreviewColumn c = Column(TPreviewFit::Width);
    QList<QRect> r = PreviewSheetRects(c);
    for (const QRect& s : r) EXPECT_EQ(s.width(), 800);
    EXPECT_NEAR(PreviewZoomOf(c, 0), 800.0 / 793.3, 0.002);
    EXPECT_NEAR(PreviewZoomOf(c, 2), 800.0 / 1122.7, 0.002);

    c.Fit = TPreviewFit::Page;
    r = PreviewSheetRects(c);
    for (const QRect& s : r) {
        EXPECT_LE(s.height(), 600 - 3);
        EXPECT_LE(s.width(), 800);
    }
    EXPECT_EQ(r[0].height(), 597);
    EXPECT_EQ(r[2].width(), 800);
    EXPECT_NEAR(PreviewZoomOf(c, 0), 597.0 / 1123.0, 0.002);

    c.Fit = TPreviewFit::None;
    c.Zoom = 1.5;
    EXPECT_DOUBLE_EQ(PreviewZoomOf(c, 1), 1.5);
}

TEST(PreviewLayout, TheCurrentSheetAndWhereASheetStarts) {
    const QList<QRect> r = PreviewSheetRects(Column(TPreviewFit::None, 1.0));
    const struct {
        int scroll, sheet;
    } cases[] = {
        {0, 0},                   // line at 240: first sheet
        {r[1].top() - 240, 1},    // line just on the second sheet's top
        {r[1].top() - 243, 0},    // in the gap: the sheet above
        {r[2].top() + 10, 2},
        {100000, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewSheetAt(r, c.scroll, 600), c.sheet) << c.scroll;
    EXPECT_EQ(PreviewSheetAt({}, 100, 600), 0);

    EXPECT_EQ(PreviewScrollFor(r, 0, QMargins(6, 6, 6, 6)), 0);
    EXPECT_EQ(PreviewScrollFor(r, 1, QMargins(6, 6, 6, 6)), r[1].top() - 6);
    EXPECT_EQ(PreviewScrollFor(r, 9, QMargins(6, 6, 6, 6)), r[2].top() - 6);
    // Scrolled there, the sheet is the current one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PreviewSheetAt(r, PreviewScrollFor(r, i, QMargins(6, 6, 6, 6)), 600), i);
}

TEST(PreviewLayout, ZoomSteps) {
    const struct {
        double from, in, out;
    } cases[] = {
        {1.0, 1.1, 0.9},   {0.25, 0.33, 0.25}, {4.0, 4.0, 3.0}, {1.008, 1.1, 1.0},
        {0.1, 0.25, 0.25}, {9.0, 4.0, 4.0},    {0.5, 0.67, 0.33},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PreviewZoomIn(c.from), c.in) << c.from;
        EXPECT_DOUBLE_EQ(PreviewZoomOut(c.from), c.out) << c.from;
    }
    // Up and down again ends where it started on a step.
    EXPECT_DOUBLE_EQ(PreviewZoomOut(PreviewZoomIn(1.25)), 1.25);
}

TEST(PreviewLayout, TextsOfTheToolRow) {
    EXPECT_EQ(SheetCounterText(19, 26), QString::fromUtf8("Лист 19 из 26"));
    EXPECT_EQ(SheetCounterText(0, 0), QString::fromUtf8("Лист 0 из 0"));
    EXPECT_EQ(ZoomPercentText(1.0), QStringLiteral("100 %"));
    EXPECT_EQ(ZoomPercentText(0.334), QStringLiteral("33 %"));
    EXPECT_EQ(ZoomPercentText(1.256), QStringLiteral("126 %"));
}

} // namespace
