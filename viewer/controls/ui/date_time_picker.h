// TMyProfDateTimePicker: a date-time picker that can show an empty date, with
// a flat one-pixel border when the 3-D look is off.
#pragma once

#include <QDateTimeEdit>

#include "colormgmt.h"

namespace qvx {

class TMyProfDateTimePicker : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit TMyProfDateTimePicker(QWidget* parent = nullptr);

    // An empty picker shows no text; setting a date-time fills it again.
    bool IsEmpty() const { return empty_; }
    void SetEmpty(bool empty);
    void SetDateTime(const QDateTime& dt);

    // Both limits removed.
    void ClearLimits();

    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on);
    // A bevel kind is set: the flat frame takes the button-shadow colour,
    // otherwise the control's own colour.
    bool HasBevel() const { return bevel_; }
    void SetBevel(bool on) { bevel_ = on; update(); }

protected:
    QString textFromDateTime(const QDateTime& dt) const override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void stepBy(int steps) override;

private:
    bool empty_ = false;
    bool ctl3D_ = true;
    bool bevel_ = false;
};

} // namespace qvx
