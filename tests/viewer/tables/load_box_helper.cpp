// The program side of the X-server test of boxes during a frame load: the
// main window with a log whose first frame file was changed after signing,
// and "Обновить" pressed once the window is shown. The load then waits on
// the box for the refused file, with the progress window up. Prints
//   cancel X Y                   the middle of «Отмена» in the progress window
//   ended cancelled=C files=F    when the load has ended
// and ends with 0 when the load was cancelled before reading any file, 1
// when it was not, 3 when nothing happened within a minute.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "date_time_picker.h"
#include "frame_load.h"
#include "grid_filter_frame.h"
#include "main_window.h"
#include "my_page_control.h"
#include "progress_window.h"
#include "settings_file.h"
#include "table_logs.h"
#include "test_archives.h"

using namespace qvx;
using namespace qvx::test;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quarvex3"));
    QTemporaryDir dir;
    if (!dir.isValid()) return 2;

    FileSet files = ThreeDayLogWithBigFiles();
    files["big_0.xml"] += " ";
    std::vector<ZipMember> members;
    for (const auto& [n, c] : files) members.push_back({n, c, true});
    const QString archive = dir.filePath(QStringLiteral("log.qvd"));
    if (!WriteFile(archive, MakeZip(members))) return 2;

    TSettingsFile settings(dir.filePath(QStringLiteral("Quarvex3.ini")));
    settings.WriteBool(QStringLiteral("COMMON"), QStringLiteral("AskForExit"), false);
    TAppPaths paths(dir.path(), QStringLiteral("Quarvex3"), dir.filePath(QStringLiteral("cfg")));
    auto window = std::make_unique<TfrmVadIdidev>(settings, paths);
    if (!window->LoadLog(archive).IsOk()) return 2;
    window->show();

    int rc = 1;
    bool printed = false, timedOut = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (printed) return;
        for (QWidget* t : QApplication::topLevelWidgets()) {
            auto* p = qobject_cast<TfrmPrcInd*>(t);
            if (!p || !p->isVisible()) continue;
            const QPoint c = p->BtnCancel()->mapTo(p, p->BtnCancel()->rect().center());
            std::printf("cancel %d %d\n", c.x(), c.y());
            std::fflush(stdout);
            printed = true;
        }
    });
    watch.start(50);
    // Nothing may wait forever: after a minute every box is closed.
    QTimer::singleShot(60000, [&]() {
        std::printf("timeout\n");
        std::fflush(stdout);
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(t)) b->done(0);
        timedOut = true;
    });
    QTimer::singleShot(500, [&]() {
        TfrmGridFilter* f = window->DataGridFilter();
        f->CmbLocalBDate()->SetDateTime(f->RangeBegin());
        f->CmbLocalEDate()->SetDateTime(f->RangeEnd());
        f->RbPeriod()->setChecked(true);
        const TLoadResult r = LoadFrames(window.get(), window->Document(), f, window->pcGrids());
        std::printf("ended cancelled=%d files=%d\n", r.Cancelled ? 1 : 0, r.FilesRead);
        std::fflush(stdout);
        rc = timedOut ? 3 : r.Cancelled && r.FilesRead == 0 ? 0 : 1;
        QCoreApplication::exit(0);
    });
    app.exec();
    window.reset();
    return rc;
}
