// Opening a raw dump: the converter of the settings runs while a small
// window "Конвертация…" with «Отмена» keeps the program served; a failed
// conversion is told in a box with the converter's reason.
#pragma once

#include <QString>

#include "progress_window.h"

class QLabel;

namespace qvx {

class TDumpConverter;

// The window shown while the converter runs: the dump's name and «Отмена».
class TfrmConvProgress : public TProgressWithCancel {
    Q_OBJECT
public:
    TfrmConvProgress(const QString& dumpPath, QWidget* parent = nullptr);

    QLabel* LblFname() const { return lblFname_; }

private:
    QLabel* lblFname_;
};

struct TDumpOpen {
    // The archive the converter wrote, to be opened; empty: nothing to open.
    QString ArchivePath;
    // The conversion failed and was reported: the exit question follows,
    // as after a failed open.
    bool Failed = false;
};

// Hands the dump to the converter (which must be named in the settings). Waiting for
// it (COMMON/ExtConvWaitForResult above 0), the program's events are served;
// the window "Конвертация…" shows when the converter has not ended within
// kQuietMs, until then user input waits. Reports a converter that cannot
// start, and one that fails or leaves no archive; a cancelled one is not
// reported.
TDumpOpen ConvertDumpForOpen(QWidget* mainWindow, const TDumpConverter& converter, const QString& dumpPath,
                             const QString& archiveMask);

// Most conversions end within this time: no window flashes up for them.
inline constexpr int kConvertQuietMs = 300;

} // namespace qvx
