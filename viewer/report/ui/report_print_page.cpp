#include "report_print_page.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineScript>

#include <signal.h>

#include "report_print_scripts.h"
#include "report_printing.h"

namespace qvx {

void RunEventsUntil(const std::function<bool()>& done, int ms) {
    if (done()) return;
    QElapsedTimer t;
    t.start();
    // Wakes the wait for events now and then.
    QTimer look;
    look.start(20);
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

TReportPrintPage::TReportPrintPage(QWebEngineProfile* profile, std::shared_ptr<TReportUrlFilter> filter,
                                   const QString& path, TEvents events)
    : filter_(std::move(filter)), events_(std::move(events)), page_(std::make_unique<TReportPage>(profile)) {
    TReportPage* page = page_.get();
    page->SetOwnFile(path);
    page->setUrlRequestInterceptor(filter_.get());
    LockDownReportPage(page);
    // A browser process that ends (out of memory with a very large report)
    // is told, also between passes, while the page is kept loaded for the
    // next.
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                         processEnded_.start();
                         if (!ended_ && events_.ProcessEnded) events_.ProcessEnded();
                     });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [this](bool ok) {
        if (ended_ || loadTold_) return;
        loadTold_ = true;
        loaded_ = ok;
        if (events_.Loaded) events_.Loaded(ok);
    });
    page->load(QUrl::fromLocalFile(path));
}

TReportPrintPage::~TReportPrintPage() {
    // The page's answers that come while it goes (the browser gives the
    // pending ones then) find it ended.
    End();
    if (!Gone()) RunEventsUntil([this] { return Gone(); }, kEndWaitMs);
    // Nor may the page go before the browser has taken its print up: as
    // long as its process lives, it waits for that process to run again
    // (stopped, or swapped out), and then once more for its print.
    if (printing_ && !printTaken_ && !processEnded_.isValid()) {
        RunEventsUntil([this] { return printTaken_ || processEnded_.isValid(); }, kTakeUpWaitMs);
        if (!Gone()) RunEventsUntil([this] { return Gone(); }, kEndWaitMs);
    }
    going_ = true;
    page_.reset();
}

void TReportPrintPage::RunScript(const QString& script) {
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld, [this](const QVariant& value) {
        if (!ended_ && events_.Answered) events_.Answered(ScriptAnswer(value));
    });
}

void TReportPrintPage::Print(const QPageLayout& layout) {
    printing_ = true;
    printTaken_ = false;
    const int print = ++prints_;
    page_->printToPdf(
        [this](const QByteArray& pdf) {
            printing_ = false;
            if (!ended_ && events_.Printed) events_.Printed(pdf);
        },
        layout);
    // The browser takes a print up with the page's process in a few
    // exchanges, before and after which that process may end; in between,
    // its end stops the program. The answer of a script asked after the
    // print comes back after them.
    // (An answer given as the page or its process goes is empty.)
    page_->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [this, print](const QVariant& v) {
        if (going_ || print != prints_ || !v.isValid()) return;
        printTaken_ = true;
        page_->SetProcessMayEnd(ended_);
        if (endWanted_) endProcess();
    });
}

void TReportPrintPage::End(bool endProcess) {
    if (ended_) return;
    ended_ = true;
    page_->SetProcessMayEnd(!printing_ || printTaken_);
    if (endProcess && printing_) {
        endWanted_ = true;
        if (printTaken_) this->endProcess();
    }
}

void TReportPrintPage::endProcess() {
    endWanted_ = false;
    if (!printing_ || processEnded_.isValid()) return;
    // A process that serves another page too is left: the page then goes
    // once its print has answered.
    const qint64 pid = page_->renderProcessPid();
    if (TReportPage::ProcessMayEnd(pid)) ::kill(pid_t(pid), SIGKILL);
}

bool TReportPrintPage::Gone() const {
    return ended_ && (!printing_ || (processEnded_.isValid() && processEnded_.elapsed() >= kPrintTidyMs));
}

} // namespace qvx
