// Start of the program: what the command line asks for.
#pragma once

#include <QByteArray>
#include <QString>
#include <QList>
#include <QStringList>

class QTranslator;

namespace qvx {

enum class TStartupCommand {
    DeleteAssociations,  // "deleteassociations": remove the association, no window
    CheckAssociations,   // "checkassociations": check and repair it, no window
    Run,                 // anything else: check and repair, then run the viewer
};

// Only the first argument counts; it is compared with case.
TStartupCommand ParseStartupCommand(const QStringList& arguments);

// The first argument asks for the usage ("-h", "--help", "-?",
// "--help-all") or the version ("-v", "--version"), as of a Qt program.
bool IsInfoOption(const QStringList& arguments);
// The usage or the version, as the program prints it for the first
// argument (QCommandLineParser's, in Russian where Qt's translations are
// installed); empty when the first argument asks for neither. Needs an
// application object.
QString InfoText(const QStringList& arguments);

// The file or folder the first argument names (surrounding blanks removed)
// when it exists; empty otherwise.
QString StartupFileToOpen(const QStringList& arguments);

// What the first argument asks to open, from its text and from its bytes as
// the program got them. File names are UTF-8 here: a name whose bytes are
// not (a byte such as 0xFF) is decoded with U+FFFD in their place, so its
// text names another file or none, and the log cannot be opened by it.
struct TStartupFile {
    QString Path;        // StartupFileToOpen of the text; empty when the bytes are no such name
    QString OutOfReach;  // the bytes name an existing file or folder that the text cannot: its text
};
TStartupFile StartupFile(const QStringList& arguments, const QByteArray& firstArgument);

// Qt's own Russian translations (the standard dialogs: open, print, page
// setup, colour) from Qt's translations folder, installed into the running
// application, and over them the program's own for the few texts the
// catalogue writes wrong (inches in the page setup and the paper sizes as
// "″", not "дм"). The translators installed (owned by the application).
QList<QTranslator*> InstallQtTranslations();

} // namespace qvx
