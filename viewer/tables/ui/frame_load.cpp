#include "frame_load.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>

#include "frame_filters.h"
#include "grid_filter_frame.h"
#include "log_document.h"
#include "messages.h"
#include "message_boxes.h"
#include "my_string_grid.h"
#include "viewer_locale.h"
#include "progress_window.h"

namespace qvx {

namespace {
constexpr qint64 kProgressDrawMs = 40;
} // namespace

TLoadResult LoadFrames(QWidget* mainWindow, TLogDocument& doc, TfrmGridFilter* frame, QWidget* pcGrids,
                       const std::function<void(TfrmPrcInd*)>& onTick) {
    TLoadResult none;
    if (!doc.DataXml().Active()) {
        ShowErrorMessage(QStringLiteral("Ошибка чтения файла долговременной информации.\n\rСчитывание оперативных данных невозможно!"), mainWindow);
        none.Message = QStringLiteral("Ошибка чтения файла долговременной информации.\n\rСчитывание оперативных данных невозможно!");
        return none;
    }
    if (doc.Params().IsEmpty()) {
        none.Message = QStringLiteral("Ошибка чтения файла описания прибора.\n\rСчитывание оперативных данных невозможно!");
        ShowErrorMessage(none.Message, mainWindow);
        return none;
    }
    TMyStringGrid* grid = frame->DataGrid();
    grid->SetTag(frame->Tag());
    frame->ResetRows();
    grid->setEnabled(true);

    const TLoadRequest request{frame->LoadWindow(), frame->ValueFilter()};
    TfrmPrcInd progress(mainWindow);
    if (mainWindow) progress.setFont(mainWindow->font());
    progress.show();
    progress.repaint();
    if (pcGrids) pcGrids->setEnabled(false);
    // The boxes of the load (a refused file, an error) stand above the
    // progress window, which is kept on top, and leave «Отмена» usable:
    // a cancel closes a waiting box, and no further file is read.
    const TBoxesAbove boxesAbove(&progress);
    QObject::connect(&progress, &TfrmPrcInd::CancelRequested, &progress,
                     []() { TBoxesAbove::CloseWaitingBoxes(); });

    TFrameLoader loader(doc, frame->Table());
    loader.NotifyListeners = false;
    // Messages are served every 100 frames; the labels are written and the
    // window drawn for the first file and the first 100 frames and then at
    // most every 40 ms, which no eye can tell from every file and every tick
    // but which keeps the drawing out of the load's time.
    QElapsedTimer drawn;
    QString fileName;
    auto drawDue = [&] { return !drawn.isValid() || drawn.elapsed() >= kProgressDrawMs; };
    auto draw = [&] {
        progress.LblFname()->setText(fileName);
        progress.repaint();
        drawn.restart();
    };
    loader.OnFile = [&](const QString& name) {
        fileName = name;
        if (drawDue()) draw();
    };
    loader.OnSkipped = [&](const QString& message) { ShowErrorMessage(message, mainWindow); };
    loader.StopRequested = [&]() { return progress.Cancelled(); };
    bool ticked = false;
    loader.OnTick = [&](const QDateTime& t, int seen, int taken) {
        const bool due = !ticked || drawDue();
        ticked = true;
        if (due) {
            progress.LblPrc()->setText(ProgressFrameTime(t, ViewerLocale()));
            progress.LblCnt()->setText(QString::number(seen) + u'/' + QString::number(taken));
        }
        if (onTick) onTick(&progress);
        const bool cancel = progress.Cancelled();
        if (cancel) progress.setWindowTitle(QStringLiteral("Завершение чтения..."));
        if (due || cancel) draw();
        QApplication::processEvents();
        return cancel || progress.Cancelled();
    };
    const TLoadResult result = loader.Run(request);
    if (!result.Exception.isEmpty()) {
        // The rows read until the error stay; the window is usable again.
        MessageBoxes().Show(mainWindow, QString::fromUtf8(msg::kCaption), result.Exception, TMsgIcon::Error,
                            TMsgButtons::Ok);
    }
    frame->ShowLoadedRows(mainWindow ? mainWindow->font() : frame->font());
    if (frame->Table().IsDataTable()) {
        progress.setWindowTitle(QStringLiteral("Формирование графиков..."));
        progress.LblFname()->clear();
        progress.repaint();
    }
    // The legend and the chart follow the table through its listeners.
    frame->Table().NotifyLoaded();
    if (pcGrids) pcGrids->setEnabled(true);
    progress.hide();
    return result;
}

} // namespace qvx
