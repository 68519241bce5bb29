// Quarvex3: start of the program. Opens the settings file, handles the
// association commands of the command line, and runs the main window.
#include <QApplication>
#include <QCoreApplication>

#include <memory>

#include "file_associations.h"
#include "main_window.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "startup.h"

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

} // namespace

int main(int argc, char** argv) {
    using namespace qvx;
    const QStringList args = RawArguments(argc, argv);
    const TStartupCommand command = ParseStartupCommand(args);

    if (command != TStartupCommand::Run) {
        // No window: the association alone.
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("Quarvex3"));
        const TAppPaths paths = TAppPaths::FromApplication();
        TSettingsFile ini(paths.IniPath());
        TFileAssociations assoc(QCoreApplication::applicationFilePath());
        const QString archiveMask = Mask(ini, ini::kCompressedFileMask, ini::kDefCompressedFileMask);
        if (command == TStartupCommand::DeleteAssociations)
            assoc.Remove(archiveMask, Mask(ini, ini::kBinFileMask, ini::kDefBinFileMask));
        else
            assoc.CheckAndRepair(archiveMask);
        return 0;
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quarvex3"));
    // The standard dialogs speak the program's language.
    InstallQtTranslations();
    const TAppPaths paths = TAppPaths::FromApplication();
    TSettingsFile ini(paths.IniPath());
    TFileAssociations(QCoreApplication::applicationFilePath())
        .CheckAndRepair(Mask(ini, ini::kCompressedFileMask, ini::kDefCompressedFileMask));

    auto window = std::make_unique<TfrmVadIdidev>(ini, paths);
    const QString file = StartupFileToOpen(args);
    if (!file.isEmpty()) {
        window->OpenLog(file);
        // A failed open asked the window to close, and the user agreed.
        if (window->CloseWasAccepted()) return 0;
    }
    window->show();
    const int rc = app.exec();
    window.reset();
    return rc;
}
