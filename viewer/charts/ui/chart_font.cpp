/*
 * Puts one font on the labels and titles of a chart's bottom and left axes. The TDataChart
 * overload hands the font to the chart's own SetAxisFont.
 */
#include "chart_font.h"

#include <QAbstractAxis>
#include <QChart>

#include "data_chart.h"

namespace qvx {

void SetChartFont(QChart* chart, const QFont& font) {
    if (!chart) return;
    for (Qt::Alignment a : {Qt::AlignBottom, Qt::AlignLeft}) {
        for (QAbstractAxis* axis : chart->axes(a == Qt::AlignBottom ? Qt::Horizontal : Qt::Vertical)) {
            // The orientation query also returns top and right axes; the alignment check leaves
            // those untouched.
            if (axis->alignment() != a) continue;
            axis->setLabelsFont(font);
            axis->setTitleFont(font);
        }
    }
}

void SetChartFont(TDataChart* chart, const QFont& font) {
    if (chart) chart->SetAxisFont(font);
}

} // namespace qvx
