/*
 * A tab widget whose tabs and page area can be painted from a shared TpcAppearance instead of the
 * platform style. With OwnerDrawWindow on, TMyTabBar sizes each tab from the appearance fonts and
 * offsets and draws it as a polygon with a slanted end, and the control fills the page rectangle.
 * In both modes, OnDrawWindow lets the owner paint last. A proxy style shrinks the page contents
 * by the client border width. Every Changed signal from the appearance reaches appearanceChanged,
 * which makes the control and its bar lay out and repaint again.
 */
#include "my_page_control.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPolygon>
#include <QProxyStyle>
#include <QStyleOptionFocusRect>

#include "qt_color.h"

namespace qvx {

// ---------------------------------------------------------------- appearance

TpcAppearance::TpcAppearance(QObject* parent) : QObject(parent) {}

void TpcAppearance::Assign(const TpcAppearance& o) {
    // Fields are copied directly, not through the setters, so no Changed fires here. SetAppearance
    // emits it once afterwards.
    const QSignalBlocker block(this);
    clientBorderWidth_ = o.clientBorderWidth_;
    baseWhite_ = o.baseWhite_;
    angleOffset_ = o.angleOffset_;
    txtDX_ = o.txtDX_;
    txtDY_ = o.txtDY_;
    tabOffset_ = o.tabOffset_;
    rounded_ = o.rounded_;
    roundR_ = o.roundR_;
    activeFont_ = o.activeFont_;
    inactiveFont_ = o.inactiveFont_;
    activeColor_ = o.activeColor_;
    activeBorder_ = o.activeBorder_;
    inactiveColor_ = o.inactiveColor_;
    inactiveBorder_ = o.inactiveBorder_;
    inactiveDraw_ = o.inactiveDraw_;
    background_ = o.background_;
}

// System colours and BaseWhite tints are resolved first, then the RGB value is split into a
// QColor.
QColor TpcAppearance::QtColor(TColor value) const {
    const TColor c = ResolveColor(value);
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// ---------------------------------------------------------------- style

namespace {

// Shrinks the page rectangle by the client border width.
class TPageControlStyle : public QProxyStyle {
public:
    explicit TPageControlStyle(TpcAppearance* a) : a_(a) {}
    QRect subElementRect(SubElement e, const QStyleOption* opt, const QWidget* w) const override {
        QRect r = QProxyStyle::subElementRect(e, opt, w);
        // Only the page contents shrink. For example, a border width of 3 turns a 200x100 contents
        // rectangle into 194x94, moved by 3 in each direction.
        if (e == SE_TabWidgetTabContents && a_) {
            const int b = a_->ClientBorderWidth();
            r.adjust(b, b, -b, -b);
        }
        return r;
    }

private:
    TpcAppearance* a_;
};

// Captions are drawn trimmed, while tabSizeHint measures the untrimmed text.
QString TrimmedCaption(const QString& s) { return s.trimmed(); }

} // namespace

// ---------------------------------------------------------------- tab bar

TMyTabBar::TMyTabBar(TMyPageControl* owner) : QTabBar(owner), owner_(owner) {
    // No base line under the tabs, no stretching, captions never elided, and scroll buttons when
    // the tabs overflow.
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
}

QSize TMyTabBar::tabSizeHint(int index) const {
    if (!owner_->OwnerDrawWindow()) return QTabBar::tabSizeHint(index);
    const TpcAppearance* a = owner_->Appearance();
    const bool active = index == currentIndex();
    // The font depends on whether the tab is current, so the active tab can differ in size from
    // the others.
    const QFontMetrics fm(active ? a->ActivePageFont() : a->InactivePageFont());
    // The caption's blanks widen the tab, as they always did.
    const int textW = fm.horizontalAdvance(tabText(index));
    const int textH = fm.height();
    // Example: font height 13 and txtDY 2 give across = 13 + 4 + 6 = 23. Then text width 40, txtDX
    // 4 and tabOffset 0 give along = 40 + 4 + 0 + 23 + 4 = 71. Adding across leaves room for the
    // slanted end, whose run matches the tab's thickness.
    const int across = textH + 2 * std::max(0, a->txtDY()) + 6;
    const int along = textW + std::max(0, a->txtDX()) + std::abs(a->tabOffset()) + across + 4;
    // Tabs on the left are turned on their side, so the two extents swap.
    if (owner_->TabsOnLeft()) return QSize(across, along);
    return QSize(along, across);
}

void TMyTabBar::paintEvent(QPaintEvent* e) {
    if (!owner_->OwnerDrawWindow()) {
        QTabBar::paintEvent(e);
        return;
    }
    QPainter p(this);
    TpcAppearance* a = owner_->Appearance();
    p.fillRect(rect(), a->QtColor(a->BackgroundColor()));
    const int active = currentIndex();
    // Inactive tabs are drawn first and the active one last, so it overlaps its neighbours.
    for (int i = 0; i < count(); ++i)
        if (i != active && isTabVisible(i)) drawTab(p, i, false);
    if (active >= 0) drawTab(p, active, true);
}

void TMyTabBar::drawTab(QPainter& p, int index, bool active) {
    const QRect r = tabRect(index);
    // A tab with no width (hidden or outside the bar) draws nothing.
    if (r.left() == r.right() + 1 || r.isEmpty()) return;
    TpcAppearance* a = owner_->Appearance();
    const bool left = owner_->TabsOnLeft();
    const int L = r.left(), T = r.top(), Rt = r.right() + 1, B = r.bottom() + 1;
    const int off = a->tabOffset();
    QFont font;
    QColor pen, brush;
    if (active) {
        font = a->ActivePageFont();
        pen = a->QtColor(a->ActivePageBorderColor());
        brush = a->QtColor(a->ActivePageColor());
    } else {
        font = a->InactivePageFont();
        pen = a->QtColor(a->InactivePageBorderColor());
        brush = a->QtColor(a->InactivePageDraw() ? a->InactivePageColor() : a->BackgroundColor());
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon shape;
    if (!left) {
        // The slant's run is the tab's height less 2; for example, T 0 and B 23 give 21. It is
        // stored in the shared appearance and read back below for this same tab.
        a->SetAngleOffset(B - T - 2);
        const int ao = a->AngleOffset();
        // Outline from the bottom-left, up to a 2-pixel chamfer, across the top, then down the
        // slant to the bottom-right. The slant is at 45 degrees because its run ao equals its rise
        // B - T - 2.
        shape << QPoint(L + off, B) << QPoint(L + off, T + 2) << QPoint(L + off + 2, T)
              << QPoint(Rt - ao - 4, T) << QPoint(Rt - ao, T + 2) << QPoint(Rt, B);
    } else {
        a->SetAngleOffset(Rt - L - 2);
        const int ao = a->AngleOffset();
        // The same outline turned for the left side: the slant is at the bottom, the chamfer at
        // the top, and the open side faces the page on the right.
        shape << QPoint(Rt, B) << QPoint(L + 2, B - ao) << QPoint(L, B - ao - 4)
              << QPoint(L, T + off + 2) << QPoint(L + 2, T + off) << QPoint(Rt, T + off);
    }
    const int ao = a->AngleOffset();
    // Inactive tabs with drawing off get neither outline nor fill; only their caption shows on the
    // bar background.
    if (active || a->InactivePageDraw()) {
        p.setPen(pen);
        p.setBrush(brush);
        p.drawPolygon(shape);
    }
    if (active) {
        // Joins the tab to its page area.
        p.setPen(brush);
        // A line in the fill colour over the polygon's base covers the border there, so the active
        // tab runs into its page.
        if (!left)
            p.drawLine(QPoint(shape.last().x() - 1, B), QPoint(shape.first().x(), B));
        else
            p.drawLine(QPoint(Rt, shape.last().y() + 1), QPoint(Rt, shape.first().y()));
    }
    const QString caption = TrimmedCaption(tabText(index));
    p.setFont(font);
    // Captions always use the system window-text colour, whatever the appearance.
    p.setPen(ToQColor(clWindowText));
    const QFontMetrics fm(font);
    if (!left) {
        // The caption sits txtDX along and txtDY down from the tab's offset top-left corner. The
        // focus rectangle is one pixel wider and two taller than the text.
        const QPoint at(L + off + a->txtDX(), T + a->txtDY());
        p.drawText(QRect(at, QSize(fm.horizontalAdvance(caption) + 2, fm.height())),
                   Qt::AlignLeft | Qt::AlignTop, caption);
        if (active && owner_->hasFocus()) {
            QStyleOptionFocusRect fo;
            fo.initFrom(this);
            fo.rect = QRect(at, QSize(fm.horizontalAdvance(caption) + 3, fm.height() + 2));
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fo, &p, this);
        }
    } else {
        // Turned by 90 degrees: reads from the bottom upwards.
        const QPoint at(L + a->txtDY(), B - off - a->txtDX() - ao);
        // After rotating by -90 degrees, the text's x-axis points up the screen, so the caption
        // runs upward from the anchor and its height extends to the right.
        p.translate(at);
        p.rotate(-90);
        p.drawText(QRect(0, 0, fm.horizontalAdvance(caption) + 2, fm.height()),
                   Qt::AlignLeft | Qt::AlignTop, caption);
        // The focus rectangle below is given in untransformed bar coordinates.
        p.resetTransform();
        if (active && owner_->hasFocus()) {
            QStyleOptionFocusRect fo;
            fo.initFrom(this);
            fo.rect = QRect(QPoint(L + a->txtDY(), T + a->txtDX() + off - 2),
                            QPoint(L + a->txtDY() + fm.height() + 2, B - ao - 2));
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fo, &p, this);
        }
    }
    p.restore();
}

// ---------------------------------------------------------------- page control

TMyPageControl::TMyPageControl(QWidget* parent) : QTabWidget(parent) {
    appearance_ = new TpcAppearance(this);
    // These setters emit Changed before the connect below, so no handler runs yet. The explicit
    // appearanceChanged call at the end applies them.
    appearance_->SetActivePageFont(font());
    appearance_->SetInactivePageFont(font());
    bar_ = new TMyTabBar(this);
    setTabBar(bar_);
    auto* st = new TPageControlStyle(appearance_);
    // setStyle does not take ownership, so the control parents the style. The bar shares the style
    // so both use the same metrics.
    st->setParent(this);
    setStyle(st);
    bar_->setStyle(st);
    setDocumentMode(false);
    connect(appearance_, &TpcAppearance::Changed, this, &TMyPageControl::appearanceChanged);
    appearanceChanged();
}

void TMyPageControl::SetAppearance(const TpcAppearance& a) {
    appearance_->Assign(a);
    // Emitted once here, because Assign copies without signals.
    emit appearance_->Changed();
}

void TMyPageControl::SetOwnerDrawWindow(bool on) {
    ownerDraw_ = on;
    appearanceChanged();
}

void TMyPageControl::SetTabsOnLeft(bool left) {
    // Only West and North are set here. TabsOnLeft reads the position back, and the painting knows
    // only left or top.
    setTabPosition(left ? QTabWidget::West : QTabWidget::North);
}

QRect TMyPageControl::TabRectInControl(int index) const {
    const QRect r = bar_->tabRect(index);
    // Bar coordinates are shifted by the bar's position inside the control.
    return r.translated(bar_->geometry().topLeft());
}

void TMyPageControl::appearanceChanged() {
    // Cached for Color(), so it follows every appearance change.
    color_ = appearance_->QtColor(appearance_->ActivePageColor());
    // Let the layout take the client border and the tab sizes again.
    QEvent ev(QEvent::StyleChange);
    QApplication::sendEvent(this, &ev);
    QEvent evb(QEvent::FontChange);
    QApplication::sendEvent(bar_, &evb);
    bar_->updateGeometry();
    update();
    bar_->update();
}

void TMyPageControl::paintEvent(QPaintEvent* e) {
    // Without owner draw, the platform paints first and OnDrawWindow draws over it.
    if (!ownerDraw_) {
        QTabWidget::paintEvent(e);
        QPainter p(this);
        emit OnDrawWindow(this, &p);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), appearance_->QtColor(appearance_->BackgroundColor()));
    p.setFont(font());
    if (currentIndex() >= 0 && count() > 0) {
        // Page area of the active tab.
        const QRect bar = bar_->geometry();
        // The page runs from just past the bar to the control's far edges. It ignores the proxy
        // style's client border, which only moves the page widgets.
        QRect page = TabsOnLeft() ? QRect(QPoint(bar.right() + 1, 0), QPoint(width() - 1, height() - 1))
                                  : QRect(QPoint(0, bar.bottom() + 1), QPoint(width() - 1, height() - 1));
        p.setPen(appearance_->QtColor(appearance_->ActivePageBorderColor()));
        p.setBrush(appearance_->QtColor(appearance_->ActivePageColor()));
        // Rounding applies to the page rectangle only; tabs keep their chamfered shape.
        if (appearance_->Rounded())
            p.drawRoundedRect(page, appearance_->RoundR(), appearance_->RoundR());
        else
            p.drawRect(page);
    }
    // The owner's painter follows the fills made here, so its drawing lies on top.
    emit OnDrawWindow(this, &p);
}

} // namespace qvx
