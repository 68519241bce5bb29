#include "report_print_job.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRectF>
#include <QThread>
#include <QWebEngineProfile>

#include <algorithm>
#include <cmath>
#include <functional>

#include "globals.h"
#include "pdf_overlay.h"
#include "report_print.h"
#include "report_print_page.h"
#include "report_print_scripts.h"

namespace qvx {

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Scales the PDF writes in eight digits, or as a browser's layout rounds.
bool SameScale(double a, double b) { return std::abs(a - b) <= 2e-5 * std::max(std::abs(a), std::abs(b)); }

double Number(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toDouble(-1); }

} // namespace

// One document in the browser: a copy of the report or of a part of it.
struct TReportPrintJob::TDoc {
    int Index = 0;       // the part's, from 0
    QString Path;        // its copy
    std::unique_ptr<TReportPrintPage> Page;
    bool Ready = false;   // its page has made it ready (PrintDocScript)
    bool ReadyBefore = false;  // so at the start of the pass
    int Step = 0;         // of the pass's scripts
    QByteArray Pdf;
    double Scale = 0;     // the browser's drawing scale of its pages (PdfDrawingScale)
    double Width = 0;     // the width it is printed as wide as (0: its own)
    QJsonObject Answer;   // the last of the pass
};

// What the browser does with each document of a pass: loads it (unless its
// page is kept from the last pass), runs the scripts, each made from the
// last answer, then prints it when told. An answer refused ends the pass.
struct TReportPrintJob::TPass {
    std::function<QString(const TDoc& doc, int step, const QJsonObject& last)> Script;
    std::function<bool(TDoc& doc, const QJsonObject& answer)> Answered;
    bool Print = false;
    // Whether a document's page stays loaded after the pass (to go on with
    // it in the next); none when unset.
    std::function<bool(const TDoc& doc)> Keep;
    bool Kept(const TDoc& doc) const { return Keep && Keep(doc); }
};

TReportPrintJob::TReportPrintJob(QWebEngineProfile* profile, const TReportPrintInput& input, TBrowserWait* wait)
    : profile_(profile), in_(input), wait_(wait ? *wait : ownWait_) {
    atOnce_ = in_.AtOnce > 0 ? in_.AtOnce : std::clamp(QThread::idealThreadCount(), 1, kMaxPrintPages);
}

TReportPrintJob::~TReportPrintJob() { endAll(); }

void TReportPrintJob::endAll() {
    for (std::vector<std::unique_ptr<TDoc>>* docs : {&docs_, &shapeDocs_})
        for (const std::unique_ptr<TDoc>& doc : *docs) endPage(*doc);
    // Each goes as soon as it can: one ended in the middle of its print once
    // the print has answered, which its process's end makes it do at once.
    ending_.clear();
}

TReportPdf TReportPrintJob::Run() {
    if (!readReport() || !makeCopies()) return finish();
    printable_ = PrintableWidthPx(PrintLayout().paintRect(QPageLayout::Point).width());
    const bool inParts = planParts() && readShape() && measureParts() && printDocuments();
    if (!inParts && !over()) printInOneGo();
    // The pages (and their processes) go before the PDF work.
    endAll();
    if (!over() && joinPages()) stampPages();
    return finish();
}

QPageLayout TReportPrintJob::PrintLayout() const {
    return QPageLayout(in_.Paper.pageSize(), in_.Paper.orientation(), ContentMarginsPt(in_), QPageLayout::Point);
}

bool TReportPrintJob::over() const { return wait_.Stopped() || !result_.Error.isEmpty(); }

TReportPdf TReportPrintJob::finish() {
    if (wait_.Cancelled() || wait_.Quit()) {
        // Cancelled by the user, or the program quits: no error.
        TReportPdf r;
        r.Cancelled = true;
        return r;
    }
    if (wait_.Ended() && result_.Error.isEmpty())
        result_.Error = PrintFailureText(in_.ReportPath, TPrintFailure::ProcessEnded, partNumber(endedDoc_),
                                         int(parts_.size()));
    if (!result_.Error.isEmpty()) {
        result_.Ok = false;
        result_.Pdf.clear();
    }
    return result_;
}

// ------------------------------------------------------------ the steps

bool TReportPrintJob::readReport() {
    QString reason;
    if (ReadRegularFile(in_.ReportPath, kMaxPrintedReportSize, report_, &reason) != TFileRead::Ok) {
        result_.Error = S("Ошибка чтения файла ") + in_.ReportPath + S(": ") + reason;
        return false;
    }
    return true;
}

bool TReportPrintJob::makeCopies() {
    if (!copies_.isValid()) {
        result_.Error = S("Ошибка записи файла ") + copies_.path();
        return false;
    }
    // The copies' own filter: the report's files, the copies, and what a
    // copy asks for beside it asked of the report's folder. What the shown
    // view does to its rules meanwhile cannot touch this print.
    filter_ = std::make_shared<TReportUrlFilter>();
    rules_ = TReportFileRules::ForReport(in_.ReportPath);
    filter_->SetRules(rules_);
    filter_->SetCopies(copies_.path(), QFileInfo(in_.ReportPath).absolutePath());
    return true;
}

bool TReportPrintJob::planParts() {
    if (in_.PartBytes <= 0) return false;
    sheets_ = LoadReportSheets(in_.ReportPath, report_);
    const qint64 partBytes = PrintPartBytes(report_.size(), sheets_, in_.PartBytes, kMinPrintPartBytes, atOnce_);
    parts_ = PlanReportParts(report_.size(), sheets_, partBytes);
    if (parts_.size() <= 1) return false;
    if (sheets_.BodyStart > kMaxPrintHeadBytes) {
        result_.WhyInOneGo = S("a head too large to give every part");
        return false;
    }
    inOneGo_ = false;
    // The short form read, each part read, two plain pages printed, each
    // part loaded again (but those that stay loaded) and printed.
    const int parts = int(parts_.size());
    steps_ = 1 + parts + 4 + std::max(0, parts - atOnce_) + parts;
    wait_.SetSteps(stepsDone_, steps_);
    return true;
}

bool TReportPrintJob::readShape() {
    nonce_ = "qvx" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ':';
    const QByteArray& nonce = nonce_;
    const TReportSkeleton skeleton = MakeReportSkeleton(report_, sheets_, nonce);
    shapeDocs_.clear();
    shapeDocs_.push_back(std::make_unique<TDoc>());
    TDoc& doc = *shapeDocs_.front();
    doc.Index = -1;
    doc.Path = copyPath(QStringLiteral("shape"));
    if (!writeCopy(doc.Path, skeleton.Html)) return false;
    TPass pass;
    pass.Script = [&](const TDoc&, int step, const QJsonObject&) {
        return step == 0 ? SkeletonCheckScript(nonce, skeleton.Cuts) : QString();
    };
    pass.Answered = [this](TDoc&, const QJsonObject& answer) {
        shape_ = answer;
        return answer.value(QLatin1String("ok")).toBool();
    };
    const bool read = runPass(pointers(shapeDocs_), pass) && shape_.value(QLatin1String("ok")).toBool();
    endPage(doc);
    if (!read && !over()) {
        result_.WhyInOneGo = shape_.value(QLatin1String("why")).toString();
        if (result_.WhyInOneGo.isEmpty()) result_.WhyInOneGo = S("the browser did not read the report's shape");
    }
    return read;
}

bool TReportPrintJob::measureParts() {
    docs_.clear();
    partCuts_.clear();
    for (int i = 0; i < int(parts_.size()); ++i) {
        auto doc = std::make_unique<TDoc>();
        doc->Index = i;
        doc->Path = copyPath(QString::number(i + 1));
        int cuts = 0;
        if (!writeCopy(doc->Path, ReportPartHtml(report_, sheets_, parts_[i], nonce_, &cuts))) return false;
        partCuts_ << cuts;
        docs_.push_back(std::move(doc));
    }
    // Each part read as the report is; the widest decides the zoom of all.
    // Read from the last: the first ones, which print first, stay loaded
    // for that (as many as the browser pages at once).
    double widest = 0;
    TPass pass;
    pass.Keep = [this](const TDoc& doc) { return doc.Index < atOnce_; };
    pass.Script = [this](const TDoc& doc, int step, const QJsonObject&) {
        return step == 0 ? PrintDocScript(partSetup(doc.Index)) : QString();
    };
    pass.Answered = [&](TDoc& doc, const QJsonObject& answer) {
        if (!answer.value(QLatin1String("ok")).toBool()) {
            result_.WhyInOneGo = answer.value(QLatin1String("why")).toString();
            return false;
        }
        doc.Ready = true;
        widest = std::max(widest, Number(answer, "minWidth"));
        return true;
    };
    std::vector<TDoc*> lastFirst = pointers(docs_);
    std::reverse(lastFirst.begin(), lastFirst.end());
    if (!runPass(lastFirst, pass)) return false;
    zoom_ = PrintZoom(widest, printable_);
    return true;
}

TPrintDocSetup TReportPrintJob::partSetup(int index) const {
    TPrintDocSetup setup;
    setup.Part = true;
    setup.First = index == 0;
    setup.Last = index + 1 == int(parts_.size());
    setup.Expected = shape_;
    setup.Nonce = QString::fromLatin1(nonce_);
    setup.Cuts = index < int(partCuts_.size()) ? partCuts_[index] : 0;
    return setup;
}

bool TReportPrintJob::printDocuments() {
    // The browser shrinks a document wider than the paper by its own width
    // (as it lays it out for print, which no measure on the screen gives
    // exactly): each part is printed, its width read from its pages'
    // scale against a page that is not shrunk, and the narrower ones
    // printed again as wide as the widest, which the whole report is.
    double plain = 0, pageWidth = 0;
    if (!printPlainPages(plain, pageWidth)) return false;
    TPass pass;
    pass.Print = true;
    pass.Script = [this](const TDoc& doc, int step, const QJsonObject&) {
        const int zoomStep = doc.ReadyBefore ? 0 : 1;
        if (step < zoomStep) return PrintDocScript(partSetup(doc.Index));
        if (step == zoomStep) return PrintZoomScript(zoom_, doc.Width);
        return QString();
    };
    pass.Answered = [this](TDoc& doc, const QJsonObject& answer) {
        if (!answer.value(QLatin1String("ok")).toBool()) {
            result_.WhyInOneGo = answer.value(QLatin1String("why")).toString();
            return false;
        }
        if (answer.contains(QLatin1String("minWidth"))) doc.Ready = true;
        return true;
    };
    if (!runPass(pointers(docs_), pass) || !readScales()) return false;
    double least = docs_.front()->Scale;
    for (const std::unique_ptr<TDoc>& doc : docs_) least = std::min(least, doc->Scale);
    std::vector<TDoc*> again;
    for (const std::unique_ptr<TDoc>& doc : docs_) {
        if (!SameScale(doc->Scale, least)) {
            doc->Width = std::round(pageWidth * plain / least);
            again.push_back(doc.get());
        }
    }
    if (!again.empty()) {
        steps_ += 2 * int(again.size());
        if (!runPass(again, pass) || !readScales()) return false;
        for (const std::unique_ptr<TDoc>& doc : docs_) {
            if (!SameScale(doc->Scale, least)) {
                result_.WhyInOneGo = S("a part prints at another scale than the others");
                return false;
            }
        }
    }
    result_.Documents = int(docs_.size());
    return true;
}

bool TReportPrintJob::printPlainPages(double& scale, double& pageWidth) {
    // A page not shrunk gives the scale of the paper; one made wider by a
    // box of a known width gives the width the browser lays the paper out
    // at (it shrinks by whole pixels).
    std::vector<std::unique_ptr<TDoc>> plain;
    const double wider = std::round(printable_ * 1.25);
    for (const double width : {0.0, wider}) {
        auto doc = std::make_unique<TDoc>();
        doc->Index = -1;
        doc->Width = width;
        doc->Path = copyPath(width > 0 ? QStringLiteral("wider") : QStringLiteral("plain"));
        if (!writeCopy(doc->Path, "<html><body>.</body></html>")) return false;
        plain.push_back(std::move(doc));
    }
    TPass pass;
    pass.Print = true;
    pass.Script = [](const TDoc& doc, int step, const QJsonObject&) {
        return step == 0 && doc.Width > 0 ? PrintZoomScript(1.0, doc.Width) : QString();
    };
    pass.Answered = [](TDoc&, const QJsonObject& answer) { return answer.value(QLatin1String("ok")).toBool(); };
    if (!runPass(pointers(plain), pass)) return false;
    double shrunk = 0;
    if (!PdfDrawingScale(plain[0]->Pdf, scale) || !PdfDrawingScale(plain[1]->Pdf, shrunk) || !(scale > 0) ||
        !(shrunk > 0) || !(shrunk < scale)) {
        result_.WhyInOneGo = S("the scale of a printed page cannot be read");
        return false;
    }
    pageWidth = wider * shrunk / scale;
    return true;
}

bool TReportPrintJob::readScales() {
    for (const std::unique_ptr<TDoc>& doc : docs_) {
        if (!PdfDrawingScale(doc->Pdf, doc->Scale) || !(doc->Scale > 0)) {
            result_.WhyInOneGo = S("the scale of a printed part cannot be read");
            return false;
        }
    }
    return true;
}

void TReportPrintJob::printInOneGo() {
    inOneGo_ = true;
    for (const std::unique_ptr<TDoc>& doc : docs_) endPage(*doc);
    docs_.clear();
    auto doc = std::make_unique<TDoc>();
    doc->Path = copyPath(QStringLiteral("whole"));
    if (!writeCopy(doc->Path, report_)) return;
    docs_.push_back(std::move(doc));
    stepsDone_ = 0;
    steps_ = 2;
    wait_.SetSteps(stepsDone_, steps_);
    // A report wider than the paper is zoomed out to its printable width,
    // as a browser shrinks a page to the paper when it prints. The page has
    // no view: it is laid out as narrow as its content goes, which is the
    // least the paper must hold. Text stays text, and the sheet breaks stay
    // where the report puts them.
    TPass pass;
    pass.Print = true;
    double zoom = 1;
    pass.Script = [&](const TDoc&, int step, const QJsonObject& last) {
        if (step == 0) return PrintDocScript(TPrintDocSetup());
        if (step == 1) {
            zoom = PrintZoom(Number(last, "minWidth"), printable_);
            if (zoom < 1.0) return PrintZoomScript(zoom, 0);
        }
        return QString();
    };
    pass.Answered = [](TDoc&, const QJsonObject&) { return true; };
    if (runPass(pointers(docs_), pass)) result_.Documents = 1;
}

bool TReportPrintJob::joinPages() {
    QByteArray pdf;
    if (docs_.size() == 1) {
        pdf = std::move(docs_.front()->Pdf);
    } else {
        QList<QByteArray> parts;
        for (std::unique_ptr<TDoc>& doc : docs_) parts << std::move(doc->Pdf);
        QString why;
        if (!JoinPdfFiles(parts, pdf, &why)) {
            result_.Error = S("Ошибка печати отчета ") + in_.ReportPath + S(": ") + why;
            return false;
        }
    }
    docs_.clear();
    result_.Pdf = pdf;
    return true;
}

void TReportPrintJob::stampPages() {
    QString why;
    result_.Pages = PdfPageCount(result_.Pdf, &why);
    if (result_.Pages < 0) {
        result_.Error = why;
        return;
    }
    const QByteArray texts = DrawPageTexts(in_, result_.Pages, QDateTime::currentDateTime());
    if (!texts.isEmpty()) {
        QByteArray stamped;
        if (!OverlayPdfPages(result_.Pdf, texts, stamped, &why)) {
            result_.Error = why;
            return;
        }
        result_.Pdf = stamped;
    }
    result_.Ok = true;
}

// ------------------------------------------------------------ copies

QString TReportPrintJob::copyPath(const QString& name) const {
    // A folder of its own each: what the copy asks for beside it is asked
    // of the report's folder.
    return copies_.path() + u'/' + name + u'/' + QFileInfo(in_.ReportPath).fileName();
}

bool TReportPrintJob::writeCopy(const QString& path, const QByteArray& html) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(html) != html.size() || !f.flush()) {
        result_.Error = S("Ошибка записи файла ") + path;
        return false;
    }
    rules_.AllowFile(path);
    filter_->SetRules(rules_);
    return true;
}

// ------------------------------------------------------------ the browser

int TReportPrintJob::partNumber(int index) const {
    // The short form's page and the plain pages are no part (index -1).
    return inOneGo_ || index < 0 ? 0 : index + 1;
}

void TReportPrintJob::failLoad(int index) {
    if (result_.Error.isEmpty())
        result_.Error = PrintFailureText(in_.ReportPath, TPrintFailure::Load, partNumber(index), int(parts_.size()));
}

void TReportPrintJob::failPrint(int index) {
    if (result_.Error.isEmpty())
        result_.Error = PrintFailureText(in_.ReportPath, TPrintFailure::Print, partNumber(index), int(parts_.size()));
}

void TReportPrintJob::countStep() {
    ++stepsDone_;
    wait_.SetSteps(stepsDone_, std::max(steps_, stepsDone_));
}

std::vector<TReportPrintJob::TDoc*> TReportPrintJob::pointers(const std::vector<std::unique_ptr<TDoc>>& docs) {
    std::vector<TDoc*> out;
    for (const std::unique_ptr<TDoc>& doc : docs) out.push_back(doc.get());
    return out;
}

bool TReportPrintJob::runPass(const std::vector<TDoc*>& docs, const TPass& pass) {
    pass_ = &pass;
    passRefused_ = false;
    running_ = 0;
    finished_ = 0;
    size_t next = 0;
    auto passOver = [this] { return passRefused_ || over(); };
    while (!passOver()) {
        while (running_ < atOnce_ && next < docs.size()) startDoc(*docs[next++]);
        if (finished_ >= int(docs.size())) break;
        wait_.Expect();
        wait_.Wait();
        sweepPages();
    }
    pass_ = nullptr;
    // What did not finish ends; what finished stays only when kept.
    for (TDoc* doc : docs)
        if (!pass.Kept(*doc) || passOver()) endPage(*doc);
    sweepPages();
    return !passOver();
}

void TReportPrintJob::startDoc(TDoc& doc) {
    ++running_;
    doc.Step = 0;
    doc.Answer = QJsonObject();
    doc.ReadyBefore = doc.Page && doc.Ready;
    if (doc.Page && doc.Page->Loaded()) {
        nextStep(doc, QJsonObject());
        return;
    }
    endPage(doc);
    // The page is the document's: what it tells finds the document.
    TReportPrintPage::TEvents events;
    events.Loaded = [this, &doc](bool ok) { pageLoaded(doc, ok); };
    events.Answered = [this, &doc](const QJsonObject& answer) { pageAnswered(doc, answer); };
    events.Printed = [this, &doc](const QByteArray& pdf) { pagePrinted(doc, pdf); };
    events.ProcessEnded = [this, &doc] { pageProcessEnded(doc); };
    doc.Page = std::make_unique<TReportPrintPage>(profile_, filter_, doc.Path, std::move(events));
}

void TReportPrintJob::pageLoaded(TDoc& doc, bool ok) {
    if (!pass_) return;
    if (!ok) {
        failLoad(doc.Index);
        wait_.Answer();
        return;
    }
    countStep();
    nextStep(doc, QJsonObject());
}

void TReportPrintJob::pageAnswered(TDoc& doc, const QJsonObject& answer) {
    if (!pass_) return;
    doc.Answer = answer;
    if (!pass_->Answered(doc, doc.Answer)) {
        passRefused_ = true;
        wait_.Answer();
        return;
    }
    nextStep(doc, doc.Answer);
}

void TReportPrintJob::pagePrinted(TDoc& doc, const QByteArray& pdf) {
    if (!pass_) return;
    if (pdf.isEmpty()) {
        failPrint(doc.Index);
        wait_.Answer();
        return;
    }
    doc.Pdf = pdf;
    countStep();
    finishDoc(doc);
}

void TReportPrintJob::pageProcessEnded(const TDoc& doc) {
    // The print ends at once, also between passes.
    endedDoc_ = doc.Index;
    wait_.End();
}

void TReportPrintJob::nextStep(TDoc& doc, const QJsonObject& answer) {
    // Ended meanwhile (the watcher of the progress may run the program's
    // events while a step is counted).
    if (!pass_ || !doc.Page) return;
    const QString script = pass_->Script ? pass_->Script(doc, doc.Step++, answer) : QString();
    if (!script.isEmpty()) {
        doc.Page->RunScript(script);
        return;
    }
    if (pass_->Print) {
        doc.Page->Print(PrintLayout());
        return;
    }
    finishDoc(doc);
}

void TReportPrintJob::finishDoc(TDoc& doc) {
    if (!pass_->Kept(doc)) endPage(doc);
    --running_;
    ++finished_;
    wait_.Answer();
}

void TReportPrintJob::endPage(TDoc& doc) {
    doc.Ready = false;
    if (!doc.Page) return;
    // While the program quits, the browser ends the processes itself.
    doc.Page->End(!wait_.QuitUnderWay());
    ending_.push_back(std::move(doc.Page));
}

void TReportPrintJob::sweepPages() {
    ending_.erase(std::remove_if(ending_.begin(), ending_.end(),
                                 [](const std::unique_ptr<TReportPrintPage>& page) { return page->Gone(); }),
                  ending_.end());
}

TReportPdf MakeReportPdf(QWebEngineProfile* profile, const TReportPrintInput& input, TBrowserWait* wait) {
    TReportPdf pdf;
    {
        TReportPrintJob job(profile, input, wait);
        pdf = job.Run();
    }
    // What the print took (the report, the parts' PDFs) is given back to the
    // system, not kept by the allocator for the program's later use.
    ReleaseFreedMemory();
    return pdf;
}

} // namespace qvx
