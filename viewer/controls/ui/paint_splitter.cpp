/*
 * Handles of this splitter are painted by the owner's OnPaint function when one is set, and by the
 * stock handle painting otherwise.
 */
#include "paint_splitter.h"

#include <QPainter>

namespace qvx {

// A handle reads its owner's function at paint time, so a later SetOnPaint also affects handles
// made earlier.
QSplitterHandle* TPaintSplitter::createHandle() { return new TPaintSplitterHandle(orientation(), this); }

void TPaintSplitterHandle::paintEvent(QPaintEvent* e) {
    if (!owner_->paint_) {
        QSplitterHandle::paintEvent(e);
        return;
    }
    QPainter p(this);
    owner_->paint_(this, p);
}

} // namespace qvx
