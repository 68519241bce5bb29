// TfrmGridSetup: "Настройка таблицы", the choice of the parameter columns a
// frame table shows.
#pragma once

#include <QDialog>

class QListWidget;
class QMenu;

namespace qvx {

class TfrmGridSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGridSetup(QWidget* parent = nullptr);

    // One checkable entry per parameter column (from column 2 on).
    void SetEntries(const QStringList& names, const QList<bool>& checked);
    QList<bool> Checked() const;
    // "Установить все" (true) / "Сбросить все" (false).
    void mnGridSetupAllClick(bool state);

    QListWidget* LbCols() const { return lbCols_; }
    QMenu* Menu() const { return menu_; }

private:
    QListWidget* lbCols_;
    QMenu* menu_;
};

} // namespace qvx
