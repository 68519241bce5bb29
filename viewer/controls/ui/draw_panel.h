// TDrawPanel: a panel that lets its owner paint over it after its own
// painting (OnDrawWindow with the panel and a painter on it).
#pragma once

#include <QFrame>

#include "colormgmt.h"

class QPainter;

namespace qvx {

class TDrawPanel : public QFrame {
    Q_OBJECT
public:
    explicit TDrawPanel(QWidget* parent = nullptr);

    TColor Color() const { return color_; }
    void SetColor(TColor c);

signals:
    void OnDrawWindow(QWidget* sender, QPainter* painter);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TColor color_ = clBtnFace;
};

} // namespace qvx
