#include "report_wizard_logic.h"

namespace qvx {

QString TReportWizardSteps::StepCaption(int step) {
    switch (step) {
    case 0: return QStringLiteral("Шаг 1. Выбор периода времени");
    case 1: return QStringLiteral("Шаг 2. Выбор формы отчета");
    default: return QStringLiteral("Шаг 3. Имя файла отчета");
    }
}

QString TReportWizardSteps::NextCaption() const {
    return step_ == kSteps - 1 ? QStringLiteral("Завершить") : QStringLiteral("&Далее >");
}

bool TReportWizardSteps::NextEnabled() const {
    switch (step_) {
    case 0: return true;
    case 1: return HasLayout ? AnyChecked : FileSelected;
    default: return !Name.isEmpty();
    }
}

TReportWizardSteps::TMove TReportWizardSteps::Move(int tag) {
    int s = step_ + tag;
    if (s < 0) s = 0;
    if (s >= kSteps) {
        step_ = kSteps - 1;
        return TMove::Finish;
    }
    step_ = s;
    return TMove::Shown;
}

} // namespace qvx
