// The steps of the new-report wizard without its window: which step is
// shown, when "Далее" may be pressed, and what "Завершить" leads to.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "report_engine.h"

namespace qvx {

class TReportWizardSteps {
public:
    static constexpr int kSteps = 3;

    int Step() const { return step_; }
    // Caption of a step ("Шаг 1. Выбор периода времени", ...).
    static QString StepCaption(int step);
    QString NextCaption() const;  // "Завершить" on the last step, else "&Далее >"
    bool PrevEnabled() const { return step_ > 0; }

    // What the form shows on step 1 and what is chosen there.
    bool HasLayout = false;        // the check list of pages (else the file list)
    bool FileSelected = false;     // a file of the list is selected
    bool AnyChecked = false;       // a page of the check list is checked
    QString Name;                  // the report name field

    bool NextEnabled() const;

    enum class TMove { Shown, Finish };
    // A step button with tag +1 or -1; Finish when "Завершить" was pressed
    // (the step stays the last one: the caller asks about an existing file).
    TMove Move(int tag);

private:
    int step_ = 0;
};

// What a report takes from the window, as its page text asks for it.
struct TReportSources {
    bool DataTable = false;      // <#data_table>
    bool OverloadTable = false;  // <#rst_table>
    bool DataChart = false;      // <#data_chart>
};
TReportSources ReportSourcesOf(const QString& pageText);

// The period a table holds as shown (the window of its last load), or the
// period the chart shows.
struct TShownPeriod {
    bool Loaded = false;
    QDateTime Begin, End;
};

// A report takes its tables as they are shown and its chart as on screen.
// The warning the user gets before it is built when that is less than the
// report asks for: a table it prints was never loaded, or holds a shorter
// period than the interval asked for, or the chart was never drawn or shows
// another period than the interval. The interval counts as far as the log
// reaches (logBegin to logEnd, when known). The files of the report that
// sign.txt lists and the log lacks (MissingReportFiles) are named too.
// Empty when nothing is missing.
QString ReportCoverageWarning(const TReportSources& sources, const TReportRows& rows, const TShownPeriod& data,
                              const TShownPeriod& overloads, const TShownPeriod& chart, const QDateTime& logBegin,
                              const QDateTime& logEnd, const QStringList& missingFiles = {});

} // namespace qvx
