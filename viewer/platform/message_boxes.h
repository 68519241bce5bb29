// Every message box of the program goes through one interface, so that a
// test can record the boxes (and answer the questions) instead of blocking
// on a modal window.
#pragma once

#include <QPointer>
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

// While a task shows a progress window of its own (a frame load), the boxes
// shown meanwhile stand above that window and leave it usable: its cancel
// button still works while a box waits. The window itself must keep the
// rest of the program from input (be modal). Made by the task once its
// window is shown, for as long as it is shown; the innermost one counts.
class TBoxesAbove {
public:
    explicit TBoxesAbove(QWidget* window);
    ~TBoxesAbove();
    TBoxesAbove(const TBoxesAbove&) = delete;
    TBoxesAbove& operator=(const TBoxesAbove&) = delete;
    // Closes the boxes that wait now (the task was cancelled): each answers
    // as its escape button would, a question with false.
    static void CloseWaitingBoxes();

private:
    QPointer<QWidget> previous_;
};

// The text of a message as a box shows it: "\n\r" line breaks become one.
QString DisplayText(const QString& text);

} // namespace qvx
