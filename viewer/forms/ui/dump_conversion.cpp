/*
 * Turns a dump file into an archive before it is opened, showing a small cancellable progress
 * window only when the conversion runs past a quiet period. ConvertDumpForOpen gives the converter
 * a wait callback. The callback first waits kConvertQuietMs with user input held back. Only if the
 * run is still going does it show TfrmConvProgress, whose cancel request stops the run, and then
 * waits to the end. The outcome becomes an archive path, an error message with or without the
 * Failed flag, or nothing.
 */
#include "dump_conversion.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "converter.h"
#include "message_boxes.h"
#include "plain_text.h"

namespace qvx {

TfrmConvProgress::TfrmConvProgress(const QString& dumpPath, QWidget* parent) : TProgressWithCancel(parent) {
    setObjectName(QStringLiteral("frmConvProgress"));
    setWindowTitle(QStringLiteral("Конвертация…"));
    if (parent) setFont(parent->font());
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Файл"), this), 0, 0);
    lblFname_ = new QLabel(this);
    // A file name is shown as it is, whatever it holds.
    SetPlainText(lblFname_);
    lblFname_->setObjectName(QStringLiteral("lblFname"));
    const QString name = QFileInfo(dumpPath).fileName();
    // A long name is cut in the middle to 260 px, keeping its start and its extension; the tooltip
    // holds the whole path.
    lblFname_->setText(QFontMetrics(font()).elidedText(name, Qt::ElideMiddle, 260));
    lblFname_->setToolTip(PlainToolTip(dumpPath));
    g->addWidget(lblFname_, 0, 1);
    g->addWidget(btnCancel_, 1, 1, Qt::AlignRight);
    g->setColumnStretch(1, 1);
    // The converter is asked once to end.
    connect(this, &TProgressWithCancel::CancelRequested, btnCancel_, [this]() { btnCancel_->setEnabled(false); });
    Place(330, 80);
}

TDumpOpen ConvertDumpForOpen(QWidget* mainWindow, const TDumpConverter& converter, const QString& dumpPath,
                             const QString& archiveMask) {
    auto wait = [&](TConverterRun& run) {
        // If the run ends within the quiet time, no window ever appears.
        if (run.Wait(kConvertQuietMs, QEventLoop::ExcludeUserInputEvents)) return;
        // The window is a local, so it and its cancel connection go when the callback returns.
        TfrmConvProgress progress(dumpPath, mainWindow);
        QObject::connect(&progress, &TfrmConvProgress::CancelRequested, [&run]() { run.Stop(); });
        progress.show();
        run.Wait();
        progress.hide();
    };
    // The callback is handed to Convert, which decides when to call it.
    const TConvertOutcome out = converter.Convert(dumpPath, archiveMask, wait);
    TDumpOpen result;
    // Only Finished yields a path. StartFailed and Failed or NoArchive both show a message, but
    // only the latter two set Failed. The other outcomes return an empty result with no message.
    switch (out.Result) {
    case TConvertOutcome::Finished:
        result.ArchivePath = out.ArchivePath;
        break;
    case TConvertOutcome::StartFailed:
        ShowErrorMessage(ConverterNotStartedMessage(converter.Program(), out.Error), mainWindow);
        break;
    case TConvertOutcome::Failed:
    case TConvertOutcome::NoArchive:
        ShowErrorMessage(ConversionFailedMessage(dumpPath, out.Reason), mainWindow);
        result.Failed = true;
        break;
    case TConvertOutcome::NotAvailable:
    case TConvertOutcome::Started:
    case TConvertOutcome::Cancelled:
        break;
    }
    return result;
}

} // namespace qvx
