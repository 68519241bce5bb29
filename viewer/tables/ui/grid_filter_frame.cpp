#include "grid_filter_frame.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "date_time_picker.h"
#include "log_document.h"
#include "my_page_control.h"
#include "my_string_grid.h"

namespace qvx {

TfrmGridFilter::TfrmGridFilter(int tag, QWidget* parent) : QWidget(parent), tag_(tag) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);

    auto* left = new QVBoxLayout();
    left->setSpacing(2);
    grid_ = new TMyStringGrid(this);
    grid_->setObjectName(QStringLiteral("DataGrid"));
    grid_->SetDefaultRowHeight(22);
    grid_->SetAltBorder(true);
    grid_->SetAltBorderColor(clGray);
    grid_->SetColCount(2);
    grid_->SetRowCount(2);
    grid_->SetFixedRows(1);
    grid_->SetFixedCols(1);
    grid_->setEnabled(false);
    left->addWidget(grid_, 1);

    pnlBottom_ = new QWidget(this);
    pnlBottom_->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom_->setFixedHeight(80);
    auto* bottom = new QHBoxLayout(pnlBottom_);
    bottom->setContentsMargins(2, 2, 2, 2);
    auto* bottomLeft = new QVBoxLayout();
    cmbSelectPrm_ = new QComboBox(pnlBottom_);
    cmbSelectPrm_->setObjectName(QStringLiteral("cmbSelectPrm"));
    cmbSelectPrm_->addItem(QStringLiteral("Авто"));
    auto* flagTitle = new QLabel(QStringLiteral("Дополнительно"), pnlBottom_);
    flagTitle->setObjectName(QStringLiteral("lblFlagTitle"));
    bottomLeft->addWidget(flagTitle);
    bottomLeft->addWidget(cmbSelectPrm_);
    bottomLeft->addStretch(1);
    bottom->addLayout(bottomLeft);
    auto* flags = new TMyStringGrid(pnlBottom_);
    flags->setObjectName(QStringLiteral("grdFlagList"));
    flags->SetFixedRows(0);
    flags->SetFixedCols(0);
    flags->SetDefaultColWidth(150);
    flags->SetDefaultRowHeight(20);
    flags->setEnabled(false);
    bottom->addWidget(flags, 1);
    left->addWidget(pnlBottom_);
    outer->addLayout(left, 1);

    pnlFilter_ = new QGroupBox(QStringLiteral(" Фильтрация данных "), this);
    pnlFilter_->setObjectName(QStringLiteral("pnlFilter"));
    pnlFilter_->setFixedWidth(224);
    auto* fl = new QVBoxLayout(pnlFilter_);
    pcCalFilt_ = new TMyPageControl(pnlFilter_);
    pcCalFilt_->setObjectName(QStringLiteral("pcCalFilt"));
    auto* byTime = new QWidget();
    auto* tl = new QVBoxLayout(byTime);
    auto* rbLast2h = new QRadioButton(QStringLiteral("последние 2 часа работы"), byTime);
    rbLast2h->setObjectName(QStringLiteral("rbLast2h"));
    rbLast2h->setChecked(true);
    auto* rbCalendar = new QRadioButton(QStringLiteral("за сутки"), byTime);
    rbCalendar->setObjectName(QStringLiteral("rbCalendar"));
    auto* rbPeriod = new QRadioButton(QStringLiteral("за период"), byTime);
    rbPeriod->setObjectName(QStringLiteral("rbPeriod"));
    tl->addWidget(rbLast2h);
    tl->addWidget(rbCalendar);
    tl->addWidget(rbPeriod);
    bDate_ = new TMyProfDateTimePicker(byTime);
    bDate_->setObjectName(QStringLiteral("cmbLocalBDate"));
    eDate_ = new TMyProfDateTimePicker(byTime);
    eDate_->setObjectName(QStringLiteral("cmbLocalEDate"));
    for (auto* p : {bDate_, eDate_}) p->setDisplayFormat(QStringLiteral("dd MMM yyyyг HH:mm:ss"));
    tl->addWidget(new QLabel(QStringLiteral("с"), byTime));
    tl->addWidget(bDate_);
    tl->addWidget(new QLabel(QStringLiteral("по"), byTime));
    tl->addWidget(eDate_);
    tl->addStretch(1);
    auto* byValue = new QWidget();
    auto* vl = new QVBoxLayout(byValue);
    cmbPrms_ = new QComboBox(byValue);
    cmbPrms_->setObjectName(QStringLiteral("cmbPrms"));
    cmbFlags_ = new QComboBox(byValue);
    cmbFlags_->setObjectName(QStringLiteral("cmbFlags"));
    vl->addWidget(cmbPrms_);
    vl->addWidget(cmbFlags_);
    vl->addStretch(1);
    pcCalFilt_->addTab(byTime, QStringLiteral("По времени   "));
    pcCalFilt_->addTab(byValue, QStringLiteral("По значению   "));
    fl->addWidget(pcCalFilt_, 1);
    btnRefresh_ = new QPushButton(QStringLiteral("Обновить"), pnlFilter_);
    btnRefresh_->setObjectName(QStringLiteral("btnRefresh"));
    fl->addWidget(btnRefresh_);
    outer->addWidget(pnlFilter_);
}

void TfrmGridFilter::SetupColumns(const TParamTable& p) {
    const int cols = p.ColumnCount();
    grid_->SetRowCount(2);
    grid_->SetColCount(std::max(cols, 1));
    grid_->SetFixedRows(1);
    grid_->SetFixedCols(std::min(2, cols));
    grid_->ClearCells();
    for (int c = 0; c < cols; ++c) {
        const TParamColumn& col = p.Columns[c];
        grid_->SetCell(c, 0, col.Header);
        const int w = col.WidthFromHeader ? grid_->TextWidth(col.Header) + 8 : col.Width;
        grid_->SetColWidth(c, w);
    }
    cmbPrms_->clear();
    cmbPrms_->addItems(p.AnalogEntries);
    cmbFlags_->clear();
    cmbFlags_->addItems(p.DigitalEntries);
    cmbSelectPrm_->clear();
    if (p.SelectEntries.isEmpty())
        cmbSelectPrm_->addItem(QStringLiteral("Авто"));
    else
        cmbSelectPrm_->addItems(p.SelectEntries);
}

void TfrmGridFilter::ClearTable() {
    grid_->SetRowCount(2);
    grid_->ClearRow(0);
    grid_->ClearRow(1);
}

void TfrmGridFilter::SetupTimeRange(const QDateTime& begin, const QDateTime& end) {
    rangeBegin_ = begin;
    rangeEnd_ = end;
    for (auto* p : {bDate_, eDate_}) {
        p->ClearLimits();
        if (begin.isValid()) p->setMinimumDateTime(QDateTime(begin.date().addDays(-1), QTime(0, 0), begin.timeSpec()));
        if (end.isValid()) p->setMaximumDateTime(QDateTime(end.date().addDays(1), QTime(23, 59, 59), end.timeSpec()));
    }
    if (begin.isValid()) bDate_->SetDateTime(begin);
    if (end.isValid()) eDate_->SetDateTime(end);
}

} // namespace qvx
