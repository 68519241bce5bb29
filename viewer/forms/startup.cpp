/*
 * Handles the steps around the start of the main window. It reads the first command-line argument
 * as a command, an info option or a file to open; it writes the Russian report of the
 * file-association commands; it decides from the environment whether a display is present; and it
 * installs Qt's Russian translations with a translator of its own in front of them. Only the first
 * argument is ever examined. InstallQtTranslations needs a QCoreApplication and does nothing
 * without one.
 */
#include "startup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <sys/stat.h>

#include <cstring>

#include "file_associations.h"
#include "qvx_version.h"

namespace qvx {

// Any other first argument, a file name included, means Run; the command words are matched with
// case significant.
TStartupCommand ParseStartupCommand(const QStringList& arguments) {
    if (arguments.isEmpty()) return TStartupCommand::Run;
    const QString& a = arguments.first();
    if (a == QLatin1String("deleteassociations")) return TStartupCommand::DeleteAssociations;
    if (a == QLatin1String("checkassociations")) return TStartupCommand::CheckAssociations;
    return TStartupCommand::Run;
}

namespace {

// "--help-all" gets the same usage text as "-h".
const QStringList kHelpOptions{QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("-?"),
                                QStringLiteral("--help-all")};
const QStringList kVersionOptions{QStringLiteral("-v"), QStringLiteral("--version")};

} // namespace

// Only the first argument counts, so "file -h" is not an info request.
bool IsInfoOption(const QStringList& arguments) {
    return !arguments.isEmpty() &&
           (kHelpOptions.contains(arguments.first()) || kVersionOptions.contains(arguments.first()));
}

QString InfoText(const QStringList& arguments) {
    if (!IsInfoOption(arguments)) return {};
    if (kVersionOptions.contains(arguments.first()))
        return QStringLiteral("Quarvex3 ") + QString::fromLatin1(kProgramVersion) + u'\n';
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(
        "Quarvex 3: просмотр журналов приборов безопасности кранов и подъемников.\n"
        "Учитывается только первый аргумент: файл, который нужно открыть, или команда, выполняемая без окна:\n"
        "  checkassociations   проверить и восстановить связь архивов *.qvd с программой\n"
        "  deleteassociations  удалить эту связь"));
    // Qt's help option would offer --help-all, whose Qt options this usage
    // does not print: the program's own, in Qt's words.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QCoreApplication::translate("QCommandLineParser",
                                                                    "Displays help on commandline options.")));
    // The parser never processes the arguments; it is built only to produce helpText, and this
    // option adds -v/--version to that text.
    parser.addVersionOption();
    parser.addPositionalArgument(QString::fromUtf8("файл"),
                                 QString::fromUtf8("Журнал: архив (*.qvd), папка журнала или ее файл *root.xml; "
                                                   "дамп (*.qvb) открывается через внешний конвертор."),
                                 QString::fromUtf8("[файл | checkassociations | deleteassociations]"));
    return parser.helpText();
}

QString StartupFileToOpen(const QStringList& arguments) {
    if (arguments.isEmpty()) return {};
    // Surrounding whitespace is trimmed, and an argument of spaces alone opens nothing.
    const QString name = arguments.first().trimmed();
    // A file, or a folder holding an unpacked log.
    if (name.isEmpty() || !QFileInfo::exists(name)) return {};
    return name;
}

// firstArgument holds the raw bytes of the argument. When decoding and re-encoding them gives the
// same bytes, the decoded argument list is used as it is. Otherwise the raw bytes go to stat,
// because the decoded name could not reach the file.
TStartupFile StartupFile(const QStringList& arguments, const QByteArray& firstArgument) {
    TStartupFile out;
    const QByteArray bytes = firstArgument.trimmed();
    if (QFile::encodeName(QFile::decodeName(bytes)) == bytes) {
        out.Path = StartupFileToOpen(arguments);
        // A name that does not exist is reported as Missing, trimmed; an empty argument list
        // leaves both fields empty.
        if (out.Path.isEmpty() && !arguments.isEmpty()) out.Missing = arguments.first().trimmed();
        return out;
    }
    // A name the text cannot carry: reported when it names something, and
    // as missing when it names nothing.
    struct stat st {};
    // stat gets the raw bytes, which are terminated by the QByteArray; decodeName is used only for
    // the text shown.
    if (::stat(bytes.constData(), &st) == 0) out.OutOfReach = QFile::decodeName(bytes);
    else out.Missing = QFile::decodeName(bytes);
    return out;
}

namespace {

// The files of a change, one a line; the icons counted, with their folder.
QString ChangedLines(const QStringList& changed, const QString& dataHome) {
    // Files under dataHome/icons/ are counted rather than listed; twelve of them give one line
    // "значки: 12 файлов в <dataHome>/icons/hicolor".
    const QString icons = dataHome + QStringLiteral("/icons/");
    QString out;
    int iconCount = 0;
    for (const QString& f : changed) {
        if (f.startsWith(icons)) ++iconCount;
        else out += QStringLiteral("  ") + f + u'\n';
    }
    if (iconCount > 0)
        out += QString::fromUtf8("  значки: %1 файлов в %2/icons/hicolor\n").arg(iconCount).arg(dataHome);
    return out;
}

} // namespace

// For DeleteAssociations the result is ignored, and the text depends only on whether changed is
// empty. For the check, the result picks the text, and only Failed sets out.Failed.
TAssociationText AssociationText(TStartupCommand command, int result, const QStringList& changed,
                                 const QString& archiveMask, const QString& dumpMask, const QString& dataHome,
                                 const QString& desktopFile) {
    using R = TFileAssociations::TResult;
    TAssociationText out;
    const QString archives = QString::fromUtf8("архивов ") + archiveMask.trimmed();
    if (command == TStartupCommand::DeleteAssociations) {
        const QString what = archives + QString::fromUtf8(" и дампов ") + dumpMask.trimmed();
        out.Text = changed.isEmpty()
                       ? QString::fromUtf8("Связи %1 с программой у пользователя нет: ничего не удалено\n").arg(what)
                       : QString::fromUtf8("Связь %1 с программой удалена:\n").arg(what) + ChangedLines(changed, dataHome);
        return out;
    }
    // The result comes in as an int; a value outside the five cases leaves Text empty and Failed
    // false.
    switch (R(result)) {
    case R::Unchanged:
        out.Text = QString::fromUtf8("Связь %1 с программой в порядке: %2\n").arg(archives, desktopFile);
        break;
    case R::Written:
        out.Text = QString::fromUtf8("Связь %1 с программой создана:\n").arg(archives) + ChangedLines(changed, dataHome);
        break;
    case R::Repaired:
        out.Text =
            QString::fromUtf8("Связь %1 с программой восстановлена:\n").arg(archives) + ChangedLines(changed, dataHome);
        break;
    case R::System:
        out.Text = QString::fromUtf8("Связь %1 с программой задана в системе (установленный пакет программы): для "
                                     "пользователя ничего не записано\n")
                       .arg(archives);
        if (!changed.isEmpty())
            out.Text += QString::fromUtf8("Удалены файлы, записанные программой раньше:\n") + ChangedLines(changed, dataHome);
        break;
    case R::Failed:
        out.Failed = true;
        // A failure is told apart by its cause: either a mask that yields no extension, or a write
        // that failed, in which case any files already written are listed.
        if (TFileAssociations::AssociableExtension(archiveMask).isEmpty())
            out.Text = QString::fromUtf8("Маска архивов «%1» не задает расширения: связь не создана\n").arg(archiveMask);
        else
            out.Text = QString::fromUtf8("Не удалось записать связь %1 с программой в %2\n").arg(archives, dataHome) +
                       (changed.isEmpty() ? QString()
                                          : QString::fromUtf8("Записаны только:\n") + ChangedLines(changed, dataHome));
        break;
    }
    return out;
}

TDisplayEnv TDisplayEnv::FromEnvironment() {
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
}

// If any one of the three variables is set, QT_QPA_PLATFORM alone included, neither flag is set.
// With none set, the plan is Missing when a window is wanted and Offscreen otherwise.
TDisplayPlan PlanDisplay(const TDisplayEnv& env, bool windowWanted) {
    TDisplayPlan plan;
    if (!env.Platform.isEmpty() || !env.Display.isEmpty() || !env.Wayland.isEmpty()) return plan;
    if (windowWanted) plan.Missing = true;
    else plan.Offscreen = true;
    return plan;
}

namespace {

// An unset or empty variable shows as " не задан"; otherwise "=value" is shown, decoded as local
// 8-bit text.
QString EnvShown(const char* name, const QByteArray& value) {
    return QString::fromLatin1(name) +
           (value.isEmpty() ? QString::fromUtf8(" не задан") : u'=' + QString::fromLocal8Bit(value));
}

} // namespace

// The environment is not used: the text is fixed.
QString NoDisplayText(const TDisplayEnv&) {
    return QString::fromUtf8("Quarvex3: нет дисплея: не заданы ни DISPLAY, ни WAYLAND_DISPLAY, а окну программы "
                             "нужен дисплей X11 или Wayland. Без окна журнал проверяется так: "
                             "QVX_EXIT_AFTER_OPEN=1 Quarvex3 ФАЙЛ\n");
}

QString DisplayFailedText(const TDisplayEnv& env) {
    return QString::fromUtf8("Quarvex3: нет связи с дисплеем (") + EnvShown("DISPLAY", env.Display) +
           QStringLiteral(", ") + EnvShown("WAYLAND_DISPLAY", env.Wayland) + QStringLiteral(", ") +
           EnvShown("QT_QPA_PLATFORM", env.Platform) + QString::fromUtf8("): окно программы не может быть показано\n");
}

namespace {

// Texts the Russian catalogue lacks: the file types of Qt's file dialogs
// (the catalogue knows them under the name their context had before Qt 6).
struct TOwnText {
    const char* Context;
    const char* Source;
    const char* Text;
};
// An entry applies only when both its context and its source match exactly.
constexpr TOwnText kOwnTexts[] = {
    {"QAbstractFileIconProvider", "Folder", "Папка"},
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "File", "Файл"},
    {"QAbstractFileIconProvider", "%1 File", "Файл %1"},
    {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
};

// Texts of Qt's Russian catalogue that read wrong: its page setup and paper
// sizes write inches as "дм", which reads as decimetres. The catalogue's
// text with "″" in its place; asked before the catalogue. And the texts it
// lacks (kOwnTexts), where it still lacks them.
class TOwnQtTexts : public QTranslator {
public:
    TOwnQtTexts(const QTranslator* catalogue, QObject* parent) : QTranslator(parent), catalogue_(catalogue) {}
    // The translator reports itself as non-empty although it loads no file, so
    // QCoreApplication::installTranslator does not take it for an empty translator.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        // An empty result means "no translation here", and Qt then asks the next translator.
        if (!context || !source) return {};
        for (const TOwnText& own : kOwnTexts) {
            if (std::strcmp(context, own.Context) != 0 || std::strcmp(source, own.Source) != 0) continue;
            // The catalogue's own text wins wherever it has one; the built-in text only fills its
            // gaps.
            const QString text = catalogue_->translate(context, source, disambiguation, n);
            return text.isEmpty() ? QString::fromUtf8(own.Text) : text;
        }
        // Only these two contexts are rewritten; every other context is left to the catalogue
        // behind this translator.
        if (std::strcmp(context, "QPageSetupWidget") != 0 && std::strcmp(context, "QPageSize") != 0)
            return {};
        QString text = catalogue_->translate(context, source, disambiguation, n);
        const QString decimetres = QString::fromUtf8("дм");
        if (!text.contains(decimetres)) return {};
        // The spaced form is replaced first, so "8,5 дм" becomes "8,5″" rather than "8,5 ″"; the
        // second replace catches "дм" without a space.
        text.replace(u' ' + decimetres, QString::fromUtf8("″"));
        text.replace(decimetres, QString::fromUtf8("″"));
        return text;
    }

private:
    // Not owned: it points at the loaded catalogue, whose parent is the application.
    const QTranslator* catalogue_;
};

} // namespace

QList<QTranslator*> InstallQtTranslations() {
    QList<QTranslator*> loaded;
    if (!QCoreApplication::instance()) return loaded;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // "qt" gathers the catalogues of the Qt modules (qtbase among them);
    // qtbase alone where it is missing.
    for (const char* name : {"qt", "qtbase"}) {
        // Each attempt is parented to the application and deleted when loading or installing
        // fails.
        auto* t = new QTranslator(QCoreApplication::instance());
        if (t->load(russian, QString::fromLatin1(name), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(t)) {
            loaded << t;
            // The first catalogue that loads wins; "qtbase" is tried only when "qt" fails.
            break;
        }
        delete t;
    }
    // Installed last, asked first.
    if (!loaded.isEmpty()) {
        // The own translator is created only when a catalogue exists to forward to; loaded.first()
        // is that catalogue.
        auto* own = new TOwnQtTexts(loaded.first(), QCoreApplication::instance());
        if (QCoreApplication::installTranslator(own)) loaded << own;
        else delete own;
    }
    // The list holds the catalogue and then the own translator, or is empty when no catalogue
    // loaded.
    return loaded;
}

} // namespace qvx
