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
    QString Missing;     // the argument (without its blanks) names nothing: its text, to be said
};
TStartupFile StartupFile(const QStringList& arguments, const QByteArray& firstArgument);

// What "checkassociations" or "deleteassociations" says: result is that of
// TFileAssociations::CheckAndRepair (its value; ignored for the removal),
// changed the files it wrote or took away (TFileAssociations::Changed),
// dataHome the user's data folder the association lives in. Failed: the
// association could not be written (said on the standard error).
struct TAssociationText {
    QString Text;  // lines, each ended by '\n'
    bool Failed = false;
};
TAssociationText AssociationText(TStartupCommand command, int result, const QStringList& changed,
                                 const QString& archiveMask, const QString& dumpMask, const QString& dataHome,
                                 const QString& desktopFile);

// Exit code of a program that wants a window and has no display to show
// it on (none given, or one that cannot be reached).
inline constexpr int kExitNoDisplay = 3;

// What the environment says of the display, as the program starts.
struct TDisplayEnv {
    QByteArray Platform;  // QT_QPA_PLATFORM (the user's choice of Qt's platform)
    QByteArray Display;   // DISPLAY (X11)
    QByteArray Wayland;   // WAYLAND_DISPLAY
    static TDisplayEnv FromEnvironment();
};

// How the program meets the display. A platform the user names is kept;
// otherwise, with no display given, a program that wants no window (the
// check of QVX_EXIT_AFTER_OPEN) goes on Qt's offscreen platform, and one
// that wants a window says so and ends (kExitNoDisplay).
struct TDisplayPlan {
    bool Offscreen = false;
    bool Missing = false;
};
TDisplayPlan PlanDisplay(const TDisplayEnv& env, bool windowWanted);
// The standard error's text (a line) for no display at all, and for a
// display that Qt could not use (its platform failed to start).
QString NoDisplayText(const TDisplayEnv& env);
QString DisplayFailedText(const TDisplayEnv& env);

// Qt's own Russian translations (the standard dialogs: open, print, page
// setup, colour) from Qt's translations folder, installed into the running
// application, and over them the program's own for the few texts the
// catalogue writes wrong (inches in the page setup and the paper sizes as
// "″", not "дм"). The translators installed (owned by the application).
QList<QTranslator*> InstallQtTranslations();

} // namespace qvx
