// TMyPageControl: a page control that paints its own tabs in a flat, tinted
// look described by TpcAppearance (tabs on top or on the left).
#pragma once

#include <QFont>
#include <QObject>
#include <QTabBar>
#include <QTabWidget>

#include "colormgmt.h"

class QPainter;

namespace qvx {

// Holds every value the owner-drawn tabs and page read. Each setter except SetAngleOffset emits
// Changed, so setting several values fires several relayouts.
class TpcAppearance : public QObject {
    Q_OBJECT
public:
    explicit TpcAppearance(QObject* parent = nullptr);

    // Copies every value of other and fires Changed once.
    void Assign(const TpcAppearance& other);

    // Pixels taken from each side of the page contents by the control's proxy style.
    int ClientBorderWidth() const { return clientBorderWidth_; }
    void SetClientBorderWidth(int v) { clientBorderWidth_ = v; emit Changed(); }
    TColor BaseWhite() const { return baseWhite_; }
    // The base that ResolveColor uses for tinted colour values.
    void SetBaseWhite(TColor v) { baseWhite_ = v; emit Changed(); }
    int AngleOffset() const { return angleOffset_; }
    // Not a setting. drawTab writes it from each tab's height (top) or width (left) and reads it
    // back in the same call, so a value set from outside does not last.
    void SetAngleOffset(int v) { angleOffset_ = v; } // recomputed at every paint
    // Caption offset along the tab from its start. A positive value also lengthens the tab.
    int txtDX() const { return txtDX_; }
    void SettxtDX(int v) { txtDX_ = v; emit Changed(); }
    // Caption offset across the tab. A positive value is counted on both sides of the tab's
    // thickness.
    int txtDY() const { return txtDY_; }
    void SettxtDY(int v) { txtDY_ = v; emit Changed(); }
    // Shifts the tab outline's start along the bar; its absolute value adds to the tab length.
    int tabOffset() const { return tabOffset_; }
    void SettabOffset(int v) { tabOffset_ = v; emit Changed(); }
    // Rounded corners with radius RoundR apply to the page rectangle only.
    bool Rounded() const { return rounded_; }
    void SetRounded(bool v) { rounded_ = v; emit Changed(); }
    int RoundR() const { return roundR_; }
    void SetRoundR(int v) { roundR_ = v; emit Changed(); }
    QFont ActivePageFont() const { return activeFont_; }
    void SetActivePageFont(const QFont& f) { activeFont_ = f; emit Changed(); }
    QFont InactivePageFont() const { return inactiveFont_; }
    void SetInactivePageFont(const QFont& f) { inactiveFont_ = f; emit Changed(); }
    TColor ActivePageColor() const { return activeColor_; }
    void SetActivePageColor(TColor v) { activeColor_ = v; emit Changed(); }
    TColor ActivePageBorderColor() const { return activeBorder_; }
    void SetActivePageBorderColor(TColor v) { activeBorder_ = v; emit Changed(); }
    TColor InactivePageColor() const { return inactiveColor_; }
    void SetInactivePageColor(TColor v) { inactiveColor_ = v; emit Changed(); }
    TColor InactivePageBorderColor() const { return inactiveBorder_; }
    void SetInactivePageBorderColor(TColor v) { inactiveBorder_ = v; emit Changed(); }
    // When false, inactive tabs get no outline or fill, only a caption on the background.
    bool InactivePageDraw() const { return inactiveDraw_; }
    void SetInactivePageDraw(bool v) { inactiveDraw_ = v; emit Changed(); }
    // Fills the whole bar and the control behind the tabs and the page.
    TColor BackgroundColor() const { return background_; }
    void SetBackgroundColor(TColor v) { background_ = v; emit Changed(); }

    // A colour value of this appearance as RGB (system colours and tints
    // of BaseWhite resolved).
    TColor ResolveColor(TColor value) const { return qvx::ResolveColor(value, baseWhite_); }
    QColor QtColor(TColor value) const;

signals:
    void Changed();

private:
    int clientBorderWidth_ = 0;
    TColor baseWhite_ = clBtnFace;
    int angleOffset_ = 0;
    int txtDX_ = 4;
    int txtDY_ = 2;
    int tabOffset_ = 0;
    bool rounded_ = false;
    int roundR_ = 0;
    QFont activeFont_;
    QFont inactiveFont_;
    TColor activeColor_ = clBtnFace;
    TColor activeBorder_ = clBtnShadow;
    TColor inactiveColor_ = clBtnFace;
    TColor inactiveBorder_ = clBtnShadow;
    bool inactiveDraw_ = true;
    TColor background_ = clBtnFace;
};

class TMyPageControl;

// Sizes and paints tabs from the owner's appearance when owner draw is on; otherwise behaves as
// QTabBar.
class TMyTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TMyTabBar(TMyPageControl* owner);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* e) override;

private:
    void drawTab(QPainter& p, int index, bool active);
    // The owning page control, which is also the bar's parent.
    TMyPageControl* owner_;
};

class TMyPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TMyPageControl(QWidget* parent = nullptr);

    TpcAppearance* Appearance() const { return appearance_; }
    // Copies the given look.
    void SetAppearance(const TpcAppearance& a);
    bool OwnerDrawWindow() const { return ownerDraw_; }
    void SetOwnerDrawWindow(bool on);
    // Tabs on the left instead of on top.
    void SetTabsOnLeft(bool left);
    // Only West counts as left; every other position is drawn as tabs on top.
    bool TabsOnLeft() const { return tabPosition() == QTabWidget::West; }

    // Own colour: the resolved active page colour.
    QColor Color() const { return color_; }

    // The rectangle of tab i in this control's coordinates.
    QRect TabRectInControl(int index) const;
    TMyTabBar* Bar() const { return bar_; }

signals:
    void OnDrawWindow(QWidget* sender, QPainter* painter);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void appearanceChanged();
    // Parented to the control. The bar is handed to QTabWidget by setTabBar, which takes ownership
    // of it.
    TpcAppearance* appearance_;
    TMyTabBar* bar_;
    bool ownerDraw_ = false;
    // Set by appearanceChanged.
    QColor color_;
};

} // namespace qvx
