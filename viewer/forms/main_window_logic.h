// Decisions of the main window that need no widget: the caption, the state
// of the actions, the hints and the check that a converter really wrote the
// archive that is then opened.
#pragma once

#include <QDateTime>
#include <QString>

namespace qvx {

// A text as a window caption shows it: "[*]", which a caption takes for the
// mark of a changed document, doubled so that it shows as written.
QString CaptionText(const QString& text);
// "Tavrisol Quarvex 3 - " + path, or "Tavrisol Quarvex 3" without a path
// (the path as written: CaptionText).
QString MainCaption(const QString& logPath);
// The caption while the report window is shown: "Tavrisol Quarvex 3 - " and
// the shown report's location name; "Tavrisol Quarvex 3" alone before a
// report is shown.
QString ReportCaption(const QString& locationName);

// What an open of a path that is no log says: a dump when no converter is
// set, otherwise what opens (the masks of the archive, root and dump).
QString NotALogText(const QString& path, bool dump, const QString& archiveMask, const QString& rootMask,
                    const QString& dumpMask);

// The box of a settings file that could not be written: the file and the
// system's reason.
QString SettingsNotWrittenText(const QString& path, const QString& reason);

// A hint "tool tip|status text": the text before the bar is the tool tip,
// the text after it the status-bar text (both the whole hint without a bar).
struct THint {
    QString ToolTip;
    QString StatusTip;
};
THint SplitHint(const QString& hint);

struct TActionInputs {
    bool MainVisible = false;          // pcMain shown
    bool LogViewVisible = true;        // the document view (Panel1) shown
    bool ReportWindowExists = false;
    bool ReportWindowVisible = false;
    bool ReportLoaded = false;         // the report window shows a report, or loads one
    bool LogOpen = false;              // a log is loaded (not after a failed open)
};

struct TActionStates {
    bool CloseEnabled = false;         // aFileClose
    bool ReportNewVisible = false;     // aReportNew and the separator before it
    int ReportTag = 0;                 // 1 while the report window exists and is visible
    QString ReportCaption;             // "Документ" with tag 1, else "Отчеты"
    bool ReportToolsVisible = false;   // page setup, preview, print and their separator
    bool ReportToolsEnabled = false;
};

TActionStates ComputeActionStates(const TActionInputs& in);

} // namespace qvx
