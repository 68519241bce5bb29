/*
 * Turns report HTML into its finished form. ProduceContent finds each "<#", asks ParseTag to read
 * a complete tag there, passes the tag's name and parameters to the caller's handler and puts the
 * returned text where the tag stood; all other text is copied unchanged. TTagParams keeps
 * parameters in written order and looks them up by name without regard to case, the first match
 * winning. An optional trace maps chosen places of the input to their places in the output and
 * reports where each replacement begins.
 */
#include "page_producer.h"

namespace qvx {

namespace {

// Only these four characters separate a tag's name and parameters; any other character, including
// other whitespace, becomes part of a name or value.
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

} // namespace

QString TTagParams::Value(const QString& name) const {
    for (const auto& e : entries_)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0) return e.second;
    return QString();
}

bool TTagParams::Has(const QString& name) const {
    for (const auto& e : entries_)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

int TTagParams::IntValue(const QString& name, int def) const {
    bool ok = false;
    // The value is trimmed and read in base 10, so " 12 " gives 12, while "12px", an empty value
    // or a missing parameter gives def.
    const int v = Value(name).trimmed().toInt(&ok, 10);
    return ok ? v : def;
}

bool ParseTag(const QString& text, qsizetype pos, TParsedTag& tag) {
    const qsizetype n = text.size();
    if (pos < 0 || pos + 1 >= n || text[pos] != u'<' || text[pos + 1] != u'#') return false;
    qsizetype i = pos + 2;
    const qsizetype nameStart = i;
    while (i < n && !isBlank(text[i]) && text[i] != u'>') ++i;
    // A tag needs at least one name character, so "<# " or "<#>" is not a tag.
    if (i == nameStart) return false;
    tag = TParsedTag();
    tag.Name = text.mid(nameStart, i - nameStart);
    for (;;) {
        while (i < n && isBlank(text[i])) ++i;
        // Reaching the end of the text before ">" leaves the tag incomplete, and the caller keeps
        // the text as written.
        if (i >= n) return false;
        if (text[i] == u'>') {
            tag.Length = i + 1 - pos;
            return true;
        }
        // name up to "=", a blank or the end of the tag
        const qsizetype ps = i;
        while (i < n && text[i] != u'=' && !isBlank(text[i]) && text[i] != u'>') ++i;
        const QString pname = text.mid(ps, i - ps);
        QString value;
        // A parameter written without "=" is added with an empty value, so Has finds it while
        // Value returns an empty string.
        if (i < n && text[i] == u'=') {
            ++i;
            if (i < n && text[i] == u'"') {
                // A quoted value runs to the next quote even past blanks or ">", and a missing
                // closing quote makes the whole tag incomplete.
                const qsizetype close = text.indexOf(u'"', i + 1);
                if (close < 0) return false;
                value = text.mid(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const qsizetype vs = i;
                while (i < n && !isBlank(text[i]) && text[i] != u'>') ++i;
                value = text.mid(vs, i - vs);
            }
        }
        tag.Params.Add(pname, value);
    }
}

QString ProduceContent(const QString& text, const TTagHandler& handler) {
    return ProduceContent(text, handler, nullptr);
}

QString ProduceContent(const QString& text, const TTagHandler& handler, TProduceTrace* trace) {
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    qsizetype place = 0;  // the next of the trace's places
    // Every place starts at -1, so places that fall inside a tag keep that value.
    if (trace) trace->ResultPlaces.fill(-1, trace->TextPlaces.size());
    // The places of the text from `from` up to `to`, which goes into the
    // result as it stands from out's end on.
    auto pass = [&](qsizetype to) {
        if (!trace) return;
        // TextPlaces ascend, so place only moves forward and each place is handled once. A place
        // is mapped by its offset from `from` onto out's current end: with from 10 and out 4
        // characters long, place 12 maps to 6.
        for (; place < trace->TextPlaces.size() && trace->TextPlaces[place] <= to; ++place)
            if (trace->TextPlaces[place] >= from) trace->ResultPlaces[place] = out.size() + trace->TextPlaces[place] - from;
    };
    for (;;) {
        const qsizetype at = text.indexOf(QStringLiteral("<#"), from);
        if (at < 0) break;
        TParsedTag tag;
        if (!ParseTag(text, at, tag)) {
            // A "<#" that starts no tag is copied with both its characters, and scanning resumes
            // after them. In "<# <#a>" the first tag has no name, so it is kept as text, and the
            // tag at 3 is still found.
            pass(at + 1);
            out += QStringView(text).mid(from, at + 2 - from);
            from = at + 2;
            continue;
        }
        pass(at);
        out += QStringView(text).mid(from, at - from);
        const QString replacement = handler(tag.Name, tag.Params);
        // Replaced is told before the replacement is appended, so the position it receives is
        // where that text begins.
        if (trace && trace->Replaced) trace->Replaced(out.size());
        out += replacement;
        from = at + tag.Length;
        // Places inside the tag have none in the result.
        if (trace)
            while (place < trace->TextPlaces.size() && trace->TextPlaces[place] < from) ++place;
    }
    // Places up to and including text.size() map onto the copied tail, so a place at the very end
    // maps to the result's end.
    pass(text.size());
    out += QStringView(text).mid(from);
    return out;
}

} // namespace qvx
