// The rules of the frame tables that need no widget: the time window a load
// takes from the filter frame, the value filters a frame must pass, the
// colour of a value against its parameter's limits, the stored list of
// column widths, the column search, the bit-mask editor and the detail
// panel's cells.
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

#include "log_document.h"

namespace qvx {

class TFrameTable;
class TXmlElement;

// ---------------------------------------------------------------- time window

enum class TTimeMode {
    Last2h,    // "последние 2 часа работы"
    Calendar,  // "за сутки"
    Period,    // "за период" (also when neither other button is checked)
};

struct TTimeWindow {
    QDateTime Begin, End;
    bool Contains(const QDateTime& t) const { return Begin <= t && t <= End; }
};

// The window of a load: Period -> the pickers; Last2h -> the two hours
// before rangeEnd; Calendar -> the selected day from 00:00 (raised to
// rangeBegin) to 23:59:00 of that day (lowered to rangeEnd).
TTimeWindow ComputeLoadWindow(TTimeMode mode, const QDateTime& pickerBegin, const QDateTime& pickerEnd,
                              const QDateTime& selectedDay, const QDateTime& rangeBegin,
                              const QDateTime& rangeEnd);

// A file whose span and the window meet (all bounds inclusive).
bool FileMeetsWindow(const QDateTime& fileBegin, const QDateTime& fileEnd, const TTimeWindow& w);

// ---------------------------------------------------------------- value filters

// The column of kind (0 analog, 1 digital) whose ComboIndex is comboIndex;
// -1 when none (or comboIndex < 0).
int FindFilterColumn(const TPrmLimits& limits, int kind, int comboIndex);

struct TValueFilter {
    bool AnalogOn = false;
    int AnalogSlot = -1;       // value slot (column - 1); -1: no analog parameter chosen
    double Lower = 0, Upper = 0;
    bool DigitalOn = false;
    int DigitalSlot = -1;
    QString Mask;

    // Builds the filter from the frame's controls: check boxes, selected
    // entries, bound texts (user locale, 0 when not a number) and mask.
    static TValueFilter FromControls(const TPrmLimits& limits, bool analogOn, int prmsIndex,
                                     const QString& minText, const QString& maxText, bool digitalOn,
                                     int flagsIndex, const QString& mask);

    // The value test of one frame (digital mask, then analog bounds). A
    // filter that is on but has no parameter chosen passes every frame.
    bool Passes(const QStringList& values) const;
};

// Digital test: an empty value fails; otherwise each place present in both
// texts must be 'X' in the mask or equal to the value's character.
bool DigitalMaskPasses(const QString& value, const QString& mask);
// Analog test: a value that is not a number (ParseFloatTolerant) passes.
bool AnalogBoundsPass(const QString& value, double lower, double upper);

// ---------------------------------------------------------------- cell colours

enum class TValueColor { None, Color1, Color2, Color3, Color4 };

struct TCellLook {
    TValueColor Color = TValueColor::None;
    bool HideText = false;   // below the minimum of a parameter that is not calculated
    bool Unreadable = false; // not a number: drawn struck out in red
};

// The look of a value of an analog column; a later match wins.
TCellLook ClassifyValue(const TPrmLimit& limit, const QString& text);

// ---------------------------------------------------------------- column widths

// INTERFACE key: device title + "DataGrid" (tag 0) or "RstGrid" (tag 1),
// made a key that fits the settings file (TSettingsFile::KeyOf).
QString ColumnSettingsKey(const QString& deviceTitle, int tag);
// "20,74" followed by ",w" for every column from 2 on.
QString FormatColumnWidths(const QList<int>& widths);
// Which columns a stored list hides: entry c == "0" for a non-fixed column
// (c >= fixedCols) with c below the list's count and the column count.
QList<bool> HiddenColumnsFromList(const QString& list, int columnCount, int fixedCols = 2);

// ---------------------------------------------------------------- column search

struct TColumnSearch {
    int Column = 0;
    int Kind = kColumnNone;  // 0: analog range, other: X mask
    double Lower = 0, Upper = 0;
    QString Mask;
    int NextRow = 1;         // next start row

    // Reads the bounds with the user locale only; false for the field that
    // is not a number (badLower/badUpper say which).
    bool SetBounds(const QString& lower, const QString& upper, bool* badLower = nullptr,
                   bool* badUpper = nullptr);
    bool Matches(const QString& cell) const;
    // The next matching row from NextRow on (rows up to rowCount - 1), or
    // -1; on a match NextRow becomes the row after it, else rowCount.
    int FindNext(const TFrameTable& table);
    int FindNext(int rowCount, const std::function<QString(int row)>& cell);
};

// ---------------------------------------------------------------- bit mask

struct TBitEntry {
    QString Key = QStringLiteral("???");
    QString Value;
    bool HasPickList = false;  // "X", "0", "1"
};

// The rows of the bit-list editor for a parameter with n bits: entry p
// stands for bit p, whose mask character is at place n - 1 - p.
QList<TBitEntry> FillBitList(const QString& maskText, const TXmlElement& param);
// Number of Bit children of the parameter's BitList.
int BitCount(const TXmlElement& param);
// A key typed into the mask edit: '2'..'9' become '1'.
QChar MaskKey(QChar key);
// Accepted keys of the bit editor.
bool BitEditorAcceptsKey(QChar key);
// The mask after entry k of n was set to value ("0", "1", "X", "x"): upper
// case; unchanged for other values or k out of range.
QString MaskWithBit(const QString& mask, int k, const QString& value);

// Editing the mask in place: the text keeps its n places, an empty place
// reads 'X'. A digit key ('2'..'9' entering '1') overwrites the place at
// the cursor and moves the cursor on; false (nothing changed) for any other
// key or with the cursor after the last place.
bool MaskTypeKey(QString& mask, int& cursor, QChar key);
// Delete empties the place at the cursor, Backspace the place before it
// (and moves the cursor back); the later places never shift. False when
// there is no such place.
bool MaskClearPlace(QString& mask, int& cursor, bool backspace);

// ---------------------------------------------------------------- progress

// A frame time as the progress window shows it: the locale's short date and
// long time, without any time-zone name (frame times are the device's own
// wall-clock times).
QString ProgressFrameTime(const QDateTime& t, const QLocale& locale);
// The locale's long time format with its time-zone fields removed.
QString TimeFormatWithoutZone(const QString& format);

// ---------------------------------------------------------------- detail panel

struct TDetailPanel {
    QString Title;              // empty: keep the label's text
    bool SetTitle = false;
    int Columns = 1;
    QList<QStringList> Cells;   // [column][row], 2 rows; first character: kind
    bool FitExtra22 = false;    // digital: widen columns by 22
};

// Contents for the value of column col (its Param element param).
TDetailPanel BuildDetailPanel(const TPrmLimit& limit, const TXmlElement& param, const QString& value);

} // namespace qvx
