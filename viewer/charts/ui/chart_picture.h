// Chart pictures for reports: a chart control drawn onto an image of a
// chosen size and saved as PNG.
#pragma once

#include <QString>

class QImage;
class QWidget;

namespace qvx {

// Largest side of a chart picture in pixels; larger sizes are cut to it.
inline constexpr int kMaxChartPictureSide = 8000;

// Draws control (the data chart or a long-term bar chart) onto an image
// height pixels high and width wide (0 or less: the control's current size)
// and saves it as PNG under path, replacing an existing file. The control
// keeps its size. Returns the file name part of path; ok (when given) tells
// whether the file was written, and error (when given) the system's reason
// of a write that failed. No control or no path: nothing is written.
QString SaveChartPicture(QWidget* control, const QString& path, int height, int width, bool* ok = nullptr,
                         QString* error = nullptr);

// The same for the data chart with width and height in the usual order.
bool SaveDataChartPicture(QWidget* dataChart, const QString& path, int width, int height, QString* error = nullptr);

// The control drawn onto an image of that size (null image without a control).
QImage ChartPictureImage(QWidget* control, int height, int width);

} // namespace qvx
