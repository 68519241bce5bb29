#include "main_window_logic.h"

#include <QFileInfo>

#include "globals.h"
#include "messages.h"

#include <algorithm>

namespace qvx {

QString CaptionText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return out;
}

QString MainCaption(const QString& logPath) {
    if (logPath.isEmpty()) return QString::fromUtf8(msg::kMainCaption);
    return QString::fromUtf8(msg::kMainCaptionWithPath) + CaptionText(logPath);
}

QString ReportCaption(const QString& locationName) {
    // No report shown: the program's name alone, as without a log.
    if (locationName.isEmpty()) return QString::fromUtf8(msg::kMainCaption);
    return QString::fromUtf8(msg::kMainCaptionWithPath) + locationName;
}

QString NotALogText(const QString& path, bool dump, const QString& archiveMask, const QString& rootMask,
                    const QString& dumpMask) {
    if (dump) return QString::fromUtf8(msg::kDumpWithoutConverter) + path;
    return QString::fromUtf8(msg::kNotALog) + path + QStringLiteral("\n\r") +
           QString::fromUtf8(msg::kLogsThatOpen).arg(archiveMask, rootMask, dumpMask);
}

QString SettingsNotWrittenText(const QString& path, const QString& reason) {
    return QString::fromUtf8(msg::kSettingsNotWritten) + path + QStringLiteral("\n\r") + reason;
}

THint SplitHint(const QString& hint) {
    const int bar = hint.indexOf('|');
    if (bar < 0) return {hint, hint};
    return {hint.left(bar), hint.mid(bar + 1)};
}

TActionStates ComputeActionStates(const TActionInputs& in) {
    TActionStates s;
    // A log's actions only while a log is open: the empty view that a failed
    // open leaves offers nothing of the log before it, nor of the failed file.
    s.CloseEnabled = in.LogOpen;
    s.ReportNewVisible = in.MainVisible && in.LogViewVisible && in.LogOpen;
    s.ReportTag = (in.ReportWindowExists && in.ReportWindowVisible) ? 1 : 0;
    s.ReportCaption = s.ReportTag == 1 ? QStringLiteral("Документ") : QStringLiteral("Отчеты");
    s.ReportToolsVisible = in.ReportWindowExists && in.ReportWindowVisible;
    s.ReportToolsEnabled = s.ReportToolsVisible && in.ReportLoaded;
    return s;
}


} // namespace qvx
