// The main window on the offscreen platform: every road into a log, what a
// loaded log shows, the failures and their messages, the exit question,
// recent files, drops, the converter hand-over and the settings dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "about_box.h"
#include "bar_chart.h"
#include "explorer_drop.h"
#include "grid_filter_frame.h"
#include "history_files.h"
#include "ini_param_controls.h"
#include "main_window.h"
#include "modal_runner.h"
#include "my_page_control.h"
#include "my_string_grid.h"
#include "report_support.h"
#include "open_log_dialog.h"
#include "settings_dialog.h"
#include "settings_file.h"
#include "simple_table.h"
#include "startup.h"
#include "termination_signals.h"
#include "dialog_locale.h"
#include "main_window_fixture.h"
#include "viewer_test_support.h"

using namespace qvx;
using namespace qvx::test;

namespace {

// Walks every row, header row 0 included, so a test can compare a whole column, caption and
// values, against one list in top-to-bottom order.
QStringList GridColumn(const TMyStringGrid* g, int col) {
    QStringList out;
    for (int r = 0; r < g->RowCount(); ++r) out << g->Cell(col, r);
    return out;
}

// Hands off to the grid's own Row, so a row comes back as its cells from the first column to the
// last.
QStringList GridRow(const TMyStringGrid* g, int row) { return g->Row(row); }

// Reads the captions by index up to count(), and count() also counts a hidden tab, so the chart
// tab turns up here even while isTabVisible says it is hidden.
QStringList TabCaptions(const QTabWidget* pc) {
    QStringList out;
    for (int i = 0; i < pc->count(); ++i) out << pc->tabText(i);
    return out;
}

} // namespace

// Adds three things to the fixture: writing the settings file before a window is built, dropping
// the recurring "no log" boxes, and packing a log set into an archive.
class MainWindowTest : public TMainWindowTest {
protected:
    // A null ini, whether the default or QString(), leaves the settings file as the last window
    // left it, so a later window reads what an earlier one wrote. Any non-null string, even an
    // empty literal, goes to WriteIni first.
    TfrmVadIdidev& Window(const QString& ini = QString()) {
        // NewWindow also resets the window, but only after WriteIni would have run, which is too
        // late for a window that writes the file as it goes.
        window_.reset();  // before the settings file is written
        if (!ini.isNull()) prog_.WriteIni(ini);
        return NewWindow();
    }

    // The boxes that said a file opened for its name alone (a recent file,
    // a settings write) is no log, taken off the recorded ones.
    void DropNoLogBoxes() {
        // Matches by prefix only, so every such box is removed wherever it came from. All other
        // boxes stay, so a later count sees only the boxes the test is about.
        boxes_.Boxes.removeIf([](const TRecordedBox& b) {
            return b.Text.startsWith(QStringLiteral("Файл не является журналом и не открыт:"));
        });
    }

    // The standard set (or the given one) as an archive in the log folder.
    QString Archive(const TLogSet& set = TLogSet::Standard(), const QString& name = QStringLiteral("log.qvd")) {
        // Without python the path comes back empty. A test that needs a real archive starts with
        // NEED_PYTHON, so it is skipped rather than failing on an empty path.
        if (!HavePython()) return {};
        const QString path = logs_.filePath(name);
        QString err;
        // A packing failure is recorded as a non-fatal failure and the path is still returned, so
        // the test runs on and fails again at the open with a telling message.
        if (!set.WriteArchive(path, &err)) ADD_FAILURE() << err.toStdString();
        return path;
    }

};

// GTEST_SKIP returns from the test body, so the macro has to come before anything that needs an
// archive. It is written so that the caller's semicolon ends the statement.
#define NEED_PYTHON() \
    if (!HavePython()) GTEST_SKIP() << "python3 is needed to pack test archives"

// A window built on the untouched program folder, with no log: its caption, its size limits, the
// tab captions with their padding, and the actions it offers before anything is opened.
TEST_F(MainWindowTest, StartsWithoutALog) {
    TfrmVadIdidev& w = Window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
    EXPECT_TRUE(w.pcMain()->isHidden());
    EXPECT_FALSE(w.aFileClose()->isEnabled());
    EXPECT_EQ(w.size(), QSize(1124, 798));
    EXPECT_EQ(w.minimumSize(), QSize(800, 770));
    EXPECT_EQ(TabCaptions(w.pcMain()),
              (QStringList{QStringLiteral("Долговременная информация       "),
                           QStringLiteral("Оперативная информация      ")}));
    EXPECT_EQ(TabCaptions(w.pcGrids()),
              (QStringList{QStringLiteral("Таблица данных   "), QStringLiteral("Таблица перегрузок   "),
                           QStringLiteral("Графики   ")}));
    // The chart tab is still counted by TabCaptions above but is not visible; it is only shown for
    // a log.
    EXPECT_FALSE(w.pcGrids()->isTabVisible(2)) << "the chart tab starts hidden";
    EXPECT_TRUE(w.pcMain()->TabsOnLeft());
    EXPECT_EQ(w.aReportNew()->toolTip(), QStringLiteral("Новый отчет"));
    EXPECT_EQ(w.aReportNew()->statusTip(), QStringLiteral("Создать файл отчета"));
    EXPECT_EQ(w.aFileExit()->statusTip(), QStringLiteral("Закрыть программу"));
    EXPECT_EQ(w.aFileOpenLog()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // The open action's icon has to offer a 32×32 size, the one the toolbar draws.
    EXPECT_EQ(w.aFileOpenLog()->icon().availableSizes().contains(QSize(32, 32)), true);
    // The report actions are hidden, not just disabled, while no log is loaded; the archive test
    // below sees aReportNew visible again once a log is open.
    EXPECT_FALSE(w.aReportNew()->isVisible());
    EXPECT_FALSE(w.aReportPrint()->isVisible());
    // On the program folder's settings as the fixture writes them, no converter is available. The
    // converter tests show that an empty or blank ExtConvExeName gives this.
    EXPECT_EQ(w.Converter().Available(), false);
}

// The whole road for a packed archive: the information grids, the parameter columns of both data
// tables, the long-term tables with their chart and grids, the time ranges, and what closing the
// log leaves.
TEST_F(MainWindowTest, ArchiveShowsInformationParametersAndLongTermTables) {
    NEED_PYTHON();
    TfrmVadIdidev& w = Window();
    const QString path = Archive();
    w.OpenLog(path);
    // Boxes are joined with '|' into the failure message, so any box that should not have come is
    // shown by its text.
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + path);
    EXPECT_FALSE(w.pcMain()->isHidden());
    EXPECT_TRUE(w.aFileClose()->isEnabled());
    EXPECT_TRUE(w.aReportNew()->isVisible());
    EXPECT_EQ(w.aReport()->text(), QStringLiteral("Отчеты"));

    // Children with an empty val give no row; the two times come last.
    EXPECT_EQ(GridColumn(w.InfoGrid(), 0),
              (QStringList{QStringLiteral("Наименование крана"), QStringLiteral("Максимальная грузоподъёмность, т"),
                           QStringLiteral("Номер крана"), QStringLiteral("Начальное время"),
                           QStringLiteral("Конечное время")}));
    // The values line up with the captions above row by row; the last two rows are the two time
    // stamps in dd.MM.yyyy hh:mm:ss form.
    EXPECT_EQ(GridColumn(w.InfoGrid(), 1),
              (QStringList{QStringLiteral("КС-55713-1К"), QStringLiteral("25.0"), QStringLiteral("0815"),
                           QStringLiteral("10.01.2014 08:00:00"), QStringLiteral("11.01.2014 03:59:00")}));
    EXPECT_EQ(GridRow(w.PribInfoGrid(), 0), (QStringList{QStringLiteral("Наименование"), QStringLiteral("ОНК-140")}));
    EXPECT_EQ(GridRow(w.PribInfoGrid(), 1), (QStringList{QStringLiteral("Тип РП"), QStringLiteral("004-01")}));
    EXPECT_EQ(w.MemoDescription1()->toPlainText(), QStringLiteral("Прибор безопасности крана ОНК-140"));

    // The parameter list: one column per Param, addressed by ID.
    TMyStringGrid* data = w.DataGridFilter()->DataGrid();
    // Row 0 of the data grid is the header: two fixed columns (number and time), then one column
    // per parameter of the description in ID order, with the flags column among them.
    EXPECT_EQ(GridRow(data, 0), (QStringList{QStringLiteral("№"), QStringLiteral("Дата / время"), QStringLiteral("UgStr"),
                                             QStringLiteral("Флаги"), QStringLiteral("Q")}));
    EXPECT_EQ(data->ColWidth(0), 40);
    EXPECT_EQ(data->ColWidth(1), 120);
    EXPECT_EQ(data->ColWidth(2), 60);
    // The flags column is fitted to its caption: the text width plus 8. The two fixed columns
    // before it have set widths instead.
    EXPECT_EQ(data->ColWidth(3), data->TextWidth(QStringLiteral("Флаги")) + 8);
    // Both file lists get the same parameter columns, so the overload grid's header must equal the
    // data grid's.
    EXPECT_EQ(GridRow(w.RstGridFilter()->DataGrid(), 0), GridRow(data, 0));
    // The parameter combo holds two items; item 0 is built from the description's name, ID and
    // unit, as the next line shows.
    EXPECT_EQ(w.DataGridFilter()->CmbPrms()->count(), 2);
    EXPECT_EQ(w.DataGridFilter()->CmbPrms()->itemText(0), QStringLiteral("Угол подъема стрелы UgStr, град"));
    EXPECT_EQ(w.RstGridFilter()->CmbFlags()->itemText(0), QStringLiteral("Флаги"));

    // The main long-term table and one tab per further table.
    EXPECT_EQ(w.LLILabel()->text(), QStringLiteral("Долговрем. информ."));
    // Row 1 of the main long-term grid holds one name/value pair from the long-term document.
    EXPECT_EQ(GridRow(w.LLIGrid(), 1), (QStringList{QStringLiteral("Моточасы"), QStringLiteral("1234.5")}));
    EXPECT_EQ(TabCaptions(w.pcLLItables()),
              (QStringList{QStringLiteral("Распределение   "), QStringLiteral("Статистика   "),
                           QStringLiteral("Параметры настройки   ")}));
    // There is one frame per further long-term table, three here, matching the three tabs. They
    // are named tbFrame0 upward and keep the table name they were built from.
    const QList<TfrmSimpleTable*> frames = w.LongTermFrames();
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0]->objectName(), QStringLiteral("tbFrame0"));
    EXPECT_EQ(frames[0]->TableName, QStringLiteral("LDtable"));

    // Chart: bars in order, a value that is no number at 0, axis titles.
    ASSERT_TRUE(frames[0]->ShowsChart());
    // The first table is the distribution, so it is drawn as a bar chart rather than a grid.
    TBarChart* chart = frames[0]->LDChart();
    ASSERT_EQ(chart->Bars().size(), 3);
    EXPECT_EQ(chart->Bars()[0].Label, QStringLiteral("(5;15)"));
    // The third bar's value in the log is not a number, so it is taken as 0, and its value label
    // reads "0".
    EXPECT_EQ(chart->Bars()[2].Value, 0.0);
    EXPECT_EQ(chart->ValueLabels(), (QStringList{"120", "340", "0"}));
    EXPECT_EQ(chart->BottomTitle(), QStringLiteral("степень нагрузки, %"));
    EXPECT_EQ(chart->LeftTitle(), QStringLiteral("кол-во циклов"));
    EXPECT_TRUE(chart->Flat()) << "a BGRcolor makes every bar flat";
    // BGRcolor is written blue-green-red, so FF0000 ends up as the blue bar colour 0xFF0000 here.
    // Bars without one keep the frame's default colour, as the next line checks.
    EXPECT_EQ(chart->Bars()[1].Color, 0xFF0000u) << "BGRcolor FF0000 is blue";
    EXPECT_EQ(chart->Bars()[0].Color, TfrmSimpleTable::kFrameColor);
    // The axis must reach at least the largest bar, 340, so no bar is cut off.
    EXPECT_GE(chart->AxisMax(), 340.0);

    // Multi-column grid: 4 x 4.
    TMyStringGrid* grid = frames[1]->Grid();
    // A table with more than two columns becomes a grid, not a chart: 4 columns by 4 rows, header
    // row included.
    ASSERT_FALSE(frames[1]->ShowsChart());
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(GridRow(grid, 0), (QStringList{"А", "Б", "В", "Г"}));
    EXPECT_EQ(GridRow(grid, 3), (QStringList{"9", "10", "11", "12"}));

    // Two-column grid with the default headers.
    TMyStringGrid* two = frames[2]->Grid();
    EXPECT_EQ(GridRow(two, 0), (QStringList{QStringLiteral("Параметр"), QStringLiteral("Значение")}));
    EXPECT_EQ(GridRow(two, 2), (QStringList{QStringLiteral("Второй"), QStringLiteral("2")}));
    // The first column of a two-column grid is sized from its bold caption, plus a 12 and a 20
    // pixel margin.
    EXPECT_EQ(two->ColWidth(0), two->TextWidth(QStringLiteral("Параметр"), true) + 12 + 20);

    // Time ranges of the file lists; the overload list is missing and
    // takes the data list's range.
    EXPECT_EQ(w.DataGridFilter()->RangeBegin().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
              QStringLiteral("10.01.2014 08:00:00"));
    // With no overload file list in the archive, the overload filter borrows the data filter's
    // range, so the two ends match exactly.
    EXPECT_EQ(w.RstGridFilter()->RangeEnd(), w.DataGridFilter()->RangeEnd());

    // Closing empties the view.
    w.aFileClose()->trigger();
    // After the close the grids keep their shape: the data grid keeps its 2 rows, but the
    // parameter header cells are emptied (cell 2,0 is blank), and the long-term tabs and frames
    // are gone.
    EXPECT_TRUE(w.pcMain()->isHidden());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
    EXPECT_EQ(w.pcLLItables()->count(), 0);
    EXPECT_TRUE(w.LongTermFrames().isEmpty());
    EXPECT_EQ(data->RowCount(), 2);
    EXPECT_TRUE(data->Cell(2, 0).isEmpty());
    EXPECT_FALSE(w.aFileClose()->isEnabled());
}

// An unpacked log folder opened by its root.xml. The parameter description next to it is ignored,
// so one error box comes, and then the load carries on.
TEST_F(MainWindowTest, FolderLogOpensThroughItsRootFile) {
    TfrmVadIdidev& w = Window();
    const QString dir = logs_.filePath(QStringLiteral("set"));
    TLogSet::Standard().WriteFolder(dir);
    w.OpenLog(dir + QStringLiteral("/root.xml"));
    // The parameter description is never taken from beside the log: only
    // from the archive or the SYSTEMS folder.
    ASSERT_EQ(boxes_.Count(), 1);
    // Every box text puts its parts on separate lines with "\n\r". The converter test splits on
    // exactly this pair.
    EXPECT_TRUE(boxes_.Boxes[0].Text.startsWith(QStringLiteral("Ошибка чтения файла описания прибора\n\r")));
    // A folder log is not read in archive mode, but its information and long-term tables are still
    // shown, as the next lines check.
    EXPECT_FALSE(w.Document().ArchiveMode());
    EXPECT_EQ(w.InfoGrid()->Cell(1, 0), QStringLiteral("КС-55713-1К"));
    EXPECT_EQ(w.pcLLItables()->count(), 3);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + dir + QStringLiteral("/root.xml"));
}

// One way of spoiling the standard set, the start of the first box it must give, and whether it is
// a failure that ends the load with the exit question (closes) or one that is reported while the
// load goes on.
struct FailureCase {
    const char* name;
    std::function<void(TLogSet&)> mutate;
    QString expectedPrefix;  // "%1" stands for the archive path
    bool closes;
};

TEST_F(MainWindowTest, FailuresReportAndCloseAsTheyShould) {
    NEED_PYTHON();
    // A 32-character digest made only of '0' characters. Put in for data.xml, it no longer fits
    // that file's content.
    const QString zeros(32, QChar('0'));
    const FailureCase cases[] = {
        {"tampered root",
         [&](TLogSet& s) {
             // Seal comes before the edit, so the root file in the archive differs from what was
             // sealed while the sign file stays as it was.
             s.Seal();
             s.Files["root.xml"].replace("0815", "0816");
         },
         QStringLiteral("Ошибка чтения файла\n\r%1"), true},
        {"root digest in lower case", [](TLogSet& s) { s.LowerCaseDigests << QStringLiteral("root.xml"); },
         QStringLiteral("Ошибка чтения файла\n\r%1"), true},
        {"missing sign.txt", [](TLogSet& s) { s.WithSign = false; },
         QStringLiteral("Ошибка чтения цифровой подписи sign.txt"), true},
        {"tampered long-term document", [&](TLogSet& s) { s.DigestOverrides["data.xml"] = zeros; },
         QStringLiteral("Ошибка чтения файла долговременной информации\n\r"), false},
        {"missing parameter description", [](TLogSet& s) { s.Files.remove("004-01.xml"); },
         QStringLiteral("Ошибка чтения файла описания прибора\n\r"), false},
    };
    // Each case packs its own archive and opens it in a fresh window, so no box or state from an
    // earlier case carries over.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLogSet set = TLogSet::Standard();
        c.mutate(set);
        // The archive is named after the case, with spaces turned into underscores, e.g. "missing
        // sign.txt" becomes missing_sign.txt.qvd, so no two cases share a file.
        const QString path = Archive(set, QStringLiteral("%1.qvd").arg(QString::fromLatin1(c.name).replace(' ', '_')));
        boxes_.Boxes.clear();
        boxes_.Answers = {false};  // decline the exit question
        // QString() keeps the settings file as the earlier windows left it; only the window is
        // new.
        TfrmVadIdidev& w = Window(QString());
        w.OpenLog(path);
        ASSERT_GE(boxes_.Count(), 1);
        const TRecordedBox first = boxes_.Boxes.first();
        EXPECT_EQ(first.Caption, QStringLiteral("Quarvex 3"));
        EXPECT_EQ(first.Icon, TMsgIcon::Error);
        // "%1" is swapped for the path as plain text, so only that marker is replaced, whatever
        // the path holds.
        EXPECT_TRUE(first.Text.startsWith(QString(c.expectedPrefix).replace(QStringLiteral("%1"), path)))
            << first.Text.toStdString();
        // The question counts as asked only when the second box has exactly the exit text; a
        // second box with other text does not count.
        const bool asked = boxes_.Count() >= 2 && boxes_.Boxes[1].Text == QStringLiteral("Завершить работу с программой?");
        EXPECT_EQ(asked, c.closes);
        // The question was declined, or never asked, so in every case the window must not have
        // accepted a close.
        EXPECT_FALSE(w.CloseWasAccepted());
        // Declined: the log view is shown; a load that failed shows it empty,
        // with the caption and the actions of no log.
        EXPECT_FALSE(w.pcMain()->isHidden());
        // A load that closes leaves the bare caption; one that goes on names the archive, the same
        // way a good open does.
        EXPECT_EQ(w.windowTitle(), c.closes ? QStringLiteral("Tavrisol Quarvex 3")
                                            : QStringLiteral("Tavrisol Quarvex 3 - ") + path);
        // Close stays enabled only while a log is still held, that is, when the load went on past
        // its error.
        EXPECT_EQ(w.aFileClose()->isEnabled(), !c.closes);
        if (c.closes) {
            EXPECT_TRUE(w.InfoGrid()->Cell(0, 0).isEmpty()) << "nothing of a failed load is shown";
            EXPECT_EQ(w.pcLLItables()->count(), 0);
        } else {
            EXPECT_EQ(w.InfoGrid()->Cell(1, 0), QStringLiteral("КС-55713-1К")) << "the load goes on";
        }
    }
}

// An unsigned archive fails in a way that ends the load. With AskForExit on, accepting the
// question closes the window; with it off, the window closes without asking.
TEST_F(MainWindowTest, ExitQuestionOnAFailedOpen) {
    NEED_PYTHON();
    TLogSet set = TLogSet::Standard();
    set.WithSign = false;
    const QString path = Archive(set);
    {
        boxes_.Answers = {true};
        TfrmVadIdidev& w = Window();
        // The window is shown first, so that isVisible afterwards tells whether the close really
        // hid it.
        w.show();
        w.OpenLog(path);
        // Two boxes: the read error, then the exit question, which has its own caption, a question
        // icon and OK/Cancel buttons.
        ASSERT_EQ(boxes_.Count(), 2);
        EXPECT_EQ(boxes_.Boxes[1].Caption, QStringLiteral("Выход из программы"));
        EXPECT_EQ(boxes_.Boxes[1].Icon, TMsgIcon::Question);
        EXPECT_EQ(boxes_.Boxes[1].Buttons, TMsgButtons::OkCancel);
        EXPECT_TRUE(w.CloseWasAccepted());
        EXPECT_FALSE(w.isVisible());
    }
    {
        boxes_.Boxes.clear();
        // Writing AskForExit=0 turns the question off. The failure still closes the window, now
        // with the error box alone.
        TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nAskForExit=0\n"));
        w.show();
        w.OpenLog(path);
        EXPECT_EQ(boxes_.Count(), 1) << "no question when AskForExit is off";
        EXPECT_TRUE(w.CloseWasAccepted());
    }
}

// An archive that does not unpack: a few bytes of its last member are changed. The only box names
// that member, and the view stays as it was with no log.
TEST_F(MainWindowTest, AnArchiveThatCannotBeReadEndsTheOpenWithItsError) {
    NEED_PYTHON();
    const QString path = Archive();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Damage the data of sign.txt (the last member) right after its name.
    const qsizetype at = bytes.indexOf("sign.txt") + 8 + 2;
    ASSERT_GT(at, 10);
    // An XOR with a non-zero value always changes the byte, so both bytes surely differ from what
    // the archive stored.
    bytes[at] = char(bytes[at] ^ 0x5A);
    bytes[at + 1] = char(bytes[at + 1] ^ 0x5A);
    // The changed bytes are the same length as before and are written over the start of the file,
    // so the archive keeps its size and only its content changes.
    f.seek(0);
    f.write(bytes);
    f.close();
    TfrmVadIdidev& w = Window();
    w.OpenLog(path);
    ASSERT_EQ(boxes_.Count(), 1);
    EXPECT_EQ(boxes_.Boxes[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(boxes_.Boxes[0].Caption, QStringLiteral("Quarvex 3")) << "captioned as every other box";
    EXPECT_TRUE(boxes_.Boxes[0].Text.contains(QStringLiteral("sign.txt"))) << boxes_.Boxes[0].Text.toStdString();
    // Unlike a digest or signature failure, an archive that cannot be read leaves the view hidden
    // and asks nothing.
    EXPECT_TRUE(w.pcMain()->isHidden()) << "the log view stays hidden";
    EXPECT_FALSE(w.CloseWasAccepted()) << "no exit question";
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
}

// The description is taken out of the archive and put in SYSTEMS under the program folder. The
// open then finds it there without a box.
TEST_F(MainWindowTest, ParameterDescriptionFromTheSystemsFolder) {
    NEED_PYTHON();
    TLogSet set = TLogSet::Standard();
    // take both removes the description from the set and returns its bytes, so the archive is
    // packed without it and those bytes go into SYSTEMS.
    const QByteArray descr = set.Files.take("004-01.xml");
    const QString path = Archive(set);
    QDir(prog_.Path()).mkpath(QStringLiteral("SYSTEMS"));
    QFile f(prog_.File(QStringLiteral("SYSTEMS/004-01.xml")));
    f.open(QIODevice::WriteOnly);
    f.write(descr);
    f.close();
    TfrmVadIdidev& w = Window();
    w.OpenLog(path);
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    // A parameter column header only appears if the description was read, so cell 2,0 proves it
    // came from SYSTEMS.
    EXPECT_EQ(w.DataGridFilter()->DataGrid()->Cell(2, 0), QStringLiteral("UgStr"));
    EXPECT_EQ(w.PribInfoGrid()->Cell(1, 0), QStringLiteral("ОНК-140"));
}

// A log whose sign.txt does not list its parameter description: one that
// differs from the installed one of its kit is said at the open (a warning,
// the log still opens); the same one gives no box.
TEST_F(MainWindowTest, AnUnlistedParameterDescriptionThatDiffersIsSaidAtTheOpen) {
    // The genuine description is installed in SYSTEMS. Each case then packs an archive whose sign
    // file does not list the description it carries.
    NEED_PYTHON();
    const QByteArray genuine = TLogSet::Standard().Files.value(QStringLiteral("004-01.xml"));
    QDir(prog_.Path()).mkpath(QStringLiteral("SYSTEMS"));
    QFile f(prog_.File(QStringLiteral("SYSTEMS/004-01.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(genuine);
    f.close();
    struct Case {
        const char* label;
        QByteArray descr;
        bool said;
    };
    QByteArray raised = genuine;
    // replace acts on every occurrence, so every max value gains a leading 9 and each limit
    // becomes larger. The next check proves at least one was there.
    raised.replace("max=\"", "max=\"9");
    ASSERT_NE(raised, genuine);
    const Case cases[] = {{"the installed one", genuine, false}, {"a limit raised", raised, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The description is removed before Seal and added back after it. The sign file therefore
        // lists no description, while the archive still holds one.
        TLogSet set = TLogSet::Standard();
        set.Files.remove(QStringLiteral("004-01.xml"));
        set.Seal();
        set.Files.insert(QStringLiteral("004-01.xml"), c.descr);
        const QString path = Archive(set, QStringLiteral("unlisted.qvd"));
        boxes_.Boxes.clear();
        TfrmVadIdidev& w = Window();
        w.OpenLog(path);
        // Both cases open the log: an unlisted description is warned about, never refused.
        ASSERT_FALSE(w.LogPath().isEmpty());
        EXPECT_EQ(w.DataGridFilter()->DataGrid()->Cell(2, 0), QStringLiteral("UgStr"));
        if (!c.said) {
            EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
            continue;
        }
        ASSERT_EQ(boxes_.Count(), 1) << boxes_.Texts().join('|').toStdString();
        EXPECT_EQ(boxes_.Boxes[0].Icon, TMsgIcon::Warning);
        EXPECT_TRUE(boxes_.Boxes[0].Text.startsWith(
            QString::fromUtf8("Описание прибора 004-01.xml не защищено цифровой подписью и отличается")))
            << boxes_.Boxes[0].Text.toStdString();
    }
}

// A path that does not exist gets one box with the exact read-error text and path. AskForExit=0
// keeps the exit question away.
TEST_F(MainWindowTest, AMissingFileAndAPathOfNoKnownKind) {
    TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nAskForExit=0\n"));
    const QString missing = logs_.filePath(QStringLiteral("missing.qvd"));
    w.OpenLog(missing);
    ASSERT_EQ(boxes_.Count(), 1);
    EXPECT_EQ(boxes_.Boxes[0].Text, QStringLiteral("Ошибка чтения файла ") + missing);

    // A text file (by drop or otherwise) is no log: said, and no log view
    // is shown for it.
    boxes_.Boxes.clear();
    // Window() does not rewrite the settings, so AskForExit=0 is still in force for this second
    // window.
    TfrmVadIdidev& w2 = Window();
    const QString text = logs_.filePath(QStringLiteral("notes.txt"));
    QFile t(text);
    t.open(QIODevice::WriteOnly);
    t.write("hello");
    t.close();
    w2.OpenLog(text);
    ASSERT_EQ(boxes_.Count(), 1);
    EXPECT_EQ(boxes_.Boxes[0].Icon, TMsgIcon::Error);
    // The whole message is checked: the path, then on a further line the kinds that do open
    // (archives, folders with a root file, dumps).
    EXPECT_EQ(boxes_.Boxes[0].Text, QStringLiteral("Файл не является журналом и не открыт:\n\r") + text +
                                        QStringLiteral("\n\rОткрываются архивы *.qvd, папки журналов с файлом "
                                                       "*root.xml и дампы *.qvb"));
    EXPECT_TRUE(w2.pcMain()->isHidden());
    EXPECT_EQ(w2.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
    EXPECT_FALSE(w2.CloseWasAccepted());
}

// A log whose path holds "[*]" (which a caption takes for its mark of a
// change) is named in the caption as it is written.
TEST_F(MainWindowTest, TheCaptionShowsThePathAsWritten) {
    // An archive whose name holds "[*]". The window caption must show the name as it is, not take
    // it for the mark of an unsaved change.
    NEED_PYTHON();
    const QString path = Archive(TLogSet::Standard(), QStringLiteral("журнал [*] 1.qvd"));
    TfrmVadIdidev& w = Window();
    w.show();
    w.OpenLog(path);
    ASSERT_EQ(w.LogPath(), path);
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    // The window was shown, so it has a platform window by now. Processing events lets the new
    // title reach it before it is read back.
    QApplication::processEvents();
    ASSERT_NE(w.windowHandle(), nullptr);
    // The platform window's title is checked, not windowTitle(), because the "[*]" mark is handled
    // on the way from one to the other.
    EXPECT_EQ(w.windowHandle()->title(), QStringLiteral("Tavrisol Quarvex 3 - ") + path);
}

// A good archive, then a tampered one. After the failed open nothing of the first log may be left:
// the grids, label and tabs are empty, and so is the document's parameter list.
TEST_F(MainWindowTest, AFailedOpenAfterAGoodOneLeavesNothingOfTheOld) {
    NEED_PYTHON();
    const QString good = Archive();
    TLogSet bad = TLogSet::Standard();
    bad.Seal();
    bad.Files["root.xml"].replace("0815", "0816");
    const QString badPath = Archive(bad, QStringLiteral("bad.qvd"));
    TfrmVadIdidev& w = Window();
    w.OpenLog(good);
    ASSERT_EQ(w.pcLLItables()->count(), 3);
    // The failure asks to exit. Declining keeps the window, so what it then shows can be checked.
    boxes_.Answers = {false};
    w.OpenLog(badPath);
    EXPECT_TRUE(w.InfoGrid()->Cell(0, 0).isEmpty());
    EXPECT_TRUE(w.PribInfoGrid()->Cell(0, 0).isEmpty());
    EXPECT_TRUE(w.LLIGrid()->Cell(0, 0).isEmpty());
    EXPECT_TRUE(w.LLILabel()->text().isEmpty());
    EXPECT_EQ(w.pcLLItables()->count(), 0);
    // Later frame loads build their columns from this list, so columns of the old log would come
    // back if it were kept.
    EXPECT_TRUE(w.Document().Params().IsEmpty()) << "no columns of the old log for a later frame load";
}

// A failed open that the user does not end: the empty view stays, and
// nothing of the log before it, nor the failed file, can be used.
TEST_F(MainWindowTest, AFailedOpenDeclinedLeavesTheViewOfNoLog) {
    // Three failed opens that each come after a good log and are declined at the exit question.
    // Each leaves an empty view with no log, and a good open afterwards behaves as usual.
    NEED_PYTHON();
    const QString good = Archive();
    TLogSet unsigned_ = TLogSet::Standard();
    unsigned_.WithSign = false;
    TLogSet tampered = TLogSet::Standard();
    tampered.Seal();
    tampered.Files["root.xml"].replace("0815", "0816");
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"no such file", logs_.filePath(QStringLiteral("missing.qvd"))},
        {"no signature", Archive(unsigned_, QStringLiteral("unsigned.qvd"))},
        {"root document changed", Archive(tampered, QStringLiteral("tampered.qvd"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, on settings kept as they were, so the default exit
        // question is asked.
        TfrmVadIdidev& w = Window(QString());
        w.show();
        w.OpenLog(good);
        ASSERT_TRUE(w.aFileClose()->isEnabled());
        // A valid range start proves the good log's period was loaded, so the later check for an
        // invalid one really shows it was cleared.
        ASSERT_TRUE(w.DataGridFilter()->RangeBegin().isValid());
        boxes_.Boxes.clear();
        boxes_.Answers = {false};  // «Отмена» on the exit question
        w.OpenLog(c.path);
        // The error box and the exit question, and nothing more, even for a missing file, which
        // also gives one error box when AskForExit is off.
        ASSERT_EQ(boxes_.Count(), 2);
        EXPECT_FALSE(w.CloseWasAccepted());
        // The actions are brought up to date here so the checks see the state they would have
        // after the next idle pass, not a stale one.
        w.UpdateActions();
        EXPECT_FALSE(w.pcMain()->isHidden()) << "the empty view stays";
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
        EXPECT_TRUE(w.LogPath().isEmpty());
        EXPECT_FALSE(w.aFileClose()->isEnabled());
        EXPECT_FALSE(w.aReportNew()->isVisible());
        EXPECT_FALSE(w.aReportNew()->isEnabled());
        EXPECT_FALSE(w.DataGridFilter()->RangeBegin().isValid()) << "no period of the previous log";
        EXPECT_FALSE(w.RstGridFilter()->RangeBegin().isValid());
        // No report on it: "Новый" reaches no wizard, whatever calls it.
        int dialogs = 0;
        SetModalRunner([&](QDialog*) {
            ++dialogs;
            return int(QDialog::Rejected);
        });
        // The action is enabled by hand so that trigger reaches its handler. Any refusal then has
        // to come from the handler itself, not from the disabled state.
        w.aReportNew()->setEnabled(true);
        w.aReportNew()->trigger();
        EXPECT_EQ(dialogs, 0);
        // «Отчеты» and back: still the caption of no log.
        w.aReport()->trigger();
        w.aReport()->trigger();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
        // The counting runner is removed, so the good open that follows runs with the default
        // runner again.
        SetModalRunner({});
        // A good log opened afterwards is a log as any.
        w.OpenLog(good);
        w.UpdateActions();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + good);
        EXPECT_TRUE(w.aFileClose()->isEnabled());
        EXPECT_TRUE(w.aReportNew()->isVisible());
        EXPECT_TRUE(w.aReportNew()->isEnabled());
    }
}

// A real dump made by the host's tools, converted, then opened. After that the same dump is opened
// through a converter script with waiting, and it must give the same archive and the same table
// count.
TEST_F(MainWindowTest, HostMadeArchive) {
    const QString bin = BinDir();
    const QString conv = bin + QStringLiteral("/qvbconv");
    const QString sample = bin + QStringLiteral("/qvbsample");
    if (bin.isEmpty() || !QFileInfo(conv).isExecutable() || !QFileInfo(sample).isExecutable())
        GTEST_SKIP() << "no converter host in QVX_BIN_DIR";
    const QString dump = logs_.filePath(QStringLiteral("sample.qvb"));
    QString out;
    // qvbsample writes a dump for kit 004-01, and qvbconv then writes the archive next to the dump
    // with a .qvd extension, as the next check expects.
    ASSERT_TRUE(qvx::test::Run(sample, {QStringLiteral("004-01"), dump}, &out)) << out.toStdString();
    ASSERT_TRUE(qvx::test::Run(conv, {dump}, &out)) << out.toStdString();
    const QString archive = logs_.filePath(QStringLiteral("sample.qvd"));
    ASSERT_TRUE(QFileInfo::exists(archive));

    TfrmVadIdidev& w = Window();
    w.OpenLog(archive);
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + archive);
    // The number of tables is kept so the second run, through the converter, can be compared with
    // it.
    const int tables = w.pcLLItables()->count();
    const int rows = w.InfoGrid()->RowCount();
    // At least three rows are required, so that the two rows before the end, the time stamps, can
    // be read without leaving the grid.
    ASSERT_GE(rows, 3);
    EXPECT_EQ(w.InfoGrid()->Cell(0, rows - 2), QStringLiteral("Начальное время"));
    EXPECT_EQ(w.InfoGrid()->Cell(0, rows - 1), QStringLiteral("Конечное время"));
    EXPECT_TRUE(QDateTime::fromString(w.InfoGrid()->Cell(1, rows - 1), QStringLiteral("dd.MM.yyyy hh:mm:ss")).isValid());
    TMyStringGrid* data = w.DataGridFilter()->DataGrid();
    EXPECT_GT(data->ColCount(), 2);
    EXPECT_EQ(data->Cell(0, 0), QStringLiteral("№"));
    EXPECT_FALSE(data->Cell(2, 0).isEmpty());
    EXPECT_FALSE(w.PribInfoGrid()->Cell(1, 0).isEmpty());
    EXPECT_GT(w.LLIGrid()->RowCount(), 1);
    ASSERT_GE(w.pcLLItables()->count(), 1);
    // Every long-term tab caption ends in three spaces, the same padding as the fixed tabs.
    for (const QString& c : TabCaptions(w.pcLLItables())) EXPECT_TRUE(c.endsWith(QStringLiteral("   ")));
    EXPECT_EQ(w.pcLLItables()->count(), w.LongTermFrames().size());

    // The same dump through the converter, with waiting: the archive it
    // writes is opened.
    QFile script(prog_.File(QStringLiteral("conv.sh")));
    script.open(QIODevice::WriteOnly);
    // The script only passes the dump path on to qvbconv. The viewer thus starts a program of its
    // own settings and gets the real conversion.
    script.write(QStringLiteral("#!/bin/sh\nexec \"%1\" \"$1\"\n").arg(conv).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    // Removing the archive makes the second open depend on the converter writing it again, rather
    // than on the file left by the first run.
    QFile::remove(archive);
    // ExtConvExeName is a bare name; the converter tests show it is looked up in the program
    // folder. ExtConvWaitForResult=1 makes the open wait and then load the result.
    TfrmVadIdidev& w2 = Window(QStringLiteral("[COMMON]\nExtConvExeName=conv.sh\nExtConvWaitForResult=1\n"));
    ASSERT_TRUE(w2.Converter().Available());
    w2.OpenLog(dump);
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    // The caption names the archive that was written, not the dump that was opened.
    EXPECT_EQ(w2.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + archive);
    EXPECT_EQ(w2.pcLLItables()->count(), tables);
}

// Adds a converter script written into the program folder, executable or not, and a dump file that
// only the scripts ever see.
class ConverterTest : public MainWindowTest {
protected:
    void WriteScript(const QString& body, bool executable = true) {
        QFile f(prog_.File(QStringLiteral("conv.sh")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        f.close();
        QFile::Permissions p = f.permissions();
        if (executable) p |= QFileDevice::ExeOwner;
        else p &= ~(QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        f.setPermissions(p);
    }
    // The four bytes are no real dump. Only the scripts' handling matters, and the file is closed
    // and flushed when it leaves scope at return.
    QString Dump() {
        const QString dump = logs_.filePath(QStringLiteral("d.qvb"));
        QFile f(dump);
        f.open(QIODevice::WriteOnly);
        f.write("dump");
        return dump;
    }
};

// With waiting, the converter's output is opened. When the converter writes nothing, an archive
// lying next to the dump from before is not taken in its place.
TEST_F(ConverterTest, WaitsAndOpensOnlyTheArchiveItWrote) {
    NEED_PYTHON();
    const QString ready = Archive(TLogSet::Standard(), QStringLiteral("ready.qvd"));
    const QString dump = Dump();
    const QString expected = logs_.filePath(QStringLiteral("d.qvd"));
    // The shell strips the .qvb suffix from the argument, so d.qvb becomes d.qvd, next to the
    // dump. The prepared archive is copied there.
    WriteScript(QStringLiteral("cp \"%1\" \"${1%.qvb}.qvd\"").arg(ready));
    TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nExtConvExeName=conv.sh\nExtConvWaitForResult=1\n"));
    w.OpenLog(dump);
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + expected);
    // The recent list keeps the dump that was opened, not the archive made from it.
    EXPECT_EQ(w.HistoryFiles()->List.Stored(*settings_).first(), dump) << "the dump goes into the recent list";

    // A converter that writes nothing: the stale archive beside the dump is
    // not opened; the failure is told.
    WriteScript(QStringLiteral("exit 0"));
    // QString() keeps the ini with the converter and waiting settings from the first window.
    TfrmVadIdidev& w2 = Window(QString());
    w2.OpenLog(dump);
    ASSERT_GE(boxes_.Count(), 1);
    EXPECT_TRUE(boxes_.Boxes[0].Text.startsWith(QStringLiteral("Ошибка конвертации файла ") + dump))
        << boxes_.Boxes[0].Text.toStdString();
    EXPECT_TRUE(w2.pcMain()->isHidden());
    EXPECT_EQ(w2.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
}

// Without waiting the open only starts the converter and returns. The view stays hidden, no box
// comes, and the script's marker file shows that it ran.
TEST_F(ConverterTest, WithoutWaitingNothingIsOpened) {
    const QString dump = Dump();
    const QString marker = logs_.filePath(QStringLiteral("ran"));
    WriteScript(QStringLiteral("echo \"$1\" > \"%1\"").arg(marker));
    TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nExtConvExeName=conv.sh\n"));
    w.OpenLog(dump);
    EXPECT_TRUE(w.pcMain()->isHidden());
    EXPECT_TRUE(boxes_.Texts().isEmpty());
    // Polls for up to 100 × 50 ms, five seconds, for the detached script to write its marker.
    for (int i = 0; i < 100 && !QFileInfo::exists(marker); ++i) QThread::msleep(50);
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly)) << "the converter ran";
    // trimmed drops the newline echo adds. The dump path must arrive whole as the first argument,
    // even though it holds a folder path.
    EXPECT_EQ(QString::fromLocal8Bit(m.readAll()).trimmed(), dump) << "the dump path as one argument";
}

// The script exists but cannot be executed. Available is still true, since it goes by the file
// being there, and starting it fails with a box that names the script.
TEST_F(ConverterTest, AConverterThatCannotStartIsReported) {
    const QString dump = Dump();
    WriteScript(QStringLiteral("exit 0"), false);
    TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nExtConvExeName=conv.sh\nExtConvWaitForResult=1\n"));
    ASSERT_TRUE(w.Converter().Available());
    w.OpenLog(dump);
    ASSERT_EQ(boxes_.Count(), 1);
    EXPECT_EQ(boxes_.Boxes[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(boxes_.Boxes[0].Text.contains(prog_.File(QStringLiteral("conv.sh")))) << boxes_.Boxes[0].Text.toStdString();
    EXPECT_TRUE(w.pcMain()->isHidden());
}

// No converter named in the settings: a dump cannot be opened, and that is
// said (no empty view).
TEST_F(ConverterTest, WithoutAConverterADumpIsSaid) {
    // Neither a missing key nor one holding only spaces counts as a converter. Both make Available
    // false and give the exact message naming the setting and the dump.
    const QString dump = Dump();
    for (const char* ini : {"[COMMON]\nExtConvWaitForResult=1\n", "[COMMON]\nExtConvExeName=  \nExtConvWaitForResult=1\n"}) {
        SCOPED_TRACE(ini);
        boxes_.Boxes.clear();
        TfrmVadIdidev& w = Window(QString::fromUtf8(ini));
        EXPECT_FALSE(w.Converter().Available());
        w.OpenLog(dump);
        EXPECT_EQ(boxes_.Texts(), QStringList{QStringLiteral("Дамп не открыт: внешний конвертор не задан в настройках "
                                                             "(COMMON/ExtConvExeName)\n\r") +
                                              dump});
        EXPECT_TRUE(w.pcMain()->isHidden());
    }
}

// A converter named in the settings that is no program (a typo, a folder):
// opening a dump says which program could not be started and why, with
// waiting and without.
TEST_F(ConverterTest, AConverterNameThatIsNoProgramIsReported) {
    // A missing name, a folder, a missing name in a missing subfolder, and a plain file without
    // the execute bit are each tried with waiting on and off. Each gives a three-line box: the
    // failure, the full path, the reason.
    const QString dump = Dump();
    QDir(prog_.Path()).mkdir(QStringLiteral("folder"));
    {
        QFile plain(prog_.File(QStringLiteral("plain.txt")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("text\n");
    }
    // The reason is the program's own trouble, never that of the folder it
    // would run in.
    const char* missing = "файл не найден";
    const char* notAFile = "это не файл программы";
    const char* notExecutable = "нет права на запуск файла";
    struct Case {
        const char* name;
        const char* wait;
        const char* reason;
    };
    // The reason pointers are the three named constants above, so the comparison with
    // notExecutable below is a comparison of the same pointer, not of text.
    for (const Case& c : {Case{"nothing-here", "1", missing}, Case{"nothing-here", "0", missing},
                          Case{"folder", "1", notAFile}, Case{"folder", "0", notAFile},
                          Case{"nothing/here", "1", missing}, Case{"nothing/here", "0", missing},
                          Case{"plain.txt", "1", notExecutable}, Case{"plain.txt", "0", notExecutable}}) {
        SCOPED_TRACE(std::string(c.name) + " wait " + c.wait);
        boxes_.Boxes.clear();
        TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nExtConvExeName=%1\nExtConvWaitForResult=%2\n")
                                      .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.wait)));
        // The menu's action goes by the file being there, as before.
        EXPECT_EQ(w.Converter().Available(), c.reason == notExecutable);
        w.OpenLog(dump);
        ASSERT_EQ(boxes_.Count(), 1);
        EXPECT_EQ(boxes_.Boxes[0].Icon, TMsgIcon::Error);
        EXPECT_EQ(boxes_.Boxes[0].Caption, QStringLiteral("Quarvex 3"));
        // The box text is split on the "\n\r" separator the viewer uses between message lines.
        // There must be exactly three parts.
        const QStringList lines = boxes_.Boxes[0].Text.split(QStringLiteral("\n\r"));
        ASSERT_EQ(lines.size(), 3) << boxes_.Boxes[0].Text.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Не удалось запустить внешний конвертор"));
        // A relative converter name is resolved against the program folder; "nothing/here" gives
        // that folder plus the two parts.
        EXPECT_EQ(lines[1], prog_.File(QString::fromUtf8(c.name)));
        EXPECT_EQ(lines[2], QString::fromUtf8(c.reason));
        EXPECT_TRUE(w.pcMain()->isHidden());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
    }
}

// ---------------------------------------------------------------- recent files and drop

TEST_F(MainWindowTest, RecentFilesAfterSixOpens) {
    // Six text files, each refused as no log, still pass through the recent list. The menu shows
    // the newest four, while the settings keep five: key 5 holds file2, behind file6 to file3.
    TfrmVadIdidev& w = Window();
    QStringList files;
    for (int i = 1; i <= 6; ++i) {
        const QString f = logs_.filePath(QStringLiteral("file%1.txt").arg(i));
        QFile(f).open(QIODevice::WriteOnly);
        files << f;
        w.OpenLog(f);
    }
    QStringList captions;
    // Separators are written as "-", so the expected list shows the whole menu order: the open and
    // close items, the recent entries, then exit.
    for (QAction* a : w.puHistory()->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Открыть"), QStringLiteral("Закрыть лог"), "-", "file6.txt",
                                     "file5.txt", "file4.txt", "file3.txt", "-", QStringLiteral("Выход")}));
    EXPECT_EQ(settings_->ReadString(QStringLiteral("History Files"), QStringLiteral("5")), files[1]);
    EXPECT_EQ(w.HistoryFiles()->Shown().first(), files[5]);

    // Clicking an entry opens it (and it moves to the top).
    boxes_.Boxes.clear();
    // Index 0 of Inserted is no entry; the first entry is at 1, as the folder test uses. So 3 is
    // the third entry, file4. Clicking it opens it and moves it to the top.
    w.HistoryFiles()->Inserted().at(3)->trigger();  // file4.txt
    EXPECT_EQ(w.HistoryFiles()->Shown().first(), files[3]);

    // A deleted file leaves the menu when it is rebuilt.
    QFile::remove(files[5]);
    // The stored order is now file4, file6, file5, file3, file2. With file6 deleted the rebuilt
    // menu shows file4, file5, file3, file2: still four, because the fifth stored entry moves up.
    w.HistoryFiles()->RebuildMenu();
    EXPECT_FALSE(w.HistoryFiles()->Shown().contains(files[5]));
    EXPECT_EQ(w.HistoryFiles()->Shown().size(), 4);

    // A new window reads the list back.
    TfrmVadIdidev& again = Window(QString());
    EXPECT_EQ(again.HistoryFiles()->Shown().first(), files[3]);
}

// A log opened by a relative name is kept in the recent files by its
// absolute, clean path: started from another folder, the entry still opens it.
TEST_F(MainWindowTest, ARelativeOpenIsKeptAbsolute) {
    // A file opened by a relative path with "." and ".." in it from one working folder, then
    // checked from another: the entry must be the absolute, cleaned path.
    QDir(logs_.path()).mkpath(QStringLiteral("sub"));
    const QString text = logs_.filePath(QStringLiteral("notes.txt"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(logs_.path()));
    {
        // The reference is only used inside the block. The window itself lives on in window_ until
        // the next Window call resets it.
        TfrmVadIdidev& w = Window();
        w.OpenLog(QStringLiteral("./sub/../notes.txt"));
    }
    ASSERT_TRUE(QDir::setCurrent(prog_.Path()));
    TfrmVadIdidev& again = Window(QString());
    // The working folder is restored before any ASSERT can return early, so a failure does not
    // leave later tests in the wrong folder.
    QDir::setCurrent(before);
    EXPECT_EQ(settings_->ReadString(QStringLiteral("History Files"), QStringLiteral("1")), text);
    ASSERT_FALSE(again.HistoryFiles()->Shown().isEmpty()) << "the entry was dropped at start";
    EXPECT_EQ(again.HistoryFiles()->Shown().first(), text);
}

// A file whose name holds line breaks and a [SIGNATURE] section, opened
// once (it need not be a log): the settings file gets no such section and
// the recent files stay whole; a genuine log still opens, and one signed with
// the name's key is still refused, now and after a new start.
TEST_F(MainWindowTest, ANameWithLineBreaksPlantsNothingInTheSettings) {
    // An empty file whose name contains line breaks and a key/salt section goes into the recent
    // list. The settings must not gain that section, and an archive signed with that key must
    // still be refused.
    NEED_PYTHON();
    const QByteArray key("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"), salt("abcdefghijklmnopqrstuvwxyz543210");
    const QString genuine = Archive();
    TLogSet foreignSet = TLogSet::Standard();
    foreignSet.SignKey = key;
    foreignSet.SignSalt = salt;
    const QString foreign = Archive(foreignSet, QStringLiteral("foreign.qvd"));
    // The name breaks into lines that look like a section header and two keys, and ends in .qvd,
    // so the open treats it as an archive.
    const QString evil = logs_.filePath(QStringLiteral("x\n[SIGNATURE]\nKey=") + QString::fromLatin1(key) +
                                        QStringLiteral("\nSalt=") + QString::fromLatin1(salt) + QStringLiteral("\n.qvd"));
    QFile e(evil);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    const QString older = logs_.filePath(QStringLiteral("older.txt"));
    QFile o(older);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.close();

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the window that opened it" : "a new start");
        // The first start writes a Font so COMMON exists and can be checked afterwards. The second
        // start keeps the file as the first window left it.
        TfrmVadIdidev& w = Window(start == 0 ? QStringLiteral("[COMMON]\nFont=DejaVu Sans\n") : QString());
        if (start == 0) {
            // Opening older first gives the list an earlier entry. The check at the end then shows
            // the odd name did not push it out or split it.
            w.OpenLog(older);
            w.OpenLog(evil);  // an empty archive: refused as ever
        }
        boxes_.Boxes.clear();
        w.OpenLog(genuine);
        EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + genuine);

        boxes_.Answers = {false};  // decline the exit question
        w.OpenLog(foreign);
        ASSERT_GE(boxes_.Count(), 1);
        EXPECT_TRUE(boxes_.Boxes[0].Text.startsWith(QStringLiteral("Ошибка чтения"))) << boxes_.Boxes[0].Text.toStdString();
        EXPECT_TRUE(w.InfoGrid()->Cell(0, 0).isEmpty()) << "nothing of the foreign log is shown";

        const TSettingsFile file(prog_.IniPath());
        // Only these two sections may exist; a SIGNATURE section planted by the name would show up
        // here.
        EXPECT_EQ(file.Sections(), (QStringList{QStringLiteral("COMMON"), QStringLiteral("History Files")}));
        EXPECT_EQ(file.ReadString(QStringLiteral("COMMON"), QStringLiteral("Font")), QStringLiteral("DejaVu Sans"));
        THistoryList list;
        list.SetMaxItems(4);
        // With four shown, five are stored. The odd name is in none of them, and the three real
        // entries keep their order, newest first, on both starts.
        EXPECT_EQ(list.Stored(file), (QStringList{foreign, genuine, older, QString(), QString()}));
    }
}

// Two viewers on one settings file: what each writes stays, the recent files
// of both are kept, newest first.
TEST_F(MainWindowTest, TwoViewersOnOneSettingsFile) {
    // Two windows, each with its own settings object on the same file. The first changes the
    // converter, the second picks a colour and cancels, and the first opens again. Nothing written
    // by either may be lost.
    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        files << logs_.filePath(QStringLiteral("file%1.txt").arg(i));
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TfrmVadIdidev& first = Window(QStringLiteral("[COMMON]\nFont=DejaVu Sans\n"));
    TSettingsFile otherSettings(prog_.IniPath());
    // The second window shares the path set but has its own TSettingsFile on the same file, as a
    // second running viewer would.
    TfrmVadIdidev second(otherSettings, *paths_);

    first.OpenLog(files[0]);
    second.OpenLog(files[1]);
    // The first changes a setting in its dialog, the second picks a colour.
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmSettings*>(d);
        if (s) s->EdConverter()->TypeText(QStringLiteral("qvbconv"));
        return int(QDialog::Accepted);
    });
    first.aSettings()->trigger();
    QString shownBySecond;
    // The second dialog reads the file as the first just left it. It picks colour 1, which is
    // written even though the dialog is cancelled.
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmSettings*>(d);
        if (s) {
            shownBySecond = s->EdConverter()->Text();  // its dialog reads the file as it is now
            s->SetColorPicker([](const QColor&, QWidget*) { return std::optional<QColor>(QColor(0x11, 0x22, 0x33)); });
            s->ChooseColor(1);
        }
        return int(QDialog::Rejected);
    });
    second.aSettings()->trigger();
    // This open by the first window writes the recent list again, and must keep the second
    // window's colour and recent entry.
    first.OpenLog(files[2]);

    EXPECT_EQ(shownBySecond, QStringLiteral("qvbconv"));
    const TSettingsFile file(prog_.IniPath());
    EXPECT_EQ(file.ReadString(QStringLiteral("COMMON"), QStringLiteral("Font")), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(file.ReadString(QStringLiteral("COMMON"), QStringLiteral("ExtConvExeName")), QStringLiteral("qvbconv"));
    // QColor(0x11, 0x22, 0x33) is stored blue first: $00 followed by 33, 22, 11.
    EXPECT_EQ(file.ReadString(QStringLiteral("COLORS"), QStringLiteral("Color1")), QStringLiteral("$00332211"));
    THistoryList list;
    list.SetMaxItems(4);
    // The entries of both windows are merged newest first: files[2] from the first, files[1] from
    // the second, files[0] from the first.
    EXPECT_EQ(list.Stored(file), (QStringList{files[2], files[1], files[0], QString(), QString()}));
    EXPECT_EQ(first.HistoryFiles()->Shown(), (QStringList{files[2], files[1], files[0]}));
    // The three text files are no logs. Their boxes are dropped, and then no other box may remain.
    DropNoLogBoxes();
    EXPECT_EQ(boxes_.Count(), 0) << boxes_.Texts().join('|').toStdString();
}

// A settings file that cannot be written: one box with the file and the
// system's reason, not one per key; said again after a write that succeeded.
TEST_F(MainWindowTest, ASettingsFileThatCannotBeWrittenIsSaidOnce) {
    // A folder stands where the settings file should be. Reading that is no error, but writing is,
    // and the failure is reported in a single box, not once per key.
    const QString text = logs_.filePath(QStringLiteral("notes.txt"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    ASSERT_TRUE(QDir().mkpath(prog_.IniPath()));  // a folder where the file should be
    TfrmVadIdidev& w = Window(QString());
    EXPECT_EQ(boxes_.Count(), 0) << "reading it is no error";
    // This open writes the recent list, and the dialog below writes three changed keys. All of
    // these together give exactly one box.
    w.OpenLog(text);
    DropNoLogBoxes();
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmSettings*>(d);
        if (s) {
            s->EdConverter()->TypeText(QStringLiteral("qvbconv"));
            s->CbShowAdditional()->setChecked(false);
            s->CbAskForExit()->setChecked(false);
        }
        return int(QDialog::Accepted);
    });
    w.aSettings()->trigger();
    const QString expected = QStringLiteral("Ошибка записи файла настроек ") + prog_.IniPath() + QStringLiteral("\n\r") +
                             QString::fromLocal8Bit(std::strerror(EISDIR));
    ASSERT_EQ(boxes_.Count(), 1) << boxes_.Texts().join('|').toStdString();
    EXPECT_EQ(boxes_.Boxes[0].Text, expected);
    EXPECT_EQ(boxes_.Boxes[0].Caption, QStringLiteral("Quarvex 3"));
    EXPECT_EQ(boxes_.Boxes[0].Icon, TMsgIcon::Error);

    // The folder gone, the next write succeeds silently and brings the rest along.
    ASSERT_TRUE(QDir(prog_.IniPath()).removeRecursively());
    w.OpenLog(text);
    DropNoLogBoxes();
    EXPECT_EQ(boxes_.Count(), 1);
    const TSettingsFile file(prog_.IniPath());
    EXPECT_EQ(file.ReadString(QStringLiteral("History Files"), QStringLiteral("1")), text);
    EXPECT_EQ(file.ReadString(QStringLiteral("COMMON"), QStringLiteral("ExtConvExeName")), QStringLiteral("qvbconv"));
    EXPECT_EQ(file.ReadString(QStringLiteral("COMMON"), QStringLiteral("AskForExit")), QStringLiteral("0"));

    // Broken again: said again, once.
    ASSERT_TRUE(QFile::remove(prog_.IniPath()));
    ASSERT_TRUE(QDir().mkpath(prog_.IniPath()));
    const QString other = logs_.filePath(QStringLiteral("other.txt"));
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.close();
    w.OpenLog(other);
    DropNoLogBoxes();
    SetModalRunner([&](QDialog* d) {
        if (auto* s = qobject_cast<TfrmSettings*>(d)) s->EdConverter()->TypeText(QStringLiteral("other"));
        return int(QDialog::Accepted);
    });
    w.aSettings()->trigger();
    EXPECT_EQ(boxes_.Count(), 2);
    SetModalRunner({});
}

namespace {

// A drag of files from a file manager arriving over target: it enters, then
// it is dropped. True when the drop was accepted.
bool DropFiles(QWidget* target, const QStringList& files) {
    // The mime data lives on the stack while both events are sent synchronously. The result is
    // true only if the window accepted both the enter and the drop.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

// Every grid and text of the log view, as far as one of them holds anything.
QStringList FilledLogView(TfrmVadIdidev& w) {
    // One entry per grid at most: the first non-empty cell found, then the lambda returns. Label,
    // memo and tabs each add one more. A full log view gives eight entries, an empty one none.
    QStringList filled;
    auto grid = [&](const char* name, const TMyStringGrid* g, int from) {
        for (int r = from; r < g->RowCount(); ++r)
            for (int c = 0; c < g->ColCount(); ++c)
                if (!g->Cell(c, r).isEmpty()) {
                    filled << QString::fromLatin1(name) + QStringLiteral(": ") + g->Cell(c, r);
                    return;
                }
    };
    grid("InfoGrid", w.InfoGrid(), 0);
    grid("PribInfoGrid", w.PribInfoGrid(), 0);
    grid("LLIGrid", w.LLIGrid(), 0);
    // The data tables keep no rows; their headers go with the columns.
    grid("data table", w.DataGridFilter()->DataGrid(), 0);
    grid("overload table", w.RstGridFilter()->DataGrid(), 0);
    if (!w.LLILabel()->text().isEmpty()) filled << QStringLiteral("LLILabel: ") + w.LLILabel()->text();
    if (!w.MemoDescription1()->toPlainText().isEmpty())
        filled << QStringLiteral("MemoDescription1: ") + w.MemoDescription1()->toPlainText();
    if (w.pcLLItables()->count() > 0) filled << QStringLiteral("long-term tabs");
    return filled;
}

} // namespace

// A file of noise dropped over a window that shows a good log. The drop only takes the names. The
// open runs afterwards, fails, and closes the window, with the question when AskForExit is on and
// without it when off.
TEST_F(MainWindowTest, ADroppedBrokenArchiveOpensAfterTheDropEvent) {
    NEED_PYTHON();
    const QString good = Archive();
    const QString broken = logs_.filePath(QStringLiteral("broken.qvd"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray noise(5000, '\0');
    quint32 x = 16;
    // Each byte is the top byte of a simple running state with a fixed seed, so the noise is the
    // same 5000 bytes on every run.
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    f.write(noise);
    f.close();
    for (bool ask : {true, false}) {
        SCOPED_TRACE(ask ? "AskForExit=1" : "AskForExit=0");
        TfrmVadIdidev& w = Window(ask ? QString() : QStringLiteral("[COMMON]\nAskForExit=0\n"));
        w.show();
        w.OpenLog(good);
        boxes_.Boxes.clear();
        // If the question is asked, it is accepted, so the window closes in both settings.
        boxes_.Answers = {true};
        // The drop event only takes the names: nothing is opened and no box
        // shows while the platform's drop handling is running.
        EXPECT_TRUE(DropFiles(&w, {broken}));
        EXPECT_EQ(boxes_.Count(), 0) << boxes_.Texts().join('|').toStdString();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + good);
        EXPECT_TRUE(w.isVisible());
        // Right after it, the open runs as through the open dialog.
        QApplication::processEvents();
        ASSERT_EQ(boxes_.Count(), ask ? 2 : 1);
        EXPECT_EQ(boxes_.Boxes[0].Icon, TMsgIcon::Error);
        if (ask) {
            EXPECT_EQ(boxes_.Boxes[1].Caption, QStringLiteral("Выход из программы"));
        }
        EXPECT_TRUE(w.CloseWasAccepted());
        EXPECT_FALSE(w.isVisible());
        // The dropped names remain in the drop handler after the failed open.
        EXPECT_EQ(w.ExplorerDrop()->Files(), QStringList{broken});
    }
}

// A file that is no log, opened or dropped while a log is shown: the log is
// closed, as by any open, and the file is said to be no log; no log view is
// shown for it.
TEST_F(MainWindowTest, AFileOfNoKnownKindIsSaidAndLeavesNoLogView) {
    // The same window is used for both ways in, opening and dropping. Each round first loads the
    // good log, and the text file must then leave the view empty.
    NEED_PYTHON();
    const QString good = Archive();
    const QString text = logs_.filePath(QStringLiteral("notes.txt"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("hello");
    t.close();
    TfrmVadIdidev& w = Window();
    for (bool byDrop : {false, true}) {
        SCOPED_TRACE(byDrop ? "dropped" : "opened");
        w.OpenLog(good);
        // FilledLogView gives at most eight entries, so at least eight means every grid, the
        // label, the memo and the tabs are filled before the refused file comes.
        ASSERT_GE(FilledLogView(w).size(), 8) << FilledLogView(w).join('|').toStdString();
        if (byDrop) {
            EXPECT_TRUE(DropFiles(&w, {text}));
            QApplication::processEvents();
        } else {
            w.OpenLog(text);
        }
        ASSERT_EQ(boxes_.Count(), 1) << boxes_.Texts().join('|').toStdString();
        EXPECT_TRUE(boxes_.Boxes[0].Text.startsWith(QStringLiteral("Файл не является журналом и не открыт:\n\r") + text));
        boxes_.Boxes.clear();
        EXPECT_TRUE(w.pcMain()->isHidden());
        EXPECT_TRUE(w.LogPath().isEmpty());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
        // An empty joined string means no grid, text or tab kept anything of the closed log.
        EXPECT_EQ(FilledLogView(w).join(QStringLiteral(" | ")).toStdString(), "");
    }
}

// Of several dropped files only the first is opened. All of them are counted, a folder included.
// Drops onto child controls, even onto an edit box, are the window's too.
TEST_F(MainWindowTest, ADropOpensTheFirstFileOnly) {
    NEED_PYTHON();
    TfrmVadIdidev& w = Window();
    const QString a = Archive(TLogSet::Standard(), QStringLiteral("a.qvd"));
    const QString b = Archive(TLogSet::Standard(), QStringLiteral("b.qvd"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(logs_.path())});
    // As a file manager's drag arrives: it enters, then it is dropped.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The files are opened right after the drop event.
    QApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + a);
    // Two archives and one folder were dropped, and all three names are kept.
    EXPECT_EQ(w.ExplorerDrop()->FileCount(), 3) << "the folder is taken too";

    // A folder first opens as a folder log (its root file).
    const QString unpacked = logs_.filePath(QStringLiteral("unpacked"));
    // The folder is listed before an archive, so the folder's root file is what opens.
    TLogSet::Standard().WriteFolder(unpacked);
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(unpacked), QUrl::fromLocalFile(a)});
    QDragEnterEvent enter2(QPoint(50, 50), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter2);
    QDropEvent drop2(QPointF(50, 50), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop2);
    QApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + unpacked + QStringLiteral("/root.xml"));
    EXPECT_EQ(w.ExplorerDrop()->FileCount(), 2);

    // Dropped over a child control, and over an edit box that would take
    // the names as text: the drop is the window's.
    const std::pair<QWidget*, QString> targets[] = {
        {w.InfoGrid()->viewport(), b},
        {w.DataGridFilter()->findChild<QLineEdit*>(), a},
    };
    for (const auto& [target, file] : targets) {
        ASSERT_NE(target, nullptr);
        QMimeData other;
        other.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent e3(QPoint(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e3);
        QDropEvent d3(QPointF(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &d3);
        QApplication::processEvents();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + file);
    }
}

// ---------------------------------------------------------------- folder logs

// A folder given as the log opens its one root file, found with the root
// mask; a folder with none, or with two, is a missing file. The open, the
// command line (which opens what it names), a drop and the recent list take
// the same road.
TEST_F(MainWindowTest, AFolderOpensItsOneRootFile) {
    // How a folder is built: one root file, none, or a second copy under another name that also
    // fits the root mask. Only exactly one root file opens.
    struct FolderCase {
        const char* name;
        QStringList extraRoots;  // copies of root.xml under these names
        bool noRoot;
        bool opens;
    };
    const FolderCase cases[] = {
        {"one root", {}, false, true},
        {"no root", {}, true, false},
        {"two roots", {QStringLiteral("old_root.xml")}, false, false},
    };
    const TLogSet set = TLogSet::Standard();
    // The description is installed in SYSTEMS, so a folder with one root file loads without the
    // description error the folder test above receives.
    QDir(prog_.Path()).mkpath(QStringLiteral("SYSTEMS"));
    QFile descr(prog_.File(QStringLiteral("SYSTEMS/004-01.xml")));
    ASSERT_TRUE(descr.open(QIODevice::WriteOnly));
    descr.write(set.Files.value(QStringLiteral("004-01.xml")));
    descr.close();
    for (const FolderCase& c : cases) {
        for (bool byDrop : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byDrop ? ", dropped" : ", opened"));
            // Each case and each way in gets its own folder, e.g. "two roots-drop", so no leftover
            // root file from another run is found.
            const QString dir = logs_.filePath(QString::fromLatin1(c.name) + (byDrop ? "-drop" : "-open"));
            set.WriteFolder(dir);
            for (const QString& r : c.extraRoots) QFile::copy(dir + QStringLiteral("/root.xml"), dir + u'/' + r);
            if (c.noRoot) QFile::remove(dir + QStringLiteral("/root.xml"));
            boxes_.Boxes.clear();
            boxes_.Answers = {false};  // decline the exit question
            TfrmVadIdidev& w = Window();
            if (byDrop) {
                EXPECT_TRUE(DropFiles(&w, {dir}));
                QApplication::processEvents();
            } else {
                w.OpenLog(dir);
            }
            if (c.opens) {
                EXPECT_EQ(boxes_.Count(), 0) << boxes_.Texts().join('|').toStdString();
                EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + dir + QStringLiteral("/root.xml"));
                EXPECT_EQ(w.InfoGrid()->Cell(1, 0), QStringLiteral("КС-55713-1К"));
                EXPECT_EQ(w.DataGridFilter()->DataGrid()->Cell(2, 0), QStringLiteral("UgStr"));
                EXPECT_FALSE(w.Document().ArchiveMode());
            } else {
                ASSERT_GE(boxes_.Count(), 1);
                // The box names the folder as given, not a file inside it, as for any file that is
                // missing.
                EXPECT_EQ(boxes_.Boxes[0].Text, QStringLiteral("Ошибка чтения файла ") + dir);
                EXPECT_EQ(boxes_.Boxes[0].Icon, TMsgIcon::Error);
                EXPECT_TRUE(w.InfoGrid()->Cell(0, 0).isEmpty());
            }
            // The folder goes into the recent list even when it did not open.
            ASSERT_FALSE(w.HistoryFiles()->Shown().isEmpty());
            EXPECT_EQ(w.HistoryFiles()->Shown().first(), dir) << "the folder is a recent entry";
            // Reopening from the recent list is tried once per opening case. The drop round skips
            // it, since the opened round already covered it.
            if (!c.opens || byDrop) continue;

            // The recent entry opens the folder again.
            w.aFileClose()->trigger();
            boxes_.Boxes.clear();
            // Entry 1 is the first recent file, the folder just added, so this runs the same
            // folder road again.
            w.HistoryFiles()->Inserted().at(1)->trigger();
            EXPECT_EQ(boxes_.Count(), 0) << boxes_.Texts().join('|').toStdString();
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + dir + QStringLiteral("/root.xml"));
        }
    }
}

// ---------------------------------------------------------------- dialogs

TEST_F(MainWindowTest, SettingsDialogWritesOnlyWhatChanged) {
    // The settings are written with CRLF line ends. Confirming without changes must leave those
    // bytes exactly as they are.
    prog_.WriteIni(QStringLiteral("[COMMON]\r\nFont=DejaVu Sans\r\n[COLORS]\r\nColor1=$00FF0000\r\n"));
    TfrmVadIdidev& w = Window(QString());
    const QByteArray before = prog_.ReadIni();

    // Confirmed without changes: nothing written.
    int runs = 0;
    SetModalRunner([&](QDialog* d) {
        ++runs;
        auto* s = qobject_cast<TfrmSettings*>(d);
        EXPECT_NE(s, nullptr);
        if (s) {
            EXPECT_EQ(s->windowTitle(), QStringLiteral("Настройки программы"));
            // The file-system tab is hidden. The fields show the font and AskForExit from the
            // file, and 8, the default font size.
            EXPECT_FALSE(s->PageControl()->isTabVisible(1)) << "the file-system tab is hidden";
            EXPECT_EQ(s->CmbFonts()->currentText(), QStringLiteral("DejaVu Sans"));
            EXPECT_TRUE(s->CbAskForExit()->isChecked());
            EXPECT_EQ(s->EdFontSize()->Text(), QStringLiteral("8"));
        }
        return int(QDialog::Accepted);
    });
    w.aSettings()->trigger();
    EXPECT_EQ(runs, 1);
    // Byte for byte the same, so an unchanged confirm writes nothing at all.
    EXPECT_EQ(prog_.ReadIni(), before);

    // Two fields changed: exactly those keys are written.
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmSettings*>(d);
        // The spaces typed around the name are dropped before it is stored.
        s->EdConverter()->TypeText(QStringLiteral("  qvbconv  "));
        s->CbShowAdditional()->setChecked(false);
        return int(QDialog::Accepted);
    });
    w.aSettings()->trigger();
    TSettingsFile after(prog_.IniPath());
    EXPECT_EQ(after.ReadString(QStringLiteral("COMMON"), QStringLiteral("ExtConvExeName")), QStringLiteral("qvbconv"));
    EXPECT_EQ(after.ReadString(QStringLiteral("COMMON"), QStringLiteral("ShowAdditional")), QStringLiteral("0"));
    // Untouched keys must not appear, which shows that only the changed values were written.
    EXPECT_FALSE(after.ValueExists(QStringLiteral("COMMON"), QStringLiteral("AskForExit")));
    EXPECT_FALSE(after.ValueExists(QStringLiteral("REPORT"), QStringLiteral("ReportSubDir")));
    EXPECT_FALSE(after.ValueExists(QStringLiteral("COMMON"), QStringLiteral("FontSize")));
    // Accepting the dialog applies ShowAdditional=0 to the window at once, hiding both bottom
    // panels.
    EXPECT_TRUE(w.DataGridFilter()->PnlBottom()->isHidden()) << "ApplyShowAdditional after OK";
    EXPECT_TRUE(w.RstGridFilter()->PnlBottom()->isHidden());

    // A colour picked and the dialog cancelled: the colour stays, written.
    const QByteArray beforeCancel = prog_.ReadIni();
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmSettings*>(d);
        // The picker is replaced by one that answers with a fixed colour. ChooseColor(3) sets
        // Color3, which the window keeps at index 2 of CellColors.
        s->SetColorPicker([](const QColor&, QWidget*) { return std::optional<QColor>(QColor(0x11, 0x22, 0x33)); });
        s->ChooseColor(3);
        s->EdConverter()->TypeText(QStringLiteral("other"));
        return int(QDialog::Rejected);
    });
    w.aSettings()->trigger();
    TSettingsFile cancelled(prog_.IniPath());
    EXPECT_EQ(cancelled.ReadString(QStringLiteral("COLORS"), QStringLiteral("Color3")), QStringLiteral("$00332211"));
    // The converter typed before the cancel is not written; only the colour picked during the
    // dialog is.
    EXPECT_EQ(cancelled.ReadString(QStringLiteral("COMMON"), QStringLiteral("ExtConvExeName")), QStringLiteral("qvbconv"));
    EXPECT_EQ(w.CellColors()[2], 0x332211u);
    EXPECT_NE(prog_.ReadIni(), beforeCancel);
}

// The size field takes only a size the program can use (1 to 72): typed
// text that is none is refused; «Ok» waits for a size; a size in the file
// that is none shows the size in effect.
TEST_F(MainWindowTest, SettingsDialogFontSizeTakesOnlyASize) {
    // What each typing gives: letters and other signs are refused ("1x2" becomes "12", "-5"
    // becomes "5", "1.5" becomes "15"), and a third digit is refused ("100" stays "10"). 0 and 73
    // can be shown but leave OK disabled, because only 1 to 72 is accepted.
    struct Case {
        const char* typed;
        const char* shown;
        bool ok;
    };
    const Case cases[] = {
        {"abc", "", false}, {"12", "12", true}, {"1x2", "12", true}, {"-5", "5", true}, {"0", "0", false},
        {"72", "72", true}, {"73", "73", false}, {"100", "10", true}, {"1.5", "15", true}, {" 9", "9", true},
    };
    // A size in the file that is no number leaves 8 in effect, and the dialog shows 8 with OK
    // enabled.
    TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nFontSize=abc\n"));
    int runs = 0;
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmSettings*>(d);
        if (!s) return int(QDialog::Rejected);
        ++runs;
        EXPECT_EQ(s->EdFontSize()->Text(), QStringLiteral("8")) << "the size in effect";
        EXPECT_TRUE(s->OkButton()->isEnabled());
        QLineEdit* e = s->EdFontSize()->Edit();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            // Each case starts from an empty edit. Each character is sent as its own key press, so
            // the validator sees them one by one, as it does when typing.
            e->clear();
            for (const QChar ch : QString::fromUtf8(c.typed)) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(e, &press);
            }
            EXPECT_EQ(e->text(), QString::fromUtf8(c.shown));
            EXPECT_EQ(s->OkButton()->isEnabled(), c.ok);
        }
        return int(QDialog::Rejected);
    });
    w.aSettings()->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(MainWindowTest, SettingsDialogFontList) {
    // A font that is gone: "Default" is selected, and confirming writes it.
    prog_.WriteIni(QStringLiteral("[COMMON]\r\nFont=No Such Font 123\r\n"));
    TfrmVadIdidev& w = Window(QString());
    SetModalRunner([&](QDialog* d) {
        auto* s = qobject_cast<TfrmSettings*>(d);
        EXPECT_EQ(s->CmbFonts()->currentText(), QStringLiteral("Default"));
        return int(QDialog::Accepted);
    });
    w.aSettings()->trigger();
    EXPECT_EQ(TSettingsFile(prog_.IniPath()).ReadString(QStringLiteral("COMMON"), QStringLiteral("Font")),
              QStringLiteral("Default"));

    // No font set shows "Default" and is no change.
    prog_.WriteIni(QStringLiteral("[COMMON]\r\nAskForExit=1\r\n"));
    TfrmVadIdidev& w2 = Window(QString());
    const QByteArray before = prog_.ReadIni();
    w2.aSettings()->trigger();
    EXPECT_EQ(prog_.ReadIni(), before);
}

// Only 1 shows the bottom panels; 2 and 0 both hide them.
TEST_F(MainWindowTest, ShowAdditionalOnlyForOne) {
    for (const char* value : {"1", "2", "0"}) {
        TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nShowAdditional=%1\n").arg(QString::fromLatin1(value)));
        const bool shown = QByteArray(value) == "1";
        EXPECT_EQ(!w.DataGridFilter()->PnlBottom()->isHidden(), shown) << value;
        EXPECT_EQ(!w.RstGridFilter()->PnlBottom()->isHidden(), shown) << value;
    }
}

// An unusable size falls back to 8 while the family is still taken from the file. A valid size is
// used as given.
TEST_F(MainWindowTest, FontFromTheSettings) {
    TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nFont=DejaVu Serif\nFontSize=x\n"));
    EXPECT_EQ(w.font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(w.font().pointSize(), 8);
    TfrmVadIdidev& w2 = Window(QStringLiteral("[COMMON]\nFontSize=11\n"));
    EXPECT_EQ(w2.font().pointSize(), 11);
}

TEST_F(MainWindowTest, AboutBox) {
    TfrmVadIdidev& w = Window();
    int runs = 0;
    SetModalRunner([&](QDialog* d) {
        ++runs;
        auto* about = qobject_cast<TAboutBox*>(d);
        EXPECT_NE(about, nullptr);
        // When the dialog is not the about box, the runner gives up at once with result 0.
        if (!about) return 0;
        EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе"));
        EXPECT_EQ(about->size(), QSize(500, 300));
        EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
        // The box is shown so the label's position and font are those of the laid-out dialog, and
        // so the key press can really close it.
        about->show();
        EXPECT_EQ(about->VersionLabel()->text(), QStringLiteral("3.0.2"));
        EXPECT_EQ(about->VersionLabel()->pos(), QPoint(180, 93));
        EXPECT_TRUE(about->VersionLabel()->font().bold());
        EXPECT_EQ(about->VersionLabel()->font().pixelSize(), 15);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(about, &key);
        EXPECT_FALSE(about->isVisible()) << "a key closes it";
        return about->result();
    });
    w.aAbout()->trigger();
    EXPECT_EQ(runs, 1);
}

// The open dialog's preview reads an archive into its own grid and leaves the window's document
// untouched. Unlike the main grid, it keeps the row with an empty value.
TEST_F(MainWindowTest, OpenDialogPreviewAndOpen) {
    NEED_PYTHON();
    TfrmVadIdidev& w = Window();
    const QString path = Archive();
    w.PreviewLog(path);
    TMyStringGrid* grid = w.OpenDialog()->InfoGrid();
    EXPECT_EQ(grid->RowCount(), 8);
    EXPECT_EQ(grid->ColWidth(0), 280);
    EXPECT_EQ(grid->Row(0), (QStringList{QStringLiteral("Наименование крана"), QStringLiteral("КС-55713-1К")}));
    EXPECT_EQ(grid->Row(2), (QStringList{QStringLiteral("Пустое значение"), QString()}));
    EXPECT_TRUE(w.windowTitle() == QStringLiteral("Tavrisol Quarvex 3")) << "the preview opens nothing";
    EXPECT_FALSE(w.Document().RootXml().Active()) << "the preview never reads into the open log's document";

    // Previewing a path that does not exist empties the grid instead of keeping the last preview.
    w.PreviewLog(logs_.filePath(QStringLiteral("nothing.qvd")));
    EXPECT_TRUE(grid->Cell(0, 0).isEmpty());

    // A double click on the empty client area runs the open action.
    SetModalRunner([&](QDialog* d) {
        auto* dlg = qobject_cast<TOpenLogDialog*>(d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg) return 0;
        dlg->setDirectory(logs_.path());
        dlg->selectFile(path);
        return int(QDialog::Accepted);
    });
    // The runner picks the archive in the open dialog, so the double click leads to an actual
    // open.
    w.Panel1DblClick();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + path);
}

// The open dialog offers archives and dumps, and the root files of folder
// logs under the root mask of the settings.
TEST_F(MainWindowTest, OpenDialogFiltersArchivesDumpsAndRootFiles) {
    // The first filter takes the archive mask from CompressedFileMask (default *.qvd) together
    // with *.qvb. The second takes RootFileMask, whose default is *root.xml.
    struct FilterCase {
        QString ini;
        QStringList filters;
    };
    const FilterCase cases[] = {
        {QStringLiteral(""), {QStringLiteral("Файлы Quarvex 3 (*.qvd *.qvb)"), QStringLiteral("Файлы лога (*root.xml)")}},
        {QStringLiteral("[FILESYSTEM]\nRootFileMask=*_root.xml\nCompressedFileMask=*.zip\n"),
         {QStringLiteral("Файлы Quarvex 3 (*.zip *.qvb)"), QStringLiteral("Файлы лога (*_root.xml)")}},
    };
    for (const FilterCase& c : cases) {
        TfrmVadIdidev& w = Window(c.ini);
        EXPECT_EQ(w.OpenDialog()->nameFilters(), c.filters);
    }

    // A root file chosen under the second filter opens its folder log.
    TfrmVadIdidev& w = Window(QStringLiteral(""));
    const QString dir = logs_.filePath(QStringLiteral("unpacked"));
    TLogSet::Standard().WriteFolder(dir);
    SetModalRunner([&](QDialog* d) {
        auto* dlg = qobject_cast<TOpenLogDialog*>(d);
        if (!dlg) return 0;
        // The second filter, for root files, is chosen, so root.xml can be picked, and the open
        // then loads its folder log.
        dlg->selectNameFilter(dlg->nameFilters().value(1));
        dlg->setDirectory(dir);
        dlg->selectFile(dir + QStringLiteral("/root.xml"));
        return int(QDialog::Accepted);
    });
    w.aFileOpenLog()->trigger();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3 - ") + dir + QStringLiteral("/root.xml"));
}

// In the open dialog's file list, every visible column beyond the name is at least as wide as its
// contents and its caption. The name column takes whatever is left, also after the dialog is
// widened.
TEST_F(MainWindowTest, OpenDialogListColumnsFitTheirTextsAndTheNameTakesTheRest) {
    NEED_PYTHON();
    TfrmVadIdidev& w = Window();
    const QString path = Archive(TLogSet::Standard(), QStringLiteral("Журнал крана 0815 за январь.qvd"));
    TOpenLogDialog* dlg = w.OpenDialog();
    dlg->setDirectory(logs_.path());
    dlg->selectFile(path);
    dlg->show();
    auto* list = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    // The folder is read in the background.
    for (int i = 0; i < 100 && list->model()->rowCount(list->rootIndex()) == 0; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_EQ(list->model()->rowCount(list->rootIndex()), 1);
    QApplication::processEvents();
    QHeaderView* header = list->header();
    auto checkColumns = [&](const char* when) {
        SCOPED_TRACE(when);
        const QModelIndex row = list->model()->index(0, 0, list->rootIndex());
        for (int c = 1; c < header->count(); ++c) {
            if (header->isSectionHidden(c)) continue;
            const QString text = row.siblingAtColumn(c).data().toString();
            // The cast calls the public base-class sizeHintForColumn, and the virtual call still
            // goes to the tree view's own version.
            EXPECT_GE(header->sectionSize(c), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c)) << "column " << c << ": " << text.toStdString();
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "column " << c << "'s caption";
            EXPECT_GT(header->sectionSize(c), list->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        }
        // The columns fill the list, none beyond it.
        EXPECT_EQ(header->length(), list->viewport()->width());
    };
    checkColumns("as shown");
    const int nameBefore = header->sectionSize(0);
    // The dialog gets 300 pixels wider, and the name column must take at least 250 of them.
    dlg->resize(dlg->width() + 300, dlg->height());
    QApplication::processEvents();
    checkColumns("enlarged");
    EXPECT_GE(header->sectionSize(0), nameBefore + 250) << "the name column takes the new width";
    dlg->hide();
}

// Qt's own dialogs speak the viewer's language, whatever the system's
// locale: with the program's start-up (Qt's Russian catalogues with the
// viewer's own texts over them, and its file dialogs told so) a file list
// names a folder «Папка», a ZIP archive by the system's Russian name of its
// type, and writes dates in Russian; the viewer's open dialog and Qt's own
// file dialog (as the print dialog opens it) alike.
TEST_F(MainWindowTest, QtsFileDialogsSpeakTheViewersLanguage) {
    // The program's own start-up steps are used: the Qt catalogues plus the dialog locale. The
    // default locale is then set to English, so any Russian that appears comes from these steps,
    // not from the system.
    const QList<QTranslator*> translators = InstallQtTranslations();
    ASSERT_FALSE(translators.isEmpty());
    InstallDialogLocale();
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(QDir(logs_.path()).mkpath(QStringLiteral("Архив")));
    const QString zip = logs_.filePath(QStringLiteral("log.zip"));
    {
        QFile f(zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    }
    const QDateTime when(QDate(2026, 12, 16), QTime(10, 30));
    for (const QString& p : {zip, logs_.filePath(QStringLiteral("Архив"))}) {
        // Both access and modification time of each entry are set to one fixed instant, so the
        // date column has a known value to compare.
        const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0) << p.toStdString();
    }
    // The system's own Russian name of the ZIP type, where its MIME database has one.
    QString zipType = QStringLiteral("Архив ZIP");
    // Without the system's MIME entry for ZIP, there is no Russian type name to expect, and the
    // type check is skipped.
    if (!QFile(QStringLiteral("/usr/share/mime/application/zip.xml")).exists()) zipType.clear();

    TfrmVadIdidev& w = Window();
    QFileDialog plain;
    plain.setOption(QFileDialog::DontUseNativeDialog, true);
    // The viewer's own open dialog and a plain non-native Qt file dialog are checked the same way.
    for (QFileDialog* dlg : {static_cast<QFileDialog*>(w.OpenDialog()), &plain}) {
        SCOPED_TRACE(dlg == &plain ? "Qt's file dialog" : "the open dialog");
        dlg->setNameFilter(QStringLiteral("*"));
        dlg->setDirectory(logs_.path());
        dlg->show();
        auto* list = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        // The folder is read in the background.
        for (int i = 0; i < 200 && list->model()->rowCount(list->rootIndex()) < 2; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        ASSERT_EQ(list->model()->rowCount(list->rootIndex()), 2);
        QApplication::processEvents();
        QMap<QString, QStringList> rows;
        for (int r = 0; r < 2; ++r) {
            const QModelIndex row = list->model()->index(r, 0, list->rootIndex());
            // Columns 2 and 3 are the type and date columns; column 0 holds the name, which keys
            // the map.
            rows[row.data().toString()] = {row.siblingAtColumn(2).data().toString(),
                                           row.siblingAtColumn(3).data().toString()};
        }
        EXPECT_EQ(rows.value(QStringLiteral("Архив")).join('|').toStdString(), "Папка|16.12.2026 10:30");
        const QStringList file = rows.value(QStringLiteral("log.zip"));
        ASSERT_EQ(file.size(), 2);
        if (!zipType.isEmpty()) {
            EXPECT_EQ(file[0].toStdString(), zipType.toStdString());
        }
        EXPECT_EQ(file[1].toStdString(), "16.12.2026 10:30");
        dlg->hide();
    }
    // The locale and translators are put back as they were, so later tests in this process see no
    // Russian catalogues.
    QLocale::setDefault(before);
    for (QTranslator* t : translators) {
        QApplication::removeTranslator(t);
        delete t;
    }
}

// Pictures of the window for a look by eye: only when QVX_SCREENSHOT_DIR names a folder.
TEST_F(MainWindowTest, Screenshots) {
    // Saves pictures of the log view on several tabs, of every dialog the about and settings
    // actions open, and of the open dialog, as it first shows and when widened.
    const QString out = qEnvironmentVariable("QVX_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QVX_SCREENSHOT_DIR not set";
    NEED_PYTHON();
    TfrmVadIdidev& w = Window();
    const QString archive = Archive();
    w.OpenLog(archive);
    w.show();
    QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/log-view.png"));
    w.pcCommonInfo()->setCurrentIndex(1);
    w.pcLLItables()->setCurrentIndex(1);
    QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/device-and-grid.png"));
    w.pcLLItables()->setCurrentIndex(2);
    w.pcMain()->setCurrentIndex(1);
    QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/data-tab.png"));
    SetModalRunner([&](QDialog* d) {
        d->show();
        QApplication::processEvents();
        // Each dialog's picture is named after its class, so the about box and the settings dialog
        // get separate files.
        d->grab().save(out + QStringLiteral("/") + d->metaObject()->className() + QStringLiteral(".png"));
        return int(QDialog::Rejected);
    });
    w.aAbout()->trigger();
    w.aSettings()->trigger();
    // The open dialog over the log's folder, as shown and enlarged.
    SetModalRunner([&](QDialog* d) {
        auto* dlg = qobject_cast<TOpenLogDialog*>(d);
        dlg->setDirectory(logs_.path());
        dlg->selectFile(archive);
        dlg->show();
        // 20 × 20 ms lets the dialog's background folder read finish before the picture is taken.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(20);
        }
        dlg->grab().save(out + QStringLiteral("/TOpenLogDialog.png"));
        dlg->resize(dlg->width() + 300, dlg->height());
        QApplication::processEvents();
        dlg->grab().save(out + QStringLiteral("/TOpenLogDialog-wide.png"));
        return int(QDialog::Rejected);
    });
    w.aFileOpenLog()->trigger();
}

int main(int argc, char** argv) {
    // The application is made before gtest parses its flags, so it also exists when a death test's
    // child runs this binary again.
    EnsureApp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// ---------------------------------------------------------------- signals

// A signal that ends the program (SIGTERM, SIGINT, SIGHUP) ends it as a
// close does, whatever it was doing (here its main loop, or a modal dialog
// of its own): the windows go, and with the report window its private
// folder of TMPDIR; then the program ends by that signal, as its caller
// expects. Run in a child process of its own (a death test, which runs the
// test anew up to it: the folder it is to use comes from the parent).
struct SignalCase {
    // The signal to raise, and whether it comes inside a modal dialog's own loop or in the main
    // loop.
    const char* label;
    int signal;
    bool inADialog;
};

// gtest prints a case by its label rather than its bytes.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.label; }

class SignalEnd : public MainWindowTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalEnd, EndsTheProgramAsAClose) {
    // The threadsafe style starts the test binary anew for the child. Parent and child therefore
    // share nothing but the environment, which is why the folders travel through kFolder and
    // TMPDIR.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const SignalCase c = GetParam();
    constexpr char kFolder[] = "QVX_TEST_SIGNAL_TMPDIR";
    // Only the parent finds kFolder unset. The child inherits it from the parent, so it knows it
    // is the child and uses the parent's folder.
    const bool parent = !qEnvironmentVariableIsSet(kFolder);
    // In the child, TMPDIR already points to the parent's child folder, so this directory and the
    // fixture's own folders are made there.
    QTemporaryDir tmp;
    if (parent) {
        // What the child leaves (its fixture's folders) in tmp/child, the
        // window's folder in tmp/windows.
        QDir(tmp.path()).mkpath(QStringLiteral("child"));
        QDir(tmp.path()).mkpath(QStringLiteral("windows"));
        qputenv(kFolder, QFile::encodeName(tmp.path()));
    }
    // The same path in both processes: the parent checks after the child's death that this folder
    // is empty.
    const QString windows = qEnvironmentVariable(kFolder) + QStringLiteral("/windows");
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // Set before EXPECT_EXIT, so the child process inherits it and makes its fixture folders under
    // tmp/child.
    if (parent) qputenv("TMPDIR", qgetenv(kFolder) + "/child");
    EXPECT_EXIT(
        {
            qputenv("TMPDIR", QFile::encodeName(windows));
            TfrmVadIdidev& w = Window(QStringLiteral("[COMMON]\nAskForExit=1\n"));
            InstallReports(&w);
            if (!ShowReportWindow(&w)) std::_Exit(100);
            if (QDir(windows).isEmpty()) std::_Exit(101);  // the report window's folder is there
            QTimer::singleShot(0, [&] {
                // The timer fires once the main loop runs. For the dialog cases a second timer
                // raises the signal inside d.exec's nested loop.
                if (!c.inADialog) {
                    ::raise(c.signal);
                    return;
                }
                QDialog d(&w);
                QTimer::singleShot(0, [&] { ::raise(c.signal); });
                d.exec();
            });
            QCoreApplication::exec();
            const int by = w.TerminatedBy();
            window_.reset();
            EndBySignal(by);
            std::_Exit(102);
        },
        testing::KilledBySignal(c.signal), "");
    // Only the parent restores the environment. The earlier TMPDIR is unset again if it had none,
    // so later tests see the original temporary folder.
    if (parent) {
        qunsetenv(kFolder);
        if (tmpdir.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", tmpdir);
    }
    // The report window made its private folder under windows. When the child ended by the signal,
    // that folder had to be removed, leaving windows empty. Any leftovers are listed in the
    // failure message, hidden ones included.
    EXPECT_TRUE(QDir(windows).isEmpty())
        << QDir(windows).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString();
}

// Two signals raised in the main loop and two inside a dialog, among them SIGHUP.
INSTANTIATE_TEST_SUITE_P(Cases, SignalEnd,
                         testing::Values(SignalCase{"Term", SIGTERM, false}, SignalCase{"TermInADialog", SIGTERM, true},
                                         SignalCase{"Int", SIGINT, false}, SignalCase{"HupInADialog", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.label); });
