// The steps of the new-report wizard without its window: which step is
// shown, when "Далее" may be pressed, and what "Завершить" leads to.
#pragma once

#include <QString>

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

} // namespace qvx
