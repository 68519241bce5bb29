// The road from the wizard's choices to a report file: the page text (the
// chosen pages of the layout, or a report form file of the report forms
// folder), the picture folder, the production of every tag, and the file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "report_engine.h"
#include "report_layout.h"

namespace qvx {

struct TReportRequest {
    QString ReportPath;                          // ReportPathOf of the name
    const TCustomReportLayout* Layout = nullptr; // the archive's layout, or none
    QList<int> ChosenPages;                      // with a layout: checked pages in list order
    QString FormsDir;                            // without: the report forms folder
    QString FormFile;                            // and the chosen file's name in it
};

struct TReportBuildResult {
    bool Ok = false;
    bool Cancelled = false;  // its style sheets were cancelled: nothing written, nothing to say
    QString Error;  // why no report was written
    QStringList Warnings;        // parts left out of the written report, one message each
    bool PagesUnsigned = false;  // pages or style sheets used that sign.txt does not list
};

// Largest report form file read.
inline constexpr qint64 kMaxReportFormSize = qint64(16) << 20;

// The text of a report form file, only a plain file of the forms folder.
// False when it is not one or cannot be read.
bool ReadReportForm(const QString& formsDir, const QString& fileName, QString& text, QString* error = nullptr);

// The page text of a report before its tags are replaced: the chosen pages
// of the layout, or the report form file. False with error when the form
// cannot be read. bodyStart (when given) gets where the text after the
// layout's head page begins (-1 for a form).
bool ReportPageText(TReportTagHandler& handler, const TReportRequest& request, QString& text,
                    QString* error = nullptr, qsizetype* bodyStart = nullptr);

// What a report of the chosen pages of the layout would take from the
// archive that sign.txt lists and the log lacks: the head, the chosen pages,
// the break between them and the tail, then the style files (use_css) and
// style sheets (apply_xsl) its page text names; a page as its file name and
// its title in «», the others as their names. Empty for a folder log.
QStringList MissingReportFiles(const TLogDocument& doc, const TCustomReportLayout& layout,
                               const QList<int>& chosen, const QString& pageText);

// Assembles, produces and writes the report (WriteProducedReport): its
// style sheets first (by the handler's runner), then every tag. The handler
// gets the picture folder of the path; its tables, rows, pictures and
// runner are set by the caller.
TReportBuildResult BuildReportFile(TReportTagHandler& handler, const TReportRequest& request);

// Produces the page text (its body beginning at bodyStart, -1 when not
// known) and writes the report, and beside it the record of its sheets
// (report_sheets.h): where its body begins and where each later sheet of a
// table written in sheets begins. The picture folder is made.
TReportBuildResult WriteProducedReport(TReportTagHandler& handler, const QString& reportPath, const QString& text,
                                       qsizetype bodyStart);

} // namespace qvx
