/*
 * Draws all the images in code, in a 32 x 32 coordinate space scaled to the size asked for.
 * Tool-bar images are painted straight by Draw through small shape helpers, with a grey
 * half-transparent copy made from the pixels for the disabled state. The program and archive icons
 * are instead held as lists of layers, which PaintArt turns into pixels and ArtSvg into SVG text,
 * so both outputs come from the same geometry. The about picture is a fixed 500 x 300 composition
 * that reuses the program icon.
 */
#include "app_icons.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

// The back panel with its tab is drawn first, then the front flap slanting over it; the flap's
// gradient runs from lighter(130) at y 15 to the plain colour at its base, y 26.
void Folder(QPainter& p, const QColor& c) {
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(15, 11);
    back.lineTo(28, 11);
    back.lineTo(28, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.setPen(QPen(c.darker(170), 1.2));
    p.setBrush(c.darker(115));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(3, 26);
    front.lineTo(7, 15);
    front.lineTo(31, 15);
    front.lineTo(27, 26);
    front.closeSubpath();
    QLinearGradient g(0, 15, 0, 26);
    g.setColorAt(0, c.lighter(130));
    g.setColorAt(1, c);
    p.setBrush(g);
    p.drawPath(front);
}

// The page has its top-right corner cut by 6 units, and the two extra lines draw the crease. Text
// lines are drawn every 4 units, starting 9 below the top and stopping before 3 above the bottom:
// a rectangle from y 3 to 29 gets lines at 12, 16, 20 and 24.
void Sheet(QPainter& p, const QRectF& r, const QColor& fill = QColor(255, 255, 255)) {
    QPainterPath path;
    const qreal fold = 6;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 110), 1.2));
    p.setBrush(fill);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
    p.setPen(QPen(QColor(120, 140, 180), 1.4));
    for (qreal y = r.top() + 9; y < r.bottom() - 3; y += 4)
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
}

// Sixteen segments of pi/8 each alternate between radius r and 0.75 r, so even segments are tooth
// tops and odd ones roots, joined by radial steps. The added circle of 0.3 r is cut out as a hole
// by OddEvenFill. With r 10: tips at 10, roots at 7.5, hole 3.
void Gear(QPainter& p, QPointF c, qreal r, const QColor& col) {
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i * M_PI) / teeth;
        const qreal a1 = ((i + 1) * M_PI) / teeth;
        const qreal rr = (i % 2 == 0) ? r : r * 0.75;
        const QPointF p0 = c + QPointF(std::cos(a0) * rr, std::sin(a0) * rr);
        const QPointF p1 = c + QPointF(std::cos(a1) * rr, std::sin(a1) * rr);
        if (i == 0) path.moveTo(p0);
        else path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(c, r * 0.3, r * 0.3);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(col.darker(160), 1.2));
    p.setBrush(col);
    p.drawPath(path);
}

// Paper in the tray, then the body over it, then the printed sheet with two lines, and a green
// lamp at the right.
void Printer(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 80), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10));
    p.setBrush(QColor(150, 155, 165));
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 19, 14, 10));
    p.setPen(QPen(QColor(120, 140, 180), 1.2));
    p.drawLine(QPointF(11, 23), QPointF(21, 23));
    p.drawLine(QPointF(11, 26), QPointF(21, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 60));
    p.drawEllipse(QPointF(25, 15.5), 1.5, 1.5);
}

// The handle runs along the diagonal from 0.7 r to 1.7 r from the centre; the lens is drawn after
// it, so it covers the handle's inner end.
void Magnifier(QPainter& p, QPointF c, qreal r) {
    p.setPen(QPen(QColor(80, 60, 40), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.7, r * 1.7));
    p.setPen(QPen(QColor(60, 60, 70), 1.8));
    p.setBrush(QColor(200, 230, 255, 200));
    p.drawEllipse(c, r, r);
}

// All coordinates are in the 32 x 32 space; Render applies the scale. Within an image, later
// shapes paint over earlier ones.
void Draw(QPainter& p, TAppImage image) {
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (image) {
    case TAppImage::Open:
        Folder(p, QColor(240, 196, 70));
        break;
    case TAppImage::CloseLog:
        Folder(p, QColor(200, 190, 160));
        p.setPen(QPen(QColor(200, 30, 30), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(17, 15), QPointF(27, 25));
        p.drawLine(QPointF(27, 15), QPointF(17, 25));
        break;
    case TAppImage::Reports:
        Sheet(p, QRectF(9, 2, 18, 23), QColor(245, 245, 245));
        Sheet(p, QRectF(5, 6, 18, 24));
        break;
    case TAppImage::ReportNew:
        Sheet(p, QRectF(6, 3, 19, 26));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 160, 40));
        p.drawEllipse(QPointF(24, 24), 6.5, 6.5);
        p.setPen(QPen(Qt::white, 2.2));
        p.drawLine(QPointF(24, 20), QPointF(24, 28));
        p.drawLine(QPointF(20, 24), QPointF(28, 24));
        break;
    case TAppImage::Settings:
        Gear(p, QPointF(13, 13), 10, QColor(150, 160, 180));
        Gear(p, QPointF(23, 23), 7, QColor(210, 170, 80));
        break;
    case TAppImage::Exit: {
        p.setPen(QPen(QColor(90, 60, 40), 1.2));
        p.setBrush(QColor(150, 100, 60));
        p.drawRect(QRectF(5, 3, 14, 26));
        p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(14, 16), QPointF(28, 16));
        p.drawLine(QPointF(23, 11), QPointF(28, 16));
        p.drawLine(QPointF(23, 21), QPointF(28, 16));
        break;
    }
    case TAppImage::About: {
        p.setPen(QPen(QColor(20, 70, 150), 1.5));
        p.setBrush(QColor(60, 120, 210));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
        p.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1, 1);
        break;
    }
    case TAppImage::PageSetup:
        Sheet(p, QRectF(4, 3, 20, 26));
        Gear(p, QPointF(23, 23), 7, QColor(150, 160, 180));
        break;
    case TAppImage::Preview:
        Sheet(p, QRectF(4, 3, 20, 26));
        Magnifier(p, QPointF(18, 17), 6.5);
        break;
    case TAppImage::Print:
        Printer(p);
        break;
    }
}

// The painter lives in its own scope, so painting is finished before the pixmap is returned or
// read back.
QPixmap Render(TAppImage image, int size, bool disabled) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        // The factor maps 32 units to the pixmap's side: size 16 gives 0.5, so 32, 32 lands on the
        // far corner.
        p.scale(size / 32.0, size / 32.0);
        Draw(p, image);
    }
    if (!disabled) return pm;
    // For the disabled look, every pixel becomes its qGray value with its alpha halved: opaque
    // pure red 255, 0, 0 gives grey 87 (2805 / 32) at alpha 127.
    QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
        }
    }
    return QPixmap::fromImage(img);
}

} // namespace

QPixmap AppActionPixmap(TAppImage image, int size) { return Render(image, size, false); }

QIcon AppActionIcon(TAppImage image) {
    QIcon icon;
    // Three sizes, each with its own normal and disabled pixmap; QIcon picks among them by the
    // size it is asked for.
    for (int size : {16, 24, 32}) {
        icon.addPixmap(Render(image, size, false), QIcon::Normal);
        icon.addPixmap(Render(image, size, true), QIcon::Disabled);
    }
    return icon;
}

namespace {

// One layer of an icon in the 32 x 32 space: a path, filled (one colour or a
// linear gradient) and/or stroked. The same layers are painted into pixels
// and written as SVG, so the icon files look like the program's own icon.
struct TIconLayer {
    QPainterPath Path;
    QColor Fill;                 // invalid: not filled
    QColor FillEnd;              // valid: gradient from Fill at GradFrom to FillEnd at GradTo
    // Read only when FillEnd is valid; the points are in the same 32-unit space as the path.
    QPointF GradFrom, GradTo;
    QColor Pen;                  // invalid: not stroked
    qreal PenWidth = 1;
    bool RoundPen = false;       // round caps and joins (else square caps, miter joins)
};

using TIconArt = QList<TIconLayer>;

// The crane's jib and hook on a blue rounded square.
TIconArt ProgramArt() {
    TIconArt art;
    TIconLayer back;
    // The whole square is filled with a vertical gradient from its top, y 0, to its bottom, y 32.
    back.Path.addRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    back.Fill = QColor(70, 130, 200);
    back.FillEnd = QColor(20, 60, 130);
    back.GradFrom = QPointF(0, 0);
    back.GradTo = QPointF(0, 32);
    art << back;
    TIconLayer jib;
    // The mast runs up x 8 to the jib tip at 26, 10; a second subpath from 8, 15 back to the same
    // tip closes the triangle. The pen is stroke only, so it is not filled.
    jib.Path.moveTo(8, 27);
    jib.Path.lineTo(8, 7);
    jib.Path.lineTo(26, 10);
    jib.Path.moveTo(8, 15);
    jib.Path.lineTo(26, 10);
    jib.Pen = QColor(255, 210, 60);
    jib.PenWidth = 2.4;
    jib.RoundPen = true;
    art << jib;
    TIconLayer hook;
    // The hook line drops from under the jib to y 20; arcMoveTo starts a new subpath at the left
    // of the 5 x 5 circle below, and the arc sweeps 200 degrees, a little over half a turn.
    hook.Path.moveTo(24, 10.5);
    hook.Path.lineTo(24, 20);
    const QRectF hookRect(21.5, 19, 5, 5);
    hook.Path.arcMoveTo(hookRect, 180);
    hook.Path.arcTo(hookRect, 180, 200);
    hook.Pen = Qt::white;
    hook.PenWidth = 1.4;
    art << hook;
    return art;
}

// The archive: a written sheet with a folded corner carrying the program's mark.
TIconArt ArchiveArt() {
    TIconArt art;
    // The sheet is 22 x 29 units with a 7-unit fold. The text lines sit at y 5 and 9 and stop 2
    // units short of the fold, at x 18.
    const QRectF r(5, 1.5, 22, 29);
    const qreal fold = 7;
    TIconLayer sheet;
    sheet.Path.moveTo(r.left(), r.top());
    sheet.Path.lineTo(r.right() - fold, r.top());
    sheet.Path.lineTo(r.right(), r.top() + fold);
    sheet.Path.lineTo(r.right(), r.bottom());
    sheet.Path.lineTo(r.left(), r.bottom());
    sheet.Path.closeSubpath();
    sheet.Fill = Qt::white;
    sheet.Pen = QColor(90, 90, 110);
    sheet.PenWidth = 1.2;
    art << sheet;
    TIconLayer corner;
    corner.Path.moveTo(r.right() - fold, r.top());
    corner.Path.lineTo(r.right() - fold, r.top() + fold);
    corner.Path.lineTo(r.right(), r.top() + fold);
    corner.Pen = sheet.Pen;
    corner.PenWidth = sheet.PenWidth;
    art << corner;
    TIconLayer lines;
    for (qreal y = 5; y <= 9; y += 4) {
        lines.Path.moveTo(r.left() + 4, y);
        lines.Path.lineTo(r.right() - fold - 2, y);
    }
    lines.Pen = QColor(120, 140, 180);
    lines.PenWidth = 1.4;
    art << lines;
    // Translate then scale maps a point p to 8.5, 12.5 plus p / 2, so the 32-unit square becomes
    // 8.5 to 24.5 across and 12.5 to 28.5 down, inside the sheet whose right edge is 27 and bottom
    // 30.5.
    QTransform t;
    t.translate(8.5, 12.5);
    t.scale(0.5, 0.5);
    // Each layer is a copy, so it is changed here without touching ProgramArt's list.
    for (TIconLayer layer : ProgramArt()) {
        layer.Path = t.map(layer.Path);
        // The gradient ends are mapped with the path, so the fill still spans the small square: 0,
        // 0 becomes 8.5, 12.5 and 0, 32 becomes 8.5, 28.5.
        layer.GradFrom = t.map(layer.GradFrom);
        layer.GradTo = t.map(layer.GradTo);
        // Strokes shrink less than the shapes, with a floor of one unit: the jib's 2.4 becomes
        // 1.44, and the hook's 1.4 would be 0.84 and so becomes 1.
        layer.PenWidth = std::max<qreal>(layer.PenWidth * 0.6, 1.0);
        art << layer;
    }
    return art;
}

TIconArt ArtOf(TIconKind kind) { return kind == TIconKind::Program ? ProgramArt() : ArchiveArt(); }

QImage PaintArt(const TIconArt& art, int size) {
    // Premultiplied ARGB is the format QPainter draws into fastest; the transparent fill leaves
    // the area outside the rounded square clear.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    for (const TIconLayer& l : art) {
        // Each layer sets both brush and pen afresh, so nothing carries over from the layer
        // before. A gradient takes precedence over a plain Fill.
        if (l.FillEnd.isValid()) {
            QLinearGradient g(l.GradFrom, l.GradTo);
            g.setColorAt(0, l.Fill);
            g.setColorAt(1, l.FillEnd);
            p.setBrush(g);
        } else {
            p.setBrush(l.Fill.isValid() ? QBrush(l.Fill) : QBrush(Qt::NoBrush));
        }
        if (l.Pen.isValid())
            p.setPen(QPen(l.Pen, l.PenWidth, Qt::SolidLine, l.RoundPen ? Qt::RoundCap : Qt::SquareCap,
                          l.RoundPen ? Qt::RoundJoin : Qt::MiterJoin));
        else
            p.setPen(Qt::NoPen);
        p.drawPath(l.Path);
    }
    // The painter is ended before the image is returned, so the image holds all the layers.
    p.end();
    return img;
}

// Three decimals, then trailing zeros and a bare point are stripped: 2.4 gives "2.400", which
// becomes "2.4"; 8 gives "8.000", which becomes "8".
QString SvgNumber(qreal v) { return QString::number(v, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$"))); }

QString SvgPoint(qreal x, qreal y) { return SvgNumber(x) + u',' + SvgNumber(y); }

// Walks the path's elements and writes SVG commands: M for a move, L for a line, C for a cubic
// made of three elements. A closing line is written as Z. closeSubpath adds a line back to the
// start when the path is not already there, so the sheet's outline ends in Z.
QString SvgPathData(const QPainterPath& path) {
    QString d;
    QPointF start;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += QStringLiteral("M") + SvgPoint(e.x, e.y);
            start = QPointF(e.x, e.y);
            break;
        case QPainterPath::LineToElement: {
            // A line back to the start that ends the subpath closes it.
            const bool last = i + 1 == path.elementCount() || path.elementAt(i + 1).isMoveTo();
            d += last && QPointF(e.x, e.y) == start ? QStringLiteral("Z") : QStringLiteral("L") + SvgPoint(e.x, e.y);
            break;
        }
        case QPainterPath::CurveToElement: {
            // A cubic curve: this element and the two data elements after it.
            if (i + 2 >= path.elementCount()) return d;
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            d += QStringLiteral("C") + SvgPoint(e.x, e.y) + u' ' + SvgPoint(c2.x, c2.y) + u' ' +
                 SvgPoint(end.x, end.y);
            // The two data elements have just been used, so the loop skips them.
            i += 2;
            break;
        }
        // Data elements are reached here only when they appear without their CurveTo.
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return d;
}

// Written as #rrggbb; any alpha in the colour is not written.
QString SvgColor(const QColor& c) { return c.name(QColor::HexRgb); }

QByteArray ArtSvg(const TIconArt& art) {
    QString s;
    s += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    s += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
                        "viewBox=\"0 0 32 32\">\n");
    // Gradients are gathered apart from the paths, because they must be written in a defs block
    // before the paths that refer to them.
    QString defs;
    QString body;
    for (int n = 0; n < art.size(); ++n) {
        const TIconLayer& l = art[n];
        QString fill = QStringLiteral("none");
        if (l.FillEnd.isValid()) {
            // The id is g plus the layer's index, which keeps each id unique: the program art's
            // back, layer 0, gets g0 and fill url(#g0). userSpaceOnUse keeps the endpoints in the
            // same 32 units as the path.
            const QString id = QStringLiteral("g%1").arg(n);
            defs += QStringLiteral("    <linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" x1=\"%2\" "
                                   "y1=\"%3\" x2=\"%4\" y2=\"%5\">\n")
                        .arg(id, SvgNumber(l.GradFrom.x()), SvgNumber(l.GradFrom.y()), SvgNumber(l.GradTo.x()),
                             SvgNumber(l.GradTo.y()));
            defs += QStringLiteral("      <stop offset=\"0\" stop-color=\"%1\"/>\n").arg(SvgColor(l.Fill));
            defs += QStringLiteral("      <stop offset=\"1\" stop-color=\"%1\"/>\n").arg(SvgColor(l.FillEnd));
            defs += QStringLiteral("    </linearGradient>\n");
            fill = QStringLiteral("url(#%1)").arg(id);
        } else if (l.Fill.isValid()) {
            fill = SvgColor(l.Fill);
        }
        body += QStringLiteral("  <path d=\"%1\" fill=\"%2\"").arg(SvgPathData(l.Path), fill);
        if (l.Pen.isValid())
            body += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\" stroke-linecap=\"%3\" stroke-linejoin=\"%4\"")
                        .arg(SvgColor(l.Pen), SvgNumber(l.PenWidth),
                             l.RoundPen ? QStringLiteral("round") : QStringLiteral("square"),
                             l.RoundPen ? QStringLiteral("round") : QStringLiteral("miter"));
        body += QStringLiteral("/>\n");
    }
    // The defs block is written only when some layer has a gradient.
    if (!defs.isEmpty()) s += QStringLiteral("  <defs>\n") + defs + QStringLiteral("  </defs>\n");
    s += body;
    s += QStringLiteral("</svg>\n");
    return s.toUtf8();
}

QIcon IconOf(TIconKind kind) {
    const TIconArt art = ArtOf(kind);
    QIcon icon;
    // Four sizes are made as pixels; QIcon chooses among them by the size requested.
    for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(PaintArt(art, size)));
    return icon;
}

} // namespace

QIcon ProgramIcon() { return IconOf(TIconKind::Program); }

QIcon ArchiveIcon() { return IconOf(TIconKind::Archive); }

QByteArray IconFileBytes(TIconKind kind, int size) {
    // A size of 0 selects SVG. Sizes from 1 to 1024 give a PNG of that side, for example 48 gives
    // 48 x 48. A negative size, one above 1024, or a failed PNG encoding returns an empty array.
    if (size == 0) return ArtSvg(ArtOf(kind));
    if (size < 1 || size > 1024) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!PaintArt(ArtOf(kind), size).save(&buffer, "PNG")) return {};
    return bytes;
}

QPixmap AboutPicture() {
    QPixmap pm(500, 300);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs corner to corner, darkening towards the bottom right.
    QLinearGradient g(0, 0, 500, 300);
    g.setColorAt(0, QColor(28, 66, 128));
    g.setColorAt(1, QColor(10, 28, 60));
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    // Faint stripes every 18 px each rise 300 px over a 300 px run. Starting at x -300 makes the
    // first ones reach in across the left edge.
    for (int x = -300; x < 500; x += 18) p.drawLine(x, 300, x + 300, 0);
    ProgramIcon().paint(&p, QRect(40, 60, 112, 112));
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    // The title fills the box from y 40 to 84, and the gold rule drawn at y 86 underlines it.
    p.drawText(QRect(180, 40, 300, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quarvex 3"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(210, 225, 245));
    p.drawText(QRect(180, 130, 300, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Просмотр долговременной и оперативной информации регистраторов параметров"));
    p.setPen(QPen(QColor(255, 210, 60), 2));
    p.drawLine(180, 86, 470, 86);
    // The painter must end before the pixmap is handed back.
    p.end();
    return pm;
}

} // namespace qvx
