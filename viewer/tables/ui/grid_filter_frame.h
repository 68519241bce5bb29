// TfrmGridFilter: the frame of the data table (Tag 0) or the overload table
// (Tag 1): the table, the filter panel on the right and the detail panel at
// the bottom. This is the frame's shell: the columns and the filter lists as
// the parameter description sets them up; the frame load, the filters and
// the calendar are built on it.
#pragma once

#include <QDateTime>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace qvx {

class TMyPageControl;
class TMyStringGrid;
class TMyProfDateTimePicker;
struct TParamTable;

class TfrmGridFilter : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGridFilter(int tag, QWidget* parent = nullptr);

    int Tag() const { return tag_; }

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

    // Table columns, headers, widths and the filter lists from the
    // parameter description; 2 rows, both empty.
    void SetupColumns(const TParamTable& params);
    // The two rows of an empty table, every cell emptied.
    void ClearTable();

    // Time range of the table's file list.
    void SetupTimeRange(const QDateTime& begin, const QDateTime& end);
    const QDateTime& RangeBegin() const { return rangeBegin_; }
    const QDateTime& RangeEnd() const { return rangeEnd_; }

private:
    int tag_;
    TMyStringGrid* grid_;
    QWidget* pnlFilter_;
    QWidget* pnlBottom_;
    TMyPageControl* pcCalFilt_;
    QComboBox* cmbPrms_;
    QComboBox* cmbFlags_;
    QComboBox* cmbSelectPrm_;
    QPushButton* btnRefresh_;
    TMyProfDateTimePicker* bDate_;
    TMyProfDateTimePicker* eDate_;
    QDateTime rangeBegin_, rangeEnd_;
};

} // namespace qvx
