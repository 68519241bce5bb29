// Fonts of a chart's axes.
#pragma once

#include <QFont>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace qvx {

class TDataChart;

// The label and title fonts of the bottom and the left axis take font.
void SetChartFont(QChart* chart, const QFont& font);
void SetChartFont(TDataChart* chart, const QFont& font);

} // namespace qvx
