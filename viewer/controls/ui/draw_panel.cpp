/*
 * Fills the frame with its colour, lets QFrame draw its border over that, then gives OnDrawWindow
 * listeners a fresh painter.
 */
#include "draw_panel.h"

#include <QPainter>

#include "qt_color.h"

namespace qvx {

TDrawPanel::TDrawPanel(QWidget* parent) : QFrame(parent) {}

void TDrawPanel::SetColor(TColor c) {
    color_ = c;
    update();
}

void TDrawPanel::paintEvent(QPaintEvent* e) {
    {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(color_));
    }
    QFrame::paintEvent(e);
    QPainter p(this);
    emit OnDrawWindow(this, &p);
}

} // namespace qvx
