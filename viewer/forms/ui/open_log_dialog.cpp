/*
 * A non-native open-file dialog that adds a read-only, two-column information grid on a new row
 * below the file list. It widens the list's name column to fill the space. Each change of the
 * current file is stored as the last file name and then sent out through OnSelectionChange.
 * Execute shows the dialog modally and returns true on OK, after which FileName gives the chosen
 * path.
 */
#include "open_log_dialog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>

#include "dialog_locale.h"
#include "modal_runner.h"
#include "my_string_grid.h"
#include "open_preview.h"
#include "qt_color.h"

namespace qvx {

TOpenLogDialog::TOpenLogDialog(QWidget* parent) : QFileDialog(parent) {
    // The widget-based dialog is needed so that layout() and the "treeView" child searched for
    // below exist to be changed.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setSizeGripEnabled(true);
    // Types and dates in the viewer's language (before anything is selected).
    UseViewerFileModel(this);

    grid_ = new TMyStringGrid(this);
    grid_->setObjectName(QStringLiteral("InfoGrid"));
    grid_->SetColCount(2);
    grid_->SetRowCount(kPreviewRows);
    grid_->SetFixedRows(0);
    grid_->SetFixedCols(0);
    grid_->SetDefaultRowHeight(18);
    grid_->SetColWidth(0, 280);
    grid_->SetColWidth(1, 280);
    grid_->SetColor(clBtnFace);
    grid_->setShowGrid(false);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setEnabled(false);
    // Each row is 18 pixels, the default row height set above, plus 2, so every preview row fits
    // with both scroll bars off.
    grid_->setFixedHeight(kPreviewRows * 18 + 2);
    // Every cell is painted here: button-face background, the first column right-aligned against
    // the left-aligned second, inset 6 pixels at each side and 2 at the top.
    grid_->SetOnDrawCell([this](QPainter& p, int col, int row, const QRect& r) {
        p.fillRect(r, ToQColor(clBtnFace));
        p.setPen(ToQColor(clWindowText));
        p.setFont(grid_->font());
        const QRect t = r.adjusted(6, 2, -6, 0);
        p.drawText(t, (col == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, grid_->Cell(col, row));
    });
    if (auto* lay = qobject_cast<QGridLayout*>(layout())) {
        // Placed on a new last row spanning every column, so the grid sits below all the dialog's
        // own controls.
        lay->addWidget(grid_, lay->rowCount(), 0, 1, lay->columnCount());
    }
    // The file list's size, type and date columns as wide as their texts;
    // the name column takes the rest of the list's width, also when the
    // dialog is enlarged.
    if (auto* list = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* h = list->header();
        h->setStretchLastSection(false);
        h->setSectionResizeMode(QHeaderView::ResizeToContents);
        h->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& f) {
        // Stored before the signal so a handler reading LastFileName already sees the new file.
        lastFile_ = f;
        emit OnSelectionChange(f);
    });
}

bool TOpenLogDialog::Execute() { return RunModal(this) == QDialog::Accepted; }

QString TOpenLogDialog::FileName() const {
    const QStringList files = selectedFiles();
    // Empty when nothing was selected.
    return files.isEmpty() ? QString() : files.first();
}

} // namespace qvx
