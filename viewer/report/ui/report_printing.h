// Printing of reports from the browser's own vector PDF: the PDF of a print
// copy of the report (page breaks honoured, text kept), the header and the
// footer of the page setup drawn over its pages, and its way to a printer
// or a file (the preview window is in report_preview.h).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPageLayout>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

#include "browser_wait.h"
#include "page_setup.h"
#include "report_print.h"

class QPrinter;
class QWebEngineProfile;

namespace qvx {

// Lets a report load nothing but local files its rules allow (and data:
// and about: addresses).
class TReportUrlFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    void SetRules(const TReportFileRules& rules);
    TReportFileRules Rules() const;
    // Copies of a report stand each in a folder of their own below
    // copiesFolder: what a copy asks for beside it (a picture, a style
    // sheet, a frame) is asked of the report's folder instead, as if the
    // copy stood where the report does.
    void SetCopies(const QString& copiesFolder, const QString& reportFolder);
    // The file: addresses refused so far (newest last).
    QStringList Refused() const;

private:
    mutable QMutex mutex_;
    TReportFileRules rules_;
    QString copies_, reportFolder_;
    QStringList refused_;
};

// The page of one report: it stays on the report's own file, loaded as the
// viewer loads it, once. A refresh the report asks for (even of itself,
// which would undo what the viewer made of the page for its print), a link
// followed or a form sent that would lead elsewhere is refused (an anchor
// of the report itself is followed).
class TReportPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TReportPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~TReportPage() override;
    // The file the page shows; set before each load of it.
    void SetOwnFile(const QString& path);
    // The browser puts pages side by side in one process where it runs
    // short of processes. A page's process may be ended for its own sake
    // (to cut its print short) only when every report page that process
    // serves lets it: none does unless told (a shown report's page never).
    void SetProcessMayEnd(bool may) { processMayEnd_ = may; }
    static bool ProcessMayEnd(qint64 pid);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QUrl own_;
    bool loadAsked_ = false;  // the viewer's load of it not yet under way
    bool processMayEnd_ = false;
};

// A browser page as reports need it: no script, no plug-ins, no remote
// content, windows-1251 where a report names no code page.
void LockDownReportPage(QWebEnginePage* page);

// A browser process lays out and prints a report in a time that grows
// faster than the report, and does it on one core: a large report is
// printed in parts of about this size, side by side, by at most so many
// browser pages (each with a process of its own) at once.
inline constexpr int kMaxPrintPages = 8;
inline constexpr qint64 kPrintPartBytes = qint64(256) << 10;
// A report of fewer parts than the pages is cut into smaller ones, for as
// many pages to print it side by side, down to parts of this size.
inline constexpr qint64 kMinPrintPartBytes = qint64(128) << 10;
// Every part has the report's head: a larger one goes in one go.
inline constexpr qint64 kMaxPrintHeadBytes = qint64(1) << 20;

// What the printed pages of one report are made from.
struct TReportPrintInput {
    QString ReportPath;
    QString Title;                // &w
    TPageSetupValues Setup;       // header, footer, margins
    QPageLayout Paper;            // size and orientation (its margins are not used)
    // A note every page carries at its top, above the header, in a line or
    // two (the report's pages are not covered by the log's signature);
    // none when empty.
    QString Note;
    // Browser pages at once (0: as many as the machine has cores, up to
    // kMaxPrintPages).
    int AtOnce = 0;
    // The size of a part of a report printed in parts (0: always in one go);
    // a report of fewer parts than the pages at once is cut into as many,
    // of no less than kMinPrintPartBytes (PrintPartBytes).
    qint64 PartBytes = kPrintPartBytes;
};

struct TReportPdf {
    bool Ok = false;
    bool Cancelled = false;       // by the user or by the program's quitting: no error, no PDF
    QByteArray Pdf;
    int Pages = 0;
    QString Error;
    int Documents = 0;            // printed in so many parts (1: in one go)
    QString WhyInOneGo;           // why a report with sheets to cut at went in one go
};

// The report printed by the browser of the profile into a PDF with the
// header and footer drawn on every page; a report wider than the paper is
// zoomed out to the paper's printable width. A large report whose sheets
// the report engine recorded goes in parts where the browser's reading
// allows it (TReportPrintJob). Runs a local event loop until done, waiting
// by the given wait (its steps: each document loaded, then each printed)
// for as long as the browser works, until the user cancels, a browser
// process ends or the program quits.
TReportPdf MakeReportPdf(QWebEngineProfile* profile, const TReportPrintInput& input, TBrowserWait* wait = nullptr);
// Gives the memory the program has freed back to the system where its
// allocator keeps it for later use (a print of a large report frees
// hundreds of MB at once).
void ReleaseFreedMemory();
// Does so as it goes: declared first in a print's scope, once everything of
// the print (its PDF too) has gone.
struct TReleaseFreedMemory {
    TReleaseFreedMemory() = default;
    TReleaseFreedMemory(const TReleaseFreedMemory&) = delete;
    TReleaseFreedMemory& operator=(const TReleaseFreedMemory&) = delete;
    ~TReleaseFreedMemory() { ReleaseFreedMemory(); }
};

// The largest report file printed, in bytes (a file that reads on is none).
inline constexpr qint64 kMaxPrintedReportSize = qint64(256) << 20;

// The note, the header and the footer of every page as a PDF of their own
// (one page per page, same paper). Empty when all three are empty.
QByteArray DrawPageTexts(const TReportPrintInput& input, int pages, const QDateTime& now);

// The printed form of the note, the header and the footer: height of the
// header's and the footer's band and of a line of the note (points), how
// many lines the note takes on the paper (0 to 2; what does not fit into
// two is cut), and how far the page's content moves in for them.
inline constexpr double kPageTextBandPt = 12.0;
inline constexpr double kPageTextPointSize = 8.0;
inline constexpr double kNoteLinePt = 10.0;
inline constexpr int kMaxNoteLines = 2;
int NoteLineCount(const TReportPrintInput& input);
QMarginsF ContentMarginsPt(const TReportPrintInput& input);

// The pages of a PDF of count pages the print dialog chose, numbered from
// 1: those of its page range, every page when it has none.
QList<int> ChosenPrintPages(const QPrinter& printer, int count);

// The PDF to a printer: the chosen pages written as they are when the
// printer prints to a PDF file (the whole PDF when all are chosen);
// otherwise every chosen page rendered at the printer's resolution, at
// most 600 dpi. False with error on failure.
bool PrintReportPdf(const QByteArray& pdf, QPrinter* printer, QString* error = nullptr);
inline constexpr int kMaxPrintDpi = 600;

} // namespace qvx
