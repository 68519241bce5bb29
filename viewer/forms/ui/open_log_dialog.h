// TOpenLogDialog: the open dialog with a preview grid of the selected log's
// information rows below the file list.
#pragma once

#include <QFileDialog>

namespace qvx {

class TMyStringGrid;

class TOpenLogDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TOpenLogDialog(QWidget* parent = nullptr);

    TMyStringGrid* InfoGrid() const { return grid_; }
    // The file last selected in the dialog.
    const QString& LastFileName() const { return lastFile_; }
    void SetLastFileName(const QString& f) { lastFile_ = f; }

    // Shows the dialog; true on OK.
    bool Execute();
    // The file chosen with OK.
    QString FileName() const;

signals:
    void OnSelectionChange(const QString& fileName);

private:
    TMyStringGrid* grid_;
    QString lastFile_;
};

} // namespace qvx
