// Showing a report in the report window against its size: the reports of
// qvb004_01 dumps of so many frames (every page of the layout, the data
// table loaded with the whole log), each shown in a program of its own as a
// user who picks it in the list would see it; the figures are the time from
// the pick until the browser has loaded what it shows (the caption names
// the report and the buttons act without a wait), the peak memory of the
// browser's processes, and how much of the report was shown (whole, or its
// beginning), and the processor time of the browser's processes until then
// (which, unlike the time, does not grow with the load of the machine). The
// medians of the rounds are given.
//   bench_report_show [BIN_DIR [FRAMES,FRAMES,... [ROUNDS [SHOWN_BYTES]]]]
//       (BIN_DIR: build/bin; FRAMES: 1000,3000,10000,19000,50000; ROUNDS: 3;
//        SHOWN_BYTES: the window's own limit)
//   bench_report_show --show FILE [SHOWN_BYTES]
// The second form shows one kept report once (one line of figures).
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "date_time_picker.h"
#include "grid_filter_frame.h"
#include "main_window.h"
#include "message_boxes.h"
#include "modal_runner.h"
#include "report_naming.h"
#include "report_support.h"
#include "report_window.h"
#include "report_wizard.h"
#include "settings_file.h"

using namespace qvx;

namespace {

bool Run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(1200000)) return false;
    if (out) *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Peak resident memory (VmHWM, kB) of a process.
qint64 PeakKb(const QString& pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The browser's processes (every descendant of this process): the sum of
// their peaks and the largest one (the report's own process), and the
// processor time they took (ms): unlike the time shown, it does not grow
// with the load of the machine.
void ChildrenPeakKb(qint64* sumKb, qint64* largestKb, qint64* cpuMs) {
    const QString self = QString::number(QCoreApplication::applicationPid());
    QMap<QString, QString> parent;
    QMap<QString, qint64> ticks;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        const int close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1) parent.insert(pid, QString::fromLatin1(fields[1]));
        // utime and stime, the 14th and 15th fields.
        if (fields.size() > 12) ticks.insert(pid, fields[11].toLongLong() + fields[12].toLongLong());
    }
    *sumKb = *largestKb = *cpuMs = 0;
    const long hz = sysconf(_SC_CLK_TCK);
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        QString p = it.value();
        for (int depth = 0; depth < 8 && !p.isEmpty() && p != QLatin1String("1"); ++depth) {
            if (p == self) {
                const qint64 kb = PeakKb(it.key());
                *sumKb += kb;
                *largestKb = std::max(*largestKb, kb);
                *cpuMs += ticks.value(it.key()) * 1000 / (hz > 0 ? hz : 100);
                break;
            }
            p = parent.value(p);
        }
    }
}

// Boxes written to the standard error and answered "Yes".
class TGoOnBoxes : public IMessageBoxes {
public:
    bool Show(QWidget*, const QString& caption, const QString& text, TMsgIcon, TMsgButtons) override {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return true;
    }
};

void WriteIni(const QString& prog) {
    QDir().mkpath(prog);
    QFile ini(prog + "/Quarvex3.ini");
    if (ini.open(QIODevice::WriteOnly)) ini.write("[COMMON]\nAskForExit=0\n");
}

// The report of a dump of so many frames, built as the viewer builds it,
// kept as dir/bench.htm with its picture folder. The window that would show
// it shows next to nothing (it is not measured here).
int MakeReport(const QString& bin, const QString& frames, const QString& dir) {
    QTextStream out(stdout);
    QTemporaryDir work;
    const QString dump = work.filePath("crane.qvb"), qvd = work.filePath("crane.qvd");
    QString log;
    if (!Run(bin + "/qvbsample", {"004-01", dump, frames, "20"}, &log) ||
        !Run(bin + "/qvbconv", {dump, "-o", qvd, "--kits", bin + "/kits"}, &log)) {
        out << "could not make the archive: " << log << '\n';
        return 1;
    }
    const QString prog = work.filePath("prog");
    WriteIni(prog);
    TSettingsFile settings(prog + "/Quarvex3.ini");
    TAppPaths paths(prog, QStringLiteral("Quarvex3"), work.filePath("cfg"));
    TfrmVadIdidev w(settings, paths);
    w.resize(1200, 800);
    w.show();
    w.OpenLog(qvd);
    TfrmGridFilter* table = w.DataGridFilter();
    table->CmbLocalBDate()->SetDateTime(table->RangeBegin());
    table->CmbLocalEDate()->SetDateTime(table->RangeEnd());
    table->RbPeriod()->setChecked(true);
    QApplication::processEvents();
    w.btnGOClick(table);
    if (TfrmHTMLReport* rw = ShowReportWindow(&w)) rw->SetMaxShownReportBytes(0);
    SetModalRunner([&](QDialog* d) {
        auto* wiz = qobject_cast<TfrmChooseRPform*>(d);
        if (!wiz) return int(QDialog::Rejected);
        wiz->edtRepFileName()->setText(QStringLiteral("bench"));
        for (int i = 0; i < wiz->clbRPtemplates()->count(); ++i)
            wiz->clbRPtemplates()->item(i)->setCheckState(Qt::Checked);
        for (int i = 0; i < 3; ++i) wiz->btnNext()->click();
        return wiz->result();
    });
    if (!BuildReport(&w)) {
        out << "no report\n";
        return 1;
    }
    auto* rw = qobject_cast<TfrmHTMLReport*>(w.ReportWindow());
    const QString report = rw->ReportPath();
    QDir().mkpath(dir);
    QFile::remove(dir + "/bench.htm");
    if (!QFile::copy(report, dir + "/bench.htm")) return 1;
    const QString files = ReportFilesDirOf(report);
    const QString keptFiles = dir + "/" + QFileInfo(files).fileName();
    QDir().mkpath(keptFiles);
    for (const QString& name : QDir(files).entryList(QDir::Files))
        QFile::copy(files + "/" + name, keptFiles + "/" + name);
    SetModalRunner({});
    return 0;
}

// One report shown once:
// "shown MS ms, browser SUM MB (largest MB), whole|beginning BYTES, CPU MS ms".
int ShowReport(const QString& file, qint64 shownBytes) {
    QTextStream out(stdout);
    QTemporaryDir work;
    const QString prog = work.filePath("prog");
    WriteIni(prog);
    TSettingsFile settings(prog + "/Quarvex3.ini");
    TAppPaths paths(prog, QStringLiteral("Quarvex3"), work.filePath("cfg"));
    TfrmHTMLReport w(settings, paths);
    if (shownBytes > 0) w.SetMaxShownReportBytes(shownBytes);
    w.resize(1200, 800);
    w.show();
    // A page shown first, as in a window that was already open: the
    // browser's processes are up.
    const QString warm = work.filePath("warm.htm");
    {
        QFile f(warm);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write("<html><head><title>warm</title></head><body>x</body></html>");
    }
    bool loaded = false;
    QObject::connect(w.WebBrowser(), &QWebEngineView::loadFinished, [&loaded] { loaded = true; });
    w.Navigate(warm);
    QElapsedTimer t;
    t.start();
    while (!loaded && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    loaded = false;
    // The processor time of the report alone: what the browser took to
    // start and show the first page is left out.
    qint64 sum = 0, largest = 0, cpuBefore = 0, cpu = 0;
    ChildrenPeakKb(&sum, &largest, &cpuBefore);
    t.restart();
    w.Navigate(QFileInfo(file).absoluteFilePath());
    while (!loaded && t.elapsed() < 600000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 ms = t.elapsed();
    ChildrenPeakKb(&sum, &largest, &cpu);
    cpu -= cpuBefore;
    const bool beginning = !w.lblShownPart()->isHidden();
    const qint64 shown = beginning ? QFileInfo(w.WebBrowser()->url().toLocalFile()).size() : QFileInfo(file).size();
    out << "shown " << (loaded ? ms : -1) << " ms, browser " << sum / 1024 << " MB (largest " << largest / 1024
        << " MB), " << (beginning ? "beginning " : "whole ") << shown << ", CPU " << cpu << " ms\n";
    return loaded ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    TGoOnBoxes boxes;
    SetMessageBoxes(&boxes);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--show"))
        return ShowReport(args[2], args.size() > 3 ? args[3].toLongLong() : 0);
    if (args.size() > 4 && args[1] == QLatin1String("--make")) return MakeReport(args[2], args[3], args[4]);

    const QString bin = args.size() > 1 ? args[1] : QCoreApplication::applicationDirPath() + "/../../bin";
    const QStringList counts =
        (args.size() > 2 ? args[2] : QStringLiteral("1000,3000,10000,19000,50000")).split(u',', Qt::SkipEmptyParts);
    const int rounds = args.size() > 3 ? std::max(1, args[3].toInt()) : 3;
    const QString shownBytes = args.size() > 4 ? args[4] : QStringLiteral("0");
    const QString self = QCoreApplication::applicationFilePath();
    QTextStream out(stdout);
    out << "frames\treport bytes\tshown\tshown ms (median of " << rounds
        << ")\tbrowser CPU ms\tbrowser MB\tlargest process MB\n";
    out.flush();
    for (const QString& frames : counts) {
        QTemporaryDir dir;
        QString log;
        if (!Run(self, {"--make", bin, frames, dir.path()}, &log)) {
            out << frames << "\tcould not make the report: " << log << '\n';
            return 1;
        }
        const QString report = dir.filePath("bench.htm");
        std::vector<qint64> ms, sum, largest, cpu;
        QString shown;
        for (int r = 0; r < rounds; ++r) {
            // One program a round: the browser's memory is that report's alone.
            if (!Run(self, {"--show", report, shownBytes}, &log)) {
                out << frames << "\tnot shown: " << log << '\n';
                return 1;
            }
            const QString line = log.split(u'\n').filter(QStringLiteral("shown ")).value(0);
            const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
            // shown MS ms, browser SUM MB (largest L MB), whole|beginning BYTES, CPU C ms
            if (w.size() < 14) {
                out << frames << "\tunexpected: " << log << '\n';
                return 1;
            }
            ms.push_back(w[1].toLongLong());
            sum.push_back(w[4].toLongLong());
            largest.push_back(w[7].toLongLong());
            shown = w[9] + u' ' + w[10].chopped(1);
            cpu.push_back(w[12].toLongLong());
        }
        auto median = [](std::vector<qint64> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        out << frames << '\t' << QFileInfo(report).size() << '\t' << shown << '\t' << median(ms) << '\t'
            << median(cpu) << '\t' << median(sum) << '\t' << median(largest) << '\n';
        out.flush();
    }
    SetMessageBoxes(nullptr);
    return 0;
}
