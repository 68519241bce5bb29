// The page producer of reports: scans an HTML text for tags of the form
// <#name param=value param="value with blanks" ...> and replaces each by the
// text a handler returns for it. Plain text passes unchanged.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace qvx {

// The parameters of one tag as name=value entries, in the order written.
class TTagParams {
public:
    void Add(const QString& name, const QString& value) { entries_.append({name, value}); }
    // Value of the first entry whose name matches without regard to case;
    // empty when there is none.
    QString Value(const QString& name) const;
    bool Has(const QString& name) const;
    // Decimal integer; def when missing or not a number.
    int IntValue(const QString& name, int def) const;
    int Count() const { return int(entries_.size()); }
    const QList<QPair<QString, QString>>& Entries() const { return entries_; }

private:
    QList<QPair<QString, QString>> entries_;
};

struct TParsedTag {
    QString Name;          // as written (case kept)
    TTagParams Params;
    qsizetype Length = 0;  // characters from "<#" to the closing ">" included
};

// Parses the tag that starts at text[pos] ("<#"). False when no complete tag
// starts there (no name, or no closing ">"): the text is then kept as it is.
bool ParseTag(const QString& text, qsizetype pos, TParsedTag& tag);

// Returns the text with every tag replaced by handler(name, params).
using TTagHandler = std::function<QString(const QString& name, const TTagParams& params)>;
QString ProduceContent(const QString& text, const TTagHandler& handler);

// Where things of the text went in the result of ProduceContent.
struct TProduceTrace {
    // Told, after each tag is handled, where its replacement begins in the
    // result.
    std::function<void(qsizetype at)> Replaced;
    // Places of the text, ascending: the same places in the result are put
    // into ResultPlaces (-1 for a place inside a tag).
    QList<qsizetype> TextPlaces;
    QList<qsizetype> ResultPlaces;
};
QString ProduceContent(const QString& text, const TTagHandler& handler, TProduceTrace* trace);

} // namespace qvx
