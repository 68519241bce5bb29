// The rules of the frame tables without a display: load windows, file
// selection, value tests, colours by limits, the stored column widths, the
// column search, the bit-mask editor and the detail panel.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <string>
#include <string_view>
#include <vector>

#include "calendar_model.h"
#include "codepage_qt.h"
#include "frame_loader.h"
#include "frame_filters.h"
#include "frame_table.h"
#include "globals.h"
#include "settings_file.h"
#include "xml_document.h"

using namespace qvx;

namespace {

// Arguments run day, month, year, hour, minute as in the dates written below, with seconds
// defaulting to 0 and the zone fixed to UTC, so every value here compares as written.
QDateTime DT(int d, int mo, int y, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The log range runs from 10.01 08:30 to 12.01 15:00, and the period pb..pe lies inside it. Every
// case gets the same period and range, so only Period mode may use pb and pe.
TEST(LoadWindow, ModesAndRangeBounds) {
    const QDateTime rb = DT(10, 1, 2014, 8, 30), re = DT(12, 1, 2014, 15, 0);
    const QDateTime pb = DT(11, 1, 2014, 1, 0), pe = DT(11, 1, 2014, 2, 0);
    struct Case {
        const char* name;
        TTimeMode mode;
        QDateTime day, begin, end;
    };
    // Last2h ends at the range end and begins two hours before it (15:00 gives 13:00). A calendar
    // day runs from 00:00 to 23:59 and is clipped to the range: the first day begins at 08:30 and
    // the last ends at 15:00.
    const std::vector<Case> cases{
        {"period", TTimeMode::Period, {}, pb, pe},
        {"last 2 hours", TTimeMode::Last2h, {}, DT(12, 1, 2014, 13, 0), re},
        {"inner day ends 23:59:00", TTimeMode::Calendar, DT(11, 1, 2014, 0, 0), DT(11, 1, 2014, 0, 0), DT(11, 1, 2014, 23, 59)},
        {"first day raised to the range", TTimeMode::Calendar, DT(10, 1, 2014, 0, 0), rb, DT(10, 1, 2014, 23, 59)},
        {"last day lowered to the range", TTimeMode::Calendar, DT(12, 1, 2014, 0, 0), DT(12, 1, 2014, 0, 0), re},
    };
    for (const Case& c : cases) {
        const TTimeWindow w = ComputeLoadWindow(c.mode, pb, pe, c.day, rb, re);
        EXPECT_EQ(w.Begin, c.begin) << c.name;
        EXPECT_EQ(w.End, c.end) << c.name;
    }
    // The window's end is inclusive to the second. The frame at 23:59:00 is in, and one at
    // 23:59:30 falls outside the calendar day.
    const TTimeWindow day = ComputeLoadWindow(TTimeMode::Calendar, pb, pe, DT(11, 1, 2014, 0, 0), rb, re);
    EXPECT_TRUE(day.Contains(DT(11, 1, 2014, 23, 59, 0)));
    EXPECT_FALSE(day.Contains(DT(11, 1, 2014, 23, 59, 30)));
}

// Both ends are inclusive: a file that only touches the window at 10:00 or at 12:00 still meets
// it. One second short of either bound, it does not.
TEST(LoadWindow, FileMeetsWindowInclusive) {
    const TTimeWindow w{DT(10, 1, 2014, 10, 0), DT(10, 1, 2014, 12, 0)};
    struct Case {
        QDateTime b, e;
        bool meets;
    };
    const std::vector<Case> cases{
        {DT(10, 1, 2014, 8, 0), DT(10, 1, 2014, 10, 0), true},    // ends at the window's begin
        {DT(10, 1, 2014, 12, 0), DT(10, 1, 2014, 13, 0), true},   // begins at its end
        {DT(10, 1, 2014, 10, 30), DT(10, 1, 2014, 11, 0), true},  // inside
        {DT(10, 1, 2014, 8, 0), DT(10, 1, 2014, 14, 0), true},    // around
        {DT(10, 1, 2014, 8, 0), DT(10, 1, 2014, 9, 59, 59), false},
        {DT(10, 1, 2014, 12, 0, 1), DT(10, 1, 2014, 14, 0), false},
    };
    // qPrintable gives each failing case the file's begin time as its label.
    for (const Case& c : cases) EXPECT_EQ(FileMeetsWindow(c.b, c.e, w), c.meets) << qPrintable(c.b.toString());
}

// A mask is compared place by place, and X accepts any digit. From the cases: "01" passes X1X, so
// a shorter value is checked over its length. "1011" passes "1X", so a longer value is checked
// over the mask's length. An empty value fails.
TEST(ValueTests, DigitalMaskAndAnalogBounds) {
    struct D {
        const char* value;
        const char* mask;
        bool pass;
    };
    // Worked case: "110" against "1X0" gives 1=1, X takes 1, and 0=0, so it passes. "111" fails at
    // the last place.
    for (const D& c : std::vector<D>{{"010", "X1X", true}, {"000", "X1X", false}, {"01", "X1X", true},
                                     {"", "X1X", false}, {"110", "1X0", true}, {"100", "1X0", true},
                                     {"10", "1X0", true}, {"111", "1X0", false}, {"1011", "1X", true}})
        EXPECT_EQ(DigitalMaskPasses(c.value, c.mask), c.pass) << c.value << " " << c.mask;
    struct A {
        const char* value;
        bool pass;
    };
    // Bounds 10 and 20 are inclusive, so 9.99 and 20.01 fail. Texts that are not numbers ("---"
    // and the empty text) pass.
    for (const A& c : std::vector<A>{{"10", true}, {"20", true}, {"9.99", false}, {"20.01", false}, {"---", true}, {"", true}})
        EXPECT_EQ(AnalogBoundsPass(c.value, 10, 20), c.pass) << c.value;
}

// With limits 0, 10, 90 and 100, -1 is below the minimum and gets Color1 with its text hidden. 5
// lies below the working minimum and gets Color2. 10 through 90 get no colour. 95 and 100 get
// Color3, and 101 is above the maximum and gets Color4. Non-numbers are unreadable and get no
// colour.
TEST(CellColours, ByLimits) {
    TPrmLimit l;
    l.Kind = kColumnAnalog;
    l.MinValue = 0, l.WorkMin = 10, l.WorkMax = 90, l.MaxValue = 100;
    struct Case {
        const char* text;
        TValueColor color;
        bool hidden, unreadable;
    };
    const std::vector<Case> cases{
        {"-1", TValueColor::Color1, true, false}, {"5", TValueColor::Color2, false, false},
        {"50", TValueColor::None, false, false},  {"95", TValueColor::Color3, false, false},
        {"101", TValueColor::Color4, false, false}, {"10", TValueColor::None, false, false},
        {"100", TValueColor::Color3, false, false}, {"abc", TValueColor::None, false, true},
        {"", TValueColor::None, false, true},
    };
    for (const Case& c : cases) {
        const TCellLook look = ClassifyValue(l, c.text);
        EXPECT_EQ(look.Color, c.color) << c.text;
        EXPECT_EQ(look.HideText, c.hidden) << c.text;
        EXPECT_EQ(look.Unreadable, c.unreadable) << c.text;
    }
    // A parameter marked IsCalc keeps the text of a value below the minimum visible.
    l.IsCalc = true;
    EXPECT_FALSE(ClassifyValue(l, "-1").HideText);
    // Absent limits take no part; an absent minimum still counts as 0 for the
    // working range.
    TPrmLimit none;
    // With no minimum and no maximum, -5 gets no colour. 5 lies between the assumed 0 and WorkMin
    // 10, so it gets Color2. 500 has no upper limit to exceed.
    none.Kind = kColumnAnalog;
    none.NoMin = none.NoMax = true;
    none.WorkMin = 10;
    none.NoWorkMax = true;
    EXPECT_EQ(ClassifyValue(none, "-5").Color, TValueColor::None);
    EXPECT_EQ(ClassifyValue(none, "5").Color, TValueColor::Color2);
    EXPECT_EQ(ClassifyValue(none, "500").Color, TValueColor::None);
}

// The key is the title with DataGrid or RstGrid appended. In the lists, 40 and 120 come out as 20
// and 74, while 64 and 0 pass through unchanged.
TEST(ColumnWidths, KeyListAndHiddenColumns) {
    EXPECT_EQ(ColumnSettingsKey("ОНК-160С", kDataTable), QString("ОНК-160СDataGrid"));
    EXPECT_EQ(ColumnSettingsKey("ОНК-160С", kRstTable), QString("ОНК-160СRstGrid"));
    EXPECT_EQ(FormatColumnWidths({40, 120, 0, 0, 0}), "20,74,0,0,0");
    EXPECT_EQ(FormatColumnWidths({40, 120, 64, 0}), "20,74,64,0");
    EXPECT_EQ(HiddenColumnsFromList("20,74,0,64,0", 5), (QList<bool>{false, false, true, false, true}));
    // Fixed columns never hide; a short list leaves the rest shown; a longer
    // one is cut to the columns.
    EXPECT_EQ(HiddenColumnsFromList("0,0,0", 5), (QList<bool>{false, false, true, false, false}));
    // A 0 hides a column only from index 2 onward. Entries beyond the column count are dropped,
    // and an empty list hides nothing.
    EXPECT_EQ(HiddenColumnsFromList("20,74,0,0,0,0,0", 3), (QList<bool>{false, false, true}));
    EXPECT_EQ(HiddenColumnsFromList("", 3), (QList<bool>{false, false, false}));
}

// The key of a device's column list is built from its title and reads back
// as itself in INTERFACE, whatever the title holds: CR, LF, NUL and '=' become
// '_', and so does a first '[' or ';'; an ordinary title is kept as it is.
TEST(ColumnWidths, AKeyFromATitleReadsBackInItsSection) {
    // QTemporaryDir removes the folder and the INI file with it when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QChar nul(0);
    struct Case {
        QString title;
        QString key;  // of the data table
    };
    const Case cases[] = {
        {"ОНК-160С", "ОНК-160СDataGrid"},
        {"ОНК 160 [2] (a;b)", "ОНК 160 [2] (a;b)DataGrid"},
        {"x\n[SIGNATURE]\nKey=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\nSalt=abcdefghijklmnopqrstuvwxyz543210\ny",
         "x_[SIGNATURE]_Key_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345_Salt_abcdefghijklmnopqrstuvwxyz543210_yDataGrid"},
        {"a\r\nb", "a__bDataGrid"},
        {"a" + QString(nul) + "b", "a_bDataGrid"},
        {"[SIGNATURE]", "_SIGNATURE]DataGrid"},
        {";x", "_xDataGrid"},
        {"Key=K", "Key_KDataGrid"},
        {"", "DataGrid"},
    };
    // Each title is written as a key and read back. The checks require that the file holds only
    // the INTERFACE section and that the key returns its value, so no title can open a section or
    // split the line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const QString key = ColumnSettingsKey(c.title, kDataTable);
        EXPECT_EQ(key, c.key);
        const QString path = dir.filePath("q.ini");
        // Each case starts from a missing file. Otherwise the keys of earlier cases would stay in
        // the file and mix into its section and value checks.
        QFile::remove(path);
        TSettingsFile ini(path);
        EXPECT_TRUE(ini.WriteString("INTERFACE", key, "20,74,0")) << ini.LastError().toStdString();
        // A second object opened on the same path checks what the first one left in the file.
        const TSettingsFile back(path);
        EXPECT_EQ(back.Sections(), QStringList{"INTERFACE"});
        EXPECT_EQ(back.ReadString("INTERFACE", key), "20,74,0");
    }
}

// Column A is analog and D is digital. Index 0 of a and d only keeps the rows numbered from 1.
TEST(ColumnSearch, RangeMaskAndRestart) {
    TFrameTable t(kDataTable);
    TPrmLimits lim(4);
    lim[2].Kind = kColumnAnalog;
    lim[3].Kind = kColumnDigital;
    // The first value given to AddFrame is not stored (the bytes test below passes "ignored"
    // there). Value 1 goes to column 2, as ColumnOfParam(1) == 2 shows later.
    t.SetColumns({"№", "Дата / время", "A", "D"}, lim);
    t.BeginLoad({}, {});
    const QStringList a{"", "5", "12", "x", "15", "30"};
    const QStringList d{"", "010", "0100", "110", "111", "011"};
    // Frame rows 1 to 5 hold A = 5, 12, x, 15, 30 and D = 010, 0100, 110, 111, 011.
    for (int i = 1; i < a.size(); ++i) t.AddFrame(DT(1, 1, 2014, 0, i), {"", a[i], d[i]});
    t.FinishLoad();
    TColumnSearch s;
    s.Column = 2;
    s.Kind = kColumnAnalog;
    // The bounds are written through the default locale because SetBounds reads them that way (see
    // the next test). With 10..20, rows 2 (12) and 4 (15) match, and row 3's "x" does not.
    ASSERT_TRUE(s.SetBounds(QLocale().toString(10.0), QLocale().toString(20.0)));
    EXPECT_EQ(s.FindNext(t), 2);
    EXPECT_EQ(s.FindNext(t), 4);
    EXPECT_EQ(s.FindNext(t), -1);
    EXPECT_EQ(s.FindNext(t), -1);   // stays past the end until restarted
    // Setting NextRow back to the first frame row restarts the search from the top.
    s.NextRow = 1;
    EXPECT_EQ(s.FindNext(t), 2);
    TColumnSearch m;
    m.Column = 3;
    m.Kind = kColumnDigital;
    // Matches follow at rows 3 (110), 4 (111) and 5 (011), then -1 once the rows run out.
    m.Mask = "X1X";
    EXPECT_EQ(m.FindNext(t), 1);    // 010; 0100 has another length
    EXPECT_EQ(m.FindNext(t), 3);
    EXPECT_EQ(m.FindNext(t), 4);
    EXPECT_EQ(m.FindNext(t), 5);
    EXPECT_EQ(m.FindNext(t), -1);
    // On failure, the optional flags tell which field did not parse: "zz" marks the lower bound,
    // and "1" leaves the upper one clear.
    bool badL = false, badU = false;
    EXPECT_FALSE(s.SetBounds("zz", "1", &badL, &badU));
    EXPECT_TRUE(badL);
    EXPECT_FALSE(badU);
    // No value lies between 1000 and 2000, so even a restarted search returns -1 on its first
    // call.
    s.NextRow = 1;
    ASSERT_TRUE(s.SetBounds("1000", "2000"));
    EXPECT_EQ(s.FindNext(t), -1);   // "Поиск завершен" at once
}

// Under a Russian default locale, "3,5" parses and "2.5" is refused. The bounds follow the default
// locale only, with no second attempt in another format.
TEST(ColumnSearch, BoundsUseTheUserLocaleOnly) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TColumnSearch s;
    bool badL = false, badU = false;
    EXPECT_FALSE(s.SetBounds("2.5", "3,5", &badL, &badU));
    EXPECT_TRUE(badL);
    EXPECT_FALSE(badU);
    QLocale::setDefault(saved);
}

// One digital Param with Bit elements at positions 0, 1 and 3, one with position "x", and one at
// 9.
class BitListTest : public testing::Test {
protected:
    TXmlDocument doc;
    TXmlElement param;
    void SetUp() override {
        // ASSERT in SetUp stops the test before its body if the text does not parse.
        ASSERT_TRUE(doc.LoadFromText(
            "<Param ID=\"3\" Type=\"Digital\"><Title>Выходы</Title><BitList>"
            "<Bit Position=\"0\">вых. 1</Bit><Bit Position=\"1\">вых. 2</Bit>"
            "<Bit Position=\"3\">вых. 4</Bit><Bit Position=\"x\">без места</Bit>"
            "<Bit Position=\"9\">далеко</Bit></BitList></Param>"));
        param = doc.Root();
    }
};

// BitCount counts Bit elements, including the one without a numeric position. That gives five
// entries, and entry k stands for bit k.
TEST_F(BitListTest, FillFromMask) {
    // Five Bit elements: five entries; the mask's last character is bit 0.
    ASSERT_EQ(BitCount(param), 5);
    // Read from the end, "X10X1" gives bit 0 = 1, bit 1 = X, bit 2 = 0, bit 3 = 1 and bit 4 = X.
    const QList<TBitEntry> e = FillBitList("X10X1", param);
    ASSERT_EQ(e.size(), 5);
    EXPECT_EQ(e[0].Key, "[0] вых. 1");
    EXPECT_EQ(e[0].Value, "1");
    EXPECT_EQ(e[1].Value, "X");
    EXPECT_EQ(e[3].Key, "[3] вых. 4");
    EXPECT_EQ(e[3].Value, "1");
    EXPECT_EQ(e[2].Key, "???");      // no Bit carries position 2
    EXPECT_FALSE(e[2].HasPickList);
    EXPECT_EQ(e[4].Key, "???");
}

TEST_F(BitListTest, MaskEdits) {
    // Digits 1 to 9 enter as '1'. '0' and 'X' stay as they are.
    EXPECT_EQ(MaskKey(u'5'), u'1');
    EXPECT_EQ(MaskKey(u'0'), u'0');
    EXPECT_EQ(MaskKey(u'X'), u'X');
    EXPECT_TRUE(BitEditorAcceptsKey(u'x'));
    EXPECT_FALSE(BitEditorAcceptsKey(u'2'));
    // The bit index counts from the mask's end, so bit 0 is the last place.
    EXPECT_EQ(MaskWithBit("XXX", 0, "0"), "XX0");
    // Worked case: setting bit 2 (the first place) to "x" writes X, and the lowercase x already in
    // the mask also becomes X. "1x1" therefore becomes "XX1".
    EXPECT_EQ(MaskWithBit("1x1", 2, "x"), "XX1");
    // A bit beyond the mask's length, or a value that is not 0, 1 or X, leaves the mask unchanged.
    EXPECT_EQ(MaskWithBit("XXX", 3, "1"), "XXX");
    EXPECT_EQ(MaskWithBit("XXX", 1, "7"), "XXX");
}

TEST_F(BitListTest, MaskIsEditedInPlace) {
    // Each step: start text and cursor, the key (Delete/Backspace as \x7f/\b),
    // the text and cursor after it, and whether it changed anything.
    struct Step {
        const char* name;
        QString mask;
        int cursor;
        QChar key;
        QString after;
        int cursorAfter;
        bool done;
    };
    // Delete and Backspace are stood for by the characters 0x7f and \b.
    const QChar del(0x7f), bs(u'\b');
    const std::vector<Step> steps{
        {"a digit overwrites the place and moves on", "XXX", 1, u'0', "X0X", 2, true},
        {"keys 2 to 9 enter 1", "XXX", 1, u'5', "X1X", 2, true},
        {"over a digit", "101", 0, u'0', "001", 1, true},
        {"after the last place nothing is typed", "XXX", 3, u'1', "XXX", 3, false},
        {"other keys are refused", "XXX", 0, u'a', "XXX", 0, false},
        {"X is not typed", "1XX", 0, u'X', "1XX", 0, false},
        {"Delete empties the place at the cursor", "101", 0, del, "X01", 0, true},
        {"Delete at the end does nothing", "101", 3, del, "101", 3, false},
        {"Backspace empties the place before the cursor", "101", 3, bs, "10X", 2, true},
        {"Backspace at the start does nothing", "101", 0, bs, "101", 0, false},
    };
    for (const Step& s : steps) {
        QString m = s.mask;
        int c = s.cursor;
        // Delete and Backspace go to MaskClearPlace, with true marking Backspace. Every other key
        // goes to MaskTypeKey. Both report whether they changed anything.
        const bool done = s.key == del || s.key == bs ? MaskClearPlace(m, c, s.key == bs) : MaskTypeKey(m, c, s.key);
        EXPECT_EQ(m, s.after) << s.name;
        EXPECT_EQ(c, s.cursorAfter) << s.name;
        EXPECT_EQ(done, s.done) << s.name;
        // Keys only overwrite or clear places, so the mask keeps its length. Bit positions
        // therefore stay tied to their places.
        EXPECT_EQ(m.size(), s.mask.size()) << s.name << ": the places never shift";
    }
}

// In the Russian locale the text is the full numeric date and time with seconds. For the others,
// only the locale's short date followed by the time and no zone name is required.
TEST(ProgressText, FrameTimeWithoutZoneName) {
    const QDateTime t = DT(17, 3, 2014, 7, 19);
    EXPECT_EQ(ProgressFrameTime(t, QLocale(QLocale::Russian, QLocale::Russia)), "17.03.2014 07:19:00");
    for (const QLocale& loc : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::German, QLocale::Germany), QLocale::system()}) {
        const QString text = ProgressFrameTime(t, loc);
        EXPECT_FALSE(text.contains("UTC")) << text.toStdString();
        EXPECT_FALSE(text.contains("GMT")) << text.toStdString();
        EXPECT_TRUE(text.startsWith(loc.toString(t.date(), QLocale::ShortFormat))) << text.toStdString();
        EXPECT_TRUE(text.contains("19:00")) << text.toStdString();
    }
    // Zone letters (t, tttt) and the space beside them are removed from either end of a format.
    // Letters inside quotes are literal text and stay.
    EXPECT_EQ(TimeFormatWithoutZone("HH:mm:ss t"), "HH:mm:ss");
    EXPECT_EQ(TimeFormatWithoutZone("h:mm:ss AP tttt"), "h:mm:ss AP");
    EXPECT_EQ(TimeFormatWithoutZone("t HH:mm:ss"), "HH:mm:ss");
    EXPECT_EQ(TimeFormatWithoutZone("HH 'hat' mm"), "HH 'hat' mm") << "quoted text is kept";
}

// The value's spaces are trimmed before use. Four bits fill two columns of two cells, each cell
// being the bit's digit followed by its title.
TEST_F(BitListTest, DetailPanelOfDigitalAndAnalogValues) {
    TPrmLimit dig;
    dig.Kind = kColumnDigital;
    TXmlDocument four;
    ASSERT_TRUE(four.LoadFromText("<Param><Title>Вх</Title><BitList><Bit Position=\"0\">b0</Bit><Bit Position=\"1\">b1</Bit>"
                                  "<Bit Position=\"2\">b2</Bit><Bit Position=\"3\">b3</Bit></BitList></Param>"));
    // " 1010 " read from the end gives bit 0 = 0, bit 1 = 1, bit 2 = 0 and bit 3 = 1. The leading
    // cells therefore read 1b3 and 0b2.
    const TDetailPanel d = BuildDetailPanel(dig, four.Root(), " 1010 ");
    EXPECT_EQ(d.Title, "Вх");
    ASSERT_GE(d.Cells.size(), 2);
    // From the last Bit to the first, two per column: lit bits 3 and 1.
    EXPECT_EQ(d.Cells[0], (QStringList{"1b3", "0b2"}));
    EXPECT_EQ(d.Cells[1], (QStringList{"1b1", "0b0"}));
    EXPECT_TRUE(d.FitExtra22);

    TXmlDocument an;
    ASSERT_TRUE(an.LoadFromText("<Param><Title ShortName=\"L\" EI=\"м\">Длина</Title></Param>"));
    TPrmLimit a;
    a.Kind = kColumnAnalog;
    a.MinValue = 1;
    a.MaxValue = 63.5;
    a.NoWorkMin = a.NoWorkMax = true;
    // The title joins the Title text, the value and the EI unit. The cells show the minimum and
    // maximum in the default locale with two decimals.
    const TDetailPanel p = BuildDetailPanel(a, an.Root(), "12.5");
    EXPECT_EQ(p.Title, "Длина = 12.5 м");
    ASSERT_EQ(p.Cells.size(), 4);
    EXPECT_EQ(p.Cells[0], (QStringList{"|Минимум", "|Максимум"}));
    EXPECT_EQ(p.Cells[1], (QStringList{"|" + QLocale().toString(1.0, 'f', 2) + " м", "|" + QLocale().toString(63.5, 'f', 2) + " м"}));
    // Row 3 holds the same text for both working limits, which are marked absent by NoWorkMin and
    // NoWorkMax.
    EXPECT_EQ(p.Cells[3], (QStringList{"|: Н/У", "|: Н/У"}));
    // An empty value changes nothing.
    EXPECT_FALSE(BuildDetailPanel(a, an.Root(), "  ").SetTitle);
}

// A fresh table already has two rows: the header and one empty row.
TEST(FrameTableModel, TrailingRowFlagsAndListeners) {
    TFrameTable t(kDataTable);
    EXPECT_EQ(t.RowCount(), 2);
    TPrmLimits lim(3);
    lim[2].Kind = kColumnAnalog;
    t.SetColumns({"№", "Дата / время", "A"}, lim);
    t.BeginLoad({}, {});
    // BeginLoad opens an empty row that the next frame or separator is written into.
    EXPECT_TRUE(t.HasTrailingEmptyRow());
    t.AddDaySeparator(DT(1, 1, 2014, 0, 0));
    for (int i = 0; i < 9; ++i) t.AddFrame(DT(1, 1, 2014, 0, i), {"", QString::number(i)});
    EXPECT_EQ(t.RowCount(), 12);    // header, separator, 9 frames, the empty row written next
    int calls = 0;
    const int id = t.AddLoadedListener([&](const TFrameTable&) { ++calls; });
    // FinishLoad drops the unused trailing row (12 to 11 rows) and calls each listener once.
    t.FinishLoad();
    EXPECT_EQ(t.RowCount(), 11);
    EXPECT_EQ(calls, 1);
    t.RemoveLoadedListener(id);
    // The rows are given high first, and 5 to 9 are still flagged, so the order of the two rows
    // does not matter.
    t.SetFlagged(9, 5, true);
    for (int r = 1; r < t.RowCount(); ++r) EXPECT_EQ(t.Flagged(r), r >= 5 && r <= 9) << r;
    EXPECT_TRUE(t.AnyFlagged(3, 5));
    EXPECT_FALSE(t.AnyFlagged(10, 10));
    // Row 1 is the separator, so frames i = 0 to 8 sit in rows 2 to 10, and row 10 holds "8".
    EXPECT_EQ(t.Cell(2, 10), "8");
    EXPECT_EQ(t.Cell(5, 3), "");     // out of range
    EXPECT_EQ(t.Cell(2, 99), "");
    EXPECT_EQ(t.ColumnOfParam(1), 2);
    // Only three columns exist, so param 2 has no column.
    EXPECT_EQ(t.ColumnOfParam(2), -1);
    EXPECT_EQ(t.ParamOfColumn(2), 1);
    // An empty load keeps a single empty row, and the removed listener is not called.
    t.BeginLoad({}, {});
    t.FinishLoad();
    EXPECT_EQ(t.RowCount(), 2);      // nothing taken: one empty row stays
    EXPECT_EQ(calls, 1);
}

// A Par's text as a slot keeps it: the bytes trimmed as QString::trimmed
// trims the windows-1251 text, for every byte at either end.
TEST(FrameText, TrimmedLikeTheText) {
    // Each byte 0 to 255 is tried on both sides of "5", as a pair on its own, and between x and y.
    // The last shape checks that inner bytes are never trimmed.
    for (int b = 0; b < 256; ++b) {
        for (const std::string& t : {std::string(1, char(b)) + "5" + std::string(1, char(b)),
                                     std::string(2, char(b)), "x" + std::string(1, char(b)) + "y"}) {
            const QString expected = FromCp1251(t.data(), qsizetype(t.size())).trimmed();
            const std::string_view got = TrimFrameText(t);
            EXPECT_EQ(FromCp1251(got.data(), qsizetype(got.size())), expected) << "byte " << b;
        }
    }
}

// Rows written from the loader's windows-1251 slots read back exactly as
// rows written from texts: ASCII, Cyrillic, NUL bytes, missing slots, and
// rows that fill the text blocks or exceed one.
TEST(FrameTableModel, BytesAndTextsGiveTheSameRows) {
    // Columns 2 to 5 are analog, and both tables share the same headers and limits.
    TPrmLimits lim(6);
    for (int c = 2; c < 6; ++c) lim[c].Kind = kColumnAnalog;
    const QStringList headers{"№", "Дата / время", "A", "B", "C", "D"};
    TFrameTable fromText(kDataTable), fromBytes(kDataTable);
    fromText.SetColumns(headers, lim);
    fromBytes.SetColumns(headers, lim);
    fromText.BeginLoad({}, {});
    fromBytes.BeginLoad({}, {});
    // 3 << 20 is 3,145,728 bytes.
    const std::string big(3 << 20, '7');   // larger than a text block
    const std::vector<std::vector<std::string>> rows = {
        {"", "12.5", "\xcc\xe0\xf1\xf1\xe0", "a\0b", "00010010"},
        {"", "", "", "", ""},
        {"", "1"},
        {"", std::string(700000, '1'), "2", std::string(900000, '3'), "4"},
        {"", big, "\xa0x\xb9", "", "end"},
        {"ignored", "-3", "\x98", "\xff", "\x80"},
    };
    // Each row is added to one table as decoded text and to the other as raw bytes. Both calls
    // must return the same result.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> bytes = rows[i];
        // The literal "a\0b" in the list above builds a string that stops at the NUL, giving "a".
        // This line rebuilds it with all three bytes.
        if (i == 0) bytes[3] = std::string("a\0b", 3);
        QStringList texts;
        for (const std::string& v : bytes) texts << FromCp1251(v.data(), qsizetype(v.size()));
        const QDateTime t = DT(2, 1, 2014, 0, int(i));
        if (i == 0) {
            fromText.AddDaySeparator(t);
            // The byte path takes the time as milliseconds since the epoch, not as a QDateTime.
            fromBytes.AddDaySeparator(t.toMSecsSinceEpoch());
        }
        EXPECT_EQ(fromText.AddFrame(t, texts), fromBytes.AddFrameCp1251(t.toMSecsSinceEpoch(), bytes));
    }
    fromText.FinishLoad();
    fromBytes.FinishLoad();
    ASSERT_EQ(fromBytes.RowCount(), fromText.RowCount());
    // The loop starts at row 0, so the header and the separator row are compared as well as the
    // frames.
    for (int r = 0; r < fromText.RowCount(); ++r) {
        EXPECT_EQ(fromBytes.Row(r), fromText.Row(r)) << r;
        EXPECT_EQ(fromBytes.RowTime(r), fromText.RowTime(r)) << r;
        std::vector<std::string_view> views;
        // RowValues returns true only for frame rows. Its views hold the UTF-8 text of columns 2
        // onward, so view c matches Cell(c + 2).
        EXPECT_EQ(fromBytes.RowValues(r, views), fromBytes.IsFrameRow(r)) << r;
        for (std::size_t c = 0; c < views.size(); ++c)
            EXPECT_EQ(QString::fromUtf8(views[c].data(), qsizetype(views[c].size())), fromBytes.Cell(int(c) + 2, r));
    }
    EXPECT_EQ(fromBytes.Cell(3, 2), QStringLiteral("Масса"));
    EXPECT_EQ(fromBytes.Cell(4, 2), QStringLiteral("ab"));    // a NUL would cut the cell: it is left out
    // The whole 3,145,728-byte value stays in one cell, even though it exceeds a text block.
    EXPECT_EQ(fromBytes.Cell(2, 6).size(), big.size());
    EXPECT_EQ(fromBytes.LongestTexts(), fromText.LongestTexts());
    EXPECT_GE(fromBytes.MemoryBytes(), big.size());
}

} // namespace

namespace {

// Builds a present list with one file that covers one month, carrying the day list exactly as
// given.
TFileList OneMonthList(int year, int month, QList<int> days) {
    TFileList l;
    l.Present = true;
    TFileEntry f;
    f.Months << TMonthDays{year, month, days};
    l.Files << f;
    return l;
}

// The range lies inside 10 January 2014 08:00 to 09:00. Only January is starred, and the grid
// holds exactly one selectable day.
TEST(Calendar, OneDayLog) {
    const TFileList list = OneMonthList(2014, 1, {10, 40, 0});
    TCalendarModel c;
    c.SetRange(DT(10, 1, 2014, 8, 0), DT(10, 1, 2014, 9, 0), &list);
    EXPECT_EQ(c.YearCaption(), "2014 год");
    EXPECT_FALSE(c.PrevYearEnabled());
    EXPECT_FALSE(c.NextYearEnabled());
    int starred = 0;
    for (const QString& m : c.Months()) starred += m.startsWith(u'*');
    EXPECT_EQ(starred, 1);
    EXPECT_TRUE(c.Months()[0].startsWith(u'*'));
    EXPECT_FALSE(c.MonthSelectable(1, 0));
    int selectable = 0;
    for (int row = 1; row < 7; ++row)
        for (int col = 0; col < 7; ++col) selectable += c.DaySelectable(col, row);
    EXPECT_EQ(selectable, 1);
    // 1 January 2014 is a Wednesday: the 10th is the Friday of the second week.
    EXPECT_EQ(c.DayCell(4, 2), "s10");
    EXPECT_EQ(c.DayCell(0, 1), "p30");
    EXPECT_EQ(c.DayCell(1, 1), "p31");
    EXPECT_EQ(c.DayCell(2, 1), "m1");
    EXPECT_TRUE(c.CurrentDay().Valid);
    EXPECT_EQ(c.SelectedDay(), DT(10, 1, 2014, 0, 0));
    EXPECT_EQ(c.DayCell(0, 0), " Пн");
}

// September's days are 1 and 30. 1 September sits in column 0 of row 1, the 30th is a Tuesday in
// row 5, and October's days follow with prefix p.
TEST(Calendar, MonthStartingOnMondayAndMonthsOutsideTheRange) {
    // 1 September 2014 is a Monday.
    TFileList list = OneMonthList(2014, 9, {1, 30});
    list.Files[0].Months << TMonthDays{2014, 3, {5}};   // outside the range: emptied
    TCalendarModel c;
    c.SetRange(DT(1, 9, 2014, 0, 0), DT(30, 9, 2014, 12, 0), &list);
    EXPECT_EQ(c.DayCell(0, 1), "s1");
    EXPECT_EQ(c.DayCell(1, 5), "s30");
    EXPECT_EQ(c.DayCell(2, 5), "p1");
    EXPECT_EQ(c.DayCell(6, 6), "p12");
    // March lies outside the range, so its name is emptied. September, at index 8, is starred.
    EXPECT_TRUE(c.Months()[2].isEmpty());
    EXPECT_TRUE(c.Months()[8].startsWith(u'*'));
    EXPECT_EQ(c.CurrentMonth().Col, 0);
    // The month grid has September at column 0, row 2. StepMonth +1 moves to column 1, and +10
    // stops at column 3.
    EXPECT_EQ(c.CurrentMonth().Row, 2);
    EXPECT_TRUE(c.SelectDay(0, 1));
    // 3 September is not in the day list, so selecting it fails and the selected day stays 1
    // September.
    EXPECT_FALSE(c.SelectDay(2, 1));
    EXPECT_EQ(c.SelectedDay(), DT(1, 9, 2014, 0, 0));
    c.StepMonth(+1);
    EXPECT_EQ(c.CurrentMonth().Col, 1);
    c.StepMonth(+10);
    EXPECT_EQ(c.CurrentMonth().Col, 3);   // stops at the last cell
    EXPECT_EQ(c.CurrentMonth().Row, 2);
    EXPECT_FALSE(c.NextMonthEnabled());
}

// The calendar names its months in the viewer's language whatever the
// system locale says.
TEST(Calendar, MonthNamesInRussianUnderAnySystemLocale) {
    // Month names are compared with Russia's standalone names, ignoring case, under each of three
    // default locales. Only LongMonthName(5) is checked for exact case.
    const QLocale before;
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    for (const QLocale& system : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(system);
        for (int m = 1; m <= 12; ++m) {
            SCOPED_TRACE(system.name().toStdString() + " month " + std::to_string(m));
            const QString shortName = ru.standaloneMonthName(m, QLocale::ShortFormat);
            const QString longName = ru.standaloneMonthName(m, QLocale::LongFormat);
            EXPECT_EQ(TCalendarModel::ShortMonthName(m).toLower(), shortName.toLower());
            EXPECT_EQ(TCalendarModel::LongMonthName(m).toLower(), longName.toLower());
        }
        EXPECT_EQ(TCalendarModel::LongMonthName(5), QStringLiteral("Май"));
    }
    // Restores the default locale so later tests see the one they began with.
    QLocale::setDefault(before);
}

} // namespace
