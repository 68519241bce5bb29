// TfrmPrcInd: the progress window of a frame load ("Чтение данных...") with
// its cancel button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qvx {

class TfrmPrcInd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrcInd(QWidget* parent = nullptr);

    bool Cancelled() const { return cancelled_; }
    void btnCancelClick();

    QLabel* LblFname() const { return lblFname_; }
    QLabel* LblPrc() const { return lblPrc_; }
    QLabel* LblCnt() const { return lblCnt_; }
    QPushButton* BtnCancel() const { return btnCancel_; }

Q_SIGNALS:
    // «Отмена» (or Escape), once.
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool cancelled_ = false;
    QLabel* lblFname_;
    QLabel* lblPrc_;
    QLabel* lblCnt_;
    QPushButton* btnCancel_;
};

} // namespace qvx
