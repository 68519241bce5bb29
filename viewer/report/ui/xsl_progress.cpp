#include "xsl_progress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "plain_text.h"

namespace qvx {

TfrmXslProgress::TfrmXslProgress(QWidget* parent) : TProgressWithCancel(parent) {
    setObjectName(QStringLiteral("frmXslProgress"));
    setWindowTitle(QStringLiteral("Формирование отчета..."));
    if (parent) setFont(parent->font());
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Таблица стилей"), this), 0, 0);
    // A sheet's name comes from the log: shown as it is, never as markup.
    lblName_ = new QLabel(this);
    SetPlainText(lblName_);
    lblName_->setObjectName(QStringLiteral("lblName"));
    g->addWidget(lblName_, 0, 1);
    lblCount_ = new QLabel(this);
    SetPlainText(lblCount_);
    lblCount_->setObjectName(QStringLiteral("lblCount"));
    g->addWidget(lblCount_, 1, 1);
    g->addWidget(btnCancel_, 2, 1, Qt::AlignRight);
    g->setColumnStretch(1, 1);
    // The run is asked once to end.
    connect(this, &TProgressWithCancel::CancelRequested, btnCancel_, [this]() { btnCancel_->setEnabled(false); });
    Place(330, 96);
}

void TfrmXslProgress::ShowJob(int job, int jobs, const QString& name) {
    lblName_->setText(QFontMetrics(font()).elidedText(name, Qt::ElideMiddle, 220));
    lblCount_->setText(QStringLiteral("%1 из %2").arg(job + 1).arg(jobs));
}

TXslProgressRunner::TXslProgressRunner(QWidget* parent) : parent_(parent), ready_(XslLimits()) {}

TXslRun TXslProgressRunner::Run(const TXslBatch& batch, const QStringList& names) {
    const TXslLimits limits = XslLimits();
    if (!QCoreApplication::instance()) return RunXslBatch(batch, limits, nullptr, {}, &ready_);
    TXslCancel cancel;
    TXslRun run;
    std::atomic<bool> done{false};
    QEventLoop loop;
    TfrmXslProgress progress(parent_);
    QObject::connect(&progress, &TProgressWithCancel::CancelRequested, [&cancel]() { cancel.Cancel(); });
    // The program quits: the sheets end with it.
    const QMetaObject::Connection quitting = QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&cancel]() { cancel.Cancel(); });
    // What the thread tells lands here, in this thread, while this object
    // lives; it goes before the window and the loop it reaches.
    QObject relay;
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    std::thread thread([&]() {
        run = RunXslBatch(
            batch, limits, &cancel,
            [&](int job, int jobs) {
                QMetaObject::invokeMethod(
                    &relay, [&progress, &names, job, jobs]() { progress.ShowJob(job, jobs, names.value(job)); },
                    Qt::QueuedConnection);
            },
            &ready_);
        {
            const std::lock_guard lock(doneMutex);
            done.store(true);
        }
        doneSignal.notify_all();
        QMetaObject::invokeMethod(&relay, [&loop]() { loop.quit(); }, Qt::QueuedConnection);
    });
    // The kits' sheets take a few milliseconds: they are waited for
    // without events, as the rest of the report is made.
    {
        std::unique_lock lock(doneMutex);
        doneSignal.wait_for(lock, std::chrono::milliseconds(kXslBlockMs), [&done]() { return done.load(); });
    }
    // A longer run ends without a window too; meanwhile the program draws
    // but takes no input.
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    quiet.start(kXslQuietMs - kXslBlockMs);
    if (!done.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    quiet.stop();
    if (!done.load()) {
        progress.show();
        loop.exec();
    }
    // The loop was left before the end (the program quits): the run ends now.
    if (!done.load()) cancel.Cancel();
    thread.join();
    progress.hide();
    QObject::disconnect(quitting);
    return run;
}

} // namespace qvx
