/*
 * Builds the text cells of a calendar over a time range: a 4×3 grid of month names for one year,
 * and a 7×7 grid for one month whose first row holds the weekday headers. SetRange gathers every
 * file's month entries into months0_, then FillMonths marks the year's months and FillDays the
 * chosen month's days. A cell's first character gives its kind: '*' a month with data in range;
 * 'm' a day of the month, 'p' a day of a neighbouring month, 's' a day with data in range. The
 * Selectable methods test that prefix.
 */
#include "calendar_model.h"

#include <QLocale>

#include "viewer_locale.h"

namespace qvx {

namespace {
// Raises only the first character; an empty name stays empty.
QString Capitalised(QString s) {
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}
} // namespace

QString TCalendarModel::ShortMonthName(int month) {
    return Capitalised(ViewerLocale().standaloneMonthName(month, QLocale::ShortFormat));
}

QString TCalendarModel::LongMonthName(int month) {
    return Capitalised(ViewerLocale().standaloneMonthName(month, QLocale::LongFormat));
}

void TCalendarModel::SetRange(const QDateTime& begin, const QDateTime& end, const TFileList* list) {
    rangeBegin_ = begin;
    rangeEnd_ = end;
    list_ = list;
    months0_.clear();
    if (list)
        for (const TFileEntry& f : list->Files) months0_ += f.Months;
    // With no valid end the year is 0, for which QDate is never valid, so MonthInRange marks no
    // month and FillDays leaves the caption empty.
    year_ = end.isValid() ? end.date().year() : 0;
    static const char* const kHeader[7] = {" Пн", " Вт", " Ср", " Чт", " Пт", " Сб", " Вс"};
    for (int c = 0; c < 7; ++c) days_[c] = QString::fromUtf8(kHeader[c]);
    FillMonths();
}

bool TCalendarModel::PrevYearEnabled() const { return rangeBegin_.isValid() && year_ - 1 >= rangeBegin_.date().year(); }
bool TCalendarModel::NextYearEnabled() const { return rangeEnd_.isValid() && year_ + 1 <= rangeEnd_.date().year(); }

void TCalendarModel::StepYear(int step) {
    year_ += step;
    FillMonths();
}

bool TCalendarModel::MonthInRange(int year, int month) const {
    const QDate first(year, month, 1);
    if (!first.isValid()) return false;
    const QDate b = rangeBegin_.date(), e = rangeEnd_.date();
    // A month that holds either end counts even when its first day is before the begin, e.g. a
    // range from 15 March includes March.
    if ((b.year() == year && b.month() == month) || (e.year() == year && e.month() == month)) return true;
    return b <= first && first <= e;
}

void TCalendarModel::FillMonths() {
    currentMonth_ = {};
    for (int m = 1; m <= 12; ++m) {
        months_[m - 1] = u' ' + ShortMonthName(m);
        if (MonthInRange(year_, m)) currentMonth_ = {(m - 1) % 4, (m - 1) / 4, true};
    }
    // The last month in range, then the last month with data in range, becomes current; a month
    // with data outside the range is blanked so it cannot be chosen.
    for (const TMonthDays& md : months0_) {
        if (md.Year != year_ || md.Number < 1 || md.Number > 12) continue;
        if (MonthInRange(year_, md.Number)) {
            months_[md.Number - 1] = u'*' + ShortMonthName(md.Number);
            currentMonth_ = {(md.Number - 1) % 4, (md.Number - 1) / 4, true};
        } else {
            months_[md.Number - 1].clear();
        }
    }
    // No month qualified: the top-left cell is shown but not marked valid.
    if (!currentMonth_.Valid) currentMonth_ = {0, 0, false};
    FillDays(year_, MonthOf(currentMonth_.Col, currentMonth_.Row));
}

bool TCalendarModel::MonthSelectable(int col, int row) const {
    return col >= 0 && col < 4 && row >= 0 && row < 3 && months_[row * 4 + col].startsWith(u'*');
}

bool TCalendarModel::SelectMonth(int col, int row) {
    if (!MonthSelectable(col, row)) return false;
    currentMonth_ = {col, row, true};
    FillDays(year_, MonthOf(col, row));
    return true;
}

void TCalendarModel::StepMonth(int step) {
    int i = currentMonth_.Row * 4 + currentMonth_.Col + step;
    // Clamped, not wrapped: stepping forward from December (index 11) stays on December, and the
    // year does not change.
    i = std::clamp(i, 0, 11);
    currentMonth_ = {i % 4, i / 4, true};
    FillDays(year_, i + 1);
}

void TCalendarModel::FillDays(int year, int month) {
    for (int i = 7; i < 49; ++i) days_[i].clear();
    currentDay_ = {};
    dayGridMonth_ = month;
    const QDate first(year, month, 1);
    if (!first.isValid()) {
        monthCaption_.clear();
        return;
    }
    const int w = first.dayOfWeek();
    const int dim = first.daysInMonth();
    // Cell p = w + 6 + s puts day 1 in row 1 at column w - 1; for a month starting on Wednesday (w
    // = 3), p = 10 gives column 2, row 1. Days past the month's end continue as 'p' cells, and the
    // loop stops once a cell would fall past row 6.
    for (int s = 1; s <= 42; ++s) {
        const int p = w + 6 + s;
        const int col = (p - 1) % 7, row = (p - 1) / 7;
        if (row > 6) break;
        days_[row * 7 + col] = s <= dim ? u'm' + QString::number(s) : u'p' + QString::number(s - dim);
    }
    monthCaption_ = LongMonthName(month) + u' ' + QString::number(year);
    // Leading cells of row 1 take the previous month's last days counting back: with w = 3 and a
    // 31-day previous month, column 1 gets 31 and column 0 gets 30.
    if (w > 1) {
        const int prevDays = first.addDays(-1).day();
        for (int c = w - 2, d = prevDays; c >= 0; --c, --d) days_[7 + c] = u'p' + QString::number(d);
    }
    const QDate b = rangeBegin_.date(), e = rangeEnd_.date();
    for (const TMonthDays& md : months0_) {
        if (md.Number != month || md.Year != year) continue;
        for (int d : md.Days) {
            if (d < 1 || d > dim) continue;
            const QDate date(year, month, d);
            if (date < b || date > e) continue;
            // Same placement as above, so the 's' cell replaces that day's 'm' cell; the last such
            // day becomes current.
            const int col = date.dayOfWeek() - 1, row = (w + d - 2) / 7 + 1;
            days_[row * 7 + col] = u's' + QString::number(d);
            currentDay_ = {col, row, true};
        }
    }
}

bool TCalendarModel::DaySelectable(int col, int row) const {
    return col >= 0 && col < 7 && row >= 1 && row < 7 && days_[row * 7 + col].startsWith(u's');
}

bool TCalendarModel::SelectDay(int col, int row) {
    if (!DaySelectable(col, row)) return false;
    currentDay_ = {col, row, true};
    return true;
}

QDateTime TCalendarModel::SelectedDay(int col, int row) const {
    const QString cell = days_.value(row * 7 + col);
    bool ok = false;
    // The number after the one-letter prefix; an unparsable cell, such as a header, reads as day
    // 1. The date uses the grid's month, even for a 'p' cell.
    int day = cell.mid(1).toInt(&ok);
    if (!ok || day < 1) day = 1;
    QDate d(year_, dayGridMonth_, day);
    if (!d.isValid()) d = QDate(year_, std::clamp(dayGridMonth_, 1, 12), 1);
    return QDateTime(d, QTime(0, 0), Qt::UTC);
}

QString TCalendarModel::DayLabel(int col, int row) const {
    return QString::number(SelectedDay(col, row).date().day()) + u' ' + monthCaption_;
}

} // namespace qvx
