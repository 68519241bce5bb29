#include "message_boxes.h"

#include <QEventLoop>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "messages.h"

namespace qvx {

namespace {

// The window boxes stand above while a task shows it, and the boxes that
// wait above it now.
QPointer<QWidget> g_above;
QList<QPointer<QMessageBox>> g_waiting;

class TQtMessageBoxes : public IMessageBoxes {
public:
    bool Show(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon,
              TMsgButtons buttons) override {
        QWidget* above = g_above && g_above->isVisible() ? g_above.data() : nullptr;
        QMessageBox box(above ? above : parent);
        box.setWindowTitle(caption);
        box.setTextFormat(Qt::PlainText);
        box.setText(DisplayText(text));
        switch (icon) {
        case TMsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case TMsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case TMsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case TMsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case TMsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        QAbstractButton* yes = nullptr;
        switch (buttons) {
        case TMsgButtons::Ok:
            yes = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            break;
        case TMsgButtons::OkCancel:
            yes = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            box.setEscapeButton(box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole));
            break;
        case TMsgButtons::YesNo:
            yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
            box.setEscapeButton(box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole));
            break;
        }
        box.setDefaultButton(qobject_cast<QPushButton*>(yes));
        if (!above) {
            box.exec();
            return box.clickedButton() == yes;
        }
        // Above a task's window, which stays on top: the box belongs to that
        // window and is kept on top as well, so the window manager puts it
        // over it; it is not modal, so the window's cancel button still
        // takes clicks (the window keeps the rest of the program from input).
        box.setWindowModality(Qt::NonModal);  // resets the flags: first
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        g_waiting.append(&box);
        box.show();
        loop.exec();
        g_waiting.removeAll(&box);
        return box.clickedButton() == yes;
    }
};

TQtMessageBoxes g_qtBoxes;
IMessageBoxes* g_boxes = nullptr;

} // namespace

IMessageBoxes& MessageBoxes() { return g_boxes ? *g_boxes : g_qtBoxes; }

void SetMessageBoxes(IMessageBoxes* boxes) { g_boxes = boxes; }

void ShowErrorMessage(const QString& text, QWidget* parent) {
    MessageBoxes().Show(parent, QString::fromUtf8(msg::kCaption), text, TMsgIcon::Error, TMsgButtons::Ok);
}

bool AskOkCancel(const QString& caption, const QString& text, QWidget* parent) {
    return MessageBoxes().Show(parent, caption, text, TMsgIcon::Question, TMsgButtons::OkCancel);
}

TBoxesAbove::TBoxesAbove(QWidget* window) : previous_(g_above) { g_above = window; }

TBoxesAbove::~TBoxesAbove() { g_above = previous_; }

void TBoxesAbove::CloseWaitingBoxes() {
    const QList<QPointer<QMessageBox>> boxes = g_waiting;
    for (const QPointer<QMessageBox>& b : boxes)
        if (b) b->reject();
}

QString DisplayText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return t;
}

} // namespace qvx
