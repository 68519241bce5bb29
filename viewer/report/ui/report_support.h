// The reports in the main window: the report window made on demand, the
// action "Новый" (the wizard, the production and the shown report) and the
// page setup, preview and print actions.
#pragma once

#include <QString>

#include <functional>

namespace qvx {

class TFrameTable;
class TfrmVadIdidev;
class TfrmHTMLReport;

// How the reports reach the frame tables of the window.
struct TReportTableAccess {
    // The rows of table 0 (data) or 1 (overloads); nullptr when none.
    std::function<const TFrameTable*(int table)> Table;
    // Whether a column is shown (width above 0 in its grid).
    std::function<bool(int table, int col)> ColumnVisible;
    // The data table's current row differs from its anchor row: the wizard
    // then proposes "Выделенные строки".
    std::function<bool()> HasSelection;
};

// Binds the report window factory and the report actions of the window.
void InstallReports(TfrmVadIdidev* window);

// The report window of the main window, made and shown when missing.
TfrmHTMLReport* ShowReportWindow(TfrmVadIdidev* window);
// "Новый": the wizard, then the report; false when nothing was written.
bool BuildReport(TfrmVadIdidev* window);

} // namespace qvx
