/*
 * A date-time edit that can be "empty": its text is blank while a date-time value is still held
 * underneath. textFromDateTime returns nothing while empty. A key press, a step or a value change
 * made while focused brings the held value back. SetEmpty briefly changes the value so that the
 * line edit takes the new text. When the 3-D look is off, paintEvent draws a one-pixel rectangle
 * over the edit after the base painting.
 */
#include "date_time_picker.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "qt_color.h"
#include "viewer_locale.h"

namespace qvx {

TMyProfDateTimePicker::TMyProfDateTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
    // Month names in the viewer's language, as the text around them.
    setLocale(ViewerLocale());
    setCalendarPopup(true);
    // Only a change made while the picker has focus fills an empty picker, so a value set from
    // code while unfocused keeps it blank.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this]() {
        if (empty_ && hasFocus()) SetEmpty(false);
    });
}

void TMyProfDateTimePicker::SetEmpty(bool empty) {
    if (empty_ == empty) return;
    empty_ = empty;
    // Let the line edit take the new text.
    const QDateTime dt = dateTime();
    const QSignalBlocker b(this);
    // The value moves one second away and back so the edit rebuilds its text through
    // textFromDateTime. The signal blocker keeps dateTimeChanged from firing, and with it the
    // focus lambda that would clear the empty state.
    setDateTime(dt.addSecs(1));
    setDateTime(dt);
    lineEdit()->setText(textFromDateTime(dt));
    update();
}

void TMyProfDateTimePicker::SetDateTime(const QDateTime& dt) {
    empty_ = false;
    setDateTime(dt);
    lineEdit()->setText(textFromDateTime(dateTime()));
}

void TMyProfDateTimePicker::ClearLimits() {
    clearMinimumDateTime();
    clearMaximumDateTime();
}

void TMyProfDateTimePicker::SetCtl3D(bool on) {
    ctl3D_ = on;
    setFrame(on);
    update();
}

QString TMyProfDateTimePicker::textFromDateTime(const QDateTime& dt) const {
    if (empty_) return QString();
    return QDateTimeEdit::textFromDateTime(dt);
}

void TMyProfDateTimePicker::keyPressEvent(QKeyEvent* e) {
    if (empty_) SetEmpty(false);
    QDateTimeEdit::keyPressEvent(e);
}

void TMyProfDateTimePicker::stepBy(int steps) {
    // The first arrow step on an empty picker only shows the held value again and does not change
    // it.
    if (empty_) {
        SetEmpty(false);
        return;
    }
    QDateTimeEdit::stepBy(steps);
}

void TMyProfDateTimePicker::paintEvent(QPaintEvent* e) {
    QDateTimeEdit::paintEvent(e);
    if (ctl3D_) return;
    QPainter p(this);
    p.setPen(bevel_ ? ToQColor(clBtnShadow) : palette().color(QPalette::Base));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace qvx
