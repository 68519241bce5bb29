/*
 * Builds a dialog that lists column names as checkable entries, with a context menu over the list
 * that checks or unchecks all of them at once. The caller fills the list with SetEntries, shows
 * the dialog and, after accept, reads the states back with Checked. Checked returns one flag per
 * entry in the order the names were given, so callers match the flags to columns by position. OK
 * and Cancel only close the dialog; neither changes the checks.
 */
#include "grid_setup_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvx {

TfrmGridSetup::TfrmGridSetup(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGridSetup"));
    setWindowTitle(QStringLiteral("Настройка таблицы"));
    // Asks for a title bar without the system menu and close buttons, leaving OK and Cancel as the
    // ways to close the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Отображаемые столбцы :"), this));
    lbCols_ = new QListWidget(this);
    lbCols_->setObjectName(QStringLiteral("lbCols"));
    lbCols_->setContextMenuPolicy(Qt::CustomContextMenu);
    l->addWidget(lbCols_, 1);
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    l->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    menu_ = new QMenu(this);
    // Both actions call the same method and differ only in the state they pass; the menu is
    // parented to the dialog, so it is freed with it.
    QAction* all = menu_->addAction(QStringLiteral("Установить все"), this, [this]() { mnGridSetupAllClick(true); });
    all->setObjectName(QStringLiteral("mnGridSetupAll"));
    QAction* none = menu_->addAction(QStringLiteral("Сбросить все"), this, [this]() { mnGridSetupAllClick(false); });
    none->setObjectName(QStringLiteral("mnGridSetupNone"));
    // For a scroll area the request position is in viewport coordinates, so it is mapped from the
    // viewport, not the list, to open the menu under the cursor.
    connect(lbCols_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { menu_->popup(lbCols_->viewport()->mapToGlobal(p)); });
}

// Replaces all entries. A name past the end of checked gets false from value(i), and extra flags
// are ignored: names A, B, C with checked {true} give A checked and B, C unchecked.
void TfrmGridSetup::SetEntries(const QStringList& names, const QList<bool>& checked) {
    lbCols_->clear();
    for (int i = 0; i < names.size(); ++i) {
        auto* it = new QListWidgetItem(names[i], lbCols_);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(checked.value(i) ? Qt::Checked : Qt::Unchecked);
    }
}

// Returns an empty list when there are no entries.
QList<bool> TfrmGridSetup::Checked() const {
    QList<bool> out;
    for (int i = 0; i < lbCols_->count(); ++i) out << (lbCols_->item(i)->checkState() == Qt::Checked);
    return out;
}

// Does nothing on an empty list.
void TfrmGridSetup::mnGridSetupAllClick(bool state) {
    for (int i = 0; i < lbCols_->count(); ++i) lbCols_->item(i)->setCheckState(state ? Qt::Checked : Qt::Unchecked);
}

} // namespace qvx
