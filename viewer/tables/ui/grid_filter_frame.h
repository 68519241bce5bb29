// TfrmGridFilter: the frame of the data table (Tag 0) or the overload table
// (Tag 1): the table, the filter panel on the right (time filter with its
// calendar and period pickers, value filters) and the detail panel at the
// bottom. The rows live in a TFrameTable; the grid shows them without
// keeping cells of its own. The rules are in the GUI-free classes beside
// (frame_filters.h, calendar_model.h); this frame wires them to widgets.
#pragma once

#include <QPointer>
#include <QDateTime>
#include <QWidget>

#include <array>

#include "calendar_model.h"
#include "frame_filters.h"
#include "frame_table.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPainter;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTableWidget;
class QToolButton;

namespace qvx {

class TMyPageControl;
class TMyStringGrid;
class TMyProfDateTimePicker;
class TSettingsFile;
class TLogDocument;
struct TParamTable;
class TfrmSearch;

class TfrmGridFilter : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGridFilter(int tag, QWidget* parent = nullptr);
    ~TfrmGridFilter() override;

    int Tag() const { return tag_; }

    // The rows of this table (charts and reports read them after a load).
    TFrameTable& Table() { return table_; }
    const TFrameTable& Table() const { return table_; }

    // What the frame needs of its window: the open log, the settings, the
    // four value colours (COLORS/Color1..4, $BBGGRR) and the status bar.
    void SetContext(TLogDocument* doc, TSettingsFile* settings, const std::array<quint32, 4>* colors,
                    QStatusBar* statusBar);

    TMyStringGrid* DataGrid() const { return grid_; }
    QWidget* PnlFilter() const { return pnlFilter_; }
    QWidget* PnlBottom() const { return pnlBottom_; }
    TMyPageControl* PcCalFilt() const { return pcCalFilt_; }
    QComboBox* CmbPrms() const { return cmbPrms_; }
    QComboBox* CmbFlags() const { return cmbFlags_; }
    QComboBox* CmbSelectPrm() const { return cmbSelectPrm_; }
    QPushButton* BtnRefresh() const { return btnRefresh_; }
    TMyProfDateTimePicker* CmbLocalBDate() const { return bDate_; }
    TMyProfDateTimePicker* CmbLocalEDate() const { return eDate_; }
    QRadioButton* RbLast2h() const { return rbLast2h_; }
    QRadioButton* RbCalendar() const { return rbCalendar_; }
    QRadioButton* RbPeriod() const { return rbPeriod_; }
    QCheckBox* ChkAnalog() const { return chkAnalog_; }
    QCheckBox* ChkDigital() const { return chkDigital_; }
    QLineEdit* EdtMinVal() const { return edtMin_; }
    QLineEdit* EdtMaxVal() const { return edtMax_; }
    QLineEdit* EdtMask() const { return edtMask_; }
    QTableWidget* BitMask() const { return bitMask_; }
    TMyStringGrid* GrdMonths() const { return grdMonths_; }
    TMyStringGrid* GrdDays() const { return grdDays_; }
    TMyStringGrid* GrdFlagList() const { return grdFlagList_; }
    QLabel* LblFlagTitle() const { return lblFlagTitle_; }
    QLabel* LblDate() const { return lblDate_; }
    QLabel* TbYear() const { return tbYear_; }
    QLabel* TbMonth() const { return tbMonth_; }
    QMenu* DataGridMenu() const { return menu_; }
    QAction* MnAddToRpt() const { return mnAddToRpt_; }
    QAction* MnExcludeRows() const { return mnExcludeRows_; }
    QAction* MnSearch() const { return mnSearch_; }
    QAction* MnSetCols() const { return mnSetCols_; }
    const TCalendarModel& Calendar() const { return calendar_; }

    // Table columns, headers, widths and the filter lists from the
    // parameter description; 2 rows, both empty.
    void SetupColumns(const TParamTable& params);
    // The two rows of an empty table, the header emptied too (closing a log).
    void ClearTable();
    // The rows only: the header row and one empty row (start of a load).
    void ResetRows();

    // Time range of the table's file list: pickers, period and calendar.
    void SetupTimeRange(const QDateTime& begin, const QDateTime& end, const TFileList* list = nullptr);
    const QDateTime& RangeBegin() const { return rangeBegin_; }
    const QDateTime& RangeEnd() const { return rangeEnd_; }
    const QDateTime& PeriodBegin() const { return periodBegin_; }
    const QDateTime& PeriodEnd() const { return periodEnd_; }

    // What a load takes from the frame.
    TTimeMode TimeMode() const;
    TTimeWindow LoadWindow() const;
    TValueFilter ValueFilter() const;

    // The grid after the table's rows changed (a load): row count, heights,
    // fitted and hidden columns, selection of (1, 1).
    void ShowLoadedRows(const QFont& font);
    // Hidden columns from INTERFACE/<title>DataGrid|RstGrid.
    void ApplyStoredColumns();
    // Fits every visible column to its texts (the longest of each column).
    void FitColumns();

    // Selection and report flags.
    int SelectedRow() const { return selectedRow_; }
    int AnchorRow() const { return anchorRow_; }
    int CurrentRow() const { return currentRow_; }
    void SelectCell(int col, int row, bool extend = false);
    bool IsRowFlagged(int row) const;
    void mnAddToRptClick();
    void mnExcludeRowsClick();
    // Enables "Убрать строки из отчета" as the menu opens.
    void DataGridMenuPopup();

    // Column setup and column search dialogs.
    void mnSetColsClick();
    void mnSearchClick();
    TfrmSearch* SearchDialog() const;

    // Value page handlers.
    void cmbPrmsChange();
    void cmbFlagsChange();
    void chkFilterDTClick();
    // Detail panel for the current cell.
    void DataGridClick();

    // Calendar.
    void SelectDayCell(int col, int row);
    void SelectMonthCell(int col, int row);
    void StepYear(int step);
    void StepMonth(int step);

    // Drawing of one table cell (public for tests that paint offscreen).
    void DataGridDrawCell(QPainter& p, int col, int row, const QRect& r);

signals:
    // "Обновить" (the button of the frame).
    void RefreshRequested(TfrmGridFilter* frame);

protected:
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The calendar grids and the filter panel sized from their contents and
    // the font (the reference sizes are those of an 8-point font at 96 dpi).
    void sizeFilterPanel();
    // The mouse over the fixed columns of the table: no hint there.
    void watchFixedColumns();
    void buildTimePage(QWidget* page);
    void buildValuePage(QWidget* page);
    void showCalendar();
    void rbCalendarClick();
    void onBeginPicked();
    void onEndPicked();
    void onMaskEdited(const QString& text);
    void onBitEdited(int row, int column);
    void fillBitEditor();
    void drawMonthCell(QPainter& p, int col, int row, const QRect& r);
    void drawDayCell(QPainter& p, int col, int row, const QRect& r);
    void drawFlagCell(QPainter& p, int col, int row, const QRect& r);
    void showHint(int col);
    TXmlElement paramOfColumn(int col) const;
    QString columnTitle(int col) const;

    int tag_;
    TFrameTable table_;
    TCalendarModel calendar_;
    TLogDocument* doc_ = nullptr;
    TSettingsFile* settings_ = nullptr;
    const std::array<quint32, 4>* colors_ = nullptr;
    QStatusBar* statusBar_ = nullptr;

    TMyStringGrid* grid_;
    QWidget* pnlFilter_;
    QWidget* pnlBottom_;
    TMyPageControl* pcCalFilt_;
    QComboBox* cmbPrms_ = nullptr;
    QComboBox* cmbFlags_ = nullptr;
    QComboBox* cmbSelectPrm_ = nullptr;
    QPushButton* btnRefresh_ = nullptr;
    TMyProfDateTimePicker* bDate_ = nullptr;
    TMyProfDateTimePicker* eDate_ = nullptr;
    QRadioButton* rbLast2h_ = nullptr;
    QRadioButton* rbCalendar_ = nullptr;
    QRadioButton* rbPeriod_ = nullptr;
    QLabel* tbYear_ = nullptr;
    QToolButton* btnPrev_ = nullptr;
    QToolButton* btnNext_ = nullptr;
    TMyStringGrid* grdMonths_ = nullptr;
    QLabel* tbMonth_ = nullptr;
    QToolButton* btnPrevMonth_ = nullptr;
    QToolButton* btnNextMonth_ = nullptr;
    TMyStringGrid* grdDays_ = nullptr;
    QLabel* lblDate_ = nullptr;
    QCheckBox* chkAnalog_ = nullptr;
    QCheckBox* chkDigital_ = nullptr;
    QLineEdit* edtMin_ = nullptr;
    QLineEdit* edtMax_ = nullptr;
    QLineEdit* edtMask_ = nullptr;
    QTableWidget* bitMask_ = nullptr;
    bool bitMaskLive_ = false;   // the bit editor's tag: edits change the mask
    QList<QWidget*> analogGroup_, digitalGroup_;
    QLabel* lblFlagTitle_ = nullptr;
    TMyStringGrid* grdFlagList_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* mnAddToRpt_ = nullptr;
    QAction* mnExcludeRows_ = nullptr;
    QAction* mnSearch_ = nullptr;
    QAction* mnSetCols_ = nullptr;
    QPointer<TfrmSearch> search_;  // gone when the dialog closes itself for good

    QDateTime rangeBegin_, rangeEnd_, periodBegin_, periodEnd_;
    int selectedRow_ = 0, anchorRow_ = 0, currentRow_ = 0;
    bool inPickerChange_ = false;
    bool resettingRows_ = false;   // rows cut back for a load: no cell selection meanwhile
    bool sizingPanel_ = true;   // no sizing until the constructor has built the panel
};

} // namespace qvx
