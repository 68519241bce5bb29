// Building a kit's report as the viewer does, and nothing else: the report
// of a qvb004_01 dump (300 frames unless told) with every page of its
// layout, the data table loaded with the whole log, from «Завершить» of the
// wizard until the file is written and the report window told to show it.
// The first build (which also makes the report window) is left out; the
// figures are the median and the least of the rounds after it.
//   bench_report_build [BIN_DIR [FRAMES [ROUNDS]]]   (BIN_DIR: build/bin; ROUNDS: 5)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "date_time_picker.h"
#include "grid_filter_frame.h"
#include "main_window.h"
#include "message_boxes.h"
#include "modal_runner.h"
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
    if (!p.waitForStarted(10000) || !p.waitForFinished(600000)) return false;
    if (out) *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Boxes written to the standard error and answered "Yes".
class TGoOnBoxes : public IMessageBoxes {
public:
    bool Show(QWidget*, const QString& caption, const QString& text, TMsgIcon, TMsgButtons) override {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return true;
    }
};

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
    const QString bin = args.size() > 1 ? args[1] : QCoreApplication::applicationDirPath() + "/../../bin";
    const QString frames = args.size() > 2 ? args[2] : QStringLiteral("300");
    const int rounds = args.size() > 3 ? std::max(1, args[3].toInt()) : 5;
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
    QDir().mkpath(prog);
    {
        QFile ini(prog + "/Quarvex3.ini");
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write("[COMMON]\nAskForExit=0\n");
    }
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
    const int rows = table->Table().FrameCount();

    // The wizard: a user who takes a fifth of a second for it, the
    // program's events served meanwhile as in a modal dialog; the time runs
    // from «Завершить».
    int round = 0;
    QElapsedTimer t;
    SetModalRunner([&](QDialog* d) {
        auto* wiz = qobject_cast<TfrmChooseRPform*>(d);
        if (!wiz) return int(QDialog::Rejected);
        QElapsedTimer user;
        user.start();
        while (user.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 20);
        wiz->edtRepFileName()->setText(QStringLiteral("bench%1").arg(round));
        for (int i = 0; i < wiz->clbRPtemplates()->count(); ++i)
            wiz->clbRPtemplates()->item(i)->setCheckState(Qt::Checked);
        for (int i = 0; i < 3; ++i) wiz->btnNext()->click();
        t.start();
        return wiz->result();
    });
    std::vector<qint64> times;
    qint64 bytes = 0;
    int shown = 0;
    TfrmHTMLReport* rw = nullptr;
    for (round = 0; round <= rounds; ++round) {
        const int shownBefore = shown;
        if (!BuildReport(&w)) {
            out << "no report\n";
            return 1;
        }
        const qint64 ms = t.elapsed();
        if (round > 0) times.push_back(ms);
        if (!rw) {
            rw = qobject_cast<TfrmHTMLReport*>(w.ReportWindow());
            QObject::connect(rw, &TfrmHTMLReport::NavigateComplete, [&shown] { ++shown; });
        }
        bytes = QFileInfo(rw->ReportPath()).size();
        // The browser's load of the report is not the build's: it ends
        // before the next round.
        QElapsedTimer wait;
        wait.start();
        while (shown == shownBefore && wait.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::sort(times.begin(), times.end());
    out << "report build: " << frames << " frames (" << rows << " table rows), " << bytes << " bytes, "
        << times.size() << " rounds: median " << times[times.size() / 2] << " ms, least " << times.front()
        << " ms\n";
    SetModalRunner({});
    SetMessageBoxes(nullptr);
    return 0;
}
