// The report engine: the tag handler that turns each report tag into text
// (values of the root document and the parameter description, long-term
// tables, legend and parameter rows, the data and overload tables, chart
// pictures, XSL output and style sheets), and the production of a report
// from its assembled page text.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

#include "data_chart_model.h"
#include "page_producer.h"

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

class TReportTagHandler {
public:
    TReportTagHandler(const TLogDocument& doc, const TAppPaths& paths);

    void SetTables(const TReportTable& data, const TReportTable& overloads) {
        tables_[0] = data;
        tables_[1] = overloads;
    }
    void SetRows(const TReportRows& rows) { rows_ = rows; }
    void SetPictures(IReportPictures* pictures) { pictures_ = pictures; }
    // Where chart pictures go (an existing folder) and how the report refers to them.
    void SetReportFiles(const QString& dir, const QString& prefix) {
        filesDir_ = dir;
        filesPrefix_ = prefix;
    }

    // The replacement of one tag (empty for a name it does not know).
    // Throws EReportError when a tag without its own handling fails.
    QString HandleTag(const QString& name, const TTagParams& params);
    // The whole text with every tag replaced.
    QString Produce(const QString& text);

    // The operations behind the tags.
    QString BuildParamRows(const QString& id) const;
    QString BuildLongTermRows(const QString& tableName, const QString& rowNames) const;
    QString BuildLegendRows() const;
    QString BuildFrameTable(int table, const QString& cols, const QString& caption, int rowCount) const;
    QString ApplyXslTag(const QString& src, const QString& templ) const;
    QString UseCss(const QString& src) const;
    // A page, style sheet or template of the archive as text (windows-1251).
    // Throws EReportError for a member that sign.txt lists with another
    // digest.
    QString ReadReportPageText(const QString& name) const;

    // Messages of parts left out of the report (a style sheet stopped at its
    // bound of steps), one each.
    const QStringList& Warnings() const { return warnings_; }
    // A page or style sheet that sign.txt does not list went into the report.
    bool PagesUnsigned() const { return pagesUnsigned_; }
    // The layout the pages come from was not listed either.
    void NoteUnsignedPages() { pagesUnsigned_ = true; }

private:
    QByteArray readPage(const QString& name) const;
    QString chartPicture(bool longTerm, const TTagParams& params);

    const TLogDocument& doc_;
    const TAppPaths& paths_;
    TReportTable tables_[2];
    TReportRows rows_;
    IReportPictures* pictures_ = nullptr;
    QString filesDir_, filesPrefix_;
    mutable QStringList warnings_;
    mutable bool pagesUnsigned_ = false;
};

} // namespace qvx
