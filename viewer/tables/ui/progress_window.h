// The progress windows of long tasks: TProgressWithCancel, a small window
// with «Отмена» that only its task closes, and TfrmPrcInd, the progress
// window of a frame load ("Чтение данных...").
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qvx {

// A window shown while a task runs, modal to the whole program, without a
// close box; «Отмена» or Escape asks the task to stop (CancelRequested,
// once). Only the task closes it.
class TProgressWithCancel : public QDialog {
    Q_OBJECT
public:
    explicit TProgressWithCancel(QWidget* parent = nullptr);

    bool Cancelled() const { return cancelled_; }
    void btnCancelClick();

    QPushButton* BtnCancel() const { return btnCancel_; }

Q_SIGNALS:
    // «Отмена» (or Escape), once.
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Sizes the window and puts it in the middle of the screen.
    void Place(int width, int height);

    QPushButton* btnCancel_;

private:
    bool cancelled_ = false;
};

class TfrmPrcInd : public TProgressWithCancel {
    Q_OBJECT
public:
    explicit TfrmPrcInd(QWidget* parent = nullptr);

    QLabel* LblFname() const { return lblFname_; }
    QLabel* LblPrc() const { return lblPrc_; }
    QLabel* LblCnt() const { return lblCnt_; }

private:
    QLabel* lblFname_;
    QLabel* lblPrc_;
    QLabel* lblCnt_;
};

} // namespace qvx
