#include "report_printing.h"

#include <QBuffer>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QPageRanges>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <algorithm>
#include <cmath>
#include <memory>

#include "browser_wait.h"
#include "globals.h"
#include "pdf_overlay.h"

namespace qvx {

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

bool HasText(const QString& s) { return !s.isEmpty(); }

// Runs a script of the viewer's own in a page, in a world of its own (the
// report's scripts stay off), and waits for its result: invalid when the
// wait ends otherwise (cancelled, or the browser's process ended).
QVariant RunOwnScript(QWebEnginePage& page, const QString& script, TBrowserWait& wait) {
    struct TAnswer {
        TBrowserWait* Wait = nullptr;
        bool Done = false;
        QVariant Result;
    };
    // A late answer finds the wait over, not a wait that has gone.
    const auto answer = std::make_shared<TAnswer>();
    answer->Wait = &wait;
    wait.Expect();
    page.runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant& v) {
        answer->Result = v;
        answer->Done = true;
        if (answer->Wait) answer->Wait->Answer();
    });
    if (!answer->Done) wait.Wait();
    answer->Wait = nullptr;
    return answer->Done ? answer->Result : QVariant();
}

// Zooms the print page out until its content fits the printable width of
// the layout, as a browser shrinks a page to the paper when it prints. The
// page has no view, so it is laid out as narrow as its content goes: its
// width then is the least the paper must hold. Text stays text, and the
// sheet breaks stay where the report puts them.
void FitPrintPageToPaper(QWebEnginePage& page, const QPageLayout& layout, TBrowserWait& wait) {
    const QVariant wide = RunOwnScript(page, QStringLiteral("document.documentElement.scrollWidth"), wait);
    bool ok = false;
    const double width = wide.toDouble(&ok);
    if (!ok) return;
    const double zoom = PrintZoom(width, PrintableWidthPx(layout.paintRect(QPageLayout::Point).width()));
    if (zoom < 1.0)
        RunOwnScript(page, QStringLiteral("document.documentElement.style.zoom = '%1'").arg(zoom, 0, 'f', 4), wait);
}

// Prints the page as it stands into a PDF; empty when the wait ends
// otherwise.
QByteArray PrintPage(QWebEnginePage& page, const QPageLayout& layout, TBrowserWait& wait) {
    struct TAnswer {
        TBrowserWait* Wait = nullptr;
        bool Done = false;
        QByteArray Pdf;
    };
    const auto answer = std::make_shared<TAnswer>();
    answer->Wait = &wait;
    wait.Expect();
    page.printToPdf(
        [answer](const QByteArray& data) {
            answer->Pdf = data;
            answer->Done = true;
            if (answer->Wait) answer->Wait->Answer();
        },
        layout);
    if (!answer->Done) wait.Wait();
    answer->Wait = nullptr;
    return answer->Done ? answer->Pdf : QByteArray();
}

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

QMarginsF ContentMarginsPt(const TPageSetupValues& setup) {
    QMarginsF m = setup.MarginsInch * 72.0;
    if (HasText(setup.Header)) m.setTop(m.top() + kPageTextBandPt);
    if (HasText(setup.Footer)) m.setBottom(m.bottom() + kPageTextBandPt);
    return m;
}

QByteArray DrawPageTexts(const TReportPrintInput& in, int pages, const QDateTime& now) {
    if (!HasText(in.Setup.Header) && !HasText(in.Setup.Footer)) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Quarvex3"));
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(in.Paper.pageSize(), in.Paper.orientation(), QMarginsF(), QPageLayout::Point));
        QPainter p(&writer);
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(kPageTextPointSize);
        p.setFont(font);
        const QRectF paper = in.Paper.fullRectPoints();
        const QMarginsF m = in.Setup.MarginsInch * 72.0;
        const QRectF header(m.left(), m.top(), paper.width() - m.left() - m.right(), kPageTextBandPt);
        const QRectF footer(m.left(), paper.height() - m.bottom() - kPageTextBandPt, header.width(), kPageTextBandPt);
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
    // The copy the browser prints: the report's own file stays as written.
    QTemporaryDir tmp;
    const QString copy = tmp.path() + QStringLiteral("/report.htm");
    {
        QFile f(copy);
        if (!tmp.isValid() || !f.open(QIODevice::WriteOnly) ||
            f.write(PrintableReportHtml(html, in.ReportPath)) < 0) {
            r.Error = S("Ошибка записи файла ") + copy;
            return r;
        }
    }

    // The print page's own filter: the report's files and the copy. What
    // the shown view does to its rules meanwhile cannot touch this print.
    TReportUrlFilter filter;
    {
        TReportFileRules rules = TReportFileRules::ForReport(in.ReportPath);
        rules.AllowFile(copy);
        filter.SetRules(rules);
    }

    QByteArray pdf;
    bool loaded = false;
    {
        TReportPage page(profile);
        page.SetOwnFile(copy);
        page.setUrlRequestInterceptor(&filter);
        LockDownReportPage(&page);
        // A browser process that ends (out of memory with a very large
        // report) ends the wait at once.
        QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, &page,
                         [&wait](QWebEnginePage::RenderProcessTerminationStatus, int) { wait.End(); });
        wait.SetSteps(0, 0);
        wait.Expect();
        // Only the first load counts: a late signal must not answer a
        // later wait.
        bool answered = false;
        const QMetaObject::Connection loading =
            QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&](bool ok) {
                if (answered) return;
                answered = true;
                loaded = ok;
                wait.Answer();
            });
        page.load(QUrl::fromLocalFile(copy));
        if (!answered) wait.Wait();
        QObject::disconnect(loading);
        if (loaded && !wait.Cancelled() && !wait.Ended()) {
            const QPageLayout layout(in.Paper.pageSize(), in.Paper.orientation(), ContentMarginsPt(in.Setup),
                                     QPageLayout::Point);
            FitPrintPageToPaper(page, layout, wait);
            wait.SetSteps(0, 1);
            if (!wait.Cancelled() && !wait.Ended()) pdf = PrintPage(page, layout, wait);
            wait.SetSteps(1, 1);
        }
    }
    if (wait.Cancelled()) {
        r.Cancelled = true;
        return r;
    }
    if (wait.Ended()) {
        r.Error = S("Ошибка печати отчета ") + in.ReportPath + S(": процесс браузера завершился");
        return r;
    }
    if (!loaded || pdf.isEmpty()) {
        r.Error = S("Ошибка печати отчета ") + in.ReportPath;
        return r;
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
