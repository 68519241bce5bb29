// Quarvex3: start of the program. Opens the settings file, handles the
// association commands of the command line, and runs the main window.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "app_icons.h"
#include "dialog_locale.h"
#include "file_associations.h"
#include "log_document.h"
#include "main_window.h"
#include "message_boxes.h"
#include "qvx_version.h"
#include "report_files.h"
#include "report_support.h"
#include "report_window.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "startup.h"
#include "termination_signals.h"

namespace {

QStringList RawArguments(int argc, char** argv) {
    QStringList out;
    for (int i = 1; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
}

QString Mask(const qvx::TSettingsFile& ini, const char* key, const char* def) {
    return ini.ReadString(QString::fromLatin1(qvx::ini::kFileSystem), QString::fromLatin1(key),
                          QString::fromLatin1(def));
}

// The association with the program's own icons.
qvx::TFileAssociations Associations() {
    qvx::TFileAssociations assoc(QCoreApplication::applicationFilePath());
    assoc.SetIconSource([](qvx::TFileAssociations::TIconRole role, int size) {
        return qvx::IconFileBytes(role == qvx::TFileAssociations::TIconRole::Program ? qvx::TIconKind::Program
                                                                                     : qvx::TIconKind::Archive,
                                  size);
    });
    return assoc;
}

// A check for scripts (and the install test): with QVX_EXIT_AFTER_OPEN set,
// the program opens the file of its command line without showing a window,
// writes every message box to the standard error instead of waiting for a
// click, and ends: 0 when the log is open and no error was reported.
class TReportedBoxes : public qvx::IMessageBoxes {
public:
    bool Show(QWidget*, const QString& caption, const QString& text, qvx::TMsgIcon icon, qvx::TMsgButtons) override {
        if (icon == qvx::TMsgIcon::Error || icon == qvx::TMsgIcon::Warning) ++Errors;
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                     qvx::DisplayText(text).toLocal8Bit().constData());
        return true;
    }
    int Errors = 0;
};

// With QVX_EXIT_AFTER_OPEN=report the check goes on to the reports: the
// report window shows the newest report of the reports folder. True when
// the browser showed it.
bool ShowNewestReport(qvx::TfrmVadIdidev* window) {
    qvx::TfrmHTMLReport* reports = qvx::ShowReportWindow(window);
    if (!reports) return false;
    const QList<qvx::TReportEntry> list = qvx::ListReports(reports->ReportsDir());
    const auto newest = std::max_element(list.cbegin(), list.cend(), [](const auto& a, const auto& b) {
        return a.Modified < b.Modified;
    });
    if (newest == list.cend()) {
        std::fprintf(stderr, "no report in %s\n", reports->ReportsDir().toLocal8Bit().constData());
        return false;
    }
    reports->Navigate(newest->Path);
    QElapsedTimer waited;
    waited.start();
    while (!reports->Navigated() && waited.elapsed() < 60000 && window->TerminatedBy() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    std::printf("report %s: %s\n", reports->Navigated() ? "shown" : "not shown",
                QFileInfo(newest->Path).fileName().toLocal8Bit().constData());
    return reports->Navigated();
}

// Chromium refuses to run its sandbox for root and ends the whole program
// when the first report is shown. Run by root (in containers, or after an
// install as root), the report view goes without the sandbox; its pages
// run no script and load nothing but the report's own local files.
void AllowReportsAsRoot() {
    if (::geteuid() != 0) return;
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox")) return;
    // Both: the first turns off the setuid sandbox, the flag the rest.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox");
    std::fprintf(stderr, "Quarvex3: run as root: reports are shown without the browser's sandbox "
                         "(QTWEBENGINE_DISABLE_SANDBOX=1, --no-sandbox)\n");
}

// Qt ends the program (qFatal, then abort) when its platform cannot start,
// as when the display named cannot be reached. While the application object
// is made, such an end is told with the display it wanted, and the program
// ends with its own exit code instead.
qvx::TDisplayEnv gDisplayEnv;
QtMessageHandler gQtHandler = nullptr;

void PlatformMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (gQtHandler) gQtHandler(type, context, text);
        else std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    std::fprintf(stderr, "%s\n%s", text.toLocal8Bit().constData(),
                 qvx::DisplayFailedText(gDisplayEnv).toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(qvx::kExitNoDisplay);
}

} // namespace

int main(int argc, char** argv) {
    using namespace qvx;
    const QStringList args = RawArguments(argc, argv);
    if (IsInfoOption(args)) {
        // The usage or the version, as a Qt program prints them: no window,
        // no association, nothing written.
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("Quarvex3"));
        app.setApplicationVersion(QString::fromLatin1(kProgramVersion));
        InstallQtTranslations();
        errno = 0;
        std::fputs(InfoText(args).toLocal8Bit().constData(), stdout);
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        std::fprintf(stderr, "Quarvex3: cannot write the standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return 1;
    }
    const TStartupCommand command = ParseStartupCommand(args);

    if (command != TStartupCommand::Run) {
        // No window: the association alone.
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("Quarvex3"));
        const TAppPaths paths = TAppPaths::FromApplication();
        TSettingsFile ini(paths.IniPath());
        TFileAssociations assoc = Associations();
        const QString archiveMask = Mask(ini, ini::kCompressedFileMask, ini::kDefCompressedFileMask);
        const QString dumpMask = Mask(ini, ini::kBinFileMask, ini::kDefBinFileMask);
        int result = 0;
        if (command == TStartupCommand::DeleteAssociations)
            assoc.Remove(archiveMask, dumpMask);
        else
            result = int(assoc.CheckAndRepair(archiveMask));
        // What was found and done, said.
        const TAssociationText said =
            AssociationText(command, result, assoc.Changed(), archiveMask, dumpMask, TFileAssociations::DefaultDataHome(),
                            assoc.DesktopFilePath(TFileAssociations::AssociableExtension(archiveMask)));
        errno = 0;
        std::FILE* to = said.Failed ? stderr : stdout;
        std::fputs(said.Text.toLocal8Bit().constData(), to);
        if (std::fflush(to) != 0 || std::ferror(to)) {
            std::fprintf(stderr, "Quarvex3: cannot write the standard output: %s\n",
                         errno != 0 ? std::strerror(errno) : "write error");
            return 1;
        }
        return said.Failed ? 1 : 0;
    }

    // A window needs a display; the check of QVX_EXIT_AFTER_OPEN shows none
    // and runs without one.
    const bool exitAfterOpen = qEnvironmentVariableIsSet("QVX_EXIT_AFTER_OPEN");
    gDisplayEnv = TDisplayEnv::FromEnvironment();
    const TDisplayPlan display = PlanDisplay(gDisplayEnv, !exitAfterOpen);
    if (display.Missing) {
        std::fputs(NoDisplayText(gDisplayEnv).toLocal8Bit().constData(), stderr);
        return kExitNoDisplay;
    }
    if (display.Offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");

    AllowReportsAsRoot();
    gQtHandler = qInstallMessageHandler(PlatformMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(gQtHandler);
    app.setApplicationName(QStringLiteral("Quarvex3"));
    // The standard dialogs speak the program's language, their file lists too.
    InstallQtTranslations();
    InstallDialogLocale();
    const TAppPaths paths = TAppPaths::FromApplication();
    TSettingsFile ini(paths.IniPath());
    Associations().CheckAndRepair(Mask(ini, ini::kCompressedFileMask, ini::kDefCompressedFileMask));

    TReportedBoxes reported;
    if (exitAfterOpen) SetMessageBoxes(&reported);
    auto window = std::make_unique<TfrmVadIdidev>(ini, paths);
    const TStartupFile start = StartupFile(args, argc > 1 ? QByteArray(argv[1]) : QByteArray());
    const QString& file = start.Path;
    const bool named = !file.isEmpty() || !start.OutOfReach.isEmpty() || !start.Missing.isEmpty();
    auto openNamed = [&] {
        if (!file.isEmpty())
            window->OpenLog(file);
        else if (!start.OutOfReach.isEmpty())
            window->OpenLogOutOfReach(start.OutOfReach);
        else if (!start.Missing.isEmpty())
            window->OpenLogNotThere(start.Missing);
    };
    // A signal that ends the program (SIGTERM, SIGINT, SIGHUP) ends it as a
    // close does: the window and what it holds go, then the program ends by
    // that signal.
    auto endWindow = [&] {
        // A signal that came while nothing served the events is taken now.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const int signal = window->TerminatedBy();
        window.reset();
        SetMessageBoxes(nullptr);
        EndBySignal(signal);
    };
    if (exitAfterOpen) {
        openNamed();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (window->TerminatedBy() != 0) endWindow();
        bool open = !window->LogPath().isEmpty() && reported.Errors == 0;
        std::printf("%s %s: %d information rows\n", open ? "opened" : "not opened",
                    window->LogPath().toLocal8Bit().constData(), int(window->Document().InfoRows().size()));
        std::fflush(stdout);
        if (open && qgetenv("QVX_EXIT_AFTER_OPEN") == "report")
            open = ShowNewestReport(window.get()) && reported.Errors == 0;
        endWindow();
        return open ? 0 : 1;
    }
    if (named) {
        openNamed();
        if (window->TerminatedBy() != 0) endWindow();
        // A failed open asked the window to close, and the user agreed.
        if (window->CloseWasAccepted()) return 0;
    }
    window->show();
    const int rc = app.exec();
    endWindow();
    return rc;
}
