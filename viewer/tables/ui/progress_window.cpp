#include "progress_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace qvx {

TfrmPrcInd::TfrmPrcInd(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPrcInd"));
    setWindowTitle(QStringLiteral("Чтение данных..."));
    // A dialog frame without a system menu (so without a close box), on top.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // While it is shown nothing else of the program takes input: the load
    // runs inside a click handler and must not be entered again.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(330, 112);
    auto* g = new QGridLayout(this);
    lblFname_ = new QLabel(this);
    lblFname_->setObjectName(QStringLiteral("lblFname"));
    lblPrc_ = new QLabel(this);
    lblPrc_->setObjectName(QStringLiteral("lblPrc"));
    lblCnt_ = new QLabel(this);
    lblCnt_->setObjectName(QStringLiteral("lblCnt"));
    g->addWidget(new QLabel(QStringLiteral("Обработка файла"), this), 0, 0);
    g->addWidget(lblFname_, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Текущий кадр"), this), 1, 0);
    g->addWidget(lblPrc_, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Считано кадров"), this), 2, 0);
    g->addWidget(lblCnt_, 2, 1);
    btnCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    g->addWidget(btnCancel_, 3, 1, Qt::AlignRight);
    connect(btnCancel_, &QPushButton::clicked, this, [this]() { btnCancelClick(); });
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmPrcInd::btnCancelClick() {
    if (cancelled_) return;
    cancelled_ = true;
    Q_EMIT CancelRequested();
}

void TfrmPrcInd::closeEvent(QCloseEvent* e) {
    // Only the load closes it; the user cancels with the button.
    e->ignore();
}

void TfrmPrcInd::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace qvx
