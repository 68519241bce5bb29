// One print of a report, from its file to the PDF of its pages, and the
// owner of all it starts: the copies of the report the browser loads, the
// browser pages (each with a browser process of its own) and the wait for
// them. However the print ends (done, failed, cancelled by the user, or the
// program quitting) its pages and their processes end with it, before it
// returns: nothing of it outlives the print.
//
// A large report whose sheets the report engine recorded is printed in
// parts, when the browser's own reading of it shows that each part prints
// as it does in the whole (report_print_scripts.h); otherwise, and for a
// small report, in one go.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "browser_wait.h"
#include "report_print_scripts.h"
#include "report_printing.h"
#include "report_sheets.h"

class QObject;
class QWebEngineProfile;

namespace qvx {

class TReportPrintPage;

class TReportPrintJob {
public:
    // Waits by the given wait (its steps: each document loaded, then each
    // printed), or by one of its own.
    TReportPrintJob(QWebEngineProfile* profile, const TReportPrintInput& input, TBrowserWait* wait = nullptr);
    ~TReportPrintJob();
    TReportPrintJob(const TReportPrintJob&) = delete;
    TReportPrintJob& operator=(const TReportPrintJob&) = delete;

    TReportPdf Run();

private:
    struct TDoc;
    struct TPass;
    // The steps.
    bool readReport();
    bool makeCopies();
    bool planParts();
    bool readShape();
    bool measureParts();
    bool printDocuments();
    bool printPlainPages(double& scale, double& pageWidth);
    bool readScales();
    void printInOneGo();
    bool joinPages();
    void stampPages();
    TReportPdf finish();
    // The browser's work on documents, at most so many at once; false when
    // an answer was refused, the print failed or stopped.
    bool runPass(const std::vector<TDoc*>& docs, const TPass& pass);
    static std::vector<TDoc*> pointers(const std::vector<std::unique_ptr<TDoc>>& docs);
    void startDoc(TDoc& doc);
    void nextStep(TDoc& doc, const QJsonObject& answer);
    void finishDoc(TDoc& doc);
    // What a document's page tells.
    void pageLoaded(TDoc& doc, bool ok);
    void pageAnswered(TDoc& doc, const QJsonObject& answer);
    void pagePrinted(TDoc& doc, const QByteArray& pdf);
    void pageProcessEnded(const TDoc& doc);
    // A document's page ended: it is heard of no more, and goes once it
    // can (ending_). Pages go only here, in the print's own course, never
    // in the middle of what one of them tells.
    void endPage(TDoc& doc);
    void sweepPages();
    // Every page ended and gone.
    void endAll();
    TPrintDocSetup partSetup(int index) const;
    QPageLayout PrintLayout() const;
    // Failed, cancelled, ended or quit: no more work.
    bool over() const;
    QString copyPath(const QString& name) const;
    bool writeCopy(const QString& path, const QByteArray& html);
    void countStep();
    // A document's number as a part, 0 for none.
    int partNumber(int index) const;
    // Why the print failed, in the user's words.
    void failLoad(int index);
    void failPrint(int index);

    QWebEngineProfile* profile_;
    TReportPrintInput in_;
    TBrowserWait ownWait_;
    TBrowserWait& wait_;
    TReportPdf result_;
    QByteArray report_;
    TReportSheets sheets_;
    QList<TReportPart> parts_;
    // The marks of the places the viewer knows in the short form and the
    // parts, and how many sheet breaks each part has marked.
    QByteArray nonce_;
    QList<int> partCuts_;
    QTemporaryDir copies_;
    TReportFileRules rules_;
    // Shared with the pages: each holds it as long as its browser page.
    std::shared_ptr<TReportUrlFilter> filter_;
    std::vector<std::unique_ptr<TDoc>> docs_, shapeDocs_;
    // Pages ended that have not gone yet: those ended in what they told,
    // and those whose print has not answered.
    std::vector<std::unique_ptr<TReportPrintPage>> ending_;
    // The pass under way, none between passes.
    const TPass* pass_ = nullptr;
    QJsonObject shape_;
    double printable_ = 0;
    double zoom_ = 1;
    bool inOneGo_ = true;
    int stepsDone_ = 0, steps_ = 0;
    int atOnce_ = 1;
    bool passRefused_ = false;
    int running_ = 0, finished_ = 0;
    int endedDoc_ = -1;
};

} // namespace qvx
