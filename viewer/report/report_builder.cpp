/*
 * Turns a report request into a written report file. The page text comes from a form file of the
 * forms folder or from the chosen pages of an archive layout. Every style sheet of that text is
 * run in one batch before any tag is produced, and then the tags are produced and the result is
 * written with its sheet record. Handler failures arrive as EReportError and become the result's
 * Error text at each stage, while a cancelled style-sheet run sets Cancelled and writes nothing.
 * MissingReportFiles walks the same parts and tags without producing anything.
 */
#include "report_builder.h"

#include <QDir>
#include <QFileInfo>

#include "codepage_qt.h"
#include "globals.h"
#include "log_document.h"
#include "page_producer.h"
#include "messages.h"
#include "report_files.h"
#include "report_naming.h"
#include "report_sheets.h"

namespace qvx {

bool ReadReportForm(const QString& formsDir, const QString& fileName, QString& text, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // A name that IsPlainFileName refuses is turned down before any path is built from it.
    if (!IsPlainFileName(fileName)) return fail(QStringLiteral("Неверное имя файла шаблона: ") + fileName);
    const QFileInfo fi(QDir(formsDir).filePath(fileName));
    // A link must not lead out of the forms folder.
    const QString dirReal = QFileInfo(formsDir).canonicalFilePath();
    // canonicalFilePath is empty for a file that is not there, so a missing file and a link that
    // resolves outside the forms folder both give the same "not found" message.
    const QString fileReal = fi.canonicalFilePath();
    if (dirReal.isEmpty() || fileReal.isEmpty() || QFileInfo(fileReal).absolutePath() != dirReal || !fi.isFile())
        return fail(QStringLiteral("Файл шаблона не найден: ") + fileName);
    QByteArray bytes;
    // The read is capped at kMaxReportFormSize, and any outcome other than Ok counts as a read
    // error.
    if (ReadRegularFile(fileReal, kMaxReportFormSize, bytes) != TFileRead::Ok)
        return fail(QStringLiteral("Ошибка чтения файла ") + fileName);
    // Form files are decoded from code page 1251.
    text = FromCp1251(bytes);
    return true;
}

bool ReportPageText(TReportTagHandler& handler, const TReportRequest& request, QString& text, QString* error,
                    qsizetype* bodyStart) {
    // Reset first, so a form and every failure leave -1.
    if (bodyStart) *bodyStart = -1;
    if (!request.Layout) return ReadReportForm(request.FormsDir, request.FormFile, text, error);
    if (!request.Layout->ReadError.isEmpty()) {
        if (error) *error = request.Layout->ReadError;
        return false;
    }
    if (request.Layout->Refused) {
        if (error) *error = QString::fromUtf8(msg::kReportPageRefused) + request.Layout->FileName;
        return false;
    }
    if (request.Layout->Unsigned) handler.NoteUnsignedPages();
    try {
        // Pages are read through the handler, whose readPage throws EReportError for a listed
        // member that has changed or cannot be read; that is caught below and becomes the error
        // text.
        text = AssembleReportText(*request.Layout, request.ChosenPages,
                                  [&handler](const QString& name) { return handler.ReadReportPageText(name); },
                                  bodyStart);
    } catch (const EReportError& e) {
        if (error) *error = e.Text();
        return false;
    }
    return true;
}

QStringList MissingReportFiles(const TLogDocument& doc, const TCustomReportLayout& layout,
                               const QList<int>& chosen, const QString& pageText) {
    QStringList out;
    auto add = [&](const QString& name, const QString& title = QString()) {
        // Only names the log reports as missing members are listed, and an empty name (such as a
        // layout with no break file) is skipped.
        if (name.isEmpty() || !doc.IsMissingMember(name)) return;
        // Said a name a line.
        const QString said =
            title.isEmpty() ? NameInLine(name) : QStringLiteral("%1 («%2»)").arg(NameInLine(name), NameInLine(title));
        // A file named by several pages or tags is listed once.
        if (!out.contains(said)) out << said;
    };
    add(layout.HeadFile);
    int pages = 0;
    for (int i : chosen) {
        // Indices outside the layout are skipped and not counted, so only valid pages decide
        // whether the break file is needed.
        if (i < 0 || i >= layout.Pages.size()) continue;
        add(layout.Pages[i].PageFile, layout.Pages[i].PageTitle);
        ++pages;
    }
    // The break goes between pages only: with zero or one valid page it is not listed.
    if (pages > 1) add(layout.BreakFile);
    add(layout.TailFile);
    // ProduceContent is used here only to walk the tags; the empty replacements and the produced
    // text are discarded.
    ProduceContent(pageText, [&](const QString& tag, const TTagParams& params) {
        if (tag == QLatin1String("use_css")) add(params.Value(QStringLiteral("src")));
        if (tag == QLatin1String("apply_xsl")) {
            // Looked up as written, then with '/' for '\\'.
            QString sheet = params.Value(QStringLiteral("template"));
            QString alt = sheet;
            alt.replace(u'\\', u'/');
            // This follows resolveXsl. A name with backslashes is listed only when its slash form
            // is missing too, because either spelling can be read. For example, "xsl\a.xsl"
            // present as "xsl/a.xsl" is not listed.
            if (alt == sheet || doc.IsMissingMember(alt)) add(sheet);
        }
        return QString();
    });
    return out;
}

TReportBuildResult BuildReportFile(TReportTagHandler& handler, const TReportRequest& request) {
    TReportBuildResult r;
    if (request.ReportPath.isEmpty()) {
        r.Error = QStringLiteral("Неверное имя файла отчета");
        return r;
    }
    QString text;
    qsizetype bodyStart = -1;
    if (!ReportPageText(handler, request, text, &r.Error, &bodyStart)) return r;
    try {
        // Every style sheet runs here, before Produce, which then takes the prepared outputs.
        // False comes only from a cancelled run, which leaves Error empty.
        if (!handler.PrepareXsl(text)) {
            r.Cancelled = true;
            return r;
        }
    } catch (const EReportError& e) {
        r.Error = e.Text();
        return r;
    }
    return WriteProducedReport(handler, request.ReportPath, text, bodyStart);
}

TReportBuildResult WriteProducedReport(TReportTagHandler& handler, const QString& reportPath, const QString& text,
                                       qsizetype bodyStart) {
    TReportBuildResult r;
    const QString filesDir = ReportFilesDirOf(reportPath);
    // This is set before Produce because chart tags save their pictures into this folder and name
    // them with the prefix.
    handler.SetReportFiles(filesDir, ReportFilesPrefixOf(reportPath));
    // A build that fails takes away the picture folder it made, with what it holds.
    TReportFilesFolder folder;
    if (!folder.Make(filesDir, &r.Error)) return r;
    QString content;
    qsizetype contentBodyStart = -1;
    try {
        content = handler.Produce(text, bodyStart, &contentBodyStart);
    } catch (const EReportError& e) {
        r.Error = e.Text();
        return r;
    }
    // The note goes with the report, so that a report of unlisted pages
    // never stands without it: put there before the report is written, and
    // taken away from an older report of the name only once a report of
    // listed pages has replaced it (a report that cannot be written leaves
    // the older one with its note).
    const bool unsignedPages = handler.PagesUnsigned();
    if (unsignedPages && !WriteSignatureNote(reportPath, &r.Error)) return r;
    // The file, and where its body and its sheets begin in it.
    QList<qsizetype> places;
    // Places are laid out as the body start followed by every run's sheet starts in order.
    // ReportFileBytes gives their byte places in bytePlaces in the same order. With no known body
    // start there are no places at all, and the record stays empty.
    if (contentBodyStart >= 0) {
        places << contentBodyStart;
        for (const QList<qsizetype>& run : handler.SheetRuns()) places << run;
    }
    QList<qint64> bytePlaces;
    const QByteArray bytes = ReportFileBytes(content, places, &bytePlaces);
    QString reason;
    if (!WriteReportBytes(reportPath, bytes, &reason)) {
        r.Error = QStringLiteral("Ошибка записи файла ") + reportPath + QStringLiteral("\n\r") + reason;
        return r;
    }
    if (!unsignedPages && !RemoveSignatureNote(reportPath, &r.Error)) return r;
    TReportSheets sheets;
    if (contentBodyStart >= 0) {
        qsizetype next = 0;
        // Byte places are read back in the order they were built: entry 0 is the body, then run by
        // run, with next advancing for every entry even when that entry is dropped. A place below
        // 0 is dropped, and a run left with none is not recorded. For example, with one run of two
        // sheets and byte places 40, 905 and -1, the record holds body 40 and run [905].
        sheets.BodyStart = bytePlaces[next++];
        for (const QList<qsizetype>& run : handler.SheetRuns()) {
            QList<qint64> starts;
            for (qsizetype k = 0; k < run.size(); ++k, ++next)
                if (bytePlaces[next] >= 0) starts << bytePlaces[next];
            if (!starts.isEmpty()) sheets.Runs << starts;
        }
    }
    // Without the record the report prints in one go.
    WriteReportSheets(reportPath, sheets, bytes);
    // Kept only here, so every earlier return lets the folder be removed.
    folder.Keep();
    r.Warnings = handler.Warnings();
    r.PagesUnsigned = unsignedPages;
    r.Ok = true;
    return r;
}

} // namespace qvx
