#include "report_window.h"

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "browser_wait.h"
#include "main_window_logic.h"
#include "globals.h"
#include "message_boxes.h"
#include "messages.h"
#include "modal_runner.h"
#include "page_setup.h"
#include "report_files.h"
#include "report_naming.h"
#include "report_preview.h"
#include "report_sheets.h"
#include "settings_file.h"
#include "viewer_locale.h"

namespace qvx {

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

enum : int { kPathRole = Qt::UserRole + 1, kKeyRole };

// A label of wrapped text as tall as its text is at its width: a label's
// own size hint takes a width of its own choosing, and four lines or more.
class TWrappedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return {QLabel::sizeHint().width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {QLabel::minimumSizeHint().width(), heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        if (e->oldSize().width() != e->size().width()) updateGeometry();
    }
};

// The print dialog for the printer; true when accepted. The dialog is
// gone before the print is made: the repeats of a key held down in it find
// no dialog to accept once more.
bool ChoosePrinter(QPrinter& printer, QWidget* parent) {
    QPrintDialog dlg(&printer, parent);
    return RunModal(&dlg) == QDialog::Accepted;
}

} // namespace

TfrmHTMLReport::TfrmHTMLReport(TSettingsFile& settings, const TAppPaths& paths, QWidget* parent)
    : QWidget(parent), settings_(settings), paths_(paths) {
    setObjectName(QStringLiteral("frmHTMLReport"));
    setWindowTitle(S("Формирование отчетов"));
    setMinimumSize(400, 300);
    // The printing values of reports while the window exists (FormCreate).
    pageSetup_ = std::make_unique<TPageSetupGuard>(settings_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Above the report: what the log's signature does not cover.
    note_ = new TWrappedLabel(this);
    note_->setObjectName(QStringLiteral("lblSignatureNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setText(QString::fromUtf8(msg::kReportPagesNotSigned));
    note_->setStyleSheet(QStringLiteral("QLabel { background: #fff4c2; color: #5a4500; padding: 4px; }"));
    // A line, two where the window is narrow: the report keeps the rest.
    note_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    note_->hide();
    layout->addWidget(note_);
    shownPart_ = new TWrappedLabel(this);
    shownPart_->setObjectName(QStringLiteral("lblShownPart"));
    shownPart_->setTextFormat(Qt::PlainText);
    shownPart_->setWordWrap(true);
    shownPart_->setStyleSheet(QStringLiteral("QLabel { background: #e4eefc; color: #1c3a66; padding: 4px; }"));
    // A line as the note above, two where the window is narrow.
    shownPart_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    shownPart_->hide();
    layout->addWidget(shownPart_);
    // While the browser loads a report for more than a moment: a line with
    // how far it has come (the report's first screen may show before).
    loadBar_ = new QProgressBar(this);
    loadBar_->setObjectName(QStringLiteral("pbReportLoad"));
    loadBar_->setRange(0, 100);
    loadBar_->setFormat(S("Отчет загружается: %p%"));
    loadBar_->setTextVisible(true);
    loadBar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    loadBar_->hide();
    layout->addWidget(loadBar_);
    loadBarDelay_ = new QTimer(this);
    loadBarDelay_->setSingleShot(true);
    loadBarDelay_->setInterval(400);
    connect(loadBarDelay_, &QTimer::timeout, this, [this] { loadBar_->setVisible(loading_); });
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(splitter_);

    pnlCatalog_ = new QWidget(splitter_);
    pnlCatalog_->setObjectName(QStringLiteral("pnlReportCatalog"));
    pnlCatalog_->setMinimumWidth(150);
    pnlCatalog_->setMaximumWidth(400);
    auto* cl = new QVBoxLayout(pnlCatalog_);
    cl->setContentsMargins(0, 0, 0, 0);
    lv_ = new QTreeWidget(pnlCatalog_);
    lv_->setObjectName(QStringLiteral("lvReportDir"));
    lv_->setColumnCount(2);
    lv_->setHeaderLabels({S("Имя"), S("Дата")});
    lv_->setRootIsDecorated(false);
    lv_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lv_->header()->setStretchLastSection(false);
    lv_->header()->resizeSection(1, 120);
    lv_->header()->setSectionsClickable(true);
    lv_->setContextMenuPolicy(Qt::CustomContextMenu);
    lv_->installEventFilter(this);
    cl->addWidget(lv_);

    menu_ = new QMenu(this);
    n1_ = menu_->addAction(S("Удалить выделенные"));
    n1_->setObjectName(QStringLiteral("N1"));
    n2_ = menu_->addAction(S("Удалить все"));
    n2_->setObjectName(QStringLiteral("N2"));

    // A browser of its own: no script, no plug-ins, no remote content.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::NoCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // Prints have a browser of their own: the browser never puts pages of
    // two profiles in one process, and a print cut short ends its pages'
    // processes, which the shown report's page never shares then.
    printProfile_ = new QWebEngineProfile(this);
    printProfile_->setHttpCacheType(QWebEngineProfile::NoCache);
    printProfile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    web_ = new QWebEngineView(splitter_);
    web_->setObjectName(QStringLiteral("WebBrowser"));
    // Local files only as far as the shown report's rules allow. The filter
    // is the shown page's alone: a print page has its own.
    filter_ = new TReportUrlFilter(profile_);
    makePage();
    splitter_->addWidget(pnlCatalog_);
    splitter_->addWidget(web_);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({300, 700});

    connect(lv_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { lvReportDirClick(item); });
    connect(lv_->header(), &QHeaderView::sectionClicked, this, &TfrmHTMLReport::lvReportDirColumnClick);
    connect(lv_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { menu_->popup(lv_->viewport()->mapToGlobal(p)); });
    connect(n1_, &QAction::triggered, this, &TfrmHTMLReport::N1Click);
    connect(n2_, &QAction::triggered, this, &TfrmHTMLReport::N2Click);
    // The browser's own part comes with the first page it shows.
    web_->installEventFilter(this);
}

void TfrmHTMLReport::makePage() {
    TReportPage* old = page_;
    // Owned by the window: the view would delete a page of its own while
    // the page still reports its end.
    page_ = new TReportPage(profile_, this);
    page_->setUrlRequestInterceptor(filter_);
    // No script, no plug-ins; windows-1251 where a report names no code page.
    LockDownReportPage(page_);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, &TfrmHTMLReport::rendererEnded);
    connect(page_, &QWebEnginePage::loadingChanged, this, &TfrmHTMLReport::loadingChanged);
    connect(page_, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (sender() != page_ || !loading_) return;
        loadProgress_ = progress;
        loadBar_->setValue(progress);
    });
    web_->setPage(page_);
    if (old) old->deleteLater();
}

void TfrmHTMLReport::loadingChanged(const QWebEngineLoadingInfo& info) {
    // The end of the load asked for last: an earlier one that it cut short
    // ends too, and says nothing of it.
    if (sender() != page_ || !loading_ || info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    if (info.url().adjusted(QUrl::RemoveFragment) != loadUrl_) return;
    loadEnded();
    navigated_ = true;
    Q_EMIT NavigateComplete(LocationName());
}

void TfrmHTMLReport::loadEnded() {
    loading_ = false;
    loadBarDelay_->stop();
    loadBar_->hide();
    if (loadWait_) loadWait_->Answer();
}

void TfrmHTMLReport::rendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int code) {
    if (sender() != page_) return;
    // The dead page is left behind; the next report gets a new one.
    const QString shown = QFileInfo(reportPath_).fileName();
    navigated_ = false;
    reportPath_.clear();
    if (loading_) loadEnded();
    makePage();
    QString why;
    switch (status) {
    case QWebEnginePage::KilledTerminationStatus: why = S("процесс браузера был остановлен"); break;
    case QWebEnginePage::CrashedTerminationStatus:
        why = S("процесс браузера завершился аварийно (возможно, отчету не хватило памяти)");
        break;
    default: why = S("процесс браузера завершился с кодом %1").arg(code); break;
    }
    showPrintError(S("Отчет не показан: ") + why + S(".\r\n") + shown +
                   S("\r\nВыберите отчет в списке, чтобы показать его снова."));
    Q_EMIT NavigateComplete(LocationName());
}

TfrmHTMLReport::~TfrmHTMLReport() {
    // The printing values from before the window (FormDestroy).
    pageSetup_.reset();
    // The page goes before its profile.
    delete web_;
    web_ = nullptr;
    delete page_;
    page_ = nullptr;
}

QString TfrmHTMLReport::ReportsDir() const { return qvx::ReportsDir(settings_, paths_); }

void TfrmHTMLReport::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FillReportList();
    sortColumn_ = 1;
    descending_ = true;
    sortList();
}

bool TfrmHTMLReport::eventFilter(QObject* o, QEvent* e) {
    if (o == web_ && e->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(e)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    }
    // The browser claims the editing keys (Ctrl+X cuts); a report cannot be
    // edited, so the short cuts of the program's window go first.
    if (e->type() == QEvent::ShortcutOverride && o != lv_ && o->isWidgetType() &&
        (o == web_ || static_cast<QWidget*>(o)->parentWidget() == web_)) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const QKeySequence pressed(k->keyCombination());
        for (const QAction* a : window()->actions())
            for (const QKeySequence& s : a->shortcuts())
                if (a->isEnabled() && s.matches(pressed) == QKeySequence::ExactMatch) {
                    e->ignore();
                    return true;
                }
    }
    // Enter opens the current report on its press: a release alone may be
    // what is left of a key that accepted a dialog, and so may its repeats.
    // A repeat comes as a release and a press of the same time, which a
    // busy program does not always see as a repeat.
    if (o == lv_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (e->type() == QEvent::KeyRelease) {
                enterReleasedAt_ = k->timestamp();
            } else {
                const bool repeat = k->isAutoRepeat() || (k->timestamp() != 0 && k->timestamp() == enterReleasedAt_);
                if (!repeat && lv_->currentItem()) lvReportDirClick(lv_->currentItem());
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void TfrmHTMLReport::FillReportList() {
    lv_->clear();
    const QLocale locale = ViewerLocale();
    for (const TReportEntry& r : ListReports(ReportsDir())) {
        auto* item = new QTreeWidgetItem(lv_);
        item->setText(0, r.Caption);
        item->setText(1, locale.toString(r.Modified, QLocale::ShortFormat));
        item->setData(0, kPathRole, r.Path);
        item->setData(0, kKeyRole, r.SortKey);
    }
    sortList();
}

void TfrmHTMLReport::sortList() {
    QList<QTreeWidgetItem*> items;
    while (lv_->topLevelItemCount() > 0) items << lv_->takeTopLevelItem(0);
    auto entry = [](const QTreeWidgetItem* i) {
        TReportEntry e;
        e.Caption = i->text(0);
        e.SortKey = i->data(0, kKeyRole).toString();
        return e;
    };
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int c = CompareReports(entry(a), entry(b), sortColumn_);
        return descending_ ? c > 0 : c < 0;
    });
    lv_->addTopLevelItems(items);
}

void TfrmHTMLReport::lvReportDirColumnClick(int column) {
    if (column == sortColumn_) {
        descending_ = !descending_;
    } else {
        sortColumn_ = column;
        descending_ = false;
    }
    sortList();
}

void TfrmHTMLReport::lvReportDirClick(QTreeWidgetItem* item) {
    // While a print is made the shown report stays.
    if (item && !printing_) Navigate(item->data(0, kPathRole).toString());
}

void TfrmHTMLReport::Navigate(const QString& path) {
    reportPath_ = path;
    note_->setVisible(ReportHasSignatureNote(path));
    TReportFileRules rules = TReportFileRules::ForReport(path);
    shownFile_ = shownFile(path);
    if (!shownFile_.isEmpty()) rules.AllowFile(shownFile_);
    filter_->SetRules(rules);
    const QUrl url = shownFile_.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl::fromLocalFile(shownFile_);
    page_->SetOwnFile(shownFile_);
    loadUrl_ = url;
    loading_ = true;
    loadProgress_ = 0;
    loadBar_->setValue(0);
    loadBarDelay_->start();
    web_->load(url);
    Q_EMIT NavigateStarted(LocationName());
}

QString TfrmHTMLReport::shownFile(const QString& path) {
    shownPart_->hide();
    const qint64 size = QFileInfo(path).size();
    if (size <= maxShown_) return path;
    const QString mb = QString::number(double(size) / (1 << 20), 'f', 1);
    QByteArray report;
    qint64 end = size;
    if (ReadRegularFile(path, kMaxPrintedReportSize, report) == TFileRead::Ok)
        end = ReportBeginning(report, LoadReportSheets(path, report), maxShown_);
    QString copy;
    if (end < report.size() && shownCopies_.isValid()) {
        // In a folder of its own: what it asks for beside it is asked of
        // the report's folder.
        copy = shownCopies_.path() + QStringLiteral("/shown/") + QFileInfo(path).fileName();
        QDir().mkpath(QFileInfo(copy).absolutePath());
        filter_->SetCopies(shownCopies_.path(), QFileInfo(path).absolutePath());
        QFile f(copy);
        if (!f.open(QIODevice::WriteOnly) || f.write(report.constData(), end) != end || !f.flush()) copy.clear();
    }
    if (!copy.isEmpty()) {
        shownPart_->setText(S("Отчет слишком велик, чтобы показать его целиком (%1 МБ): показано его начало. "
                              "«Просмотр» и «Печать» — весь отчет.")
                                .arg(mb));
    } else {
        shownPart_->setText(S("Отчет слишком велик, чтобы показать его (%1 МБ). Его можно напечатать; "
                              "если печать не удастся, сформируйте отчет за меньший интервал времени.")
                                .arg(mb));
    }
    shownPart_->show();
    return copy;
}

QString TfrmHTMLReport::LocationName() const {
    // The caption names the shown report: its title, as plain text, or its
    // file name; never what another page says.
    if (reportPath_.isEmpty()) return QString();
    const QUrl url = web_->url().adjusted(QUrl::RemoveFragment);
    const QString title = ReportTitleText(web_->title());
    // While a report loads, the title may still be the last one's.
    if (!loading_ && !shownFile_.isEmpty() && url == QUrl::fromLocalFile(shownFile_) && !title.isEmpty()) return title;
    return CaptionText(QFileInfo(reportPath_).fileName());
}

void TfrmHTMLReport::deleteItems(bool selectedOnly) {
    for (int i = lv_->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = lv_->topLevelItem(i);
        if (selectedOnly && !item->isSelected()) continue;
        DeleteReport(item->data(0, kPathRole).toString());
        delete lv_->takeTopLevelItem(i);
    }
}

void TfrmHTMLReport::N1Click() { deleteItems(true); }
void TfrmHTMLReport::N2Click() { deleteItems(false); }

void TfrmHTMLReport::applyPageSetup(QPrinter& printer) const {
    const TPageSetupValues v = ReadPageSetup(settings_);
    if (paper_.isValid()) {
        printer.setPageSize(paper_.pageSize());
        printer.setPageOrientation(paper_.orientation());
    }
    printer.setPageMargins(v.MarginsInch, QPageLayout::Inch);
}

void TfrmHTMLReport::PageSetup() {
    if (printing_) return;
    QPrinter printer(QPrinter::HighResolution);
    applyPageSetup(printer);
    QPageSetupDialog dlg(&printer, this);
    if (RunModal(&dlg) != QDialog::Accepted) return;
    // Paper and orientation kept by the window, the margins in the settings.
    const QPageLayout chosen = printer.pageLayout();
    paper_ = QPageLayout(chosen.pageSize(), chosen.orientation(), QMarginsF());
    TPageSetupValues v = ReadPageSetup(settings_);
    v.MarginsInch = chosen.margins(QPageLayout::Inch);
    WritePageSetup(settings_, v);
}

QPageLayout TfrmHTMLReport::PagePaper() const {
    QPrinter printer(QPrinter::HighResolution);
    applyPageSetup(printer);
    return printer.pageLayout();
}

TReportPdf TfrmHTMLReport::MakePrintPdf(const QPageLayout& paper) {
    TReportPrintInput in;
    in.ReportPath = reportPath_;
    in.Title = web_->title();
    in.Setup = ReadPageSetup(settings_);
    in.Paper = paper;
    if (ReportHasSignatureNote(reportPath_)) in.Note = QString::fromUtf8(msg::kReportPagesNotSigned);
    // The browser takes as long as it takes: the progress shows the parts
    // printed, and «Отмена» ends the wait.
    TBrowserWait wait;
    QProgressDialog progress(S("Подготовка отчета к печати..."), S("Отмена"), 0, 0, this);
    progress.setObjectName(QStringLiteral("PrintProgress"));
    progress.setWindowTitle(QStringLiteral("Quarvex 3"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // «Отмена» is pressed by a click, Space or Escape, not by Return or
    // Enter: the repeats of a key held down in the print dialog would press
    // it once the progress shows.
    for (QPushButton* button : progress.findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(&progress, &QProgressDialog::canceled, this, [&wait] { wait.Cancel(); });
    // The main window closed while the print goes on: the program quits, and
    // the print ends with it at once, not when the quit reaches the event
    // loop (the browser's work it waits for may never let it).
    connect(qApp, &QGuiApplication::lastWindowClosed, &progress, [&wait] {
        if (QGuiApplication::quitOnLastWindowClosed()) wait.Quitting();
    });
    wait.OnProgress = [&progress](const TBrowserWaitState& state) {
        if (progress.maximum() != state.Steps) progress.setMaximum(state.Steps);
        // setValue shows the window once its minimum duration has passed.
        progress.setValue(state.Done);
    };
    const bool wasPrinting = printing_;
    printing_ = true;
    TReportPdf pdf = MakeReportPdf(printProfile_, in, &wait);
    printing_ = wasPrinting;
    return pdf;
}

void TfrmHTMLReport::showPrintError(const QString& text) {
    MessageBoxes().Show(this, QStringLiteral("Quarvex 3"), text, TMsgIcon::Error, TMsgButtons::Ok);
}

void TfrmHTMLReport::printPdf(const QByteArray& pdf, QWidget* dialogParent) {
    QPrinter printer(QPrinter::HighResolution);
    applyPageSetup(printer);
    printer.setDocName(QFileInfo(reportPath_).completeBaseName());
    if (!ChoosePrinter(printer, dialogParent)) return;
    // Other paper or orientation chosen in the dialog: the pages made anew.
    const QPageLayout chosen = printer.pageLayout(), shown = PagePaper();
    TReportPdf remade;
    if (!chosen.pageSize().isEquivalentTo(shown.pageSize()) || chosen.orientation() != shown.orientation()) {
        remade = MakePrintPdf(chosen);
        if (!remade.Ok) {
            if (!remade.Cancelled) showPrintError(remade.Error);
            return;
        }
    }
    QString error;
    if (!PrintReportPdf(remade.Ok ? remade.Pdf : pdf, &printer, &error)) showPrintError(error);
}

bool TfrmHTMLReport::waitForLoad() {
    if (reportPath_.isEmpty()) return false;
    if (!loading_) return true;
    TBrowserWait wait;
    QProgressDialog progress(S("Отчет загружается..."), S("Отмена"), 0, 100, this);
    progress.setObjectName(QStringLiteral("LoadProgress"));
    progress.setWindowTitle(QStringLiteral("Quarvex 3"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    connect(&progress, &QProgressDialog::canceled, this, [&wait] { wait.Cancel(); });
    connect(qApp, &QGuiApplication::lastWindowClosed, &progress, [&wait] {
        if (QGuiApplication::quitOnLastWindowClosed()) wait.Quitting();
    });
    wait.OnProgress = [this, &progress](const TBrowserWaitState&) { progress.setValue(loadProgress_); };
    // The list opens nothing meanwhile: what is printed is what was shown.
    const bool wasPrinting = printing_;
    printing_ = true;
    loadWait_ = &wait;
    wait.Expect();
    if (loading_) wait.Wait();
    loadWait_ = nullptr;
    printing_ = wasPrinting;
    return !loading_ && !wait.Stopped() && !reportPath_.isEmpty();
}

void TfrmHTMLReport::PrintPreview() {
    if (printing_) return;
    if (!waitForLoad()) return;
    const TReleaseFreedMemory release;
    const TReportPdf pdf = MakePrintPdf(PagePaper());
    if (!pdf.Ok) {
        if (!pdf.Cancelled) showPrintError(pdf.Error);
        return;
    }
    TReportPreview dlg(pdf.Pdf, this);
    connect(&dlg, &TReportPreview::PrintRequested, this, [this, &dlg] { printPdf(dlg.Pdf(), &dlg); });
    connect(&dlg, &TReportPreview::PageSetupRequested, this, [this, &dlg] { previewPageSetup(&dlg); });
    RunModal(&dlg);
}

void TfrmHTMLReport::previewPageSetup(TReportPreview* preview) {
    auto same = [](const TPageSetupValues& a, const TPageSetupValues& b) {
        return a.Header == b.Header && a.Footer == b.Footer && a.MarginsInch == b.MarginsInch;
    };
    const TPageSetupValues setup = ReadPageSetup(settings_);
    const QPageLayout paper = PagePaper();
    PageSetup();
    if (same(setup, ReadPageSetup(settings_)) && paper.isEquivalentTo(PagePaper())) return;
    // The preview shows the pages as they now print.
    const TReportPdf pdf = MakePrintPdf(PagePaper());
    if (!pdf.Ok) {
        if (!pdf.Cancelled) showPrintError(pdf.Error);
        return;
    }
    preview->SetPdf(pdf.Pdf);
}

void TfrmHTMLReport::Print() {
    if (printing_) return;
    if (!waitForLoad()) return;
    const TReleaseFreedMemory release;
    QPrinter printer(QPrinter::HighResolution);
    applyPageSetup(printer);
    // The job's name, and the file a print to a file proposes.
    printer.setDocName(QFileInfo(reportPath_).completeBaseName());
    if (!ChoosePrinter(printer, this)) return;
    // The paper chosen in the dialog, the margins of the page setup.
    const TReportPdf pdf = MakePrintPdf(printer.pageLayout());
    if (pdf.Cancelled) return;
    QString error = pdf.Error;
    if (!pdf.Ok || !PrintReportPdf(pdf.Pdf, &printer, &error)) showPrintError(error);
}

} // namespace qvx
