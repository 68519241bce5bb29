// TfrmHTMLReport: the report window inside the main window. The list of
// reports of the reports folder on the left, the shown report on the right;
// deleting reports, page setup, print preview and printing. The browser
// runs no script, loads no plug-in and fetches nothing but local files.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

#include <QTemporaryDir>

#include "report_printing.h"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QProgressBar;
class QTimer;
class QWebEngineLoadingInfo;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QWebEngineProfile;
class QWebEngineView;

namespace qvx {

class TAppPaths;
class TBrowserWait;
class TPageSetupGuard;
class TReportPreview;
class TReportUrlFilter;
class TSettingsFile;

// The largest report the browser is given to show whole; a larger one is
// shown by its beginning of about this size, so that no report takes
// longer to show than the beginning of a larger one. A browser process
// takes some 300 times a report's size in memory and a time that grows
// faster than the size to show it (bench_report_show): at this size some
// seconds and about 500 MB, at 6 MiB half a minute or more and 2 GB.
inline constexpr qint64 kMaxShownReportBytes = qint64(1) << 20;

class TfrmHTMLReport : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool navigated READ Navigated)
    Q_PROPERTY(bool hasReport READ HasReport)
public:
    TfrmHTMLReport(TSettingsFile& settings, const TAppPaths& paths, QWidget* parent = nullptr);
    ~TfrmHTMLReport() override;

    QWidget* pnlReportCatalog() const { return pnlCatalog_; }
    QTreeWidget* lvReportDir() const { return lv_; }
    QSplitter* Splitter1() const { return splitter_; }
    QWebEngineView* WebBrowser() const { return web_; }
    QAction* N1() const { return n1_; }
    QAction* N2() const { return n2_; }
    bool Navigated() const { return navigated_; }
    // A report is shown, or being loaded to be shown: page setup, preview
    // and printing act on it (the last two once the browser has loaded it).
    bool HasReport() const { return !reportPath_.isEmpty(); }
    // The browser still loads the shown report.
    bool Loading() const { return loading_; }
    // While the browser loads a report for longer than a moment: how far
    // it has come.
    QProgressBar* pbReportLoad() const { return loadBar_; }
    // A print or preview is being made (the list opens nothing meanwhile,
    // and page setup, preview and print wait for it to end: they do
    // nothing).
    bool Printing() const { return printing_; }
    QString ReportsDir() const;
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return descending_; }

    // The list from the reports folder (then sorted as chosen).
    void FillReportList();
    // Shows a report file.
    void Navigate(const QString& path);
    // A report built from pages or style sheets that the log's sign.txt
    // does not list keeps a note (ReportHasSignatureNote): while it is
    // shown, a line or two above it say so; its printed pages carry it too.
    QLabel* lblSignatureNote() const { return note_; }
    // Above the report: that only its beginning is shown, a report too large
    // for the browser to show whole (printed and previewed whole all the
    // same).
    QLabel* lblShownPart() const { return shownPart_; }
    // A report larger than this is shown by its beginning of about this
    // size: as far as whole sheets reach when its sheets are known, or as
    // far as whole rows or elements do.
    void SetMaxShownReportBytes(qint64 bytes) { maxShown_ = bytes; }
    // The browser's document title, or its location when it has none, as a
    // caption takes it (its "[*]" shown as written).
    QString LocationName() const;

    // Handlers.
    void lvReportDirClick(QTreeWidgetItem* item);
    void lvReportDirColumnClick(int column);
    void N1Click();   // "Удалить выделенные"
    void N2Click();   // "Удалить все"
    // Page setup at once; preview and printing of a report the browser
    // still loads wait for the load (a progress with «Отмена»), then open.
    void PageSetup();
    void PrintPreview();
    void Print();

    // The shown report printed on paper of the given size: the browser's
    // PDF with the header and footer of the page setup.
    TReportPdf MakePrintPdf(const QPageLayout& paper);
    // The paper of the page setup: size and orientation chosen there (the
    // default printer's until then), its margins.
    QPageLayout PagePaper() const;
    // The shown report file (empty before the first navigation).
    QString ReportPath() const { return reportPath_; }
    TReportUrlFilter* UrlFilter() const { return filter_; }

Q_SIGNALS:
    // A navigation completed (the main window's caption follows).
    void NavigateComplete(const QString& locationName);
    // A report is given to the browser to show (the caption and the
    // buttons follow at once).
    void NavigateStarted(const QString& locationName);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void sortList();
    void deleteItems(bool selectedOnly);
    void applyPageSetup(QPrinter& printer) const;
    void printPdf(const QByteArray& pdf, QWidget* dialogParent);
    // "Страница" of the preview: the page setup, then the preview redrawn.
    void previewPageSetup(TReportPreview* preview);
    void showPrintError(const QString& text);
    // The browser's process of the shown report ended: said, and a new page
    // takes the place of the dead one for the next report.
    void rendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int code);
    void makePage();
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void loadEnded();
    // Waits while the browser loads the shown report; true when it has
    // loaded it (false: cancelled, the program quits, or its process ended).
    bool waitForLoad();
    // The file the view loads for the report: the report itself, or a copy
    // of its beginning when it is too large to show whole (empty when not
    // even that can be shown).
    QString shownFile(const QString& path);

    TSettingsFile& settings_;
    const TAppPaths& paths_;
    std::unique_ptr<TPageSetupGuard> pageSetup_;
    QWidget* pnlCatalog_ = nullptr;
    QTreeWidget* lv_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineProfile* printProfile_ = nullptr;
    TReportUrlFilter* filter_ = nullptr;
    QString reportPath_;
    QLabel* note_ = nullptr;
    QLabel* shownPart_ = nullptr;
    qint64 maxShown_ = kMaxShownReportBytes;
    // The copy of a report's beginning, beside nothing: what it asks for
    // is asked of the report's folder.
    QTemporaryDir shownCopies_;
    QString shownFile_;
    QWebEngineView* web_ = nullptr;
    TReportPage* page_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* n1_ = nullptr;
    QAction* n2_ = nullptr;
    // The paper size and orientation chosen in the page setup while the
    // window exists (invalid until then: the printer's own).
    QPageLayout paper_;
    int sortColumn_ = 1;
    bool descending_ = true;
    bool navigated_ = false;
    bool printing_ = false;
    // The load of the shown report: what was asked, whether it goes on, how
    // far it has come; the progress shown once it takes a while; the wait of
    // a print or preview for its end.
    QUrl loadUrl_;
    bool loading_ = false;
    int loadProgress_ = 0;
    QProgressBar* loadBar_ = nullptr;
    QTimer* loadBarDelay_ = nullptr;
    TBrowserWait* loadWait_ = nullptr;
    // When the list last saw Return or Enter released (the key event's
    // time): a press of the same time is the key's own repeat.
    quint64 enterReleasedAt_ = 0;
};

} // namespace qvx
