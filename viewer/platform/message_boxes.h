// Every message box of the program goes through one interface, so that a
// test can record the boxes (and answer the questions) instead of blocking
// on a modal window.
#pragma once

#include <QString>

class QWidget;

namespace qvx {

enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgButtons { Ok, OkCancel, YesNo };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows a box and returns true for "OK" or "Yes".
    virtual bool Show(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon,
                      TMsgButtons buttons) = 0;
};

// The boxes in use: the Qt message boxes unless a test installed others.
IMessageBoxes& MessageBoxes();
// Installs boxes (nullptr restores the Qt boxes). The caller keeps ownership.
void SetMessageBoxes(IMessageBoxes* boxes);

// An error box with the caption "Quarvex 3", the error icon and OK.
void ShowErrorMessage(const QString& text, QWidget* parent = nullptr);
// A question with OK and Cancel; true on OK.
bool AskOkCancel(const QString& caption, const QString& text, QWidget* parent = nullptr);

// The text of a message as a box shows it: "\n\r" line breaks become one.
QString DisplayText(const QString& text);

} // namespace qvx
