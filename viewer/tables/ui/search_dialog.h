// TfrmSearch: "Поиск значения в столбце таблицы", the next row whose value
// in a column lies in a range (analog parameter) or matches an X mask.
#pragma once

#include <QDialog>

#include "frame_filters.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qvx {

class TfrmGridFilter;

class TfrmSearch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSearch(QWidget* parent = nullptr);

    // The table searched, the column, its kind, the column's title and the
    // current cell's text (both bound fields start with it).
    void Setup(TfrmGridFilter* frame, int column, int kind, const QString& title, const QString& cell);

    void btnSearchClick();
    void btnAgainClick();

    QLineEdit* EdtMin() const { return edtMin_; }
    QLineEdit* EdtMax() const { return edtMax_; }
    QLineEdit* EdtMask() const { return edtMask_; }
    QWidget* PnlAnalog() const { return pnlAnalog_; }
    QWidget* PnlDigital() const { return pnlDigital_; }
    QLabel* LblTitle() const { return lblTitle_; }
    int NextRow() const { return search_.NextRow; }

private:
    TfrmGridFilter* frame_ = nullptr;
    TColumnSearch search_;
    QLabel* lblTitle_;
    QWidget* pnlAnalog_;
    QWidget* pnlDigital_;
    QLineEdit* edtMin_;
    QLineEdit* edtMax_;
    QLineEdit* edtMask_;
};

} // namespace qvx
