// The style sheets of a report run while the program's window is served: a
// progress window ("Формирование отчета...") names the sheet being applied
// and how far the report has come, and «Отмена» ends the run (its process
// too); no report is then written. For kXslBlockMs the sheets are waited
// for as the rest of the report is made (the kits' sheets end by then);
// the window shows once they have taken kXslQuietMs, and until then the
// program draws but takes no input.
#pragma once

#include <QStringList>

#include "progress_window.h"
#include "report_engine.h"

class QLabel;

namespace qvx {

inline constexpr int kXslBlockMs = 100;
inline constexpr int kXslQuietMs = 300;

class TfrmXslProgress : public TProgressWithCancel {
    Q_OBJECT
public:
    explicit TfrmXslProgress(QWidget* parent = nullptr);

    // The job-th of jobs sheets (from 0) has begun.
    void ShowJob(int job, int jobs, const QString& name);

    QLabel* LblName() const { return lblName_; }
    QLabel* LblCount() const { return lblCount_; }

private:
    QLabel* lblName_;
    QLabel* lblCount_;
};

// Runs a report's style sheets on a thread of their own and waits for them
// with the program's events served, the progress window above parent. Made
// before the report's wizard is shown (on the program's main thread), it
// starts the report's style sheet process meanwhile.
class TXslProgressRunner : public IXslRunner {
public:
    explicit TXslProgressRunner(QWidget* parent);
    TXslRun Run(const TXslBatch& batch, const QStringList& names) override;

private:
    QWidget* parent_;
    TXslReadyProcess ready_;
};

} // namespace qvx
