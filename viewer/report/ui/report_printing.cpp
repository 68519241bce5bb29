#include "report_printing.h"

#include <QBuffer>
#include <QDateTime>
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

#include "browser_wait.h"
#include "globals.h"
#include "pdf_overlay.h"

namespace qvx {

namespace {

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
    ws->setDefaultTextEncoding(QStringLiteral("windows-1251"));
}

// ------------------------------------------------------------ the page

void TReportPage::SetOwnFile(const QString& path) { own_ = QUrl::fromLocalFile(path); }

bool TReportPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // Frames of the report load what the filter lets them.
    if (!isMainFrame) return true;
    return !own_.isEmpty() && url.adjusted(QUrl::RemoveFragment) == own_;
}

// ------------------------------------------------------------ filter

void TReportUrlFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about")) return;
    QMutexLocker lock(&mutex_);
    if (scheme == QLatin1String("file") && rules_.Allows(url)) return;
    info.block(true);
    if (scheme == QLatin1String("file")) {
        refused_ << url.toString();
        if (refused_.size() > 100) refused_.removeFirst();
    }
}

void TReportUrlFilter::SetRules(const TReportFileRules& rules) {
    QMutexLocker lock(&mutex_);
    rules_ = rules;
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
    const QMarginsF m = in.Setup.MarginsInch * 72.0;
    return std::max(0.0, in.Paper.fullRectPoints().width() - m.left() - m.right());
}

// The note broken into the lines it takes on the paper's width, measured
// as a PDF of 72 dots per inch draws it; at most kMaxNoteLines.
QStringList NoteLines(const TReportPrintInput& in) {
    const QString note = in.Note.simplified();
    if (note.isEmpty()) return {};
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter device(&sink);
    device.setResolution(72);
    const QFontMetricsF fm(PageTextFont(), &device);
    const double width = PageTextWidthPt(in);
    QStringList lines;
    QString line;
    for (const QString& word : note.split(u' ')) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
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
    m.setTop(m.top() + NoteLineCount(in) * kNoteLinePt);
    if (HasText(in.Setup.Header)) m.setTop(m.top() + kPageTextBandPt);
    if (HasText(in.Setup.Footer)) m.setBottom(m.bottom() + kPageTextBandPt);
    return m;
}

QByteArray DrawPageTexts(const TReportPrintInput& in, int pages, const QDateTime& now) {
    const QStringList note = NoteLines(in);
    if (note.isEmpty() && !HasText(in.Setup.Header) && !HasText(in.Setup.Footer)) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Quarvex3"));
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(in.Paper.pageSize(), in.Paper.orientation(), QMarginsF(), QPageLayout::Point));
        QPainter p(&writer);
        p.setFont(PageTextFont());
        const QRectF paper = in.Paper.fullRectPoints();
        const QMarginsF m = in.Setup.MarginsInch * 72.0;
        const double width = PageTextWidthPt(in);
        const double noteHeight = double(note.size()) * kNoteLinePt;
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

TReportPdf MakeReportPdf(QWebEngineProfile* profile, const TReportPrintInput& in, TBrowserWait* givenWait) {
    TReportPdf r;
    TBrowserWait ownWait;
    TBrowserWait& wait = givenWait ? *givenWait : ownWait;
    QByteArray html;
    QString reason;
    if (ReadRegularFile(in.ReportPath, kMaxPrintedReportSize, html, &reason) != TFileRead::Ok) {
        r.Error = S("Ошибка чтения файла ") + in.ReportPath + S(": ") + reason;
        return r;
    }
    // The copies the browser prints: the report's own file stays as written.
    const int maxParts =
        in.MaxParts > 0 ? in.MaxParts : std::clamp(QThread::idealThreadCount(), 1, kMaxPrintParts);
    QList<QByteArray> docs = SplitPrintableReport(PrintableReportHtml(html, in.ReportPath), maxParts, in.MinPartBytes);
    html.clear();
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        r.Error = S("Ошибка записи файла ") + tmp.path();
        return r;
    }
    QStringList paths;
    for (qsizetype i = 0; i < docs.size(); ++i) {
        const QString path = tmp.path() + (docs.size() == 1 ? QStringLiteral("/report.htm")
                                                            : QStringLiteral("/report%1.htm").arg(i + 1));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(docs[i]) != docs[i].size() || !f.flush()) {
            r.Error = S("Ошибка записи файла ") + path;
            return r;
        }
        paths << path;
    }
    docs.clear();

    // The print pages' own filter: the report's files and the copies. What
    // the shown view does to its rules meanwhile cannot touch this print.
    TReportUrlFilter filter;
    {
        TReportFileRules rules = TReportFileRules::ForReport(in.ReportPath);
        for (const QString& path : paths) rules.AllowFile(path);
        filter.SetRules(rules);
    }

    // What the pages answer, kept where a late answer finds it after the
    // print has gone.
    struct TAnswers {
        TBrowserWait* Wait = nullptr;
        int Pending = 0;
        std::vector<bool> Answered;
        std::vector<bool> Loaded;
        std::vector<QVariant> Values;
        std::vector<QByteArray> Pdfs;
        void Answer() {
            --Pending;
            if (Wait) Wait->Answer();
        }
    };
    const int n = int(paths.size());
    const auto answers = std::make_shared<TAnswers>();
    answers->Wait = &wait;
    answers->Answered.assign(size_t(n), false);
    answers->Loaded.assign(size_t(n), false);
    answers->Values.assign(size_t(n), QVariant());
    answers->Pdfs.assign(size_t(n), QByteArray());
    int stepsDone = 0;
    // Waits until every page has answered, the user cancels or a browser
    // process ends; counts each answer a step when told.
    auto waitForAll = [&](bool steps) {
        answers->Pending = n;
        int left = n;
        while (answers->Pending > 0 && !wait.Cancelled() && !wait.Ended()) {
            wait.Expect();
            if (answers->Pending > 0) wait.Wait();
            if (steps && answers->Pending < left) {
                stepsDone += left - answers->Pending;
                left = answers->Pending;
                wait.SetSteps(stepsDone, 2 * n);
            }
        }
        return answers->Pending == 0 && !wait.Cancelled() && !wait.Ended();
    };
    QByteArray pdf;
    bool loaded = false, printed = false, inOneGo = false;
    {
        std::vector<std::unique_ptr<TReportPage>> pages;
        for (int i = 0; i < n; ++i) {
            auto page = std::make_unique<TReportPage>(profile);
            page->SetOwnFile(paths[i]);
            page->setUrlRequestInterceptor(&filter);
            LockDownReportPage(page.get());
            // A browser process that ends (out of memory with a very large
            // report) ends the wait at once.
            QObject::connect(page.get(), &QWebEnginePage::renderProcessTerminated, page.get(),
                             [&wait](QWebEnginePage::RenderProcessTerminationStatus, int) { wait.End(); });
            // Only the first load counts: a late signal must not answer a
            // later wait.
            QObject::connect(page.get(), &QWebEnginePage::loadFinished, page.get(), [answers, i](bool ok) {
                if (answers->Answered[size_t(i)]) return;
                answers->Answered[size_t(i)] = true;
                answers->Loaded[size_t(i)] = ok;
                answers->Answer();
            });
            pages.push_back(std::move(page));
        }
        wait.SetSteps(0, 2 * n);
        for (int i = 0; i < n; ++i) pages[size_t(i)]->load(QUrl::fromLocalFile(paths[i]));
        loaded = waitForAll(true) &&
                 std::all_of(answers->Loaded.cbegin(), answers->Loaded.cend(), [](bool ok) { return ok; });
        // Runs a script of the viewer's own on every page, in a world of its
        // own (the report's scripts stay off).
        auto runScript = [&](const QString& script) {
            for (int i = 0; i < n; ++i) {
                answers->Values[size_t(i)] = QVariant();
                pages[size_t(i)]->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                                [answers, i](const QVariant& v) {
                                                    answers->Values[size_t(i)] = v;
                                                    answers->Answer();
                                                });
            }
            return waitForAll(false);
        };
        const QPageLayout layout(in.Paper.pageSize(), in.Paper.orientation(), ContentMarginsPt(in),
                                 QPageLayout::Point);
        // A report wider than the paper is zoomed out to its printable width,
        // as a browser shrinks a page to the paper when it prints. The pages
        // have no view, so each is laid out as narrow as its content goes:
        // the widest of them is the least the paper must hold, and all take
        // one zoom. Text stays text, and the sheet breaks stay where the
        // report puts them.
        if (loaded && runScript(QStringLiteral("document.documentElement.scrollWidth"))) {
            double widest = 0;
            bool measured = false;
            for (const QVariant& v : answers->Values) {
                bool ok = false;
                const double width = v.toDouble(&ok);
                if (ok && std::isfinite(width)) {
                    widest = std::max(widest, width);
                    measured = true;
                }
            }
            const double printable = PrintableWidthPx(layout.paintRect(QPageLayout::Point).width());
            const double zoom = measured ? PrintZoom(widest, printable) : 1.0;
            // Wider than the paper even so, the widest is shrunk further by
            // the browser itself, each document by its own width: the report
            // goes in one piece.
            if (n > 1 && widest * zoom > printable) {
                inOneGo = true;
                loaded = false;
            } else if (zoom < 1.0) {
                runScript(QStringLiteral("document.documentElement.style.zoom = '%1'").arg(zoom, 0, 'f', 4));
            }
        }
        if (loaded && !wait.Cancelled() && !wait.Ended()) {
            for (int i = 0; i < n; ++i)
                pages[size_t(i)]->printToPdf(
                    [answers, i](const QByteArray& data) {
                        answers->Pdfs[size_t(i)] = data;
                        answers->Answer();
                    },
                    layout);
            printed = waitForAll(true) && std::none_of(answers->Pdfs.cbegin(), answers->Pdfs.cend(),
                                                        [](const QByteArray& b) { return b.isEmpty(); });
        }
        answers->Wait = nullptr;
    }
    if (wait.Cancelled()) {
        r.Cancelled = true;
        return r;
    }
    if (wait.Ended()) {
        r.Error = S("Ошибка печати отчета ") + in.ReportPath + S(": процесс браузера завершился");
        return r;
    }
    if (inOneGo) {
        TReportPrintInput whole = in;
        whole.MaxParts = 1;
        return MakeReportPdf(profile, whole, &wait);
    }
    if (!loaded || !printed) {
        r.Error = S("Ошибка печати отчета ") + in.ReportPath;
        return r;
    }
    if (n == 1) {
        pdf = std::move(answers->Pdfs.front());
    } else {
        const QList<QByteArray> parts(answers->Pdfs.cbegin(), answers->Pdfs.cend());
        answers->Pdfs.clear();
        if (!JoinPdfFiles(parts, pdf, &r.Error)) {
            r.Error = S("Ошибка печати отчета ") + in.ReportPath + S(": ") + r.Error;
            return r;
        }
    }

    r.Pages = PdfPageCount(pdf, &r.Error);
    if (r.Pages < 0) return r;
    const QByteArray texts = DrawPageTexts(in, r.Pages, QDateTime::currentDateTime());
    if (!texts.isEmpty()) {
        QByteArray stamped;
        if (!OverlayPdfPages(pdf, texts, stamped, &r.Error)) return r;
        pdf = stamped;
    }
    r.Pdf = pdf;
    r.Error.clear();
    r.Ok = true;
    return r;
}

// ------------------------------------------------------------ printer

QList<int> ChosenPrintPages(const QPrinter& printer, int count) {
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
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        QByteArray chosen = pdf;
        if (printer->printRange() == QPrinter::PageRange) {
            QString why;
            const int count = PdfPageCount(pdf, &why);
            if (count < 0) return fail(S("Ошибка печати отчета: ") + why);
            const QList<int> pages = ChosenPrintPages(*printer, count);
            if (pages.isEmpty()) return fail(S("Нет страниц для печати"));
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
    printer->setFullPage(true);
    const int dpi = std::clamp(printer->resolution(), 72, kMaxPrintDpi);
    QPainter p;
    if (!p.begin(printer)) return fail(S("Ошибка печати отчета"));
    for (int i : pages) {
        if (i != pages.first()) printer->newPage();
        const QSizeF pt = doc.pagePointSize(i - 1);
        const QSize px(int(std::lround(pt.width() * dpi / 72.0)), int(std::lround(pt.height() * dpi / 72.0)));
        const QImage image = doc.render(i - 1, px);
        if (image.isNull()) continue;
        const QRectF target = printer->pageLayout().fullRectPixels(printer->resolution());
        p.drawImage(target, image);
    }
    p.end();
    return true;
}

} // namespace qvx
