#include "dump_conversion.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "converter.h"
#include "message_boxes.h"

namespace qvx {

TfrmConvProgress::TfrmConvProgress(const QString& dumpPath, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConvProgress"));
    setWindowTitle(QStringLiteral("Конвертация…"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    if (parent) setFont(parent->font());
    setFixedSize(330, 80);
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Файл"), this), 0, 0);
    lblFname_ = new QLabel(this);
    lblFname_->setObjectName(QStringLiteral("lblFname"));
    const QString name = QFileInfo(dumpPath).fileName();
    lblFname_->setText(QFontMetrics(font()).elidedText(name, Qt::ElideMiddle, 260));
    lblFname_->setToolTip(dumpPath);
    g->addWidget(lblFname_, 0, 1);
    btnCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    g->addWidget(btnCancel_, 1, 1, Qt::AlignRight);
    g->setColumnStretch(1, 1);
    connect(btnCancel_, &QPushButton::clicked, this, [this]() { btnCancelClick(); });
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmConvProgress::btnCancelClick() {
    if (cancelled_) return;
    cancelled_ = true;
    btnCancel_->setEnabled(false);
    Q_EMIT CancelRequested();
}

void TfrmConvProgress::closeEvent(QCloseEvent* e) {
    // Only the end of the converter closes it; the user cancels with the button.
    e->ignore();
}

void TfrmConvProgress::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

TDumpOpen ConvertDumpForOpen(QWidget* mainWindow, const TDumpConverter& converter, const QString& dumpPath,
                             const QString& archiveMask) {
    auto wait = [&](TConverterRun& run) {
        if (run.Wait(kConvertQuietMs, QEventLoop::ExcludeUserInputEvents)) return;
        TfrmConvProgress progress(dumpPath, mainWindow);
        QObject::connect(&progress, &TfrmConvProgress::CancelRequested, [&run]() { run.Stop(); });
        progress.show();
        run.Wait();
        progress.hide();
    };
    const TConvertOutcome out = converter.Convert(dumpPath, archiveMask, wait);
    TDumpOpen result;
    switch (out.Result) {
    case TConvertOutcome::Finished:
        result.ArchivePath = out.ArchivePath;
        break;
    case TConvertOutcome::StartFailed:
        ShowErrorMessage(QStringLiteral("Не удалось запустить внешний конвертор\n\r") + converter.Program() +
                             (out.Error.isEmpty() ? QString() : QStringLiteral("\n\r") + out.Error),
                         mainWindow);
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
