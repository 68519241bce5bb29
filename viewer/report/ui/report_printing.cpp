/*
 * Turns a report's browser print into output for the user. Report pages are kept to their own
 * file, and a shared registry of live pages decides when a page's browser process may be killed.
 * The URL filter lets only rule-approved local files through, sends requests from copies to the
 * report's folder, and keeps a short list of refusals; its mutex guards fields shared by its
 * setters and readers. The note, header and footer are measured and drawn as a separate PDF at 72
 * dpi, so sizes are in points. The finished PDF is written as is to a PDF file, or rendered page
 * by page for a real printer.
 */
#include "report_printing.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QMutexLocker>
#include <QPageRanges>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "browser_wait.h"
#include "globals.h"
#include "pdf_overlay.h"

namespace qvx {

namespace {

// The message literals in this file are UTF-8 Cyrillic, so they must be decoded explicitly rather
// than as Latin-1.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

bool HasText(const QString& s) { return !s.isEmpty(); }

} // namespace

void LockDownReportPage(QWebEnginePage* page) {
    QWebEngineSettings* ws = page->settings();
    ws->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    ws->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    ws->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    ws->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    ws->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    ws->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    ws->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    ws->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    // Used only when a report declares no encoding of its own.
    ws->setDefaultTextEncoding(QStringLiteral("windows-1251"));
}

// ------------------------------------------------------------ the page

namespace {

// The report pages alive (in the program's main thread, as all pages).
// Never destroyed: a page may go after the program's own statics have.
std::vector<TReportPage*>& LivePages() {
    static auto* pages = new std::vector<TReportPage*>;
    return *pages;
}

} // namespace

TReportPage::TReportPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    LivePages().push_back(this);
}

// Erase-remove drops every entry of this page, so the registry holds only live pages.
TReportPage::~TReportPage() { LivePages().erase(std::remove(LivePages().begin(), LivePages().end(), this), LivePages().end()); }

// A pid of zero or less means no known process, so nothing may be killed. Otherwise every live
// page in that process must allow it: with A (pid 10, allowed) and B (pid 10, not allowed), pid 10
// gives false.
bool TReportPage::ProcessMayEnd(qint64 pid) {
    if (pid <= 0) return false;
    return std::all_of(LivePages().begin(), LivePages().end(),
                       [pid](const TReportPage* page) { return page->processMayEnd_ || page->renderProcessPid() != pid; });
}

void TReportPage::SetOwnFile(const QString& path) {
    own_ = QUrl::fromLocalFile(path);
    // Grants exactly one main-frame acceptance of the file; an empty path grants none.
    loadAsked_ = !own_.isEmpty();
}

bool TReportPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // Frames of the report load what the filter lets them.
    if (!isMainFrame) return true;
    // The fragment is stripped before comparing, so report.html#s2 still matches the own file.
    if (own_.isEmpty() || url.adjusted(QUrl::RemoveFragment) != own_) return false;
    // An anchor of the report itself.
    if (url.hasFragment()) return true;
    // The file itself: as the viewer loads it, not again.
    const bool asked = loadAsked_;
    // The grant is used up here, so a later reload or refresh of the same file is refused.
    loadAsked_ = false;
    return asked;
}

// ------------------------------------------------------------ filter

void TReportUrlFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme().toLower();
    // These are let through before taking the lock and are never recorded as refused.
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about")) return;
    QMutexLocker lock(&mutex_);
    // The main frame is left out so that a copy loaded as the report itself is not redirected.
    // Example: copies_ /tmp/c and /tmp/c/7/img/a.png give rest "7/img/a.png", slash 1, and a
    // redirect to <reportFolder>/img/a.png.
    if (scheme == QLatin1String("file") && !copies_.isEmpty() && url.host().isEmpty() &&
        info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
        // copies/<copy>/<the rest>: the rest beside the report.
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (path.startsWith(copies_ + u'/')) {
            const QString rest = path.mid(copies_.size() + 1);
            const qsizetype slash = rest.indexOf(u'/');
            // A file lying directly in copies_ has no slash in rest, so it is not redirected and
            // falls through to the rules.
            if (slash > 0) {
                QUrl to = QUrl::fromLocalFile(reportFolder_ + u'/' + rest.mid(slash + 1));
                to.setQuery(url.query());
                info.redirect(to);
                return;
            }
        }
    }
    // Only file: URLs can pass the rules; http and every other scheme end up blocked.
    if (scheme == QLatin1String("file") && rules_.Allows(url)) return;
    info.block(true);
    if (scheme == QLatin1String("file")) {
        refused_ << url.toString();
        // Only the newest 100 refusals are kept, oldest dropped first.
        if (refused_.size() > 100) refused_.removeFirst();
    }
}

void TReportUrlFilter::SetRules(const TReportFileRules& rules) {
    QMutexLocker lock(&mutex_);
    rules_ = rules;
}

void TReportUrlFilter::SetCopies(const QString& copiesFolder, const QString& reportFolder) {
    QMutexLocker lock(&mutex_);
    copies_ = QDir::cleanPath(copiesFolder);
    reportFolder_ = QDir::cleanPath(reportFolder);
}

TReportFileRules TReportUrlFilter::Rules() const {
    QMutexLocker lock(&mutex_);
    return rules_;
}

QStringList TReportUrlFilter::Refused() const {
    QMutexLocker lock(&mutex_);
    return refused_;
}

// ------------------------------------------------------------ the PDF

namespace {

QFont PageTextFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(kPageTextPointSize);
    return font;
}

// The band of the page's texts between the margins of the page setup.
double PageTextWidthPt(const TReportPrintInput& in) {
    // Inches to points: a margin of 0.5 inch becomes 36 pt.
    const QMarginsF m = in.Setup.MarginsInch * 72.0;
    // Clamped at zero so margins wider than the paper give no band rather than a negative width.
    return std::max(0.0, in.Paper.fullRectPoints().width() - m.left() - m.right());
}

// The note broken into the lines it takes on the paper's width, measured
// as a PDF of 72 dots per inch draws it; at most kMaxNoteLines.
QStringList NoteLines(const TReportPrintInput& in) {
    // Whitespace is collapsed first, so splitting on single spaces yields words with no empty
    // entries.
    const QString note = in.Note.simplified();
    if (note.isEmpty()) return {};
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter device(&sink);
    // Measured on a 72 dpi PDF device so the widths match what DrawPageTexts later draws in
    // points.
    device.setResolution(72);
    const QFontMetricsF fm(PageTextFont(), &device);
    const double width = PageTextWidthPt(in);
    QStringList lines;
    QString line;
    for (const QString& word : note.split(u' ')) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        // The first word of a line is always taken, even when too wide; the eliding below cuts it.
        if (line.isEmpty() || fm.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    lines << line;
    if (lines.size() > kMaxNoteLines) {
        const QString rest = QStringList(lines.mid(kMaxNoteLines - 1)).join(u' ');
        lines = lines.mid(0, kMaxNoteLines - 1);
        lines << rest;
    }
    // A line wider than the paper (one long word, the last line's rest) ends in an ellipsis.
    for (QString& l : lines) l = fm.elidedText(l, Qt::ElideRight, width);
    return lines;
}

} // namespace

int NoteLineCount(const TReportPrintInput& input) { return int(NoteLines(input).size()); }

QMarginsF ContentMarginsPt(const TReportPrintInput& in) {
    QMarginsF m = in.Setup.MarginsInch * 72.0;
    // Example: a 0.5 inch top, two note lines and a header give 36 + 20 + 12 = 68 pt.
    m.setTop(m.top() + NoteLineCount(in) * kNoteLinePt);
    if (HasText(in.Setup.Header)) m.setTop(m.top() + kPageTextBandPt);
    if (HasText(in.Setup.Footer)) m.setBottom(m.bottom() + kPageTextBandPt);
    return m;
}

QByteArray DrawPageTexts(const TReportPrintInput& in, int pages, const QDateTime& now) {
    const QStringList note = NoteLines(in);
    // An empty result tells the caller there is nothing to lay over the pages.
    if (note.isEmpty() && !HasText(in.Setup.Header) && !HasText(in.Setup.Footer)) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Quarvex3"));
        writer.setResolution(72);
        // Zero margins in points make every coordinate below a point offset from the paper's
        // corner.
        writer.setPageLayout(QPageLayout(in.Paper.pageSize(), in.Paper.orientation(), QMarginsF(), QPageLayout::Point));
        QPainter p(&writer);
        p.setFont(PageTextFont());
        const QRectF paper = in.Paper.fullRectPoints();
        const QMarginsF m = in.Setup.MarginsInch * 72.0;
        const double width = PageTextWidthPt(in);
        const double noteHeight = double(note.size()) * kNoteLinePt;
        // The header sits just below the note lines; the footer sits just above the bottom margin.
        const QRectF header(m.left(), m.top() + noteHeight, width, kPageTextBandPt);
        const QRectF footer(m.left(), paper.height() - m.bottom() - kPageTextBandPt, width, kPageTextBandPt);
        TPageTextContext cx;
        cx.Pages = pages;
        cx.Title = in.Title;
        cx.Url = QUrl::fromLocalFile(in.ReportPath).toString();
        cx.Now = now;
        auto draw = [&p](const QRectF& r, const TPageTextParts& t) {
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, t.Left);
            p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, t.Center);
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, t.Right);
        };
        for (int i = 1; i <= pages; ++i) {
            // A new page is started only between pages, so the overlay has exactly pages pages.
            if (i > 1) writer.newPage();
            cx.Page = i;
            for (qsizetype l = 0; l < note.size(); ++l)
                p.drawText(QRectF(m.left(), m.top() + double(l) * kNoteLinePt, width, kNoteLinePt),
                           Qt::AlignLeft | Qt::AlignVCenter, note[l]);
            draw(header, ExpandPageText(in.Setup.Header, cx));
            draw(footer, ExpandPageText(in.Setup.Footer, cx));
        }
    }
    return out;
}

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    // glibc only: returns freed heap memory to the system; other allocators do nothing here.
    malloc_trim(0);
#endif
}

// ------------------------------------------------------------ printer

QList<int> ChosenPrintPages(const QPrinter& printer, int count) {
    // Any print range other than a page range (all, selection, current page) counts as every page.
    // A range of 2-3 with count 5 gives [2, 3].
    const QPageRanges ranges = printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    QList<int> out;
    for (int i = 1; i <= count; ++i)
        if (ranges.isEmpty() || ranges.contains(i)) out << i;
    return out;
}

bool PrintReportPdf(const QByteArray& pdf, QPrinter* printer, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!printer) return fail(S("Нет принтера"));
    // Printing to a PDF file keeps the browser's vector PDF instead of rasterizing it.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        QByteArray chosen = pdf;
        if (printer->printRange() == QPrinter::PageRange) {
            QString why;
            const int count = PdfPageCount(pdf, &why);
            if (count < 0) return fail(S("Ошибка печати отчета: ") + why);
            const QList<int> pages = ChosenPrintPages(*printer, count);
            if (pages.isEmpty()) return fail(S("Нет страниц для печати"));
            // When every page is chosen, the PDF is written unchanged with no selection pass.
            if (pages.size() != count && !SelectPdfPages(pdf, pages, chosen, &why))
                return fail(S("Ошибка печати отчета: ") + why);
        }
        QFile f(printer->outputFileName());
        if (!f.open(QIODevice::WriteOnly) || f.write(chosen) != chosen.size())
            return fail(S("Ошибка записи файла ") + printer->outputFileName());
        return true;
    }
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    if (doc.status() != QPdfDocument::Status::Ready || doc.pageCount() <= 0) return fail(S("Ошибка печати отчета"));
    const QList<int> pages = ChosenPrintPages(*printer, doc.pageCount());
    if (pages.isEmpty()) return fail(S("Нет страниц для печати"));
    // Full page makes the painter cover the whole sheet, matching the PDF pages, which carry their
    // own margins.
    printer->setFullPage(true);
    // Example: a 1200 dpi printer is rendered at 600; a 50 dpi one at 72.
    const int dpi = std::clamp(printer->resolution(), 72, kMaxPrintDpi);
    QPainter p;
    if (!p.begin(printer)) return fail(S("Ошибка печати отчета"));
    for (int i : pages) {
        if (i != pages.first()) printer->newPage();
        const QSizeF pt = doc.pagePointSize(i - 1);
        // An A4 page of 595 x 842 pt at 600 dpi gives lround(4958.3) x lround(7016.7) = 4958 x
        // 7017 px.
        const QSize px(int(std::lround(pt.width() * dpi / 72.0)), int(std::lround(pt.height() * dpi / 72.0)));
        const QImage image = doc.render(i - 1, px);
        // A page that fails to render is skipped; the sheet already begun for it stays blank.
        if (image.isNull()) continue;
        // The image is scaled to the whole paper at the printer's real resolution, not at the
        // clamped dpi.
        const QRectF target = printer->pageLayout().fullRectPixels(printer->resolution());
        p.drawImage(target, image);
    }
    p.end();
    return true;
}

} // namespace qvx
