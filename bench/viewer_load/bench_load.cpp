// "Обновить" over a large log, the way a user meets it, against the parts it
// is made of: the main window opens the archive offscreen, the data table is
// set to the whole period ("за период") and its button is clicked; the time
// runs from the click until the table has been drawn once. Beside it, in the
// same run: inflating the same frame files (TZipFile) and reading them with
// the SAX parser with empty handlers.
//
//   bench_viewer_load ARCHIVE|FOLDER [ROUNDS]      (ROUNDS default 3; medians)
//
// The archive of the 1,000,000-frame sample of 004-01 is made with the
// project's tools:
//   qvbsample 004-01 big.qvb 1000000 && qvbconv big.qvb      (gives big.qvd)
// and the same log unpacked into a folder (its frame files read from disk
// in place of the inflating; its parameter description from the build's
// bin/SYSTEMS, or QVX_BIN_DIR/SYSTEMS):
//   qvbconv big.qvb --dir big
//
// Also printed: the longest time the message loop went unserved while the
// frames were read (a 10 ms timer stands for the user's clicks), how long
// "Отмена" takes to be answered, the steps after the reading (table and
// chart) and the process's peak memory after the first load.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "date_time_picker.h"
#include "frame_table.h"
#include "grid_filter_frame.h"
#include "log_document.h"
#include "main_window.h"
#include "message_boxes.h"
#include "my_page_control.h"
#include "my_string_grid.h"
#include "progress_window.h"
#include "settings_file.h"
#include "stitch_sax.h"
#include "zip_file.h"

using namespace qvx;

namespace {

class CountingBoxes : public IMessageBoxes {
public:
    bool Show(QWidget*, const QString&, const QString& text, TMsgIcon, TMsgButtons) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++count;
        return true;
    }
    int count = 0;
};

// Processor time of the process (all threads), seconds: less disturbed by
// other programs on a shared machine than the wall-clock time.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

long StatusKiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

TfrmPrcInd* ProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TfrmPrcInd*>(w); p && p->isVisible()) return p;
    return nullptr;
}

struct Baseline {
    double inflate = 0, parse = 0;
    double cpu = 0;
    double bytes = 0;
    int files = 0;
};

// Inflating the frame members of the data list and reading them with empty
// handlers, the archive read from disk first as the load does. In a folder:
// reading the frame files from disk.
Baseline RunBaseline(const QString& path, const QStringList& names, bool folder) {
    Baseline b;
    TStitchSAX sax([](std::string_view, const TAttributes&) {}, [](std::string_view) {}, [](std::string_view) {},
                   [](std::string_view) {});
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    TZipFile zip;
    if (!folder) zip.LoadArchive(path);
    b.inflate += double(t.nsecsElapsed()) / 1e9;
    for (const QString& name : names) {
        t.restart();
        QByteArray bytes;
        if (folder) {
            QFile file(QDir(path).filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            bytes = file.readAll();
        } else {
            const int idx = zip.FindNoCase(name);
            if (idx < 0) continue;
            bytes = zip.MemberText(idx);
        }
        b.inflate += double(t.nsecsElapsed()) / 1e9;
        t.restart();
        sax.Parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        b.parse += double(t.nsecsElapsed()) / 1e9;
        b.bytes += double(bytes.size());
        ++b.files;
    }
    b.cpu = CpuSeconds() - cpu0;
    return b;
}

struct LoadRun {
    double total = 0;       // click to the table drawn
    double cpu = 0;         // processor time of it
    double click = 0;       // the click handler (reading, table, chart)
    double reading = 0;     // until the progress window says "Формирование графиков..." (table filled)
    double draw = 0;        // first drawing of the window afterwards
    double maxGap = 0;      // longest unserved stretch of the message loop while reading
    double maxGapAt = 0;    // when it ended
    int frames = 0;
    int rows = 0;
    double cancelAnswer = -1;  // cancel runs: from the click on "Отмена" to the end of the load
};

// Notes when the progress window's caption changes (it is sent, not posted,
// so it is seen while no message loop runs).
class TitleWatch : public QObject {
public:
    std::function<void(const QString&)> onTitle;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::WindowTitleChange && onTitle)
            if (auto* p = qobject_cast<TfrmPrcInd*>(o)) onTitle(p->windowTitle());
        return false;
    }
};

LoadRun RunLoad(TfrmVadIdidev& w, double cancelAfter) {
    LoadRun r;
    TfrmGridFilter* f = w.DataGridFilter();
    w.pcGrids()->setCurrentWidget(f);
    f->CmbLocalBDate()->SetDateTime(f->RangeBegin());
    f->CmbLocalEDate()->SetDateTime(f->RangeEnd());
    f->RbPeriod()->setChecked(true);
    QApplication::processEvents();

    QElapsedTimer clock;
    bool reading = true;
    qint64 lastFire = -1, cancelAt = -1;
    TitleWatch watch;
    watch.onTitle = [&](const QString& title) {
        const qint64 now = clock.nsecsElapsed();
        if (reading && title == QStringLiteral("Формирование графиков...")) {
            reading = false;
            r.reading = double(now) / 1e9;
        }
    };
    qApp->installEventFilter(&watch);
    QTimer tick;
    tick.setInterval(10);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        TfrmPrcInd* p = ProgressWindow();
        if (reading && lastFire >= 0 && double(now - lastFire) / 1e9 > r.maxGap) {
            r.maxGap = double(now - lastFire) / 1e9;
            r.maxGapAt = double(now) / 1e9;
        }
        lastFire = now;
        if (p && cancelAfter > 0 && cancelAt < 0 && double(now) / 1e9 >= cancelAfter) {
            cancelAt = now;
            p->BtnCancel()->click();
        }
    });
    tick.start();
    const double cpu0 = CpuSeconds();
    clock.start();
    f->BtnRefresh()->click();
    r.click = double(clock.nsecsElapsed()) / 1e9;
    if (cancelAt >= 0) r.cancelAnswer = r.click - double(cancelAt) / 1e9;
    if (reading) r.reading = r.click;  // the overload table: no chart
    tick.stop();
    qApp->removeEventFilter(&watch);
    const qint64 before = clock.nsecsElapsed();
    w.repaint();
    QApplication::processEvents();
    r.draw = double(clock.nsecsElapsed() - before) / 1e9;
    r.total = double(clock.nsecsElapsed()) / 1e9;
    r.cpu = CpuSeconds() - cpu0;
    r.frames = f->Table().FrameCount();
    r.rows = f->DataGrid()->RowCount();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_viewer_load ARCHIVE|FOLDER [ROUNDS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString archive = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!QFileInfo::exists(archive)) {
        std::fprintf(stderr, "no archive %s\n", argv[1]);
        return 2;
    }
    // A folder log takes its parameter description from the SYSTEMS folder
    // of the program: the build's bin/.
    const bool folder = QFileInfo(archive).isDir();
    QString bin = qEnvironmentVariable("QVX_BIN_DIR");
    if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin");

    CountingBoxes boxes;
    SetMessageBoxes(&boxes);
    QTemporaryDir prog;
    TSettingsFile settings(prog.path() + QStringLiteral("/Quarvex3.ini"));
    const TAppPaths paths(folder ? QDir::cleanPath(bin) : prog.path(), QStringLiteral("Quarvex3"),
                          prog.path() + QStringLiteral("/cfg"));
    const long rssStart = StatusKiB("VmRSS:");

    TfrmVadIdidev w(settings, paths);
    w.resize(1280, 900);
    w.show();
    QApplication::processEvents();
    QElapsedTimer open;
    open.start();
    const QString log = folder ? w.Document().FolderRootFile(archive) : archive;
    const TLoadLogOutcome out = w.LoadLog(log.isEmpty() ? archive : log);
    const double openTime = double(open.nsecsElapsed()) / 1e9;
    if (!out.IsOk() || !out.ParamMessage.isEmpty()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(out.IsOk() ? out.ParamMessage : out.Message));
        return 1;
    }
    QStringList names;
    for (const TFileEntry& e : w.Document().FileList(kDataTable).Files) names << e.FileName;
    std::printf("%s %s: %lld MB, %lld data files listed, opened in %.2f s\n", folder ? "folder" : "archive",
                qPrintable(archive), QFileInfo(archive).size() / 1000000, qlonglong(names.size()), openTime);
    const long rssOpen = StatusKiB("VmRSS:");

    std::vector<double> inflate, parse, base, total, click, reading, draw, gaps, loadCpu, baseCpu;
    long hwmLoad = -1;
    LoadRun last;
    for (int round = 0; round < rounds; ++round) {
        // The load first: the first one sets the peak memory of the process.
        last = RunLoad(w, 0);
        if (round == 0) hwmLoad = StatusKiB("VmHWM:");
        total.push_back(last.total);
        click.push_back(last.click);
        reading.push_back(last.reading);
        draw.push_back(last.draw);
        gaps.push_back(last.maxGap);
        loadCpu.push_back(last.cpu);
        const Baseline b = RunBaseline(archive, names, folder);
        inflate.push_back(b.inflate);
        parse.push_back(b.parse);
        base.push_back(b.inflate + b.parse);
        baseCpu.push_back(b.cpu);
        std::printf("round %d: load %.2f s (reading and table %.2f, chart %.2f, drawing %.2f; loop unserved <= %.0f ms at "
                    "%.2f s), "
                    "inflate %.2f s + SAX %.2f s = %.2f s (%d files, %.0f MB)\n",
                    round + 1, last.total, last.reading, last.click - last.reading, last.draw, last.maxGap * 1e3,
                    last.maxGapAt,
                    b.inflate, b.parse, b.inflate + b.parse, b.files, b.bytes / 1e6);
        std::fflush(stdout);
    }
    const LoadRun cancelled = RunLoad(w, 1.0);

    const double m = Median(total), mb = Median(base);
    std::printf("\nframes %d, table rows %d, message boxes %d\n", last.frames, last.rows, boxes.count);
    std::printf("medians of %d rounds:\n", rounds);
    std::printf("  %s the data files:  %.2f s\n", folder ? "read   " : "inflate", Median(inflate));
    std::printf("  SAX, empty handlers:     %.2f s\n", Median(parse));
    std::printf("  inflate + SAX:           %.2f s\n", mb);
    std::printf("  Обновить -> table drawn: %.2f s (reading and table %.2f s, chart %.2f s, drawing %.2f s)\n", m,
                Median(reading), Median(click) - Median(reading), Median(draw));
    std::printf("  ratio load / (inflate + SAX): %.2fx (target <= 3x)\n", m / mb);
    std::printf("  processor time: load %.2f s, inflate + SAX %.2f s, ratio %.2fx\n", Median(loadCpu),
                Median(baseCpu), Median(loadCpu) / Median(baseCpu));
    std::printf("  message loop unserved while reading: <= %.0f ms (median of the rounds' maxima)\n",
                Median(gaps) * 1e3);
    std::printf("cancel after 1 s: the load ended %.0f ms after the click (table and chart of %d frames "
                "included)\n",
                cancelled.cancelAnswer * 1e3, cancelled.frames);
    std::printf("memory: rss at start %.0f MiB, after opening %.0f MiB; peak after the first load %.0f MiB\n",
                rssStart / 1024.0, rssOpen / 1024.0, hwmLoad / 1024.0);
    SetMessageBoxes(nullptr);
    return 0;
}
