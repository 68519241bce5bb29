#include "app_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qvx {

namespace {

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

void Magnifier(QPainter& p, QPointF c, qreal r) {
    p.setPen(QPen(QColor(80, 60, 40), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.7, r * 1.7));
    p.setPen(QPen(QColor(60, 60, 70), 1.8));
    p.setBrush(QColor(200, 230, 255, 200));
    p.drawEllipse(c, r, r);
}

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

QPixmap Render(TAppImage image, int size, bool disabled) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.scale(size / 32.0, size / 32.0);
        Draw(p, image);
    }
    if (!disabled) return pm;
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
    for (int size : {16, 24, 32}) {
        icon.addPixmap(Render(image, size, false), QIcon::Normal);
        icon.addPixmap(Render(image, size, true), QIcon::Disabled);
    }
    return icon;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        QLinearGradient g(0, 0, 0, 32);
        g.setColorAt(0, QColor(70, 130, 200));
        g.setColorAt(1, QColor(20, 60, 130));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        // A crane's jib and hook.
        p.setPen(QPen(QColor(255, 210, 60), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(8, 27), QPointF(8, 7));
        p.drawLine(QPointF(8, 7), QPointF(26, 10));
        p.drawLine(QPointF(8, 15), QPointF(26, 10));
        p.setPen(QPen(Qt::white, 1.4));
        p.drawLine(QPointF(24, 10.5), QPointF(24, 20));
        p.drawArc(QRectF(21.5, 19, 5, 5), 180 * 16, 200 * 16);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap AboutPicture() {
    QPixmap pm(500, 300);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 500, 300);
    g.setColorAt(0, QColor(28, 66, 128));
    g.setColorAt(1, QColor(10, 28, 60));
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    for (int x = -300; x < 500; x += 18) p.drawLine(x, 300, x + 300, 0);
    ProgramIcon().paint(&p, QRect(40, 60, 112, 112));
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(180, 40, 300, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quarvex 3"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(210, 225, 245));
    p.drawText(QRect(180, 130, 300, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Просмотр долговременной и оперативной информации регистраторов параметров"));
    p.setPen(QPen(QColor(255, 210, 60), 2));
    p.drawLine(180, 86, 470, 86);
    p.end();
    return pm;
}

} // namespace qvx
