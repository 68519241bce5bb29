/*
 * The widget-free rules the frame tables apply, gathered as free functions and small structs. A
 * load first uses ComputeLoadWindow to turn the filter frame into a time window, then uses
 * FileMeetsWindow to pick the files whose span touches that window. For each frame it then asks
 * TValueFilter::Passes, built by FromControls, whose slots are the filter column minus one.
 * Drawing and editing go through ClassifyValue, the width-list helpers, TColumnSearch (its NextRow
 * carries over between calls), the bit-mask helpers (bit p always sits at place n - 1 - p), the
 * zone-free progress time and BuildDetailPanel.
 */
#include "frame_filters.h"

#include <QLocale>

#include <algorithm>

#include "frame_table.h"
#include "globals.h"
#include "settings_file.h"
#include "xml_document.h"

namespace qvx {

// ---------------------------------------------------------------- time window

TTimeWindow ComputeLoadWindow(TTimeMode mode, const QDateTime& pickerBegin, const QDateTime& pickerEnd,
                              const QDateTime& selectedDay, const QDateTime& rangeBegin,
                              const QDateTime& rangeEnd) {
    // Period keeps these picker values; the other two modes overwrite both bounds.
    TTimeWindow w{pickerBegin, pickerEnd};
    switch (mode) {
    case TTimeMode::Last2h:
        w.End = rangeEnd;
        // E.g. rangeEnd 14:30 gives 12:30 to 14:30; rangeBegin is not consulted, so Begin may fall
        // before it.
        w.Begin = rangeEnd.addSecs(-2 * 3600);
        break;
    case TTimeMode::Calendar: {
        // Midnight of the selected day, in the selected day's own time spec.
        w.Begin = QDateTime(selectedDay.date(), QTime(0, 0), selectedDay.timeSpec());
        // An invalid rangeBegin leaves the window at midnight.
        if (rangeBegin.isValid() && w.Begin < rangeBegin) w.Begin = rangeBegin;
        // The next midnight minus one minute: the last 59 seconds of a day stay out.
        w.End = QDateTime(w.Begin.date(), QTime(23, 59, 0), w.Begin.timeSpec());
        // E.g. a selected day equal to the day of rangeEnd 10:15 ends the window at 10:15 instead
        // of 23:59.
        if (rangeEnd.isValid() && w.End > rangeEnd) w.End = rangeEnd;
        break;
    }
    case TTimeMode::Period:
        break;
    }
    return w;
}

bool FileMeetsWindow(const QDateTime& fb, const QDateTime& fe, const TTimeWindow& w) {
    auto within = [](const QDateTime& t, const QDateTime& a, const QDateTime& b) { return a <= t && t <= b; };
    // The four tests cover the window inside the file, the file inside the window, and the partial
    // overlaps on either side. Touching at one instant counts, so a file 10:00-11:00 meets a
    // window 11:00-12:00.
    return within(w.Begin, fb, fe) || within(w.End, fb, fe) || within(fb, w.Begin, w.End) ||
           within(fe, w.Begin, w.End);
}

// ---------------------------------------------------------------- value filters

int FindFilterColumn(const TPrmLimits& limits, int kind, int comboIndex) {
    // A negative combo index means nothing is selected in that combo.
    if (comboIndex < 0) return -1;
    // The first column of that kind with that index wins.
    for (int c = 0; c < limits.size(); ++c)
        if (limits[c].Kind == kind && limits[c].ComboIndex == comboIndex) return c;
    return -1;
}

TValueFilter TValueFilter::FromControls(const TPrmLimits& limits, bool analogOn, int prmsIndex,
                                        const QString& minText, const QString& maxText, bool digitalOn,
                                        int flagsIndex, const QString& mask) {
    TValueFilter f;
    f.AnalogOn = analogOn;
    const int ac = FindFilterColumn(limits, kColumnAnalog, prmsIndex);
    // E.g. column 3 gives slot 2; a match on column 0 gives -1, the same as no match.
    f.AnalogSlot = ac >= 1 ? ac - 1 : -1;
    // A bound that is not a number becomes 0; with both bounds at 0 only a value of 0 (or a
    // non-number) passes.
    if (!ParseFloatLocale(minText, f.Lower)) f.Lower = 0;
    if (!ParseFloatLocale(maxText, f.Upper)) f.Upper = 0;
    f.DigitalOn = digitalOn;
    const int dc = FindFilterColumn(limits, kColumnDigital, flagsIndex);
    f.DigitalSlot = dc >= 1 ? dc - 1 : -1;
    f.Mask = mask;
    return f;
}

bool TValueFilter::Passes(const QStringList& values) const {
    // A slot outside the values skips the test instead of failing it.
    if (DigitalOn && DigitalSlot >= 0 && DigitalSlot < values.size() &&
        !DigitalMaskPasses(values[DigitalSlot], Mask))
        return false;
    if (AnalogOn && AnalogSlot >= 0 && AnalogSlot < values.size() &&
        !AnalogBoundsPass(values[AnalogSlot], Lower, Upper))
        return false;
    return true;
}

bool DigitalMaskPasses(const QString& value, const QString& mask) {
    if (value.isEmpty()) return false;
    const qsizetype n = std::min(value.size(), mask.size());
    for (qsizetype p = 0; p < n; ++p)
        if (mask[p] != u'X' && mask[p] != value[p]) return false;
    return true;
}

bool AnalogBoundsPass(const QString& value, double lower, double upper) {
    double v = 0;
    // Unlike TColumnSearch::Matches, a non-number passes the bounds here.
    if (!ParseFloatTolerant(value, v)) return true;
    return lower <= v && v <= upper;
}

// ---------------------------------------------------------------- cell colours

TCellLook ClassifyValue(const TPrmLimit& l, const QString& text) {
    TCellLook look;
    double v = 0;
    // An unreadable value keeps Color None.
    if (!ParseFloatTolerant(text, v)) {
        look.Unreadable = true;
        return look;
    }
    // E.g. with MinValue 0, WorkMin 10, WorkMax 90 and MaxValue 100: -5 gives Color1, 5 gives
    // Color2, 95 gives Color3, 120 gives Color4, and 50 keeps None. The Color2 test still uses
    // MinValue when NoMin is set.
    if (!l.NoMin && v < l.MinValue) look.Color = TValueColor::Color1;
    if (!l.NoWorkMin && v >= l.MinValue && v < l.WorkMin) look.Color = TValueColor::Color2;
    if (!l.NoWorkMax && v > l.WorkMax && v <= l.MaxValue) look.Color = TValueColor::Color3;
    if (!l.NoMax && v > l.MaxValue) look.Color = TValueColor::Color4;
    look.HideText = look.Color == TValueColor::Color1 && !l.IsCalc;
    return look;
}

// ---------------------------------------------------------------- column widths

QString ColumnSettingsKey(const QString& deviceTitle, int tag) {
    // The title comes from the parameter description, which is not signed:
    // whatever it holds, the key stays one line of its own section.
    const QString table = tag == kRstTable ? QStringLiteral("RstGrid") : QStringLiteral("DataGrid");
    return TSettingsFile::KeyOf(deviceTitle + table);
}

QString FormatColumnWidths(const QList<int>& widths) {
    // The first two widths are always written as 20 and 74, whatever widths[0] and widths[1] hold;
    // e.g. {30,80,50} gives "20,74,50".
    QString s = QStringLiteral("20,74");
    for (int c = 2; c < widths.size(); ++c) s += u',' + QString::number(widths[c]);
    return s;
}

QList<bool> HiddenColumnsFromList(const QString& list, int columnCount, int fixedCols) {
    // A negative column count gives an empty list.
    QList<bool> hidden(std::max(0, columnCount), false);
    if (list.isEmpty()) return hidden;
    const QStringList entries = list.split(u',');
    // Entries past the column count are ignored; columns past the entry count stay shown.
    const int n = std::min<int>(int(entries.size()), columnCount);
    for (int c = std::max(0, fixedCols); c < n; ++c)
        if (entries[c] == u"0") hidden[c] = true;
    return hidden;
}

// ---------------------------------------------------------------- column search

bool TColumnSearch::SetBounds(const QString& lower, const QString& upper, bool* badLower, bool* badUpper) {
    const bool okL = ParseFloatLocale(lower, Lower);
    const bool okU = ParseFloatLocale(upper, Upper);
    if (badLower) *badLower = !okL;
    if (badUpper) *badUpper = !okU;
    return okL && okU;
}

bool TColumnSearch::Matches(const QString& cell) const {
    if (Kind == kColumnAnalog) {
        double v = 0;
        // A cell that is not a number never matches.
        return ParseFloatLocale(cell, v) && Lower <= v && v <= Upper;
    }
    return MatchesXMask(cell, Mask);
}

int TColumnSearch::FindNext(int rowCount, const std::function<QString(int row)>& cell) {
    // Row 0 is never searched. E.g. with rows 1..9 matching at 3 and 7, the calls return 3
    // (NextRow 4), then 7 (NextRow 8), then -1 (NextRow 10). Later calls keep returning -1 until
    // NextRow is reset.
    for (int r = std::max(1, NextRow); r < rowCount; ++r) {
        if (Matches(cell(r))) {
            NextRow = r + 1;
            return r;
        }
    }
    // The max keeps NextRow from moving back when the table has fewer rows than before.
    NextRow = std::max(NextRow, rowCount);
    return -1;
}

int TColumnSearch::FindNext(const TFrameTable& table) {
    return FindNext(table.RowCount(), [&](int row) { return table.Cell(Column, row); });
}

// ---------------------------------------------------------------- bit mask

int BitCount(const TXmlElement& param) {
    int n = 0;
    for (const TXmlElement& b : param.Child("BitList").Children())
        if (b.Name() == u"Bit") ++n;
    return n;
}

namespace {
int PositionOf(const TXmlElement& bit) {
    bool ok = false;
    // A position that is not an integer reads as -1 and is skipped by its callers.
    const int p = bit.Attr("Position").trimmed().toInt(&ok);
    return ok ? p : -1;
}
} // namespace

QList<TBitEntry> FillBitList(const QString& maskText, const TXmlElement& param) {
    const int n = BitCount(param);
    QList<TBitEntry> entries(n);
    for (const TXmlElement& b : param.Child("BitList").Children()) {
        if (b.Name() != u"Bit") continue;
        const int p = PositionOf(b);
        // Entry n exists only while filling and is dropped afterwards; farther
        // positions have no entry at all.
        if (p < 0 || p >= n) continue;
        TBitEntry& e = entries[p];
        e.HasPickList = true;
        // E.g. with n 8, bit 0 reads the last mask character (place 7); a mask too short for the
        // place reads 'X'.
        const qsizetype place = n - 1 - p;
        const QChar ch = place < maskText.size() ? maskText[place] : QChar(u'X');
        e.Key = u'[' + QString::number(p) + QStringLiteral("] ") + b.Text();
        // Any character but '0' and '1', lower-case 'x' included, shows as "X". A later Bit with
        // the same position overwrites the entry.
        e.Value = ch == u'0' ? QStringLiteral("0") : ch == u'1' ? QStringLiteral("1") : QStringLiteral("X");
    }
    return entries;
}

QChar MaskKey(QChar key) { return (key >= u'2' && key <= u'9') ? QChar(u'1') : key; }

bool BitEditorAcceptsKey(QChar key) { return key == u'0' || key == u'1' || key == u'X' || key == u'x'; }

QString MaskWithBit(const QString& mask, int k, const QString& value) {
    const int n = int(mask.size());
    if (k < 0 || k >= n || value.size() != 1 || !BitEditorAcceptsKey(value[0])) return mask;
    QString m = mask;
    // E.g. mask "XXXX", k 0 and value "1" give "XXX1"; toUpper also turns any 'x' elsewhere into
    // 'X'.
    m[n - 1 - k] = value[0];
    return m.toUpper();
}

bool MaskTypeKey(QString& mask, int& cursor, QChar key) {
    key = MaskKey(key);
    // After MaskKey only '0' and '1' remain, so 'X' cannot be typed; places are emptied through
    // MaskClearPlace.
    if (key != u'0' && key != u'1') return false;
    if (cursor < 0 || cursor >= mask.size()) return false;
    mask[cursor] = key;
    ++cursor;
    return true;
}

bool MaskClearPlace(QString& mask, int& cursor, bool backspace) {
    // Backspace at cursor 0 aims at place -1 and fails; Delete leaves the cursor where it is.
    const int place = backspace ? cursor - 1 : cursor;
    if (place < 0 || place >= mask.size()) return false;
    mask[place] = u'X';
    cursor = place;
    return true;
}

// ---------------------------------------------------------------- progress

QString TimeFormatWithoutZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            // Inside a quoted literal a 't' is text and is kept.
            quoted = !quoted;
            out += c;
            continue;
        }
        if (!quoted && c == u't') {
            // A zone field ("t" to "tttt") and the blanks that set it apart.
            while (i + 1 < format.size() && format[i + 1] == u't') ++i;
            while (!out.isEmpty() && out.back() == u' ') out.chop(1);
            while (i + 1 < format.size() && format[i + 1] == u' ' && out.isEmpty()) ++i;
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

QString ProgressFrameTime(const QDateTime& t, const QLocale& locale) {
    const QString time = TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
    return locale.toString(t.date(), QLocale::ShortFormat) + u' ' + locale.toString(t.time(), time);
}

// ---------------------------------------------------------------- detail panel

TDetailPanel BuildDetailPanel(const TPrmLimit& limit, const TXmlElement& param, const QString& rawValue) {
    TDetailPanel d;
    // One column of two empty cells; an empty value, a non-value column or a null param return it
    // with SetTitle false.
    d.Cells = {QStringList{QString(), QString()}};
    const QString value = rawValue.trimmed();
    if (value.isEmpty() || limit.Kind == kColumnNone || param.IsNull()) return d;
    const TXmlElement title = param.Child("Title");
    d.SetTitle = true;
    if (limit.Kind == kColumnDigital) {
        d.Title = title.Text();
        QList<TXmlElement> bits;
        for (const TXmlElement& b : param.Child("BitList").Children())
            if (b.Name() == u"Bit") bits << b;
        const int len = int(value.size());
        int cell = 0;
        // Bits are read from the last to the first, and cells fill each column's two rows before
        // the next: cell 0 is column 0 row 0, cell 1 is column 0 row 1, cell 2 is column 1 row 0.
        // A new empty column follows every filled pair, so 3 bits give 2 columns and 4 bits give
        // 3.
        for (int i = int(bits.size()) - 1; i >= 0; --i) {
            const int p = PositionOf(bits[i]);
            // A position at or past the value's length is skipped. The place mapping is the same
            // as the mask's, and any character but '0' shows as 1.
            if (p < 0 || p >= len) continue;
            const QString text = (value[len - p - 1] == u'0' ? QStringLiteral("0") : QStringLiteral("1")) + bits[i].Text();
            const int col = cell / 2;
            d.Cells[col][cell % 2] = text;
            ++cell;
            if (cell % 2 == 0) d.Cells.append(QStringList{QString(), QString()});
        }
        d.Columns = int(d.Cells.size());
        d.FitExtra22 = true;
        return d;
    }
    const QString ei = title.Attr("EI");
    d.Title = title.Text() + QStringLiteral(" = ") + value + u' ' + ei;
    auto lim = [&](bool absent, double v) {
        // A missing limit shows "|: Н/У"; others use two decimals, e.g. 12.5 gives "|12.50" and
        // then the unit.
        return absent ? QStringLiteral("|: Н/У") : u'|' + QString::number(v, 'f', 2) + u' ' + ei;
    };
    // Caption columns alternate with value columns: limits first, then working limits.
    d.Columns = 4;
    d.Cells = {QStringList{QStringLiteral("|Минимум"), QStringLiteral("|Максимум")},
               QStringList{lim(limit.NoMin, limit.MinValue), lim(limit.NoMax, limit.MaxValue)},
               QStringList{QStringLiteral("|Раб.мин."), QStringLiteral("|Раб.макс.")},
               QStringList{lim(limit.NoWorkMin, limit.WorkMin), lim(limit.NoWorkMax, limit.WorkMax)}};
    return d;
}

} // namespace qvx
