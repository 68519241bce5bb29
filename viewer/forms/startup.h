// Start of the program: what the command line asks for.
#pragma once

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

// The file or folder the first argument names (surrounding blanks removed)
// when it exists; empty otherwise.
QString StartupFileToOpen(const QStringList& arguments);

// Qt's own Russian translations (the standard dialogs: open, print, page
// setup, colour) from Qt's translations folder, installed into the running
// application. The translators installed (owned by the application).
QList<QTranslator*> InstallQtTranslations();

} // namespace qvx
