// A splitter whose handles the owner paints (OnPaint with the handle and a
// painter on it), and which keeps an integer tag for the painting.
#pragma once

#include <QSplitter>
#include <QSplitterHandle>

#include <functional>

namespace qvx {

class TPaintSplitter : public QSplitter {
    Q_OBJECT
public:
    using PaintFn = std::function<void(QSplitterHandle*, QPainter&)>;
    explicit TPaintSplitter(Qt::Orientation o, QWidget* parent = nullptr) : QSplitter(o, parent) {}

    void SetOnPaint(PaintFn fn) { paint_ = std::move(fn); }
    int Tag = 0;

protected:
    QSplitterHandle* createHandle() override;

private:
    friend class TPaintSplitterHandle;
    PaintFn paint_;
};

class TPaintSplitterHandle : public QSplitterHandle {
public:
    TPaintSplitterHandle(Qt::Orientation o, TPaintSplitter* parent) : QSplitterHandle(o, parent), owner_(parent) {}

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TPaintSplitter* owner_;
};

} // namespace qvx
