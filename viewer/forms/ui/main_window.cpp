/*
 * The program's main window, which shows one log at a time. The constructor builds the actions,
 * the toolbar with its recent-files pop-up, and the long-term and operating views. It then wires
 * the history, the open dialog and file drops to OpenLog, and ends in the no-log state through
 * CloseLog. OpenLog is the single way in: it closes the current log, checks the path, may pass a
 * dump through the converter and resolve a folder to its root file, then LoadLog fills the grids
 * from doc_ before showLogView reveals them. UpdateActions sets the buttons from what is visible.
 * widenLeftPanel, applyLeftWidth and the splitter's resize filter share leftWanted_ to size the
 * left panel.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "about_box.h"
#include "app_icons.h"
#include "bar_chart.h"
#include "chart_font.h"
#include "data_chart.h"
#include "data_chart_page.h"
#include "draw_panel.h"
#include "dump_conversion.h"
#include "explorer_drop.h"
#include "frame_load.h"
#include "frame_table.h"
#include "globals.h"
#include "grid_filter_frame.h"
#include "history_files.h"
#include "main_window_logic.h"
#include "message_boxes.h"
#include "messages.h"
#include "termination_signals.h"
#include "modal_runner.h"
#include "my_page_control.h"
#include "my_string_grid.h"
#include "open_log_dialog.h"
#include "open_preview.h"
#include "paint_splitter.h"
#include "qt_color.h"
#include "report_support.h"
#include "settings_dialog.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "simple_table.h"
#include "plain_text.h"

namespace qvx {

namespace {

// Turns the UTF-8 literals used for captions, here and in msg, into QString.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// The hint strings passed here are written as "short|long", and some have no bar; the two parts
// SplitHint returns go to the tool tip and the status tip.
void SetHint(QAction* a, const QString& hint) {
    const THint h = SplitHint(hint);
    a->setToolTip(h.ToolTip);
    a->setStatusTip(h.StatusTip);
}

// The error box of a failure the program has no message of its own for
// (the failure's own text), captioned as every other box.
void ShowStandardError(const QString& text, QWidget* parent) {
    MessageBoxes().Show(parent, QString::fromUtf8(msg::kCaption), text, TMsgIcon::Error, TMsgButtons::Ok);
}

// Replaces the control's whole appearance with one built from these arguments. The corner radius
// is 8 only when rounded. The fonts set here are the control's own and are later replaced by the
// window font in applyWindowLook.
void SetupPageControl(TMyPageControl* pc, bool left, int border, int dx, int dy, int off, bool rounded,
                      TColor activeFill, TColor activeBorder, TColor inactiveFill, TColor inactiveBorder,
                      bool inactiveDraw, TColor background) {
    TpcAppearance a;
    a.SetBaseWhite(clBtnFace);
    a.SetClientBorderWidth(border);
    a.SettxtDX(dx);
    a.SettxtDY(dy);
    a.SettabOffset(off);
    a.SetRounded(rounded);
    a.SetRoundR(rounded ? 8 : 0);
    a.SetActivePageFont(pc->font());
    a.SetInactivePageFont(pc->font());
    a.SetActivePageColor(activeFill);
    a.SetActivePageBorderColor(activeBorder);
    a.SetInactivePageColor(inactiveFill);
    a.SetInactivePageBorderColor(inactiveBorder);
    a.SetInactivePageDraw(inactiveDraw);
    a.SetBackgroundColor(background);
    pc->SetTabsOnLeft(left);
    pc->SetAppearance(a);
    pc->SetOwnerDrawWindow(true);
}

// A two-column, one-row grid meant only for display, with no selection and no focus. Callers set
// the row count when they fill it, and FitGridColumns resizes the starting widths of 207 and 110
// after filling.
TMyStringGrid* MakeInfoGrid(QWidget* parent, const char* name) {
    auto* g = new TMyStringGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->SetColCount(2);
    g->SetRowCount(1);
    g->SetFixedRows(0);
    g->SetFixedCols(0);
    g->SetDefaultRowHeight(18);
    g->SetColWidth(0, 207);
    g->SetColWidth(1, 110);
    g->setShowGrid(true);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setFocusPolicy(Qt::NoFocus);
    return g;
}

} // namespace

// ---------------------------------------------------------------- creation

TfrmVadIdidev::TfrmVadIdidev(TSettingsFile& settings, const TAppPaths& paths, QWidget* parent)
    : QMainWindow(parent), settings_(settings), paths_(paths) {
    setObjectName(QStringLiteral("frmVadIdidev"));
    // A signal that ends the program ends it as a close does.
    auto* ends = new TTerminationSignals(this);
    // A termination signal ends the program through endBySignal.
    connect(ends, &TTerminationSignals::Arrived, this, &TfrmVadIdidev::endBySignal);
    // A settings file that cannot be written is said once per failure.
    settings_.SetOnWriteFailed([this](const QString& file, const QString& reason) {
        ShowErrorMessage(SettingsNotWrittenText(file, reason), this);
    });
    setWindowTitle(S(msg::kMainCaption));
    setWindowIcon(ProgramIcon());
    resize(1124, 798);
    setMinimumSize(800, 770);

    // The window's font: COMMON/Font when set, COMMON/FontSize (8 when
    // missing or not a number).
    QFont f = font();
    const QString fontName = settings_.ReadString(ini::kCommon, ini::kFont).trimmed();
    if (!fontName.isEmpty()) f.setFamily(fontName);
    int size = settings_.ReadInteger(ini::kCommon, ini::kFontSize, ini::kDefFontSize);
    // A size outside the minimum–maximum range falls back to the default, as a missing or
    // non-numeric value does.
    if (size < ini::kMinFontSize || size > ini::kMaxFontSize) size = ini::kDefFontSize;
    f.setPointSize(size);
    setFont(f);

    // The document reads the three masks; the converter is decided once.
    doc_ = std::make_unique<TLogDocument>(settings_, paths_);
    converter_ = std::make_unique<TDumpConverter>(settings_, paths_);
    // Color1 to Color4 fill colors_; the filters and the settings dialog work on this same array.
    for (int i = 0; i < 4; ++i)
        colors_[i] = settings_.ReadColor(ini::kColors, QStringLiteral("Color%1").arg(i + 1), ini::kDefColors[i]);

    // Order matters here: the toolbar and the history both use the actions and puHistory_ that
    // createActions makes, and CloseLog at the end needs every widget.
    createActions();
    createToolBar();
    createLogView();
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    // Recent files in the open button's menu, between "Закрыть лог" and "Выход".
    history_ = new THistoryFiles(this);
    history_->List.SetMaxItems(4);
    history_->List.IniKey = S(ini::kHistoryFiles);
    history_->List.ShowFullPath = false;
    history_->List.FileMustExist = true;
    history_->List.ShowNumber = false;
    history_->Separator = TSeparatorStyle::sepBoth;
    history_->SetIniFile(&settings_);
    history_->SetParentPopupMenu(puHistory_);
    // Position 2 counts the pop-up's own actions, so the entries go after "Открыть" and "Закрыть
    // лог" and above "Выход", with a separator on each side.
    history_->SetPosition(2);
    connect(history_, &THistoryFiles::OnClickHistoryItem, this,
            [this](QObject*, QAction*, const QString& name) { OpenLog(name); });
    history_->RebuildMenu();

    // Open dialog: a filter for archives and dumps, one for the root files of
    // folder logs; initial folder RootDir.
    openDialog_ = new TOpenLogDialog(this);
    const QString am = doc_->ArchiveMask(), dm = doc_->DumpMask();
    openDialog_->setNameFilters({QStringLiteral("Файлы %1 (%2 %3)").arg(S(msg::kCaption), am, dm),
                                 QStringLiteral("Файлы лога (%1)").arg(doc_->RootMask())});
    const QString rootDir = settings_.ReadString(ini::kFileSystem, ini::kRootDir).trimmed();
    // An empty RootDir leaves the dialog's starting folder as it is.
    if (!rootDir.isEmpty()) openDialog_->setDirectory(rootDir);
    // Each selection in the dialog refills its preview grid through PreviewLog.
    connect(openDialog_, &TOpenLogDialog::OnSelectionChange, this, &TfrmVadIdidev::PreviewLog);

    // Files dropped from a file manager.
    drop_ = new TExplorerDrop(this);
    drop_->SetAllowFolders(true);  // a folder log opens through its root file
    drop_->SetDestinationControl(this);
    drop_->SetEnabled(true);
    connect(drop_, &TExplorerDrop::OnDropped, this,
            [this](QObject*, const QStringList& files, int count, int, int) {
                // When several files are dropped, only the first one is opened.
                if (count >= 1) OpenLog(files.first());
            });

    applyWindowLook();
    ApplyShowAdditional();
    // The report window, "Новый" and the print actions.
    InstallReports(this);
    // Puts the window into the no-log state: view hidden, close disabled, caption reset and action
    // states computed.
    CloseLog();
}

TfrmVadIdidev::~TfrmVadIdidev() {
    settings_.SetOnWriteFailed({});
    // The frames hold no reference into the document; free them first.
    for (QWidget* t : tabs_) delete t;
    tabs_.clear();
    frames_.clear();
}

QWidget* TfrmVadIdidev::Panel1() const { return panel1_; }

void TfrmVadIdidev::createActions() {
    // Adding each action to the window makes its short cut work even when the action has no
    // toolbar button, as with "Выход".
    auto make = [this](const char* name, const char* caption, TAppImage image, const QKeySequence& key) {
        auto* a = new QAction(AppActionIcon(image), S(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        addAction(a);
        return a;
    };
    aFileOpenLog_ = make("aFileOpenLog", "Открыть", TAppImage::Open, QKeySequence(Qt::CTRL | Qt::Key_O));
    aFileClose_ = make("aFileClose", "Закрыть лог", TAppImage::CloseLog, QKeySequence(Qt::CTRL | Qt::Key_F4));
    aReport_ = make("aReport", "Отчеты", TAppImage::Reports, QKeySequence(Qt::CTRL | Qt::Key_P));
    aReportNew_ = make("aReportNew", "Новый", TAppImage::ReportNew, QKeySequence());
    aSettings_ = make("aSettings", "Настройки", TAppImage::Settings, QKeySequence(Qt::CTRL | Qt::Key_N));
    aFileExit_ = make("aFileExit", "Выход", TAppImage::Exit, QKeySequence(Qt::CTRL | Qt::Key_X));
    aAbout_ = make("aAbout", "О программе...", TAppImage::About, QKeySequence(Qt::Key_F1));
    aReportPageSetup_ = make("aReportPageSetup", "Страница", TAppImage::PageSetup, QKeySequence());
    aReportPreview_ = make("aReportPreview", "Просмотр", TAppImage::Preview, QKeySequence());
    aReportPrint_ = make("aReportPrint", "Печать", TAppImage::Print, QKeySequence());
    // The "tag" property chooses what aReportExecute shows: 1 shows the log view, any other value
    // the report window. UpdateActions later sets it from ComputeActionStates.
    aReport_->setProperty("tag", 0);

    SetHint(aReportNew_, S("Новый отчет|Создать файл отчета"));
    SetHint(aSettings_, S("Настройки|Настройки программы"));
    SetHint(aFileExit_, S("Выход|Закрыть программу"));
    SetHint(aReportPageSetup_, S("Параметры страницы"));
    SetHint(aReportPreview_, S("Предварительный просмотр"));
    SetHint(aReportPrint_, S("Печать отчета"));

    connect(aFileOpenLog_, &QAction::triggered, this, &TfrmVadIdidev::aFileOpenLogExecute);
    connect(aFileClose_, &QAction::triggered, this, &TfrmVadIdidev::aFileCloseExecute);
    connect(aReport_, &QAction::triggered, this, &TfrmVadIdidev::aReportExecute);
    connect(aSettings_, &QAction::triggered, this, &TfrmVadIdidev::aSettingsExecute);
    // Exit goes through close(), so the exit question in closeEvent still applies.
    connect(aFileExit_, &QAction::triggered, this, &QWidget::close);
    connect(aAbout_, &QAction::triggered, this, &TfrmVadIdidev::aAboutExecute);

    // The pop-up's three fixed actions; the recent files are inserted between the second and the
    // third.
    puHistory_ = new QMenu(this);
    puHistory_->setObjectName(QStringLiteral("puHistory"));
    puHistory_->addAction(aFileOpenLog_);
    puHistory_->addAction(aFileClose_);
    puHistory_->addAction(aFileExit_);
}

void TfrmVadIdidev::createToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setStyleSheet(QStringLiteral("QToolButton { min-width: 58px; min-height: 48px; }"));
    addToolBar(Qt::TopToolBarArea, toolBar_);

    toolBar_->addAction(aFileOpenLog_);
    // A split button: clicking it runs "Открыть", and its arrow opens the pop-up with the history.
    if (auto* b = qobject_cast<QToolButton*>(toolBar_->widgetForAction(aFileOpenLog_))) {
        b->setMenu(puHistory_);
        b->setPopupMode(QToolButton::MenuButtonPopup);
    }
    toolBar_->addAction(aFileClose_);
    toolBar_->addSeparator();
    toolBar_->addAction(aReport_);
    // These two separators are kept so UpdateActions can hide them together with the report
    // actions they frame.
    sepReportNew_ = toolBar_->addSeparator();
    toolBar_->addAction(aReportNew_);
    sepReportTools_ = toolBar_->addSeparator();
    toolBar_->addAction(aReportPageSetup_);
    toolBar_->addAction(aReportPreview_);
    toolBar_->addAction(aReportPrint_);
    toolBar_->addSeparator();
    toolBar_->addAction(aSettings_);
    toolBar_->addAction(aAbout_);
    // "Выход" has no button of its own: its menu entry and short cut remain.
}

void TfrmVadIdidev::createLogView() {
    central_ = new QWidget(this);
    auto* cl = new QVBoxLayout(central_);
    cl->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central_);

    panel1_ = new QScrollArea(central_);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setWidgetResizable(true);
    panel1_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("Panel1Client"));
    // Both the content widget and the scroll viewport are filtered, so a double-click anywhere in
    // the empty area (no log shown) reaches eventFilter.
    content->installEventFilter(this);
    panel1_->viewport()->installEventFilter(this);
    auto* pl = new QVBoxLayout(content);
    pl->setContentsMargins(0, 0, 0, 0);
    panel1_->setWidget(content);
    cl->addWidget(panel1_);

    pcMain_ = new TMyPageControl(content);
    pcMain_->setObjectName(QStringLiteral("pcMain"));
    pl->addWidget(pcMain_);

    // Long-term view: information panel on the left, long-term tabs on the right.
    auto* tsLogList = new QWidget();
    tsLogList->setObjectName(QStringLiteral("tsLogList"));
    auto* ll = new QHBoxLayout(tsLogList);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* sp1 = new TPaintSplitter(Qt::Horizontal, tsLogList);
    splitter1_ = sp1;
    sp1->setObjectName(QStringLiteral("Splitter1"));
    sp1->setHandleWidth(4);
    sp1->setChildrenCollapsible(false);
    ll->addWidget(sp1);

    pnlLeft_ = new TDrawPanel(sp1);
    pnlLeft_->setObjectName(QStringLiteral("pnlLeft"));
    auto* lv = new QVBoxLayout(pnlLeft_);
    lv->setContentsMargins(0, 0, 1, 1);
    lv->setSpacing(0);
    lblSpace_ = new QLabel(pnlLeft_);
    lblSpace_->setObjectName(QStringLiteral("lblSpace"));
    // Starts at 0. fillLongTerm sets it to the height of the long-term tab strip, so the left
    // panel's grids start level with the right side's pages.
    lblSpace_->setFixedHeight(0);
    lv->addWidget(lblSpace_);
    lv->addSpacing(5);
    auto* sp2 = new TPaintSplitter(Qt::Vertical, pnlLeft_);
    splitter2_ = sp2;
    sp2->setObjectName(QStringLiteral("Splitter2"));
    sp2->setHandleWidth(5);
    sp2->setChildrenCollapsible(false);
    lv->addWidget(sp2, 1);

    pcCommonInfo_ = new TMyPageControl(sp2);
    pcCommonInfo_->setObjectName(QStringLiteral("pcCommonInfo"));
    // No parent is given because addTab reparents the grid into the tab control.
    infoGrid_ = MakeInfoGrid(nullptr, "InfoGrid");
    pcCommonInfo_->addTab(infoGrid_, S("Кран   "));
    auto* prib = new QWidget();
    auto* pv = new QVBoxLayout(prib);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(2);
    pribInfoGrid_ = MakeInfoGrid(prib, "PribInfoGrid");
    pribInfoGrid_->SetRowCount(2);
    pv->addWidget(pribInfoGrid_, 1);
    auto* descrLabel = new QLabel(S("Описание прибора"), prib);
    pv->addWidget(descrLabel);
    memo_ = new QPlainTextEdit(prib);
    memo_->setObjectName(QStringLiteral("MemoDescription1"));
    memo_->setReadOnly(true);
    pv->addWidget(memo_, 1);
    pcCommonInfo_->addTab(prib, S("Прибор   "));

    auto* lliBox = new QWidget(sp2);
    auto* lb = new QVBoxLayout(lliBox);
    lb->setContentsMargins(2, 2, 2, 2);
    lb->setSpacing(2);
    lliLabel_ = new QLabel(lliBox);
    // The title of the main long-term table, as the log writes it.
    SetPlainText(lliLabel_);
    lliLabel_->setObjectName(QStringLiteral("LLILabel"));
    lliLabel_->setWordWrap(true);
    lb->addWidget(lliLabel_);
    lliGrid_ = MakeInfoGrid(lliBox, "LLIGrid");
    lliGrid_->SetAltBorder(true);
    lliGrid_->SetAltBorderColor(clGray);
    lb->addWidget(lliGrid_, 1);
    sp2->addWidget(pcCommonInfo_);
    sp2->addWidget(lliBox);
    sp2->setStretchFactor(0, 1);
    sp2->setStretchFactor(1, 1);

    pnlRight_ = new QWidget(sp1);
    pnlRight_->setObjectName(QStringLiteral("pnlRight"));
    pnlRight_->setAutoFillBackground(true);
    auto* rv = new QVBoxLayout(pnlRight_);
    rv->setContentsMargins(0, 0, 0, 0);
    pcLLItables_ = new TMyPageControl(pnlRight_);
    pcLLItables_->setObjectName(QStringLiteral("pcLLItables"));
    rv->addWidget(pcLLItables_);
    sp1->addWidget(pnlLeft_);
    sp1->addWidget(pnlRight_);
    // When the window is resized, the left panel keeps its width and the right panel takes the
    // change.
    sp1->setStretchFactor(0, 0);
    sp1->setStretchFactor(1, 1);
    // Each resize of the splitter reapplies the wanted left width in eventFilter.
    sp1->installEventFilter(this);
    // Once the user moves the splitter, the panel keeps the user's width.
    connect(sp1, &QSplitter::splitterMoved, this, [this]() { leftWanted_ = 0; });

    // Operating data: the data table, the overload table, the chart.
    auto* tsData = new QWidget();
    tsData->setObjectName(QStringLiteral("tsData"));
    auto* dl = new QVBoxLayout(tsData);
    dl->setContentsMargins(0, 0, 0, 0);
    pcGrids_ = new TMyPageControl(tsData);
    pcGrids_->setObjectName(QStringLiteral("pcGrids"));
    dl->addWidget(pcGrids_);
    dataFilter_ = new TfrmGridFilter(0);
    dataFilter_->setObjectName(QStringLiteral("DataGridFilter"));
    rstFilter_ = new TfrmGridFilter(1);
    rstFilter_->setObjectName(QStringLiteral("RstGridFilter"));
    for (TfrmGridFilter* f : {dataFilter_, rstFilter_}) {
        f->SetContext(doc_.get(), &settings_, &colors_, statusBar());
        // A filter's refresh request loads frames into that same filter's table.
        connect(f, &TfrmGridFilter::RefreshRequested, this, [this](TfrmGridFilter* fr) { btnGOClick(fr); });
    }
    pcGrids_->addTab(dataFilter_, S("Таблица данных   "));
    pcGrids_->addTab(rstFilter_, S("Таблица перегрузок   "));
    chartPage_ = new TDataChartPage();
    const int grafs = pcGrids_->addTab(chartPage_, S("Графики   "));
    // The chart tab stays hidden until the first data-table load draws a chart; CloseLog hides it
    // again.
    pcGrids_->setTabVisible(grafs, false);
    // Every load of the data table draws the chart anew.
    dataFilter_->Table().AddLoadedListener([this](const TFrameTable& t) { BuildDataChart(t); });

    pcMain_->addTab(tsLogList, S("Долговременная информация       "));
    pcMain_->addTab(tsData, S("Оперативная информация      "));
}

// The look of the document view: page controls, panels and splitters.
void TfrmVadIdidev::applyWindowLook() {
    SetupPageControl(pcMain_, true, 2, 4, 4, 2, true, Tint(32), Tint(8), Tint(32), Tint(32), true,
                     clAppWorkSpace);
    SetupPageControl(pcCommonInfo_, false, 0, 4, 2, -2, false, clWindow, Tint(30), Tint(30), Tint(30), false,
                     clBtnFace);
    SetupPageControl(pcLLItables_, false, 0, 4, 2, -2, false, clBtnFace, Tint(4), Tint(30), Tint(60), true,
                     Tint(32));
    SetupPageControl(pcGrids_, false, 0, 4, 3, -2, false, clBtnFace, Tint(0), Tint(16), Tint(48), true, Tint(32));
    // The window font goes to every page control, including the two inner controls of the filters,
    // replacing the fonts SetupPageControl set.
    for (TMyPageControl* pc : {pcMain_, pcCommonInfo_, pcLLItables_, pcGrids_, dataFilter_->PcCalFilt(),
                               rstFilter_->PcCalFilt()}) {
        pc->Appearance()->SetActivePageFont(font());
        pc->Appearance()->SetInactivePageFont(font());
    }
    // Only on the main control, a family named "DEFAULT", in any case, is replaced by Arial for
    // both its active and inactive pages.
    if (pcMain_->Appearance()->ActivePageFont().family().compare(QStringLiteral("DEFAULT"), Qt::CaseInsensitive) == 0) {
        QFont arial = pcMain_->Appearance()->ActivePageFont();
        arial.setFamily(QStringLiteral("Arial"));
        pcMain_->Appearance()->SetActivePageFont(arial);
        pcMain_->Appearance()->SetInactivePageFont(arial);
    }

    TpcAppearance* ci = pcCommonInfo_->Appearance();
    TpcAppearance* lt = pcLLItables_->Appearance();
    // Each side takes the background of the tab control it holds, so the left panel blends with
    // the common-info tabs and the right panel with the long-term tables.
    pnlLeft_->SetColor(ci->ResolveColor(ci->BackgroundColor()));
    QPalette pr = pnlRight_->palette();
    pr.setColor(QPalette::Window, lt->QtColor(lt->BackgroundColor()));
    pnlRight_->setPalette(pr);
    // The long-term grid is drawn in the active page colours of the common-info control, matching
    // its tabs.
    lliGrid_->SetColor(ci->ResolveColor(ci->ActivePageColor()));
    lliGrid_->SetAltBorderColor(ci->ResolveColor(ci->ActivePageBorderColor()));

    // Cells of the information grids: the grid's colour, the text 2 pixels
    // from the top and the grid's tag + 2 from the left.
    for (TMyStringGrid* g : {infoGrid_, pribInfoGrid_, lliGrid_}) {
        g->SetOnDrawCell([g](QPainter& p, int col, int row, const QRect& r) {
            p.fillRect(r, ToQColor(g->Color()));
            p.setPen(ToQColor(clWindowText));
            p.setFont(g->font());
            p.drawText(r.adjusted(g->Tag() + 2, 2, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       g->Cell(col, row));
        });
    }

    // Both splitters were created as TPaintSplitter in createLogView.
    auto* sp1 = static_cast<TPaintSplitter*>(splitter1_);
    auto* sp2 = static_cast<TPaintSplitter*>(splitter2_);
    // Tag holds the height of the long-term tab strip. Above it the handle takes the right panel's
    // background, below it the left panel's colour, with a border line at Tag and at the bottom.
    // With Tag 0 the whole handle is the left colour.
    sp1->SetOnPaint([this, sp1](QSplitterHandle* h, QPainter& p) {
        TpcAppearance* lt = pcLLItables_->Appearance();
        const int y = sp1->Tag;
        p.fillRect(QRect(0, 0, h->width(), y), lt->QtColor(lt->BackgroundColor()));
        p.fillRect(QRect(0, y, h->width(), h->height() - y), ToQColor(pnlLeft_->Color()));
        p.setPen(lt->QtColor(lt->ActivePageBorderColor()));
        p.drawLine(0, y, h->width(), y);
        p.drawLine(0, h->height() - 1, h->width(), h->height() - 1);
    });
    sp2->SetOnPaint([this](QSplitterHandle* h, QPainter& p) {
        TpcAppearance* lt = pcLLItables_->Appearance();
        p.fillRect(h->rect(), ToQColor(pnlLeft_->Color()));
        p.setPen(lt->QtColor(lt->ActivePageBorderColor()));
        p.drawLine(0, h->height() / 2, h->width(), h->height() / 2);
    });
    // The left panel draws its right and bottom borders and a top line at the same Tag height as
    // the handle, so the lines join into one frame under the tab strip. The strip above lblSpace_
    // gets the right side's background.
    connect(pnlLeft_, &TDrawPanel::OnDrawWindow, this, [this, sp1](QWidget* w, QPainter* p) {
        TpcAppearance* lt = pcLLItables_->Appearance();
        TpcAppearance* ci = pcCommonInfo_->Appearance();
        const int top = lblSpace_->height();
        p->fillRect(QRect(0, 0, w->width(), top), lt->QtColor(lt->BackgroundColor()));
        p->fillRect(QRect(0, top, w->width() - 1, 5), ci->QtColor(ci->BackgroundColor()));
        p->setPen(lt->QtColor(lt->ActivePageBorderColor()));
        const int y = sp1->Tag;
        const int r = w->width() - 1, b = w->height() - 1;
        p->drawLine(0, y, r, y);
        p->drawLine(r, y, r, b);
        p->drawLine(r, b, 0, b);
    });
}

// Returns the y just below the first long-term tab in the control's own coordinates, for example
// 24 when that tab's bottom is 23, or 0 when there are no tables.
int TfrmVadIdidev::tabBottomOfLongTerm() const {
    if (pcLLItables_->count() == 0) return 0;
    return pcLLItables_->TabRectInControl(0).bottom() + 1;
}

// ---------------------------------------------------------------- open road

void TfrmVadIdidev::OpenLog(const QString& path) {
    // The old log goes first, so a path that fails leaves nothing of it; the path enters the
    // history before it is checked.
    CloseLog();
    history_->AddFile(path);
    // A path that matches none of the masks of a log (a dump only with a
    // converter to hand it to) is no log: said, and no log view is shown.
    const bool dump = doc_->IsDumpPath(path);
    // A path is accepted when it is a folder, matches the root or archive mask, or is a dump while
    // a converter is configured. A dump with no converter is refused, and the text is told that it
    // is a dump.
    if (!QFileInfo(path).isDir() && !doc_->IsRootPath(path) && !doc_->IsArchivePath(path) &&
        !(dump && converter_->Configured())) {
        ShowErrorMessage(NotALogText(path, dump, doc_->ArchiveMask(), doc_->RootMask(), doc_->DumpMask()), this);
        return;
    }
    QString p = path;
    if (doc_->IsDumpPath(p) && converter_->Configured()) {
        // Hand the dump to the converter; with waiting, open the archive of
        // the dump's name it wrote. A failed conversion is told, and then
        // asked about as a failed open.
        const TDumpOpen d = ConvertDumpForOpen(this, *converter_, p, doc_->ArchiveMask());
        // close() may end the window, or leave it if the user declines in closeEvent; in both
        // cases an empty ArchivePath ends the open here.
        if (d.Failed) closeMainWindow();
        if (d.ArchivePath.isEmpty()) return;
        p = d.ArchivePath;
    }
    // A folder opens through its one root file; without one it is a missing file.
    const bool folder = QFileInfo(p).isDir();
    // A folder without a root file keeps its own path, and LoadLog still gets the folder.
    if (const QString root = folder ? doc_->FolderRootFile(p) : QString(); !root.isEmpty()) p = root;
    // A converted archive whose name does not match the archive mask is not loaded, yet the empty
    // view is still shown.
    if (folder || doc_->IsRootPath(p) || doc_->IsArchivePath(p)) {
        const TLoadLogOutcome out = LoadLog(p);
        // An archive that could not be read ends the open with its error.
        if (out.Result == TLoadLogResult::ArchiveError) return;
    }
    showLogView();
}

void TfrmVadIdidev::OpenLogOutOfReach(const QString& name) {
    CloseLog();
    ShowErrorMessage(S(msg::kNoFile) + name, this);
    closeMainWindow();
    showLogView();
}

void TfrmVadIdidev::OpenLogNotThere(const QString& name) {
    CloseLog();
    // Both messages go in one box, joined by "\n\r".
    ShowErrorMessage(S(msg::kNoFile) + name + QStringLiteral("\n\r") + S(msg::kNoSuchFile), this);
    closeMainWindow();
    showLogView();
}

// Setting the tag to 1 makes aReportExecute show panel1_, hide any report window and recompute the
// actions; "Закрыть лог" is enabled only when LoadLog kept a path.
void TfrmVadIdidev::showLogView() {
    pcMain_->show();
    pcMain_->setCurrentIndex(0);
    pcGrids_->setCurrentIndex(0);
    aFileClose_->setEnabled(!logPath_.isEmpty());
    aReport_->setProperty("tag", 1);
    aReportExecute();
}

TLoadLogOutcome TfrmVadIdidev::LoadLog(const QString& path) {
    statusBar()->clearMessage();
    // The path is set before loading, and both failure branches below clear it, so UpdateActions
    // sees no open log.
    logPath_ = path;
    clearLogGrids();
    const TLoadLogOutcome out = doc_->LoadLog(path);
    // A failure that closes the window: the message, then a close request through closeEvent.
    if (out.ClosesWindow()) {
        // Kept open by the user, the window shows the empty view of no log.
        logPath_.clear();
        ShowErrorMessage(out.Message, this);
        closeMainWindow();
        return out;
    }
    if (out.Result == TLoadLogResult::ArchiveError) {
        ShowStandardError(out.Message, this);
        logPath_.clear();
        return out;
    }
    // The grids fill in document order, and each part's warning box comes right before the part it
    // concerns.
    fillInfoGrid();
    if (!out.MissingMessage.isEmpty()) ShowErrorMessage(out.MissingMessage, this);
    if (!out.ParamMessage.isEmpty()) ShowErrorMessage(out.ParamMessage, this);
    if (!out.ParamNotice.isEmpty())
        MessageBoxes().Show(this, QString::fromUtf8(msg::kCaption), out.ParamNotice, TMsgIcon::Warning,
                            TMsgButtons::Ok);
    fillDeviceInfo();
    if (!out.LongTermMessage.isEmpty()) ShowErrorMessage(out.LongTermMessage, this);
    fillLongTerm();
    FitGridColumns(lliGrid_);
    // With atLeast set, the panel only grows. For example, columns of 150 and 90 give 268; a
    // current width of 300 stays, while 250 becomes 268.
    widenLeftPanel(infoGrid_->ColWidth(0) + infoGrid_->ColWidth(1) + 28, true);
    widenLeftPanel(lliGrid_->ColWidth(0) + lliGrid_->ColWidth(1) + 28, true);
    setWindowTitle(MainCaption(path));
    return out;
}

void TfrmVadIdidev::fillInfoGrid() {
    const QList<TInfoRow>& rows = doc_->InfoRows();
    infoGrid_->SetRowCount(std::max<int>(1, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        infoGrid_->SetCell(0, r, rows[r].Caption);
        infoGrid_->SetCell(1, r, rows[r].Value);
    }
    FitGridColumns(infoGrid_);
    // Without atLeast this sets the wanted width outright, even when it is smaller. LoadLog's
    // later calls then only widen it for the info and long-term grids.
    widenLeftPanel(infoGrid_->ColWidth(0) + infoGrid_->ColWidth(1) + 16, false);
}

void TfrmVadIdidev::fillDeviceInfo() {
    const TParamTable& p = doc_->Params();
    if (!p.IsEmpty()) {
        // At least one row is kept. An empty parameter table leaves the device grid as
        // clearLogGrids left it, but the filters still get their columns.
        pribInfoGrid_->SetRowCount(std::max<int>(1, int(p.DeviceRows.size())));
        for (int r = 0; r < p.DeviceRows.size(); ++r) {
            pribInfoGrid_->SetCell(0, r, p.DeviceRows[r].Caption);
            pribInfoGrid_->SetCell(1, r, p.DeviceRows[r].Value);
        }
        memo_->setPlainText(p.Description);
        FitGridColumns(pribInfoGrid_);
    }
    // The columns of both frame tables (a failed description leaves none).
    dataFilter_->SetupColumns(p);
    rstFilter_->SetupColumns(p);
}

void TfrmVadIdidev::fillLongTerm() {
    // A log without active data XML has no long-term part: the tab-strip spacer and the splitter's
    // Tag both go to 0, so the handle and left border draw with no strip.
    if (!doc_->DataXml().Active()) {
        lblSpace_->setFixedHeight(0);
        static_cast<TPaintSplitter*>(splitter1_)->Tag = 0;
        return;
    }
    const TLongTermData& lt = doc_->LongTerm();
    lliLabel_->setText(lt.LLITitle);
    lliGrid_->SetRowCount(std::max<int>(1, int(lt.LLIRows.size())));
    for (int r = 0; r < lt.LLIRows.size(); ++r) {
        lliGrid_->SetCell(0, r, lt.LLIRows[r].Caption);
        lliGrid_->SetCell(1, r, lt.LLIRows[r].Value);
    }
    for (int n = 0; n < lt.Tables.size(); ++n) {
        const TLongTermTable& t = lt.Tables[n];
        // Each table gets its own page and frame, recorded in tabs_ and frames_ so CloseLog can
        // remove and free them.
        auto* page = new QWidget();
        page->setObjectName(QStringLiteral("tbPage%1").arg(n));
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(0, 0, 0, 0);
        auto* frame = new TfrmSimpleTable(page);
        frame->setObjectName(QStringLiteral("tbFrame%1").arg(n));
        pl->addWidget(frame);
        pcLLItables_->addTab(page, t.Caption());
        tabs_ << page;
        frames_ << frame;
        frame->FillFromTable(t);
        if (frame->ShowsChart()) {
            SetChartFont(frame->LDChart()->chart(), font());
            frame->LDChart()->SetValueLabelFont(font());
        }
        // A table that could not be built is reported; the others still come.
        if (!t.Error.isEmpty()) ShowStandardError(t.Error, this);
    }
    for (int table : {0, 1}) {
        const TFileList& fl = doc_->FileList(table);
        (table == 0 ? dataFilter_ : rstFilter_)->SetupTimeRange(fl.RangeBegin, fl.RangeEnd, &fl);
    }
    // The tab bar is sized first so the tab rectangle measured next is current.
    pcLLItables_->Bar()->adjustSize();
    const int h = tabBottomOfLongTerm();
    lblSpace_->setFixedHeight(h);
    static_cast<TPaintSplitter*>(splitter1_)->Tag = h;
    splitter1_->update();
}

void TfrmVadIdidev::widenLeftPanel(int width, bool atLeast) {
    // value(0) gives 0 if the splitter has no sizes yet, so any positive width is then applied.
    const int current = leftWanted_ > 0 ? leftWanted_ : splitter1_->sizes().value(0);
    if (atLeast && current >= width) return;
    leftWanted_ = width;
    applyLeftWidth();
}

void TfrmVadIdidev::applyLeftWidth() {
    // Before the window is first laid out, total is 0 or less. The wanted width then stays pending
    // and is applied at the splitter's next Resize.
    const int total = splitter1_->width() - splitter1_->handleWidth();
    if (total <= 0 || leftWanted_ <= 0) return;
    // At least 50 px are left for the right panel. For example, with a total of 1000 and a wanted
    // width of 1200, the left gets 950 and the right 50.
    const int left = std::max(0, std::min(leftWanted_, total - 50));
    const QSignalBlocker block(splitter1_);
    splitter1_->setSizes({left, total - left});
}

void TfrmVadIdidev::clearLogGrids() {
    for (TMyStringGrid* g : {infoGrid_, pribInfoGrid_, lliGrid_}) {
        // One empty row each, the same shape MakeInfoGrid gives.
        g->SetRowCount(1);
        g->ClearRow(0);
    }
    memo_->clear();
    lliLabel_->clear();
}

void TfrmVadIdidev::CloseLog() {
    pcMain_->hide();
    // Nothing of the closed log stays, also when the next path is no log.
    clearLogGrids();
    dataFilter_->ClearTable();
    rstFilter_->ClearTable();
    // No period of the closed log either (the new-report wizard takes it).
    dataFilter_->SetupTimeRange(QDateTime(), QDateTime());
    rstFilter_->SetupTimeRange(QDateTime(), QDateTime());
    // Each page is taken out of the tab control before it is deleted; a page no longer in the
    // control is still deleted.
    for (QWidget* t : tabs_) {
        const int i = pcLLItables_->indexOf(t);
        if (i >= 0) pcLLItables_->removeTab(i);
        delete t;
    }
    tabs_.clear();
    frames_.clear();
    chartPage_->Clear();
    pcGrids_->setTabVisible(pcGrids_->indexOf(chartPage_), false);
    aFileClose_->setEnabled(false);
    setWindowTitle(S(msg::kMainCaption));
    logPath_.clear();
    // The documents and columns of the closed log are not kept for later use.
    doc_->Clear();
    // Runs last, after every part of the log's state has been cleared.
    UpdateActions();
}

void TfrmVadIdidev::btnGOClick(TfrmGridFilter* frame) {
    // "Обновить": the frames of the frame's window into its table.
    LoadFrames(this, *doc_, frame ? frame : (pcGrids_->currentWidget() == rstFilter_ ? rstFilter_ : dataFilter_),
               pcGrids_);
}

QWidget* TfrmVadIdidev::DataChart() const { return chartPage_->DataChart(); }

void TfrmVadIdidev::BuildDataChart(const TFrameTable& table) {
    QStringList hints;
    // One hint per parameter column, in column order.
    for (const TParamColumn& c : doc_->Params().Columns) hints << c.Hint;
    const int pointSize = settings_.ReadInteger(ini::kCommon, ini::kGraphicPointSize, ini::kDefGraphicPointSize);
    chartPage_->LoadFromTable(table, hints, pointSize, font());
    pcGrids_->setTabVisible(pcGrids_->indexOf(chartPage_), true);
}

void TfrmVadIdidev::closeMainWindow() {
    // closeAccepted_ records whether close() went through, since closeEvent may refuse.
    closeAccepted_ = close();
}

void TfrmVadIdidev::endBySignal(int signal) {
    // Only the first signal acts; later ones change nothing.
    if (terminatedBy_ != 0) return;
    terminatedBy_ = signal;
    hide();
    // Every event loop running now ends, and so does any begun later on
    // the way out (a box that a loop's end brings).
    QCoreApplication::exit(128 + signal);
    // The timer is never stopped: every 50 ms it asks again, ending any event loop that opened
    // after the first request.
    auto* again = new QTimer(this);
    connect(again, &QTimer::timeout, this, [signal] { QCoreApplication::exit(128 + signal); });
    again->start(50);
}

// ---------------------------------------------------------------- actions

void TfrmVadIdidev::UpdateActions() {
    TActionInputs in;
    in.MainVisible = !pcMain_->isHidden();
    in.LogViewVisible = !panel1_->isHidden();
    in.ReportWindowExists = !reportWindow_.isNull();
    in.ReportWindowVisible = reportWindow_ && !reportWindow_->isHidden();
    in.ReportLoaded = reportWindow_ && reportWindow_->property("hasReport").toBool();
    in.LogOpen = !logPath_.isEmpty();
    const TActionStates s = ComputeActionStates(in);
    aFileClose_->setEnabled(s.CloseEnabled);
    aReportNew_->setVisible(s.ReportNewVisible);
    aReportNew_->setEnabled(s.ReportNewVisible);
    sepReportNew_->setVisible(s.ReportNewVisible);
    aReport_->setProperty("tag", s.ReportTag);
    aReport_->setText(s.ReportCaption);
    for (QAction* a : {aReportPageSetup_, aReportPreview_, aReportPrint_}) {
        a->setVisible(s.ReportToolsVisible);
        a->setEnabled(s.ReportToolsEnabled);
    }
    sepReportTools_->setVisible(s.ReportToolsVisible);
}

void TfrmVadIdidev::aReportExecute() {
    // Tag 1, or no report factory, shows the log view and hides the report window. Otherwise the
    // report window is shown, made on first use.
    if (aReport_->property("tag").toInt() == 1 || !reportFactory_) {
        panel1_->show();
        if (reportWindow_) reportWindow_->hide();
        setWindowTitle(MainCaption(logPath_));
    } else {
        if (!reportWindow_) {
            reportWindow_ = reportFactory_(this);
            // The report window is added to the central layout next to panel1_, and only one of
            // the two is visible at a time.
            if (reportWindow_) centralWidget()->layout()->addWidget(reportWindow_);
        }
        if (reportWindow_) {
            panel1_->hide();
            reportWindow_->show();
        }
    }
    UpdateActions();
}

void TfrmVadIdidev::ApplyShowAdditional() {
    // Only the value 1 shows the bottom panels; any other value hides them.
    const bool show = settings_.ReadInteger(ini::kCommon, ini::kShowAdditional, ini::kDefShowAdditional) == 1;
    dataFilter_->PnlBottom()->setVisible(show);
    // isVisibleTo gives the visibility set just above even while the window itself is hidden, so
    // the overload filter always follows the data filter.
    rstFilter_->PnlBottom()->setVisible(dataFilter_->PnlBottom()->isVisibleTo(dataFilter_));
}

void TfrmVadIdidev::aFileOpenLogExecute() {
    // The preview is filled from the last chosen file before the dialog opens, so it is not empty
    // at first.
    PreviewLog(openDialog_->LastFileName());
    if (openDialog_->Execute()) {
        const QString name = openDialog_->FileName();
        if (!name.isEmpty()) OpenLog(name);
    }
}

void TfrmVadIdidev::PreviewLog(const QString& fileName) {
    TMyStringGrid* g = openDialog_->InfoGrid();
    const QList<TInfoRow> rows = PreviewRows(fileName, doc_->ArchiveMask(), doc_->RootMask());
    // All kPreviewRows rows are written, and rows past the preview are blanked so no earlier
    // file's values remain.
    for (int r = 0; r < kPreviewRows; ++r) {
        g->SetCell(0, r, r < rows.size() ? rows[r].Caption : QString());
        g->SetCell(1, r, r < rows.size() ? rows[r].Value : QString());
    }
}

void TfrmVadIdidev::aSettingsExecute() {
    TfrmSettings dlg(settings_, colors_, font(), this);
    dlg.LoadFields();
    // Fields are saved only when the dialog is accepted; the bottom-panel setting is then read
    // again.
    if (RunModal(&dlg) == QDialog::Accepted) {
        dlg.SaveFields();
        ApplyShowAdditional();
    }
}

void TfrmVadIdidev::aAboutExecute() {
    TAboutBox box(font(), this);
    RunModal(&box);
}

void TfrmVadIdidev::Panel1DblClick() { aFileOpenLog_->trigger(); }

// ---------------------------------------------------------------- events

void TfrmVadIdidev::closeEvent(QCloseEvent* e) {
    // The question is asked only when COMMON asks for it; declining ignores the close, so
    // closeMainWindow records false.
    if (settings_.ReadBool(ini::kCommon, ini::kAskForExit, ini::kDefAskForExit)) {
        if (!AskOkCancel(QStringLiteral("Выход из программы"), QStringLiteral("Завершить работу с программой?"),
                         this)) {
            e->ignore();
            return;
        }
    }
    e->accept();
}

bool TfrmVadIdidev::eventFilter(QObject* o, QEvent* e) {
    // Reapplies the wanted left width whenever the splitter is resized.
    if (o == splitter1_ && e->type() == QEvent::Resize) applyLeftWidth();
    // A double-click opens the dialog only while no log view is shown, and the event is consumed.
    if (e->type() == QEvent::MouseButtonDblClick && pcMain_->isHidden() &&
        (o == panel1_->viewport() || o == panel1_->widget())) {
        Panel1DblClick();
        return true;
    }
    return QMainWindow::eventFilter(o, e);
}

} // namespace qvx
