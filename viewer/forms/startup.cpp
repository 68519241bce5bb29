#include "startup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <sys/stat.h>

namespace qvx {

TStartupCommand ParseStartupCommand(const QStringList& arguments) {
    if (arguments.isEmpty()) return TStartupCommand::Run;
    const QString& a = arguments.first();
    if (a == QLatin1String("deleteassociations")) return TStartupCommand::DeleteAssociations;
    if (a == QLatin1String("checkassociations")) return TStartupCommand::CheckAssociations;
    return TStartupCommand::Run;
}

QString StartupFileToOpen(const QStringList& arguments) {
    if (arguments.isEmpty()) return {};
    const QString name = arguments.first().trimmed();
    // A file, or a folder holding an unpacked log.
    if (name.isEmpty() || !QFileInfo::exists(name)) return {};
    return name;
}

TStartupFile StartupFile(const QStringList& arguments, const QByteArray& firstArgument) {
    TStartupFile out;
    const QByteArray bytes = firstArgument.trimmed();
    if (QFile::encodeName(QFile::decodeName(bytes)) == bytes) {
        out.Path = StartupFileToOpen(arguments);
        return out;
    }
    // A name the text cannot carry: reported when it names something.
    struct stat st {};
    if (::stat(bytes.constData(), &st) == 0) out.OutOfReach = QFile::decodeName(bytes);
    return out;
}

QList<QTranslator*> InstallQtTranslations() {
    QList<QTranslator*> loaded;
    if (!QCoreApplication::instance()) return loaded;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // "qt" gathers the catalogues of the Qt modules (qtbase among them);
    // qtbase alone where it is missing.
    for (const char* name : {"qt", "qtbase"}) {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (t->load(russian, QString::fromLatin1(name), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(t)) {
            loaded << t;
            break;
        }
        delete t;
    }
    return loaded;
}

} // namespace qvx
