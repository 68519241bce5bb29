// The sheets of a report as the report engine wrote them, kept beside the
// report, and what printing in parts makes of them: the short form of the
// report in which the browser reads its whole shape, and the parts.
//
// The engine writes a long table in sheets of its own, each ended by a
// sheet break it writes itself; it knows where each sheet begins in the
// file, and where the head page ends and the body's content begins. Those
// places are all the viewer knows of the report's markup: whether a part
// may begin there is for the browser to say, from its own reading of the
// short form (report_print_scripts.h).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qvx {

struct TReportSheets {
    // Where the content of the body begins (just after the head page);
    // -1 when it is not known.
    qint64 BodyStart = -1;
    // For each table written in sheets, where each of its later sheets
    // begins (just after the sheet break before it), ascending.
    QList<QList<qint64>> Runs;

    bool IsEmpty() const { return BodyStart < 0 || Runs.isEmpty(); }
    // The places of every run, ascending.
    QList<qint64> Starts() const;
};

// The record of a report's sheets: a file of the report's picture folder.
QString ReportSheetsPath(const QString& reportPath);
// The record's text for the report of these bytes (it names their size
// and digest, so a record of another or a changed file is not taken).
QByteArray ReportSheetsRecord(const TReportSheets& sheets, const QByteArray& report);
// The sheets of the record when it is one, of this very report, with its
// places in order and inside the file; false otherwise.
bool ReadReportSheetsRecord(const QByteArray& record, const QByteArray& report, TReportSheets& sheets);
// Writes the record beside the report (its picture folder exists); false
// and error set when it could not be written.
bool WriteReportSheets(const QString& reportPath, const TReportSheets& sheets, const QByteArray& report,
                       QString* error = nullptr);
// The record kept for the report of these bytes; empty when there is none
// that fits them.
TReportSheets LoadReportSheets(const QString& reportPath, const QByteArray& report);
// The largest record read.
inline constexpr qint64 kMaxSheetsRecordSize = qint64(16) << 20;

// The report cut down to a size the browser reads at once: each table of
// more than four sheets keeps its first three sheets and its last. A
// comment "<nonce>b" stands where the body's content begins and "<nonce>cN"
// where the N-th kept later sheet begins (in the order of the file); the
// rest of the report is as it is.
struct TReportSkeleton {
    QByteArray Html;
    int Cuts = 0;  // the comments c1 .. cCuts
};
TReportSkeleton MakeReportSkeleton(const QByteArray& report, const TReportSheets& sheets, const QByteArray& nonce);

// One part of a report printed in parts: its own bytes of the report.
struct TReportPart {
    qint64 From = 0;
    qint64 To = 0;
};

// The parts of a report of size bytes: runs of whole sheets of about
// partBytes each, cut only where a sheet begins, the first holding what
// stands before its first sheet, the last what stands after; one part, the
// whole report, when it has no sheets to cut at or is smaller than two
// parts (partBytes 0: always).
QList<TReportPart> PlanReportParts(qint64 size, const TReportSheets& sheets, qint64 partBytes);

// The size of the parts a report of size bytes is printed in by so many
// browser pages at once: as many parts as the pages, each of at least
// leastBytes and of at most partBytes, so that a report of a few parts
// goes on as many pages side by side, in parts of about one size
// (partBytes 0: always in one go; a
// partBytes no larger than leastBytes is taken as it is).
qint64 PrintPartBytes(qint64 size, const TReportSheets& sheets, qint64 partBytes, qint64 leastBytes, int pages);

// The document of a part: the report up to where the body's content begins
// (its head), then the part's own bytes; the first part is the report's
// beginning as it stands. With a nonce, a comment "<nonce>cN" stands where
// the N-th sheet that begins inside the part begins, and "<nonce>e" at the
// part's end but for the last (cuts set to the comments c1 .. cN), so that
// the browser tells what each sheet break of the part leaves open.
QByteArray ReportPartHtml(const QByteArray& report, const TReportSheets& sheets, const TReportPart& part,
                          const QByteArray& nonce = QByteArray(), int* cuts = nullptr);

// Where the beginning of a report of at most maxBytes ends: after as many
// whole sheets as reach within maxBytes when they fill at least half of it;
// otherwise before the last row of a table, else the last tag, that begins
// in its second half, else after the last line there, else at maxBytes. The
// end of the report when it is no larger.
qint64 ReportBeginning(const QByteArray& report, const TReportSheets& sheets, qint64 maxBytes);

} // namespace qvx
