#include "progress_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "plain_text.h"

namespace qvx {

TProgressWithCancel::TProgressWithCancel(QWidget* parent) : QDialog(parent) {
    // A dialog frame without a system menu (so without a close box).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // While it is shown nothing else of the program takes input: the task
    // runs inside a handler and must not be entered again.
    setWindowModality(Qt::ApplicationModal);
    btnCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel_, &QPushButton::clicked, this, [this]() { btnCancelClick(); });
}

void TProgressWithCancel::btnCancelClick() {
    if (cancelled_) return;
    cancelled_ = true;
    Q_EMIT CancelRequested();
}

void TProgressWithCancel::closeEvent(QCloseEvent* e) {
    // Only the task closes it; the user cancels with the button.
    e->ignore();
}

void TProgressWithCancel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TProgressWithCancel::Place(int width, int height) {
    setFixedSize(width, height);
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

TfrmPrcInd::TfrmPrcInd(QWidget* parent) : TProgressWithCancel(parent) {
    setObjectName(QStringLiteral("frmPrcInd"));
    setWindowTitle(QStringLiteral("Чтение данных..."));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* g = new QGridLayout(this);
    lblFname_ = new QLabel(this);
    SetPlainText(lblFname_);
    lblFname_->setObjectName(QStringLiteral("lblFname"));
    lblPrc_ = new QLabel(this);
    SetPlainText(lblPrc_);
    lblPrc_->setObjectName(QStringLiteral("lblPrc"));
    lblCnt_ = new QLabel(this);
    SetPlainText(lblCnt_);
    lblCnt_->setObjectName(QStringLiteral("lblCnt"));
    g->addWidget(new QLabel(QStringLiteral("Обработка файла"), this), 0, 0);
    g->addWidget(lblFname_, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Текущий кадр"), this), 1, 0);
    g->addWidget(lblPrc_, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Считано кадров"), this), 2, 0);
    g->addWidget(lblCnt_, 2, 1);
    g->addWidget(btnCancel_, 3, 1, Qt::AlignRight);
    Place(330, 112);
}

} // namespace qvx
