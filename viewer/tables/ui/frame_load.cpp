#include "frame_load.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>

#include "frame_filters.h"
#include "grid_filter_frame.h"
#include "log_document.h"
#include "message_boxes.h"
#include "my_string_grid.h"
#include "progress_window.h"

namespace qvx {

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

    TFrameLoader loader(doc, frame->Table());
    loader.NotifyListeners = false;
    loader.OnFile = [&](const QString& name) {
        progress.LblFname()->setText(name);
        progress.repaint();
    };
    loader.OnSkipped = [&](const QString& message) { ShowErrorMessage(message, mainWindow); };
    loader.OnTick = [&](const QDateTime& t, int seen, int taken) {
        progress.LblPrc()->setText(ProgressFrameTime(t, QLocale()));
        progress.LblCnt()->setText(QString::number(seen) + u'/' + QString::number(taken));
        if (onTick) onTick(&progress);
        const bool cancel = progress.Cancelled();
        if (cancel) progress.setWindowTitle(QStringLiteral("Завершение чтения..."));
        progress.repaint();
        QApplication::processEvents();
        return cancel || progress.Cancelled();
    };
    const TLoadResult result = loader.Run(request);
    if (!result.Exception.isEmpty()) {
        // The rows read until the error stay; the window is usable again.
        MessageBoxes().Show(mainWindow, QApplication::applicationName().isEmpty() ? QStringLiteral("Quarvex3")
                                                                                  : QApplication::applicationName(),
                            result.Exception, TMsgIcon::Error, TMsgButtons::Ok);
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
