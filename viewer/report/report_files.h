// The files of reports: writing a produced report, the list of reports in
// the reports folder with its sort order, and deleting a report together
// with its picture folder.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace qvx {

// Writes the text as lines each ended by CR LF, in windows-1251 (characters
// the code page lacks become '?'), replacing an existing file; through a
// temporary file, so a failed write leaves the old report. False and error
// set on failure.
bool WriteReportFile(const QString& path, const QString& text, QString* error = nullptr);

// One report of the list.
struct TReportEntry {
    QString Caption;   // file name without extension
    QDateTime Modified;
    QString Path;      // full path
    QString SortKey;   // "yyyyMMddHHmmss" of Modified
};

// Every "*.htm" file of the folder (created when missing), unsorted.
QList<TReportEntry> ListReports(const QString& reportsDir);
// Sort column 0 (caption) or 1 (date key), both without case; descending
// negates the order.
void SortReports(QList<TReportEntry>& list, int column, bool descending);
int CompareReports(const TReportEntry& a, const TReportEntry& b, int column);

// Deletes the picture folder (its plain files, then the folder) and the
// report. Failures are ignored.
void DeleteReport(const QString& path);

} // namespace qvx
