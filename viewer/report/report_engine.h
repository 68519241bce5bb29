// The report engine: the tag handler that turns each report tag into text
// (values of the root document and the parameter description, long-term
// tables, legend and parameter rows, the data and overload tables, chart
// pictures, XSL output and style sheets), and the production of a report
// from its assembled page text. The style sheets of a report are applied
// before its text is produced, all in one go within the report's limits
// (xsl_producer.h), by a runner the windows may give (one that shows how
// far they have come and can be cancelled).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

#include "data_chart_model.h"
#include "page_producer.h"
#include "xsl_producer.h"

namespace qvx {

class TAppPaths;
class TFrameTable;
class TLogDocument;
class TXmlDocument;

// Rows that go into the data and overload tables of a report.
enum class TRowChoice { All, Selection, Interval };

struct TReportRows {
    TRowChoice Choice = TRowChoice::All;
    QDateTime Begin, End;  // the wizard's two dates (Interval)
};

// One frame table as shown: its rows and which columns are visible.
struct TReportTable {
    const TFrameTable* Table = nullptr;
    std::function<bool(int col)> ColumnVisible;  // width above 0; all visible when unset
};

// The charts a report saves as pictures. The windows provide it.
class IReportPictures {
public:
    virtual ~IReportPictures() = default;
    // Saves the data chart as a PNG picture (0 keeps the current size).
    // False and error set when it could not be written.
    virtual bool SaveDataChart(const QString& path, int width, int height, QString* error) = 0;
    // Saves the chart of every long-term tab whose table name is name; the
    // number saved (0 when none matches), -1 and error set on a failure.
    virtual int SaveLongTermCharts(const QString& name, const QString& path, int width, int height,
                                   QString* error) = 0;
    // The legend of the data chart, in order (entry k drawn in palette colour k).
    virtual QList<TLegendEntry> Legend() const = 0;
};

// An error that ends the production of a report (no file is written).
class EReportError : public std::runtime_error {
public:
    explicit EReportError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }

private:
    QString text_;
};

// Runs the style sheets of a report (names: each job's sheet as the report
// names it). The handler's own runs them at once, waiting without events.
class IXslRunner {
public:
    virtual ~IXslRunner() = default;
    virtual TXslRun Run(const TXslBatch& batch, const QStringList& names) = 0;
};

class TReportTagHandler {
public:
    TReportTagHandler(const TLogDocument& doc, const TAppPaths& paths);

    void SetTables(const TReportTable& data, const TReportTable& overloads) {
        tables_[0] = data;
        tables_[1] = overloads;
    }
    void SetRows(const TReportRows& rows) { rows_ = rows; }
    void SetPictures(IReportPictures* pictures) { pictures_ = pictures; }
    void SetXslRunner(IXslRunner* runner) { xslRunner_ = runner; }
    // Where chart pictures go (an existing folder) and how the report refers to them.
    void SetReportFiles(const QString& dir, const QString& prefix) {
        filesDir_ = dir;
        filesPrefix_ = prefix;
    }

    // The replacement of one tag (empty for a name it does not know).
    // Throws EReportError when a tag without its own handling fails.
    QString HandleTag(const QString& name, const TTagParams& params);
    // Applies the style sheets of every apply_xsl tag of text, in one run
    // within the report's limits, the log's signed sheets before the others
    // (sheets sign.txt does not list, sheets of the program's folder);
    // Produce then takes their outputs, each at its tag's place. False
    // when the run was cancelled. Throws EReportError for a sheet that
    // sign.txt lists with another digest.
    bool PrepareXsl(const QString& text);
    // The whole text with every tag replaced.
    QString Produce(const QString& text);
    // As Produce, and where given, the place in the result of a place of
    // the text (outside tags; -1 when there is none).
    QString Produce(const QString& text, qsizetype textPlace, qsizetype* resultPlace);
    // The tables the last Produce wrote in sheets: for each, where each of
    // its later sheets begins in the result (just after the sheet break
    // before it), ascending.
    const QList<QList<qsizetype>>& SheetRuns() const { return sheetRuns_; }

    // The operations behind the tags.
    QString BuildParamRows(const QString& id) const;
    QString BuildLongTermRows(const QString& tableName, const QString& rowNames) const;
    QString BuildLegendRows() const;
    // sheetStarts (when given) gets where each later sheet begins in the
    // text, just after the sheet break before it.
    QString BuildFrameTable(int table, const QString& cols, const QString& caption, int rowCount,
                            QList<qsizetype>* sheetStarts = nullptr) const;
    QString ApplyXslTag(const QString& src, const QString& templ) const;
    QString UseCss(const QString& src) const;
    // A page, style sheet or template of the archive as text (windows-1251).
    // Throws EReportError for a member that sign.txt lists with another
    // digest.
    QString ReadReportPageText(const QString& name) const;

    // Messages of parts left out of the report, one box each: first the
    // style sheets stopped at a bound, or whose process ended, in one box, a
    // line each with what stopped it (at most ten lines, then how many
    // more); then the others.
    QStringList Warnings() const;
    // A page or style sheet that sign.txt does not list went into the report.
    bool PagesUnsigned() const { return pagesUnsigned_; }
    // The layout the pages come from was not listed either.
    void NoteUnsignedPages() { pagesUnsigned_ = true; }

private:
    // What an apply_xsl tag asks for: a sheet and a source, or at once the
    // text that replaces it.
    struct TXslTag {
        const TXmlDocument* Source = nullptr;
        QByteArray Sheet;
        bool Signed = false;  // the log's own sheet, listed in sign.txt with its digest
        QString Replacement;  // set when nothing is to be run
    };
    TXslTag resolveXsl(const QString& src, const QString& templ) const;
    TXslRun runXsl(const TXslBatch& batch, const QStringList& names) const;
    QString xslReplacement(const TXslResult& result, const QString& templ) const;
    void noteWarning(const QString& warning) const;
    // signedMember (when given): the page is a member that sign.txt lists
    // with its digest.
    QByteArray readPage(const QString& name, bool* signedMember = nullptr) const;
    QString chartPicture(bool longTerm, const TTagParams& params);

    const TLogDocument& doc_;
    const TAppPaths& paths_;
    TReportTable tables_[2];
    TReportRows rows_;
    IReportPictures* pictures_ = nullptr;
    IXslRunner* xslRunner_ = nullptr;
    // The prepared replacements of apply_xsl tags, by source and sheet, in
    // the order of the tags.
    mutable QHash<QString, QStringList> preparedXsl_;
    QString filesDir_, filesPrefix_;
    mutable QStringList warnings_;
    // The stopped style sheets' lines: name, ": " and what stopped it.
    mutable QStringList stopped_;
    QList<QList<qsizetype>> sheetRuns_;
    // The sheets of the table handled last, in its own text.
    QList<qsizetype> tagSheets_;
    mutable bool pagesUnsigned_ = false;
};

} // namespace qvx
