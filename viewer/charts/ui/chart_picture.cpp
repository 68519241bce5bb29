#include "chart_picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "data_chart.h"
#include "globals.h"

namespace qvx {

namespace {

// Size of a picture of a control that has never been laid out.
constexpr int kFallbackWidth = 650;
constexpr int kFallbackHeight = 400;

} // namespace

QImage ChartPictureImage(QWidget* control, int height, int width) {
    if (!control) return {};
    const QSize old = control->size();
    // A control that was never shown (its tab never opened) has no size of
    // its own yet: it would be drawn at the few pixels of a new widget.
    const bool laidOut = control->isVisible() || control->testAttribute(Qt::WA_WState_Created);
    int w = width > 0 ? width : laidOut ? old.width() : kFallbackWidth;
    int h = height > 0 ? height : laidOut ? old.height() : kFallbackHeight;
    // A control without a size of its own takes the usual size of a report chart.
    if (w <= 0) w = kFallbackWidth;
    if (h <= 0) h = kFallbackHeight;
    w = std::clamp(w, 1, kMaxChartPictureSide);
    h = std::clamp(h, 1, kMaxChartPictureSide);
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.fill(Qt::white);
    if (auto* chart = qobject_cast<TDataChart*>(control)) {
        QPainter p(&image);
        chart->Render(p, image.size());
        return image;
    }
    // Other charts are drawn at the picture's size and get their own size back.
    control->resize(w, h);
    control->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    control->resize(old);
    return image;
}

QString SaveChartPicture(QWidget* control, const QString& path, int height, int width, bool* ok, QString* error) {
    if (ok) *ok = false;
    const QString name = QFileInfo(path).fileName();
    if (!control || path.isEmpty()) return name;
    const QImage image = ChartPictureImage(control, height, width);
    if (image.isNull()) return name;
    // The picture is made in memory and written whole: a picture cut short
    // by a full disk or a file size limit is none, and leaves none.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("png"));
    const bool written = writer.write(image) && WriteWholeFile(path, png, error);
    if (ok) *ok = written;
    return name;
}

bool SaveDataChartPicture(QWidget* dataChart, const QString& path, int width, int height, QString* error) {
    bool ok = false;
    SaveChartPicture(dataChart, path, height, width, &ok, error);
    return ok;
}

} // namespace qvx
