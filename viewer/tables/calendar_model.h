// The month and day calendar of a filter frame without the widgets: which
// months and days of the shown year hold frames (from the file list), their
// cell texts and the current cells. A cell text starts with its kind:
// months '*' listed (selectable) or ' ' other; days 's' listed (selectable),
// 'm' of the month, 'p' of the month before or after.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "log_document.h"

namespace qvx {

struct TCalendarCell {
    int Col = 0, Row = 0;
    bool Valid = false;
};

class TCalendarModel {
public:
    void SetRange(const QDateTime& begin, const QDateTime& end, const TFileList* list);
    const QDateTime& RangeBegin() const { return rangeBegin_; }
    const QDateTime& RangeEnd() const { return rangeEnd_; }

    // The year shown: the year of the range end after SetRange.
    int Year() const { return year_; }
    QString YearCaption() const { return QString::number(year_) + QStringLiteral(" год"); }
    bool PrevYearEnabled() const;
    bool NextYearEnabled() const;
    // Adds step (-1 or +1) to the year and fills the months again.
    void StepYear(int step);

    bool MonthInRange(int year, int month) const;

    // 4 x 3 month cells [row * 4 + col] and the current cell.
    const QStringList& Months() const { return months_; }
    TCalendarCell CurrentMonth() const { return currentMonth_; }
    int MonthOf(int col, int row) const { return row * 4 + col + 1; }
    bool MonthSelectable(int col, int row) const;
    // Moves the current month cell by step within the grid (stopping at the
    // first and the last cell) and fills its days.
    void StepMonth(int step);
    bool PrevMonthEnabled() const { return !(currentMonth_.Col == 0 && currentMonth_.Row == 0); }
    bool NextMonthEnabled() const { return !(currentMonth_.Col == 3 && currentMonth_.Row == 2); }
    // Selecting a listed month: fills its days; false when not selectable.
    bool SelectMonth(int col, int row);

    // 7 x 7 day cells [row * 7 + col], row 0 the header " Пн" .. " Вс".
    const QStringList& Days() const { return days_; }
    QString DayCell(int col, int row) const { return days_.value(row * 7 + col); }
    TCalendarCell CurrentDay() const { return currentDay_; }
    bool DaySelectable(int col, int row) const;
    bool SelectDay(int col, int row);
    // Caption of the day grid: full month name and year.
    QString MonthCaption() const { return monthCaption_; }
    // The date at 00:00 of the day of a cell (day 1 when it has no number).
    QDateTime SelectedDay(int col, int row) const;
    QDateTime SelectedDay() const { return SelectedDay(currentDay_.Col, currentDay_.Row); }
    // "d " + the month caption, for the chosen-day label.
    QString DayLabel(int col, int row) const;

    void FillMonths();
    void FillDays(int year, int month);

    static QString ShortMonthName(int month);
    static QString LongMonthName(int month);

private:
    QDateTime rangeBegin_, rangeEnd_;
    const TFileList* list_ = nullptr;
    QList<TMonthDays> months0_;  // the Month children of every File, in order
    int year_ = 0;
    int dayGridMonth_ = 0;
    QStringList months_ = QStringList(12);
    QStringList days_ = QStringList(49);
    TCalendarCell currentMonth_, currentDay_;
    QString monthCaption_;
};

} // namespace qvx
