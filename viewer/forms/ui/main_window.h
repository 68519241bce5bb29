// TfrmVadIdidev: the main window. Shows one log at a time: the information
// grids, the long-term tables on their tabs, the data and overload tables.
// Every road into a log ends in OpenLog.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

#include "converter.h"
#include "log_document.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;

namespace qvx {

class TAppPaths;
class TDataChartPage;
class TFrameTable;
class TDrawPanel;
class TExplorerDrop;
class THistoryFiles;
class TMyPageControl;
class TMyStringGrid;
class TOpenLogDialog;
class TSettingsFile;
class TfrmGridFilter;
class TfrmSimpleTable;

class TfrmVadIdidev : public QMainWindow {
    Q_OBJECT
public:
    TfrmVadIdidev(TSettingsFile& settings, const TAppPaths& paths, QWidget* parent = nullptr);
    ~TfrmVadIdidev() override;

    // The single open entry: command line, open dialog, recent files, drop.
    void OpenLog(const QString& path);
    // A log the command line names by bytes that no file name here can
    // carry (StartupFile): told as a missing file, "Ошибка чтения файла "
    // and its name, and then as after any open whose file was missing.
    void OpenLogOutOfReach(const QString& name);
    // A log the command line names that is not there: told as a missing
    // file that does not exist ("Ошибка чтения файла ", its name, "Нет
    // такого файла или папки"), and then as after any open whose file was
    // missing.
    void OpenLogNotThere(const QString& name);
    // Reads the log at path into the view; the outcome as the document gave it.
    TLoadLogOutcome LoadLog(const QString& path);
    // Hides and empties the log view.
    void CloseLog();
    // The state of the actions (what the idle update did).
    void UpdateActions();
    // Bottom panels of the filter frames after COMMON/ShowAdditional.
    void ApplyShowAdditional();

    // A window asked to close by a failed open, and whether it did close.
    bool CloseWasAccepted() const { return closeAccepted_; }
    // The signal (SIGTERM, SIGINT, SIGHUP) that ended the window's program,
    // or 0. Such a signal ends it as a close does, without the exit
    // question: the window hides, and every event loop (the main loop, a
    // modal dialog's) ends; the program then frees the window and ends by
    // the signal (EndBySignal).
    int TerminatedBy() const { return terminatedBy_; }

    // Report window: made by the report part of the program when present.
    using TReportWindowFactory = std::function<QWidget*(TfrmVadIdidev*)>;
    void SetReportWindowFactory(TReportWindowFactory f) { reportFactory_ = std::move(f); }

    // --- parts of the window (for the program's other parts and the tests)
    TLogDocument& Document() { return *doc_; }
    TSettingsFile& Settings() const { return settings_; }
    const TAppPaths& Paths() const { return paths_; }
    const QString& LogPath() const { return logPath_; }
    TMyPageControl* pcMain() const { return pcMain_; }
    TMyPageControl* pcCommonInfo() const { return pcCommonInfo_; }
    TMyPageControl* pcLLItables() const { return pcLLItables_; }
    TMyPageControl* pcGrids() const { return pcGrids_; }
    TMyStringGrid* InfoGrid() const { return infoGrid_; }
    TMyStringGrid* PribInfoGrid() const { return pribInfoGrid_; }
    QPlainTextEdit* MemoDescription1() const { return memo_; }
    QLabel* LLILabel() const { return lliLabel_; }
    TMyStringGrid* LLIGrid() const { return lliGrid_; }
    TDrawPanel* pnlLeft() const { return pnlLeft_; }
    QWidget* Panel1() const;
    TfrmGridFilter* DataGridFilter() const { return dataFilter_; }
    TfrmGridFilter* RstGridFilter() const { return rstFilter_; }
    // "Обновить" of a filter frame (null: the frame of the active tab).
    void btnGOClick(TfrmGridFilter* frame = nullptr);
    QList<TfrmSimpleTable*> LongTermFrames() const { return frames_; }
    // The chart tab "Графики   " and its line chart (chart pictures of reports).
    TDataChartPage* ChartPage() const { return chartPage_; }
    QWidget* DataChart() const;
    THistoryFiles* HistoryFiles() const { return history_; }
    TExplorerDrop* ExplorerDrop() const { return drop_; }
    TOpenLogDialog* OpenDialog() const { return openDialog_; }
    QMenu* puHistory() const { return puHistory_; }
    QToolBar* ToolBar() const { return toolBar_; }
    const std::array<quint32, 4>& CellColors() const { return colors_; }
    const TDumpConverter& Converter() const { return *converter_; }
    QWidget* ReportWindow() const { return reportWindow_; }

    QAction* aFileOpenLog() const { return aFileOpenLog_; }
    QAction* aFileClose() const { return aFileClose_; }
    QAction* aReport() const { return aReport_; }
    QAction* aReportNew() const { return aReportNew_; }
    QAction* aSettings() const { return aSettings_; }
    QAction* aFileExit() const { return aFileExit_; }
    QAction* aAbout() const { return aAbout_; }
    QAction* aReportPageSetup() const { return aReportPageSetup_; }
    QAction* aReportPreview() const { return aReportPreview_; }
    QAction* aReportPrint() const { return aReportPrint_; }

    // Event handlers.
    void aFileOpenLogExecute();
    void aFileCloseExecute() { CloseLog(); }
    void aSettingsExecute();
    void aAboutExecute();
    void aReportExecute();
    void Panel1DblClick();
    // Fills the open dialog's preview for a file.
    void PreviewLog(const QString& fileName);
    // After a load of the data table: legend and chart from its rows, and
    // the chart tab shown.
    void BuildDataChart(const TFrameTable& table);

protected:
    void closeEvent(QCloseEvent* e) override;  // FormCloseQuery
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void createActions();
    void createToolBar();
    void createLogView();
    void applyWindowLook();
    void fillInfoGrid();
    void fillDeviceInfo();
    void fillLongTerm();
    void clearLogGrids();
    void closeMainWindow();
    void endBySignal(int signal);
    // The end of an open (all but a dump left to the converter and an
    // archive that could not be read): the log view shown, whatever the
    // load gave.
    void showLogView();
    void widenLeftPanel(int width, bool atLeast);
    void applyLeftWidth();
    int tabBottomOfLongTerm() const;

    TSettingsFile& settings_;
    const TAppPaths& paths_;
    std::unique_ptr<TLogDocument> doc_;
    std::unique_ptr<TDumpConverter> converter_;
    QString logPath_;
    std::array<quint32, 4> colors_{};
    bool closeAccepted_ = false;
    int terminatedBy_ = 0;
    int leftWanted_ = 0;
    TReportWindowFactory reportFactory_;
    QPointer<QWidget> reportWindow_;

    QToolBar* toolBar_ = nullptr;
    QMenu* puHistory_ = nullptr;
    QScrollArea* panel1_ = nullptr;
    QWidget* central_ = nullptr;
    TMyPageControl* pcMain_ = nullptr;
    TMyPageControl* pcCommonInfo_ = nullptr;
    TMyPageControl* pcLLItables_ = nullptr;
    TMyPageControl* pcGrids_ = nullptr;
    TMyStringGrid* infoGrid_ = nullptr;
    TMyStringGrid* pribInfoGrid_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QLabel* lliLabel_ = nullptr;
    QLabel* lblSpace_ = nullptr;
    TMyStringGrid* lliGrid_ = nullptr;
    TDrawPanel* pnlLeft_ = nullptr;
    QWidget* pnlRight_ = nullptr;
    QSplitter* splitter1_ = nullptr;
    QSplitter* splitter2_ = nullptr;
    TfrmGridFilter* dataFilter_ = nullptr;
    TfrmGridFilter* rstFilter_ = nullptr;
    QList<TfrmSimpleTable*> frames_;
    TDataChartPage* chartPage_ = nullptr;
    QList<QWidget*> tabs_;
    THistoryFiles* history_ = nullptr;
    TExplorerDrop* drop_ = nullptr;
    TOpenLogDialog* openDialog_ = nullptr;

    QAction* aFileOpenLog_ = nullptr;
    QAction* aFileClose_ = nullptr;
    QAction* aReport_ = nullptr;
    QAction* aReportNew_ = nullptr;
    QAction* aSettings_ = nullptr;
    QAction* aFileExit_ = nullptr;
    QAction* aAbout_ = nullptr;
    QAction* aReportPageSetup_ = nullptr;
    QAction* aReportPreview_ = nullptr;
    QAction* aReportPrint_ = nullptr;
    QAction* sepReportNew_ = nullptr;
    QAction* sepReportTools_ = nullptr;
};

} // namespace qvx
