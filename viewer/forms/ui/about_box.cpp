/*
 * Builds a borderless 500 x 300 about dialog from three stacked children: the drawn picture, a
 * white version label over it, and a full-size translucent widget raised on top. Any key, or the
 * mouse through the event filter on the picture and the top widget, accepts the dialog; fonts are
 * fixed up each time it is shown.
 */
#include "about_box.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

#include "app_icons.h"

namespace qvx {

TAboutBox::TAboutBox(const QFont& font, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("О программе"));
    setFont(font);
    setFixedSize(500, 300);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("ProgramIcon"));
    picture_->setPixmap(AboutPicture());
    picture_->setGeometry(0, 0, 500, 300);
    picture_->installEventFilter(this);
    version_ = new QLabel(QString::fromLatin1(kVersion), this);
    version_->setObjectName(QStringLiteral("Version"));
    version_->setAttribute(Qt::WA_TranslucentBackground);
    version_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The point 180, 93 sits just below the gold rule that AboutPicture draws at y 86, in the text
    // column starting at x 180.
    version_->move(180, 93);
    // The transparent shape over the picture.
    shape_ = new QWidget(this);
    shape_->setObjectName(QStringLiteral("Shape1"));
    shape_->setAttribute(Qt::WA_TranslucentBackground);
    shape_->setGeometry(0, 0, 500, 300);
    shape_->installEventFilter(this);
    // Raised above the picture and the label, the full-size shape is where clicks land, so its
    // release is what closes the dialog.
    shape_->raise();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        // Centred on the primary screen's free area: a centre of 960, 540 gives a top-left of 710,
        // 390, half of 500 x 300 back.
        move(g.center() - QPoint(250, 150));
    }
}

void TAboutBox::showEvent(QShowEvent* e) {
    // Fonts are set at show time: each label takes the dialog's family, the version label bold at
    // 15 px, then adjustSize lets it grow to fit.
    for (QLabel* l : findChildren<QLabel*>()) {
        QFont f = l->font();
        f.setFamily(font().family());
        if (l == version_) {
            f.setBold(true);
            f.setPixelSize(15);
        }
        l->setFont(f);
    }
    version_->adjustSize();
    QDialog::showEvent(e);
}

void TAboutBox::keyPressEvent(QKeyEvent* e) {
    Q_UNUSED(e);
    accept();
}

bool TAboutBox::eventFilter(QObject* o, QEvent* e) {
    // Returning true consumes the event; anything else goes to QDialog.
    if ((o == picture_ && e->type() == QEvent::MouseButtonPress) ||
        (o == shape_ && e->type() == QEvent::MouseButtonRelease)) {
        accept();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

} // namespace qvx
