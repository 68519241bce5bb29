/*
 * Keeps the new-report wizard's state apart from its window: which of the three steps is shown,
 * whether "Далее" is enabled, and when a move finishes the wizard. It also reads which data
 * sources a report page asks for and builds the warning shown before building a report. The
 * warning compares each source, as it is shown on screen, with the interval the user asked for,
 * cut to the log's span.
 */
#include "report_wizard_logic.h"

#include <QStringList>

#include "page_producer.h"

namespace qvx {

// Any step other than 0 or 1, negatives included, gets the third step's caption.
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
    // With a page layout, the check list decides and at least one page must be checked; without
    // one, a file must be selected in the list.
    case 1: return HasLayout ? AnyChecked : FileSelected;
    default: return !Name.isEmpty();
    }
}

// The tag is added to the step; below 0 it stays on step 0. Stepping past the last step leaves the
// step on the last one and answers Finish. From step 2, tag +1 gives 3, which is kSteps, so the
// result is Finish with the step still 2. From step 0, tag -1 stays at 0 and the result is Shown.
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

TReportSources ReportSourcesOf(const QString& pageText) {
    TReportSources s;
    // Each tag the page text produces comes through the callback; only the three flags are kept,
    // and each tag is answered with an empty string.
    ProduceContent(pageText, [&s](const QString& name, const TTagParams&) {
        if (name == QLatin1String("data_table")) s.DataTable = true;
        if (name == QLatin1String("rst_table")) s.OverloadTable = true;
        if (name == QLatin1String("data_chart")) s.DataChart = true;
        return QString();
    });
    return s;
}

namespace {

QString Stamp(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")); }

QString Period(const QDateTime& begin, const QDateTime& end) {
    return QStringLiteral("с %1 по %2").arg(Stamp(begin), Stamp(end));
}

} // namespace

// The log's limits only narrow the interval, and only when they are valid.
QString ReportCoverageWarning(const TReportSources& sources, const TReportRows& rows, const TShownPeriod& data,
                              const TShownPeriod& overloads, const TShownPeriod& chart, const QDateTime& logBegin,
                              const QDateTime& logEnd, const QStringList& missingFiles) {
    const bool interval = rows.Choice == TRowChoice::Interval;
    // The interval as far as the log reaches: nothing lies beyond it.
    QDateTime begin = rows.Begin, end = rows.End;
    if (logBegin.isValid() && begin < logBegin) begin = logBegin;
    if (logEnd.isValid() && end > logEnd) end = logEnd;
    const QString asked = Period(begin, end);

    QStringList lines;
    // A table that is not used adds nothing. An unloaded table always warns. A loaded one warns
    // only in interval mode, and only when its period starts later or ends earlier than the
    // clipped interval; a wider period is fine.
    auto table = [&](bool used, const TShownPeriod& p, const char* title) {
        if (!used) return;
        const QString name = QString::fromUtf8(title);
        if (!p.Loaded)
            lines << name + QStringLiteral(" не загружена (кнопка «Обновить»): в отчет она войдет пустой.");
        else if (interval && (p.Begin > begin || p.End < end))
            lines << name + QStringLiteral(" загружена за период %1, а в отчет запрошен период %2: строк вне "
                                           "загруженного периода в отчете не будет.")
                                .arg(Period(p.Begin, p.End), asked);
    };
    table(sources.DataTable, data, "Таблица оперативных данных");
    table(sources.OverloadTable, overloads, "Таблица перегрузок");
    if (sources.DataChart) {
        if (!chart.Loaded)
            lines << QStringLiteral("График оперативных данных не построен: в отчет он войдет пустым.");
        else if (interval && (chart.Begin != begin || chart.End != end))
            lines << QStringLiteral("График оперативных данных показывает период %1, а в отчет запрошен период %2.")
                         .arg(Period(chart.Begin, chart.End), asked);
    }
    // An empty result means no dialog is needed; otherwise the table notes and the missing files
    // become blocks separated by blank lines, and the question is added at the end.
    if (lines.isEmpty() && missingFiles.isEmpty()) return QString();
    QStringList parts;
    if (!lines.isEmpty())
        parts << QStringLiteral("Таблицы входят в отчет в том виде, в каком они показаны, а график - в том виде, в "
                                "каком он показан на экране.\r\n\r\n") +
                     lines.join(QStringLiteral("\r\n"));
    if (!missingFiles.isEmpty())
        parts << QStringLiteral("В журнале нет файлов отчета, перечисленных в его цифровой подписи sign.txt; "
                                "в отчет они не войдут:\r\n") +
                     missingFiles.join(QStringLiteral("\r\n"));
    return parts.join(QStringLiteral("\r\n\r\n")) +
           QStringLiteral("\r\n\r\nПродолжить формирование отчета? (\"Нет\" - вернуться к выбору)");
}

} // namespace qvx
